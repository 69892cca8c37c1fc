// Memory Manager blocks: real sizes, in-place growth limits, handles that move,
// MemError, and injected allocation failures.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/mac/MacMemory.h"

namespace {

class MacMemory : public ::testing::Test {
protected:
    void SetUp() override { live = macmem::LiveBlocks(); }
    void TearDown() override
    {
        macmem::FailAllocations(0, 0);
        EXPECT_EQ(macmem::LiveBlocks(), live) << "blocks leaked";
    }
    long live = 0;
};

TEST_F(MacMemory, PointerKeepsItsSizeAndClearZeroes)
{
    for (Size n : {Size(0), Size(1), Size(15), Size(16), Size(17), Size(100000)}) {
        Ptr p = NewPtrClear(n);
        ASSERT_NE(p, nullptr) << n;
        EXPECT_EQ(MemError(), noErr);
        EXPECT_EQ(GetPtrSize(p), n);
        for (Size i = 0; i < n; ++i)
            ASSERT_EQ(p[i], 0) << "byte " << i << " of " << n;
        std::memset(p, 0xAB, size_t(n));   // the whole block is writable
        DisposePtr(p);
        EXPECT_EQ(MemError(), noErr);
    }
}

TEST_F(MacMemory, SetPtrSizeNeverMovesTheBlock)
{
    Ptr p = NewPtr(10);
    std::memcpy(p, "0123456789", 10);

    SetPtrSize(p, 4);   // shrinking always works
    EXPECT_EQ(MemError(), noErr);
    EXPECT_EQ(GetPtrSize(p), 4);

    SetPtrSize(p, 16);   // back up within the reserve: in place, bytes kept
    EXPECT_EQ(MemError(), noErr);
    EXPECT_EQ(GetPtrSize(p), 16);
    EXPECT_EQ(std::memcmp(p, "0123456789", 10), 0);

    SetPtrSize(p, 4096);   // past the reserve: fails, block unchanged
    EXPECT_EQ(MemError(), memFullErr);
    EXPECT_EQ(GetPtrSize(p), 16);
    EXPECT_EQ(std::memcmp(p, "0123456789", 10), 0);

    SetPtrSize(p, -1);
    EXPECT_EQ(MemError(), memFullErr);
    EXPECT_EQ(GetPtrSize(p), 16);
    DisposePtr(p);
}

TEST_F(MacMemory, BadArgumentsSetMemError)
{
    EXPECT_EQ(NewPtr(-5), nullptr);
    EXPECT_EQ(MemError(), memFullErr);
    EXPECT_EQ(GetPtrSize(nullptr), 0);
    EXPECT_EQ(MemError(), nilHandleErr);
    EXPECT_EQ(GetHandleSize(nullptr), 0);
    EXPECT_EQ(MemError(), nilHandleErr);
    DisposePtr(nullptr);
    EXPECT_EQ(MemError(), noErr);
    DisposeHandle(nullptr);
    EXPECT_EQ(MemError(), noErr);

    // A handle is not a pointer block: refused instead of freed.
    Handle h = NewHandle(8);
    EXPECT_EQ(GetPtrSize(*h), 0);
    EXPECT_EQ(MemError(), memWZErr);
    DisposePtr(*h);
    EXPECT_EQ(MemError(), memWZErr);
    EXPECT_EQ(GetHandleSize(h), 8);
    DisposeHandle(h);
}

TEST_F(MacMemory, HandleGrowsByMovingUnlessLocked)
{
    Handle h = NewHandleClear(8);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(GetHandleSize(h), 8);
    std::memcpy(*h, "abcdefgh", 8);

    HLock(h);
    HLock(h);
    SetHandleSize(h, 1000);   // locked: cannot move
    EXPECT_EQ(MemError(), memFullErr);
    EXPECT_EQ(GetHandleSize(h), 8);
    HUnlock(h);
    SetHandleSize(h, 1000);   // still locked once
    EXPECT_EQ(MemError(), memFullErr);
    HUnlock(h);

    SetHandleSize(h, 1000);
    EXPECT_EQ(MemError(), noErr);
    EXPECT_EQ(GetHandleSize(h), 1000);
    EXPECT_EQ(std::memcmp(*h, "abcdefgh", 8), 0);   // the master pointer follows the move
    std::memset(*h, 1, 1000);

    SetHandleSize(h, 3);
    EXPECT_EQ(GetHandleSize(h), 3);
    DisposeHandle(h);
}

TEST_F(MacMemory, InjectedFailuresSkipThenFail)
{
    macmem::FailAllocations(2, 2);
    Ptr a = NewPtr(4);
    Handle b = NewHandle(4);
    EXPECT_NE(a, nullptr);
    EXPECT_NE(b, nullptr);
    EXPECT_EQ(NewPtrClear(4), nullptr);
    EXPECT_EQ(MemError(), memFullErr);
    EXPECT_EQ(NewHandleClear(4), nullptr);
    EXPECT_EQ(MemError(), memFullErr);
    Ptr c = NewPtr(4);   // the failures are used up
    EXPECT_NE(c, nullptr);

    // A moving SetHandleSize allocates, so it can fail too; the handle survives.
    macmem::FailAllocations(0, -1);
    std::memcpy(*b, "wxyz", 4);
    SetHandleSize(b, 4000);
    EXPECT_EQ(MemError(), memFullErr);
    EXPECT_EQ(GetHandleSize(b), 4);
    EXPECT_EQ(std::memcmp(*b, "wxyz", 4), 0);
    EXPECT_EQ(NewPtr(1), nullptr);
    EXPECT_EQ(NewPtr(1), nullptr);   // count < 0 fails for ever
    macmem::FailAllocations(0, 0);
    Ptr d = NewPtr(1);
    EXPECT_NE(d, nullptr);

    for (Ptr p : {a, c, d})
        DisposePtr(p);
    DisposeHandle(b);
}

TEST_F(MacMemory, LiveBlocksCountsPointersAndHandles)
{
    Ptr p = NewPtr(1);
    Handle h = NewHandle(1);
    EXPECT_EQ(macmem::LiveBlocks(), live + 2);
    DisposePtr(p);
    EXPECT_EQ(macmem::LiveBlocks(), live + 1);
    DisposeHandle(h);
}

}  // namespace
