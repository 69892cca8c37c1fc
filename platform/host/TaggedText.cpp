// Tagged text: the reader and writer of the host's grammar (TaggedText.h),
// and the document helpers over files (Documents.h). Plug-in attributes
// write and read their own values (IAttrImportExport); the host frames them
// and finds their class again by the name key.
#include "TaggedText.h"

#include <algorithm>
#include <cstdio>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>

#include "Documents.h"
#include "platform/sdk/CmdUtils.h"
#include "platform/sdk/ErrorUtils.h"
#include "platform/sdk/FileUtils.h"
#include "platform/sdk/HostObject.h"
#include "platform/sdk/IAttrImportExport.h"
#include "platform/sdk/IDataBase.h"
#include "platform/sdk/IFontMgr.h"
#include "platform/sdk/IStyles.h"
#include "platform/sdk/ISwatches.h"
#include "platform/sdk/ITextAttributes.h"
#include "platform/sdk/ITextModel.h"
#include "platform/sdk/ITextModelCmds.h"
#include "platform/sdk/ITextStrands.h"
#include "platform/sdk/StreamUtil.h"
#include "platform/sdk/TextEncoding.h"
#include "platform/sdk/Utils.h"

namespace host {

namespace {

// Write puts one of these two in front of its output. Both names begin with "vdpTagged", which
// Decode takes as Form::Plug, so a story written here is read back with its carriage returns as
// plain text. KnownHeader lists the same names without the angle brackets, and the two places must
// agree.
const char kHeaderPlatform[] = "<vdpTagged:MAC>";
const char kHeaderUTF16[] = "<vdpTagged:UNICODE>";
constexpr const char* kNormalParagraphStyle = "NormalParagraphStyle";

// The index is the value stored in the alignment attribute, for the reader's "pta" tag and for
// WriteParagraphTags alike: "JustifyFull" is 3. Reordering or inserting names would change the
// meaning of alignments already stored in documents.
constexpr const char* kAlignmentNames[] = {"Left",          "Center",       "Right", "JustifyFull",
                                           "JustifyLeft",   "JustifyCenter", "JustifyRight", "Auto",
                                           "ToSpine",       "AwayFromSpine"};

// Returning false lets a parsing step report and leave in one statement. The message pointer may
// be null, as it is when HasHeader only wants a yes or no.
bool Failed(std::string* why, const std::string& text)
{
    if (why)
        *why = text;
    return false;
}

std::string UTF8(const std::u16string& s) { return TextEncoding::UTF16ToUTF8(s); }

// ---- Encodings --------------------------------------------------------------

// Windows-1252 0x80-0x9F; the rest is Latin-1. Undefined bytes stay as their
// C1 control.
constexpr char16_t kWin1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Only 0x80 to 0x9F go through the table: byte 0x80 takes entry 0 and becomes 0x20AC, while 0xE9
// stays 0xE9. The cast to uchar matters where char is signed, since a negative value would miss
// the range and widen to a wrong unit.
std::u16string Win1252ToUTF16(const char* s, size_t n)
{
    std::u16string out;
    out.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        const uchar c = uchar(s[i]);
        out.push_back(c >= 0x80 && c < 0xA0 ? kWin1252High[c - 0x80] : char16_t(c));
    }
    return out;
}

// Joins two bytes to a unit from offset `from` on: 00 3C in big-endian order, or 3C 00 in
// little-endian, gives 0x003C, "<". An odd last byte is passed over here; Decode checks for it and
// refuses the text.
std::u16string UTF16Units(const std::string& bytes, size_t from, bool bigEndian)
{
    std::u16string out;
    for (size_t i = from; i + 1 < bytes.size(); i += 2) {
        const uchar a = uchar(bytes[i]), b = uchar(bytes[i + 1]);
        out.push_back(char16_t(bigEndian ? (a << 8 | b) : (b << 8 | a)));
    }
    return out;
}

// The form decides what a raw line end means to Reader::Parse. In Host a CR, LF or CR LF is one
// paragraph end, and is ignored before the content starts; in Plug each such unit is an ordinary
// character of the text.
enum class Form { Host, Plug };

struct Decoded {
    std::u16string units;   // after the header
    Form form = Form::Host;
};

// The header's name (between "<" and ">") at the front of ASCII-ish units.
template <class Get>
std::string HeaderName(size_t count, Get get)
{
    // The result has no brackets, and empty stands for "no header here". The ">" must come within
    // the first 32 units, so data that merely starts with "<" is given up on quickly, as it is at
    // a zero or a non-ASCII unit.
    std::string name;
    if (count == 0 || get(0) != '<')
        return name;
    for (size_t i = 1; i < count && i < 32; ++i) {
        const unsigned c = get(i);
        if (c == '>')
            return name;
        if (c == 0 || c > 0x7E)
            break;
        name.push_back(char(c));
    }
    return std::string();
}

bool KnownHeader(const std::string& name)
{
    for (const char* h : {"ASCII-MAC", "ASCII-WIN", "ANSI-MAC", "ANSI-WIN", "UNICODE-MAC", "UNICODE-WIN",
                          "vdpTagged:MAC", "vdpTagged:UNICODE"})
        if (name == h)
            return true;
    return false;
}

// Settles three things from the front of the file: the byte encoding, the form, and where the body
// starts. The byte order has to be known before the header can be read, so the UTF-16 signs are
// tested first and 8-bit text is what remains.
bool Decode(const std::string& bytes, Decoded* out, std::string* why)
{
    // UTF-16: a byte-order mark, or a header whose every other byte is zero.
    std::optional<bool> bigEndian;
    size_t from = 0;
    if (bytes.size() >= 2 && uchar(bytes[0]) == 0xFE && uchar(bytes[1]) == 0xFF)
        bigEndian = true, from = 2;
    else if (bytes.size() >= 2 && uchar(bytes[0]) == 0xFF && uchar(bytes[1]) == 0xFE)
        bigEndian = false, from = 2;
    else if (bytes.size() >= 2 && bytes[0] == 0 && bytes[1] == '<')
        bigEndian = true;
    else if (bytes.size() >= 2 && bytes[0] == '<' && bytes[1] == 0)
        bigEndian = false;
    // This asks whether an order was found, not which one: little-endian holds false and still
    // enters the block. The header name then chooses only the form, because the encoding is
    // already known from the bytes.
    if (bigEndian) {
        std::u16string units = UTF16Units(bytes, from, *bigEndian);
        if ((bytes.size() - from) % 2 != 0)
            return Failed(why, "the UTF-16 text ends in half a character");
        const std::string name = HeaderName(units.size(), [&](size_t i) { return unsigned(units[i]); });
        if (!KnownHeader(name))
            return Failed(why, name.empty() ? "not a tagged-text file" : "unknown tagged-text header <" + name + ">");
        out->form = name.rfind("vdpTagged", 0) == 0 ? Form::Plug : Form::Host;
        // The 2 is for the angle brackets, which the name lacks: "vdpTagged:MAC" has 13 units, so
        // the body starts at unit 15.
        out->units = units.substr(name.size() + 2);
        return true;
    }
    // A UTF-8 byte-order mark is stepped over, and `from` stays 3 as the sign of it, which makes a
    // header that names neither WIN nor UNICODE read as UTF-8 instead of Mac Roman below.
    if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0)
        from = 3;
    const std::string name =
        HeaderName(bytes.size() - from, [&](size_t i) { return unsigned(uchar(bytes[from + i])); });
    if (!KnownHeader(name))
        return Failed(why, name.empty() ? "not a tagged-text file" : "unknown tagged-text header <" + name + ">");
    const char* body = bytes.data() + from + name.size() + 2;
    const size_t n = bytes.size() - from - name.size() - 2;
    // This header promises two-byte units, and real UTF-16 has already returned above. The
    // UNICODE-MAC and UNICODE-WIN headers are treated differently: in 8-bit text they mean UTF-8.
    if (name == "vdpTagged:UNICODE")
        return Failed(why, "a UTF-16 header in 8-bit text");
    out->form = name == "vdpTagged:MAC" ? Form::Plug : Form::Host;
    // "UNICODE-WIN" contains "WIN" as well, so it has to be excluded here to reach the UTF-8
    // branch.
    if (name.find("WIN") != std::string::npos && name.rfind("UNICODE", 0) != 0)
        out->units = Win1252ToUTF16(body, n);
    else if (name.rfind("UNICODE", 0) == 0 || from == 3)
        out->units = TextEncoding::UTF8ToUTF16(body, n);
    else
        out->units = TextEncoding::MacRomanToUTF16(body, n);
    return true;
}

int HexValue(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

// "0xNNNN" (four hexadecimal digits) as its unit.
std::optional<char16_t> UnitEscape(const std::u16string& tag)
{
    // Takes the tag without its brackets and wants exactly six units. For "0x00E9" the digits run
    // 0, 0, 14, 14 * 16 + 9 = 233, which is U+00E9. Anything else gives no value, and the caller
    // goes on to treat the tag as something else.
    if (tag.size() != 6 || tag[0] != u'0' || (tag[1] != u'x' && tag[1] != u'X'))
        return std::nullopt;
    uint32 v = 0;
    for (size_t i = 2; i < 6; ++i) {
        const int d = HexValue(tag[i]);
        if (d < 0)
            return std::nullopt;
        v = v * 16 + uint32(d);
    }
    return char16_t(v);
}

// A tag value as text: "\X" is X, "<0xNNNN>" its unit.
std::u16string Unescape(const std::u16string& raw)
{
    // Runs after a tag has been split at its colons, since it removes the backslashes that tell a
    // colon in a name from a separator: "A\:B" becomes "A:B". A lone backslash at the end is kept
    // as it is.
    std::u16string out;
    for (size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == u'\\' && i + 1 < raw.size()) {
            out.push_back(raw[++i]);
            continue;
        }
        if (raw[i] == u'<') {
            // A "<" that does not open a valid unit escape falls through and is copied as text, so
            // this step cannot fail.
            const size_t close = raw.find(u'>', i);
            if (close != std::u16string::npos)
                if (auto u = UnitEscape(raw.substr(i + 1, close - i - 1))) {
                    out.push_back(*u);
                    i = close;
                    continue;
                }
        }
        out.push_back(raw[i]);
    }
    return out;
}

// The plug-in attribute classes that have a tagged-text form, by name key.
std::map<std::u16string, ClassID> ImportableClasses()
{
    // An object of each class is created just to ask for its key, which is why the reader does
    // this once and keeps the map. A class with an empty key is left out, and if two share a key
    // the first one found keeps it.
    std::map<std::u16string, ClassID> out;
    for (ClassID cls : hostsdk::ClassesWithInterface(IID_IATTRIMPORTEXPORT)) {
        InterfacePtr<IAttrImportExport> ie(
            static_cast<IAttrImportExport*>(hostsdk::CreateObject(cls, IID_IATTRIMPORTEXPORT)));
        PMString key;
        if (ie)
            ie->GetNameKey(key);
        if (!key.IsEmpty())
            out.emplace(key.GetUTF16(), cls);
    }
    return out;
}

// ---- Host attributes as values ---------------------------------------------

template <class I, class Set>
std::optional<TextAttribute> MakeAttribute(ClassID cls, PMIID iid, Set set)
{
    // Builds an attribute object, lets `set` give it its value, then turns it into the streamed
    // form that Reader can hold by value until Apply. No value comes back if the object cannot be
    // made or streamed.
    InterfacePtr<I> a(static_cast<I*>(hostsdk::CreateObject(cls, iid)));
    if (!a)
        return std::nullopt;
    set(a.get());
    TextAttribute out;
    if (!hostsdk::StreamAttribute(a.get(), &out))
        return std::nullopt;
    return out;
}

std::optional<TextAttribute> IntAttribute(ClassID cls, PMIID iid, int32 v)
{
    return MakeAttribute<ITextAttrInt>(cls, iid, [&](ITextAttrInt* a) { a->SetInt(v); });
}

// ---- Reading ------------------------------------------------------------------

struct CharState {
    // One entry for a class, so a later tag of the same kind replaces the earlier value instead of
    // adding a second.
    std::map<uint32, TextAttribute> attrs;   // host classes, by class number
    UID style = kInvalidUID;                 // kInvalidUID: the root
    // Reader::Char compares whole states with this to decide whether a new run begins. Tags that
    // set something and take it back before the next character therefore split no run. A field
    // added here takes part in the comparison by itself.
    bool operator==(const CharState&) const = default;
};

// Holds no length: a run lasts until the next one's start, or to the end of the text for the last
// one. The list must stay in order of start.
struct CharRun {
    int32 start;
    CharState state;
};

// Kept apart from the character runs, with its own length, because plug-in attributes open and
// close independently of the host's tags and may overlap several runs.
struct PlugRange {
    int32 start;
    int32 length;
    TextAttribute attr;
};

// A paragraph setting at a text position: a style, or an attribute (or its
// removal) on the paragraph strand.
struct ParaSetting {
    // One of the three is used, and Apply looks at them in the order style, attribute, removal. A
    // style that is present but holds kInvalidUID means the root paragraph style, which differs
    // from having no style at all.
    int32 position;
    std::optional<UID> style;
    std::optional<TextAttribute> attr;
    ClassID removed = kInvalidClass;
};

// Works in two phases: Parse collects text, runs, ranges and paragraph settings, then Apply turns
// them into commands on the story. A malformed file is thus refused before the story's text
// changes. The document can change earlier, though, as Parse makes missing swatches and adds font
// families while it reads, so callers should wrap both phases in one command sequence. A Reader is
// meant for one Parse, since nothing is reset.
class Reader {
public:
    Reader(IDataBase* db, Form form) : fDB(db), fForm(form), fClasses(ImportableClasses()) {}

    bool Parse(const std::u16string& in, std::string* why)
    {
        for (size_t i = 0; i < in.size(); ++i) {
            const char16_t c = in[i];
            // An escaped unit is text whatever it is, so this test comes before those for line
            // ends and tags. A backslash with nothing after it adds nothing.
            if (c == u'\\') {
                if (i + 1 < in.size())
                    Char(in[++i]);
                continue;
            }
            // CR LF counts as one end and is stored as a single CR: "A", CR, LF, "B" becomes three
            // units. Until fPrologue is cleared, line ends only lay out the header tags and add no
            // empty paragraphs.
            if (fForm == Form::Host && (c == u'\r' || c == u'\n')) {
                if (c == u'\r' && i + 1 < in.size() && in[i + 1] == u'\n')
                    ++i;
                if (!fPrologue)
                    Char(u'\r');
                continue;
            }
            if (c != u'<') {
                Char(c);
                continue;
            }
            // A tag: up to its matching ">" (values may hold "<...>"), escapes kept.
            std::u16string tag;
            size_t j = i + 1;
            // Depth counts nested brackets, so a value can hold a unit escape. In "<ct:<0x0041>>"
            // the inner "<" raises it to 1, the first ">" brings it back to 0, and the second ends
            // the tag. Escaped pairs are copied with their backslash and never counted, leaving
            // Unescape to resolve them later.
            for (int depth = 0; j < in.size(); ++j) {
                if (in[j] == u'\\' && j + 1 < in.size()) {
                    tag.push_back(in[j]);
                    tag.push_back(in[++j]);
                    continue;
                }
                if (in[j] == u'>' && depth == 0)
                    break;
                depth += in[j] == u'<' ? 1 : in[j] == u'>' ? -1 : 0;
                tag.push_back(in[j]);
            }
            if (j >= in.size())
                return Failed(why, "a tag is not closed: <" + UTF8(tag));
            // Leaves the index on the closing ">", which the loop's own increment then passes.
            i = j;
            if (!Tag(tag, why))
                return false;
        }
        // A plug-in attribute may still be open when the text ends; it then runs to the last
        // character. One opened after the last character would cover nothing and is dropped.
        for (auto& [cls, open] : fOpen)
            if (int32(fText.size()) > open.start)
                fPlugRanges.push_back(PlugRange{open.start, int32(fText.size()) - open.start, open.attr});
        return true;
    }

    // Writes what was read into the story in place of its whole text.
    ErrorCode Apply(const UIDRef& story)
    {
        // The order matters: replace the text, clear old overrides, set the root styles, and only
        // then lay on what the file says, from character runs to plug-in ranges to paragraph
        // settings. The first failure stops all later steps and is returned; undoing the finished
        // ones is left to the caller's command sequence.
        InterfacePtr<ITextModel> m(story, IID_ITEXTMODEL);
        InterfacePtr<ITextModelCmds> cmds(story, IID_ITEXTMODELCMDS);
        if (!m || !cmds)
            return kFailure;
        const int32 n = int32(fText.size());
        // The story's last character is left out of the replaced range and remains after the new
        // text. That is why the clearing and root-style steps cover n + 1 characters, while the
        // runs below end at n.
        ErrorCode err = Run(cmds->ReplaceCmd(0, m->TotalLength() - 1, WideString(fText)));
        // The old formatting goes: the text is exactly what the file says.
        const UID charRoot = RootStyle(kCharAttrStrandBoss), paraRoot = RootStyle(kParaAttrStrandBoss);
        if (err == kSuccess)
            err = Run(cmds->ClearOverridesCmd(0, n + 1, {}, kCharAttrStrandBoss));
        if (err == kSuccess)
            err = Run(cmds->ClearOverridesCmd(0, n + 1, {}, kParaAttrStrandBoss));
        if (err == kSuccess && charRoot != kInvalidUID)
            err = Run(cmds->ApplyStyleCmd(0, n + 1, charRoot, kCharAttrStrandBoss));
        if (err == kSuccess && paraRoot != kInvalidUID)
            err = Run(cmds->ApplyStyleCmd(0, n + 1, paraRoot, kParaAttrStrandBoss));
        // With "ab", a size tag, then "cd", the runs start at 0 and 2 and n is 4, so they cover 0
        // to 2 and 2 to 4. A run in the root style needs no style command, as the whole text has
        // it by now, and its overrides go on after the style.
        for (size_t r = 0; r < fRuns.size() && err == kSuccess; ++r) {
            const int32 start = fRuns[r].start;
            const int32 end = r + 1 < fRuns.size() ? fRuns[r + 1].start : n;
            const CharState& s = fRuns[r].state;
            if (end <= start)
                continue;
            if (s.style != kInvalidUID && s.style != charRoot)
                err = Run(cmds->ApplyStyleCmd(start, end - start, s.style, kCharAttrStrandBoss));
            if (err == kSuccess && !s.attrs.empty()) {
                AttributeBossList list;
                for (const auto& [cls, a] : s.attrs)
                    list.ApplyStreamed(a);
                err = Run(cmds->ApplyCmd(start, end - start, list, kCharAttrStrandBoss));
            }
        }
        for (const PlugRange& r : fPlugRanges) {
            if (err != kSuccess)
                break;
            AttributeBossList list;
            list.ApplyStreamed(r.attr);
            err = Run(cmds->ApplyCmd(r.start, r.length, list, kCharAttrStrandBoss));
        }
        // Settings are applied in file order, so of two for the same paragraph the later one is
        // applied last. Only the position of the tag is known, so the commands get a length of 0.
        for (const ParaSetting& p : fParas) {
            if (err != kSuccess)
                break;
            if (p.style) {
                err = Run(cmds->ApplyStyleCmd(p.position, 0, *p.style == kInvalidUID ? paraRoot : *p.style,
                                              kParaAttrStrandBoss));
            } else if (p.attr) {
                AttributeBossList list;
                list.ApplyStreamed(*p.attr);
                err = Run(cmds->ApplyCmd(p.position, 0, list, kParaAttrStrandBoss));
            } else {
                err = Run(cmds->ClearOverridesCmd(p.position, 0, {p.removed}, kParaAttrStrandBoss));
            }
        }
        return err;
    }

private:
    struct Open {
        int32 start;
        TextAttribute attr;
    };

    // A null command counts as a failure, so a command that could not be made stops Apply just as
    // one that failed when processed.
    static ErrorCode Run(ICommand* made)
    {
        InterfacePtr<ICommand> cmd(made);
        return cmd ? CmdUtils::ProcessCommand(cmd) : kFailure;
    }

    UID RootStyle(ClassID strand) const
    {
        InterfacePtr<IStyleGroupManager> group(TextStyleUtils::QueryStyleGroup(fDB, strand));
        return group ? group->GetRootStyleUID() : kInvalidUID;
    }

    // All text comes through here, whether plain, escaped or given as a hexadecimal unit. The run
    // is recorded before the unit is appended, so its start is the index of the first character
    // that has the new state.
    void Char(char16_t c)
    {
        fPrologue = false;
        if (fRuns.empty() || !(fRuns.back().state == fState))
            fRuns.push_back(CharRun{int32(fText.size()), fState});
        fText.push_back(c);
    }

    // No value means removal: the class is taken out of the state, and the following text falls
    // back to its style.
    void SetChar(ClassID cls, std::optional<TextAttribute> attr)
    {
        if (attr)
            fState.attrs[cls.Get()] = *attr;
        else
            fState.attrs.erase(cls.Get());
    }

    // Handles one tag, given without its outer brackets and with escapes intact. Colour tables and
    // plug-in attributes receive `raw`, because they must still find unescaped separators in it;
    // the other tags use the unescaped value. An unknown tag is an error, not skipped.
    bool Tag(const std::u16string& tag, std::string* why)
    {
        // Tested first because a unit escape has no colon and would otherwise be refused as an
        // unknown tag.
        if (auto unit = UnitEscape(tag)) {
            Char(*unit);
            return true;
        }
        const size_t colon = tag.find(u':');
        const std::string name = UTF8(tag.substr(0, colon));
        const std::u16string raw = colon == std::u16string::npos ? std::u16string() : tag.substr(colon + 1);
        const std::u16string value = Unescape(raw);
        const PMString text = PMString::FromUTF16(value);
        const std::string shown = "<" + UTF8(tag) + ">";
        auto bad = [&](const std::string& what) { return Failed(why, what + " in " + shown); };
        if (colon == std::u16string::npos)
            return bad("unknown tag");

        // These are accepted without effect. Like the colour table, they return before fPrologue
        // is cleared, so the line ends around them stay out of the text.
        if (name == "vsn" || name == "fset")
            return true;
        if (name == "ctable")
            return ColourTable(raw, why);
        // From here on the tag belongs to the content, so a line end after it is a real paragraph
        // end even if no character has been read yet.
        fPrologue = false;
        if (name == "pa")
            return PlugInAttribute(raw, why);
        if (name == "pstyle" || name == "ParaStyle" || name == "cstyle" || name == "CharStyle") {
            const bool para = name == "pstyle" || name == "ParaStyle";
            const ClassID strand = para ? kParaAttrStrandBoss : kCharAttrStrandBoss;
            UID style = kInvalidUID;
            // An empty name means the root style, left as kInvalidUID. "NormalParagraphStyle"
            // means the same for paragraphs, but only when the document has no style of that name;
            // if it has one, that style is used.
            if (!value.empty() && !(para && text == PMString(kNormalParagraphStyle) && !FindStyle(strand, text))) {
                style = FindStyle(strand, text);
                if (style == kInvalidUID)
                    return bad(std::string("no ") + (para ? "paragraph" : "character") + " style named \"" +
                               text.GetUTF8String() + "\"");
            }
            // The two kinds last differently: a paragraph style is recorded at the current text
            // position, while a character style joins the running state and holds until another
            // tag changes it.
            if (para)
                fParas.push_back(ParaSetting{int32(fText.size()), style, std::nullopt});
            else
                fState.style = style;
            return true;
        }
        if (name == "cf" || name == "cFont") {
            // SetChar returns nothing, so the comma makes the whole statement return true. An
            // empty value ends the override, and the tags below follow the same pattern.
            if (value.empty())
                return SetChar(kTextAttrFontFamilyBoss, std::nullopt), true;
            InterfacePtr<IDocFontMgr> fonts(fDB, fDB->GetRootUID(), IID_IDOCFONTMGR);
            // A family the document does not know is added at once, because the attribute stores
            // the family's UID and not its name.
            if (!fonts || (!fonts->HasFontFamily(text) && fonts->AddFontFamily(text) != kSuccess))
                return bad("the font family cannot be used");
            const UID family = fonts->GetFontFamilyUID(text);
            SetChar(kTextAttrFontFamilyBoss, MakeAttribute<ITextAttrUID>(kTextAttrFontFamilyBoss, IID_ITEXTATTRUID,
                                                                         [&](ITextAttrUID* a) { a->SetUIDData(family); }));
            return true;
        }
        if (name == "ct" || name == "cTypeface") {
            SetChar(kTextAttrFontStyleBoss,
                    value.empty() ? std::nullopt
                                  : MakeAttribute<ITextAttrString>(kTextAttrFontStyleBoss, IID_ITEXTATTRSTRING,
                                                                   [&](ITextAttrString* a) { a->SetString(text); }));
            return true;
        }
        if (name == "cs" || name == "cSize") {
            if (value.empty())
                return SetChar(kTextAttrPointSizeBoss, std::nullopt), true;
            const std::string number = text.GetUTF8String();
            char* end = nullptr;
            const double size = std::strtod(number.c_str(), &end);
            // The whole value must be a positive number: "12.5" passes, "12pt" stops at "p" and is
            // refused, and so is an empty parse. Writing the test as !(size > 0) also turns away
            // NaN, which a test for size <= 0 would let through.
            if (end == number.c_str() || *end != 0 || !(size > 0))
                return bad("not a point size");
            SetChar(kTextAttrPointSizeBoss,
                    MakeAttribute<ITextAttrRealNumber>(kTextAttrPointSizeBoss, IID_ITEXTATTRREALNUMBER,
                                                       [&](ITextAttrRealNumber* a) { a->SetRealNumber(size); }));
            return true;
        }
        if (name == "cc" || name == "cColor") {
            if (value.empty())
                return SetChar(kTextAttrColorBoss, std::nullopt), true;
            // Colours are found by name only, so a swatch the document lacks must have come from a
            // colour table earlier in the same file.
            const UID swatch = Utils<ISwatchUtils>() ? Utils<ISwatchUtils>()->FindSwatch(fDB, text) : kInvalidUID;
            if (swatch == kInvalidUID)
                return bad("no swatch named \"" + text.GetUTF8String() + "\"");
            SetChar(kTextAttrColorBoss, MakeAttribute<ITextAttrUID>(kTextAttrColorBoss, IID_ITEXTATTRUID,
                                                                    [&](ITextAttrUID* a) { a->SetUIDData(swatch); }));
            return true;
        }
        if (name == "cu" || name == "cstrike") {
            const ClassID cls = name == "cu" ? kTextAttrUnderlineBoss : kTextAttrStrikethroughBoss;
            // "0" removes the override just as an empty value does; it does not store an explicit
            // "off" that would win over a style.
            if (value.empty() || value == u"0")
                return SetChar(cls, std::nullopt), true;
            if (value != u"1")
                return bad("not 1 or empty");
            SetChar(cls, MakeAttribute<ITextAttrBoolean>(cls, IID_ITEXTATTRBOOLEAN,
                                                         [](ITextAttrBoolean* a) { a->SetBoolean(1); }));
            return true;
        }
        if (name == "cp" || name == "ccase") {
            const bool position = name == "cp";
            const ClassID cls = position ? kTextAttrPositionModeBoss : kTextAttrCapitalModeBoss;
            const PMIID iid = position ? IID_ITEXTATTRPOSITIONMODE : IID_ITEXTATTRCAPITALMODE;
            // -1 marks a value that neither table below knows and ends in an error. "Normal" never
            // reaches them, since it removes the override for both tags.
            int32 v = -1;
            if (value.empty() || value == u"Normal")
                return SetChar(cls, std::nullopt), true;
            if (position)
                v = value == u"Superscript" ? TextAttrValues::kSuperscript
                    : value == u"Subscript" ? TextAttrValues::kSubscript : -1;
            else
                v = value == u"All Caps" ? TextAttrValues::kAllCaps
                    : value == u"Small Caps" ? TextAttrValues::kSmallCaps : -1;
            if (v < 0)
                return bad("unknown value");
            SetChar(cls, IntAttribute(cls, iid, v));
            return true;
        }
        if (name == "pta") {
            if (value.empty()) {
                // An empty alignment has to be recorded as a removal at this position: paragraph
                // settings have no running state from which an entry could be erased.
                fParas.push_back(ParaSetting{int32(fText.size()), std::nullopt, std::nullopt, kTextAttrAlignmentBoss});
                return true;
            }
            for (int32 v = 0; v < int32(std::size(kAlignmentNames)); ++v)
                if (text == PMString(kAlignmentNames[v])) {
                    fParas.push_back(ParaSetting{int32(fText.size()), std::nullopt,
                                                 IntAttribute(kTextAttrAlignmentBoss, IID_ITEXTATTRALIGN, v)});
                    return true;
                }
            return bad("unknown alignment");
        }
        return bad("unknown tag");
    }

    UID FindStyle(ClassID strand, const PMString& name) const
    {
        InterfacePtr<IStyleGroupManager> group(TextStyleUtils::QueryStyleGroup(fDB, strand));
        return group ? group->FindByName(name) : kInvalidUID;
    }

    // "=<NAME:COLOR:CMYK:Process:c,m,y,k>..." : swatches the document lacks.
    bool ColourTable(const std::u16string& raw, std::string* why)
    {
        // Walks entry by entry, with a leading "=" optional. Each missing colour is made
        // immediately, so that the colour tags later in the file can find it during the same
        // Parse.
        size_t i = raw.empty() || raw[0] != u'=' ? 0 : 1;
        while (i < raw.size()) {
            if (raw[i] != u'<')
                return Failed(why, "a colour table entry does not start with \"<\" in <ctable:" + UTF8(raw) + ">");
            size_t close = i + 1;
            // Skipping the unit after a backslash keeps an escaped ">" inside the name. The extra
            // step can carry `close` beyond the end, hence the >= in the test that follows.
            for (; close < raw.size() && raw[close] != u'>'; ++close)
                if (raw[close] == u'\\')
                    ++close;
            if (close >= raw.size())
                return Failed(why, "a colour table entry is not closed in <ctable:" + UTF8(raw) + ">");
            const std::u16string entry = raw.substr(i + 1, close - i - 1);
            i = close + 1;
            // The name may hold escaped colons: split on the unescaped ones.
            std::vector<std::u16string> parts(1);
            // Backslashes stay in the parts so that the name can be unescaped afterwards.
            // "Deep\:Red:COLOR:CMYK:Process:0,1,1,0" gives five parts, the first being
            // "Deep\:Red", which becomes the name "Deep:Red".
            for (size_t k = 0; k < entry.size(); ++k) {
                if (entry[k] == u'\\' && k + 1 < entry.size()) {
                    parts.back().push_back(entry[k]);
                    parts.back().push_back(entry[++k]);
                } else if (entry[k] == u':') {
                    parts.emplace_back();
                } else {
                    parts.back().push_back(entry[k]);
                }
            }
            const PMString name = PMString::FromUTF16(Unescape(parts[0]));
            if (parts.size() != 5 || parts[1] != u"COLOR")
                return Failed(why, "a colour table entry is not NAME:COLOR:MODEL:TYPE:VALUES: <" + UTF8(entry) + ">");
            Utils<ISwatchUtils> swatches;
            // The document's own swatch wins. This comes before the values are read, so an entry
            // in another colour model is no error as long as the document already has that name.
            if (!swatches || swatches->FindSwatch(fDB, name) != kInvalidUID)
                continue;
            double c[4] = {0, 0, 0, 0};
            const std::string values = UTF8(parts[4]);
            if (parts[2] != u"CMYK" ||
                std::sscanf(values.c_str(), "%lf,%lf,%lf,%lf", &c[0], &c[1], &c[2], &c[3]) != 4)
                return Failed(why, "the colour \"" + name.GetUTF8String() +
                                       "\" is not in the document and is not a CMYK colour of four values");
            if (Run(swatches->QueryNewProcessCMYKSwatchCmd(fDB, name, c[0], c[1], c[2], c[3])) != kSuccess)
                return Failed(why, "the colour \"" + name.GetUTF8String() + "\" cannot be made");
        }
        return true;
    }

    bool PlugInAttribute(const std::u16string& raw, std::string*)
    {
        // "KEY:VALUE" starts an attribute and "KEY" alone ends it. With
        // "<pa:K:1>ab<pa:K:2>cd<pa:K>" the second tag closes a range at 0 of length 2 and opens
        // another at 2, which the third closes with length 2.
        const size_t colon = raw.find(u':');
        const std::u16string name = raw.substr(0, colon);
        auto cls = fClasses.find(name);
        if (cls == fClasses.end())
            return true;   // its plug-in is not loaded
        // A class has at most one open range, so the old one is closed before a new value starts.
        // A range that covered no character is dropped, but its entry is erased all the same.
        auto closeOpen = [&] {
            auto it = fOpen.find(cls->second.Get());
            if (it == fOpen.end())
                return;
            if (int32(fText.size()) > it->second.start)
                fPlugRanges.push_back(PlugRange{it->second.start, int32(fText.size()) - it->second.start,
                                                it->second.attr});
            fOpen.erase(it);
        };
        closeOpen();
        if (colon == std::u16string::npos)
            return true;
        InterfacePtr<IAttrImportExport> ie(
            static_cast<IAttrImportExport*>(hostsdk::CreateObject(cls->second, IID_IATTRIMPORTEXPORT)));
        TextAttribute attr;
        // An Import result of 0 is taken as acceptance. Otherwise nothing is opened, and since the
        // previous range is already closed, the text that follows has no value of this class.
        if (ie && ie->Import(PMString::FromUTF16(Unescape(raw.substr(colon + 1)))) == 0 &&
            hostsdk::StreamAttribute(ie, &attr))
            fOpen[cls->second.Get()] = Open{int32(fText.size()), attr};
        return true;   // a value its class refuses is left out
    }

    IDataBase* fDB;
    Form fForm;
    std::map<std::u16string, ClassID> fClasses;
    // True until the first character or content tag; while it holds, raw line ends in the Host
    // form are ignored.
    bool fPrologue = true;
    std::u16string fText;
    CharState fState;
    std::vector<CharRun> fRuns;
    // In the order the ranges were closed, not by start.
    std::vector<PlugRange> fPlugRanges;
    std::map<uint32, Open> fOpen;
    std::vector<ParaSetting> fParas;
};

// ---- Writing ------------------------------------------------------------------

class TaggedWriter {
public:
    // Any encoding other than kTaggedTextUTF16 is written as Mac Roman. The stream is only
    // borrowed and must outlive the writer.
    TaggedWriter(IPMStream* s, int32 encoding) : fS(s), fUTF16(encoding == kTaggedTextUTF16) {}
    // ASCII markup.
    void Markup(const std::string& text)
    {
        // Nothing is escaped here, so text that may hold markup characters belongs in Char or Tag.
        // Going through uchar keeps a byte above 0x7F from being sign-extended.
        for (char c : text)
            Unit(char16_t(uchar(c)));
    }
    // A character of the story's text, or of a tag's value (`value`: "=" and
    // ":" escaped too).
    void Char(char16_t c, bool value = false)
    {
        // Escapes exactly what Parse would take for markup. Inside a value, ":" and "=" are
        // escaped too, because the reader splits some tags at their colons.
        if (c == u'\\' || c == u'<' || c == u'>' || (value && (c == u'=' || c == u':'))) {
            Unit(u'\\');
            // A unit with no Mac Roman byte becomes an escape such as "<0x4E2D>", which the
            // reader's UnitEscape turns back into the same unit. In UTF-16 this is never needed.
            Unit(c);
        } else if (!fUTF16 && c > 0x7F && TextEncoding::MacRomanFromUnicode(c) < 0) {
            char hex[16];
            std::snprintf(hex, sizeof hex, "<0x%04X>", unsigned(c));
            Markup(hex);
        } else {
            Unit(c);
        }
    }
    void Tag(const char* name, const PMString& value)
    {
        Markup(std::string("<") + name + ":");
        for (char16_t c : value.GetUTF16())
            Char(c, true);
        Markup(">");
    }
    IPMStream* Stream() const { return fS; }

private:
    void Unit(char16_t c)
    {
        // No byte-order mark is written in UTF-16; Decode finds the order from which half of the
        // header's "<" is zero. In Mac Roman the "?" can only come from Markup, since Char has
        // already turned unmappable units into escapes.
        if (fUTF16) {
            uint16 u = c;
            fS->XferInt16(u);
        } else {
            const int b = c < 0x80 ? int(c) : TextEncoding::MacRomanFromUnicode(c);
            uchar byte = uchar(b < 0 ? '?' : b);
            fS->XferByte(byte);
        }
    }
    IPMStream* fS;
    bool fUTF16;
};

// The key is kept beside the attribute so that Write can end it later without creating the object
// again.
struct OpenAttr {
    TextAttribute attr;
    PMString name;
};

PMString StyleName(IDataBase* db, UID style)
{
    InterfacePtr<IStyleInfo> info(db, style, IID_ISTYLEINFO);
    return info ? info->GetName() : PMString();
}

// The host tags of a character run's overrides and style, as name and value,
// in a fixed order; an attribute the grammar has no tag for is left out.
std::vector<std::pair<const char*, PMString>> HostCharTags(IDataBase* db, const TextRun& run, UID charRoot)
{
    // Write compares the tag names of two runs as pointers, not as strings. That works because
    // each name comes from a single literal in this function, so keep one place for each name and
    // never build one at run time.
    std::vector<std::pair<const char*, PMString>> out;
    if (run.style != kInvalidUID && run.style != charRoot)
        out.emplace_back("cstyle", StyleName(db, run.style));
    auto find = [&](ClassID cls) -> const TextAttribute* {
        for (const TextAttribute& a : run.attributes)
            if (a.cls == cls)
                return &a;
        return nullptr;
    };
    if (const TextAttribute* a = find(kTextAttrFontFamilyBoss)) {
        InterfacePtr<ITextAttrUID> v(static_cast<ITextAttrUID*>(hostsdk::CreateAttribute(*a, IID_ITEXTATTRUID)));
        // Without a value object the lookup gets kInvalidUID, and with no family found the tag is
        // left out instead of being written empty, which would read as a removal.
        InterfacePtr<IFontFamily> family(db, v ? v->GetUIDData() : kInvalidUID, IID_IFONTFAMILY);
        if (family)
            out.emplace_back("cf", family->GetFamilyName());
    }
    if (const TextAttribute* a = find(kTextAttrFontStyleBoss)) {
        InterfacePtr<ITextAttrString> v(static_cast<ITextAttrString*>(hostsdk::CreateAttribute(*a, IID_ITEXTATTRSTRING)));
        if (v)
            out.emplace_back("ct", v->GetString());
    }
    if (const TextAttribute* a = find(kTextAttrPointSizeBoss)) {
        InterfacePtr<ITextAttrRealNumber> v(
            static_cast<ITextAttrRealNumber*>(hostsdk::CreateAttribute(*a, IID_ITEXTATTRREALNUMBER)));
        if (v) {
            char number[32];
            // Up to ten significant digits and no trailing zeros: 12 gives "12" and 10.5 gives
            // "10.5", both of which the reader accepts as a whole number string.
            std::snprintf(number, sizeof number, "%.10g", v->GetRealNumber());
            out.emplace_back("cs", PMString(number));
        }
    }
    if (const TextAttribute* a = find(kTextAttrColorBoss)) {
        InterfacePtr<ITextAttrUID> v(static_cast<ITextAttrUID*>(hostsdk::CreateAttribute(*a, IID_ITEXTATTRUID)));
        InterfacePtr<ISwatch> swatch(db, v ? v->GetUIDData() : kInvalidUID, IID_ISWATCH);
        if (swatch)
            out.emplace_back("cc", swatch->GetName());
    }
    for (auto [cls, name] : {std::pair{kTextAttrUnderlineBoss, "cu"}, std::pair{kTextAttrStrikethroughBoss, "cstrike"}})
        if (const TextAttribute* a = find(cls)) {
            InterfacePtr<ITextAttrBoolean> v(
                static_cast<ITextAttrBoolean*>(hostsdk::CreateAttribute(*a, IID_ITEXTATTRBOOLEAN)));
            // Only a set flag is written. A run with the flag off looks the same as one without
            // the attribute, and if the run before had it on, Write ends the tag.
            if (v && v->GetBoolean())
                out.emplace_back(name, PMString("1"));
        }
    if (const TextAttribute* a = find(kTextAttrPositionModeBoss)) {
        InterfacePtr<ITextAttrInt> v(static_cast<ITextAttrInt*>(hostsdk::CreateAttribute(*a, IID_ITEXTATTRPOSITIONMODE)));
        if (v && v->GetInt() != TextAttrValues::kNormal)
            out.emplace_back("cp", PMString(v->GetInt() == TextAttrValues::kSuperscript ? "Superscript" : "Subscript"));
    }
    if (const TextAttribute* a = find(kTextAttrCapitalModeBoss)) {
        InterfacePtr<ITextAttrInt> v(static_cast<ITextAttrInt*>(hostsdk::CreateAttribute(*a, IID_ITEXTATTRCAPITALMODE)));
        if (v && v->GetInt() != TextAttrValues::kNoCaps)
            out.emplace_back("ccase", PMString(v->GetInt() == TextAttrValues::kAllCaps ? "All Caps" : "Small Caps"));
    }
    return out;
}

// The paragraph tags at a paragraph's start: its style and alignment.
void WriteParagraphTags(TaggedWriter& out, IDataBase* db, const TextRun& run, UID paraRoot)
{
    // A paragraph in the root style gets no tag, which is enough because Apply puts the root style
    // on the whole text before any setting from the file.
    if (run.style != kInvalidUID && run.style != paraRoot)
        out.Tag("pstyle", StyleName(db, run.style));
    for (const TextAttribute& a : run.attributes)
        if (a.cls == kTextAttrAlignmentBoss) {
            InterfacePtr<ITextAttrInt> v(static_cast<ITextAttrInt*>(hostsdk::CreateAttribute(a, IID_ITEXTATTRALIGN)));
            // The stored number is checked before it indexes the name table; a value outside it
            // produces no tag.
            if (v && v->GetInt() >= 0 && v->GetInt() < int32(std::size(kAlignmentNames)))
                out.Tag("pta", PMString(kAlignmentNames[v->GetInt()]));
        }
}

}  // namespace

namespace tagged {

// 64 bytes suffice: the longest known header has 19 characters, so 38 bytes in UTF-16 and 40 with
// a byte-order mark. The number is even, so the cut never leaves half a UTF-16 unit, which Decode
// would refuse.
bool HasHeader(const std::string& bytes)
{
    Decoded d;
    return Decode(bytes.substr(0, std::min<size_t>(bytes.size(), 64)), &d, nullptr);
}

// Decode, Parse and Apply run in that order, each only if the one before succeeded. This function
// opens no command sequence of its own, so a caller that wants a failed read undone must supply
// one, as ImportTaggedText does.
ErrorCode ReadInto(const UIDRef& story, const std::string& bytes, std::string* why)
{
    Decoded decoded;
    if (!Decode(bytes, &decoded, why))
        return kFailure;
    Reader reader(story.db, decoded.form);
    if (!reader.Parse(decoded.units, why))
        return kFailure;
    const ErrorCode err = reader.Apply(story);
    if (err != kSuccess)
        Failed(why, "the story could not be changed");
    return err;
}

// Walks the character runs and writes only the differences between neighbours. Something that is
// not a story gives an empty string, while a real story gives at least the header.
std::string Write(const UIDRef& story, int32 encoding)
{
    InterfacePtr<ITextModel> m(story, IID_ITEXTMODEL);
    std::vector<uchar> bytes;
    if (!m)
        return std::string();
    InterfacePtr<IStyleGroupManager> charGroup(TextStyleUtils::QueryStyleGroup(story.db, kCharAttrStrandBoss));
    InterfacePtr<IStyleGroupManager> paraGroup(TextStyleUtils::QueryStyleGroup(story.db, kParaAttrStrandBoss));
    const UID charRoot = charGroup ? charGroup->GetRootStyleUID() : kInvalidUID;
    const UID paraRoot = paraGroup ? paraGroup->GetRootStyleUID() : kInvalidUID;
    {
        // The stream writes into `bytes`, and the block releases it before the bytes are copied
        // into the result.
        InterfacePtr<IPMStream> s(StreamUtil::CreatePointerStreamWrite(bytes));
        TaggedWriter out(s, encoding);
        out.Markup(encoding == kTaggedTextUTF16 ? kHeaderUTF16 : kHeaderPlatform);
        // Leaves out the story's last character, the same one Apply keeps in place, so writing and
        // reading back does not lengthen the story.
        const std::u16string text = m->GetText(0, m->TotalLength() - 1);
        // `open` lists the plug-in attributes whose start has been written but not their end;
        // `hostOpen` holds the host tags in force from the previous run.
        std::vector<OpenAttr> open;
        std::vector<std::pair<const char*, PMString>> hostOpen;
        int32 pos = 0;
        // No run has this index, so the first character always brings out its paragraph's tags.
        int32 paraRun = -1;
        for (int32 r = 0; r < m->GetRunCount() && pos < int32(text.size()); ++r) {
            const TextRun& run = m->GetRun(r);
            // End what changes here, then start what is new.
            for (auto it = open.begin(); it != open.end();) {
                // Compares the whole attribute, not just its class. A changed value is therefore
                // ended here and started again below.
                const bool stays = std::any_of(run.attributes.begin(), run.attributes.end(),
                                               [&](const TextAttribute& a) { return a == it->attr; });
                if (stays) {
                    ++it;
                    continue;
                }
                out.Markup("<pa:" + it->name.GetUTF8String() + ">");
                it = open.erase(it);
            }
            const auto hostTags = HostCharTags(story.db, run, charRoot);
            // Tags with no successor are ended first, then new or changed ones are written. Going
            // from size 12 with underline to size 14 gives "<cu:>" and "<cs:14>"; the old size
            // needs no end of its own, as the new value replaces it.
            for (const auto& [name, value] : hostOpen)
                if (std::none_of(hostTags.begin(), hostTags.end(), [&](const auto& t) { return t.first == name; }))
                    out.Markup(std::string("<") + name + ":>");
            for (const auto& tag : hostTags)
                if (std::find(hostOpen.begin(), hostOpen.end(), tag) == hostOpen.end())
                    out.Tag(tag.first, tag.second);
            hostOpen = hostTags;
            for (const TextAttribute& a : run.attributes) {
                InterfacePtr<IAttrImportExport> ie(
                    static_cast<IAttrImportExport*>(hostsdk::CreateAttribute(a, IID_IATTRIMPORTEXPORT)));
                // Attributes without the import/export interface are not plug-in tags and are
                // passed over here. One still open from an earlier run simply continues.
                if (!ie || std::any_of(open.begin(), open.end(), [&](const OpenAttr& o) { return o.attr == a; }))
                    continue;
                PMString name;
                ie->GetNameKey(name);
                if (name.IsEmpty())
                    continue;
                out.Markup("<pa:" + name.GetUTF8String() + ":");
                // The class writes its value straight into the same stream, between the two pieces
                // of markup. This relies on TaggedWriter holding back no output, and nothing is
                // escaped on the class's behalf.
                ie->WriteTagged(s, encoding);
                out.Markup(">");
                open.push_back(OpenAttr{a, name});
            }
            // The last run can reach over the final character that `text` leaves out, so its end
            // is clipped.
            const int32 end = std::min<int32>(pos + run.length, int32(text.size()));
            for (; pos < end; ++pos) {
                const int32 here = m->GetStrandRunIndexAt(kParaAttrStrandBoss, pos);
                // Paragraph tags go directly in front of the first character of a new paragraph
                // run, because the reader records their position as the length of the text read so
                // far.
                if (here != paraRun) {
                    paraRun = here;
                    WriteParagraphTags(out, story.db, m->GetStrandRun(kParaAttrStrandBoss, here), paraRoot);
                }
                out.Char(text[size_t(pos)]);
            }
        }
        // Ends the plug-in attributes that reach the end of the text. Host tags need no such
        // ending, as their state simply stops with the last character.
        for (const OpenAttr& o : open)
            out.Markup("<pa:" + o.name.GetUTF8String() + ">");
    }
    return std::string(bytes.begin(), bytes.end());
}

}  // namespace tagged

ErrorCode ExportTaggedText(const UIDRef& story, const IDFile& file, int32 encoding, std::string* why)
{
    InterfacePtr<ITextModel> m(story, IID_ITEXTMODEL);
    // Checked before the file is opened: Write would return an empty string for something that is
    // not a story, and an existing file would be truncated for nothing.
    if (!m) {
        Failed(why, "not a story");
        return kFailure;
    }
    const std::string bytes = tagged::Write(story, encoding);
    std::ofstream f(file.GetPath(), std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), std::streamsize(bytes.size()));
    // Closing flushes what is still buffered, so the test comes after it. That one test covers a
    // failed open, write or flush.
    f.close();
    if (!f) {
        Failed(why, "cannot write " + file.GetPath());
        return kFailure;
    }
    return kSuccess;
}

// Reads the whole file first, then changes the document inside one command sequence, so a failure
// at any tag or command takes back the earlier commands too, including swatches made during Parse.
ErrorCode ImportTaggedText(const UIDRef& story, const IDFile& file, std::string* why)
{
    InterfacePtr<ITextModel> m(story, IID_ITEXTMODEL);
    if (!m) {
        Failed(why, "not a story");
        return kFailure;
    }
    // Only a regular file: a folder fails its reads, a FIFO waits for its
    // writer, a device reads without end.
    if (!FileUtils::CanOpen(file, 1)) {
        Failed(why, "cannot read " + file.GetPath() +
                        (FileUtils::IsDirectory(file)      ? ": it is a folder"
                         : !FileUtils::DoesFileExist(file) ? ": no such file"
                                                           : ": it is not a regular file that can be read"));
        return kFailure;
    }
    std::ifstream f(file.GetPath(), std::ios::binary);
    if (!f) {
        Failed(why, "cannot read " + file.GetPath() + ": " + std::strerror(errno));
        return kFailure;
    }
    // The stream reports a failed read (as /proc/self/mem gives) by throwing.
    std::string bytes;
    try {
        bytes.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    } catch (const std::ios_base::failure&) {
        Failed(why, "cannot read " + file.GetPath() + ": " + std::strerror(errno));
        return kFailure;
    }

    // The sequence answers for its own commands, not for an error left before it.
    const ErrorCode before = ErrorUtils::PMGetGlobalErrorCode();
    // Cleared so that an old error cannot affect the commands below. The saved code is put back
    // after an abort and after a successful end; the caller learns of a failed read from the
    // return value and `why`.
    ErrorUtils::PMResetGlobalErrorCode();
    ICommandSequence* seq = CmdUtils::BeginCommandSequence();
    ErrorCode err = tagged::ReadInto(story, bytes, why);
    if (err != kSuccess) {
        CmdUtils::AbortCommandSequence(seq);
        ErrorUtils::PMSetGlobalErrorCode(before);
        return err;
    }
    // If ending the sequence fails, the saved code is not restored, so it does not overwrite the
    // error state the sequence leaves.
    err = CmdUtils::EndCommandSequence(seq);
    if (err == kSuccess)
        ErrorUtils::PMSetGlobalErrorCode(before);
    return err;
}

}  // namespace host
