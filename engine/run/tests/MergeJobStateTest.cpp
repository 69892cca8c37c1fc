// The merge job state the merge visitors read and write: the variable-page
// table, the record number of a page's links, the error bookkeeping of page
// sets and the run's item lists.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "engine/pages/ReusablePictures.h"
#include "engine/run/JobLinkLists.h"
#include "engine/run/LineLengthTests.h"
#include "engine/run/MergeJobState.h"
#include "engine/run/RecordSequence.h"
#include "engine/shell/AppPrefs.h"
#include "platform/mac/MacMemory.h"
#include "platform/sdk/IDataBase.h"
#include "tests/support/PascalStrings.h"

namespace {

using test_support::P;

constexpr int32 kOmitOverset = 9040;
constexpr int32 kOmitErrors = 9042;

// The tests leave the lists of start-up in place for the tests that follow;
// the last one out frees them, so nothing is left at exit.
class JobLinkListsAtExit : public ::testing::Environment {
public:
    void TearDown() override { FreeJobLinkLists(0); }
};
::testing::Environment* const kJobLinkListsAtExit = ::testing::AddGlobalTestEnvironment(new JobLinkListsAtExit);

// A database that holds no objects: the logs ask it for an item's class.
class EmptyDataBase final : public IDataBase {
public:
    IPMUnknown* Instantiate(UID, PMIID) override { return nullptr; }
    UID NewUID(ClassID) override { return kInvalidUID; }
    void DeleteUID(UID) override {}
    bool IsValidUID(UID) const override { return false; }
    ClassID GetClass(UID) const override { return ClassID(0); }
    UID GetRootUID() const override { return kInvalidUID; }
    bool IsModified() const override { return false; }
    void SetModified(bool) override {}
    const IDFile* GetSysFile() const override { return nullptr; }
    void PreDirty(UID, ImplementationID) override {}
};

class MergeJobState : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetDefaultPreferences();
        ASSERT_EQ(AllocJobLinkLists(0), 0);
        GetMergeJob() = VXCVMergeJob{};
        ClearVariablePageTable();
        ClearMergeLogs();
    }
    void TearDown() override
    {
        FreeJobLinkLists(0);
        AllocJobLinkLists(0);   // the lists of start-up, for the tests that follow
        GetMergeJob() = VXCVMergeJob{};
        ClearVariablePageTable();
        ClearMergeLogs();
        ClearLineTestTable();
        SetDefaultPreferences();
    }
    // Page sets of `pages` pages each; page set i starts at record offset i.
    void BuildPageSets(int32 sets, int32 pages)
    {
        for (int32 s = 0; s < sets; ++s) {
            ASSERT_EQ(AppendJobLinkEntry(s, 0, 0), 0);
            for (int32 p = 0; p < pages; ++p)
                ASSERT_EQ(AppendJobLinkIndexEntry(s, p, 0), 0);
        }
    }
    EmptyDataBase database;
    IDataBase* db = &database;
};

// ---- Variable-page table -------------------------------------------------------

TEST_F(MergeJobState, VariablePagesCountAndTellWhetherTheyAreConsecutive)
{
    struct Case {
        const char* name;
        std::vector<int32> pages;
        int32 count;
        uint16 answer;
    } cases[] = {
        {"empty", {}, 0, 0},
        {"one page", {7}, 1, 0},
        {"3, 4, 5", {3, 4, 5}, 3, 0},
        {"entered out of order", {5, 3, 4}, 3, 0},
        {"3, 5", {3, 5}, 2, kVariablePagesNotConsecutive},
        {"a page twice", {4, 3, 4}, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClearVariablePageTable();
        for (int32 page : c.pages)
            AddVariablePageNumber(page);
        int32 count = -1;
        EXPECT_EQ(CountVariablePages(&count), c.answer);
        EXPECT_EQ(count, c.count);
    }
}

TEST_F(MergeJobState, VariablePageTableRefusesDuplicatesAndTheEntryPastItsSize)
{
    EXPECT_EQ(AddVariablePageNumber(10), 1);
    EXPECT_EQ(AddVariablePageNumber(10), 0);
    ClearVariablePageTable();
    // Even pages 2..4004: full, and not consecutive.
    for (int32 i = 1; i <= kMaxVariablePages; ++i)
        ASSERT_EQ(AddVariablePageNumber(2 * i), 1) << i;
    for (int32 refused : {1, 3, 4005, 4006}) {
        SCOPED_TRACE(refused);
        EXPECT_EQ(AddVariablePageNumber(refused), 0);
    }
    EXPECT_EQ(AddVariablePageNumber(2), 0);
    int32 count = 0;
    EXPECT_EQ(CountVariablePages(&count), kVariablePagesNotConsecutive);
    EXPECT_EQ(count, kMaxVariablePages);

    // Full with 1..2002, a refused page lower than all leaves the order intact.
    ClearVariablePageTable();
    for (int32 i = 1; i <= kMaxVariablePages; ++i)
        AddVariablePageNumber(i);
    EXPECT_EQ(AddVariablePageNumber(0), 0);
    EXPECT_EQ(CountVariablePages(&count), 0);
    EXPECT_EQ(count, kMaxVariablePages);
}

// ---- Record numbers ------------------------------------------------------------

TEST_F(MergeJobState, LinkRecordNumberOfAPage)
{
    VXCVMergeJob& job = GetMergeJob();
    job.recordsPerPass = 3;
    job.currentRecord = 4;
    job.sequenceBase = 1;
    BuildPageSets(3, 2);   // index 5: page set 2, record offset 2
    struct Case {
        int32 sequencing;
        int32 page;
        int32 record;
    } cases[] = {
        {1, 0, 0 + 0 + 4 + 1},
        {1, 5, 3 * 2 + 2 + 4 + 1},
        {3, 5, 1 * 2 + 2 + 4 + 1},
        {5, 3, 1 * 1 + 1 + 4 + 1},
        {1, -1, -1},
        {1, 6, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.sequencing << " page " << c.page);
        job.sequencing = c.sequencing;
        EXPECT_EQ(GetLinkRecordNumber(c.page), c.record);
    }
    FreeJobLinkLists(0);
    EXPECT_EQ(GetLinkRecordNumber(0), -1) << "no job link lists";
}

TEST_F(MergeJobState, SequenceNumbersToRecordOffsets)
{
    VXCVMergeJob& job = GetMergeJob();
    job.rangeStart = 0;
    job.rangeEnd = 10;
    job.recordsPerPass = 3;   // four page sets in the window
    struct Case {
        int32 sequencing;
        int32 n;
        int32 offset;
    } cases[] = {
        {1, 1, 1}, {1, 4, 4}, {3, 1, 1}, {4, 1, 1}, {5, 1, 1},
        {3, 2, 5}, {4, 3, 9}, {2, 1, -1}, {0, 1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.sequencing << " n " << c.n);
        job.sequencing = c.sequencing;
        EXPECT_EQ(SequenceToRecordOffset(c.n), c.offset);
    }
    job.sequencing = 3;
    job.recordsPerPass = 0;
    EXPECT_EQ(SequenceToRecordOffset(2), -1) << "a window without page sets";
}

TEST_F(MergeJobState, LineTestRecordOfAnExtractionRecord)
{
    EXPECT_EQ(LookupSequenceNumber(P("Name")), 0);
    AppendLineTestEntry({PMString("Name"), 120, 7});
    AppendLineTestEntry({PMString("City"), 80, 3});
    AppendLineTestEntry({PMString("Name"), 10, 9});
    EXPECT_EQ(LookupSequenceNumber(P("Name")), 7) << "the first entry of the name";
    EXPECT_EQ(LookupSequenceNumber(P("City")), 3);
    EXPECT_EQ(LookupSequenceNumber(P("name")), 0) << "names compare with case";
    EXPECT_EQ(FindLineTestRecord(P("name")), -1);
    ClearLineTestTable();
    EXPECT_EQ(LookupSequenceNumber(P("City")), 0);
}

// ---- Job link lists ------------------------------------------------------------

TEST_F(MergeJobState, JobLinkListsGrowPastTheirFirstBlock)
{
    for (int32 s = 0; s < 600; ++s) {
        ASSERT_EQ(AppendJobLinkEntry(s * 2, 3, 0), 0);
        ASSERT_EQ(AppendJobLinkIndexEntry(s, 0, 0), 0);
    }
    ASSERT_EQ(GetLinkEntryCount(), 600);
    for (int32 s : {0, 255, 256, 599}) {
        SCOPED_TRACE(s);
        const VXCVJobLinkEntry* e = GetJobLinkEntry(s);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->pageSetNumber, s);
        EXPECT_EQ(e->recordOffset, s * 2);
        EXPECT_EQ(e->lowestRecord, 0x7FFFFFFF);
        EXPECT_EQ(e->highestRecord, 0);
        ASSERT_NE(e->recordsUsed, nullptr);
        EXPECT_EQ(GetPtrSize(reinterpret_cast<Ptr>(e->recordsUsed)), Size(3 * sizeof(int32)));
        for (int32 slot = 0; slot < 3; ++slot)
            EXPECT_EQ(e->recordsUsed[slot], -1);
        EXPECT_EQ(GetPageLinkEntry(s), e);
    }
    EXPECT_EQ(GetJobLinkEntry(600), nullptr);
    EXPECT_EQ(AppendJobLinkEntry(0, 0, 9), 9);
    EXPECT_EQ(GetLinkEntryCount(), 600);

    const long live = macmem::LiveBlocks();
    ClearJobLinkLists();
    EXPECT_EQ(GetLinkEntryCount(), 0);
    EXPECT_EQ(GetLinkIndexCount(), 0);
    EXPECT_EQ(macmem::LiveBlocks(), live - 600) << "every records-used list freed";
}

TEST_F(MergeJobState, JobLinkListsThatCannotGrowSayWhich)
{
    // The records-used list, then the growth of the list itself.
    macmem::FailAllocations(0, 1);
    EXPECT_EQ(AppendJobLinkEntry(0, 2, 0), kNoMemoryForLinkList);
    macmem::FailAllocations(1, 1);
    EXPECT_EQ(AppendJobLinkEntry(0, 2, 0), kNoMemoryForLinkList);
    macmem::FailAllocations(0, 1);
    EXPECT_EQ(AppendJobLinkIndexEntry(0, 0, 0), kNoMemoryForLinkIndex);
    macmem::FailAllocations(0, 0);
    EXPECT_EQ(GetLinkEntryCount(), 0);
    EXPECT_EQ(GetLinkIndexCount(), 0);
}

// ---- Error bookkeeping ---------------------------------------------------------

TEST_F(MergeJobState, ErrorsCountInThePageSetOfThePageAndAreLoggedInOrder)
{
    BuildPageSets(2, 2);
    // No run: nothing counted, nothing logged.
    EXPECT_EQ(CountLinkTextError(0, db, UID(5), 1, "a.txt", 5, 0), 0);
    CountLinkOversetFrame(0, db, UID(5), 1, 0);
    LogTextError(db, UID(5), 1, "a.txt", 5);
    EXPECT_EQ(GetJobLinkEntry(0)->textErrors + GetJobLinkEntry(0)->oversetFrames, 0);
    EXPECT_TRUE(GetErrorLogOrder().empty());

    GetMergeJob().runState = 2;
    GetAppPrefs().SetInt16(kOmitErrors, 2);   // off
    GetAppPrefs().SetInt16(kOmitOverset, 1);  // on
    EXPECT_EQ(CountLinkTextError(-1, db, UID(5), 11, "a.txt", 5, 0), 0);       // -1 is page 0
    EXPECT_EQ(CountLinkPictureError(3, db, UID(6), 12, "b.tif", 5, 0), 0);     // page set 1
    EXPECT_EQ(CountLinkOversetFrame(1, db, UID(7), 13, 0), 0);
    EXPECT_EQ(CountLinkOversetFrame(2, nullptr, kInvalidUID, 14, 0), 0);           // counted, not logged
    EXPECT_EQ(CountLinkTextError(4, db, UID(8), 15, "c.txt", 5, 0), 0);        // past the index
    EXPECT_EQ(CountLinkTextError(0, db, UID(8), 16, "d.txt", 5, 44), 44);
    LogTextError(db, UID(9), 17, "e.txt", 5);
    LogOversetFrame(db, UID(10), 18);
    LogOversetFrame(nullptr, kInvalidUID, 19);

    const VXCVJobLinkEntry* first = GetJobLinkEntry(0);
    const VXCVJobLinkEntry* second = GetJobLinkEntry(1);
    EXPECT_EQ(first->textErrors, 1);
    EXPECT_EQ(first->oversetFrames, 1);
    EXPECT_EQ(first->omitted, 1) << "overset frames omit page sets";
    EXPECT_EQ(second->pictureErrors, 1);
    EXPECT_EQ(second->oversetFrames, 1);
    EXPECT_EQ(second->textErrors, 0);

    struct Logged {
        int32 kind;
        UID uid;
        int32 value;
        std::string text;
    };
    const std::vector<Logged> expected = {
        {kErrorLogText, UID(5), 11, "a.txt"}, {kErrorLogText, UID(6), 12, "b.tif"},
        {kErrorLogOverset, UID(7), 13, ""},   {kErrorLogText, UID(9), 17, "e.txt"},
        {kErrorLogOverset, UID(10), 18, ""},
    };
    ASSERT_EQ(GetErrorLogOrder().size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        const errorLogOrderEntry& order = GetErrorLogOrder()[i];
        ASSERT_EQ(order.kind, expected[i].kind);
        const auto& log = order.kind == kErrorLogText ? GetTextErrorLog() : GetOversetFrameLog();
        ASSERT_LT(size_t(order.index), log.size());
        const mergeLogEntry& entry = log[size_t(order.index)];
        EXPECT_EQ(entry.item, UIDRef(db, expected[i].uid));
        EXPECT_EQ(entry.value, expected[i].value);
        EXPECT_EQ(entry.text.GetUTF8String(), expected[i].text);
    }
}

TEST_F(MergeJobState, ErrorSettingsDecideWhichPageSetsAreOmitted)
{
    struct Case {
        int16 omitOverset;
        int16 omitErrors;
        bool overset;   // else a picture error
        int16 omitted;
    } cases[] = {
        {1, 2, true, 1}, {2, 1, true, 0}, {2, 1, false, 1}, {1, 2, false, 0}, {0, 0, false, 0},
    };
    GetMergeJob().runState = 2;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.omitOverset << " " << c.omitErrors << " " << c.overset);
        ClearJobLinkLists();
        BuildPageSets(1, 1);
        GetAppPrefs().SetInt16(kOmitOverset, c.omitOverset);
        GetAppPrefs().SetInt16(kOmitErrors, c.omitErrors);
        if (c.overset)
            CountLinkOversetFrame(0, db, UID(3), 1, 0);
        else
            CountLinkPictureError(0, db, UID(3), 1, "p.tif", 5, 0);
        EXPECT_EQ(GetJobLinkEntry(0)->omitted, c.omitted);
    }
}

TEST_F(MergeJobState, ControlFramesAreKeptByKind)
{
    BuildPageSets(2, 1);
    EXPECT_EQ(SetLinkEntryItem(1, db, UID(20), 0, 0), 0);
    EXPECT_EQ(GetJobLinkEntry(1)->firstItem, UIDRef()) << "no run";
    GetMergeJob().runState = 2;
    EXPECT_EQ(SetLinkEntryItem(1, db, UID(20), 0, 0), 0);
    EXPECT_EQ(SetLinkEntryItem(1, db, UID(21), 1, 0), 0);
    EXPECT_EQ(SetLinkEntryItem(1, db, UID(22), 2, 0), 0);
    EXPECT_EQ(SetLinkEntryItem(-1, db, UID(23), 1, 0), 0);
    EXPECT_EQ(SetLinkEntryItem(2, db, UID(24), 0, 0), 0);
    EXPECT_EQ(SetLinkEntryItem(0, db, UID(25), 0, 7), 7);
    EXPECT_EQ(GetJobLinkEntry(1)->firstItem, UIDRef(db, UID(20)));
    EXPECT_EQ(GetJobLinkEntry(1)->secondItem, UIDRef(db, UID(21)));
    EXPECT_EQ(GetJobLinkEntry(0)->firstItem, UIDRef());
    EXPECT_EQ(GetJobLinkEntry(0)->secondItem, UIDRef(db, UID(23)));
}

// ---- Run item lists ------------------------------------------------------------

TEST_F(MergeJobState, RunItemListsLiveFromTheStartToTheEndOfARun)
{
    EXPECT_EQ(GetChangedKindItemList(), nullptr);
    CreateRunItemLists(db);
    ASSERT_NE(GetPlacedGroupPictureList(), nullptr);
    ASSERT_NE(GetChangedKindItemList(), nullptr);
    EXPECT_EQ(GetPlacedGroupPictureList()->GetDataBase(), db);
    EXPECT_EQ(GetChangedKindItemList()->GetDataBase(), db);
    GetChangedKindItemList()->Append(UID(4));
    CreateRunItemLists(db);   // a run started again begins empty
    EXPECT_TRUE(GetChangedKindItemList()->IsEmpty());
    DisposeRunItemLists();
    EXPECT_EQ(GetPlacedGroupPictureList(), nullptr);
    EXPECT_EQ(GetChangedKindItemList(), nullptr);

    // A placed-item list that someone else put in place is theirs.
    CreateRunItemLists(db);
    UIDList foreign(db);
    SetPlacedGroupPictureList(&foreign);
    DisposeRunItemLists();
    EXPECT_EQ(GetPlacedGroupPictureList(), &foreign);
    SetPlacedGroupPictureList(nullptr);
}

TEST_F(MergeJobState, AccessorsReadTheJob)
{
    GetMergeJob().textPassesLeft = 2;
    SetJobErrorCode(-6029);
    EXPECT_EQ(GetTextPassesLeft(), 2);
    EXPECT_EQ(GetMergeJob().jobErrorCode, -6029);
}

// The current record counts from 1 and stays within the run's records; the
// records to process never exceed them.
TEST_F(MergeJobState, RecordAccessorsKeepToTheRunsRecords)
{
    VXCVMergeJob& job = GetMergeJob();
    job.recordCount = 5;
    job.currentRecord = 2;
    struct Case {
        int32 n;
        int16 answer;
        int32 current;   // GetCurrentRecord afterwards
    } cases[] = {{0, 0, 3}, {6, 0, 3}, {-1, 0, 3}, {1, 1, 1}, {5, 1, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        job.currentRecord = 2;
        EXPECT_EQ(SetCurrentRecord(c.n), c.answer);
        int32 current = 0;
        EXPECT_EQ(GetCurrentRecord(&current), 1);
        EXPECT_EQ(current, c.current);
    }
    for (const auto& [given, stored] : {std::pair{3, 3}, {5, 5}, {9, 5}}) {
        SCOPED_TRACE(given);
        EXPECT_EQ(SetRecordsToProcess(given), 1);
        int32 count = 0;
        GetRecordsToProcess(&count);
        EXPECT_EQ(count, stored);
    }
    job.sequenceBase = 1;
    job.firstRecordIndex = 41;
    int32 base = 0;
    EXPECT_EQ(GetConsecutiveNumberBase(&base), 1);
    EXPECT_EQ(base, 42);
    EXPECT_EQ(GetConsecutiveNumberBase(nullptr), 1) << "a null out is skipped";
}

TEST_F(MergeJobState, InPlacePlacementModeOnlyForAMergeIntoTheJobDocument)
{
    int32 mode = 7;
    EXPECT_EQ(GetInPlacePlacementMode(&mode), 0);
    EXPECT_EQ(mode, 7);
    GetMergeJob().inPlaceMerge = 1;
    EXPECT_EQ(GetInPlacePlacementMode(&mode), 1);
    EXPECT_EQ(mode, kInPlacePlacementMode);
}

// ---- Saved link lists ------------------------------------------------------------

TEST_F(MergeJobState, SavedLinkListsAreCopiesThatARestoreBringsBack)
{
    GetMergeJob().templatePageCount = 2;
    ASSERT_EQ(AppendJobLinkEntry(0, 2, 0), 0);
    ASSERT_EQ(AppendJobLinkEntry(1, 0, 0), 0);
    for (int32 p = 0; p < 3; ++p)
        ASSERT_EQ(AppendJobLinkIndexEntry(p / 2, p % 2, 0), 0);
    GetJobLinkEntry(0)->recordsUsed[0] = 8;
    ASSERT_EQ(SaveJobLinkLists(0), 0);
    EXPECT_EQ(GetMergeJob().savedLinkEntryCount, 2);
    EXPECT_EQ(GetMergeJob().savedLinkIndexCount, 3);
    EXPECT_EQ(GetMergeJob().savedTemplatePageCount, 2);

    // Later passes change the lists; the saved copy keeps its own slots.
    GetJobLinkEntry(0)->recordsUsed[0] = 9;
    GetJobLinkEntry(0)->used = 1;
    ASSERT_EQ(AppendJobLinkEntry(2, 2, 0), 0);
    GetMergeJob().templatePageCount = 5;
    ASSERT_EQ(RestoreJobLinkLists(0), 0);
    EXPECT_EQ(GetLinkEntryCount(), 2);
    EXPECT_EQ(GetLinkIndexCount(), 3);
    EXPECT_EQ(GetMergeJob().templatePageCount, 2);
    EXPECT_EQ(GetJobLinkEntry(0)->recordsUsed[0], 8);
    EXPECT_EQ(GetJobLinkEntry(0)->used, 0);
    EXPECT_EQ(GetJobLinkEntry(1)->recordsUsed, nullptr);
    EXPECT_EQ(GetJobLinkIndexEntry(2)->pageSetNumber, 1);
    // A second restore starts again from the same copy.
    GetJobLinkEntry(0)->recordsUsed[0] = 10;
    ASSERT_EQ(RestoreJobLinkLists(0), 0);
    EXPECT_EQ(GetJobLinkEntry(0)->recordsUsed[0], 8);
    ASSERT_EQ(AppendJobLinkEntry(2, 1, 0), 0) << "a restored list grows again";

    // Nothing is left behind: freeing the lists frees every copy's slots.
    FreeJobLinkLists(0);
    const long live = macmem::LiveBlocks();
    AllocJobLinkLists(0);
    FreeJobLinkLists(0);
    EXPECT_EQ(macmem::LiveBlocks(), live);
}

TEST_F(MergeJobState, ACopyThatCannotBeMadeLeavesTheDestinationAsItWas)
{
    ASSERT_EQ(AppendJobLinkEntry(0, 2, 0), 0);
    ASSERT_EQ(AppendJobLinkIndexEntry(0, 0, 0), 0);
    ASSERT_EQ(SaveJobLinkLists(0), 0);
    ASSERT_EQ(AppendJobLinkEntry(1, 2, 0), 0);
    const long live = macmem::LiveBlocks();
    struct Case {
        long skip;   // allocations that succeed first: entries, two slot lists, index
        int16 answer;
    } cases[] = {{0, kNoMemoryForLinkList}, {1, kNoMemoryForLinkList}, {2, kNoMemoryForLinkList},
                 {3, kNoMemoryForLinkIndex}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.skip);
        macmem::FailAllocations(c.skip, 1);
        EXPECT_EQ(SaveJobLinkLists(0), c.answer);
        macmem::FailAllocations(0, 0);
        EXPECT_EQ(macmem::LiveBlocks(), live) << "what was made is freed";
        EXPECT_EQ(GetMergeJob().savedLinkEntryCount, 1);
    }
    EXPECT_EQ(SaveJobLinkLists(4), 4);
    EXPECT_EQ(RestoreJobLinkLists(0), 0);
    EXPECT_EQ(GetLinkEntryCount(), 1);
}

TEST_F(MergeJobState, ResetEmptiesTheListsAndTheTemplateCounts)
{
    BuildPageSets(2, 2);
    GetMergeJob().templatePageCount = 2;
    GetMergeJob().pagesBuilt = 4;
    ResetJobLists(nullptr);
    EXPECT_EQ(GetLinkEntryCount(), 0);
    EXPECT_EQ(GetLinkIndexCount(), 0);
    EXPECT_EQ(GetMergeJob().templatePageCount, 0);
    EXPECT_EQ(GetMergeJob().pagesBuilt, 0);
}

// ---- Page-set counters -----------------------------------------------------------

// Two page sets of three pages; page 1 of the first set and page 3 (the
// second set's first page) are omitted pages; the copies list gives the
// first set 2 copies and nothing for the second (which reads as the last).
class PageSetCounters : public MergeJobState {
protected:
    void SetUp() override
    {
        MergeJobState::SetUp();
        GetMergeJob().templatePageCount = 3;
        BuildPageSets(2, 3);
        GetJobLinkIndexEntry(1)->omittedFlags = 1;
        GetJobLinkIndexEntry(3)->omittedFlags = 4;
        ResetSheetTotals(true);
    }
    void TearDown() override
    {
        GetRecordCopiesList().clear();
        ResetSheetTotals(true);
        MergeJobState::TearDown();
    }
};

TEST_F(PageSetCounters, PagesCountWithinTheirSetLeavingOmittedOnesOut)
{
    struct Case {
        int32 index;
        int32 position;
        int32 ordinal;   // -9: not written
        int32 pagesInSet;
    } cases[] = {
        {0, 0, 0, 2}, {1, -2, 1, 2}, {2, 1, 2, 2}, {3, -2, 0, 2}, {4, 0, 1, 2}, {5, 1, 2, 2},
        {6, -1, -9, 0}, {-1, -1, -9, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        int32 position = -9, ordinal = -9, count = -9;
        EXPECT_EQ(CountPageInSet(c.index, &position, &ordinal), c.position);
        EXPECT_EQ(position, c.position);
        EXPECT_EQ(ordinal, c.ordinal);
        EXPECT_EQ(CountPagesInSet(c.index, &count), c.pagesInSet > 0 ? 1 : 0);
        EXPECT_EQ(count, c.pagesInSet);
    }
    ClearJobLinkLists();
    int32 position = 0;
    EXPECT_EQ(CountPageInSet(7, &position, nullptr), 7) << "outside a run: the index itself";
    EXPECT_EQ(position, 7);
}

TEST_F(PageSetCounters, SheetCountersAddTheCopiesOfTheCountedPages)
{
    GetRecordCopiesList().push_back(2);
    // Pages 0 and 2 of set 0 (2 copies each), pages 4 and 5 of set 1 (past
    // the list: the last value read, 2).
    struct Case {
        int32 index;
        int32 counter;
    } cases[] = {{0, 2}, {1, 2}, {2, 4}, {3, 4}, {4, 6}, {5, 8}, {6, 0}, {-1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(GetSheetCounter(c.index), c.counter);
        EXPECT_EQ(GetJobSheetCounter(c.index), c.counter);
    }
    // An omitted page set counts no copies, and its entry is not read: the
    // second set then falls back to 1.
    GetJobLinkEntry(0)->omitted = 1;
    EXPECT_EQ(GetSheetCounter(5), 2);
    GetJobLinkEntry(0)->omitted = 0;

    AccumulateSheetCounters();
    EXPECT_EQ(GetSheetTotal(), 8);
    EXPECT_EQ(GetJobSheetTotal(), 8);
    EXPECT_EQ(GetSheetCounter(0), 10);
    EXPECT_EQ(GetJobSheetCounter(9), 8) << "an index outside the list: the total alone";
    ResetSheetTotals(false);
    EXPECT_EQ(GetSheetCounter(0), 2);
    EXPECT_EQ(GetJobSheetCounter(0), 10);

    // Without a copies list every page set is one copy.
    GetRecordCopiesList().clear();
    ResetSheetTotals(true);
    EXPECT_EQ(GetSheetCounter(5), 4);
}

}  // namespace
