// The keyedBlob container: its exact big-endian layout, finding, replacing
// and deleting items, the refusal of damaged blocks (never read beyond), and
// the job slug's stored form.
#include "engine/tags/KeyedBlob.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/mac/MacMemory.h"
#include "tests/support/Blocks.h"

namespace {

using Bytes = std::string;

Bytes BE32(uint32 v)
{
    return Bytes{char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}

Bytes Item(const char* tag, const Bytes& data) { return BE32(uint32(data.size())) + tag + data; }

Bytes Blob(const Bytes& items, uint32 version = 1) { return BE32(uint32(items.size())) + BE32(version) + items; }

using test_support::NewBlock;

using test_support::BlockBytes;

class KeyedBlobTest : public ::testing::Test {
protected:
    void SetUp() override { liveBefore = macmem::LiveBlocks(); }
    void TearDown() override
    {
        macmem::FailAllocations(0, 0);
        if (block)
            DisposePtr(block);
        EXPECT_EQ(macmem::LiveBlocks(), liveBefore);
    }

    // Finds the tag and answers its data, or "<absent>".
    Bytes Found(uint32 tag)
    {
        Ptr data = nullptr;
        int32 length = -1;
        if (!FindBlobItem(block, tag, &data, &length))
            return "<absent>";
        EXPECT_EQ(GetPtrSize(data), length);
        Bytes result(data, size_t(length));
        DisposePtr(data);
        return result;
    }

    long liveBefore = 0;
    Ptr block = nullptr;
};

TEST_F(KeyedBlobTest, FirstItemCreatesTheBlockInItsStoredLayout)
{
    ASSERT_EQ(PutBlobItem(&block, FourCC("WZKp"), "abc", 3), 1);
    EXPECT_EQ(BlockBytes(block), Bytes("\0\0\0\x0b\0\0\0\x01\0\0\0\x03WZKpabc", 19));
    EXPECT_EQ(IsWellFormedBlob(block), 1);
    EXPECT_EQ(Found(FourCC("WZKp")), "abc");
}

TEST_F(KeyedBlobTest, WritingATagAgainLeavesOneItemAtTheEnd)
{
    ASSERT_EQ(PutBlobItem(&block, FourCC("WZKp"), "one", 3), 1);
    ASSERT_EQ(PutBlobItem(&block, FourCC("wzkH"), "", 0), 1);
    ASSERT_EQ(PutBlobItem(&block, FourCC("WZKq"), "xy", 2), 1);
    ASSERT_EQ(PutBlobItem(&block, FourCC("WZKp"), "three", 5), 1);
    EXPECT_EQ(BlockBytes(block), Blob(Item("wzkH", "") + Item("WZKq", "xy") + Item("WZKp", "three")));
}

TEST_F(KeyedBlobTest, DeletingRemovesOnlyThatItem)
{
    block = NewBlock(Blob(Item("AAAA", "1") + Item("BBBB", "22") + Item("CCCC", "333")));
    ASSERT_EQ(PutBlobItem(&block, FourCC("BBBB"), nullptr, 0), 1);
    EXPECT_EQ(BlockBytes(block), Blob(Item("AAAA", "1") + Item("CCCC", "333")));
    EXPECT_EQ(Found(FourCC("BBBB")), "<absent>");

    // A tag that is not there: nothing changes, and that is success.
    ASSERT_EQ(PutBlobItem(&block, FourCC("DDDD"), nullptr, 0), 1);
    EXPECT_EQ(BlockBytes(block), Blob(Item("AAAA", "1") + Item("CCCC", "333")));
}

TEST_F(KeyedBlobTest, AnEmptyItemIsFound)
{
    block = NewBlock(Blob(Item("wzkH", "") + Item("WZKp", "z")));
    Ptr data = nullptr;
    int32 length = -1;
    ASSERT_EQ(FindBlobItem(block, FourCC("wzkH"), &data, &length), 1);
    EXPECT_EQ(length, 0);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(GetPtrSize(data), 0);
    DisposePtr(data);
    EXPECT_EQ(FindBlobItem(block, FourCC("WZKp"), nullptr, nullptr), 1);
    EXPECT_EQ(FindBlobItem(nullptr, FourCC("WZKp"), nullptr, nullptr), 0);
}

TEST_F(KeyedBlobTest, TheVersionIsNotExamined)
{
    block = NewBlock(Blob(Item("WZKp", "v"), 7));
    EXPECT_EQ(Found(FourCC("WZKp")), "v");
}

// Blocks that pass no check or fail one: each reads as empty, and the next
// write replaces it by a block holding only the new item.
struct DamagedCase {
    const char* name;
    Bytes bytes;
};

class DamagedBlob : public KeyedBlobTest, public ::testing::WithParamInterface<DamagedCase> {};

TEST_P(DamagedBlob, ReadsAsEmptyAndIsReplacedOnWrite)
{
    block = NewBlock(GetParam().bytes);
    EXPECT_EQ(IsWellFormedBlob(block), 0);
    EXPECT_EQ(FindBlobItem(block, FourCC("AAAA"), nullptr, nullptr), 0);
    EXPECT_EQ(FindBlobItem(block, FourCC("BBBB"), nullptr, nullptr), 0);
    ASSERT_EQ(PutBlobItem(&block, FourCC("NEW!"), "n", 1), 1);
    EXPECT_EQ(BlockBytes(block), Blob(Item("NEW!", "n")));
}

const Bytes kGood = Blob(Item("AAAA", "aa") + Item("BBBB", "bbb"));

INSTANTIATE_TEST_SUITE_P(
    KeyedBlob, DamagedBlob,
    ::testing::Values(
        DamagedCase{"OneByteLonger", kGood + Bytes(1, '\0')},
        DamagedCase{"OneByteShorter", kGood.substr(0, kGood.size() - 1)},
        DamagedCase{"ShorterThanItsHeader", Bytes("\0\0\0", 3)},
        DamagedCase{"TotalThatWrapsAround", BE32(0xFFFFFFF8u) + BE32(1)},
        // The sizes agree, but the last item's data runs past the total.
        DamagedCase{"ItemPastTheEnd", Blob(Item("AAAA", "aa") + BE32(9) + "BBBB" + "bbb")},
        // An item whose length field ends beyond any sane size.
        DamagedCase{"HugeItemLength", Blob(BE32(0xFFFFFFFFu) + "AAAA" + "aa")},
        // Fewer bytes left than an item header.
        DamagedCase{"TruncatedItemHeader", Blob(Item("AAAA", "aa") + Bytes("\0\0\0", 3))}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(KeyedBlobTest, RefusesNegativeOrOversizedLengthsWithoutChangingTheBlock)
{
    block = NewBlock(Blob(Item("AAAA", "aa")));
    EXPECT_EQ(PutBlobItem(&block, FourCC("AAAA"), "x", -1), 0);
    EXPECT_EQ(PutBlobItem(&block, FourCC("AAAA"), "x", 0x7FFFFFFF), 0);
    EXPECT_EQ(BlockBytes(block), Blob(Item("AAAA", "aa")));
    EXPECT_EQ(PutBlobItem(nullptr, FourCC("AAAA"), "x", 1), 0);
}

TEST_F(KeyedBlobTest, ShortMemory)
{
    block = NewBlock(Blob(Item("AAAA", "aa") + Item("BBBB", "b")));

    // The copy of the data cannot be made.
    macmem::FailAllocations(0, 1);
    EXPECT_EQ(FindBlobItem(block, FourCC("AAAA"), nullptr, nullptr), 1);
    Ptr data = nullptr;
    EXPECT_EQ(FindBlobItem(block, FourCC("AAAA"), &data, nullptr), 0);
    EXPECT_EQ(data, nullptr);

    // The larger block cannot be had: the old item is gone, the rest stays.
    macmem::FailAllocations(0, 1);
    EXPECT_EQ(PutBlobItem(&block, FourCC("AAAA"), "new", 3), 0);
    EXPECT_EQ(BlockBytes(block), Blob(Item("BBBB", "b")));

    // No block and no memory for a new one.
    DisposePtr(block);
    block = nullptr;
    macmem::FailAllocations(0, 1);
    EXPECT_EQ(PutBlobItem(&block, FourCC("AAAA"), "new", 3), 0);
    EXPECT_EQ(block, nullptr);
}

// ---- Job slug --------------------------------------------------------------------

TEST(JobSlug, StoredBigEndianAndReadBackWhole)
{
    jobSlugRec slug{};
    slug.reserved1 = 1;
    slug.reserved2 = 2;
    slug.reserved3 = 3;
    slug.reserved4 = 4;
    slug.reserved5 = 0x01020304;
    for (int i = 0; i < 48; ++i)
        slug.reserved6[i] = uint8(0x80 + i);
    std::memcpy(slug.definitionName, "\x07" "Catalog", 8);
    slug.reserved7[0] = 0xAA;
    slug.reserved8[255] = 0xBB;

    uint8 stored[kJobSlugRecSize];
    EncodeJobSlug(slug, stored);
    EXPECT_EQ(Bytes(reinterpret_cast<char*>(stored), 12), Bytes("\0\x01\0\x02\0\x03\0\x04\x01\x02\x03\x04", 12));
    EXPECT_EQ(stored[12], 0x80);
    EXPECT_EQ(Bytes(reinterpret_cast<char*>(stored) + kJobSlugNameOffset, 8), "\x07" "Catalog");
    EXPECT_EQ(stored[108], 0xAA);
    EXPECT_EQ(stored[619], 0xBB);

    jobSlugRec back{};
    ASSERT_EQ(DecodeJobSlug(stored, kJobSlugRecSize, &back), 1);
    EXPECT_EQ(std::memcmp(&back, &slug, sizeof slug), 0);
}

TEST(JobSlug, AShortItemIsRefusedAndLeavesTheRecord)
{
    uint8 stored[kJobSlugRecSize] = {0, 9};
    jobSlugRec slug{};
    slug.reserved1 = 77;
    EXPECT_EQ(DecodeJobSlug(stored, kJobSlugRecSize - 1, &slug), 0);
    EXPECT_EQ(slug.reserved1, 77);
    EXPECT_EQ(DecodeJobSlug(stored, kJobSlugRecSize, &slug), 1);
    EXPECT_EQ(slug.reserved1, 9);
}

}  // namespace
