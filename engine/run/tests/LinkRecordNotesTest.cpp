#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/datasources/RecordLookup.h"
#include "engine/shell/AppPrefs.h"
#include "engine/shell/EngineGlobals.h"
#include "engine/fetch/FieldPlaceholders.h"
#include "engine/run/LinkRecordNotes.h"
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
        saved = GetEngineRunState().passRangeActive;
    }
    void TearDown() override
    {
        engineRunState& run = GetEngineRunState();
        run.passRangeActive = saved;
        run.passPadsStack = 0;
        run.passLastRecord = -1;
        SetDefaultPreferences();
    }
    uint8 saved = 0;
};

TEST_F(NoteLinkRecordTest, PassRangeDecidesStatusAndText)
{
    struct Case {
        const char* name;
        bool active;
        bool padsStack;
        bool endEnabled;
        int32 linkIndex;
        int32 record;
        int16 recordStatus;
        const char* text;   // nullptr: no block handed out
    } cases[] = {
        {"outside a pass nothing happens", false, false, true, -1, 99, 0, nullptr},
        {"inside the range", true, false, true, -1, 5, 0, nullptr},
        {"last record is inside", true, false, true, -1, 10, 0, nullptr},
        {"past the records: end of data", true, false, true, -1, 11, kPastJobRecords, "the end"},
        {"end of data disabled: no text", true, false, false, -1, 11, kPastJobRecords, nullptr},
        {"stack pad even when disabled", true, true, false, -1, 11, kPastJobRecords, "pad"},
        {"a link index past the records", true, false, true, 3, 12, kPastJobRecords, "the end"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetDefaultText(kDefaultEndOfData, c.endEnabled, "the end");
        SetDefaultText(kDefaultStackPad, false, "pad");
        engineRunState& run = GetEngineRunState();
        run.passRangeActive = c.active ? 1 : 0;
        run.passPadsStack = c.padsStack ? 1 : 0;
        run.passLastRecord = 10;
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
    GetEngineRunState().passRangeActive = 1;
    GetEngineRunState().passLastRecord = 0;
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
    engineRunState& run = GetEngineRunState();
    run.passRangeActive = 1;
    run.passLastRecord = 3;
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

}  // namespace
