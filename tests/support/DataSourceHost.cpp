// The data-source host fixture (see DataSourceHost.h).
#include "tests/support/DataSourceHost.h"

#include <cstring>

#include "tests/support/PascalStrings.h"

namespace engine_host_test {

using test_support::P;

// Builds the text of a four-field definition and wraps the engine's data-source calls for tests. A
// test starts the host with a definition, opens its source to get a database, then reads single
// fields or whole rows from it. Each wrapper looks up its engine call by symbol first and skips
// the call when the lookup fails, so the preset result, such as -99 or null, shows that nothing
// ran.
std::string RowsDefinitions(const std::string& qualifierLines, int dataType)
{
    std::string text = "\"Rows\" recordDefinition;\r"
                       "\t\"TARNELLDEF\" signature;\r"
                       "\t\"A\" keyField;\r"
                       "\t1:\"A\", 2:\"B\", 3:\"C\", 4:\"D\" fieldName;\r"
                       "\t0 dataAccessMode;\r"
                       "\t" + std::to_string(dataType) + " dataType;\r"
                       "\t44 fieldDelimiter;\r"
                       "\t10 recordDelimiter;\r" +
                       qualifierLines + "\r";
    for (const char* field : {"A", "B", "C", "D"})
        text += std::string("\t\"") + field + "\" extractionRecord;\r\t\t\"" + field + "\" field;\r\r";
    return text;
}

ddfRec* DataSourceHost::StartWithDefinition(const std::string& definitions, const std::string& name,
                                            const std::vector<std::string>& testPlugIns)
{
    // The definitions are on disk before the host starts, so they are there for the engine from
    // its first moment.
    WriteFile(DefinitionsFile(), definitions);
    Start(testPlugIns);
    // A fatal assertion inside Start returns only from Start, so it has to be checked here before
    // the engine is used.
    if (HasFatalFailure())
        return nullptr;
    EXPECT_EQ(*EngineStatus(), 0);
    // EXPECT_EQ records the failure but does not return, hence the second test of the same status.
    if (*EngineStatus() != 0)
        return nullptr;
    return FindDefinition(name);
}

ddfRec* DataSourceHost::FindDefinition(const std::string& name)
{
    auto find = Engine<calls::FindRecordDefinition>();
    ddfRec* definition = nullptr;
    if (find) {
        EXPECT_EQ(find(P(name), &definition, 0), 0) << name;
    }
    EXPECT_NE(definition, nullptr) << name;
    return definition;
}

int16 DataSourceHost::SelectDefinition(const std::string& name)
{
    auto select = Engine<calls::SelectRecordDefinition>();
    // The value -99 is the same mark that OpenedSource and FieldRead start with for a call that
    // was not made.
    return select ? select(P(name)) : int16(-99);
}

extractionRec* DataSourceHost::FindExtraction(ddfRec* definition, const std::string& name)
{
    auto find = Engine<calls::FindExtractionRecord>();
    extractionRec* extraction = nullptr;
    if (find)
        find(definition, P(name), &extraction, 0);
    // The engine's own status is dropped; a pointer still null is what counts as not found.
    EXPECT_NE(extraction, nullptr) << name;
    return extraction;
}

fs::path DataSourceHost::WriteDataFile(const std::string& name, const std::string& bytes)
{
    const fs::path path = root / "data" / name;
    WriteFile(path, bytes);
    return path;
}

OpenedSource DataSourceHost::OpenSource(ddfRec* definition, bool ask, const fs::path& dataFile)
{
    OpenedSource o;
    auto open = Engine<calls::OpenDatabase>();
    if (!open)
        return o;
    Str255 message = {0};
    // An empty path becomes a null pointer, not an empty string.
    o.status = open(definition, false, ask, false, &o.database, &o.outcome, &o.encoding, message, 0,
                    dataFile.empty() ? nullptr : dataFile.c_str());
    return o;
}

OpenedSource DataSourceHost::OpenSourceForDefinition(ddfRec** definition, bool ask, const fs::path& dataFile)
{
    OpenedSource o = OpenSource(*definition, ask, dataFile);
    auto update = Engine<calls::UpdateDefinitionFromDataSource>();
    if (o.status != 0 || !update)
        return o;
    Str255 name = {0};   // the record may be replaced while its name is read
    // The first byte of a Pascal string is its length, so one more byte than that is copied:
    // "Rows" takes 4 + 1 = 5.
    std::memcpy(name, (*definition)->name, size_t((*definition)->name[0]) + 1);
    o.status = update(name, o.database, definition, 0);
    return o;
}

FieldRead DataSourceHost::ReadField(databaseRec* database, extractionRec* extraction, int32 record,
                                    const std::string& key)
{
    FieldRead r;
    auto read = Engine<calls::ReadRecordFieldData>();
    if (!read)
        return r;
    // A named object rather than a temporary, so the key outlasts the read call that uses it
    // through the request.
    P keyBuffer(key);
    fieldDataReq request{};
    request.recordNumber = record;
    request.key = keyBuffer;
    request.extraction = extraction;
    Ptr block = nullptr;
    int32 length = 0;
    // Cleared from -99 just before the call, so -99 afterwards can't simply mean that the engine
    // left it alone.
    r.fetchStatus = 0;
    r.status = read(database, &request, false, &block, &length, &r.fetchStatus, 0);
    // The text is cut by the returned length, since the data may hold zero bytes, and is copied
    // before the block is disposed of.
    r.text = block ? std::string(block, size_t(length)) : std::string();
    if (block)
        DisposePtr(block);
    // Taken from the request after the call, not from the argument, because a read by key starts
    // with -1 there.
    r.recordNumber = request.recordNumber;
    return r;
}

Rows DataSourceHost::ReadRows(databaseRec* database,
                              const std::function<std::string(int32 record, const char* field)>& field)
{
    Rows rows;
    auto recordCount = Engine<calls::GetRecordCount>();
    int32 count = 0;
    if (recordCount) {
        EXPECT_EQ(recordCount(database, false, &count, 0), 0);
    }
    // Record numbers start at zero: a count of 3 reads records 0, 1 and 2. If the count can't be
    // had it stays 0 and no rows come back.
    for (int32 r = 0; r < count; ++r) {
        std::vector<std::string> row;
        for (const char* name : {"A", "B", "C", "D"})
            row.push_back(field(r, name));
        rows.push_back(row);
    }
    return rows;
}

}  // namespace engine_host_test
