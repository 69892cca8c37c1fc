// Base64 decoding (see Base64.h). The result is sized from the input, so any
// length decodes; malformed text gives no result rather than a guess.
#include "engine/shell/Base64.h"

#include <cstdlib>

namespace {

// Turns Base64 text into a newly allocated, zero-terminated buffer, four characters at a time,
// with SextetOf giving each character's value or a negative mark. A null result means bad input or
// no memory, and the reported length is then 0. The caller releases the buffer with std::free.
constexpr int32 kPadding = -2;
constexpr int32 kInvalid = -1;

int32 SextetOf(uint8 c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return c == '=' ? kPadding : kInvalid;
}

}   // namespace

char* Base64Decode(const char* bytes, int32 length, int32* decodedLength)
{
    if (decodedLength)
        *decodedLength = 0;
    // A length of 0 passes and gives an empty text, not null.
    if (!bytes || length < 0 || length % 4 != 0)
        return nullptr;
    // Three bytes per group and the closing zero: 8 characters need at most 7 bytes.
    char* result = static_cast<char*>(std::malloc(size_t(length) / 4 * 3 + 1));
    if (!result)
        return nullptr;

    const uint8* text = reinterpret_cast<const uint8*>(bytes);
    int32 written = 0;
    for (int32 group = 0; group < length; group += 4) {
        int32 sextets[4];
        for (int32 k = 0; k < 4; ++k)
            sextets[k] = SextetOf(text[group + k]);
        // "=" only closes a group: "xx==" or "xxx=".
        const bool malformed = sextets[0] < 0 || sextets[1] < 0 || sextets[2] == kInvalid ||
                               sextets[3] == kInvalid || (sextets[2] == kPadding && sextets[3] != kPadding);
        if (malformed) {
            std::free(result);
            return nullptr;
        }
        // For "TWE=" the values 19 and 22 give 'M' from the top eight bits; adding 4 << 6 gives
        // 'a', and the padding ends the group after two bytes.
        uint32 bits = uint32(sextets[0]) << 18 | uint32(sextets[1]) << 12;
        result[written++] = char(bits >> 16);
        if (sextets[2] == kPadding)
            continue;
        bits |= uint32(sextets[2]) << 6;
        result[written++] = char(bits >> 8 & 0xFF);
        if (sextets[3] == kPadding)
            continue;
        bits |= uint32(sextets[3]);
        result[written++] = char(bits & 0xFF);
    }
    result[written] = 0;
    if (decodedLength)
        *decodedLength = written;
    return result;
}
