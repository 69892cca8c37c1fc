// Classic Mac OS scalar and string types, as the plug-ins were written against them.
// Stand-in for the platform's CoreServices types; sizes match the original ABI
// where stored records depend on them (Str255 is 256 bytes, OSErr is 16 bits).
#pragma once

#include <cstddef>
#include <cstdint>

using SInt8 = int8_t;
using UInt8 = uint8_t;
using SInt16 = int16_t;
using UInt16 = uint16_t;
using SInt32 = int32_t;
using UInt32 = uint32_t;
using SInt64 = int64_t;
using UInt64 = uint64_t;

using OSErr = SInt16;
using OSStatus = SInt32;
using OSType = UInt32;
using Boolean = unsigned char;
using Size = long;
using Ptr = char*;
using Handle = char**;
using StringPtr = unsigned char*;
using ConstStringPtr = const unsigned char*;
using ConstStr255Param = const unsigned char*;

using Str255 = unsigned char[256];
using Str63 = unsigned char[64];
using Str32 = unsigned char[33];
using Str31 = unsigned char[32];
using Str15 = unsigned char[16];
using Str7 = unsigned char[8];

enum : OSErr {
    noErr = 0,
    eofErr = -39,
    fnfErr = -43,
    memFullErr = -108,
    nilHandleErr = -109,
    memWZErr = -111,
};

// Four-character code: the first character is the most significant byte.
constexpr UInt32 FourCC(const char (&s)[5])
{
    return (UInt32(UInt8(s[0])) << 24) | (UInt32(UInt8(s[1])) << 16) |
           (UInt32(UInt8(s[2])) << 8) | UInt32(UInt8(s[3]));
}
