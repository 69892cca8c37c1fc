// Pascal strings in tests: a length byte, then at most 255 bytes of text.
// Made from text for the calls that take one, set into a record's fields,
// and read back as text.
#pragma once

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/mac/MacTypes.h"
#include "platform/sdk/K2Types.h"

namespace test_support {

// Writes `text` as a Pascal string at `out`, cut to fit `capacity` bytes
// with the length byte.
inline void SetP(StringPtr out, const std::string& text, size_t capacity = sizeof(Str255))
{
    const size_t n = std::min({text.size(), capacity - 1, size_t(255)});
    out[0] = uint8(n);
    std::memcpy(out + 1, text.data(), n);
}

// A Pascal string held by value.
struct P {
    explicit P(const std::string& text) { SetP(bytes, text); }
    operator StringPtr() { return bytes; }
    operator ConstStringPtr() const { return bytes; }
    Str255 bytes = {0};
};

// The text of a Pascal string; empty for null.
inline std::string Text(ConstStringPtr p)
{
    return p ? std::string(reinterpret_cast<const char*>(p + 1), p[0]) : std::string();
}

}   // namespace test_support
