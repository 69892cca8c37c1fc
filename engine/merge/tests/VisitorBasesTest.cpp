// The visitor bases on their own: what the frame base hands its hooks from
// the keyed blob, how the story base cuts text into tagged runs and ends a
// text walk, and the percentages both report.
#include "engine/merge/VisitorBases.h"

#include <cstring>

#include "engine/merge/tests/WalkFixture.h"
#include "engine/shell/EngineStatus.h"
#include "engine/tags/KeyedBlob.h"

using namespace walk_test;

namespace {

using VisitorBases = WalkHost;

// Records what the frame base offers; optionally supplies data of its own
// or replaces the item.
class DataFrames : public VXCVFrameCallback {
public:
    explicit DataFrames(int16 accept, Ptr ownData = nullptr) : fAccept(accept), fOwnData(ownData) {}
    std::vector<std::string> offered;   // "<none>" for null
    std::vector<std::string> processed;
    UIDRef replacement;

    using VXCVFrameCallback::SetDataTag;
    int16 AcceptData(Ptr data) override
    {
        offered.push_back(data ? std::string(data, size_t(GetPtrSize(data))) : "<none>");
        if (fOwnData) {
            itemData = fOwnData;
            hasItemData = 1;
        }
        return fAccept;
    }
    int32 ProcessData() override
    {
        processed.push_back(hasItemData ? std::string(itemData, size_t(GetPtrSize(itemData))) : "<no data>");
        if (replacement.uid != kInvalidUID)
            itemRef = replacement;
        return 0;
    }
    int32 FinishItem() override { return hasItemData || itemData ? -1 : 7; }

private:
    int16 fAccept;
    Ptr fOwnData;
};

void SetItem(IDataBase* db, UID item, uint32 tag, const std::string& bytes)
{
    Ptr data = NewPtr(Size(bytes.size()));
    std::memcpy(data, bytes.data(), bytes.size());
    ASSERT_EQ(SetPageItemBlob(db, item, tag, data, int32(bytes.size()), 0), 1);
}

TEST_F(VisitorBases, FrameBaseOffersTheItemOfItsTag)
{
    SetItem(db, t1, kBlobLinkRecord, "link");
    SetItem(db, t1, kBlobControlFrame, "ctrl");
    struct Case {
        const char* what;
        UID item;
        uint32 tag;
        int16 accept;
        bool ownData;
        const char* offered;
        std::vector<std::string> processed;
    } cases[] = {
        {"the link record, taken", t1, kBlobLinkRecord, 1, false, "link", {"link"}},
        {"the link record, refused", t1, kBlobLinkRecord, 0, false, "link", {}},
        {"another tag", t1, kBlobControlFrame, 1, false, "ctrl", {"ctrl"}},
        {"no item: null, refused", g1, kBlobLinkRecord, 0, false, "<none>", {}},
        {"no item, but data of the hook's own", g1, kBlobLinkRecord, 0, true, "<none>", {"mine"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Ptr own = nullptr;
        if (c.ownData) {
            own = NewPtr(4);
            std::memcpy(own, "mine", 4);
        }
        {
            DataFrames frames(c.accept, own);
            if (c.tag != kBlobLinkRecord)
                frames.SetDataTag(c.tag);
            UIDRef item(db, c.item);
            EXPECT_EQ(frames.ProcessItem(item, nullptr), 7);   // the hook's fields are clear when it finishes
            EXPECT_EQ(frames.offered, std::vector<std::string>{c.offered});
            EXPECT_EQ(frames.processed, c.processed);
        }
        if (own)
            DisposePtr(own);
    }

    // A hook that replaced the item leaves the new reference to the caller.
    DataFrames frames(1);
    frames.replacement = UIDRef(db, t2);
    UIDRef item(db, t1);
    frames.ProcessItem(item, nullptr);
    EXPECT_EQ(item, UIDRef(db, t2));
}

// A frame visitor whose progress can be watched.
class ProgressFrames : public VXCVFrameCallback {
public:
    ProgressFrames() { StartProgress(1, PMString("Walking")); }
    int32 Shown() const { return shownPercent; }
};

TEST_F(VisitorBases, FrameProgressIsReportedEveryTenPercent)
{
    struct Case {
        int32 itemCount;
        std::vector<int32> shownAfterEachVisit;
    } cases[] = {
        {25, {0, 0, 12, 12, 12, 24, 24, 24, 36, 36}},
        {0, {100, 100, 100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.itemCount);
        ProgressFrames frames;
        frames.SetItemCount(c.itemCount);
        std::vector<int32> shown;
        for (size_t i = 0; i < c.shownAfterEachVisit.size(); ++i) {
            UIDRef item(db, g1);
            frames.ProcessItem(item, nullptr);
            shown.push_back(frames.Shown());
        }
        EXPECT_EQ(shown, c.shownAfterEachVisit);
    }
}

// Logs the runs of one story; can answer non-zero, set the stop flag or
// leave an engine error at a run.
class RunLog : public VXCVStoryCallback {
public:
    Log runs;
    int32 finished = 0;
    int32 accepted = 0;
    std::string stopAt, answerAt, errorAt;

    using VXCVStoryCallback::processedCount;
    int32 Percent() const { return percent; }
    void ShowProgress() { StartProgress(1, PMString("Text")); }

    int16 AcceptRun(ITextModel* model, IVXCVDataTagTextAttr* tag) override
    {
        ++accepted;
        const std::string text = Utf8(model->GetText(position, runLength));
        if (text == errorAt)
            VXCVEngineStatus = 42;
        return tag->GetOwnerName() == PMString(GetProductName()) ? 1 : 0;
    }
    int32 ProcessRun(ITextModel* model) override
    {
        const std::string text = Utf8(model->GetText(tagRunStart, tagRunLength));
        runs.push_back(text + (runEndsThread ? "|" : ""));
        if (text == stopAt && stopFlag)
            *stopFlag = 1;
        return text == answerAt ? 9 : 0;
    }
    int32 FinishStory(ITextModel*) override
    {
        ++finished;
        return 0;
    }
};

TEST_F(VisitorBases, StoryBaseOffersOneRunPerTag)
{
    InterfacePtr<ITextModel> story(db, Story(t1), IID_ITEXTMODEL);
    struct Case {
        const char* what;
        std::string stopAt, answerAt, errorAt;
        int32 result;
        Log runs;
        int32 accepted, finished;
    } cases[] = {
        {"runs of one tag are joined, other tags and owners apart", "", "", "", 0, {"Alpha", "Beta"}, 3, 1},
        // The open run is still processed, and FinishStory still runs.
        {"the stop flag ends after the run in progress", "Alpha", "", "", 0, {"Alpha", "Beta"}, 2, 1},
        {"a run's result ends the walk at once", "", "Alpha", "", 9, {"Alpha"}, 1, 0},
        {"a pending engine error ends it too", "", "", "Beta", 42, {"Alpha"}, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RunLog visitor;
        visitor.stopAt = c.stopAt;
        visitor.answerAt = c.answerAt;
        visitor.errorAt = c.errorAt;
        int32 start = 0, length = story->TotalLength() - 1;
        int16 stop = 0;
        EXPECT_EQ(visitor.ProcessStory(story, &start, &length, db, t1, &stop), c.result);
        VXCVEngineStatus = 0;
        EXPECT_EQ(visitor.runs, c.runs);
        EXPECT_EQ(visitor.accepted, c.accepted);
        EXPECT_EQ(visitor.finished, c.finished);
    }

    // Untagged text: no run is offered, FinishStory runs once.
    InterfacePtr<ITextModel> plain(db, Story(tb), IID_ITEXTMODEL);
    RunLog visitor;
    int32 start = 0, length = plain->TotalLength() - 1;
    EXPECT_EQ(visitor.ProcessStory(plain, &start, &length, db, tb, nullptr), 0);
    EXPECT_EQ(visitor.accepted, 0);
    EXPECT_TRUE(visitor.runs.empty());
    EXPECT_EQ(visitor.finished, 1);
    // A tagged run that takes in the end of the story ends its thread (the
    // two owned-item characters lie before it).
    length = story->TotalLength();
    RunLog whole;
    InterfacePtr<ITextModel> tagged(db, Story(t1), IID_ITEXTMODEL);
    Apply(Story(t1), 9, length - 9, NewTag(GetProductName()));
    start = 0;
    EXPECT_EQ(whole.ProcessStory(tagged, &start, &length, db, t1, nullptr), 0);
    EXPECT_EQ(whole.runs, (Log{"Alpha", "Beta", "Gamma??\x03|"}));

    EXPECT_EQ(visitor.ProcessStory(nullptr, &start, &length, db, t1, nullptr), 1);
}

TEST_F(VisitorBases, RunsOfOneTagAreNeverJoinedAcrossACellEnd)
{
    // Both cells carry one tag (one tag id) up to their ends. Each cell is
    // its own story thread: a run ends at the cell's end, and a visitor
    // handed the cells one after the other offers one run per cell.
    const UID table = host::TablesOfStory(UIDRef(db, Story(tb))).at(0);
    auto tag = NewTag(GetProductName());
    RunLog visitor;
    for (UID cell : host::CellsOfTable(UIDRef(db, table))) {
        const UID cellUID = host::CellStory(UIDRef(db, cell));
        InterfacePtr<ITextModel> cellStory(db, cellUID, IID_ITEXTMODEL);
        Apply(cellUID, 0, cellStory->TotalLength(), tag);
        int32 threadStart = -1, threadLength = 0;
        ASSERT_TRUE(cellStory->GetStoryThreadRange(0, &threadStart, &threadLength));
        EXPECT_EQ(threadStart + threadLength, cellStory->TotalLength());
        int32 start = 0, length = cellStory->TotalLength();   // the cell's end taken in
        ASSERT_EQ(visitor.ProcessStory(cellStory, &start, &length, db, tb, nullptr), 0);
    }
    EXPECT_EQ(visitor.runs, (Log{"one\x03|", "two?\x03|"}));   // C's anchor character in the second
    EXPECT_EQ(visitor.finished, 2);
}

TEST_F(VisitorBases, StoryProgressCountsRangeLengthsIn64Bits)
{
    InterfacePtr<ITextModel> story(db, Story(t1), IID_ITEXTMODEL);
    // Two ranges that do not start at 0 make up the whole count.
    RunLog visitor;
    visitor.ShowProgress();
    visitor.SetItemCount(10);
    for (int pass = 0; pass < 2; ++pass) {
        int32 start = 5, length = 5;
        ASSERT_EQ(visitor.ProcessStory(story, &start, &length, db, t1, nullptr), 0);
    }
    EXPECT_EQ(visitor.processedCount, 10);
    EXPECT_EQ(visitor.Percent(), 100);

    // Far into a long walk, percent * 100 does not fit 32 bits.
    RunLog late;
    late.ShowProgress();
    late.SetItemCount(40'000'000);
    late.processedCount = 30'000'000;
    int32 start = 0, length = 10;
    ASSERT_EQ(late.ProcessStory(story, &start, &length, db, t1, nullptr), 0);
    EXPECT_EQ(late.Percent(), 75);
}

}  // namespace
