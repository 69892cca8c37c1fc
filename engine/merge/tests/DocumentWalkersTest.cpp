// The document walkers over the fixture document of WalkFixture.h: the
// order and totals of a walk, which pages, layers and items each set of
// walk parameters takes, how a visitor result and the stop flag end a walk,
// the items anchored in text and the text on a path, the inserted-children
// and placed-items rules, the locks of locked layers, and the control-frame
// filter of request 589.
#include "engine/merge/DocumentWalkers.h"

#include <cstring>

#include "engine/merge/tests/WalkFixture.h"
#include "engine/pages/MasterSpreads.h"
#include "engine/pages/ReusablePictures.h"
#include "engine/tags/KeyedBlob.h"

using namespace walk_test;

namespace {

using WalkOrder = WalkHost;

TEST_F(WalkOrder, VisitsEachItemAndStoryOnceInWalkOrder)
{
    const walkRec w = Walk({});
    // Front to back in each layer; S's path text after S; the thread's
    // story once, through T1; the table's cells after their story's text;
    // the items anchored in a story and its cells after them, in text order,
    // an inline text frame with its own story; Hidden left out; the masters'
    // items not on document pages.
    const Log expected = {"S",  "story:S",  "run:Path",
                          "TB", "story:TB", "story:TB", "run:one", "story:TB", "run:two", "C",
                          "P",  "G",        "G2",       "G1",
                          "T1", "story:T1", "run:Alpha", "run:Beta", "I", "story:I", "run:Inner", "A",
                          "L",  "T3",       "T2"};
    EXPECT_EQ(w.log, expected);
    EXPECT_EQ(w.result, 0);
    // S, TB, P, G, G2, G1, T1, L, T3, T2 and the anchored C, I and A.
    EXPECT_EQ(w.items, 13);
    // Path, TB's text and cells (C's anchor character in the second), T1's
    // text with its two anchor characters, Inner.
    EXPECT_EQ(w.chars, 4 + 3 + 3 + 4 + 16 + 5);

    // A counting walk gives the same totals; itemCount starts at 0,
    // charCount adds to what it held.
    int32 items = 77, chars = 100;
    EXPECT_EQ(WalkDocumentPageItems(document, nullptr, nullptr, 0, 0, 0, 1, 0, &items, &chars, nullptr, 0), 0);
    EXPECT_EQ(items, 13);
    EXPECT_EQ(chars, 100 + 35);
}

TEST_F(WalkOrder, ParametersChooseThePagesLayersAndItems)
{
    struct Case {
        const char* what;
        walkParamsRec params;
        const char* frames;
    } cases[] = {
        {"document pages", {}, "S TB C P G G2 G1 T1 I A L T3 T2"},
        {"master pages only: groups have no page tests", {0, 0, kWalkMasterPages}, "G MP M MB"},
        {"all pages", {0, 0, kWalkAllPages}, "S TB C P G G2 G1 T1 I A L T3 T2 MP M MB"},
        {"masters only when pages use them", {0, 0, kWalkUsedMasterPages}, "S TB C P G G2 G1 T1 I A L T3 T2 MP M"},
        {"off-page items skipped", {0, 0, kWalkDocumentPages, 1, 1}, "S TB C G G2 G1 T1 I A L T3 T2"},
        {"but not on master spreads", {0, 0, kWalkAllPages, 1, 1}, "S TB C G G2 G1 T1 I A L T3 T2 MP M MB"},
        {"hidden layers included", {0, 0, kWalkDocumentPages, 1, 0, nullptr, nullptr, nullptr, 1},
         "S TB C P G G2 G1 T1 I A H L T3 T2"},
        {"hidden layers not skipped", {0, 0, kWalkDocumentPages, 0}, "S TB C P G G2 G1 T1 I A H L T3 T2"},
        {"page 1", {1, 1}, "S TB C P G G2 G1 T1 I A L"},
        // Anchored items go with their story's first frame, T1 on page 1.
        {"page 2: items on no page are in every range", {2, 2}, "P G T3 T2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Frames(Walk(c.params).log), c.frames);
    }
}

TEST_F(WalkOrder, UsedMastersFollowMastersBasedOnThem)
{
    // Page 2 on C-Master, which is based on B-Master: B is in use.
    const UID masterC = NewMaster("C-Master", "C", masterB);
    Utils<IMasterSpreadUtils> masters;
    InterfacePtr<ICommand> apply(
        masters->QueryApplyMasterCmd(UIDList(UIDRef(db, host::PageUID(doc, 1))), UIDRef(db, masterC)));
    ASSERT_EQ(CmdUtils::ProcessCommand(apply), kSuccess);
    EXPECT_EQ(Frames(Walk({0, 0, kWalkUsedMasterPages}).log), "S TB C P G G2 G1 T1 I A L T3 T2 MP M MB");
    EXPECT_EQ(CollectRelatedMasterSpreads(document, host::PageUID(doc, 0)), 0);   // a document page
}

TEST_F(WalkOrder, AResultEndsItsSiblingsTheStopFlagEndsAll)
{
    struct Case {
        const char* what;
        std::map<std::string, reactionRec> reactions;
        const char* frames;
    } cases[] = {
        {"result in a group: the group's other members", {{"G2", {5}}}, "S TB C P G G2 T1 I A L T3 T2"},
        {"result of a group: its members and its siblings", {{"G", {5}}}, "S TB C P G L T3 T2"},
        {"result in a layer: the rest of that layer", {{"TB", {5}}}, "S TB L T3 T2"},
        {"result of an anchored item: the items anchored after it are still walked", {{"I", {5}}},
         "S TB C P G G2 G1 T1 I A L T3 T2"},
        // The path text's anchored items answer for the spline.
        {"result of a spline with path text: its siblings are still walked", {{"S", {5}}},
         "S TB C P G G2 G1 T1 I A L T3 T2"},
        {"stop flag in a group", {{"G2", {0, true}}}, "S TB C P G G2"},
        {"stop flag on an anchored item: no item anchored after it", {{"I", {0, true}}}, "S TB C P G G2 G1 T1 I"},
        {"stop flag on the last spread", {{"T3", {0, true}}}, "S TB C P G G2 G1 T1 I A L T3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const walkRec w = Walk({}, c.reactions);
        EXPECT_EQ(Frames(w.log), c.frames);
        EXPECT_EQ(w.result, 0);   // a visitor result never ends the document walk
    }
    // A result on TB also leaves its story unvisited; one on S does not.
    EXPECT_EQ(Walk({}, {{"TB", {5}}}).log, (Log{"S", "story:S", "run:Path", "TB", "L", "T3", "T2"}));
    EXPECT_EQ(Walk({}, {{"S", {5}}}).log[1], "story:S");
    // The stop flag raised on I still lets I's story be offered (the story
    // base ends before its first run) and ends the walk there.
    const Log stopped = Walk({}, {{"I", {0, true}}}).log;
    EXPECT_EQ(Log(stopped.end() - 2, stopped.end()), (Log{"I", "story:I"}));
}

TEST_F(WalkOrder, InsertedChildrenMoveTheNextChildIndex)
{
    std::vector<UID> members;
    for (int32 i = 0; i < 7; ++i)
        members.push_back(Frame(("c" + std::to_string(i)).c_str(), spread2, layer1,
                                PMRect(36 + 40 * i, 400, 66 + 40 * i, 430), u"",
                                host::model::FrameKind::Graphic));
    names[host::GroupItems(doc, members)] = "K";
    // At child index 4 the visitor reports 3 inserted children: the walk
    // goes on with index 4 - 1 + 3 = 6.
    const std::string frames = Frames(Walk({2, 2}, {{"c4", {0, false, 3}}}).log);
    EXPECT_EQ(frames, "P G K c6 c5 c4 c6 c5 c4 c3 c2 c1 c0 T3 T2");
}

TEST_F(WalkOrder, PlacedItemsAreWalkedOnceAtTheEnd)
{
    UIDList placed(db);
    placed.Append(g1);
    SetPlacedGroupPictureList(&placed);
    EXPECT_EQ(Frames(Walk({}).log), "S TB C P G G2 T1 I A L T3 T2 G1");
    GetAppPrefs().SetByte(19329, 0);   // placed items are not merged
    EXPECT_EQ(Frames(Walk({}).log), "S TB C P G G2 T1 I A L T3 T2");
    SetPlacedGroupPictureList(nullptr);
    EXPECT_EQ(Frames(Walk({}).log), "S TB C P G G2 G1 T1 I A L T3 T2");
}

TEST_F(WalkOrder, LockedLayersAreUnlockedOnlyForChangingVisitsAndAlwaysLockedAgain)
{
    const IDFile file((root / "walk.vdp").string());
    ASSERT_EQ(host::SaveDocumentAs(doc, file), kSuccess);
    struct Case {
        const char* what;
        int16 changes;
        reactionRec atL;
        bool unlockedAtL;
        bool changesTheDocument;
    } cases[] = {
        {"a read-only walk", 0, {}, false, false},
        {"a changing walk", 1, {}, true, true},
        {"a changing walk stopped on the layer", 1, {0, true}, true, true},
        {"a changing walk whose visitor answers non-zero", 1, {5}, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(host::SaveDocument(doc), kSuccess);
        Log log;
        RecordingFrames frames(names, log, c.changes);
        frames.reactions["L"] = c.atL;
        bool unlockedAtL = false;
        frames.onVisit = [&](const std::string& label) {
            if (label == "L")
                unlockedAtL = !LayerLocked(locked);
        };
        int16 stop = 0;
        WalkDocumentPageItems(document, &frames, nullptr, 0, 0, 0, 1, 0, nullptr, nullptr, &stop, 0);
        EXPECT_EQ(unlockedAtL, c.unlockedAtL);
        EXPECT_TRUE(LayerLocked(locked));
        EXPECT_EQ(host::DocumentIsModified(doc), c.changesTheDocument);
    }
    ASSERT_EQ(host::SaveDocument(doc), kSuccess);
    int32 items = 0;
    WalkDocumentPageItems(document, nullptr, nullptr, 0, 0, 0, 1, 0, &items, nullptr, nullptr, 0);
    EXPECT_FALSE(host::DocumentIsModified(doc)) << "a counting walk";
}

TEST_F(WalkOrder, OwnedItemAndThreadVisits)
{
    // VisitOwnedPageItem on an item, or WalkStoryOwnedItems on a frame's story.
    struct Case {
        const char* what;
        UID item;
        bool itsStory;
        int16 stop;
        Log log;
        int32 items, chars;
    } cases[] = {
        // A group's frames at any depth, in child order; the group not counted.
        {"a group", g, false, 0, {"G1", "G2"}, 2, 0},
        {"a text frame: its story and cells, then what is anchored in them", tb, false, 0,
         {"TB", "story:TB", "story:TB", "run:one", "story:TB", "run:two", "C"}, 2, 10},
        {"an inline text frame: its story", inl, false, 0, {"I", "story:I", "run:Inner"}, 1, 5},
        {"a spline: its path text", spline, false, 0, {"S", "story:S", "run:Path"}, 1, 4},
        {"the stop flag at 1", g1, false, 1, {}, 0, 0},
        {"a story's owned items, in text order", t1, true, 0, {"I", "story:I", "run:Inner", "A"}, 2, 5},
        {"a story's cells' owned items", tb, true, 0, {"C"}, 1, 0},
        {"a story without owned items", inl, true, 0, {}, 0, 0},
        {"the stop flag set: no owned item", t1, true, 2, {}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Log log;
        RecordingFrames frames(names, log);
        RecordingStories stories(names, log);
        int32 items = 0, chars = 0;
        int16 stop = c.stop;
        InterfacePtr<ITextModel> model(db, Story(c.item), IID_ITEXTMODEL);
        const int32 result = c.itsStory ? WalkStoryOwnedItems(model, 0, 0, &frames, &stories, &items, &chars, &stop)
                                        : VisitOwnedPageItem(db, c.item, &frames, &stories, &items, &chars, &stop);
        EXPECT_EQ(result, 0);
        EXPECT_EQ(log, c.log);
        EXPECT_EQ(items, c.items);
        EXPECT_EQ(chars, c.chars);
    }
    // No story, no owned-item strand.
    EXPECT_EQ(WalkStoryOwnedItems(nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr), 1);

    Log log;
    RecordingFrames frames(names, log);
    VisitThreadedFrames(&frames, UIDRef(db, t3), nullptr);
    EXPECT_EQ(log, (Log{"T1", "T2", "T3"}));
}

// ---- Variable content -------------------------------------------------------------

// Visitors that raise a shared flag on one item or one run, as the
// check-for-links visitors do when they meet a link.
class FlagFrames : public VXCVFrameCallback {
public:
    FlagFrames(const std::map<UID, std::string>& names, int16* flag, std::string at, Log& log)
        : fNames(names), fFlag(flag), fAt(std::move(at)), fLog(log)
    {
    }
    int16 AcceptItem(const UIDRef& item, void*) override
    {
        auto it = fNames.find(item.uid);
        fLog.push_back(it != fNames.end() ? it->second : "?");
        if (fLog.back() == fAt)
            *fFlag = 1;
        return 1;
    }

private:
    const std::map<UID, std::string>& fNames;
    int16* fFlag;
    std::string fAt;
    Log& fLog;
};

class FlagStories : public VXCVStoryCallback {
public:
    FlagStories(int16* flag, std::string at) : fFlag(flag), fAt(std::move(at)) {}
    int16 AcceptRun(ITextModel*, IVXCVDataTagTextAttr*) override { return 1; }
    int32 ProcessRun(ITextModel* model) override
    {
        if (Utf8(model->GetText(tagRunStart, tagRunLength)) == fAt)
            *fFlag = 1;
        return 0;
    }

private:
    int16* fFlag;
    std::string fAt;
};

TEST_F(WalkOrder, VariableContentOfOnePageItem)
{
    Ptr marker = NewPtr(0);
    ASSERT_EQ(SetPageItemBlob(db, g2, kBlobVariableContent, marker, 0, 0), 1);
    struct Case {
        const char* what;
        UID item;
        const char* frameAt;
        const char* runAt;
        int16 answer;
        Log visited;
    } cases[] = {
        {"a plain frame", g1, "", "", 0, {"G1"}},
        {"a marked frame is not offered to the visitor", g2, "", "", 1, {}},
        {"a group with a marked member", g, "", "", 1, {"G1"}},
        {"a frame the visitor flags", g1, "G1", "", 1, {"G1"}},
        // The items anchored in the story are visited all the same.
        {"a run of the frame's story", t2, "", "Beta", 1, {"T2", "I", "A"}},
        {"a run of an inline frame's story", t1, "", "Inner", 1, {"T1", "I", "A"}},
        {"an anchored frame the visitor flags", t1, "A", "", 1, {"T1", "I", "A"}},
        {"another frame of the thread", t3, "T1", "", 1, {"T3", "I", "A", "T1"}},
        // The thread, then T3's children: its text column.
        {"a thread without variable content", t3, "", "", 0, {"T3", "I", "A", "T1", "T2", "T3", "T3"}},
        {"a run of a spline's path text", spline, "", "Path", 1, {"S"}},
        {"a spline without variable content", spline, "", "", 0, {"S"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int16 flag = 0;
        Log log;
        FlagFrames frames(names, &flag, c.frameAt, log);
        FlagStories stories(&flag, c.runAt);
        EXPECT_EQ(VisitPageItemTree(db, c.item, &frames, &stories, &flag), c.answer);
        EXPECT_EQ(log, c.visited);
    }

    const fs::path picture = fs::path(VDP_SOURCE_DIR) / "engine/pages/tests/fixtures/disc.png";
    struct Marked {
        const char* file;
        bool marked;
    } files[] = {{"ddg.png", true}, {"DD.png", false}, {"chartbot.png", true}, {"CHART.png", false}};
    for (const Marked& m : files) {
        SCOPED_TRACE(m.file);
        fs::copy_file(picture, root / m.file);
        const UID frame = host::CreateGraphicFrame(doc, host::PageUID(doc, 0), PMRect(400, 400, 500, 500),
                                                   (root / m.file).string());
        EXPECT_EQ(IsMarkedGraphicFrame(db, frame), m.marked);
        EXPECT_EQ(VisitPageItemTree(db, frame, nullptr, nullptr, nullptr), m.marked ? 1 : 0);
    }
    EXPECT_FALSE(IsMarkedGraphicFrame(db, t1));
}

// ---- Control frames -------------------------------------------------------------

class ControlFrames : public WalkHost {
protected:
    void MarkControl(UID item, int32 kind)
    {
        Ptr data = NewPtr(sizeof(kind));
        std::memcpy(data, &kind, sizeof(kind));
        ASSERT_EQ(SetPageItemBlob(db, item, kBlobControlFrame, data, sizeof(kind), 0), 1);
    }
};

TEST_F(ControlFrames, FilterKeepsTheKindOnThePageRange)
{
    MarkControl(t1, 0);
    MarkControl(tb, 1);
    MarkControl(p, 0);    // on the pasteboard
    MarkControl(t2, 0);   // page 2
    int32 kind = -1;
    EXPECT_EQ(GetControlFrameKind(db, tb, &kind), 1);
    EXPECT_EQ(kind, 1);
    EXPECT_EQ(GetControlFrameKind(db, g1, &kind), 0);

    UIDList in(db);
    for (UID uid : {t1, tb, p, t2, g1, UID(0), UID(99999)})
        in.Append(uid);
    struct Case {
        int32 kind, first, last;
        std::vector<UID> kept;
    } cases[] = {
        {0, 0, 0, {t1}}, {0, 0, 1, {t1, t2}}, {1, 0, 1, {tb}}, {0, 1, 1, {t2}}, {2, 0, 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " pages " << c.first << "-" << c.last);
        UIDList out(db);
        out.Append(g);
        EXPECT_EQ(HandleFilterItemsByRange(&in, c.kind, c.first, c.last, &out), 0);
        EXPECT_EQ(std::vector<UID>(out.begin(), out.end()), c.kept);
    }
    UIDList out(db);
    EXPECT_EQ(HandleFilterItemsByRange(nullptr, 0, 0, 0, &out), -1);
    EXPECT_EQ(HandleFilterItemsByRange(&in, 0, 0, 0, nullptr), -1);
    GetAppPrefs().SetByte(9034, 0);   // control frames are not looked for
    out.Append(g);
    EXPECT_EQ(HandleFilterItemsByRange(&in, 0, 0, 0, &out), 0);
    EXPECT_TRUE(out.IsEmpty());
}

TEST(WalkUtilities, AppendPaddedNumber)
{
    struct Case {
        int32 number, width;
        const char* pad;
        const char* expected;
    } cases[] = {{7, 3, "0", "<007>"}, {7, 3, "ab", "<abab7>"}, {1234, 3, "0", "<1234>"}, {5, 0, "0", "<5>"}};
    for (const Case& c : cases) {
        PMString text("<");
        AppendPaddedNumber(text, c.number, PMString(""), PMString(">"), c.width, PMString(c.pad));
        EXPECT_EQ(text.GetPlatformString(), c.expected);
    }
}

}  // namespace
