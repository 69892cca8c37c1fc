// Index-table buffer sizes pass through the byte-order identity unchanged,
// whatever the width named.
#include <gtest/gtest.h>

#include <climits>

#include "engine/reports/ByteOrder.h"

TEST(BlockSizeIdentity, KeepsEveryTableLength)
{
    for (int32 width : {1, 8})
        for (int32 value : {0, 1, 0x0102, 0x01020304, -1, INT32_MIN, INT32_MAX})
            EXPECT_EQ(BlockSizeIdentity(value, width), value) << value << " width " << width;
}
