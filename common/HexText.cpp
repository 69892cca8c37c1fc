// Hexadecimal text to bytes (see HexText.h).
#include "common/HexText.h"

#include <string>

#include "platform/mac/MacMemory.h"
#include "platform/sdk/PMString.h"

int16 HexTextToPtr(const PMString& text, Ptr* out)
{
    if (out == nullptr)
        return 1;
    *out = nullptr;
    const std::string bytes = text.GetUTF8String();
    Ptr block = NewPtrClear(Size(bytes.size() / 2));
    if (block == nullptr)
        return 1;
    Size decoded = 0;
    int16 high = -1;
    for (char ch : bytes) {
        const uint8 c = uint8(ch);
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r')
            continue;
        const int16 digit = HexDigitValue(c);
        if (digit < 0) {
            DisposePtr(block);
            return 1;
        }
        if (high < 0) {
            high = digit;
        } else {
            block[decoded++] = char((high << 4) | digit);
            high = -1;
        }
    }
    // A lone last digit is half a byte: no block rather than a silent guess.
    if (high >= 0) {
        DisposePtr(block);
        return 1;
    }
    SetPtrSize(block, decoded);
    *out = block;
    return 0;
}

PMString HexTextOf(const void* bytes, int32 count)
{
    static const char kDigits[] = "0123456789ABCDEF";
    std::string text;
    const auto* p = static_cast<const uint8*>(bytes);
    for (int32 i = 0; p && i < count; ++i) {
        text.push_back(kDigits[p[i] >> 4]);
        text.push_back(kDigits[p[i] & 0xF]);
    }
    return PMString(text.c_str());
}
