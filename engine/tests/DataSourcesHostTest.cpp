// Data sources of the main plug-in loaded into the host: on a fresh base
// folder the engine reads a record definition for a small delimited file,
// opens its source (building the index file inside the open) and looks
// records up by number and by key; shut-down closes the source.
//
// The engine's calls are reached through the plug-in's exported symbols, as
// nothing else in the host would call them; a signature change shows up as a
// symbol that cannot be found.
#include "tests/support/DataSourceHost.h"
#include "tests/support/PeopleSource.h"

namespace {

using namespace engine_host_test;

using OpenListFn = databaseListNode** (*)();

class DataSourcesHost : public DataSourceHost {
protected:
    // One field of one record: its text and fetch status.
    std::pair<std::string, int16> Field(databaseRec* database, ddfRec* definition, const char* extractionName,
                                        int32* recordNumber, const std::string& key)
    {
        const FieldRead read = ReadField(database, FindExtraction(definition, extractionName), *recordNumber, key);
        EXPECT_EQ(read.status, 0);
        *recordNumber = read.recordNumber;
        return {read.text, read.fetchStatus};
    }
};

TEST_F(DataSourcesHost, OpensASourceAndLooksRecordsUp)
{
    const fs::path data = WriteDataFile("people.csv", kPeopleData);
    ddfRec* definition = StartWithDefinition(kPeopleDefinitions, "People");
    ASSERT_NE(definition, nullptr);
    auto recordCount = Engine<calls::GetRecordCount>();
    auto openList = Engine<OpenListFn>("_Z19GetOpenDatabaseListv");
    ASSERT_TRUE(recordCount && openList);

    const OpenedSource opened = OpenSource(definition, true, data);
    ASSERT_EQ(opened.status, 0);
    EXPECT_EQ(opened.outcome, 0);
    EXPECT_EQ(opened.encoding, 0);
    databaseRec* database = opened.database;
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
