#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/datasources/RecordLookup.h"
#include "engine/shell/AppPrefs.h"
#include "engine/fetch/FieldPlaceholders.h"
#include "engine/run/JobLinkLists.h"
#include "engine/run/LinkRecordNotes.h"
#include "engine/run/MergeJobState.h"
#include "platform/mac/MacMemory.h"

namespace {

void SetDefaultText(int32 entry, bool enabled, const std::string& text)
{
    uint8* e = GetAppPrefs().bytes + kPrefsTextDefaults + entry * kPrefsDefaultEntrySize;
    e[0] = enabled ? 1 : 0;
    e[1] = uint8(text.size());
    std::memcpy(e + 2, text.data(), text.size());
}

class NoteLinkRecordTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetDefaultPreferences();
        GetMergeJob() = VXCVMergeJob{};
    }
    void TearDown() override
    {
        GetMergeJob() = VXCVMergeJob{};
        ClearJobLinkLists();
        macmem::FailAllocations(0, 0);
        SetDefaultPreferences();
    }
    // A run over records 0..last, all in its range.
    static void RunOver(int32 last)
    {
        VXCVMergeJob& job = GetMergeJob();
        job.runState = 2;
        job.recordCount = last + 1;
        job.rangeEnd = last + 1;
    }
};

TEST_F(NoteLinkRecordTest, PassRangeDecidesStatusAndText)
{
    // The data holds records 0-10 (sequence base 0, or 1-11 counted from
    // one); the range ends after `rangeEnd` of them.
    struct Case {
        const char* name;
        bool running;
        int32 sequencing;
        int32 base;
        int32 rangeEnd;
        bool endEnabled;
        int32 linkIndex;
        int32 record;
        int16 recordStatus;
        const char* text;   // nullptr: no block handed out
    } cases[] = {
        {"outside a run nothing happens", false, 1, 0, 11, true, -1, 99, 0, nullptr},
        {"inside the range", true, 1, 0, 11, true, -1, 5, 0, nullptr},
        {"last record is inside", true, 1, 0, 11, true, -1, 10, 0, nullptr},
        {"past the data: end of data", true, 1, 0, 11, true, -1, 11, kPastJobRecords, "the end"},
        {"end of data disabled: no text", true, 1, 0, 11, false, -1, 11, kPastJobRecords, nullptr},
        {"past the data, sequencing 3: end of range", true, 3, 0, 11, false, -1, 11, kPastJobRecords, "pad"},
        {"past the range only: end of range", true, 1, 0, 5, true, -1, 5, kPastJobRecords, "pad"},
        {"counted from one: last record inside", true, 1, 1, 11, true, -1, 11, 0, nullptr},
        {"counted from one: first past the data", true, 1, 1, 11, true, -1, 12, kPastJobRecords, "the end"},
        {"a link index without a page set", true, 1, 0, 11, true, 3, 12, kPastJobRecords, "the end"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetDefaultText(kDefaultEndOfData, c.endEnabled, "the end");
        SetDefaultText(kDefaultStackPad, false, "pad");
        RunOver(10);
        VXCVMergeJob& job = GetMergeJob();
        job.runState = c.running ? 2 : 0;
        job.sequencing = c.sequencing;
        job.sequenceBase = c.base;
        job.rangeEnd = c.rangeEnd;
        Ptr stale = NewPtr(1);   // stale outputs are cleared, not read (nor freed)
        Ptr data = stale;
        int32 length = 7;
        int16 recordStatus = 9;
        EXPECT_EQ(NoteLinkRecord(c.linkIndex, c.record, &data, &length, &recordStatus, 0), 0);
        DisposePtr(stale);
        EXPECT_EQ(recordStatus, c.recordStatus);
        if (c.text) {
            ASSERT_NE(data, nullptr);
            EXPECT_EQ(std::string(data, size_t(length)), c.text);
            // A copy: the settings text stays as it was.
            data[0] = 'X';
            Ptr again = nullptr;
            int32 n = 0;
            int16 s = 0;
            EXPECT_EQ(NoteLinkRecord(c.linkIndex, c.record, &again, &n, &s, 0), 0);
            EXPECT_EQ(std::string(again, size_t(n)), c.text);
            DisposePtr(again);
            DisposePtr(data);
        } else {
            EXPECT_EQ(data, nullptr);
            EXPECT_EQ(length, 0);
        }
    }
}

TEST_F(NoteLinkRecordTest, StatusIsThreaded)
{
    RunOver(0);
    SetDefaultText(kDefaultEndOfData, true, "the end");
    Ptr data = nullptr;
    int32 length = 0;
    int16 recordStatus = 0;
    EXPECT_EQ(NoteLinkRecord(-1, 5, &data, &length, &recordStatus, 44), 44);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(recordStatus, 0);
}

TEST_F(NoteLinkRecordTest, PlaceholdersPastTheRecordsTakeTheEndOfDataText)
{
    RunOver(3);
    SetDefaultText(kDefaultEndOfData, true, "--");
    PMString text("a <$Price> b <$Name> c");
    int32 count = 0;
    EXPECT_EQ(ExpandFieldPlaceholders(text, 4, 1, &count, nullptr), kPastJobRecords);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(text.GetPlatformString(), "a -- b -- c");

    // The block form takes the replaced text and hands the status on.
    const std::string bytes = "x<$Price>y";
    Ptr block = NewPtr(Size(bytes.size()));
    std::memcpy(block, bytes.data(), bytes.size());
    int32 length = int32(bytes.size());
    EXPECT_EQ(ExpandFieldPlaceholdersInBuffer(&block, &length, 9, nullptr), kPastJobRecords);
    EXPECT_EQ(std::string(block, size_t(length)), "x--y");
    DisposePtr(block);

    SetDefaultText(kDefaultEndOfData, false, "--");
    PMString cleared("a <$Price> b");
    EXPECT_EQ(ExpandFieldPlaceholders(cleared, 4, 1, &count, nullptr), kPastJobRecords);
    EXPECT_EQ(cleared.GetPlatformString(), "a  b");
}

// What a link notes in its page set: used inside the range; past it the
// past-end flag (when the settings ask for it) and the records-used list,
// which answers 342 once full; lowest and highest record either way.
TEST_F(NoteLinkRecordTest, PageSetsKeepTheRecordsTheirLinksRead)
{
    ASSERT_EQ(AllocJobLinkLists(0), 0);
    RunOver(9);
    GetMergeJob().rangeEnd = 4;
    ASSERT_EQ(AppendJobLinkEntry(0, 2, 0), 0);   // two free slots
    ASSERT_EQ(AppendJobLinkIndexEntry(0, 0, 0), 0);
    GetAppPrefs().SetByte(kPrefsFlagPastEndPageSets, 0);
    struct Step {
        int32 record;
        int16 answer;
    } steps[] = {
        {2, 0}, {1, 0},                  // inside: used, not kept
        {5, 0}, {5, 0}, {6, 0},          // past the range: kept, a record held answers 0
        {7, kRecordsUsedListFull}, {6, 0},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.record);
        int16 recordStatus = 0;
        EXPECT_EQ(NoteLinkRecord(0, step.record, nullptr, nullptr, &recordStatus, 0), step.answer);
        EXPECT_EQ(recordStatus, step.record < 4 ? 0 : kPastJobRecords);
    }
    const VXCVJobLinkEntry* pageSet = GetJobLinkEntry(0);
    EXPECT_EQ(pageSet->used, 1);
    EXPECT_EQ(pageSet->pastEnd, 0) << "the settings did not ask";
    EXPECT_EQ(pageSet->recordsUsed[0], 5);
    EXPECT_EQ(pageSet->recordsUsed[1], 6);
    EXPECT_EQ(pageSet->lowestRecord, 1);
    EXPECT_EQ(pageSet->highestRecord, 6) << "a refused record is not noted";

    GetAppPrefs().SetByte(kPrefsFlagPastEndPageSets, 1);
    EXPECT_EQ(NoteLinkRecord(0, 5, nullptr, nullptr, nullptr, 0), 0);
    EXPECT_EQ(GetJobLinkEntry(0)->pastEnd, 1);
    EXPECT_EQ(GetMergeJob().dataEndReached, 0);
    UpdateDataEndFlag();
    EXPECT_EQ(GetMergeJob().dataEndReached, 1) << "used and past the end";

    // A records-used list without slots takes no record past the range.
    ASSERT_EQ(AppendJobLinkEntry(1, 0, 0), 0);
    ASSERT_EQ(AppendJobLinkIndexEntry(1, 0, 0), 0);
    VXCVJobLinkEntry* empty = GetJobLinkEntry(1);
    empty->recordsUsed = reinterpret_cast<int32*>(NewPtr(0));
    EXPECT_EQ(NoteLinkRecord(1, 8, nullptr, nullptr, nullptr, 0), kRecordsUsedListFull);
    EXPECT_EQ(NoteLinkRecord(1, 2, nullptr, nullptr, nullptr, 0), 0) << "inside needs no slot";
}

TEST_F(NoteLinkRecordTest, ATextThatCannotBeCopiedAnswers308)
{
    RunOver(2);
    SetDefaultText(kDefaultEndOfData, true, "the end");
    Ptr data = nullptr;
    int32 length = 0;
    int16 recordStatus = 0;
    macmem::FailAllocations(0, 1);
    EXPECT_EQ(NoteLinkRecord(-1, 3, &data, &length, &recordStatus, 0), kNoMemoryForPassText);
    macmem::FailAllocations(0, 0);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(recordStatus, kPastJobRecords);
}

// In a UTF-8 data source the text is handed out in UTF-8.
TEST_F(NoteLinkRecordTest, TheTextIsInTheDataEncoding)
{
    RunOver(2);
    SetDefaultText(kDefaultEndOfData, true, "caf\x8E");   // Mac Roman e-acute
    for (const int16 encoding : {int16(0), int16(1)}) {
        GetMergeJob().dataEncoding = encoding;
        Ptr data = nullptr;
        int32 length = 0;
        EXPECT_EQ(NoteLinkRecord(-1, 3, &data, &length, nullptr, 0), 0);
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(std::string(data, size_t(length)), encoding == 1 ? "caf\xC3\xA9" : "caf\x8E");
        DisposePtr(data);
    }
}

}  // namespace
