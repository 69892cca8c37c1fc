// Conversions between the host's text forms: UTF-16 (PMString's storage),
// UTF-8 (paths, data, the document file) and Mac Roman (the platform 8-bit
// encoding). Invalid UTF-8 becomes U+FFFD, one per bad sequence; unpaired
// surrogates become U+FFFD on the way to UTF-8; characters without a Mac Roman
// form become '?'. No conversion reads outside the given range.
#pragma once

#include <cstddef>
#include <string>

namespace TextEncoding {
std::u16string UTF8ToUTF16(const char* s, size_t n);
std::string UTF16ToUTF8(const char16_t* s, size_t n);
size_t UTF8Length(const char16_t* s, size_t n);   // bytes UTF16ToUTF8 would answer

std::u16string MacRomanToUTF16(const char* s, size_t n);
std::string UTF16ToMacRoman(const char16_t* s, size_t n);
char16_t MacRomanToUnicode(unsigned char c);
int MacRomanFromUnicode(char32_t c);   // the byte, or -1 when there is none

inline std::u16string UTF8ToUTF16(const std::string& s) { return UTF8ToUTF16(s.data(), s.size()); }
inline std::string UTF16ToUTF8(const std::u16string& s) { return UTF16ToUTF8(s.data(), s.size()); }
}
