// The keyedBlob container (see KeyedBlob.h): checking a block, finding an
// item, replacing or deleting one.
#include "common/KeyedBlob.h"

#include <cstring>
#include <limits>

#include "common/BigEndian.h"
#include "platform/mac/MacMemory.h"

namespace {

// The largest block the container makes: its sizes must stay int32 lengths.
constexpr uint64 kMaxBlobSize = uint64(std::numeric_limits<int32>::max());

// The items of a well-formed block.
struct BlobItems {
    uint8* bytes = nullptr;   // the first item
    uint32 total = 0;
};

// Fills items and answers true when the block is well formed: its size is
// total + 8 and its items tile the total exactly.
bool ReadItems(Ptr block, BlobItems* items)
{
    if (!block)
        return false;
    const Size size = GetPtrSize(block);
    if (size < kKeyedBlobHeaderSize)
        return false;
    const uint32 total = ReadBE32(block);
    if (uint64(total) + kKeyedBlobHeaderSize != uint64(size))
        return false;
    uint8* first = reinterpret_cast<uint8*>(block) + kKeyedBlobHeaderSize;
    uint32 offset = 0;
    while (offset < total) {
        const uint32 room = total - offset;
        if (room < uint32(kKeyedBlobItemHeaderSize))
            return false;
        const uint32 length = ReadBE32(first + offset);
        if (length > room - kKeyedBlobItemHeaderSize)
            return false;
        offset += kKeyedBlobItemHeaderSize + length;
    }
    items->bytes = first;
    items->total = total;
    return true;
}

// The offset of the tag's item among the items, or -1. The items are well
// formed, so every header read lies inside them.
int64 Locate(const BlobItems& items, uint32 tag)
{
    uint32 offset = 0;
    while (offset < items.total) {
        if (ReadBE32(items.bytes + offset + 4) == tag)
            return offset;
        offset += kKeyedBlobItemHeaderSize + ReadBE32(items.bytes + offset);
    }
    return -1;
}

Ptr NewEmptyBlob()
{
    Ptr block = NewPtr(kKeyedBlobHeaderSize);
    if (block) {
        WriteBE32(block, 0);
        WriteBE32(block + 4, kKeyedBlobVersion);
    }
    return block;
}

}  // namespace

int16 IsWellFormedBlob(Ptr block)
{
    BlobItems items;
    return ReadItems(block, &items) ? 1 : 0;
}

int16 LocateBlobItem(Ptr block, uint32 tag, const uint8** dataOut, int32* lengthOut)
{
    BlobItems items;
    if (!ReadItems(block, &items))
        return 0;
    const int64 offset = Locate(items, tag);
    if (offset < 0)
        return 0;
    const uint8* item = items.bytes + offset;
    if (dataOut)
        *dataOut = item + kKeyedBlobItemHeaderSize;
    if (lengthOut)
        *lengthOut = int32(ReadBE32(item));
    return 1;
}

int16 FindBlobItem(Ptr block, uint32 tag, Ptr* dataOut, int32* lengthOut)
{
    const uint8* data = nullptr;
    int32 length = 0;
    if (!LocateBlobItem(block, tag, &data, &length))
        return 0;
    if (dataOut) {
        Ptr copy = NewPtr(Size(length));
        if (!copy)
            return 0;
        std::memcpy(copy, data, size_t(length));
        *dataOut = copy;
    }
    if (lengthOut)
        *lengthOut = length;
    return 1;
}

int16 PutBlobItem(Ptr* block, uint32 tag, const void* data, int32 length)
{
    if (!block)
        return 0;
    if (data && (length < 0 || uint64(length) > kMaxBlobSize))
        return 0;

    BlobItems items;
    const bool wellFormed = *block && ReadItems(*block, &items);
    // A length that could never fit is refused before anything changes.
    if (data && uint64(wellFormed ? items.total : 0) + uint64(length) + kKeyedBlobHeaderSize +
                        kKeyedBlobItemHeaderSize > kMaxBlobSize)
        return 0;
    if (*block && !wellFormed) {
        DisposePtr(*block);
        *block = nullptr;
    }
    if (!*block) {
        *block = NewEmptyBlob();
        if (!*block)
            return 0;
        ReadItems(*block, &items);
    }

    const int64 found = Locate(items, tag);
    if (found >= 0) {
        uint8* item = items.bytes + found;
        const uint32 itemSize = kKeyedBlobItemHeaderSize + ReadBE32(item);
        const uint32 after = items.total - uint32(found) - itemSize;
        std::memmove(item, item + itemSize, after);
        items.total -= itemSize;
        WriteBE32(*block, items.total);
        SetPtrSize(*block, Size(items.total) + kKeyedBlobHeaderSize);
    }
    if (!data)
        return 1;

    const uint64 newSize = uint64(items.total) + uint64(length) + kKeyedBlobHeaderSize + kKeyedBlobItemHeaderSize;
    if (newSize > kMaxBlobSize)
        return 0;
    Ptr grown = NewPtr(Size(newSize));
    if (!grown)
        return 0;
    std::memcpy(grown, *block, size_t(items.total) + kKeyedBlobHeaderSize);
    uint8* item = reinterpret_cast<uint8*>(grown) + kKeyedBlobHeaderSize + items.total;
    WriteBE32(item, uint32(length));
    WriteBE32(item + 4, tag);
    if (length > 0)
        std::memcpy(item + kKeyedBlobItemHeaderSize, data, size_t(length));
    WriteBE32(grown, items.total + kKeyedBlobItemHeaderSize + uint32(length));
    DisposePtr(*block);
    *block = grown;
    return 1;
}

