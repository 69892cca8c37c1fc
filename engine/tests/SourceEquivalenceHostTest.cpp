// One record definition read through the link-data fetch from a delimited
// file, an SQLite database (the SQL module) and an HTTP server (the HTTP
// module) holding the same people: the same links give the same merged
// texts, and a key that no record has fails alike. A link's page item gives
// an SQL statement its page and document.
#include <map>

#include "tests/support/DataSourceHost.h"
#include "tests/support/FixtureDocuments.h"
#include "tests/support/PascalStrings.h"
#include "tests/support/SourceFixtures.h"
#include "tests/support/PeopleSource.h"

namespace {

using namespace engine_host_test;

using FetchLinkDataFn = int16 (*)(ddfRec*, databaseRec*, dbLinkRec*, bool, int16, Handle, Ptr*, int32*, int16*,
                                  bool*, extractionRec**, styleRec**, int32*, const UIDRef*, int16);

using test_support::SetP;

// The fixture's people (source_fixtures.py) as a delimited file.
const char kData[] = "Id,Name,City\n7,Ann,Berlin\nO'Brien,Bob,Paris\n12,Cid,Rome\n";

class SourceEquivalenceHost : public DataSourceHost, public test_support::LayoutDocument {
protected:
    void TearDown() override
    {
        server.Stop();
        EngineHost::TearDown();
    }

    std::string StartServer() { return server.Start(root / "port", root / "journal.txt", "reader", "unused"); }

    FetchLinkDataFn Fetch()
    {
        return Engine<FetchLinkDataFn>(
            "_Z13FetchLinkDataP6ddfRecP11databaseRecP9dbLinkRecbsPPcS6_PiPsPbPP13extractionRecPP8styleRecS7_PK6UIDRefs");
    }

    // The merged text of one link to the field, its record found by key,
    // for a link of the page item when given.
    std::string FetchOne(ddfRec* definition, databaseRec* database, const char* field, const char* key,
                         const UIDRef* item)
    {
        auto fetch = Fetch();
        if (!fetch)
            return "<no fetch>";
        dbLinkRec link;
        std::memset(&link, 0, sizeof link);
        SetP(link.extractionRecord, field);
        SetP(link.key, key);
        Ptr block = nullptr;
        int32 length = 0;
        int16 fetchStatus = 0;
        int32 record = -1;
        const int16 status = fetch(definition, database, &link, false, 0, nullptr, &block, &length, &fetchStatus,
                                   nullptr, nullptr, nullptr, &record, item, 0);
        std::string text = block ? std::string(block, size_t(length)) : std::string();
        if (block)
            DisposePtr(block);
        return status != 0 || fetchStatus != 0 ? "<status " + std::to_string(status) + "/" +
                                                     std::to_string(fetchStatus) + ">"
                                               : text;
    }

    // The merged text of each (field, key) link, or "<status N>" for a
    // fetch that found nothing.
    std::map<std::string, std::string> FetchAll(ddfRec* definition, databaseRec* database)
    {
        std::map<std::string, std::string> texts;
        if (!Fetch())
            return texts;
        for (const char* field : {"Name", "City"})
            for (const char* key : {"7", "O'Brien", "12", "99"})
                texts[std::string(field) + "|" + key] = FetchOne(definition, database, field, key, nullptr);
        return texts;
    }

    FixtureServer server;
};

TEST_F(SourceEquivalenceHost, DelimitedSqlAndHttpGiveTheSameMergedTexts)
{
    const fs::path db = root / "people.sqlite";
    ASSERT_EQ(WaitFor(Spawn({"makedb", db.string()})), 0);
    const std::string base = StartServer();
    const fs::path data = WriteDataFile("people.csv", kData);
    ddfRec* definition = StartWithDefinition(kPeopleDefinitions, "People", {"sqlmodule.so", "httpmodule.so"});
    ASSERT_NE(definition, nullptr);
    ASSERT_EQ(SelectDefinition("People"), 0);
    auto closeAll = Engine<calls::CloseAllDatabases>();
    ASSERT_TRUE(closeAll);
    extractionRec* nameField = FindExtraction(definition, "Name");
    extractionRec* cityField = FindExtraction(definition, "City");
    ASSERT_TRUE(nameField && cityField);

    OpenedSource opened = OpenSource(definition, true, data);
    ASSERT_EQ(opened.status, 0);
    databaseRec* database = opened.database;
    ASSERT_NE(database, nullptr);
    const auto delimited = FetchAll(definition, database);
    ASSERT_EQ(closeAll(0), 0);

    definition->dataAccessMode = kSqlAccessMode;
    SetP(definition->odbcDataSourceName, db.string());
    nameField->useSqlFragment = 1;
    SetP(nameField->sqlFragment, "SELECT name FROM people WHERE id = <SEARCH_KEY>");
    cityField->useSqlFragment = 1;
    SetP(cityField->sqlFragment, "SELECT city FROM people WHERE id = <SEARCH_KEY>");
    opened = OpenSource(definition, false);
    ASSERT_EQ(opened.status, 0);
    database = opened.database;
    ASSERT_NE(database, nullptr);
    ASSERT_NE(database->sqlConnection, nullptr);
    const auto sql = FetchAll(definition, database);
    ASSERT_EQ(closeAll(0), 0);

    definition->dataAccessMode = kHttpAccessMode;
    SetP(definition->httpDataSourceName, base);
    nameField->useReqFragment = 1;
    SetP(nameField->reqFragment, "people/<SEARCH_KEY>/name");
    cityField->useReqFragment = 1;
    SetP(cityField->reqFragment, "POST lookup {\"id\": <SEARCH_KEY>, \"field\": \"city\"}");
    opened = OpenSource(definition, false);
    ASSERT_EQ(opened.status, 0);
    database = opened.database;
    ASSERT_NE(database, nullptr);
    ASSERT_NE(database->httpConnection, nullptr);
    const auto http = FetchAll(definition, database);
    ASSERT_EQ(closeAll(0), 0);

    EXPECT_EQ(delimited.at("Name|O'Brien"), "Bob");
    EXPECT_EQ(delimited.at("City|12"), "Rome");
    EXPECT_EQ(delimited.at("Name|99").rfind("<status", 0), 0u);
    EXPECT_EQ(sql, delimited);
    EXPECT_EQ(http, delimited);
    EXPECT_TRUE(AlertLog::Records().empty());
}

TEST_F(SourceEquivalenceHost, SqlStatementsSeeThePageOfTheLinksItem)
{
    const fs::path sqliteFile = root / "people.sqlite";
    ASSERT_EQ(WaitFor(Spawn({"makedb", sqliteFile.string()})), 0);
    const fs::path data = WriteDataFile("people.csv", kData);
    ddfRec* definition = StartWithDefinition(kPeopleDefinitions, "People", {"sqlmodule.so"});
    ASSERT_NE(definition, nullptr);
    ASSERT_EQ(SelectDefinition("People"), 0);
    ASSERT_TRUE(NewLayoutDocument());
    const UIDRef onSecondPage(db, NewFrame(1, PMRect(36, 36, 180, 108)));
    ASSERT_NE(onSecondPage.uid, kInvalidUID);
    InterfacePtr<IDocument> document(doc, IID_IDOCUMENT);
    ASSERT_TRUE(document);
    const std::string documentName = document->GetName().GetUTF8String();
    ASSERT_FALSE(documentName.empty());
    auto closeAll = Engine<calls::CloseAllDatabases>();
    ASSERT_TRUE(closeAll);
    extractionRec* nameField = FindExtraction(definition, "Name");
    ASSERT_TRUE(nameField);

    // A file source reads the field whatever the item.
    OpenedSource opened = OpenSource(definition, true, data);
    ASSERT_EQ(opened.status, 0);
    EXPECT_EQ(FetchOne(definition, opened.database, "Name", "7", &onSecondPage), "Ann");
    ASSERT_EQ(closeAll(0), 0);

    definition->dataAccessMode = kSqlAccessMode;
    SetP(definition->odbcDataSourceName, sqliteFile.string());
    nameField->useSqlFragment = 1;
    SetP(nameField->sqlFragment,
         "SELECT name || ' p' || '<PAGE_NUMBER>' || ' ' || '<PAGE_NAME>' || ' ' || '<DOC_NAME>' FROM people "
         "WHERE id = <SEARCH_KEY>");
    opened = OpenSource(definition, false);
    ASSERT_EQ(opened.status, 0);
    ASSERT_NE(opened.database, nullptr);
    ASSERT_NE(opened.database->sqlConnection, nullptr);
    EXPECT_EQ(FetchOne(definition, opened.database, "Name", "7", &onSecondPage), "Ann p2 2 " + documentName);
    const UIDRef onFirstPage(db, frame);
    EXPECT_EQ(FetchOne(definition, opened.database, "Name", "7", &onFirstPage), "Ann p1 1 " + documentName);
    // Without an item they have no value: bound as nulls, they make the
    // joined text null, which is no data.
    EXPECT_EQ(FetchOne(definition, opened.database, "Name", "7", nullptr), "<status 0/-3>");
    ASSERT_EQ(closeAll(0), 0);
}

}  // namespace
