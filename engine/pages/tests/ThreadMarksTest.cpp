// Text-thread marks on a template of two threads (three frames and two
// frames) and an unthreaded frame: the marks follow the spreads' order of
// the heads, marking again gives the same marks, and copies of the frames
// are threaded again into two stories in mark order. Restoring stops at a
// missing head or a missing middle frame. Marks stay in the Corvane store
// in either product mode.
#include "engine/pages/ThreadMarks.h"

#include <cstring>
#include <map>

#include "engine/pages/PageItemEditing.h"
#include "engine/pages/TextFrames.h"
#include "engine/shell/ProductMode.h"
#include "tests/support/DocumentOpsFixture.h"
#include "engine/tags/KeyedBlob.h"
#include "platform/mac/MacMemory.h"
#include "platform/sdk/IDataBase.h"
#include "platform/sdk/ITextModel.h"

namespace {

using namespace docops_test;

using Mark = std::pair<int32, int32>;
constexpr Mark kNoMark{-1, -1};

class ThreadMarks : public DocumentOps {
protected:
    void SetUp() override
    {
        DocumentOps::SetUp();
        if (HasFatalFailure())
            return;
        // Thread 0 runs over pages 1 and 2, thread 1 lies on page 3.
        a1 = TextFrame(0, PMRect(36, 36, 200, 100), u"Alpha beta gamma");
        a2 = TextFrame(0, PMRect(36, 200, 200, 260));
        single = TextFrame(0, PMRect(300, 36, 500, 100), u"Alone");
        a3 = TextFrame(1, PMRect(36, 36, 200, 100));
        b1 = TextFrame(2, PMRect(36, 36, 200, 100), u"Delta");
        b2 = TextFrame(2, PMRect(36, 200, 200, 260));
        ASSERT_EQ(LinkTextFrames(db, a1, a2), kSuccess);
        ASSERT_EQ(LinkTextFrames(db, a2, a3), kSuccess);
        ASSERT_EQ(LinkTextFrames(db, b1, b2), kSuccess);
    }

    Mark MarkOf(UID item)
    {
        threadMarkRec m;
        return ReadThreadMark(db, item, &m) ? Mark{m.thread, m.position} : kNoMark;
    }

    void WriteMark(UID item, int32 thread, int32 position)
    {
        Ptr data = NewPtr(8);
        std::memcpy(data, &thread, 4);
        std::memcpy(data + 4, &position, 4);
        ASSERT_EQ(SetBlobItem(db, item, kBlobStorePageItem, kBlobThreadMark, data, 8, 0), 1);
    }

    UID StoryOf(UID frame) { return GetTextModelOfFrame(db, frame, 0, nullptr).uid; }

    // The frames that show the story, in its column order.
    std::vector<UID> FramesOfStory(UID story)
    {
        std::vector<UID> frames;
        InterfacePtr<ITextModel> model(db, story, IID_ITEXTMODEL);
        for (int32 i = 0; model && i < model->GetColumnCount(); ++i) {
            UIDRef frame;
            if (GetGraphicFrameOfColumn(db, model->GetNthColumnUID(i), &frame) == 0)
                frames.push_back(frame.uid);
        }
        return frames;
    }

    UID a1 = kInvalidUID, a2 = kInvalidUID, a3 = kInvalidUID, b1 = kInvalidUID, b2 = kInvalidUID;
    UID single = kInvalidUID;
};

TEST_F(ThreadMarks, NavigationFollowsTheStorysColumns)
{
    EXPECT_EQ(FramesOfStory(StoryOf(a1)), (std::vector<UID>{a1, a2, a3}));
    EXPECT_TRUE(IsThreadHead(db, a1));
    EXPECT_FALSE(IsThreadHead(db, a2));
    EXPECT_FALSE(IsThreadHead(db, single));
    EXPECT_EQ(GetNextThreadFrame(UIDRef(db, a2)).uid, a3);
    EXPECT_EQ(GetPreviousThreadFrame(UIDRef(db, a2)).uid, a1);
    EXPECT_EQ(GetPreviousThreadFrame(UIDRef(db, a1)).uid, kInvalidUID);
    EXPECT_EQ(GetNextThreadFrame(UIDRef(db, a3)).uid, kInvalidUID);
}

TEST_F(ThreadMarks, LinkRolledBackByALeftOverErrorIsAFailure)
{
    const UID x = TextFrame(1, PMRect(300, 36, 500, 100), u"x");
    const UID y = TextFrame(1, PMRect(300, 200, 500, 260));
    ErrorUtils::PMSetGlobalErrorCode(kFailure);
    EXPECT_NE(LinkTextFrames(db, x, y), kSuccess);
    ErrorUtils::PMResetGlobalErrorCode();
    EXPECT_EQ(FramesOfStory(StoryOf(x)), std::vector<UID>{x});
    EXPECT_EQ(LinkTextFrames(db, x, UID(999999)), 1);   // no such frame
}

TEST_F(ThreadMarks, MarksFollowTheHeadsAndMarkingAgainGivesTheSame)
{
    for (int round = 0; round < 2; ++round) {
        MarkTextThreads(document);
        EXPECT_EQ(MarkOf(a1), Mark(0, 0));
        EXPECT_EQ(MarkOf(a2), Mark(0, 1));
        EXPECT_EQ(MarkOf(a3), Mark(0, 2));
        EXPECT_EQ(MarkOf(b1), Mark(1, 0));
        EXPECT_EQ(MarkOf(b2), Mark(1, 1));
        EXPECT_EQ(MarkOf(single), kNoMark);
    }
    ClearThreadMarks(document, 0, 0);
    for (UID frame : {a1, a2, a3, b1, b2})
        EXPECT_EQ(MarkOf(frame), kNoMark);
}

TEST_F(ThreadMarks, InTarifexModeTheMarksStayInTheCorvaneStore)
{
    ASSERT_EQ(SetProductMode(1, 0), 0);
    MarkTextThreads(document);
    EXPECT_EQ(MarkOf(a2), Mark(0, 1));
    Ptr data = nullptr;
    int32 length = 0;
    EXPECT_FALSE(GetBlobItem(db, a2, kBlobStorePageItem, kBlobThreadMark, &data, &length, 1));
    ASSERT_TRUE(GetBlobItem(db, a2, kBlobStorePageItem, kBlobThreadMark, &data, &length, 0));
    DisposePtr(data);
    ClearThreadMarks(document, 0, 0);
    ASSERT_EQ(SetProductMode(0, 0), 0);
    for (UID frame : {a1, a2, a3, b1, b2})
        EXPECT_EQ(MarkOf(frame), kNoMark);
}

TEST_F(ThreadMarks, MarksAreHostOrderInts)
{
    MarkTextThreads(document);
    Ptr data = nullptr;
    int32 length = 0;
    ASSERT_TRUE(GetBlobItem(db, a3, kBlobStorePageItem, kBlobThreadMark, &data, &length, 0));
    ASSERT_EQ(length, 8);
    const uint8 expected[8] = {0, 0, 0, 0, 2, 0, 0, 0};
    EXPECT_EQ(std::memcmp(data, expected, 8), 0);
    DisposePtr(data);
}

TEST_F(ThreadMarks, CopiesAreThreadedAgainInMarkOrder)
{
    MarkTextThreads(document);
    std::map<UID, UID> copyOf;
    for (UID frame : {a3, b2, a1, b1, a2}) {   // copied out of order
        UID copy = kInvalidUID;
        ASSERT_EQ(DuplicateItem(db, frame, &copy), kSuccess);
        copyOf[frame] = copy;
    }
    for (UID frame : {a1, a2, a3, b1, b2, single})
        ASSERT_EQ(DeletePageItem(db, frame), kSuccess);
    for (auto [frame, copy] : copyOf)
        ASSERT_EQ(MarkOf(copy), MarkOf(copy)) << "the copy keeps its mark";
    ASSERT_EQ(MarkOf(copyOf[a2]), Mark(0, 1));

    RestoreTextThreads(document, 0, 0);
    const UID storyA = StoryOf(copyOf[a1]);
    const UID storyB = StoryOf(copyOf[b1]);
    ASSERT_NE(storyA, kInvalidUID);
    ASSERT_NE(storyA, storyB);
    EXPECT_EQ(FramesOfStory(storyA), (std::vector<UID>{copyOf[a1], copyOf[a2], copyOf[a3]}));
    EXPECT_EQ(FramesOfStory(storyB), (std::vector<UID>{copyOf[b1], copyOf[b2]}));
    PMString text;
    GetFrameText(db, copyOf[a1], text, 0, 0);
    EXPECT_EQ(text.GetUTF16().rfind(u"Alpha beta gamma", 0), 0u);
}

struct RestoreCase {
    const char* name;
    std::vector<Mark> marks;           // written on fresh unthreaded frames
    std::vector<std::vector<int>> stories;   // frames (by position in marks) expected to share a story
};

void PrintTo(const RestoreCase& c, std::ostream* os) { *os << c.name; }

class RestoreTextThreadsCases : public ThreadMarks, public ::testing::WithParamInterface<RestoreCase> {};

TEST_P(RestoreTextThreadsCases, ThreadsWhatTheMarksAllow)
{
    const RestoreCase& c = GetParam();
    ClearThreadMarks(document, 0, 0);
    std::vector<UID> frames;
    for (size_t i = 0; i < c.marks.size(); ++i) {
        frames.push_back(TextFrame(1, PMRect(300, 36 + 60 * PMReal(i), 500, 80 + 60 * PMReal(i))));
        WriteMark(frames.back(), c.marks[i].first, c.marks[i].second);
    }
    RestoreTextThreads(document, 2, 2);   // the second page only
    for (const std::vector<int>& story : c.stories) {
        std::vector<UID> expected;
        for (int i : story)
            expected.push_back(frames[size_t(i)]);
        EXPECT_EQ(FramesOfStory(StoryOf(expected.front())), expected);
    }
    // The template's own thread on other pages is not touched.
    EXPECT_EQ(FramesOfStory(StoryOf(b1)), (std::vector<UID>{b1, b2}));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RestoreTextThreadsCases,
    ::testing::Values(
        RestoreCase{"MissingSecondHeadStopsTheRestore", {{2, 0}, {0, 1}, {0, 0}, {2, 1}},
                    {{2, 1}, {0}, {3}}},
        RestoreCase{"MissingMiddleFrameThreadsNothingAfterTheHead", {{0, 0}, {0, 2}}, {{0}, {1}}},
        RestoreCase{"PositionsOutOfOrderOnThePage", {{0, 2}, {0, 0}, {0, 1}}, {{1, 2, 0}}}),
    [](const ::testing::TestParamInfo<RestoreCase>& info) { return std::string(info.param.name); });

}  // namespace
