/*
 * Checks how the text of a record range is parsed and how lists of record numbers are built and
 * cut. People write records counted from 1, while the lists hold them counted from 0, so "7" is
 * stored as 6. A parse reports through its return code, the first and last numbers and the list;
 * the list helpers work on that same kind of list, in ascending order without duplicates.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/shell/EngineStrings.h"
#include "engine/fetch/RecordRanges.h"
#include "platform/sdk/StringTables.h"
#include "platform/sdk/CAlert.h"
#include "tests/support/FoundationTestFolders.h"

namespace {

struct RangeCase {
    const char* text;
    bool force;
    int16 code;
    int32 first;
    int32 last;
    std::vector<int32> list;
};

// A plain range fills first and last and leaves the list empty. A comma or the force flag makes a
// list, and first and last then span its positions: "1-3,7" lists 0, 1, 2, 6 and gives 1 to 4. A
// part starting at the last listed record is a duplicate, as in "1-5,5"; one starting below it
// breaks the order, as in "1-5,3-9".
TEST(ParseRecordRange, TextsGiveRangesListsOrErrors)
{
    const RangeCase cases[] = {
        {"5", false, 0, 5, 5, {}},
        {"3-9", false, 0, 3, 9, {}},
        {" 3 - 9 ", false, 0, 3, 9, {}},
        {"1-3,7", false, 0, 1, 4, {0, 1, 2, 6}},
        {"7,", false, 0, 1, 1, {6}},
        {",,2,,4-5", false, 0, 1, 3, {1, 3, 4}},
        {"3-9", true, 0, 1, 7, {2, 3, 4, 5, 6, 7, 8}},
        {"5,3", false, kRecordRangeOrder, -7, -7, {}},
        {"5,5", false, kRecordRangeDuplicateRecords, -7, -7, {}},
        {"1-5,5", false, kRecordRangeDuplicateRecords, -7, -7, {}},
        {"1-5,3-9", false, kRecordRangeOrder, -7, -7, {}},
        {"9-3", false, kRecordRangeOrder, -7, -7, {}},
        {"0", false, kRecordRangeRecordZero, -7, -7, {}},
        {"1-0", false, kRecordRangeOrder, -7, -7, {}},
        {"0-3", false, kRecordRangeRecordZero, -7, -7, {}},
        {"-5", false, kRecordRangeIncompleteSequence, -7, -7, {}},
        {"5-", false, kRecordRangeIncompleteSequence, -7, -7, {}},
        {"1-2-3", false, kRecordRangeIncompleteSequence, -7, -7, {}},
        {"1a", false, kRecordRangeInvalidCharacters, -7, -7, {}},
        {" , ,", false, kRecordRangeNoRecordNumbers, -7, -7, {}},
        {"", false, kRecordRangeEmpty, -7, -7, {}},
        {"1 2", false, kRecordRangeInvalidNumber, -7, -7, {}},
        {"99999999999", false, kRecordRangeInvalidNumber, -7, -7, {}},
    };
    for (const RangeCase& c : cases) {
        SCOPED_TRACE(c.text);
        // The old entry 42 shows that a successful parse clears the list first, and -7 that an
        // error leaves first and last untouched.
        recordNumberList list{42};
        int32 first = -7, last = -7;
        const int16 force = c.force ? 1 : 0;
        EXPECT_EQ(ParseRecordRange(PMString(c.text), &first, &last, &list, &force), c.code);
        EXPECT_EQ(first, c.first);
        EXPECT_EQ(last, c.last);
        if (c.code == 0) {
            EXPECT_EQ(std::vector<int32>(list.begin(), list.end()), c.list);
        }
    }
}

// "1-3" is already listed when the 2 fails, and it stays there, so a caller must not take a filled
// list as a sign of success.
TEST(ParseRecordRange, ErrorShowsItsAlertAndKeepsWhatWasListed)
{
    foundation_test::RegisterEngineStrings();
    AlertLog::Clear();
    recordNumberList list;
    EXPECT_EQ(ParseRecordRange(PMString("1-3,2"), nullptr, nullptr, &list, nullptr), kRecordRangeOrder);
    EXPECT_EQ(std::vector<int32>(list.begin(), list.end()), (std::vector<int32>{0, 1, 2}));
    ASSERT_EQ(AlertLog::Records().size(), 1u);
    EXPECT_EQ(AlertLog::Records()[0].kind, AlertKind::Error);
    EXPECT_NE(AlertLog::Records()[0].text.find("ascending order"), std::string::npos);

    // Neither 0 nor 9 has an error text, so no alert appears.
    AlertLog::Clear();
    ShowRecordRangeError(0);
    ShowRecordRangeError(9);
    EXPECT_TRUE(AlertLog::Records().empty());
}

// The upper end is the largest int32. Listing such a range would take over two billion entries, so
// a plain range has to come back as two numbers.
TEST(ParseRecordRange, HugePlainRangeIsNotListed)
{
    int32 first = 0, last = 0;
    EXPECT_EQ(ParseRecordRange(PMString("1-2147483647"), &first, &last, nullptr, nullptr), 0);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(last, 2147483647);
}

// Both ends of a run are included. After 6, a run from 5 is out of order and one from 6 is a
// duplicate; refused runs leave the list as it was.
TEST(RecordLists, AddDropAndClear)
{
    recordNumberList list;
    EXPECT_EQ(AddRecordRun(&list, 0, 2), 0);
    EXPECT_EQ(AddRecordRun(&list, 6, 6), 0);
    EXPECT_EQ(AddRecordRun(&list, 9, 8), 0);   // nothing added
    EXPECT_EQ(AddRecordRun(&list, 5, 7), kRecordRangeOrder);
    EXPECT_EQ(AddRecordRun(&list, 6, 7), kRecordRangeDuplicateRecords);
    EXPECT_EQ(AddRecordRun(nullptr, 0, 1), 0);
    EXPECT_EQ(std::vector<int32>(list.begin(), list.end()), (std::vector<int32>{0, 1, 2, 6}));

    // The answer is the number of entries removed: 2 and 6 go first, then 0 and 1, and an empty or
    // null list gives 0.
    EXPECT_EQ(DropRecordsFrom(&list, 2), 2);
    EXPECT_EQ(std::vector<int32>(list.begin(), list.end()), (std::vector<int32>{0, 1}));
    EXPECT_EQ(DropRecordsFrom(&list, 0), 2);
    EXPECT_EQ(DropRecordsFrom(&list, 0), 0);
    EXPECT_EQ(DropRecordsFrom(nullptr, 0), 0);

    list = {1, 2};
    ClearRecordList(&list);
    EXPECT_TRUE(list.empty());
    ClearRecordList(nullptr);
}

}  // namespace
