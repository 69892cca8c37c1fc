// The styled-text converter: each kind of markup against the exact tagged
// text it must give, the limits of names, output longer than the old fixed
// buffer, the output limit, and text outside ASCII in both input forms.
#include "engine/merge/StyledText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/shell/EngineGlobals.h"

using namespace std::string_literals;

namespace {

// Feeds small pieces of tagged source to ConvertEngineStyledText and compares the status and the
// whole output string. Tables of source and expected text go through ExpectAll, which calls
// Convert per row; Convert also checks for a zero status. Tests of the output limit and of missing
// source call the converter directly, since they look at the status or at the emptied output. The
// new-line setting outlives a conversion, so the test that changes it has to put it back.
struct Case {
    std::string source;
    std::string expected;
};

std::string Convert(const std::string& source, int16 utf8 = 0)
{
    // The old content shows that the converter replaces the string: if it appended, "left over"
    // would turn up in front of the expected text.
    std::string out = "left over";
    // The length is passed apart from the pointer, so a zero byte inside the source does not end
    // it. A wrong status is recorded but does not stop the test, and the output is still returned
    // for comparison.
    EXPECT_EQ(ConvertEngineStyledText(source.data(), int32(source.size()), out, utf8), 0) << source;
    return out;
}

void ExpectAll(const std::vector<Case>& cases, int16 utf8 = 0)
{
    for (const Case& c : cases) {
        // Names the source in failures reported from inside the loop, which carries on with the
        // remaining rows.
        SCOPED_TRACE(c.source);
        EXPECT_EQ(Convert(c.source, utf8), c.expected);
    }
}

std::string Repeat(const std::string& s, size_t n)
{
    std::string out;
    for (size_t i = 0; i < n; ++i)
        out += s;
    return out;
}

TEST(StyledText, MarkupOfTheKnownCases)
{
    // Bold and italic share one output tag, so a change writes "<ct:>" and then the combination
    // now in force. In the fourth row "<B>" inside italic gives "<ct:><ct:Bold Italic>", and
    // "</B>" goes back to "<ct:><ct:Italic>".
    ExpectAll({
        {"@Head:Text", "<pstyle:Head>Text"},
        {"mail jo@example.com: now", "mail jo@example.com: now"},
        {"1@2.5:x", "1@2.5:x"},
        {"<I>a<B>b</B>c", "<ct:><ct:Italic>a<ct:><ct:Bold Italic>b<ct:><ct:Italic>c"},
        {"<f\"Arial\">x<z12>y", "<cFont:Arial>x<cSize:12>y"},
        {"<!Price>x<!!>", "[Price]x[!!]"},
        {"<v1.70><e1>\r\nText", "Text"},
        {"a\\<b", "a<b"},
        // The last "<U>" shows that "<P>" turned underline off.
        {"<U>a<K>b<P>c<U>", "<cu:1>a<ccase:All Caps>b<ct:><cu:><ccase:>c<cu:1>"},
    });
}

TEST(StyledText, CharacterFormats)
{
    // Most of these tags are toggles: the first turns the format on, the next one off. The closing
    // forms differ when nothing is on: "</B>" still writes "<ct:>", while the second "</u>" in
    // "<u>a</U>b</u>" writes nothing. "<P>" writes "<ct:>" even with no format on, but closes the
    // others only where they are on, so a "<+>" after it opens superscript again.
    ExpectAll({
        {"<+>a<+>", "<cp:Superscript>a<cp:>"},
        {"<V>a<V>", "<cp:Superscript>a<cp:>"},
        {"<->a<->", "<cp:Subscript>a<cp:>"},
        {"</>a</>", "<cstrike:1>a<cstrike:>"},
        {"<B>a<B>", "<ct:><ct:Bold>a<ct:>"},
        {"<b>a</b>", "<ct:><ct:Bold>a<ct:>"},
        {"</B>a", "<ct:>a"},
        {"<I>a<i>", "<ct:><ct:Italic>a<ct:>"},
        {"<i>a</I>", "<ct:><ct:Italic>a<ct:>"},
        {"</i>a", "<ct:>a"},
        {"<B><I>a</I>b", "<ct:><ct:Bold><ct:><ct:Bold Italic>a<ct:><ct:Bold>b"},
        {"<B><I>a<B>b", "<ct:><ct:Bold><ct:><ct:Bold Italic>a<ct:><ct:Italic>b"},
        {"<I><B>a<I>b", "<ct:><ct:Italic><ct:><ct:Bold Italic>a<ct:><ct:Bold>b"},
        {"<U>a<u>", "<cu:1>a<cu:>"},
        {"<u>a</U>b</u>", "<cu:1>a<cu:>b"},
        {"<K>a<K>", "<ccase:All Caps>a<ccase:>"},
        {"<H>a<H>", "<ccase:Small Caps>a<ccase:>"},
        {"<P>", "<ct:>"},
        {"<+></><H>a<P>b<+>",
         "<cp:Superscript><cstrike:1><ccase:Small Caps>a<cp:><ct:><cstrike:><ccase:>b<cp:Superscript>"},
        {"<-><U><B>a<P>b<B>", "<cp:Subscript><cu:1><ct:><ct:Bold>a<cp:><ct:><cu:>b<ct:><ct:Bold>"},
        {"<*L>", "<pta:><pta:Left>"},
        {"<*C>", "<pta:><pta:Center>"},
        {"<*R>", "<pta:><pta:Right>"},
        {"<*J>", "<pta:><pta:JustifyLeft>"},
    });
}

TEST(StyledText, FontSizeColourAndSmartTagBrackets)
{
    // 0xD2 and 0xD3 are the Mac Roman curly quotes. The literals are split because a hex escape
    // takes in all hex digits that follow, and would swallow the "A" of "Arial". The header rows
    // show that one line break after "<e1>" is dropped and a second is kept.
    ExpectAll({
        {"<c\"Red\">x", "<cColor:Red>x"},
        {"<c\xD2" "Red\xD3>x", "<cColor:Red>x"},
        {"<f\xD2" "Arial\xD3>x", "<cFont:Arial>x"},
        {"<f\"Arial>x", "<cFont:Arial>x"},   // no closing quote: ">" appended
        {"<z10.5>x", "<cSize:10.5>x"},
        {"<z12", "<cSize:12"},                // unterminated: the output just ends
        {"<!abc", "[abc"},
        {"<!a<B>b>", "[a<ct:><ct:Bold>b]"},   // tags act inside a bracket
        {"<v1.70><e1>\nA", "A"},
        {"<v1.70><e1>\rA", "A"},
        {"<v1.70><e1>\n\nA", "\nA"},
        {"x<v1.70><e1>y", "xy"},
    });
}

TEST(StyledText, SpecialCharacters)
{
    ExpectAll({
        {"<#9>", "\t"},           {"<#13>", "<0x000D>"},    {"<\\#13>", "<0x000D>"},
        {"<\\#9>", "\t"},         {"<\\#>", "<0x2004>"},    {"<\\$>", "<0x2005>"},
        {"<\\->", "<0x002D>"},    {"<\\8>", "<0x2007>"},    {"<\\[>", "<0x2009>"},
        {"<\\^>", "<0x2006>"},    {"<\\_>", "<0x2014>"},    {"<\\a>", "<0x2013>"},
        {"<\\e>", "<0x2002>"},    {"<\\f>", "<0x2001>"},    {"<\\h>", "<0x00AD>"},
        {"<\\m>", "<0x2003>"},    {"<\\n>", "<0x000A>"},    {"<\\o>", "<0x3000>"},
        {"<\\p>", "<0x0020>"},    {"<\\s>", "<0x0020>"},    {"<\\{>", "<0x200A>"},
        // Any other "<\": the "<" is text and the backslash escapes what follows.
        {"<\\x>", "<x>"},         {"<\\#10>", "<#10>"},
    });

    SetNewLineAsReturn(1);
    // EXPECT rather than ASSERT matters here: a failure still reaches the reset below, so later
    // conversions get 0x000A again.
    EXPECT_EQ(Convert("a<\\n>b"), "a<0x000D>b");
    SetNewLineAsReturn(0);
    EXPECT_EQ(Convert("a<\\n>b"), "a<0x000A>b");
}

TEST(StyledText, StyleNames)
{
    // A paragraph style name runs from "@" to ":", so "@Head>x:y" has the name "Head>x" followed
    // by the text "y". The rows with a zero byte need the s suffix, because a plain literal would
    // be cut at that byte and "@A" alone would be tested. "@\0B:" gives just an empty "<pstyle:>",
    // unlike "@:", which also writes "<cstyle:>".
    ExpectAll({
        {"@$:x", "<pstyle:NormalParagraphStyle>x"},
        {"@:x", "<cstyle:><pstyle:>x"},
        {"@Head:1.5", "<pstyle:Head>1.5"},
        {"@Head", "@Head"},
        {"@Head>x:y", "<pstyle:Head>x>y"},   // ">" is part of a paragraph style name
        // A second "@" gives up the first name.
        {"@a@b:c", "@a<pstyle:b>c"},
        // Other markup inside a name gives it up too, and then acts.
        {"@He<B>ad:x", "@He<ct:><ct:Bold>ad:x"},
        {"@He\\:ad:x", "@He:ad:x"},
        {"\\@Head:x", "@Head:x"},
        // In a smart tag, until "<!!>" or "<P>", "@" opens a character style.
        {"<!t>@S:x", "[t]<cstyle:S>x"},
        {"<!t@S:x>", "[t<cstyle:S>x>"},
        {"<!t><!!>@S:x", "[t][!!]<pstyle:S>x"},
        {"<!t><P>@S:x", "[t]<ct:><pstyle:S>x"},
        {"<f\"A@S:x", "<cFont:A<pstyle:S>x"},
        {"<@Emph>x", "<cstyle:Emph>x"},
        {"<@Emph:x", "<cstyle:Emph>x"},
        {"<@>x", "<cstyle:>x"},
        {"<@a@b>x", "<cstyle:a@b>x"},
        {"<@Em<B>x", "<@Em<ct:><ct:Bold>x"},
        {"<@A<@B>x", "<@A<cstyle:B>x"},
        {"x<@Emph", "x<@Emph"},   // unterminated: written out as it stood
        // Names stop at a zero byte; elsewhere a zero byte is text.
        {"@A\0B:x"s, "<pstyle:A>x"},
        {"@\0B:x"s, "<pstyle:>x"},
        {"<@A\0B>x"s, "<cstyle:A>x"},
        {"a\0b"s, "a\0b"s},
    });
}

TEST(StyledText, NameLimits)
{
    // 64 characters is the longest paragraph style name taken. With one more, the "@", the name
    // and the colon come out as plain text, with nothing cut off.
    const std::string para64(64, 'P');
    const std::string para65(65, 'P');
    EXPECT_EQ(Convert("@" + para64 + ":x"), "<pstyle:" + para64 + ">x");
    EXPECT_EQ(Convert("@" + para65 + ":x"), "@" + para65 + ":x");

    const std::string char255(255, 'C');
    const std::string char256(256, 'C');
    EXPECT_EQ(Convert("<@" + char255 + ">x"), "<cstyle:" + char255 + ">x");
    EXPECT_EQ(Convert("<@" + char256 + ">x"), "<@" + char256 + ">x");
    // Once the overlong name has been given up, the text read so far comes out once and the "<B>"
    // after it still acts as markup.
    EXPECT_EQ(Convert("<@" + char256 + "<B>"), "<@" + char256 + "<ct:><ct:Bold>");
}

TEST(StyledText, UnrecognisedMarkupIsCopied)
{
    // Text that already looks like output, such as "<cu:1>" or "<0x2022>", goes through unchanged.
    // Near misses do too: "<fx>" lacks the quote, and "<v1.7>" is not the "<v1.70>" that is
    // dropped elsewhere.
    ExpectAll({
        {"<Q>", "<Q>"},
        {"<<>>", "<<>>"},
        {"a>b:c", "a>b:c"},
        {"5 @ 3", "5 @ 3"},
        {"<cu:1>x<ct:Bold>", "<cu:1>x<ct:Bold>"},
        {"<fx>", "<fx>"},
        {"<0x2022>", "<0x2022>"},
        {"<#10>", "<#10>"},
        {"<*X>", "<*X>"},
        {"<v1.7>", "<v1.7>"},
        {"a\\", "a\\"},   // nothing left to escape
    });
}

TEST(StyledText, FormatsDoNotCarryOverBetweenFields)
{
    // Leaves bold, underline and a bracket open on purpose; the next conversion relies on that to
    // prove anything.
    EXPECT_EQ(Convert("<B><U><!x"), "<ct:><ct:Bold><cu:1>[x");
    // With underline carried over, "</U>" would write "<cu:>"; with the smart tag carried over,
    // "@S:" would open a character style instead of "<pstyle:S>".
    EXPECT_EQ(Convert("y</B></U>@S:z<B>"), "y<ct:><pstyle:S>z<ct:><ct:Bold>");
}

TEST(StyledText, MacRomanBytesPassThrough)
{
    std::string high;
    // The counter is an int because an 8-bit one could never pass 0xFF, and the loop would not
    // end.
    for (int b = 0x80; b <= 0xFF; ++b)
        high += char(b);
    EXPECT_EQ(Convert("x" + high), "x" + high);
    EXPECT_EQ(Convert("@" + high.substr(0, 64) + ":"), "<pstyle:" + high.substr(0, 64) + ">");
    EXPECT_EQ(Convert("<@" + high + ">"), "<cstyle:" + high + ">");
}

TEST(StyledText, UTF8InputKeepsEveryCharacter)
{
    const std::string e9 = "\xC3\xA9";   // U+00E9, Mac Roman 0x8E
    // Characters outside Mac Roman become "<0x....>" codes in UTF-16 units, so U+1F600 gives the
    // pair D83D and DE00. The cut-off sequence E2 86 at the end gives a single FFFD. In the limit
    // rows 64 characters take 128 bytes and are still accepted as a name.
    ExpectAll({
        {"Caf" + e9 + " \xE2\x86\x92 x", "Caf\x8E <0x2192> x"},
        {"\xF0\x9F\x98\x80", "<0xD83D><0xDE00>"},
        {"<f\xE2\x80\x9C" "Arial\xE2\x80\x9D>x", "<cFont:Arial>x"},
        {"<!\xE2\x80\x9Cq\xE2\x80\x9D>", "[\xD2q\xD3]"},
        {"@\xC3\x9C" "ber:x", "<pstyle:\x86" "ber>x"},
        {"@\xE2\x86\x92:x", "<pstyle:<0x2192>>x"},
        {"<@\xE2\x86\x92>x", "<cstyle:<0x2192>>x"},
        {"\xFF" "a\xE2\x86", "<0xFFFD>a<0xFFFD>"},
        // Name limits count characters, not bytes.
        {"@" + Repeat(e9, 64) + ":x", "<pstyle:" + std::string(64, '\x8E') + ">x"},
        {"@" + Repeat(e9, 65) + ":x", "@" + std::string(65, '\x8E') + ":x"},
        {"<@" + Repeat(e9, 255) + ">", "<cstyle:" + std::string(255, '\x8E') + ">"},
        {"<@" + Repeat(e9, 256) + ">", "<@" + std::string(256, '\x8E') + ">"},
    }, 1);
}

TEST(StyledText, LongOutputIsNotCut)
{
    // One unit of 8 source bytes becomes 20, so the output is 100000 bytes from a source of 40000.
    const size_t count = 5000;
    const std::string out = Convert(Repeat("<B>x</B>", count));
    ASSERT_GT(out.size(), size_t(40000));
    EXPECT_EQ(out, Repeat("<ct:><ct:Bold>x<ct:>", count));
}

TEST(StyledText, OutputPastTheLimitIsRefused)
{
    // "@$:" writes 29 bytes; the rest is made up with plain text.
    const std::string tag = "<pstyle:NormalParagraphStyle>";
    ASSERT_EQ(tag.size(), size_t(29));
    // The division rounds down and the "x" filler covers the remainder of 0 to 28 bytes, so the
    // output lands exactly on the limit. With a limit of 100 it would be 3 tags, 87 bytes, and 13
    // fillers.
    const size_t count = kStyledTextOutputLimit / tag.size();
    std::string source = Repeat("@$:", count) + std::string(kStyledTextOutputLimit - count * tag.size(), 'x');

    std::string out;
    ASSERT_EQ(ConvertEngineStyledText(source.data(), int32(source.size()), out), 0);
    EXPECT_EQ(out.size(), kStyledTextOutputLimit);

    source += "x";
    // Filled again so that the check below shows a refused conversion empties the string instead
    // of leaving old or partial text.
    out = "left over";
    EXPECT_EQ(ConvertEngineStyledText(source.data(), int32(source.size()), out), kStyledTextTooLongStatus);
    EXPECT_TRUE(out.empty());
}

TEST(StyledText, EmptyOrMissingSource)
{
    std::string out = "left over";
    // A null source counts as empty even with a length of 5: the status is 0 and the old output is
    // cleared.
    EXPECT_EQ(ConvertEngineStyledText(nullptr, 5, out), 0);
    EXPECT_TRUE(out.empty());
    out = "left over";
    EXPECT_EQ(ConvertEngineStyledText("abc", 0, out), 0);
    EXPECT_TRUE(out.empty());
}

}   // namespace
