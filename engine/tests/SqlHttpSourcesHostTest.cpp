// SQL and HTTP sources of the main plug-in loaded into the host with the
// real data-source modules: records fetched by key from an SQLite database
// and from a local HTTP server (source_fixtures.py), keys that hold quotes
// and statement text reaching the source as values only, and credentials
// that reach the source but no alert or log line.
#include <span>

#include "engine/datasources/SqlHttpSources.h"
#include "tests/support/DataSourceHost.h"
#include "tests/support/PascalStrings.h"
#include "tests/support/PeopleSource.h"
#include "tests/support/SourceFixtures.h"

namespace {

using namespace engine_host_test;

using SetModuleDrivenRunFn = void (*)(bool);
using SetLogFilePathFn = int16 (*)(const char*);
using SetAlertsForcedOnFn = void (*)(uint8);

const char kUser[] = "reader";
const char kPassword[] = "pw-Xq7!secret";

using test_support::SetP;

// A field fetched by key, and what it should read.
struct KeyCase {
    extractionRec* extraction;
    const char* key;
    const char* text;
    int16 fetchStatus;
};

// The definitions file: one definition whose source the tests set.
const std::string kDefinitions = kPeopleDefinitionHead + kPeopleExtractions;

class SqlHttpSourcesHost : public DataSourceHost {
protected:
    void TearDown() override
    {
        server.Stop();
        EngineHost::TearDown();
    }

    // Starts the host with the module and finds the definition.
    ddfRec* StartWith(const char* module) { return StartWithDefinition(kDefinitions, "People", {module}); }

    databaseRec* Open(ddfRec* definition, int16* outcome)
    {
        const OpenedSource o = OpenSource(definition, false);
        EXPECT_EQ(o.status, 0);
        *outcome = o.outcome;
        return o.database;
    }

    // The field of the record with the key.
    FieldRead Field(databaseRec* database, extractionRec* extraction, const std::string& key)
    {
        return ReadField(database, extraction, -1, key.substr(0, kKeyBufferSize - 1));
    }

    // Each case's field read by its key.
    void ExpectFields(databaseRec* database, std::span<const KeyCase> cases)
    {
        for (const KeyCase& c : cases) {
            const FieldRead f = Field(database, c.extraction, c.key);
            EXPECT_EQ(f.status, 0) << c.key;
            EXPECT_EQ(f.text, c.text) << c.key;
            EXPECT_EQ(f.fetchStatus, c.fetchStatus) << c.key;
        }
    }

    // Starts the HTTP server; its base URL.
    std::string StartServer()
    {
        journal = root / "journal.txt";
        return server.Start(root / "port", journal, kUser, kPassword);
    }

    fs::path journal;
    FixtureServer server;
};

TEST_F(SqlHttpSourcesHost, SqlRecordsByKeyWithValuesBoundAsParameters)
{
    const fs::path db = root / "people.sqlite";
    ASSERT_EQ(WaitFor(Spawn({"makedb", db.string()})), 0);
    ddfRec* definition = StartWith("sqlmodule.so");
    ASSERT_NE(definition, nullptr);
    definition->dataAccessMode = kSqlAccessMode;
    SetP(definition->odbcDataSourceName, db.string());
    SetP(definition->odbcUserId, kUser);
    SetP(definition->odbcPassword, kPassword);
    definition->useSqlPrologue = 1;
    SetP(definition->sqlPrologue, "CREATE TEMP TABLE opened (at TEXT)");
    definition->useSqlRowCount = 1;
    SetP(definition->sqlRowCount, "SELECT count(*) FROM people");
    extractionRec* name = FindExtraction(definition, "Name");
    extractionRec* city = FindExtraction(definition, "City");
    ASSERT_TRUE(name && city);
    name->useSqlFragment = 1;
    SetP(name->sqlFragment, "SELECT name FROM people WHERE id = <SEARCH_KEY>");
    // A placeholder written as a quoted literal is bound all the same.
    city->useSqlFragment = 1;
    SetP(city->sqlFragment, "SELECT city FROM people WHERE id = '<SEARCH_KEY>'");

    int16 outcome = -99;
    databaseRec* database = Open(definition, &outcome);
    ASSERT_NE(database, nullptr);
    EXPECT_EQ(outcome, 0);
    ASSERT_NE(database->sqlConnection, nullptr);

    const KeyCase cases[] = {
        {name, "7", "Ann", 0},
        {city, "12", "Rome", 0},
        {name, "O'Brien", "Bob", 0},
        {city, "O'Brien", "Paris", 0},
        // Spliced into the statement these would match every row, or drop
        // the table; bound, they are keys that no row has.
        {name, "x' OR '1'='1", "<no match>", -2},
        {city, "x' OR '1'='1", "<no match>", -2},
        {name, "7; DROP TABLE people; --", "<no match>", -2},
        {name, "7' ; DROP TABLE people; --", "<no match>", -2},
    };
    ExpectFields(database, cases);
    auto recordCount = Engine<calls::GetRecordCount>();
    int32 count = -1;
    ASSERT_TRUE(recordCount);
    EXPECT_EQ(recordCount(database, false, &count, 0), 0);
    EXPECT_EQ(count, 3);   // the table is still whole

    // A statement error of the database is fetch status -6 without text.
    SetP(name->sqlFragment, "SELECT abs(-9223372036854775807 - 1) WHERE <SEARCH_KEY> IS NOT NULL");
    const FieldRead error = Field(database, name, "7");
    EXPECT_EQ(error.fetchStatus, -6);
    EXPECT_EQ(error.text, "");
    // A statement that cannot be prepared is a bad tag.
    SetP(name->sqlFragment, "SELEC name FROM people");
    EXPECT_EQ(Field(database, name, "7").fetchStatus, -1);

    auto closeAll = Engine<calls::CloseAllDatabases>();
    ASSERT_TRUE(closeAll);
    EXPECT_EQ(closeAll(0), 0);
    EXPECT_TRUE(AlertLog::Records().empty());
}

TEST_F(SqlHttpSourcesHost, SqlSourceThatCannotBeOpenedIsAStatus)
{
    ddfRec* definition = StartWith("sqlmodule.so");
    ASSERT_NE(definition, nullptr);
    definition->dataAccessMode = kSqlAccessMode;
    // The module never creates a database file.
    const fs::path missing = root / "missing.sqlite";
    SetP(definition->odbcDataSourceName, missing.string());
    const OpenedSource o = OpenSource(definition, false);
    EXPECT_EQ(o.status, kSourceConnectFailed);
    EXPECT_EQ(o.database, nullptr);
    EXPECT_FALSE(fs::exists(missing));
}

TEST_F(SqlHttpSourcesHost, HttpRecordsByKeyWithEncodedValues)
{
    const std::string base = StartServer();
    ddfRec* definition = StartWith("httpmodule.so");
    ASSERT_NE(definition, nullptr);
    definition->dataAccessMode = kHttpAccessMode;
    SetP(definition->httpDataSourceName, base);
    extractionRec* name = FindExtraction(definition, "Name");
    extractionRec* city = FindExtraction(definition, "City");
    ASSERT_TRUE(name && city);
    name->useReqFragment = 1;
    SetP(name->reqFragment, "people/<SEARCH_KEY>/name");
    city->useReqFragment = 1;
    SetP(city->reqFragment, "POST lookup {\"id\": <SEARCH_KEY>, \"field\": \"city\"}");

    int16 outcome = -99;
    databaseRec* database = Open(definition, &outcome);
    ASSERT_NE(database, nullptr);
    ASSERT_NE(database->httpConnection, nullptr);

    const KeyCase cases[] = {
        {name, "7", "Ann", 0},
        {name, "O'Brien", "Bob", 0},
        {city, "O'Brien", "Paris", 0},
        {city, "12", "Rome", 0},
        {name, "99", "<no match>", -2},
        // A key cannot reach another path or another JSON member.
        {name, "../broken", "<no match>", -2},
        {city, "7\", \"field\": \"name", "<no match>", -2},
    };
    ExpectFields(database, cases);
    const std::string lines = ReadFile(journal);
    EXPECT_NE(lines.find("GET /people/O%27Brien/name - "), std::string::npos) << lines;
    EXPECT_NE(lines.find("GET /people/..%2Fbroken/name - "), std::string::npos) << lines;
    EXPECT_NE(lines.find("{\"id\": \"O'Brien\", \"field\": \"city\"}"), std::string::npos) << lines;
    EXPECT_NE(lines.find("{\"id\": \"7\\\", \\\"field\\\": \\\"name\", \"field\": \"city\"}"), std::string::npos)
        << lines;
    EXPECT_TRUE(AlertLog::Records().empty());

    // A key of dots only would move the request up the path ("/people/7/name/.."
    // is "/people/7/"): it is refused before anything is sent.
    SetP(name->reqFragment, "people/7/name/<SEARCH_KEY>");
    for (const char* dots : {"..", ".", "..."}) {
        const FieldRead f = Field(database, name, dots);
        EXPECT_EQ(f.status, 0) << dots;
        EXPECT_EQ(f.fetchStatus, -1) << dots;
        EXPECT_EQ(f.text, "<bad tag>") << dots;
    }
    SetP(name->reqFragment, "people/<SEARCH_KEY>/name");
    EXPECT_EQ(Field(database, name, ".x.").text, "<no match>");
    EXPECT_EQ(ReadFile(journal).substr(lines.size()), "GET /people/.x./name - \n");
}

TEST_F(SqlHttpSourcesHost, CredentialsReachTheServerButNoAlertOrLog)
{
    const std::string base = StartServer();
    ddfRec* definition = StartWith("httpmodule.so");
    ASSERT_NE(definition, nullptr);
    auto setModuleDriven = Engine<SetModuleDrivenRunFn>("_Z18SetModuleDrivenRunb");
    auto setLogPath = Engine<SetLogFilePathFn>("_Z14SetLogFilePathPKc");
    ASSERT_TRUE(setModuleDriven && setLogPath);
    auto setAlertsForced = Engine<SetAlertsForcedOnFn>("_Z17SetAlertsForcedOnh");
    ASSERT_TRUE(setModuleDriven && setLogPath && setAlertsForced);
    const fs::path log = root / "run.log";
    setModuleDriven(true);
    // Alerts forced on: the failed prologue is asked about.
    setAlertsForced(1);
    ASSERT_EQ(setLogPath(log.c_str()), 0);

    definition->dataAccessMode = kHttpAccessMode;
    SetP(definition->httpDataSourceName, base);
    SetP(definition->httpUserId, kUser);
    SetP(definition->httpPassword, kPassword);
    definition->useReqPrologue = 1;
    SetP(definition->reqPrologue, "prologue-missing");   // 400: the prologue fails
    extractionRec* name = FindExtraction(definition, "Name");
    ASSERT_NE(name, nullptr);
    name->useReqFragment = 1;
    SetP(name->reqFragment, "private/<SEARCH_KEY>/name");

    AlertLog::SetQuestionAnswer(1);   // Continue
    int16 outcome = -99;
    databaseRec* database = Open(definition, &outcome);
    ASSERT_NE(database, nullptr);
    EXPECT_EQ(outcome, kPrologueContinue);
    EXPECT_EQ(Field(database, name, "7").text, "Ann");

    // A server error is shown (and logged) with the server's text.
    SetP(name->reqFragment, "broken");
    const FieldRead broken = Field(database, name, "7");
    EXPECT_EQ(broken.fetchStatus, -6);
    // Other credentials name another source; the server refuses them and
    // its answer is shown.
    SetP(definition->httpPassword, "wrong-password");
    SetP(name->reqFragment, "private/<SEARCH_KEY>/name");
    databaseRec* refused = Open(definition, &outcome);
    ASSERT_NE(refused, nullptr);
    EXPECT_NE(refused, database);
    EXPECT_EQ(Field(refused, name, "7").fetchStatus, -6);
    setAlertsForced(0);
    setModuleDriven(false);
    setLogPath("");

    const std::string expectedAuth = "Basic cmVhZGVyOnB3LVhxNyFzZWNyZXQ=";   // reader:pw-Xq7!secret
    const std::string lines = ReadFile(journal);
    EXPECT_NE(lines.find("GET /private/7/name " + expectedAuth), std::string::npos) << lines;
    const std::string logged = ReadFile(log);
    EXPECT_NE(logged.find("backend down"), std::string::npos) << logged;
    EXPECT_NE(logged.find("credentials refused"), std::string::npos) << logged;
    size_t questions = 0;
    for (const AlertRecord& a : AlertLog::Records()) {
        EXPECT_EQ(a.text.find(kPassword), std::string::npos) << a.text;
        EXPECT_EQ(a.text.find("wrong-password"), std::string::npos) << a.text;
        EXPECT_EQ(a.text.find(kUser), std::string::npos) << a.text;
        questions += a.kind == AlertKind::Question;
    }
    EXPECT_EQ(questions, 2u);   // the prologue of each connection
    EXPECT_EQ(logged.find(kPassword), std::string::npos);
    EXPECT_EQ(logged.find("wrong-password"), std::string::npos);
    EXPECT_EQ(logged.find(expectedAuth.substr(6)), std::string::npos);
}

// With no one to answer (a module-driven run, alerts not forced on), a
// failed prologue is logged and the open fails, so the fetch stops there.
TEST_F(SqlHttpSourcesHost, FailedPrologueWithoutAlertsIsLoggedAndStopsTheFetch)
{
    const fs::path db = root / "people.sqlite";
    ASSERT_EQ(WaitFor(Spawn({"makedb", db.string()})), 0);
    ddfRec* definition = StartWith("sqlmodule.so");
    ASSERT_NE(definition, nullptr);
    auto setModuleDriven = Engine<SetModuleDrivenRunFn>("_Z18SetModuleDrivenRunb");
    auto setLogPath = Engine<SetLogFilePathFn>("_Z14SetLogFilePathPKc");
    auto fetch = Engine<calls::FetchFormattedLinkData>();
    ASSERT_TRUE(setModuleDriven && setLogPath && fetch);
    ASSERT_EQ(SelectDefinition("People"), 0);
    definition->dataAccessMode = kSqlAccessMode;
    SetP(definition->odbcDataSourceName, db.string());
    definition->useSqlPrologue = 1;
    SetP(definition->sqlPrologue, "INSERT INTO missing_table VALUES (1)");
    extractionRec* name = FindExtraction(definition, "Name");
    ASSERT_NE(name, nullptr);
    name->useSqlFragment = 1;
    SetP(name->sqlFragment, "SELECT name FROM people WHERE id = <SEARCH_KEY>");

    const fs::path log = root / "run.log";
    setModuleDriven(true);
    ASSERT_EQ(setLogPath(log.c_str()), 0);
    AlertLog::SetQuestionAnswer(1);   // would be Continue, were anyone asked
    int16 outcome = -99;
    EXPECT_EQ(Open(definition, &outcome), nullptr);
    EXPECT_EQ(outcome, kPrologueAbort);

    dbLinkRec link;
    std::memset(&link, 0, sizeof link);
    SetP(link.extractionRecord, "Name");
    SetP(link.key, "7");
    int32 record = -1;
    int32 length = 0;
    Ptr block = nullptr;
    int16 encoding = 0;
    fetch(&link, &record, &length, &block, nullptr, &encoding, nullptr, nullptr);
    EXPECT_EQ(link.readStatus, kPrologueAbort);
    EXPECT_EQ(length, 0);
    if (block)
        DisposePtr(block);
    setModuleDriven(false);
    setLogPath("");

    for (const AlertRecord& a : AlertLog::Records())
        EXPECT_NE(a.kind, AlertKind::Question) << a.text;
    const std::string logged = ReadFile(log);
    EXPECT_NE(logged.find("INSERT INTO missing_table VALUES (1)"), std::string::npos) << logged;
}

}  // namespace
