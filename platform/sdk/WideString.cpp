// WideString conversions.
#include "WideString.h"

#include <cstring>

#include "TextEncoding.h"

void WideString::SetCString(const char* s, int32 len, int32)
{
    size_t n = !s ? 0 : len < 0 ? std::strlen(s) : size_t(len);
    fText = TextEncoding::MacRomanToUTF16(s, n);
}

void WideString::SetUTF8String(const std::string& s) { fText = TextEncoding::UTF8ToUTF16(s); }

std::string WideString::GetUTF8String() const { return TextEncoding::UTF16ToUTF8(fText); }
