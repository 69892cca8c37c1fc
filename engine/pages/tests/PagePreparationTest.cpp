// Page preparation on a three-page template based on its master: master
// items are overridden onto the pages without a parent-page rule, which then
// lose their master; a page with such a rule keeps it; merge commands into
// the template itself change nothing. And the rule queries of pages and
// frames against the rules stub.
#include "engine/pages/PagePreparation.h"

#include "engine/shell/EngineGlobals.h"
#include "engine/run/MergeCommandNames.h"
#include "tests/support/DocumentOpsFixture.h"
#include "platform/sdk/IDataBase.h"
#include "platform/sdk/IHierarchy.h"
#include "platform/sdk/IMasterPage.h"
#include "platform/sdk/IMasterSpreadUtils.h"
#include "platform/sdk/ISpread.h"

namespace {

using namespace docops_test;

// SetRules supplies the stub's reply, PreparePagesForBuild works on the document, and then
// MasterOf and OverridesOn tell whether a page was taken off its master and given its own copy of
// the master frame.
class PagePreparation : public DocumentOps {
protected:
    // A fatal failure in the base SetUp returns only from that function, so it is checked here
    // before the document is used. The three pages must start out on the master, otherwise a page
    // without one would prove nothing later.
    void SetUp() override
    {
        DocumentOps::SetUp();
        if (HasFatalFailure())
            return;
        const std::vector<UID> masters = host::MasterSpreads(doc);
        ASSERT_FALSE(masters.empty());
        master = masters.front();
        InterfacePtr<ISpread> spread(db, master, IID_ISPREAD);
        ASSERT_TRUE(spread && spread->GetNumPages() > 0);
        masterFrame = host::CreateTextFrame(doc, spread->GetNthPageUID(0), PMRect(36, 36, 300, 100), u"Master");
        ASSERT_NE(masterFrame, kInvalidUID);
        for (int32 i = 0; i < 3; ++i)
            ASSERT_EQ(MasterOf(i), master);
        // The merge command is global run state and decides whether pages are prepared at all;
        // building a document is a command that does prepare them.
        GetEngineRunState().mergeCommand = kMergeBuildDocument;
        GetEngineRunState().pageRuleCount = 0;
    }
    // Puts the command back to 0, since the run state outlives the fixture.
    void TearDown() override
    {
        GetEngineRunState().mergeCommand = 0;
        DocumentOps::TearDown();
    }

    // A page that lacks the interface answers 0xFFFFFFFF, so it cannot be mistaken for a page that
    // has lost its master, which answers kInvalidUID.
    UID MasterOf(int32 page)
    {
        InterfacePtr<IMasterPage> m(db, Page(page), IID_IMASTERPAGE);
        return m ? m->GetMasterSpreadUID() : UID(0xFFFFFFFF);
    }
    // The page's own items that override the master frame.
    int32 OverridesOn(int32 page)
    {
        // Only items that name masterFrame as their master item count, so a page's other items do
        // not disturb the number.
        int32 n = 0;
        for (UID item : host::ItemsOnPage(doc, Page(page)))
            if (InterfacePtr<IMasterItem> mi(db, item, IID_IMASTERITEM); mi && mi->GetMasterItemUID() == masterFrame)
                ++n;
        return n;
    }

    UID master = kInvalidUID;
    UID masterFrame = kInvalidUID;
};

// The reply reads page=kind,kind with pages counted from 1, while the helpers count from 0. Page 1
// has no rule and page 3 has only kind 25, so both are prepared; page 2 has kind 23 and is
// skipped.
TEST_F(PagePreparation, OverridesPagesWithoutAParentPageRule)
{
    SetRules(2002, "2=23;3=25");   // page 2 applies a parent page; page 3 only hides a layer
    PreparePagesForBuild(document);
    EXPECT_EQ(MasterOf(0), kInvalidUID);
    EXPECT_EQ(OverridesOn(0), 1);
    EXPECT_EQ(MasterOf(1), master);
    EXPECT_EQ(OverridesOn(1), 0);
    EXPECT_EQ(MasterOf(2), kInvalidUID);
    EXPECT_EQ(OverridesOn(2), 1);
    // Overriding makes a copy on the page; the master's own frame has to stay.
    EXPECT_TRUE(db->IsValidUID(masterFrame));
}

// Kinds 23 and 24 both count as parent-page rules, and one of them is enough: page 3 also has kind
// 25 and still keeps its master.
TEST_F(PagePreparation, EveryPageWithAParentPageRuleKeepsItsMaster)
{
    SetRules(2002, "1=24;2=23;3=23,25");
    PreparePagesForBuild(document);
    for (int32 i = 0; i < 3; ++i) {
        EXPECT_EQ(MasterOf(i), master);
        EXPECT_EQ(OverridesOn(i), 0);
    }
}

// No page has a rule, so the merge command alone holds the preparation back. The commands run one
// after another on the same document, and the command in hex tells which one failed.
TEST_F(PagePreparation, MergesIntoTheTemplateLeaveItUntouched)
{
    SetRules(2002, "");
    for (int32 command : {kMergePreview, kMergeShortestLineTest, kMergeLongestLineTest, 0x20006, kMergeTestItem8,
                          kMergeCurrentDocument}) {
        GetEngineRunState().mergeCommand = command;
        PreparePagesForBuild(document);
        for (int32 i = 0; i < 3; ++i) {
            EXPECT_EQ(MasterOf(i), master) << std::hex << command;
            EXPECT_EQ(OverridesOn(i), 0) << std::hex << command;
        }
    }
}

// A refused request counts like a reply without rules: the pages are prepared and do not stay as
// they were.
TEST_F(PagePreparation, WithoutRulesEveryPageIsPrepared)
{
    // No rules plug-in answer for any page: request refused.
    setAnswer(kRulesModuleCode, 2002, {-1018, 0, nullptr});
    PreparePagesForBuild(document);
    for (int32 i = 0; i < 3; ++i) {
        EXPECT_EQ(MasterOf(i), kInvalidUID);
        EXPECT_EQ(OverridesOn(i), 1);
    }
}

// One query against one reply: kinds is the set asked for, and expected tells whether page 1 has a
// matching rule.
struct RuleCase {
    const char* name;
    const char* rules;                // the stub's answer for page 1
    std::vector<int32> kinds;
    bool expected;
};

void PrintTo(const RuleCase& c, std::ostream* os) { *os << c.name; }

// DocumentOps is already a test fixture, so the parameter comes in through the interface;
// TestWithParam would bring in a second Test base.
class PageRuleQueries : public DocumentOps, public ::testing::WithParamInterface<RuleCase> {};

TEST_P(PageRuleQueries, MatchTheReplysKinds)
{
    SetRules(2002, GetParam().rules);
    // Index 0 asks for the entry that the reply numbers 1.
    EXPECT_EQ(PageRuleHasAction(document, 0, &GetParam().kinds), GetParam().expected);
}

// One common kind is enough: 5,24 against {23, 24} matches through 24. An empty set asks whether
// the page has any rule at all, and a rule that lists no kinds does not match a set with members.
INSTANTIATE_TEST_SUITE_P(
    Cases, PageRuleQueries,
    ::testing::Values(RuleCase{"EmptySetMatchesAnyRule", "1=5", {}, true},
                      RuleCase{"EmptySetWithoutRule", "2=5", {}, false},
                      RuleCase{"KindInTheSet", "1=5,24", {23, 24}, true},
                      RuleCase{"KindNotInTheSet", "1=5,26", {23, 24}, false},
                      RuleCase{"RuleWithoutKinds", "1=", {23}, false}),
    [](const ::testing::TestParamInfo<RuleCase>& info) { return std::string(info.param.name); });

// Request 2001 is keyed by frame UID and 2002 by page number, so each kind of query needs its own
// reply. Kind 18 counts as a graphic rule but not as a move to a layer, and 27 as a layer rule but
// not as a parent-page rule.
TEST_F(PagePreparation, RuleQueriesOfFramesAndPages)
{
    const UID frame = TextFrame(0, PMRect(36, 36, 100, 100));
    const std::string rules = std::to_string(frame) + "=18";
    SetRules(2001, rules.c_str());
    EXPECT_TRUE(FrameHasGraphicRule(db, frame));
    EXPECT_FALSE(FrameHasMoveToLayerRule(db, frame));
    // The master frame is not in the reply, so even a query without a set of kinds finds nothing.
    EXPECT_FALSE(FrameRuleHasAction(db, masterFrame, nullptr));
    SetRules(2002, "1=27;2=24");
    EXPECT_TRUE(PageHasLayerRule(document, 0));
    EXPECT_FALSE(PageHasParentPageRule(document, 0));
    EXPECT_TRUE(PageHasParentPageRule(document, 1));
    EXPECT_FALSE(PageHasLayerRule(document, 2));
    // Nothing was prepared in this test, so the pages are still based on their master.
    EXPECT_TRUE(DocumentUsesMasters(document));
}

}  // namespace
