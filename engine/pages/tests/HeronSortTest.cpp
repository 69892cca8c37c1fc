// Chart-frame sorting: the chart-sort visitor on the document walker files
// unnumbered chart frames in page, then top and left order, once until the
// state is reset, and numbered ones as distinct (page, number) pairs; the
// report-form gate; and the copying of chart tag records with the status
// threading.
#include "engine/pages/HeronSort.h"

#include <cstring>

#include "engine/shell/AppPrefs.h"
#include "engine/shell/EngineGlobals.h"
#include "tests/support/DocumentOpsFixture.h"
#include "engine/tags/KeyedBlob.h"
#include "platform/mac/MacMemory.h"
#include "platform/sdk/IDataBase.h"

namespace {

using namespace docops_test;

// The sort state, the numbered list, the page range and the report form live outside the fixture
// and outlast a test, so SetUp puts them into a known state and TearDown resets the sort state and
// restores the form.
class HeronSort : public DocumentOps {
protected:
    void SetUp() override
    {
        DocumentOps::SetUp();
        // A fatal failure in the base SetUp only leaves that function, so it has to be asked for
        // here before the rest goes on.
        if (HasFatalFailure())
            return;
        ResetHeronSortState();
        // Resetting the sort state leaves the numbered charts in place, so they are cleared
        // separately.
        GetNumberedCharts().clear();
        savedForm = GetAppPrefs().GetInt16(kPrefsReportForm);
        // A range of 0 to 0 takes all pages.
        GetEngineRunState().firstPage = 0;
        GetEngineRunState().lastPage = 0;
    }
    void TearDown() override
    {
        ResetHeronSortState();
        GetAppPrefs().SetInt16(kPrefsReportForm, savedForm);
        DocumentOps::TearDown();
    }

    // number (may be empty) is the chart number text of the record.
    UID ChartFrame(int32 page, const PMRect& bounds, const char* number = "")
    {
        const UID frame = host::CreateGraphicFrame(doc, Page(page), bounds);
        Ptr data = NewPtrClear(kHeronTagRecSize);
        // The number is stored as a length byte followed by its characters: "2" gives the byte 1
        // and then '2'. An empty text leaves length 0, which makes the chart unnumbered.
        data[kHeronChartNumberOffset] = char(std::strlen(number));
        std::memcpy(data + kHeronChartNumberOffset + 1, number, std::strlen(number));
        // This is a non-fatal check because the function returns a value, and a fatal one can only
        // stand in a void function.
        EXPECT_EQ(SetBlobItem(db, frame, kBlobStorePageItem, kBlobChartTag, data, kHeronTagRecSize, 0), 1);
        return frame;
    }
    std::vector<UID> Sorted()
    {
        std::vector<UID> uids;
        for (const UIDRef& frame : GetUnnumberedCharts())
            uids.push_back(frame.uid);
        return uids;
    }

    int16 savedForm = 0;
};

TEST_F(HeronSort, ByPageThenTopThenLeftOnceUntilReset)
{
    // The frames are made in an order that differs from the expected one, so creation order cannot
    // pass for sorting. On the first page, top 36 comes before top 400, and at top 400 left 36
    // comes before left 300.
    const UID p2 = ChartFrame(1, PMRect(36, 36, 100, 100));
    const UID lowRight = ChartFrame(0, PMRect(300, 400, 400, 500));
    const UID top = ChartFrame(0, PMRect(300, 36, 400, 100));
    const UID lowLeft = ChartFrame(0, PMRect(36, 400, 100, 500));
    host::CreateGraphicFrame(doc, Page(0), PMRect(36, 36, 100, 100));   // no chart tag
    EXPECT_TRUE(SortHeronFrames(document, nullptr));
    EXPECT_EQ(Sorted(), (std::vector<UID>{top, lowLeft, lowRight, p2}));

    ChartFrame(2, PMRect(36, 36, 100, 100));
    // The new frame is not picked up: until a reset the call answers false and the list keeps its
    // four entries.
    EXPECT_FALSE(SortHeronFrames(document, nullptr));
    EXPECT_EQ(Sorted().size(), 4u);

    ResetHeronSortState();
    EXPECT_TRUE(Sorted().empty());
    // The range counts pages from 1 while Page() counts from 0, so 2 to 3 takes Page(1) with p2
    // and Page(2) with the frame added above.
    GetEngineRunState().firstPage = 2;
    GetEngineRunState().lastPage = 3;
    EXPECT_TRUE(SortHeronFrames(document, nullptr));
    EXPECT_EQ(Sorted().size(), 2u);
    EXPECT_EQ(Sorted().front(), p2);
}

TEST_F(HeronSort, NumberedChartsAreDistinctPairsAndTiesKeepTheWalkOrder)
{
    // The pairs hold the page counted from 0 and then the number. "2" is made before "1" on the
    // same page, so the expected {0, 1}, {0, 2} also shows that the list is sorted.
    ChartFrame(0, PMRect(36, 36, 100, 100), "2");
    ChartFrame(0, PMRect(36, 136, 100, 200), "1");
    ChartFrame(1, PMRect(36, 36, 100, 100), "1");
    ChartFrame(0, PMRect(36, 236, 100, 300), "2");     // the same pair again
    ChartFrame(0, PMRect(136, 236, 200, 300), "two");  // no number: in neither list
    const UID low = ChartFrame(0, PMRect(300, 100, 400, 150));
    const UID high = ChartFrame(0, PMRect(300, 50, 400, 90));
    // Both frames have top 300, so the left edge decides: 10 comes before 30 although the other
    // was made first.
    const UID right = ChartFrame(2, PMRect(30, 300, 90, 350));
    const UID left = ChartFrame(2, PMRect(10, 300, 20, 350));
    // A record shorter than its 268 bytes counts as absent.
    const UID cut = host::CreateGraphicFrame(doc, Page(1), PMRect(136, 36, 200, 100));
    Ptr shortRecord = NewPtrClear(20);
    // The short record still carries the number 3. If it were read, page 1 would gain the pair {1,
    // 3}; if it counted as unnumbered, the frame would stand in the sorted list.
    shortRecord[kHeronChartNumberOffset] = 1;
    shortRecord[kHeronChartNumberOffset + 1] = '3';
    ASSERT_EQ(SetBlobItem(db, cut, kBlobStorePageItem, kBlobChartTag, shortRecord, 20, 0), 1);
    EXPECT_TRUE(SortHeronFrames(document, nullptr));
    using Pairs = std::vector<std::pair<int32, int32>>;
    EXPECT_EQ(GetNumberedCharts(), (Pairs{{0, 1}, {0, 2}, {1, 1}}));
    EXPECT_EQ(Sorted(), (std::vector<UID>{high, low, left, right}));

    // The numbered list outlives a reset; a second walk adds no pair twice.
    ResetHeronSortState();
    EXPECT_TRUE(SortHeronFrames(document, nullptr));
    EXPECT_EQ(GetNumberedCharts(), (Pairs{{0, 1}, {0, 2}, {1, 1}}));
}

TEST_F(HeronSort, SortsOnlyWithTheChartReportForm)
{
    ChartFrame(0, PMRect(36, 36, 100, 100));
    // Sorting needs both report form 3 and a second argument that is not 0. Each is tried without
    // the other first, and as the answer is 1 in all three calls, only the list shows whether a
    // sort ran.
    GetAppPrefs().SetInt16(kPrefsReportForm, 2);
    EXPECT_EQ(SortHeronFramesIfEnabled(document, 1, nullptr), 1);
    EXPECT_TRUE(Sorted().empty());
    GetAppPrefs().SetInt16(kPrefsReportForm, 3);
    EXPECT_EQ(SortHeronFramesIfEnabled(document, 0, nullptr), 1);
    EXPECT_TRUE(Sorted().empty());
    EXPECT_EQ(SortHeronFramesIfEnabled(document, 1, nullptr), 1);
    EXPECT_EQ(Sorted().size(), 1u);
}

TEST(HeronTagRecords, DuplicateAndCopyThreadTheStatus)
{
    heronTagRec source;
    // Each byte holds its own index, cut to eight bits, so a shifted or partial copy would differ;
    // byte 5 is 5, which the checks below use.
    for (int32 i = 0; i < kHeronTagRecSize; ++i)
        source.bytes[i] = uint8(i);
    heronTagRec* copy = nullptr;
    // A status other than 0 coming in is handed straight back and nothing is allocated, so calls
    // can be chained without testing each one.
    EXPECT_EQ(DuplicateHeronTagRec(&source, &copy, 5), 5);
    EXPECT_EQ(copy, nullptr);
    ASSERT_EQ(DuplicateHeronTagRec(&source, &copy, 0), 0);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(GetPtrSize(reinterpret_cast<Ptr>(copy)), kHeronTagRecSize);
    EXPECT_EQ(std::memcmp(copy, &source, kHeronTagRecSize), 0);

    // A missing destination copies nothing and keeps the source.
    EXPECT_EQ(CopyHeronTagRec(copy, 1, nullptr, 0), 0);
    EXPECT_EQ(GetPtrSize(reinterpret_cast<Ptr>(copy)), kHeronTagRecSize);
    heronTagRec destination{};
    // The status 9 comes back and the zeroed destination stays as it was.
    EXPECT_EQ(CopyHeronTagRec(copy, 0, &destination, 9), 9);
    EXPECT_EQ(destination.bytes[5], 0);
    // After this call the copy is gone and must not be used again.
    EXPECT_EQ(CopyHeronTagRec(copy, 1, &destination, 0), 0);   // disposes of the copy
    EXPECT_EQ(destination.bytes[5], 5);

    // The value starts at 7 so that the 0 below must have been written by the call.
    int16 selection = 7;
    EXPECT_EQ(HasLayoutSelection(nullptr, &selection), 1);
    EXPECT_EQ(selection, 0);
}

TEST(HeronTagRecords, DuplicateWithoutMemoryAnswers312)
{
    heronTagRec source{};
    heronTagRec* copy = nullptr;
    // The failure is switched on just before the call and off right after it, so it does not reach
    // into later tests.
    macmem::FailAllocations(0, 1);
    EXPECT_EQ(DuplicateHeronTagRec(&source, &copy, 0), 312);
    macmem::FailAllocations(0, 0);
    EXPECT_EQ(copy, nullptr);
}

}  // namespace
