// The styled-text converter (see StyledText.h for the modes and limits).
#include "engine/merge/StyledText.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "common/StringHelpers.h"
#include "engine/shell/EngineGlobals.h"
#include "platform/sdk/TextEncoding.h"

namespace {

enum Mode : int32 {
    kCopying = 0,
    kParaStyleName = 1,
    kSmartTag = 2,
    kFontName = 3,
    kPointSize = 4,
    kColourName = 5,
    kCharStyleName = 6,
};

// A paragraph style's ":" lies within this many characters after its "@".
constexpr int32 kParaStyleLookahead = 65;
constexpr int32 kCharStyleNameLimit = 255;

constexpr uint8 kMacLeftQuote = 0xD2;
constexpr uint8 kMacRightQuote = 0xD3;
constexpr char kUTF8LeftQuote[] = "\xE2\x80\x9C";   // U+201C, Mac Roman 0xD2

// Markup with a fixed output and no further effect.
struct FixedTag {
    const char* source;
    const char* output;
};
constexpr FixedTag kFixedTags[] = {
    {"<#9>", "\t"},         {"<#13>", "<0x000D>"},  {"<\\#13>", "<0x000D>"}, {"<\\#9>", "\t"},
    {"<\\#>", "<0x2004>"},  {"<\\$>", "<0x2005>"},  {"<\\->", "<0x002D>"},   {"<\\8>", "<0x2007>"},
    {"<\\[>", "<0x2009>"},  {"<\\^>", "<0x2006>"},  {"<\\_>", "<0x2014>"},   {"<\\a>", "<0x2013>"},
    {"<\\e>", "<0x2002>"},  {"<\\f>", "<0x2001>"},  {"<\\h>", "<0x00AD>"},   {"<\\m>", "<0x2003>"},
    {"<\\o>", "<0x3000>"},  {"<\\p>", "<0x0020>"},  {"<\\s>", "<0x0020>"},   {"<\\{>", "<0x200A>"},
    {"<*L>", "<pta:><pta:Left>"},   {"<*C>", "<pta:><pta:Center>"},
    {"<*R>", "<pta:><pta:Right>"},  {"<*J>", "<pta:><pta:JustifyLeft>"},
};

class StyledTextConverter {
public:
    StyledTextConverter(const char* source, int32 length, bool utf8, std::string& out)
        : fSource(reinterpret_cast<const uint8*>(source)), fLength(length), fUTF8(utf8), fOut(out)
    {
    }

    // False when the output would pass its limit.
    bool Run()
    {
        while (fPos < fLength && !fTooLong) {
            const uint8 c = fSource[fPos];
            if (c == '\\')
                Escape();
            else if (c == '@' && fMode != kCharStyleName)
                StartStyle();
            else if (c == '<' && Tag())
                continue;
            else if (c == ':' && Collecting())
                EndName();
            else if (c == '>' && fMode != kParaStyleName)
                CloseBracket();
            else
                Ordinary();
        }
        if (Collecting())
            Flush();
        return !fTooLong;
    }

private:
    bool Collecting() const { return fMode == kParaStyleName || fMode == kCharStyleName; }

    bool At(const char* literal) const
    {
        const size_t n = std::strlen(literal);
        return size_t(fLength - fPos) >= n && std::memcmp(fSource + fPos, literal, n) == 0;
    }

    // Bytes of the character at i.
    int32 CharLength(int32 i) const
    {
        if (!fUTF8)
            return 1;
        const uint8* p = fSource + i;
        DecodeUTF8(p, fSource + fLength);
        return int32(p - (fSource + i));
    }

    // Bytes of the opening quote of a font or colour name at i, 0 for none.
    int32 OpeningQuote(int32 i) const
    {
        if (i >= fLength)
            return 0;
        if (fSource[i] == '"')
            return 1;
        if (!fUTF8)
            return fSource[i] == kMacLeftQuote ? 1 : 0;
        const size_t n = sizeof kUTF8LeftQuote - 1;
        return size_t(fLength - i) >= n && std::memcmp(fSource + i, kUTF8LeftQuote, n) == 0 ? int32(n) : 0;
    }

    void Put(const char* bytes, size_t n)
    {
        if (fTooLong)
            return;
        if (n > kStyledTextOutputLimit - fOut.size()) {
            fTooLong = true;
            return;
        }
        fOut.append(bytes, n);
    }
    void Put(const char* literal) { Put(literal, std::strlen(literal)); }

    // Writes source[from, to) as output text: Mac Roman bytes as they are;
    // UTF-8 characters as their Mac Roman byte or as "<0xNNNN>".
    void PutSource(int32 from, int32 to)
    {
        if (!fUTF8) {
            Put(reinterpret_cast<const char*>(fSource + from), size_t(to - from));
            return;
        }
        const uint8* p = fSource + from;
        const uint8* end = fSource + to;
        while (p < end) {
            const char32_t cp = DecodeUTF8(p, end);
            const int byte = cp < 0x80 ? int(cp) : TextEncoding::MacRomanFromUnicode(cp);
            if (byte >= 0) {
                const char b = char(byte);
                Put(&b, 1);
            } else if (cp < 0x10000) {
                PutCodeUnit(char16_t(cp));
            } else {
                PutCodeUnit(char16_t(0xD800 + ((cp - 0x10000) >> 10)));
                PutCodeUnit(char16_t(0xDC00 + ((cp - 0x10000) & 0x3FF)));
            }
        }
    }
    void PutCodeUnit(char16_t unit)
    {
        char hex[12];
        const int n = std::snprintf(hex, sizeof hex, "<0x%04X>", unsigned(unit));
        Put(hex, size_t(n));
    }

    // Copies the character at the position and steps past it.
    void CopyChar()
    {
        const int32 n = CharLength(fPos);
        PutSource(fPos, fPos + n);
        fPos += n;
    }

    // A byte that is no markup: copied, or collected into the name.
    void Ordinary()
    {
        if (!Collecting()) {
            CopyChar();
            return;
        }
        if (fMode == kCharStyleName && fNameChars == kCharStyleNameLimit) {
            Flush();   // too long for a style: the byte is read again as text
            return;
        }
        ++fNameChars;
        fPos += CharLength(fPos);
    }

    // Gives up the name being collected: its text, from its "@" or "<@",
    // goes out as it stands.
    void Flush()
    {
        PutSource(fNameFrom, fPos);
        fMode = kCopying;
    }

    // A backslash writes the character after it as text.
    void Escape()
    {
        if (Collecting())
            Flush();
        ++fPos;
        if (fPos < fLength)
            CopyChar();
        else
            Put("\\");   // nothing to escape: the backslash stays
    }

    void StartStyle()
    {
        if (fMode == kParaStyleName)
            Flush();
        if (At("@$:")) {
            Put("<pstyle:NormalParagraphStyle>");
            fPos += 3;
            return;
        }
        if (At("@:")) {
            Put("<cstyle:><pstyle:>");
            fPos += 2;
            return;
        }
        if (ParaStyleColonFollows()) {
            fMode = kParaStyleName;
            fNameFrom = fPos;
            fNameStart = ++fPos;
            return;
        }
        Put("@");
        ++fPos;
    }

    // A ":" within the lookahead and no "." before it: "@" opens a style
    // name, and an e-mail address or a decimal number stays text.
    bool ParaStyleColonFollows() const
    {
        int32 i = fPos + 1;
        for (int32 count = 0; count < kParaStyleLookahead && i < fLength; ++count) {
            if (fSource[i] == '.')
                return false;
            if (fSource[i] == ':')
                return true;
            i += CharLength(i);
        }
        return false;
    }

    // ":" (either name) or ">" (character style) ends the name being collected.
    void EndName()
    {
        const uint8* from = fSource + fNameStart;
        const uint8* zero = static_cast<const uint8*>(std::memchr(from, 0, size_t(fPos - fNameStart)));
        const int32 nameEnd = zero ? int32(zero - fSource) : fPos;
        if (fMode == kParaStyleName && nameEnd == fNameStart)
            Put("<pstyle:>");
        else {
            Put(fMode == kCharStyleName || fInSmartTag ? "<cstyle:" : "<pstyle:");
            PutSource(fNameStart, nameEnd);
            Put(">");
        }
        ++fPos;
        fMode = kCopying;
    }

    void CloseBracket()
    {
        switch (fMode) {
        case kSmartTag:
            Put("]");
            break;
        case kFontName:
        case kColourName:
            // The closing quote of the name becomes the tag's end.
            if (!fOut.empty() && (fOut.back() == '"' || uint8(fOut.back()) == kMacRightQuote))
                fOut.back() = '>';
            else
                Put(">");
            break;
        case kCharStyleName:
            EndName();
            return;
        default:
            Put(">");
            break;
        }
        ++fPos;
        fMode = kCopying;
    }

    // Steps over recognised markup of `length` bytes; a name being collected
    // goes out first.
    void Take(int32 length)
    {
        if (Collecting())
            Flush();
        fPos += length;
    }

    // Markup that starts with "<" at the position. False when it is none:
    // the "<" is then an ordinary byte.
    bool Tag()
    {
        for (const FixedTag& tag : kFixedTags) {
            if (At(tag.source)) {
                Take(int32(std::strlen(tag.source)));
                Put(tag.output);
                return true;
            }
        }
        if (At("<\\n>")) {
            Take(4);
            Put(GetNewLineAsReturn() ? "<0x000D>" : "<0x000A>");
            return true;
        }
        if (At("<!!>")) {
            Take(4);
            Put("[!!]");
            fInSmartTag = 0;
            return true;
        }
        if (At("<!")) {
            Take(2);
            Put("[");
            fMode = kSmartTag;
            fInSmartTag = 1;
            return true;
        }
        if (At("<+>") || At("<V>")) {
            Take(3);
            Toggle(fSuperscript, "<cp:Superscript>", "<cp:>");
            return true;
        }
        if (At("<->")) {
            Take(3);
            Toggle(fSubscript, "<cp:Subscript>", "<cp:>");
            return true;
        }
        if (At("</>")) {
            Take(3);
            Toggle(fStrikethrough, "<cstrike:1>", "<cstrike:>");
            return true;
        }
        if (At("<B>") || At("<b>")) {
            Take(3);
            Put("<ct:>");
            if (!fBold)
                Put(fItalic ? "<ct:Bold Italic>" : "<ct:Bold>");
            else if (fItalic)
                Put("<ct:Italic>");
            fBold = !fBold;
            return true;
        }
        if (At("</B>") || At("</b>")) {
            Take(4);
            Put("<ct:>");
            if (fItalic)
                Put("<ct:Italic>");
            fBold = 0;
            return true;
        }
        if (At("<I>") || At("<i>")) {
            Take(3);
            Put("<ct:>");
            if (!fItalic)
                Put(fBold ? "<ct:Bold Italic>" : "<ct:Italic>");
            else if (fBold)
                Put("<ct:Bold>");
            fItalic = !fItalic;
            return true;
        }
        if (At("</I>") || At("</i>")) {
            Take(4);
            Put("<ct:>");
            if (fBold)
                Put("<ct:Bold>");
            fItalic = 0;
            return true;
        }
        if (At("<U>") || At("<u>")) {
            Take(3);
            Toggle(fUnderline, "<cu:1>", "<cu:>");
            return true;
        }
        if (At("</U>") || At("</u>")) {
            Take(4);
            if (fUnderline)
                Put("<cu:>");
            fUnderline = 0;
            return true;
        }
        if (At("<K>")) {
            Take(3);
            Toggle(fAllCaps, "<ccase:All Caps>", "<ccase:>");
            return true;
        }
        if (At("<H>")) {
            Take(3);
            Toggle(fSmallCaps, "<ccase:Small Caps>", "<ccase:>");
            return true;
        }
        if (At("<P>")) {
            Take(3);
            Plain();
            return true;
        }
        if (At("<@")) {
            Take(2);
            fMode = kCharStyleName;
            fNameFrom = fPos - 2;
            fNameStart = fPos;
            fNameChars = 0;
            return true;
        }
        if (At("<c") || At("<f")) {
            const int32 quote = OpeningQuote(fPos + 2);
            if (quote == 0)
                return false;
            const bool colour = fSource[fPos + 1] == 'c';
            Take(2 + quote);
            Put(colour ? "<cColor:" : "<cFont:");
            fMode = colour ? kColourName : kFontName;
            return true;
        }
        if (At("<z")) {
            Take(2);
            Put("<cSize:");
            fMode = kPointSize;
            return true;
        }
        if (At("<v1.70><e1>")) {
            Take(11);
            if (At("\r\n"))
                fPos += 2;
            else if (At("\r") || At("\n"))
                fPos += 1;
            return true;
        }
        return false;
    }

    void Toggle(uint8& flag, const char* on, const char* off)
    {
        Put(flag ? off : on);
        flag = !flag;
    }

    void Plain()
    {
        if (fSuperscript || fSubscript)
            Put("<cp:>");
        Put("<ct:>");
        if (fUnderline)
            Put("<cu:>");
        if (fStrikethrough)
            Put("<cstrike:>");
        if (fAllCaps || fSmallCaps)
            Put("<ccase:>");
        fBold = fItalic = fUnderline = fStrikethrough = 0;
        fAllCaps = fSmallCaps = fSuperscript = fSubscript = 0;
        fInSmartTag = 0;
    }

    const uint8* fSource;
    const int32 fLength;
    const bool fUTF8;
    std::string& fOut;

    int32 fPos = 0;
    int32 fMode = kCopying;
    int32 fNameFrom = 0;    // where the "@" or "<@" of the name being collected is
    int32 fNameStart = 0;   // where the name itself begins
    int32 fNameChars = 0;   // characters of a character style name so far
    bool fTooLong = false;

    uint8 fBold = 0;
    uint8 fItalic = 0;
    uint8 fUnderline = 0;
    uint8 fStrikethrough = 0;
    uint8 fAllCaps = 0;
    uint8 fSmallCaps = 0;
    uint8 fSuperscript = 0;
    uint8 fSubscript = 0;
    uint8 fInSmartTag = 0;
};

}   // namespace

int16 ConvertEngineStyledText(const char* source, int32 sourceLength, std::string& target,
                              int16 sourceIsUTF8)
{
    target.clear();
    if (!source || sourceLength <= 0)
        return 0;
    try {
        // Most styled text grows little; markup-heavy text grows the string.
        target.reserve(std::min(kStyledTextOutputLimit, size_t(sourceLength) + size_t(sourceLength) / 4 + 64));
        StyledTextConverter converter(source, sourceLength, sourceIsUTF8 == 1, target);
        if (converter.Run())
            return 0;
    } catch (const std::bad_alloc&) {
    }
    std::string().swap(target);
    return kStyledTextTooLongStatus;
}
