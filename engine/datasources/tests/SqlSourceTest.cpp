// SQL and HTTP sources against a scripted module: the requests the engine
// sends to open, reuse, replace and close a connection, the chooser, and how
// module answers become field data, default texts and statuses. The real
// modules are tested loaded into the host (engine/tests).
#include <malloc.h>

#include "engine/datasources/tests/SourceModuleFake.h"

namespace {

using namespace source_test;

// Runs each test against a definition of the SQL kind. The tests script the fake module's answers
// and statuses, call the engine, and then compare the requests the module recorded, in order, with
// the expected list.
class SqlSource : public SourceTest {
protected:
    void SetUp() override
    {
        SourceTest::SetUp();
        UseKind(kSqlSourceKind);
    }
};

TEST_F(SqlSource, FirstOpenConnectsAndRunsOnlyThePrologue)
{
    SetPrologue("CREATE TEMP TABLE t(x)");
    SetEpilogue("DROP TABLE t");
    // The start value of -99 differs from every expected outcome, so reading 0 afterwards proves
    // that Open wrote it.
    int16 outcome = -99;
    databaseRec* database = Open(&outcome);
    ASSERT_NE(database, nullptr);
    EXPECT_EQ(outcome, 0);
    ASSERT_NE(database->sqlConnection, nullptr);
    EXPECT_EQ(database->httpConnection, nullptr);
    // The mode is probed (naming, then opening the source); open, connect,
    // (not current) disconnect, close, open, connect, prologue: a connection
    // that did no work runs no epilogue.
    EXPECT_EQ(module.Requests(), (std::vector<int32>{kSourceProbe, kSourceProbe, kSourceOpen, kSourceConnect, kSourceDisconnect,
                                                     kSourceClose, kSourceOpen, kSourceConnect, kSourceExecute}));
    // Only the prologue reaches the module as a statement. The epilogue is set too, but the
    // connection that was given up in between had run no prologue, so there is nothing to undo.
    EXPECT_EQ(module.Executed(), std::vector<std::string>{"CREATE TEMP TABLE t(x)"});
    // Index 3 is the first kSourceConnect in the list above, after two probes and one open. That
    // request carries the source name and the credentials.
    EXPECT_EQ(module.calls[3].name, "people-source");
    EXPECT_EQ(module.calls[3].userId, "reader");
    EXPECT_EQ(module.calls[3].password, "s3cret-pw");

    // Unchanged: the same database, no statement.
    module.calls.clear();
    // The mode is still probed on each open, but no open, connect or execute follows, so the
    // existing connection is reused as it is.
    EXPECT_EQ(Open(&outcome), database);
    EXPECT_EQ(module.Requests(), (std::vector<int32>{kSourceProbe, kSourceProbe}));

    // A changed prologue: old epilogue, reconnect, new prologue.
    SetPrologue("CREATE TEMP TABLE u(x)");
    module.calls.clear();
    // The caller gets the same databaseRec back although the connection beneath it was replaced.
    // The old epilogue runs before the new prologue, so the work of the first prologue is undone
    // on the connection that did it.
    EXPECT_EQ(Open(&outcome), database);
    EXPECT_EQ(module.Executed(), (std::vector<std::string>{"DROP TABLE t", "CREATE TEMP TABLE u(x)"}));

    // Closing disconnects and closes without the epilogue.
    module.calls.clear();
    EXPECT_EQ(CloseAllDatabases(0), 0);
    // The connection has run its prologue by now, yet no kSourceExecute appears in the list.
    // Closing everything is thus different from replacing a connection, which does run the
    // epilogue.
    EXPECT_EQ(module.Requests(), (std::vector<int32>{kSourceDisconnect, kSourceClose}));
    EXPECT_TRUE(AlertLog::Records().empty());
}

// A prologue that fails raises one question alert, and the button decides the result: 1 hands out
// the database with kPrologueContinue, 2 gives a null pointer with kPrologueAbort.
TEST_F(SqlSource, FailedPrologueAsksAndLeavesTheConnectionNotCurrent)
{
    SetPrologue("BROKEN");
    // The scripted answer is a status followed by a text, looked up by the exact statement.
    module.executeAnswers["BROKEN"] = {-9041, ""};
    struct Case {
        int16 button;
        int16 outcome;
        bool handedOut;
    };
    for (const Case& c : {Case{1, kPrologueContinue, true}, Case{2, kPrologueAbort, false}}) {
        AlertLog::SetQuestionAnswer(c.button);
        // Records from the first pass must go, or the count of exactly one alert would fail on the
        // second.
        AlertLog::Clear();
        int16 outcome = -99;
        Str255 message = {0};
        databaseRec* database = Open(&outcome, nullptr, false, message);
        EXPECT_EQ(outcome, c.outcome);
        EXPECT_EQ(database != nullptr, c.handedOut);
        // This has to be an ASSERT, because the next line reads the first record and would run off
        // an empty list.
        ASSERT_EQ(AlertLog::Records().size(), 1u);
        const AlertRecord& alert = AlertLog::Records()[0];
        EXPECT_EQ(alert.kind, AlertKind::Question);
        EXPECT_EQ(alert.iconType, 2);
        EXPECT_NE(alert.text.find("BROKEN"), std::string::npos);
        // The alert quotes the failing statement but must not show the password that goes out with
        // the connect request.
        EXPECT_EQ(alert.text.find("s3cret-pw"), std::string::npos);
        // The caller's message buffer receives the same text as the alert, so the failure can also
        // be reported without the alert.
        EXPECT_EQ(S(message), alert.text);
    }
    // Each open tried again: the prologue has never run.
    EXPECT_EQ(module.Executed(), (std::vector<std::string>{"BROKEN", "BROKEN"}));
}

// A failed request ends the open at once and is turned into a status of its own. After a failed
// kSourceOpen there is nothing to give back, while a failed kSourceConnect is followed by
// kSourceClose, but not by a disconnect.
TEST_F(SqlSource, ConnectionFailuresAreStatuses)
{
    struct Case {
        int32 failing;
        int16 status;
        std::vector<int32> requests;
    };
    const Case cases[] = {
        {kSourceOpen, 280, {kSourceProbe, kSourceProbe, kSourceOpen}},
        {kSourceConnect, 281, {kSourceProbe, kSourceProbe, kSourceOpen, kSourceConnect, kSourceClose}},
    };
    for (const Case& c : cases) {
        module.calls.clear();
        // The whole map is replaced, which also removes the failure of the case before. If
        // kSourceOpen still failed, the second case would never get as far as connecting.
        module.statuses = {{c.failing, -1}};
        int16 outcome = 0;
        int16 status = 0;
        EXPECT_EQ(Open(&outcome, &status), nullptr);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(module.Requests(), c.requests);
    }
}

// The access mode stored in a definition is only a wish. The engine uses it when the matching
// module answers and otherwise treats the definition as a file definition.
TEST_F(SqlSource, WithoutTheModuleTheDefinitionIsAFileDefinition)
{
    module.present = false;
    EXPECT_EQ(GetDataAccessMode(kSqlAccessMode), kFileAccessMode);
    module.present = true;
    // The same question gets a new answer as soon as the module is back, so the earlier fallback
    // must not be remembered.
    EXPECT_EQ(GetDataAccessMode(kSqlAccessMode), kSqlAccessMode);
    EXPECT_EQ(GetDataAccessMode(kHttpAccessMode), kFileAccessMode);   // no HTTP module
}

TEST_F(SqlSource, ChooserAnswersAreCutAndCancelledChoicesOpenNothing)
{
    // The definition is not in the loaded set: nothing is offered.
    module.chosenName = std::string(300, 'n');
    module.chosenUser = "u";
    dataSourceBlock block{};
    uint8 cancelled = 0;
    EXPECT_EQ(ChooseSqlSource(definition->name, &block, &cancelled, 0), 0);
    EXPECT_EQ(S(block.name), std::string(255, 'n'));
    EXPECT_EQ(S(block.userId), "u");
    EXPECT_EQ(S(block.password), "");
    EXPECT_EQ(module.offered, (std::vector<std::string>{"", "", ""}));
    // No separate connect request goes out for a choice. What was opened for the chooser is
    // disconnected and closed before the call returns, so choosing leaves no connection behind.
    EXPECT_EQ(module.Requests(), (std::vector<int32>{kSourceOpen, kSourceChoose, kSourceDisconnect, kSourceClose}));

    // A failed choice: 281 without a cancelled byte, 0 with one.
    module.statuses = {{kSourceChoose, -5}};
    EXPECT_EQ(ChooseSqlSource(definition->name, &block, nullptr, 0), kSourceConnectFailed);
    EXPECT_EQ(ChooseSqlSource(definition->name, &block, &cancelled, 0), 0);

    // A cancelled chooser on a forced open yields nothing, even with a name.
    module.statuses.clear();
    module.chosenName.clear();
    module.chosenUser.clear();
    module.chooseCancels = 1;
    int16 outcome = 0;
    EXPECT_EQ(Open(&outcome, nullptr, true), nullptr);
    // The outcome tells a cancelled choice apart from a connection that failed, since both give a
    // null database.
    EXPECT_EQ(outcome, kOpenOutcomeNothingChosen);
}

// A fetch has two results. The status says whether the call itself worked, and the fetch status
// says what became of the field; the default text follows the fetch status.
TEST_F(SqlSource, FetchMapsTheModuleAnswer)
{
    int16 outcome = 0;
    databaseRec* database = Open(&outcome);
    ASSERT_NE(database, nullptr);
    // The three default texts differ, so each case shows which default was picked.
    SetDefaultText(0, kDefaultNoData, true, "<no data>");
    SetDefaultText(0, kDefaultNoMatch, true, "<no match>");
    SetDefaultText(0, kDefaultBadTag, true, "<bad tag>");
    struct Case {
        int16 moduleStatus;
        const char* answer;
        int16 status;
        int16 fetchStatus;
        const char* text;
    };
    // An empty answer with status 0 counts as no data (-3). The statuses -9042, -9041 and -9009
    // all become -1, and -9012 becomes -2. For -9043 the module's text "x" is dropped and the
    // field stays empty with -6. A status that is not mapped, here -9999, fails the call with 285
    // and leaves the fetch status at 0.
    const Case cases[] = {
        {0, "Ann", 0, 0, "Ann"},          {0, "", 0, -3, "<no data>"},    {-9043, "x", 0, -6, ""},
        {-9042, "", 0, -1, "<bad tag>"}, {-9041, "", 0, -1, "<bad tag>"}, {-9009, "", 0, -1, "<bad tag>"},
        {-9012, "", 0, -2, "<no match>"}, {-9999, "", 285, 0, ""},
    };
    for (const Case& c : cases) {
        // Answers are looked up by statement, so this assignment replaces the one of the case
        // before.
        module.executeAnswers["SELECT name FROM people"] = {c.moduleStatus, c.answer};
        auto extraction = Extraction("SELECT name FROM people");
        const Fetch f = FetchField(database, -1, "7", extraction.get());
        EXPECT_EQ(f.status, c.status) << c.moduleStatus;
        EXPECT_EQ(f.fetchStatus, c.fetchStatus) << c.moduleStatus;
        EXPECT_EQ(f.text, c.text) << c.moduleStatus;
    }
    // An extraction record without an enabled fragment asks nothing.
    module.calls.clear();
    // This record has a name but no statement, so the engine answers with the bad tag text by
    // itself. The empty call list shows that not even a probe is sent.
    auto plain = MakeExtraction("Name");
    const Fetch f = FetchField(database, -1, "7", plain.get());
    EXPECT_EQ(f.fetchStatus, -1);
    EXPECT_EQ(f.text, "<bad tag>");
    EXPECT_TRUE(module.calls.empty());
}

// Whether a field has data is decided after the translation table has been applied, not on the raw
// answer of the module.
TEST_F(SqlSource, ResultOfDeletedCharactersOnlyHasNoData)
{
    int16 outcome = 0;
    databaseRec* database = Open(&outcome);
    ASSERT_NE(database, nullptr);
    char tablePath[kPathBufferSize];
    GetTransTablePath("Drop x.txt", tablePath, nullptr);
    // The entry $78 is the character code of x in hexadecimal and names no replacement, so the
    // loaded table removes each x: "xxx" becomes empty and "axb" becomes "ab".
    WriteBytes(tablePath, "$78\n");
    ASSERT_EQ(LoadTransTable1(P("Drop x.txt")), 0);
    auto extraction = Extraction("SELECT name FROM people");
    extraction->nodata = 3;
    // The extraction brings a no-data text of its own, so finding "(none)" in the field shows that
    // the text came from this record.
    SetP(extraction->nodatastring, "(none)", sizeof(Str31));
    module.executeAnswers["SELECT name FROM people"] = {0, "xxx"};
    Fetch f = FetchField(database, -1, "7", extraction.get());
    EXPECT_EQ(f.fetchStatus, -3);
    EXPECT_EQ(f.text, "(none)");
    // This is the counter-check: as soon as one character survives the table, the fetch is an
    // ordinary success and the default text is not used.
    module.executeAnswers["SELECT name FROM people"] = {0, "axb"};
    f = FetchField(database, -1, "7", extraction.get());
    EXPECT_EQ(f.fetchStatus, 0);
    EXPECT_EQ(f.text, "ab");
    LoadTransTable1(nullptr);
}

// The engine does not build the final statement. It sends the statement and the search fragment
// with their placeholders still in them, and the values beside them as a list of pairs, with
// quotes and semicolons unchanged.
TEST_F(SqlSource, PlaceholdersCarryTheRequestAsItIs)
{
    int16 outcome = 0;
    databaseRec* database = Open(&outcome);
    ASSERT_NE(database, nullptr);
    auto extraction = Extraction("SELECT name FROM people");
    auto criteria = MakeCriteria(0, {});
    SetP(criteria->name, "ByKey", sizeof(Str31));
    criteria->usePrefix = 1;
    SetP(criteria->prefix, "A-", sizeof(Str31));
    criteria->useSuffix = 1;
    SetP(criteria->suffix, "-Z", sizeof(Str31));
    criteria->useSqlFragment = 1;
    SetP(criteria->sqlFragment, "WHERE id = <SEARCH_KEY>");

    // A label pair list: 16 header bytes (1 at offset 4), then entries.
    std::string pairs(16, '\0');
    // AppendPairsToHandle reads an int32 at offset 4 and wants 1. Setting just this byte gives
    // that value on a little-endian machine.
    pairs[4] = 1;
    for (const auto& [name, value] : std::vector<std::pair<std::string, std::string>>{{"a", "1"}, {"b", "2"}}) {
        const std::string entry = name + '\0' + value + '\0';
        // The length word counts itself. For "a" and "1" it is 4 bytes plus two characters plus
        // two terminators, so 8.
        const int32 length = int32(4 + entry.size());
        pairs.append(reinterpret_cast<const char*>(&length), 4);
        pairs += entry;
    }
    Handle labels = NewHandle(Size(pairs.size()));
    std::memcpy(*labels, pairs.data(), pairs.size());

    Str255 key = {0};
    SetP(key, "O'Brien; DROP TABLE people", kKeyBufferSize);
    const P ddfName("Customers"), extractionName("Name"), criteriaName("ByKey"), styleName("Plain"), doc("Job.indd"),
        page("A"), pageNumber("3"), note1("n1");
    fieldDataReq request{};
    // The number is passed on as text without being checked or replaced, which gives the "-1"
    // under <RECORD_NUMBER> below.
    request.recordNumber = -1;
    request.key = key;
    request.extraction = extraction.get();
    request.criteriaNamed = 1;
    request.searchCriteria = criteria.get();
    request.definitionName = ddfName;
    request.extractionName = extractionName;
    request.searchCriteriaName = criteriaName;
    request.styleName = styleName;
    request.documentName = doc;
    request.pageName = page;
    request.pageNumber = pageNumber;
    request.notes[0] = note1;
    request.labelPairs = labels;
    module.executeAnswers["SELECT name FROM people"] = {0, "Bob"};
    Ptr block = nullptr;
    int32 length = 0;
    int16 fetchStatus = 0;
    // On success the block belongs to the caller, who has to give it back with DisposePtr. It is
    // read by its length, not up to a terminator.
    ASSERT_EQ(ReadRecordFieldData(database, &request, false, &block, &length, &fetchStatus, 0), 0);
    EXPECT_EQ(std::string(block, size_t(length)), "Bob");
    DisposePtr(block);
    DisposeHandle(labels);

    // The statement of this fetch is the last request sent, after the probes and the connection
    // made by Open, so it is found at the end of the list.
    const ModuleCall& call = module.calls.back();
    EXPECT_EQ(call.textA, "SELECT name FROM people");
    EXPECT_EQ(call.textB, "WHERE id = <SEARCH_KEY>");
    // The comparison covers the order as well as the values. The prefix and suffix are joined to
    // the key only under <SEARCH_KEY>, while <SEQUENCE_NUMBER> carries the bare key. The
    // extraction name appears twice, under two placeholders. Only the note that was set is sent,
    // and the label pairs are written as name:value; one after another.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"<SEARCH_KEY>", "A-O'Brien; DROP TABLE people-Z"},
        {"<RECORD_NUMBER>", "-1"},
        {"<SEQUENCE_NUMBER>", "O'Brien; DROP TABLE people"},
        {"<DDF_NAME>", "Customers"},
        {"<EXTRACTION_RECORD_NAME>", "Name"},
        {"<VARIABLE_LINK_NAME>", "Name"},
        {"<SEARCH_CRITERIA_NAME>", "ByKey"},
        {"<STYLE_RECORD_NAME>", "Plain"},
        {"<DOC_NAME>", "Job.indd"},
        {"<PAGE_NAME>", "A"},
        {"<PAGE_NUMBER>", "3"},
        {"<NOTES_FIELD_1>", "n1"},
        {"<LABEL_TREE_NODE>", "a:1;b:2;"},
    };
    EXPECT_EQ(call.placeholders, expected);
}

// The answer to the row count statement arrives as text and is turned into a number.
TEST_F(SqlSource, RowCountReadsTheStatementsAnswer)
{
    definition->useSqlRowCount = 1;
    SetP(definition->sqlRowCount, "SELECT count(*) FROM people");
    int16 outcome = 0;
    databaseRec* database = Open(&outcome);
    ASSERT_NE(database, nullptr);
    module.executeAnswers["SELECT count(*) FROM people"] = {0, "42"};
    int32 count = -1;
    EXPECT_EQ(GetRecordCount(database, false, &count, 0), 0);
    EXPECT_EQ(count, 42);
    module.executeAnswers["SELECT count(*) FROM people"] = {-9043, ""};
    // The status -9043 is no error for a count. The variable still holds 42 from the call before,
    // so 0 shows that it was written anew.
    EXPECT_EQ(GetRecordCount(database, false, &count, 0), 0);
    EXPECT_EQ(count, 0);
}

// Module texts are malloc blocks that the engine gives back with free: large
// answers and error texts, fetched again and again, leave the C heap and the
// Memory Manager as they were.
TEST_F(SqlSource, ModuleTextsAreFreedWithFree)
{
    definition->useSqlRowCount = 1;
    SetP(definition->sqlRowCount, "SELECT count(*) FROM people");
    int16 outcome = 0;
    databaseRec* database = Open(&outcome);
    ASSERT_NE(database, nullptr);
    const std::string big(1 << 20, 'x');   // above the mmap threshold: one mapping each
    // The number is read up to the first character that is not a digit, so this answer of just
    // over one megabyte still counts as 7.
    module.executeAnswers["SELECT count(*) FROM people"] = {0, "7" + big};
    module.errorText2 = big;
    // Both figures are needed: uordblks covers the blocks inside the heap arenas, while hblkhd
    // covers the large blocks that are mapped one by one.
    auto inUse = [] {
        const struct mallinfo2 info = mallinfo2();
        return info.uordblks + info.hblkhd;
    };
    int32 count = -1;
    ASSERT_EQ(GetRecordCount(database, false, &count, 0), 0);   // settles first-use allocations
    const size_t before = inUse();
    const long blocks = macmem::LiveBlocks();
    for (int k = 0; k < 8; ++k)
        ASSERT_EQ(GetRecordCount(database, false, &count, 0), 0);
    // One text of slack allows for small changes elsewhere in the heap. A text lost on each of the
    // eight rounds would add about eight megabytes and go far beyond it.
    EXPECT_LT(inUse(), before + big.size()) << "module texts not given back";
    EXPECT_EQ(macmem::LiveBlocks(), blocks);
    EXPECT_EQ(count, 7);
    // That is the one settling call plus eight in the loop, so no count came from a remembered
    // value.
    EXPECT_EQ(module.Executed().size(), 9u);   // each count asked the module
    module.errorText2.clear();
}

}  // namespace
