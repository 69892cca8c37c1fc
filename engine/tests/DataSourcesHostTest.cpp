// Data sources of the main plug-in loaded into the host: on a fresh base
// folder the engine reads a record definition for a small delimited file,
// opens its source (building the index file inside the open) and looks
// records up by number and by key; shut-down closes the source.
//
// The engine's calls are reached through the plug-in's exported symbols, as
// nothing else in the host would call them; a signature change shows up as a
// symbol that cannot be found.
#include "tests/support/EngineHostFixture.h"
#include "tests/support/PascalStrings.h"
#include "tests/support/PeopleSource.h"

#include "engine/datasources/DataSources.h"
#include "engine/datasources/RecordDefinitionModel.h"
#include "engine/datasources/RecordLookup.h"

namespace {

using namespace engine_host_test;

using FindDefinitionFn = int16 (*)(ConstStringPtr, ddfRec**, int16);
using FindExtractionFn = int16 (*)(ddfRec*, ConstStringPtr, extractionRec**, int16);
using OpenDatabaseFn = int16 (*)(ddfRec*, bool, bool, bool, databaseRec**, int16*, int16*, StringPtr, int16,
                                 const char*);
using ReadFieldFn = int16 (*)(databaseRec*, fieldDataReq*, bool, Ptr*, int32*, int16*, int16);
using RecordCountFn = int16 (*)(databaseRec*, bool, int32*, int16);
using OpenListFn = databaseListNode** (*)();

using test_support::P;

class DataSourcesHost : public EngineHost {
protected:
    // One field of one record: its text and fetch status.
    std::pair<std::string, int16> Field(databaseRec* database, ddfRec* definition, const char* extractionName,
                                        int32* recordNumber, const std::string& key)
    {
        auto findExtraction = Engine<FindExtractionFn>("_Z20FindExtractionRecordP6ddfRecPKhPP13extractionRecs");
        auto readField = Engine<ReadFieldFn>("_Z19ReadRecordFieldDataP11databaseRecP12fieldDataReqbPPcPiPss");
        if (!findExtraction || !readField)
            return {"", 99};
        extractionRec* extraction = nullptr;
        findExtraction(definition, P(extractionName), &extraction, 0);
        EXPECT_NE(extraction, nullptr) << extractionName;
        P keyBuffer(key);
        fieldDataReq request{};
        request.recordNumber = *recordNumber;
        request.key = keyBuffer.bytes;
        request.extraction = extraction;
        Ptr block = nullptr;
        int32 length = 0;
        int16 fetchStatus = 0;
        EXPECT_EQ(readField(database, &request, false, &block, &length, &fetchStatus, 0), 0);
        std::string text = block ? std::string(block, size_t(length)) : std::string();
        if (block)
            DisposePtr(block);
        *recordNumber = request.recordNumber;
        return {text, fetchStatus};
    }
};

TEST_F(DataSourcesHost, OpensASourceAndLooksRecordsUp)
{
    WriteFile(DefinitionsFile(), kPeopleDefinitions);
    const fs::path data = root / "data" / "people.csv";
    WriteFile(data, kPeopleData);
    Start();
    ASSERT_EQ(*EngineStatus(), 0);

    auto findDefinition = Engine<FindDefinitionFn>("_Z20FindRecordDefinitionPKhPP6ddfRecs");
    auto openDatabase = Engine<OpenDatabaseFn>("_Z12OpenDatabaseP6ddfRecbbbPP11databaseRecPsS4_PhsPKc");
    auto recordCount = Engine<RecordCountFn>("_Z14GetRecordCountP11databaseRecbPis");
    auto openList = Engine<OpenListFn>("_Z19GetOpenDatabaseListv");
    ASSERT_TRUE(findDefinition && openDatabase && recordCount && openList);

    ddfRec* definition = nullptr;
    ASSERT_EQ(findDefinition(P("People"), &definition, 0), 0);
    ASSERT_NE(definition, nullptr);

    databaseRec* database = nullptr;
    int16 outcome = -99;
    int16 encoding = -99;
    Str255 message = {0};
    ASSERT_EQ(openDatabase(definition, false, true, false, &database, &outcome, &encoding, message, 0, data.c_str()), 0);
    EXPECT_EQ(outcome, 0);
    EXPECT_EQ(encoding, 0);
    ASSERT_NE(database, nullptr);
    const fs::path indexPath = database->indexPath;
    EXPECT_EQ(indexPath.parent_path(), BaseFolder() / "Vellanix" / "Index Files");
    EXPECT_TRUE(fs::is_regular_file(indexPath));
    EXPECT_EQ(ReadFile(indexPath).substr(0, 4), std::string("\x03r15", 4));

    // By number: the header row is record 0.
    struct ByNumber {
        int32 number;
        const char* extraction;
        const char* text;
        int16 fetchStatus;
    };
    const ByNumber byNumber[] = {
        {0, "Name", "Name", 0}, {2, "Name", "Bob", 0}, {3, "City", "Rome", 0}, {9, "Name", "<no match>", -2},
    };
    for (const ByNumber& c : byNumber) {
        int32 number = c.number;
        const auto [text, fetchStatus] = Field(database, definition, c.extraction, &number, "");
        EXPECT_EQ(text, c.text) << c.number;
        EXPECT_EQ(fetchStatus, c.fetchStatus) << c.number;
    }
    // By key: the record found is handed back.
    struct ByKey {
        const char* key;
        const char* text;
        int32 number;
    };
    const ByKey byKey[] = {{"7", "Berlin", 1}, {"12", "Rome", 3}, {"8", "Paris", 2}, {"9", "<no match>", -1}};
    for (const ByKey& c : byKey) {
        int32 number = -1;
        const auto [text, fetchStatus] = Field(database, definition, "City", &number, c.key);
        EXPECT_EQ(text, c.text) << c.key;
        EXPECT_EQ(number, c.number) << c.key;
    }
    int32 count = 0;
    EXPECT_EQ(recordCount(database, true, &count, 0), 0);
    EXPECT_EQ(count, 4);

    // The idle task's pass over the deletion queue leaves the index alone.
    Tick(500);
    EXPECT_EQ(*EngineStatus(), 0);
    EXPECT_TRUE(fs::is_regular_file(indexPath));
    databaseListNode** list = openList();
    ASSERT_NE(*list, nullptr);
    EXPECT_EQ((*list)->database, database);

    // Shut-down closes the source; the index file stays for the next run.
    host.Stop();
    EXPECT_TRUE(fs::is_regular_file(indexPath));
    EXPECT_TRUE(AlertLog::Records().empty());
}

}  // namespace
