// Pointer pools: blocks recorded across pages, disposed of one by one or all
// at once, with no Memory Manager block left behind.
#include "engine/reports/PtrPool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/mac/MacMemory.h"

namespace {

int32 PageCount(ptrPoolPage* pool)
{
    int32 n = 0;
    for (; pool; pool = pool->next)
        ++n;
    return n;
}

bool Holds(ptrPoolPage* pool, Ptr block)
{
    for (; pool; pool = pool->next)
        if (std::find(pool->blocks, pool->blocks + pool->count, block) != pool->blocks + pool->count)
            return true;
    return false;
}

class PtrPoolTest : public ::testing::Test {
protected:
    void SetUp() override { liveBefore = macmem::LiveBlocks(); }
    void TearDown() override
    {
        macmem::FailAllocations(0, 0);
        PtrPoolDisposeAll(&pool);
        EXPECT_EQ(macmem::LiveBlocks(), liveBefore);
    }

    ptrPoolPage* pool = nullptr;
    long liveBefore = 0;
};

TEST_F(PtrPoolTest, BlocksFillPagesNewestFirst)
{
    std::vector<Ptr> blocks;
    for (int32 i = 0; i < kPtrPoolPageSlots + 1; ++i) {
        Ptr p = PtrPoolNew(i % 7, &pool);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(GetPtrSize(p), i % 7);
        blocks.push_back(p);
    }
    ASSERT_EQ(PageCount(pool), 2);
    EXPECT_EQ(pool->count, 1);   // the new page went in front
    EXPECT_EQ(pool->blocks[0], blocks.back());
    EXPECT_EQ(pool->next->count, kPtrPoolPageSlots);

    PtrPoolDisposeAll(&pool);
    EXPECT_EQ(pool, nullptr);
    EXPECT_EQ(macmem::LiveBlocks(), liveBefore);
}

TEST_F(PtrPoolTest, DisposeMovesTheLastSlotAndFreesEmptyPages)
{
    std::vector<Ptr> blocks;
    for (int32 i = 0; i < kPtrPoolPageSlots + 2; ++i)
        blocks.push_back(PtrPoolNew(8, &pool));
    ptrPoolPage* older = pool->next;

    // A block of the older page: the page's last pointer takes its slot.
    Ptr last = older->blocks[kPtrPoolPageSlots - 1];
    PtrPoolDispose(blocks[3], &pool);
    EXPECT_EQ(older->count, kPtrPoolPageSlots - 1);
    EXPECT_EQ(older->blocks[3], last);
    EXPECT_FALSE(Holds(pool, blocks[3]));

    // Emptying the front page unlinks it; the older page becomes the head.
    PtrPoolDispose(blocks[kPtrPoolPageSlots], &pool);
    PtrPoolDispose(blocks[kPtrPoolPageSlots + 1], &pool);
    EXPECT_EQ(pool, older);
    EXPECT_EQ(PageCount(pool), 1);

    // Blocks the pool does not hold, and null, are ignored.
    Ptr stranger = NewPtr(4);
    PtrPoolDispose(stranger, &pool);
    PtrPoolDispose(nullptr, &pool);
    EXPECT_EQ(GetPtrSize(stranger), 4);
    EXPECT_EQ(pool->count, kPtrPoolPageSlots - 1);
    DisposePtr(stranger);
}

TEST_F(PtrPoolTest, FailedAllocationRecordsNothing)
{
    // No block.
    macmem::FailAllocations(0, 1);
    EXPECT_EQ(PtrPoolNew(16, &pool), nullptr);
    EXPECT_EQ(pool, nullptr);

    // A block but no first page: the block is given back.
    macmem::FailAllocations(1, 1);
    EXPECT_EQ(PtrPoolNew(16, &pool), nullptr);
    EXPECT_EQ(pool, nullptr);
    macmem::FailAllocations(0, 0);
    EXPECT_EQ(macmem::LiveBlocks(), liveBefore);

    Ptr kept = PtrPoolNew(16, &pool);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(pool->count, 1);
    EXPECT_TRUE(Holds(pool, kept));
}

}  // namespace
