// Byte-order services (see ByteOrder.h).
#include "engine/reports/ByteOrder.h"

int32 SwapInt16Identity(int32 value, int32 /*width*/) { return value; }
