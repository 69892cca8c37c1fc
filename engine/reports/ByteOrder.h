// Byte-order services of the stored formats. Index files are memory images
// in the processor's own order, so the size of an index table's cache buffer
// needs no conversion: the loaders pass each table's byte length through the
// identity below, which keeps every buffer exactly its table's length.
#pragma once

#include "platform/sdk/K2Types.h"

// Answers the value unchanged; the width (1 or 8) is not read.
int32 BlockSizeIdentity(int32 value, int32 width);
