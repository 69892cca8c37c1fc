/*
 * Checks the small helpers that test and adjust field values: cutting spaces from a block, judging
 * a length, checking characters against allowed classes, and taking over a pending label layout.
 * The first three work only on their arguments. The layout values are held between calls: they are
 * set first, then applied to a record, and stay pending until they are cleared.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/datasources/ValueChecks.h"
#include "platform/mac/MacMemory.h"
#include "tests/support/Blocks.h"

namespace {

using test_support::NewBlock;

TEST(TrimSpaces, TrimsOnlyWhenThereIsSomethingToKeep)
{
    struct Case {
        std::string in, out;
        bool reallocated;
    } cases[] = {
        {"  ab ", "ab", true},
        {"ab  ", "ab", true},
        {"   ", "   ", false},
        {"a b", "a b", false},
        {"\tab\t", "\tab\t", false},   // only code 32 is a space
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        Ptr block = NewBlock(c.in);
        Ptr before = block;
        int32 length = int32(c.in.size());
        TrimSpaces(&block, &length);
        EXPECT_EQ(std::string(block, size_t(length)), c.out);
        // The old pointer is only compared, never read, since the block behind it may be gone
        // after trimming.
        EXPECT_EQ(block != before, c.reallocated);
        if (c.reallocated) {
            // The new block is exactly as long as the trimmed text, with no room for a terminator.
            EXPECT_EQ(GetPtrSize(block), Size(c.out.size()));
        }
        DisposePtr(block);
    }
    Ptr none = nullptr;
    int32 zero = 0;
    TrimSpaces(&none, &zero);
    EXPECT_EQ(none, nullptr);
}

TEST(IsLengthInRange, BoundsOfZeroAreOpen)
{
    EXPECT_TRUE(IsLengthInRange(0, 0, 0));
    EXPECT_TRUE(IsLengthInRange(100000, 0, 0));
    EXPECT_FALSE(IsLengthInRange(4, 5, 0));
    EXPECT_TRUE(IsLengthInRange(500, 5, 0));
    EXPECT_TRUE(IsLengthInRange(5, 5, 5));
    EXPECT_FALSE(IsLengthInRange(6, 0, 5));
}

TEST(CheckAllowedChars, ClassesAndExtraCharacters)
{
    // The lambda passes the length separately, so the allowed classes are tested on each byte of
    // the string, zero bytes included.
    auto check = [](const std::string& s, int16 classes, const char* extra) {
        return CheckAllowedChars(reinterpret_cast<const uint8*>(s.data()), int32(s.size()), classes, extra);
    };
    EXPECT_TRUE(check("12-34-5", kAllowDigits, "-"));
    EXPECT_FALSE(check("12 34", kAllowDigits, "-"));
    EXPECT_FALSE(check("AB1", kAllowUpperCase, nullptr));
    EXPECT_TRUE(check("AB1", kAllowUpperCase | kAllowDigits, nullptr));
    EXPECT_FALSE(check("ab", kAllowUpperCase, nullptr));
    EXPECT_TRUE(check("a b~", kAllowPrintable, nullptr));
    EXPECT_FALSE(check("a\x01", kAllowPrintable, nullptr));
    EXPECT_TRUE(check(std::string("\x01\x7f z", 4), kAllowAscii, nullptr));
    EXPECT_FALSE(check("a\xc8", kAllowAscii, nullptr));
    EXPECT_TRUE(check("a\xc8", kAllowAscii, "\xc8"));
    EXPECT_TRUE(check("", 0, nullptr));
    // A negative length means that there is nothing to check, so the answer is true although no
    // class is allowed.
    EXPECT_TRUE(CheckAllowedChars(reinterpret_cast<const uint8*>("x"), -1, 0, nullptr));
}

TEST(UpdateLabelLayoutFromRequest, OnlyGivenValuesChange)
{
    labelLayoutRec record{7, 8, 9, 10, 11};
    // The third value is stored one lower than it is given: 1 becomes 0 here, and 5 becomes 4
    // further down. The other four are stored unchanged.
    const int32 third = 1;
    SetPendingLabelLayout(nullptr, nullptr, &third, nullptr, nullptr);
    UpdateLabelLayoutFromRequest(&record);
    EXPECT_EQ(record.first, 7);
    EXPECT_EQ(record.second, 8);
    EXPECT_EQ(record.third, 0);
    EXPECT_EQ(record.fourth, 10);
    EXPECT_EQ(record.fifth, 11);

    const int32 a = 3, b = 4, c = 5;
    const int16 d = 6, e = 7;
    SetPendingLabelLayout(&a, &b, &c, &d, &e);
    UpdateLabelLayoutFromRequest(&record);
    EXPECT_EQ(record.first, 3);
    EXPECT_EQ(record.second, 4);
    EXPECT_EQ(record.third, 4);
    EXPECT_EQ(record.fourth, 6);
    EXPECT_EQ(record.fifth, 7);

    ClearPendingLabelLayout();
    UpdateLabelLayoutFromRequest(&record);
    // With nothing pending the record keeps its values. A second application of the old request
    // would give 4 as well.
    EXPECT_EQ(record.third, 4);
}

}  // namespace
