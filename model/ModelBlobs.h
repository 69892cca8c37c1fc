// Helpers of the model plug-in for the blocks it stores: the test of a
// keyed blob for an item tag, hexadecimal text of a block, and the streaming
// of a counted block. Stored blocks come from documents that customers
// send, so every length read from one is checked before it is used.
#pragma once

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

// The bytes left to read in a stream; -1 when it cannot tell.
int64 StreamBytesLeft(IPMStream* s);

// Streams a block as an int32 length and that many bytes. Writing: the
// length of *block, or noneLength without one. Reading: *block (disposed of
// first) becomes a new block of the stored bytes, or null for noneLength (so
// a state read back is the state written: a roll-back or a reopened file
// gives no block where there was none); a
// length that is negative (other than noneLength) or larger than the bytes
// left, or a block that cannot be allocated, leaves null and the stream in
// an error state. Answers the length transferred (noneLength on failure).
int32 XferCountedBlock(IPMStream* s, Ptr* block, int32 noneLength);

// The item that carries a page item's adornments: the frame itself, or for
// an inline or anchored frame the first frame of the story that holds it
// (its column when that frame has no parent); the null reference for an
// item that is not a frame, or whose holder's story has no frame.
UIDRef GetAdornmentOwner(const UIDRef& item);

}  // namespace slugtags
