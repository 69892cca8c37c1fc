// The record sequence arithmetic: the sequencing index table, duplication by
// a fixed count, fixed copies per page set and the cut-and-stack order of
// the record list with its blanks.
#include <gtest/gtest.h>

#include <vector>

#include "engine/run/MergeJobState.h"
#include "engine/run/RecordList.h"
#include "engine/run/RecordSequence.h"
#include "engine/shell/AppPrefs.h"

namespace {

std::vector<int32> List()
{
    const recordNumberList& list = GetJobRecordNumberList();
    return std::vector<int32>(list.begin(), list.end());
}

class RecordSequence : public ::testing::Test {
protected:
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }
    void Reset()
    {
        SetDefaultPreferences();
        GetJobRecordNumberList().clear();
        GetRecordCopiesList().clear();
        GetRecordRangeSettings() = recordRangeSettings{};
        GetRecordDuplication() = recordDuplication{};
        GetMergeJob() = VXCVMergeJob{};
    }
    // A range of n records, as the build leaves it before sequencing.
    void Range(int32 first, int32 last, int32 count)
    {
        GetRecordRangeSettings().first = first;
        GetRecordRangeSettings().last = last;
        GetMergeJob().recordCount = count;
    }
};

constexpr int32 B = kPadRecord;

TEST_F(RecordSequence, SequencingIndexTableAndItsBounds)
{
    const int32 kinds[] = {1, 3, 5, 4, 1};
    const int16 imposition[] = {0, 0, 0, 0, 1};
    for (int32 index = 0; index < 5; ++index) {
        int32 kind = -9;
        int16 on = -9;
        EXPECT_EQ(SequencingFromIndex(index, &kind, &on), 0);
        EXPECT_EQ(kind, kinds[index]) << index;
        EXPECT_EQ(on, imposition[index]) << index;
    }
    for (const int32 index : {5, 100, -1}) {
        int32 kind = -9;
        int16 on = -9;
        EXPECT_EQ(SequencingFromIndex(index, &kind, &on), kBadSequencingIndex) << index;
        EXPECT_EQ(kind, -9);
        EXPECT_EQ(on, -9);
    }
    EXPECT_EQ(SequencingFromIndex(2, nullptr, nullptr), 0);
}

TEST_F(RecordSequence, CutAndStackOrderWithBlanks)
{
    struct Case {
        const char* what;
        labelLayoutRec layout;   // across, down, order, blanks on last sheet, reverse
        int32 records;
        std::vector<int32> want;
    } cases[] = {
        {"order 0: blanks end stack 1", {2, 2, 0, 0, 0}, 10, {0, 1, 6, 7, 2, 3, 8, 9, 4, 5, B, B}},
        {"order 0, blanks on the last sheet", {2, 2, 0, 1, 0}, 10, {0, 1, 5, 6, 2, 3, 7, 8, 4, B, 9, B}},
        {"order 1: blocks across", {2, 2, 1, 0, 0}, 10, {0, 1, 6, 7, 2, 3, 8, 9, 4, 5, B, B}},
        {"order 1, blanks on the last sheet", {2, 2, 1, 1, 0}, 10, {0, 1, 5, 6, 2, 3, 7, 8, 4, B, 9, B}},
        {"reversed: last sheet first, each block backwards", {2, 2, 0, 0, 1}, 10, {5, 4, B, B, 3, 2, 9, 8, 1, 0, 7, 6}},
        {"full sheets, no blanks", {3, 1, 0, 0, 0}, 6, {0, 2, 4, 1, 3, 5}},
        {"one cell", {1, 1, 0, 1, 0}, 3, {0, 1, 2}},
        {"fewer records than cells", {2, 3, 0, 0, 0}, 4, {0, 1, 2, 3, B, B}},
        {"no records", {2, 2, 0, 0, 0}, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Reset();
        Range(1, c.records, c.records);
        ASSERT_EQ(BuildRecordSequence(&c.layout), 0);
        EXPECT_EQ(List(), c.want);
        EXPECT_EQ(GetMergeJob().recordCount, int32(c.want.size()));
        EXPECT_EQ(GetRecordRangeSettings().last, int32(c.want.size()));
        if (!c.want.empty()) {
            EXPECT_EQ(GetRecordRangeSettings().first, 1);
        }
    }
}

// A selected list is sequenced as it is, not the range; without settings the
// copy in the preferences (1 x 1 by default) is used.
TEST_F(RecordSequence, SequencesTheListAndDefaultsToTheSettings)
{
    GetJobRecordNumberList() = recordNumberList{};
    for (const int32 r : {4, 7, 9})
        GetJobRecordNumberList().push_back(r);
    GetMergeJob().recordCount = 3;
    labelLayoutRec layout{3, 1, 0, 0, 0};
    ASSERT_EQ(BuildRecordSequence(&layout), 0);
    EXPECT_EQ(List(), (std::vector<int32>{4, 7, 9}));

    SetPrefsLabelLayout({1, 2, 0, 0, 1});
    ASSERT_EQ(BuildRecordSequence(nullptr), 0);
    EXPECT_EQ(List(), (std::vector<int32>{B, 9, 7, 4})) << "two sheets of one across, two down, reversed";
}

TEST_F(RecordSequence, SheetsWithoutCellsAreRefused)
{
    Range(1, 4, 4);
    for (const labelLayoutRec layout : {labelLayoutRec{0, 2, 0, 0, 0}, labelLayoutRec{2, 0, 0, 0, 0},
                                         labelLayoutRec{-1, 1, 0, 0, 0}}) {
        EXPECT_EQ(BuildRecordSequence(&layout), kBadImpositionSettings);
        EXPECT_TRUE(List().empty());
        EXPECT_EQ(GetRecordRangeSettings().last, 4);
    }
}

TEST_F(RecordSequence, FixedDuplicationRepeatsEveryRecord)
{
    Range(3, 5, 10);
    EXPECT_EQ(ExpandRecordDuplication(nullptr, nullptr, 1, PMString()), 0);
    EXPECT_TRUE(List().empty()) << "one copy changes nothing";
    EXPECT_EQ(ExpandRecordDuplication(nullptr, nullptr, 2, PMString()), 0);
    EXPECT_EQ(List(), (std::vector<int32>{2, 2, 3, 3, 4, 4}));
    EXPECT_EQ(GetRecordRangeSettings().first, 1);
    EXPECT_EQ(GetRecordRangeSettings().last, 6);
    EXPECT_EQ(GetMergeJob().recordCount, 6);
    // Reading the count from a field needs a field, a definition and a source.
    EXPECT_EQ(ExpandRecordDuplication(nullptr, nullptr, 0, PMString("Copies")), 1);
    EXPECT_EQ(List().size(), 6u);
}

// One count per page set: records per document step the range for kind 1,
// the other kinds count page sets.
TEST_F(RecordSequence, FixedCopiesPerPageSet)
{
    struct Case {
        int32 kind, first, last, perDocument;
        size_t pageSets;
    } cases[] = {{1, 1, 10, 1, 10}, {1, 1, 10, 3, 4}, {1, 3, 10, 3, 3}, {3, 1, 10, 4, 3}, {5, 1, 9, 3, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " " << c.first << ".." << c.last << " by "
                                        << c.perDocument);
        GetRecordCopiesList().clear();
        GetRecordRangeSettings().first = c.first;
        GetRecordRangeSettings().last = c.last;
        GetRecordRangeSettings().recordsPerDocument = c.perDocument;
        EXPECT_EQ(ReadRecordCopies(nullptr, nullptr, c.kind, 3, PMString(), 1), 0);
        EXPECT_EQ(std::vector<int32>(GetRecordCopiesList().begin(), GetRecordCopiesList().end()),
                  std::vector<int32>(c.pageSets, 3));
    }
    GetRecordCopiesList().clear();
    EXPECT_EQ(ReadRecordCopies(nullptr, nullptr, 1, 0, PMString(), 1), 1) << "no count and no field";
    EXPECT_TRUE(GetRecordCopiesList().empty());
}

}  // namespace
