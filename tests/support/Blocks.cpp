// Blocks and keyed blobs as bytes (see Blocks.h).
#include "tests/support/Blocks.h"

#include <cstring>

#include "platform/mac/MacMemory.h"

namespace test_support {

// Copies strings into Memory Manager blocks and back, and packs tagged items into big-endian
// blobs, so callers can compare plain strings.
Ptr NewBlockWith(const void* bytes, size_t size)
{
    Ptr p = NewPtr(Size(size));
    // With size zero nothing is copied, so bytes is not read.
    if (p && size > 0)
        std::memcpy(p, bytes, size);
    return p;
}

std::string BlockBytes(Ptr block) { return block ? std::string(block, size_t(GetPtrSize(block))) : std::string(); }

std::string TakeBlock(Ptr block)
{
    if (!block)
        return "<none>";
    std::string bytes = BlockBytes(block);
    DisposePtr(block);
    return bytes;
}

std::string BigEndian32(uint32 v) { return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; }

std::string KeyedBlobItem(const std::string& tag, const std::string& data)
{
    return BigEndian32(uint32(data.size())) + tag + data;
}

// The total leaves out the eight header bytes: one item with three data bytes gives 4 + 4 + 3 =
// 11.
std::string KeyedBlobOf(const std::string& items) { return BigEndian32(uint32(items.size())) + BigEndian32(1) + items; }

}   // namespace test_support
