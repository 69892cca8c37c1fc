// Byte-order services (see ByteOrder.h).
#include "engine/reports/ByteOrder.h"

int32 BlockSizeIdentity(int32 value, int32 /*width*/) { return value; }
