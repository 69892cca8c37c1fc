// Helpers of the model plug-in for the blocks it stores: the test of a
// keyed blob for an item tag, hexadecimal text of a block, and the streaming
// of a counted block. Stored blocks come from documents that customers
// send, so every length read from one is checked before it is used.
#pragma once

#include "common/BlockStream.h"
#include "platform/mac/MacTypes.h"
#include "platform/sdk/PMString.h"
#include "platform/sdk/UIDRef.h"

class IPMStream;

namespace slugtags {

// 1 when the block is a well-formed keyed blob holding an item with the tag
// (a copy of its data then goes to *dataOut and/or its length to
// *lengthOut, when given); 0 when the block is null or damaged, lacks the
// tag, or the copy cannot be allocated.
int16 FindBlobItem(Ptr block, uint32 tag, Ptr* dataOut, int32* lengthOut);

// Two upper-case hexadecimal digits per byte, high half first.
PMString HexTextOf(const void* bytes, int32 count);
PMString HexTextOfBlock(Ptr block);   // empty for null

// A new block holding a copy of count bytes (count 0 gives an empty block);
// null when memory is short.
Ptr CopyToNewBlock(const void* bytes, int32 count);

// Makes block the held one in place of *held (disposed of unless it is the
// same block), with *size its length (0 for null).
void TakeBlock(Ptr* held, int32* size, Ptr block);

// Counted blocks go through the one helper of common/ (BlockStream.h).
using ::StreamBytesLeft;
using ::XferCountedBlock;

// The item that carries a page item's adornments: the frame itself, or for
// an inline or anchored frame the first frame of the story that holds it
// (its column when that frame has no parent); the null reference for an
// item that is not a frame, or whose holder's story has no frame.
UIDRef GetAdornmentOwner(const UIDRef& item);

}  // namespace slugtags
