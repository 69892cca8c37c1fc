// The engine's document operations run by the real plug-in in the host,
// with the model plug-in keeping the thread marks and the busstubs rules
// receiver answering page rules: a template with a three-frame and a
// two-frame thread is marked, its frames are copied and the originals
// deleted, and the copies are threaded again into two stories in mark
// order; page preparation overrides master items except on a page with a
// parent-page rule; the bounds of an overset range; editing commands undo
// one by one.
#include "tests/support/EngineHostFixture.h"
#include "tests/support/FixtureDocuments.h"

#include <map>

#include "common/ModuleBus.h"
#include "engine/shell/EngineGlobals.h"
#include "engine/pages/ThreadMarks.h"
#include "platform/host/Documents.h"
#include "platform/sdk/CmdUtils.h"
#include "platform/sdk/ICommandProcessor.h"
#include "platform/sdk/IDataBase.h"
#include "platform/sdk/IDocument.h"
#include "platform/sdk/IHierarchy.h"
#include "platform/sdk/IMasterPage.h"
#include "platform/sdk/IMasterSpreadUtils.h"
#include "platform/sdk/ISpread.h"
#include "platform/sdk/ITextModel.h"
#include "tests/plugins/BusStubs.h"

namespace {

using namespace engine_host_test;

using MarkFn = void (*)(IDocument*);
using RestoreFn = void (*)(IDocument*, int32, int32);
using ReadMarkFn = bool (*)(IDataBase*, UID, threadMarkRec*);
using LinkFn = ErrorCode (*)(IDataBase*, UID, UID);
using DuplicateFn = ErrorCode (*)(IDataBase*, UID, UID*);
using DeleteFn = ErrorCode (*)(IDataBase*, UID);
using UngroupFn = void (*)(const UIDList&);
using PrepareFn = void (*)(IDocument*);
using StoryFn = ITextModel* (*)(IDataBase*, UID);
using BoundsFn = int16 (*)(ITextModel*, int32, int32, PMRect*);
using RunStateFn = engineRunState& (*)();
using RecomposeFn = ErrorCode (*)(ITextModel*, int16, int16*);
using AddOversetFn = void (*)(IDataBase*, UID, const PMString&, const uint8*, const uint8*, const int32*);
using CountFn = int32 (*)();
using ClearFn = void (*)();

// Engine functions are looked up by mangled name, so each alias above must match the parameter
// list coded in its string. Changing an engine signature means changing both the alias and the
// string, or the lookup no longer fits the call. The tests check the pointers before using them.
class DocumentOpsHost : public EngineHost, public test_support::HostDocument {
protected:
    // The host and both plug-ins must be running before a document can be made. A fatal assertion
    // here makes the test framework skip the test body, so the tests can rely on having three
    // pages.
    void SetUp() override
    {
        EngineHost::SetUp();
        Start({"slugtags.so", "busstubs.so"});
        ASSERT_TRUE(NewHostDocument(3));
    }
    // Reverse order of SetUp: the document is released while the host that owns it still runs.
    void TearDown() override
    {
        ReleaseHostDocument();
        EngineHost::TearDown();
    }


    // Pages count from 0. Each frame is 200 wide and 40 high, so a top of 36 gives a bottom of 76,
    // which the overset test relies on.
    UID Frame(int32 page, PMReal top, const std::u16string& text = u"")
    {
        return host::CreateTextFrame(doc, host::PageUID(doc, page), PMRect(36, top, 236, top + 40), text);
    }
    // Walks the columns of the story in text order and takes each column's parent as its frame. A
    // missing story gives an empty list, and a missing column leaves kInvalidUID in its slot, so
    // later frames keep their positions and a comparison still shows where the thread broke.
    std::vector<UID> FramesOfStory(UID frame)
    {
        std::vector<UID> frames;
        InterfacePtr<ITextModel> story(db, host::StoryOfFrame(UIDRef(db, frame)), IID_ITEXTMODEL);
        for (int32 i = 0; story && i < story->GetColumnCount(); ++i) {
            InterfacePtr<IHierarchy> column(db, story->GetNthColumnUID(i), IID_IHIERARCHY);
            frames.push_back(column ? column->GetParentUID() : kInvalidUID);
        }
        return frames;
    }
    // Takes back exactly one step, so a command that recorded two would leave the document
    // changed.
    bool Undo() { return CmdUtils::GetCommandProcessor()->Undo(db) == kSuccess; }
};

TEST_F(DocumentOpsHost, CopiesOfATemplateAreThreadedAgainInMarkOrder)
{
    auto link = Engine<LinkFn>("_Z14LinkTextFramesP9IDataBasejj");
    auto mark = Engine<MarkFn>("_Z15MarkTextThreadsP9IDocument");
    auto restore = Engine<RestoreFn>("_Z18RestoreTextThreadsP9IDocumentii");
    auto readMark = Engine<ReadMarkFn>("_Z14ReadThreadMarkP9IDataBasejP13threadMarkRec");
    auto duplicate = Engine<DuplicateFn>("_Z13DuplicateItemP9IDataBasejPj");
    auto remove = Engine<DeleteFn>("_Z14DeletePageItemP9IDataBasej");
    ASSERT_TRUE(link && mark && restore && readMark && duplicate && remove);

    // The first thread crosses from page 0 to page 1 and the second from page 1 to page 2, so page
    // membership alone cannot tell the threads apart.
    const std::vector<UID> a{Frame(0, 36, u"First story text"), Frame(0, 200), Frame(1, 36)};
    const std::vector<UID> b{Frame(1, 300, u"Second"), Frame(2, 36)};
    const UID lone = Frame(2, 300, u"Alone");
    ASSERT_EQ(link(db, a[0], a[1]), kSuccess);
    ASSERT_EQ(link(db, a[1], a[2]), kSuccess);
    ASSERT_EQ(link(db, b[0], b[1]), kSuccess);

    mark(document);
    // A frame without a mark reads as (-1, -1), which cannot be confused with a real mark because
    // threads and positions count from 0.
    auto markOf = [&](UID item) {
        threadMarkRec m;
        return readMark(db, item, &m) ? std::pair{m.thread, m.position} : std::pair{-1, -1};
    };
    EXPECT_EQ(markOf(a[0]), std::pair(0, 0));
    EXPECT_EQ(markOf(a[1]), std::pair(0, 1));
    EXPECT_EQ(markOf(a[2]), std::pair(0, 2));
    EXPECT_EQ(markOf(b[0]), std::pair(1, 0));
    EXPECT_EQ(markOf(b[1]), std::pair(1, 1));
    EXPECT_EQ(markOf(lone), std::pair(-1, -1));

    std::map<UID, UID> copyOf;
    // The copies are made out of thread order and with the two threads mixed, so threading them by
    // creation order would fail the checks below.
    for (UID frame : {b[1], a[2], a[0], b[0], a[1]}) {
        UID copy = kInvalidUID;
        ASSERT_EQ(duplicate(db, frame, &copy), kSuccess);
        copyOf[frame] = copy;
    }
    // With the originals gone, the copies are the only frames left from which the threads can be
    // rebuilt.
    for (UID frame : {a[0], a[1], a[2], b[0], b[1]})
        ASSERT_EQ(remove(db, frame), kSuccess);
    restore(document, 0, 0);

    EXPECT_EQ(FramesOfStory(copyOf[a[0]]), (std::vector<UID>{copyOf[a[0]], copyOf[a[1]], copyOf[a[2]]}));
    EXPECT_EQ(FramesOfStory(copyOf[b[0]]), (std::vector<UID>{copyOf[b[0]], copyOf[b[1]]}));
    EXPECT_NE(host::StoryOfFrame(UIDRef(db, copyOf[a[0]])), host::StoryOfFrame(UIDRef(db, copyOf[b[0]])));
    // Searching backwards from position 0 can only match at the very start, so this is a prefix
    // test and allows further characters after the text.
    EXPECT_EQ(host::FrameText(UIDRef(db, copyOf[a[0]])).rfind(u"First story text", 0), 0u);
}

TEST_F(DocumentOpsHost, PreparationKeepsTheMasterOfAParentPageRulePage)
{
    auto prepare = Engine<PrepareFn>("_Z20PreparePagesForBuildP9IDocument");
    auto runState = Engine<RunStateFn>("_Z17GetEngineRunStatev");
    ASSERT_TRUE(prepare && runState);
    auto setAnswer = reinterpret_cast<BusStubsSetAnswerFn>(Symbol("busstubs.so", "BusStubsSetAnswer"));
    ASSERT_TRUE(setAnswer);
    // The answer must be in place before prepare runs. Page 3 in the rule is index 2 in the loop
    // below.
    setAnswer(kRulesModuleCode, 2002, {0, 0, "3=23"});   // page 3 applies its parent page per record

    const UID master = host::MasterSpreads(doc).front();
    InterfacePtr<ISpread> spread(db, master, IID_ISPREAD);
    const UID masterFrame =
        host::CreateTextFrame(doc, spread->GetNthPageUID(0), PMRect(36, 36, 300, 100), u"From the master");
    // The run state is returned by reference, so this writes the engine's own state; it goes back
    // to 0 straight after the call.
    runState().mergeCommand = 0x10001;   // building a document
    prepare(document);
    runState().mergeCommand = 0;

    for (int32 i = 0; i < 3; ++i) {
        InterfacePtr<IMasterPage> page(db, host::PageUID(doc, i), IID_IMASTERPAGE);
        // Counts the items on the page that stem from the master frame, telling overrides from
        // other page items.
        int32 overrides = 0;
        for (UID item : host::ItemsOnPage(doc, host::PageUID(doc, i)))
            if (InterfacePtr<IMasterItem> mi(db, item, IID_IMASTERITEM); mi && mi->GetMasterItemUID() == masterFrame)
                ++overrides;
        // Pages 1 and 2 lose their master and hold one override of its frame; page 3 keeps the
        // master and holds none.
        EXPECT_EQ(page->GetMasterSpreadUID(), i == 2 ? master : kInvalidUID) << "page " << i + 1;
        EXPECT_EQ(overrides, i == 2 ? 0 : 1) << "page " << i + 1;
    }
}

TEST_F(DocumentOpsHost, BoundsOfAnOversetRange)
{
    auto storyOf = Engine<StoryFn>("_Z19QueryFrameTextModelP9IDataBasej");
    auto bounds = Engine<BoundsFn>("_Z18GetTextRangeBoundsP10ITextModeliiP6PMRect");
    ASSERT_TRUE(storyOf && bounds);
    std::u16string text;
    // Fifty times 11 characters gives 550, far more than a 200 by 40 frame can show.
    for (int i = 0; i < 50; ++i)
        text += u"more words ";
    const UID frame = Frame(0, 36, text);
    InterfacePtr<ITextModel> story(storyOf(db, frame));
    ASSERT_TRUE(story);
    PMRect fits, all;
    // The result is 0 for a range that is fully composed and 1 for one that runs into overset
    // text.
    EXPECT_EQ(bounds(story, 0, 4, &fits), 0);
    EXPECT_EQ(bounds(story, 0, story->TotalLength() - 1, &all), 1);
    // Both ranges start at character 0, so they share the top of the first line.
    EXPECT_NEAR(all.top, fits.top, 1e-6);
    EXPECT_LE(all.bottom, 76 + 1);   // no further than the frame's composed lines

    // The overset check of a run enters the frame in the report list.
    auto recompose = Engine<RecomposeFn>("_Z14RecomposeStoryP10ITextModelsPs");
    auto add = Engine<AddOversetFn>("_Z19AddOversetTextEntryP9IDataBasejRK8PMStringPKhS5_PKi");
    auto count = Engine<CountFn>("_Z19GetOversetTextCountv");
    auto clear = Engine<ClearFn>("_Z20ClearOversetTextListv");
    ASSERT_TRUE(recompose && add && count && clear);
    const UID fitting = Frame(1, 36, u"Fits");
    for (UID f : {frame, fitting}) {
        InterfacePtr<ITextModel> s(storyOf(db, f));
        // Starts as nonzero so that a call that never writes the result would list the fitting
        // frame too and make the count 2.
        int16 overset = -1;
        ASSERT_EQ(recompose(s, 1, &overset), 0);
        const uint8 linked = 0, status = 0;
        const int32 page = host::PageIndex(doc, host::PageOfItem(UIDRef(db, f))) + 1;
        if (overset)
            add(db, f, PMString("more words"), &linked, &status, &page);
    }
    EXPECT_EQ(count(), 1);
    clear();
    EXPECT_EQ(count(), 0);
}

TEST_F(DocumentOpsHost, EditingCommandsAreSingleUndoSteps)
{
    auto duplicate = Engine<DuplicateFn>("_Z13DuplicateItemP9IDataBasejPj");
    auto remove = Engine<DeleteFn>("_Z14DeletePageItemP9IDataBasej");
    auto ungroup = Engine<UngroupFn>("_Z12UngroupItemsRK7UIDList");
    ASSERT_TRUE(duplicate && remove && ungroup);
    const UID x = Frame(0, 36, u"x"), y = Frame(0, 100, u"y");
    const UID group = host::GroupItems(doc, {x, y});
    ASSERT_NE(group, kInvalidUID);
    // The snapshot holds UIDs in order, so each undo must bring back the same objects, not just
    // equal ones.
    const std::vector<UID> before = host::AllPageItems(doc);

    ungroup(UIDList(UIDRef(db, group)));
    EXPECT_FALSE(db->IsValidUID(group));
    ASSERT_TRUE(Undo());
    EXPECT_EQ(host::AllPageItems(doc), before);

    // This works on the group that the undo above restored, so the blocks of this test depend on
    // their order.
    UID copy = kInvalidUID;
    ASSERT_EQ(duplicate(db, group, &copy), kSuccess);
    EXPECT_TRUE(host::IsGroup(UIDRef(db, copy)));
    ASSERT_TRUE(Undo());
    EXPECT_EQ(host::AllPageItems(doc), before);

    ASSERT_EQ(remove(db, group), kSuccess);
    // The group was the only top item, so deleting it must take x and y along.
    EXPECT_TRUE(host::AllPageItems(doc).empty());
    ASSERT_TRUE(Undo());
    EXPECT_EQ(host::AllPageItems(doc), before);
}

}  // namespace
