// Big-endian reads and writes of the stored records (keyed blobs, link
// records, the job slug), whatever the processor's byte order. Callers check
// that the bytes lie inside their block before they call these. SwapInt16
// and SwapInt32 turn a value read in the other order around.
#pragma once

#include <cstdint>

inline uint16_t ReadBE16(const void* p)
{
    const auto* b = static_cast<const uint8_t*>(p);
    return uint16_t((uint16_t(b[0]) << 8) | b[1]);
}

inline uint32_t ReadBE32(const void* p)
{
    const auto* b = static_cast<const uint8_t*>(p);
    return (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | uint32_t(b[3]);
}

inline void WriteBE16(void* p, uint16_t v)
{
    auto* b = static_cast<uint8_t*>(p);
    b[0] = uint8_t(v >> 8);
    b[1] = uint8_t(v);
}

inline void WriteBE32(void* p, uint32_t v)
{
    auto* b = static_cast<uint8_t*>(p);
    b[0] = uint8_t(v >> 24);
    b[1] = uint8_t(v >> 16);
    b[2] = uint8_t(v >> 8);
    b[3] = uint8_t(v);
}

inline int16_t SwapInt16(int16_t v)
{
    const auto u = uint16_t(v);
    return int16_t(uint16_t((u << 8) | (u >> 8)));
}

inline int32_t SwapInt32(int32_t v)
{
    const auto u = uint32_t(v);
    return int32_t((u << 24) | ((u << 8) & 0x00FF0000u) | ((u >> 8) & 0x0000FF00u) | (u >> 24));
}
