// Bytes for tests of the model and its stores: Memory Manager blocks made
// from and read back into bytes, and keyed blobs as the model stores them
// (a big-endian total, a version 1, then items of length, four-character
// tag and data).
#pragma once

#include <cstddef>
#include <string>

#include "platform/mac/MacTypes.h"
#include "platform/sdk/K2Types.h"

namespace test_support {

// A new block holding the bytes (null when the allocation fails).
Ptr NewBlockWith(const void* bytes, size_t size);
// A new block holding the bytes (null when the allocation fails).
inline Ptr NewBlock(const std::string& bytes) { return NewBlockWith(bytes.data(), bytes.size()); }
// A copy of the block's bytes; empty for null.
std::string BlockBytes(Ptr block);
// The bytes of a block that the caller hands over ("<none>" for null).
std::string TakeBlock(Ptr block);
// The first `length` bytes of a block; empty for null.
inline std::string BlockText(Ptr block, int32 length)
{
    return block ? std::string(block, size_t(length)) : std::string();
}

std::string BigEndian32(uint32 v);
// One item: its data's length, the tag, the data.
std::string KeyedBlobItem(const std::string& tag, const std::string& data);
// A well-formed keyed blob around items already joined.
std::string KeyedBlobOf(const std::string& items);

}   // namespace test_support
