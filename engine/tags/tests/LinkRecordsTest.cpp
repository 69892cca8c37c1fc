// Link records: the exact stored form the writer makes, the reader's
// round trip, the items it reads over, and its refusal of damaged blobs
// without reading outside them or looping.
#include "engine/tags/LinkRecords.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/mac/MacMemory.h"
#include "tests/support/Blocks.h"
#include "tests/support/PascalStrings.h"

namespace {

using Bytes = std::string;

// Each char cast keeps the low eight bits of its shift, so BE16(0x1234) gives the bytes 12 34. The
// braces build the string by count, so zero bytes stay in it.
Bytes BE16(uint32 v) { return Bytes{char(v >> 8), char(v)}; }
Bytes BE32(uint32 v) { return Bytes{char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; }

// A string item: length, tag, Pascal value.
Bytes SItem(const char* tag, const Bytes& value)
{
    // The stored length counts the whole item, its own two bytes included: 2 for the length, 1 for
    // the tag's length byte, 5 for the tag and 1 for the value's length byte make 9. "K-1"
    // therefore gives an item of 12. The tag must have five characters to match the fixed \x05.
    return BE16(uint32(9 + value.size())) + "\x05" + tag + char(value.size()) + value;
}
// A raw item has no length byte before its value, so its fixed part is 8 bytes and the value's
// size is the item length less 8.
Bytes RawItem(const char* tag, const Bytes& value) { return BE16(uint32(8 + value.size())) + "\x05" + tag + value; }
Bytes LinkBlob(const Bytes& items, uint16 kindCode = 0)
{
    // The total counts its own 8-byte header too (4 + 2 + 2), so a blob without items says 8.
    return BE32(uint32(8 + items.size())) + BE16(1) + BE16(kindCode) + items;
}

using test_support::BlockBytes;
using test_support::NewBlock;
using test_support::SetP;
using test_support::Text;

class LinkRecordsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Taken before the test allocates anything; TearDown expects the same count, so each test
        // has to dispose of the blocks and handles it makes, except record.auxKeyData.
        liveBefore = macmem::LiveBlocks();
        std::memset(&record, 0, sizeof record);
    }
    void TearDown() override
    {
        // Switched off first, so that a test that ended early with failures still on does not
        // disturb the cleanup or the tests after it.
        macmem::FailAllocations(0, 0);
        if (record.auxKeyData)
            DisposeHandle(record.auxKeyData);
        EXPECT_EQ(macmem::LiveBlocks(), liveBefore);
    }

    Bytes Encoded(const dbLinkRec& r)
    {
        Ptr blob = nullptr;
        EXPECT_EQ(EncodeLinkRecord(&r, &blob, 0), 0);
        if (!blob)
            return "<none>";
        Bytes bytes = BlockBytes(blob);
        DisposePtr(blob);
        return bytes;
    }

    // Decodes the bytes into `out` (cleared first, keeping its handle).
    int16 Decode(const Bytes& bytes, dbLinkRec* out, int16* kindCode = nullptr)
    {
        // The block is gone before the caller looks at the record, so the checks see only what the
        // decoder copied out. The status goes back to the test, since the damaged cases expect a
        // refusal.
        Ptr blob = NewBlock(bytes);
        int32 total = 0;
        const int16 status = DecodeLinkRecordBlob(blob, out, &total, kindCode, 0);
        DisposePtr(blob);
        return status;
    }

    long liveBefore = 0;
    dbLinkRec record;
};

TEST_F(LinkRecordsTest, AnEmptyKindZeroRecordIsFiftyThreeBytes)
{
    // The five strings are written even when empty, while flags, notes and the auxiliary key are
    // left out: 8 for the header and 5 items of 9 bytes make 53.
    const Bytes expected = LinkBlob(SItem("ky.r1", "") + SItem("sc.r1", "") + SItem("er.r1", "") +
                                    SItem("rl.r1", "") + SItem("sr.r1", ""));
    ASSERT_EQ(expected.size(), 53u);
    EXPECT_EQ(Encoded(record), expected);
}

TEST_F(LinkRecordsTest, WriterOrderAndKindCodes)
{
    record.locked = 1;
    record.associateMe = 1;
    SetP(record.key, "K-1");
    SetP(record.searchCriteria, "ByKey");
    SetP(record.extractionRecord, "Price");
    SetP(record.styleRecord, "Style");
    SetP(record.ruleName, "Rules");
    SetP(record.note2, "second");
    // The order is the writer's own, not that of the assignments: the rule name comes before the
    // style. A set flag is an item with an empty value, and the empty notes 1 and 3 leave no item.
    const Bytes items = SItem("lk.r1", "") + SItem("am.r1", "") + SItem("ky.r1", "K-1") + SItem("sc.r1", "ByKey") +
                        SItem("er.r1", "Price") + SItem("rl.r1", "Rules") + SItem("sr.r1", "Style") +
                        SItem("m2.r1", "second");
    // The header code depends on the flags as well as on the link kind. The empty record above has
    // code 0 and this one, with its flags set, has 1; further down, clearing both flags turns 3
    // into 2.
    EXPECT_EQ(Encoded(record), LinkBlob(items, 1));

    record.linkKind = kLinkKindSmart;
    EXPECT_EQ(Encoded(record), LinkBlob(items, 5));

    // Kind 1 stores its flags only.
    record.linkKind = kLinkKindFlagsOnly;
    EXPECT_EQ(Encoded(record), LinkBlob(SItem("lk.r1", "") + SItem("am.r1", ""), 3));
    record.locked = 0;
    record.associateMe = 0;
    EXPECT_EQ(Encoded(record), LinkBlob("", 2));
}

TEST_F(LinkRecordsTest, RoundTripKeepsEveryField)
{
    record.locked = 1;
    record.associateMe = 1;
    // Each string is filled to the longest value that must come back uncut: 64 for the key, 31 for
    // the names and 255 for the notes, the most a Pascal length byte can state.
    SetP(record.key, Bytes(64, 'k'));
    SetP(record.searchCriteria, Bytes(31, 's'));
    SetP(record.extractionRecord, Bytes(31, 'e'));
    SetP(record.styleRecord, Bytes(31, 't'));
    SetP(record.note1, Bytes(255, '1'));
    SetP(record.note2, Bytes(255, '2'));
    SetP(record.note3, Bytes(255, '3'));
    SetP(record.ruleName, Bytes(31, 'r'));
    record.auxKeyData = NewHandle(5);
    // The zero byte in the middle and the byte with its high bit set show that the key is handled
    // by its length, not as text that ends at a zero.
    std::memcpy(*record.auxKeyData, "\x01\0\xff\x7f!", 5);

    Ptr blob = nullptr;
    ASSERT_EQ(EncodeLinkRecord(&record, &blob, 0), 0);
    // The fixed items at their widest, the header and the 5-byte key item.
    EXPECT_EQ(GetPtrSize(blob), 1051 + 8 + 5);

    // The target starts with values that differ from the expected ones, so the later zeros must
    // come from the reader. The caller supplies the handle, and the reader resizes it to fit.
    dbLinkRec back{};
    back.readStatus = -1;
    back.linkKind = 2;
    back.auxKeyData = NewHandle(0);
    int32 total = 0;
    int16 kindCode = -1;
    ASSERT_EQ(DecodeLinkRecordBlob(blob, &back, &total, &kindCode, 0), 0);
    DisposePtr(blob);
    // 1051 is the 8-byte header, two flag items of 9, the key item of 73, four name items of 40
    // and three note items of 264. The raw key item adds its 8 fixed bytes and 5 bytes of data.
    EXPECT_EQ(total, 1051 + 8 + 5);
    EXPECT_EQ(kindCode, 1);
    EXPECT_EQ(back.readStatus, 0);
    EXPECT_EQ(back.linkKind, 0);
    EXPECT_EQ(back.locked, 1);
    EXPECT_EQ(back.associateMe, 1);
    EXPECT_EQ(Text(back.key), Text(record.key));
    EXPECT_EQ(Text(back.searchCriteria), Text(record.searchCriteria));
    EXPECT_EQ(Text(back.extractionRecord), Text(record.extractionRecord));
    EXPECT_EQ(Text(back.styleRecord), Text(record.styleRecord));
    EXPECT_EQ(Text(back.note1), Text(record.note1));
    EXPECT_EQ(Text(back.note2), Text(record.note2));
    EXPECT_EQ(Text(back.note3), Text(record.note3));
    EXPECT_EQ(Text(back.ruleName), Text(record.ruleName));
    ASSERT_EQ(GetHandleSize(back.auxKeyData), 5);
    EXPECT_EQ(Bytes(*back.auxKeyData, 5), Bytes("\x01\0\xff\x7f!", 5));
    // The fixture disposes only of record's handle, so this one has to go here or the block count
    // in TearDown is off.
    DisposeHandle(back.auxKeyData);
}

TEST_F(LinkRecordsTest, AuxiliaryKeyOfOneByte)
{
    record.auxKeyData = NewHandle(1);
    **record.auxKeyData = 'x';
    EXPECT_EQ(Encoded(record).size(), 53u);   // not written

    // Stored anyway, it reads back as an empty handle.
    SetHandleSize(record.auxKeyData, 4);
    // The handle is given four bytes beforehand, so a size of 0 afterwards shows that the reader
    // emptied it and did not merely leave it alone.
    ASSERT_EQ(Decode(LinkBlob(RawItem("ak.r1", "q")), &record), 0);
    EXPECT_EQ(GetHandleSize(record.auxKeyData), 0);
}

TEST_F(LinkRecordsTest, AnAuxiliaryKeyThatLeavesNoRoomIsRefused)
{
    // The largest key that fits: the 53 bytes of an empty record, the 8 fixed bytes of the raw
    // item and this data add up to exactly the limit.
    record.auxKeyData = NewHandleClear(kLinkRecordMaxSize - 53 - 8);
    Ptr blob = nullptr;
    ASSERT_EQ(EncodeLinkRecord(&record, &blob, 0), 0);
    EXPECT_EQ(GetPtrSize(blob), kLinkRecordMaxSize);
    DisposePtr(blob);

    // One byte more than fits. The pointer is cleared again because it still holds the disposed
    // block, and the check after the refusal needs it to be null.
    SetHandleSize(record.auxKeyData, kLinkRecordMaxSize - 53 - 7);
    blob = nullptr;
    EXPECT_EQ(EncodeLinkRecord(&record, &blob, 0), kLinkNoMemory);
    EXPECT_EQ(blob, nullptr);
}

TEST_F(LinkRecordsTest, ReaderSkipsTheUnusedItemsAndCutsToWidth)
{
    // The key is cut to 64 characters, but the reader must still step over all 70 to find the next
    // item. The price item at the end is reached only if each skipped item, raw or string, was
    // passed by its stored length.
    const Bytes blob = LinkBlob(SItem("ky.r1", Bytes(70, 'k')) + SItem("ms.r1", "xx") + RawItem("mp.r1", "\x01\x02") +
                                SItem("cn.r1", "") + SItem("er.r1", "Price"));
    ASSERT_EQ(Decode(blob, &record), 0);
    EXPECT_EQ(Text(record.key), Bytes(64, 'k'));
    EXPECT_EQ(Text(record.extractionRecord), "Price");
}

TEST_F(LinkRecordsTest, ReaderClearsTheRecordFirst)
{
    SetP(record.key, "old");
    SetP(record.note3, "old note");
    record.locked = 1;
    record.linkKind = 2;
    record.groupPictureValues[1] = 7;
    ASSERT_EQ(Decode(LinkBlob(SItem("sc.r1", "S")), &record), 0);
    EXPECT_EQ(Text(record.key), "");
    EXPECT_EQ(Text(record.note3), "");
    EXPECT_EQ(record.locked, 0);
    EXPECT_EQ(record.linkKind, 0);
    EXPECT_EQ(Text(record.searchCriteria), "S");
    EXPECT_EQ(record.groupPictureValues[1], 7);   // not part of the stored form
}

TEST_F(LinkRecordsTest, AHeaderOnlyBlobIsAnEmptyRecord)
{
    record.readStatus = -1;
    // The header's code comes back only through this parameter; the record's linkKind stays 0 even
    // for code 2.
    int16 kindCode = 0;
    ASSERT_EQ(Decode(LinkBlob("", 2), &record, &kindCode), 0);
    EXPECT_EQ(kindCode, 2);
    EXPECT_EQ(record.readStatus, 0);
    EXPECT_EQ(record.linkKind, 0);
}

// Blobs the reader must refuse with 95, keeping what it read before.
struct DamagedLink {
    const char* name;
    Bytes bytes;
    // Most cases put an intact key item before the damage, so "K" must survive. The two whose
    // header is already wrong expect an empty key.
    const char* keyRead = "K";
};

class DamagedLinkBlob : public LinkRecordsTest, public ::testing::WithParamInterface<DamagedLink> {};

TEST_P(DamagedLinkBlob, IsRefusedWithinItsBytes)
{
    // A successful read sets this to 0, so a value still at -1 tells the caller that the record is
    // not complete.
    record.readStatus = -1;
    EXPECT_EQ(Decode(GetParam().bytes, &record), kLinkUnknownItem);
    EXPECT_EQ(record.readStatus, -1);
    EXPECT_EQ(Text(record.key), GetParam().keyRead);
}

const Bytes kKeyItem = SItem("ky.r1", "K");

// The damage starts at offset 18, after the header and the 10-byte key item. A zero length would
// never move the reader on, 200 runs past the total, and a string length of 9 does not fit an item
// with one byte left for text. The literals are split after each hex escape because a following e
// or E would be read as another hex digit.
INSTANTIATE_TEST_SUITE_P(
    LinkRecords, DamagedLinkBlob,
    ::testing::Values(
        DamagedLink{"UnknownTag", LinkBlob(kKeyItem + SItem("zz.r1", "?") + SItem("er.r1", "E"))},
        DamagedLink{"ZeroItemLength", LinkBlob(kKeyItem + BE16(0) + "\x05" "er.r1" "\x01" "E")},
        DamagedLink{"ItemShorterThanItsHeader", LinkBlob(kKeyItem + BE16(5) + "\x05" "er.r1" "\x01" "E")},
        DamagedLink{"ItemPastTheTotal", LinkBlob(kKeyItem + BE16(200) + "\x05" "er.r1" "\x01" "E")},
        DamagedLink{"StringPastItsItem", LinkBlob(kKeyItem + BE16(10) + "\x05" "er.r1" "\x09" "E")},
        DamagedLink{"StringItemWithoutLengthByte", LinkBlob(kKeyItem + BE16(8) + "\x05" "er.r1")},
        DamagedLink{"TruncatedItemHeader", LinkBlob(kKeyItem + Bytes(1, '\0'))},
        DamagedLink{"TotalPastTheBlock", BE32(4000) + BE16(1) + BE16(0) + kKeyItem, ""},
        DamagedLink{"ShorterThanItsHeader", Bytes("\0\0\0\x08\0", 5), ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LinkRecordsTest, TableOfItemCodes)
{
    const struct {
        const char* tag;
        int16 code;
    } table[] = {{"ky.r1", 1}, {"sc.r1", 2}, {"er.r1", 3}, {"ms.r1", 4}, {"mp.r1", 5},  {"lk.r1", 6},  {"m1.r1", 7},
                 {"m2.r1", 8}, {"m3.r1", 9}, {"sr.r1", 10}, {"ak.r1", 11}, {"cn.r1", 12}, {"am.r1", 13}, {"rl.r1", 14}};
    for (const auto& row : table) {
        // Only the tag decides the code, so a string item serves here even for tags that are
        // stored raw.
        const Bytes item = SItem(row.tag, "");
        int16 code = -1, found = -1;
        EXPECT_EQ(GetLinkItemCode(reinterpret_cast<const uint8*>(item.data()), &code, &found, 0), 0) << row.tag;
        EXPECT_EQ(code, row.code) << row.tag;
        EXPECT_EQ(found, 1) << row.tag;
    }
    // Tags are compared with case, so KY is not ky. Both outputs must be set to 0 and not left at
    // -1.
    const Bytes unknown = SItem("KY.r1", "");
    int16 code = -1, found = -1;
    EXPECT_EQ(GetLinkItemCode(reinterpret_cast<const uint8*>(unknown.data()), &code, &found, 0), kLinkUnknownItem);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(found, 0);
}

TEST_F(LinkRecordsTest, RawItemsThroughHandles)
{
    Handle h = NewHandle(4);
    std::memcpy(*h, "abcd", 4);
    // The function is given no buffer size, so the caller must provide room for the whole item;
    // the largest one here takes 12 bytes.
    uint8 item[32];
    EXPECT_EQ(LinkHandleToItem("ak.r1", h, nullptr, item), 12);
    EXPECT_EQ(Bytes(reinterpret_cast<char*>(item), 12), RawItem("ak.r1", "abcd"));
    const int32 two = 2;
    // The optional count limits the bytes taken from the handle: 8 + 2 gives 10. Without it the
    // whole handle is used, 8 + 4.
    EXPECT_EQ(LinkHandleToItem("ak.r1", h, &two, item), 10);
    EXPECT_EQ(Bytes(reinterpret_cast<char*>(item), 10), RawItem("ak.r1", "ab"));
    const int32 many = 100;
    EXPECT_EQ(LinkHandleToItem("ak.r1", h, &many, item), 12);   // never more than the handle holds
    EXPECT_EQ(LinkHandleToItem("ak.r1", nullptr, nullptr, item), 0);
    EXPECT_EQ(LinkHandleToItem("ak", h, nullptr, item), 0);

    Handle back = NewHandle(0);
    int32 count = -1;
    int16 status = 0;
    const Bytes stored = RawItem("ak.r1", "xyz");
    // The answer is the length of the whole item, 8 + 3, while count receives the size of the data
    // alone.
    EXPECT_EQ(LinkItemToHandle(reinterpret_cast<const uint8*>(stored.data()), back, &count, &status), 11);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(Bytes(*back, size_t(GetHandleSize(back))), "xyz");

    // A handle that cannot grow.
    SetHandleSize(back, 0);
    // The handle was emptied first, so the 100 bytes need memory that is refused. Refusal is on
    // for this call only, and the outcome is read from the status.
    macmem::FailAllocations(0, -1);
    const Bytes big = RawItem("ak.r1", Bytes(100, 'b'));
    LinkItemToHandle(reinterpret_cast<const uint8*>(big.data()), back, &count, &status);
    macmem::FailAllocations(0, 0);
    EXPECT_EQ(status, kLinkNoMemory);
    DisposeHandle(back);
    DisposeHandle(h);
}

TEST_F(LinkRecordsTest, AnAuxiliaryKeyThatCannotBeReadStopsWith129)
{
    record.auxKeyData = NewHandle(0);
    const Bytes blob = LinkBlob(SItem("ky.r1", "K") + RawItem("ak.r1", Bytes(100, 'a')) + SItem("er.r1", "E"));
    // The block is made before allocations start to fail, so the refusal meets the reader when it
    // grows the key handle.
    Ptr p = NewBlock(blob);
    macmem::FailAllocations(0, -1);
    const int16 status = DecodeLinkRecordBlob(p, &record, nullptr, nullptr, 0);
    macmem::FailAllocations(0, 0);
    DisposePtr(p);
    EXPECT_EQ(status, kLinkNoMemory);
    EXPECT_EQ(Text(record.key), "K");
    // The item after the failed one is not read: the reader stops there and does not go on with a
    // gap in the record.
    EXPECT_EQ(Text(record.extractionRecord), "");
}

TEST_F(LinkRecordsTest, StatusAndArgumentConventions)
{
    Ptr blob = nullptr;
    EXPECT_EQ(EncodeLinkRecord(&record, &blob, 33), 33);
    EXPECT_EQ(blob, nullptr);
    // A null record or a null place for the blob is answered with 0 and nothing is made, so a
    // caller cannot take 0 alone as proof of a blob.
    EXPECT_EQ(EncodeLinkRecord(nullptr, &blob, 0), 0);
    EXPECT_EQ(EncodeLinkRecord(&record, nullptr, 0), 0);
    EXPECT_EQ(blob, nullptr);

    macmem::FailAllocations(0, 1);
    EXPECT_EQ(EncodeLinkRecord(&record, &blob, 0), kLinkNoMemory);
    EXPECT_EQ(blob, nullptr);

    // A status given is answered without reading; the blob is still disposed
    // of when asked.
    SetP(record.key, "kept");
    Ptr stored = NewBlock(LinkBlob(SItem("ky.r1", "new")));
    // The 1 asks for the blob to be disposed of, so the test does not do it. The block count in
    // TearDown shows that it happened on both paths.
    EXPECT_EQ(DecodeLinkRecord(stored, 1, &record, 12), 12);
    EXPECT_EQ(Text(record.key), "kept");
    stored = NewBlock(LinkBlob(SItem("ky.r1", "new")));
    EXPECT_EQ(DecodeLinkRecord(stored, 1, &record, 0), 0);
    EXPECT_EQ(Text(record.key), "new");
}

}  // namespace
