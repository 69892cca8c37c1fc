// Text conversions: the Mac Roman table against the system's converter, and
// UTF-8 decoding of bad input without reading past the given length.
#include <gtest/gtest.h>

#include <iconv.h>

#include <string>

#include "platform/sdk/TextEncoding.h"

namespace {

using namespace TextEncoding;

// What the C library's "MACINTOSH" converter makes of one byte, as UTF-16.
std::u16string IconvMacRoman(unsigned char byte)
{
    iconv_t cd = iconv_open("UTF-16LE", "MACINTOSH");
    if (cd == iconv_t(-1))
        return {};
    char in[1] = {char(byte)};
    char out[8] = {};
    char* ip = in;
    char* op = out;
    size_t il = 1, ol = sizeof out;
    size_t r = iconv(cd, &ip, &il, &op, &ol);
    iconv_close(cd);
    if (r == size_t(-1))
        return {};
    std::u16string s;
    for (char* p = out; p + 1 < op; p += 2)
        s.push_back(char16_t(uint8_t(p[0]) | (uint8_t(p[1]) << 8)));
    return s;
}

TEST(MacRoman, TableMatchesTheSystemConverter)
{
    if (IconvMacRoman('A').empty())
        GTEST_SKIP() << "no MACINTOSH converter";
    for (int b = 0; b < 256; ++b) {
        std::u16string sys = IconvMacRoman(uint8_t(b));
        ASSERT_EQ(sys.size(), 1u) << "byte " << b;
        if (b == 0xC6 || b == 0xF0) {
            // The C library keeps an older reading of these two; it still maps back.
            EXPECT_EQ(MacRomanFromUnicode(sys[0]), b) << "byte " << b;
            continue;
        }
        EXPECT_EQ(int(MacRomanToUnicode(uint8_t(b))), int(sys[0])) << "byte " << b;
    }
    EXPECT_EQ(MacRomanToUnicode(0xC6), u'\u2206');
    EXPECT_EQ(MacRomanToUnicode(0xF0), char16_t(0xF8FF));
}

TEST(MacRoman, EveryByteRoundTrips)
{
    std::string all;
    for (int b = 0; b < 256; ++b)
        all.push_back(char(b));
    std::u16string u = MacRomanToUTF16(all.data(), all.size());
    ASSERT_EQ(u.size(), 256u);
    EXPECT_EQ(UTF16ToMacRoman(u.data(), u.size()), all);
    EXPECT_EQ(u[0xA8], u'\u00AE');   // registered sign
    EXPECT_EQ(u[0xCA], u'\u00A0');   // no-break space
    EXPECT_EQ(u[0xDB], u'\u20AC');   // euro sign
}

TEST(MacRoman, CharactersWithoutAFormBecomeQuestionMarks)
{
    std::u16string u = u"a\u65E5\U0001F600\u00FEb";   // CJK, an astral emoji (one '?'), thorn
    EXPECT_EQ(UTF16ToMacRoman(u.data(), u.size()), "a???b");
    EXPECT_EQ(MacRomanFromUnicode(0x1F600), -1);
    EXPECT_EQ(MacRomanFromUnicode(0x00E9), 0x8E);
}

TEST(UTF8, AstralCharactersBecomeSurrogatePairsAndBack)
{
    const std::string s = "a\xF0\x9F\x98\x80\xE2\x82\xAC\xC3\xA9z";   // a 😀 € é z
    std::u16string u = UTF8ToUTF16(s);
    EXPECT_EQ(u, u"a\U0001F600\u20ACéz");
    EXPECT_EQ(u.size(), 6u);
    EXPECT_EQ(UTF16ToUTF8(u), s);
    EXPECT_EQ(UTF8Length(u.data(), u.size()), s.size());
}

TEST(UTF8, BadInputBecomesReplacementCharacters)
{
    const std::u16string R = u"\uFFFD";
    struct Case {
        const char* name;
        std::string in;
        std::u16string out;
    } cases[] = {
        {"lone continuation", "a\x80z", u"a" + R + u"z"},
        {"invalid lead bytes", "\xC0\xC1\xF5\xFF", R + R + R + R},
        {"overlong two-byte", "\xC0\xAF", R + R},
        {"overlong three-byte", "\xE0\x80\xAF", R + R + R},
        {"surrogate", "\xED\xA0\x80", R + R + R},
        {"past U+10FFFF", "\xF4\x90\x80\x80", R + R + R + R},
        {"cut sequence then ASCII", "\xE2\x82" "A", R + u"A"},
        {"cut four-byte at the end", "x\xF0\x9F\x98", u"x" + R},
        {"embedded zero", std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UTF8ToUTF16(c.in), c.out) << c.name;
}

TEST(UTF8, NeverReadsPastTheLength)
{
    // The bytes after the length would complete the sequences; they must not be used.
    const char euro[] = "\xE2\x82\xAC";
    EXPECT_EQ(UTF8ToUTF16(euro, 2), u"\uFFFD");
    EXPECT_EQ(UTF8ToUTF16(euro, 1), u"\uFFFD");
    EXPECT_EQ(UTF8ToUTF16(euro, 0), u"");
    const char emoji[] = "\xF0\x9F\x98\x80";
    EXPECT_EQ(UTF8ToUTF16(emoji, 3), u"\uFFFD");
    EXPECT_EQ(UTF8ToUTF16(nullptr, 5), u"");
}

TEST(UTF8, UnpairedSurrogatesEncodeAsReplacement)
{
    const std::u16string u = {u'a', char16_t(0xD83D), u'b', char16_t(0xDE00)};
    EXPECT_EQ(UTF16ToUTF8(u), "a\xEF\xBF\xBD" "b\xEF\xBF\xBD");
    EXPECT_EQ(UTF8Length(u.data(), u.size()), 8u);
}

}  // namespace
