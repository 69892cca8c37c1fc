// Byte swaps of the stored big-endian fields, by their bytes.
#include "common/BigEndian.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(BigEndian, SwapsReverseTheBytes)
{
    EXPECT_EQ(SwapInt16(int16_t(0x0102)), int16_t(0x0201));
    EXPECT_EQ(SwapInt16(int16_t(0x80FF)), int16_t(0xFF80));
    EXPECT_EQ(SwapInt32(0x01020304), 0x04030201);
    EXPECT_EQ(SwapInt32(int32_t(0xFF000080)), int32_t(0x800000FF));

    // A value stored big-endian reads back through the swap on this processor.
    const uint8_t stored[4] = {0x01, 0x02, 0x03, 0x04};
    int32_t raw = 0;
    std::memcpy(&raw, stored, sizeof raw);
    EXPECT_EQ(uint32_t(SwapInt32(raw)), ReadBE32(stored));
    int16_t raw16 = 0;
    std::memcpy(&raw16, stored, sizeof raw16);
    EXPECT_EQ(uint16_t(SwapInt16(raw16)), ReadBE16(stored));
}
