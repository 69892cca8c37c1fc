// The main plug-in's data sources in the host, for the host tests that open
// a record definition's source and read its fields: the engine's data-source
// calls with their exported symbols, and the steps those tests share (the
// definitions file written and the host started, a definition and its
// extraction records found, a data file written, the source opened, one
// field read).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/datasources/DataSources.h"
#include "engine/datasources/RecordDefinitionModel.h"
#include "engine/datasources/RecordLookup.h"
#include "engine/tags/LinkRecords.h"
#include "tests/support/EngineHostFixture.h"

namespace engine_host_test {

// Each call: its type and its (mangled) symbol, for EngineHost::Engine<Call>().
namespace calls {
struct FindRecordDefinition {
    using Fn = int16 (*)(ConstStringPtr, ddfRec**, int16);
    static constexpr const char* kSymbol = "_Z20FindRecordDefinitionPKhPP6ddfRecs";
};
struct SelectRecordDefinition {
    using Fn = int16 (*)(ConstStringPtr);
    static constexpr const char* kSymbol = "_Z22SelectRecordDefinitionPKh";
};
struct FindExtractionRecord {
    using Fn = int16 (*)(ddfRec*, ConstStringPtr, extractionRec**, int16);
    static constexpr const char* kSymbol = "_Z20FindExtractionRecordP6ddfRecPKhPP13extractionRecs";
};
struct OpenDatabase {
    using Fn = int16 (*)(ddfRec*, bool, bool, bool, databaseRec**, int16*, int16*, StringPtr, int16, const char*);
    static constexpr const char* kSymbol = "_Z12OpenDatabaseP6ddfRecbbbPP11databaseRecPsS4_PhsPKc";
};
struct ReadRecordFieldData {
    using Fn = int16 (*)(databaseRec*, fieldDataReq*, bool, Ptr*, int32*, int16*, int16);
    static constexpr const char* kSymbol = "_Z19ReadRecordFieldDataP11databaseRecP12fieldDataReqbPPcPiPss";
};
struct GetRecordCount {
    using Fn = int16 (*)(databaseRec*, bool, int32*, int16);
    static constexpr const char* kSymbol = "_Z14GetRecordCountP11databaseRecbPis";
};
struct CloseAllDatabases {
    using Fn = int16 (*)(int16);
    static constexpr const char* kSymbol = "_Z17CloseAllDatabasess";
};
struct UpdateDefinitionFromDataSource {
    using Fn = int16 (*)(ConstStringPtr, databaseRec*, ddfRec**, int16);
    static constexpr const char* kSymbol = "_Z30UpdateDefinitionFromDataSourcePKhP11databaseRecPP6ddfRecs";
};
struct FetchFormattedLinkData {
    using Fn = int16 (*)(dbLinkRec*, int32*, int32*, Ptr*, uint8*, int16*, const UIDRef*, const UIDRef*);
    static constexpr const char* kSymbol = "_Z22FetchFormattedLinkDataP9dbLinkRecPiS1_PPcPhPsPK6UIDRefS8_";
};
}   // namespace calls

using Rows = std::vector<std::vector<std::string>>;

// The "Rows" definition: four fields A to D, key A, over a comma-separated
// file with LF record ends; qualifierLines and dataType vary.
std::string RowsDefinitions(const std::string& qualifierLines = "\tTRUE \"\\\"\" textQualifier;\r", int dataType = 0);

// What an open of a definition's source answered.
struct OpenedSource {
    int16 status = -99;
    int16 outcome = -99;
    int16 encoding = -99;
    databaseRec* database = nullptr;
};

// One field of one record as the engine read it.
struct FieldRead {
    int16 status = -99;        // of the call
    int16 fetchStatus = -99;   // of the fetch: 0 found, -2 no match ...
    std::string text;
    int32 recordNumber = -1;   // the record read (found by key, or as asked)
};

class DataSourceHost : public EngineHost {
protected:
    // Writes the definitions file, starts the host with vdpcore and the test
    // plug-ins, and finds the named definition: null (and a failure) when the
    // engine did not start clean or holds no such definition.
    ddfRec* StartWithDefinition(const std::string& definitions, const std::string& name,
                                const std::vector<std::string>& testPlugIns = {});
    ddfRec* FindDefinition(const std::string& name);
    // The engine's status after making the named definition the current one.
    int16 SelectDefinition(const std::string& name);
    extractionRec* FindExtraction(ddfRec* definition, const std::string& name);

    // Writes a data file into the test's data folder; its path.
    fs::path WriteDataFile(const std::string& name, const std::string& bytes);

    // Opens the definition's source, asking for its text encoding: `ask` is
    // handed to index building, and `dataFile` (when not empty) is the data
    // file of a new index.
    OpenedSource OpenSource(ddfRec* definition, bool ask, const fs::path& dataFile = {});
    // OpenSource, then the definition takes the source's paths and names, as
    // after any open of the merge; *definition may become another record.
    OpenedSource OpenSourceForDefinition(ddfRec** definition, bool ask, const fs::path& dataFile);

    // Reads one field of a record by number, or with record -1 by key.
    FieldRead ReadField(databaseRec* database, extractionRec* extraction, int32 record, const std::string& key = "");

    // Fields A to D of every record of a "Rows" source, each as `field` reads it.
    Rows ReadRows(databaseRec* database, const std::function<std::string(int32 record, const char* field)>& field);
};

}  // namespace engine_host_test
