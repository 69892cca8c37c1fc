// Case-folding comparison of Pascal texts, the character tests, and the
// trimming of price selections and Pascal texts.
#include <gtest/gtest.h>

#include <string>

#include "engine/shell/AppPrefs.h"
#include "engine/shell/TextTrimming.h"
#include "platform/sdk/PMString.h"
#include "tests/support/PascalStrings.h"

namespace {

// Feeds tables of inputs to the Pascal text comparison, the character tests and the two trimmers.
// The price trimmer leaves its text alone and only moves a start and a length, while the Pascal
// trimmer changes the bytes in place and reports how many it removed. Only the price test depends
// on the settings: it sets the currency byte for each case and puts the defaults back at the end.
constexpr int32 kTrimCurrencySign = 20812;

using test_support::P;
using test_support::Text;

// Reduces a result to -1, 0 or 1, because only the sign of a comparison is fixed: 32 gives 1 - 0 =
// 1.
int Sign(int v) { return (v > 0) - (v < 0); }

TEST(TextTrimming, CompareCaseFoldsOnlyWhenAsked)
{
    struct Case {
        const char* a;
        const char* b;
        int16 caseSensitive;
        int sign;
    };
    // '[' and '{' are 32 apart, like 'A' and 'a', and so are the two bytes above 127. Folding
    // without a check for the letter range would make these pairs equal.
    const Case cases[] = {
        {"abc", "ABC", 0, 0},
        {"abc", "ABC", 1, 1},       // lower-case letters sort after upper-case
        {"ABC", "abd", 0, -1},
        {"ab", "abc", 0, -1},       // a prefix sorts first
        {"", "", 1, 0},
        {"a[", "A{", 0, -1},        // only a-z fold: '{' stays above '['
        {"\xE9", "\xC9", 0, 1},     // bytes above 127 never fold
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " / " + c.b);
        EXPECT_EQ(Sign(PStrCompareCase(P(c.a).bytes, P(c.b).bytes, c.caseSensitive)), c.sign);
        // Swapping the texts must flip the sign, otherwise the comparison could not be used for
        // sorting.
        EXPECT_EQ(Sign(PStrCompareCase(P(c.b).bytes, P(c.a).bytes, c.caseSensitive)), -c.sign);
    }
    // A zero byte ends a text, as in strcmp.
    EXPECT_EQ(PStrCompareCase(P(std::string("ab\0c", 4)).bytes, P("AB").bytes, 0), 0);
    // Read as "ab", the first text is a prefix of "abc" and sorts before it.
    EXPECT_LT(PStrCompareCase(P(std::string("ab\0c", 4)).bytes, P("abc").bytes, 1), 0);
    // Null compares like an empty text: equal to "" and before "a".
    EXPECT_EQ(PStrCompareCase(nullptr, P("").bytes, 0), 0);
    EXPECT_LT(PStrCompareCase(nullptr, P("a").bytes, 0), 0);
}

TEST(TextTrimming, CharacterTests)
{
    for (uint32 c : {0x09u, 0x0Au, 0x0Du, 0x20u, 0x85u, 0xA0u, 0x1680u, 0x2000u, 0x200Au, 0x2028u, 0x202Fu, 0x3000u})
        EXPECT_TRUE(IsWhiteSpaceChar(c)) << std::hex << c;
    // U+200B comes directly after the last space of the range ending at U+200A. It, U+2060 and
    // U+FEFF have no width and do not count as white space.
    for (uint32 c : {0x00u, 0x08u, 0x41u, 0x200Bu, 0xFEFFu, 0x2060u})
        EXPECT_FALSE(IsWhiteSpaceChar(c)) << std::hex << c;
    for (uint32 c = '0'; c <= '9'; ++c)
        EXPECT_TRUE(IsDigitChar(c));
    // '/' and ':' are the direct neighbours of '0' and '9'; the others are digits outside ASCII.
    for (uint32 c : {uint32('/'), uint32(':'), 0x0660u, 0xFF10u, 0xB2u})
        EXPECT_FALSE(IsDigitChar(c)) << std::hex << c;
}

TEST(TextTrimming, PriceSelectionShrinksToItsKeptCharacters)
{
    struct Case {
        const char16_t* text;
        int16 whiteSpace;
        uint8 currency;
        uint32 skipped;   // characters trimmed at the front
        uint32 kept;
    };
    // In the first case the return, the sign and the space go at the front (3) and the tab at the
    // back, which leaves the 5 characters of "12.50". Tab, return, line feed and backspace go even
    // with white-space trimming off. When nothing is kept, all characters count as skipped at the
    // front.
    const Case cases[] = {
        {u"\r$ 12.50\t", 1, 1, 3, 5},
        {u"$12.50", 1, 0, 0, 6},          // currency trimming off keeps the sign
        {u"\r$12.50\n", 1, 0, 1, 6},
        {u" 12 ", 0, 1, 0, 4},            // spaces only go with white-space trimming
        {u"\u3000\u00A012\u2003", 1, 0, 2, 2},
        {u"\t\b5\r", 0, 0, 2, 1},
        {u"\r\n\t\b", 0, 0, 4, 0},        // nothing kept: the selection ends empty
        {u" $ ", 1, 1, 3, 0},
        {u"7", 1, 1, 0, 1},
    };
    SetDefaultPreferences();
    for (const Case& c : cases) {
        SCOPED_TRACE(PMString::FromUTF16(c.text).GetUTF8String());
        GetAppPrefs().SetByte(kTrimCurrencySign, c.currency);
        const PMString text = PMString::FromUTF16(c.text);
        // The start is a position outside the text, whose characters count from 0. A value other
        // than 0 shows that it is moved by the skipped characters and not overwritten.
        uint32 start = 10;
        uint32 length = uint32(text.CharCount());
        EXPECT_EQ(TrimPriceSelection(text, &start, &length, c.whiteSpace), 0);
        EXPECT_EQ(start, 10 + c.skipped);
        EXPECT_EQ(length, c.kept);
    }
    uint32 start = 4;
    // The length decides, not the text: with 0 selected, the return in the text is not skipped and
    // the start stays at 4.
    uint32 length = 0;
    EXPECT_EQ(TrimPriceSelection(PMString::FromUTF16(u"\r"), &start, &length, 1), 0);
    EXPECT_EQ(start, 4u);
    EXPECT_EQ(length, 0u);
    SetDefaultPreferences();
}

TEST(TextTrimming, PascalTextLosesWhiteSpaceAtBothEnds)
{
    struct Case {
        std::string text;
        std::string trimmed;
        int32 removed;
    };
    // In " \t ab c\r\n" three characters go in front and two behind, giving 5, while the space
    // inside stays. 255 blanks fill the longest possible Pascal text.
    const Case cases[] = {
        {"   ", "", 3},
        {"", "", 0},
        {"abc", "abc", 0},
        {" \t ab c\r\n", "ab c", 5},
        {"\xCA" "Price\xCA", "Price", 2},      // the platform's no-break space
        {"M\x9Fller \x85", "M\x9Fller \x85", 0},   // platform letters are no white space
        {"\xA0" "note", "\xA0" "note", 0},
        {std::string(255, ' '), "", 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        P s(c.text);
        // No real count is negative, so a count that is never written fails even where 0 is
        // expected.
        int32 removed = -7;
        PStrTrimWhiteSpace(s.bytes, &removed);
        EXPECT_EQ(Text(s), c.trimmed);
        EXPECT_EQ(removed, c.removed);
    }
}

}  // namespace
