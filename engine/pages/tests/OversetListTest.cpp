// The overset-text report list: growth by half again from 8, copies of the
// caller's values, and emptying that keeps the capacity.
#include <gtest/gtest.h>

#include "engine/pages/OversetList.h"

namespace {

// The list belongs to the process and not to the fixture, so it is emptied on both sides of a
// test. That resets the count; the capacity carries over.
class OversetList : public ::testing::Test {
protected:
    void SetUp() override { ClearOversetTextList(); }
    void TearDown() override { ClearOversetTextList(); }

    // The values are locals that are gone on return, so entries that kept pointers to them could
    // not pass the checks in the tests.
    static void Add(UID uid, int32 page)
    {
        const uint8 linked = 1, status = 7;
        AddOversetTextEntry(nullptr, uid, PMString("Overset text"), &linked, &status, &page);
    }
};

// The ninth entry no longer fits into 8, so the capacity becomes 8 + 4 = 12. Indexes just outside
// 0 to 8 answer null.
TEST_F(OversetList, GrowsByHalfAgainAndKeepsCopies)
{
    for (int32 i = 0; i < 8; ++i)
        Add(UID(100 + i), i + 1);
    EXPECT_EQ(GetOversetTextCapacity(), 8);
    Add(108, 9);
    EXPECT_EQ(GetOversetTextCount(), 9);
    EXPECT_EQ(GetOversetTextCapacity(), 12);
    for (int32 i = 0; i < 9; ++i) {
        const oversetTextRec* e = GetOversetTextEntry(i);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->uid, UID(100 + i));
        EXPECT_EQ(e->page, i + 1);
        EXPECT_EQ(e->linked, 1);
        EXPECT_EQ(e->status, 7);
        EXPECT_EQ(e->text, PMString("Overset text"));
    }
    EXPECT_EQ(GetOversetTextEntry(9), nullptr);
    EXPECT_EQ(GetOversetTextEntry(-1), nullptr);
}

// Thirteen entries take two steps, 8 to 12 and 12 to 18.
TEST_F(OversetList, ClearKeepsCapacityAndAddingWorksAgain)
{
    for (int32 i = 0; i < 13; ++i)
        Add(UID(i + 1), 1);
    EXPECT_EQ(GetOversetTextCapacity(), 18);
    ClearOversetTextList();
    EXPECT_EQ(GetOversetTextCount(), 0);
    EXPECT_EQ(GetOversetTextCapacity(), 18);
    // Null pointers are accepted for the optional values; the page then reads 0.
    AddOversetTextEntry(nullptr, 55, PMString("x"), nullptr, nullptr, nullptr);
    ASSERT_EQ(GetOversetTextCount(), 1);
    EXPECT_EQ(GetOversetTextEntry(0)->uid, UID(55));
    EXPECT_EQ(GetOversetTextEntry(0)->page, 0);
}

}  // namespace
