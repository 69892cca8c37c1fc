// HTTP sources against a scripted module: what differs from SQL sources
// (statuses, the shown error text, the chooser that may be cancelled).
#include "engine/datasources/tests/SourceModuleFake.h"

namespace {

using namespace source_test;

// Drives HTTP sources through Open, FetchField and GetRecordCount while a scripted module supplies
// the answers, and compares the statuses, texts and alerts that come back. The HTTP kind is chosen
// after the base set-up, so it applies to the Open in each test. A test scripts the module before
// the call it checks.
class HttpSource : public SourceTest {
protected:
    void SetUp() override
    {
        SourceTest::SetUp();
        UseKind(kHttpSourceKind);
    }
};

TEST_F(HttpSource, FetchMapsTheModuleAnswer)
{
    int16 outcome = 0;
    databaseRec* database = Open(&outcome);
    ASSERT_NE(database, nullptr);
    ASSERT_NE(database->httpConnection, nullptr);
    // Two different default texts let a row tell a bad tag (-1) from a missing match (-2) by the
    // text as well as by the number.
    SetDefaultText(0, kDefaultNoMatch, true, "<no match>");
    SetDefaultText(0, kDefaultBadTag, true, "<bad tag>");
    module.errorText2 = "quota exceeded";
    struct Case {
        int16 moduleStatus;
        int16 status;
        int16 fetchStatus;
        const char* text;
        bool alert;   // the module's text 2 shown
    };
    // Most module errors end in fetchStatus with status left at 0; -9012 is the reverse, giving
    // status 368 and no default text. -10043 gives -6 like -10047 and -10044, but without an
    // alert.
    const Case cases[] = {
        {0, 0, 0, "Ann", false},         {-10047, 0, -6, "", true},          {-10044, 0, -6, "", true},
        {-10043, 0, -6, "", false},      {-10042, 0, -1, "<bad tag>", false}, {-10041, 0, -1, "<bad tag>", false},
        {-10009, 0, -1, "<bad tag>", false}, {-10012, 0, -2, "<no match>", false}, {-9012, 368, 0, "", false},
    };
    for (const Case& c : cases) {
        AlertLog::Clear();
        module.executeAnswers["people/<SEARCH_KEY>/name"] = {c.moduleStatus, "Ann"};
        auto extraction = Extraction("people/<SEARCH_KEY>/name");
        const Fetch f = FetchField(database, -1, "7", extraction.get());
        EXPECT_EQ(f.status, c.status) << c.moduleStatus;
        EXPECT_EQ(f.fetchStatus, c.fetchStatus) << c.moduleStatus;
        EXPECT_EQ(f.text, c.text) << c.moduleStatus;
        ASSERT_EQ(AlertLog::Records().size(), c.alert ? 1u : 0u) << c.moduleStatus;
        if (c.alert) {
            EXPECT_EQ(AlertLog::Records()[0].kind, AlertKind::Error);
            EXPECT_EQ(AlertLog::Records()[0].text, "quota exceeded");
        }
    }
    // SQL fragments are not HTTP fragments.
    auto sqlOnly = MakeExtraction("Name");
    sqlOnly->useSqlFragment = 1;
    SetP(sqlOnly->sqlFragment, "SELECT 1");
    // Forgets the calls of the loop above, so the empty list below speaks for the SQL-only fetch
    // alone.
    module.calls.clear();
    EXPECT_EQ(FetchField(database, -1, "7", sqlOnly.get()).fetchStatus, -1);
    EXPECT_TRUE(module.calls.empty());
    // HTTP sources count no records.
    int32 count = -1;
    // The count starts at -1, so the 0 expected below must have been written by the call.
    EXPECT_EQ(GetRecordCount(database, false, &count, 0), 0);
    EXPECT_EQ(count, 0);
}

TEST_F(HttpSource, CancelledChooserKeepsTheNamedSource)
{
    module.chooseCancels = 1;
    // No expected outcome is -99, so a 0 shows that Open set it.
    int16 outcome = -99;
    databaseRec* database = Open(&outcome, nullptr, true);
    ASSERT_NE(database, nullptr);
    EXPECT_EQ(outcome, 0);
    EXPECT_EQ(S(database->httpSource.name), "people-source");

    // Without a name, a cancelled chooser names nothing.
    CloseAllDatabases(0);
    definition->httpDataSourceName[0] = 0;
    EXPECT_EQ(Open(&outcome), nullptr);
    EXPECT_EQ(outcome, kOpenOutcomeNothingChosen);
}

TEST_F(HttpSource, ConnectionFailuresUseTheHttpStatuses)
{
    const std::pair<int32, int16> cases[] = {{kSourceOpen, 363}, {kSourceConnect, 364}};
    for (const auto& [failing, expected] : cases) {
        // Assigning the whole map drops the failure of the round before, leaving one failing step
        // per Open.
        module.statuses = {{failing, -1}};
        int16 outcome = 0;
        int16 status = 0;
        EXPECT_EQ(Open(&outcome, &status), nullptr);
        EXPECT_EQ(status, expected);
    }
}

}  // namespace
