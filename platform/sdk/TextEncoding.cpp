// Text conversions: UTF-8, UTF-16 and Mac Roman. Mac Roman is a fixed table of
// its upper 128 bytes (the lower half is ASCII), so no locale or converter
// state is involved. The table is the platform's own current mapping (0xC6 is
// U+2206 INCREMENT, 0xF0 the private-use U+F8FF, 0xDB the euro sign).
#include "TextEncoding.h"

#include <algorithm>
#include <array>
#include <utility>

namespace TextEncoding {

namespace {

constexpr char16_t kReplacement = 0xFFFD;

constexpr char16_t kMacRomanHigh[128] = {
    0x00C4, 0x00C5, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC, 0x00E1,   // 80
    0x00E0, 0x00E2, 0x00E4, 0x00E3, 0x00E5, 0x00E7, 0x00E9, 0x00E8,   // 88
    0x00EA, 0x00EB, 0x00ED, 0x00EC, 0x00EE, 0x00EF, 0x00F1, 0x00F3,   // 90
    0x00F2, 0x00F4, 0x00F6, 0x00F5, 0x00FA, 0x00F9, 0x00FB, 0x00FC,   // 98
    0x2020, 0x00B0, 0x00A2, 0x00A3, 0x00A7, 0x2022, 0x00B6, 0x00DF,   // A0
    0x00AE, 0x00A9, 0x2122, 0x00B4, 0x00A8, 0x2260, 0x00C6, 0x00D8,   // A8
    0x221E, 0x00B1, 0x2264, 0x2265, 0x00A5, 0x00B5, 0x2202, 0x2211,   // B0
    0x220F, 0x03C0, 0x222B, 0x00AA, 0x00BA, 0x03A9, 0x00E6, 0x00F8,   // B8
    0x00BF, 0x00A1, 0x00AC, 0x221A, 0x0192, 0x2248, 0x2206, 0x00AB,   // C0
    0x00BB, 0x2026, 0x00A0, 0x00C0, 0x00C3, 0x00D5, 0x0152, 0x0153,   // C8
    0x2013, 0x2014, 0x201C, 0x201D, 0x2018, 0x2019, 0x00F7, 0x25CA,   // D0
    0x00FF, 0x0178, 0x2044, 0x20AC, 0x2039, 0x203A, 0xFB01, 0xFB02,   // D8
    0x2021, 0x00B7, 0x201A, 0x201E, 0x2030, 0x00C2, 0x00CA, 0x00C1,   // E0
    0x00CB, 0x00C8, 0x00CD, 0x00CE, 0x00CF, 0x00CC, 0x00D3, 0x00D4,   // E8
    0xF8FF, 0x00D2, 0x00DA, 0x00DB, 0x00D9, 0x0131, 0x02C6, 0x02DC,   // F0
    0x00AF, 0x02D8, 0x02D9, 0x02DA, 0x00B8, 0x02DD, 0x02DB, 0x02C7,   // F8
};

// Older converters (the C library's among them) read 0xC6 as Greek capital
// delta and 0xF0 as another private-use character; both are taken back.
constexpr std::pair<char16_t, unsigned char> kMacRomanAliases[] = {{0x0394, 0xC6}, {0xE01E, 0xF0}};

// (Unicode, byte) sorted by Unicode, for the way back.
const std::array<std::pair<char16_t, unsigned char>, 130>& ReverseTable()
{
    static const auto table = [] {
        std::array<std::pair<char16_t, unsigned char>, 130> t{};
        for (int i = 0; i < 128; ++i)
            t[size_t(i)] = {kMacRomanHigh[i], static_cast<unsigned char>(0x80 + i)};
        t[128] = kMacRomanAliases[0];
        t[129] = kMacRomanAliases[1];
        std::sort(t.begin(), t.end());
        return t;
    }();
    return table;
}

void AppendUTF16(std::u16string& out, char32_t cp)
{
    if (cp < 0x10000) {
        out.push_back(char16_t(cp));
    } else {
        cp -= 0x10000;
        out.push_back(char16_t(0xD800 + (cp >> 10)));
        out.push_back(char16_t(0xDC00 + (cp & 0x3FF)));
    }
}

// Reads one code point at s[i] (i < n), surrogate pairs joined; a lone
// surrogate answers U+FFFD. Advances i.
char32_t NextCodePoint(const char16_t* s, size_t n, size_t& i)
{
    char16_t c = s[i++];
    if (c >= 0xD800 && c <= 0xDBFF) {
        if (i < n && s[i] >= 0xDC00 && s[i] <= 0xDFFF) {
            char32_t cp = 0x10000 + ((char32_t(c) - 0xD800) << 10) + (char32_t(s[i]) - 0xDC00);
            ++i;
            return cp;
        }
        return kReplacement;
    }
    if (c >= 0xDC00 && c <= 0xDFFF)
        return kReplacement;
    return c;
}

}  // namespace

std::u16string UTF8ToUTF16(const char* str, size_t n)
{
    std::u16string out;
    if (!str)
        return out;
    const auto* s = reinterpret_cast<const unsigned char*>(str);
    out.reserve(n);
    size_t i = 0;
    while (i < n) {
        unsigned char c = s[i];
        if (c < 0x80) {
            out.push_back(c);
            ++i;
            continue;
        }
        int need;
        char32_t cp;
        unsigned char lo = 0x80, hi = 0xBF;   // bounds of the second byte
        if (c >= 0xC2 && c <= 0xDF) {
            need = 1;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            need = 2;
            cp = c & 0x0F;
            if (c == 0xE0)
                lo = 0xA0;   // no overlong forms
            else if (c == 0xED)
                hi = 0x9F;   // no surrogates
        } else if (c >= 0xF0 && c <= 0xF4) {
            need = 3;
            cp = c & 0x07;
            if (c == 0xF0)
                lo = 0x90;
            else if (c == 0xF4)
                hi = 0x8F;   // nothing past U+10FFFF
        } else {
            out.push_back(kReplacement);
            ++i;
            continue;
        }
        // A bad sequence becomes one U+FFFD covering its lead byte and the
        // valid continuation bytes before the fault.
        int k = 1;
        for (; k <= need; ++k) {
            if (i + size_t(k) >= n)
                break;
            unsigned char b = s[i + size_t(k)];
            if (b < (k == 1 ? lo : 0x80) || b > (k == 1 ? hi : 0xBF))
                break;
            cp = (cp << 6) | (b & 0x3F);
        }
        if (k <= need) {
            out.push_back(kReplacement);
            i += size_t(k);
            continue;
        }
        AppendUTF16(out, cp);
        i += size_t(need) + 1;
    }
    return out;
}

std::string UTF16ToUTF8(const char16_t* s, size_t n)
{
    std::string out;
    if (!s)
        return out;
    out.reserve(n);
    size_t i = 0;
    while (i < n) {
        char32_t cp = NextCodePoint(s, n, i);
        if (cp < 0x80) {
            out.push_back(char(cp));
        } else if (cp < 0x800) {
            out.push_back(char(0xC0 | (cp >> 6)));
            out.push_back(char(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(char(0xE0 | (cp >> 12)));
            out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(char(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(char(0xF0 | (cp >> 18)));
            out.push_back(char(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(char(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

size_t UTF8Length(const char16_t* s, size_t n)
{
    size_t len = 0, i = 0;
    while (s && i < n) {
        char32_t cp = NextCodePoint(s, n, i);
        len += cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4;
    }
    return len;
}

char16_t MacRomanToUnicode(unsigned char c) { return c < 0x80 ? char16_t(c) : kMacRomanHigh[c - 0x80]; }

int MacRomanFromUnicode(char32_t c)
{
    if (c < 0x80)
        return int(c);
    if (c > 0xFFFF)
        return -1;
    const auto& t = ReverseTable();
    auto it = std::lower_bound(t.begin(), t.end(), std::pair<char16_t, unsigned char>(char16_t(c), 0));
    return it != t.end() && it->first == c ? it->second : -1;
}

std::u16string MacRomanToUTF16(const char* s, size_t n)
{
    std::u16string out;
    if (!s)
        return out;
    out.resize(n);
    for (size_t i = 0; i < n; ++i)
        out[i] = MacRomanToUnicode(static_cast<unsigned char>(s[i]));
    return out;
}

std::string UTF16ToMacRoman(const char16_t* s, size_t n)
{
    std::string out;
    if (!s)
        return out;
    out.reserve(n);
    size_t i = 0;
    while (i < n) {
        int b = MacRomanFromUnicode(NextCodePoint(s, n, i));   // a pair gives one '?'
        out.push_back(b < 0 ? '?' : char(b));
    }
    return out;
}

}  // namespace TextEncoding
