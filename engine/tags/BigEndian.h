// Big-endian reads and writes of the stored records (keyed blobs, link
// records, the job slug), whatever the processor's byte order. Callers check
// that the bytes lie inside their block before they call these.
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
