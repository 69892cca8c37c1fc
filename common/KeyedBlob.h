// The keyedBlob container: one Memory Manager block of tagged items in which
// a plug-in keeps the small records of one page item or one document. Every
// deliverable that stores such records compiles this in (the engine's stores
// in engine/tags/, the keyed-record store of KeyedRecordStore.h).
//
// Design notes. A keyedBlob (every integer big-endian):
//
//     +0  uint32 total    bytes of all items after this header
//     +4  uint32 version  1 when created; never examined when read
//     +8  items, back to back:  uint32 length L | uint32 tag | L data bytes
//
//  - A block is well formed exactly when its pointer size is total + 8 and
//    its items, walked from the first, end exactly at total: no item header
//    or item data reaches past the end. Anything else is damaged: it reads as
//    empty, and the next write discards it whole and starts a new block.
//    Every length read from a block is checked against the block before it is
//    used, so no walk leaves the block.
//  - A tag occurs at most once; writing an item removes the old one and
//    appends the new one at the end. An empty block is {0, 1}.
#pragma once

#include "platform/mac/MacTypes.h"
#include "platform/sdk/K2Types.h"

constexpr int32 kKeyedBlobHeaderSize = 8;
constexpr int32 kKeyedBlobItemHeaderSize = 8;
constexpr uint32 kKeyedBlobVersion = 1;

// ---- The container ------------------------------------------------------------
// Both answer 1 for success and 0 for failure.

// 1 when the block is a well-formed keyedBlob (see the design notes).
int16 IsWellFormedBlob(Ptr block);
// Looks the tag up (the block may be null). dataOut, when given, receives a
// new pointer holding a copy of the item's data (of size 0 for an empty
// item); lengthOut, when given, the item's length. Answers 1 when the item
// exists and the copy, when asked for, could be made.
int16 FindBlobItem(Ptr block, uint32 tag, Ptr* dataOut, int32* lengthOut);
// Looks the tag up and answers the item's data where it lies in the block
// and its length, without a copy: valid while the block is neither changed
// nor freed.
int16 LocateBlobItem(Ptr block, uint32 tag, const uint8** dataOut, int32* lengthOut);
// Removes the tag's item from *block (a missing or damaged block is replaced
// by an empty one) and, when data is not null, appends a new item of length
// bytes copied from data. *block may be replaced by a larger block. The
// caller keeps data. 0 when memory is short (the deletion then stays done)
// or length is negative or too large for a block.
int16 PutBlobItem(Ptr* block, uint32 tag, const void* data, int32 length);

