// Streaming of a counted Memory Manager block: an int32 length, then that many
// bytes, through the host stream. Every persistent family of the per-plug-in
// skeleton stores its blob this way. The bytes come from documents and
// workspaces that customers send, so a length read back is checked before a
// block is made for it: a negative length (other than the "no blob" mark the
// caller names) or one larger than the bytes the stream still holds is
// refused, the stream is left in an error state and no block is held.
#pragma once

#include "platform/mac/MacTypes.h"
#include "platform/sdk/K2Types.h"

class IPMStream;

// The bytes left to read in a stream; -1 when it cannot tell.
int64 StreamBytesLeft(IPMStream* s);

// Writing: the length of *block (noneLength without one), then its bytes.
// Reading: *block (disposed of first) becomes a new block of the stored
// bytes, or null when the stored length is noneLength; a refused length, a
// block that cannot be allocated or a short stream leave null and the stream
// in an error state. Answers the length transferred (noneLength on failure).
int32 XferCountedBlock(IPMStream* s, Ptr* block, int32 noneLength);
