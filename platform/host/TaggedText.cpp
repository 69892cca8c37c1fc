// Tagged text: a story's text and its plug-in character attributes written
// to a file and read back (the format is told in Documents.h). Each
// attribute writes and reads its own value (IAttrImportExport); the host
// only frames it and finds its class again by the name key.
#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>

#include "Documents.h"
#include "HostCommands.h"
#include "platform/sdk/CmdUtils.h"
#include "platform/sdk/ErrorUtils.h"
#include "platform/sdk/HostObject.h"
#include "platform/sdk/IAttrImportExport.h"
#include "platform/sdk/ITextModel.h"
#include "platform/sdk/StreamUtil.h"
#include "platform/sdk/TextEncoding.h"

namespace host {

namespace {

const char kHeaderPlatform[] = "<vdpTagged:MAC>";
const char kHeaderUTF16[] = "<vdpTagged:UNICODE>";

class TaggedWriter {
public:
    TaggedWriter(IPMStream* s, int32 encoding) : fS(s), fUTF16(encoding == kTaggedTextUTF16) {}
    // ASCII markup.
    void Markup(const std::string& text)
    {
        for (char c : text)
            Unit(char16_t(uchar(c)));
    }
    // A character of the story's text.
    void Char(char16_t c)
    {
        if (c == u'\\' || c == u'<' || c == u'>') {
            Unit(u'\\');
            Unit(c);
        } else if (!fUTF16 && c > 0x7F && TextEncoding::MacRomanFromUnicode(c) < 0) {
            char hex[16];
            std::snprintf(hex, sizeof hex, "<0x%04X>", unsigned(c));
            Markup(hex);
        } else {
            Unit(c);
        }
    }

private:
    void Unit(char16_t c)
    {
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

struct OpenAttr {
    TextAttribute attr;
    PMString name;
};

// The plug-in attribute classes that have a tagged-text form, by name key.
std::map<std::u16string, ClassID> ImportableClasses()
{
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

bool Failed(std::string* why, const std::string& text)
{
    if (why)
        *why = text;
    return false;
}

// The file's characters as UTF-16, after its header; false when the file
// has none of the two headers.
bool DecodeFile(const std::string& bytes, std::u16string* units, std::string* why)
{
    const std::string utf16Header = [] {
        std::string h;
        for (const char* p = kHeaderUTF16; *p; ++p) {
            h.push_back('\0');
            h.push_back(*p);
        }
        return h;
    }();
    if (bytes.compare(0, std::strlen(kHeaderPlatform), kHeaderPlatform) == 0) {
        *units = TextEncoding::MacRomanToUTF16(bytes.data() + std::strlen(kHeaderPlatform),
                                               bytes.size() - std::strlen(kHeaderPlatform));
        return true;
    }
    if (bytes.compare(0, utf16Header.size(), utf16Header) == 0) {
        if ((bytes.size() - utf16Header.size()) % 2 != 0)
            return Failed(why, "the UTF-16 text ends in half a character");
        units->clear();
        for (size_t i = utf16Header.size(); i + 1 < bytes.size(); i += 2)
            units->push_back(char16_t((uchar(bytes[i]) << 8) | uchar(bytes[i + 1])));
        return true;
    }
    return Failed(why, "not a tagged-text file");
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

struct ParsedRange {
    int32 start;
    int32 length;
    TextAttribute attr;
};

// The text and the attribute ranges of a decoded file.
void Parse(const std::u16string& in, std::u16string* text, std::vector<ParsedRange>* ranges)
{
    const std::map<std::u16string, ClassID> classes = ImportableClasses();
    std::map<ClassID, std::pair<int32, TextAttribute>> open;
    auto close = [&](ClassID cls) {
        auto it = open.find(cls);
        if (it == open.end())
            return;
        const int32 start = it->second.first;
        if (int32(text->size()) > start)
            ranges->push_back(ParsedRange{start, int32(text->size()) - start, it->second.second});
        open.erase(it);
    };
    for (size_t i = 0; i < in.size(); ++i) {
        const char16_t c = in[i];
        if (c == u'\\') {
            if (i + 1 < in.size())
                text->push_back(in[++i]);
            continue;
        }
        if (c != u'<') {
            text->push_back(c);
            continue;
        }
        // A tag: up to the first '>' that no backslash escapes; escapes stay in it.
        std::u16string tag;
        size_t j = i + 1;
        for (; j < in.size() && in[j] != u'>'; ++j) {
            tag.push_back(in[j]);
            if (in[j] == u'\\' && j + 1 < in.size())
                tag.push_back(in[++j]);
        }
        i = j;
        if (tag.size() == 6 && tag.compare(0, 2, u"0x") == 0) {
            const PMString hex = PMString::FromUTF16(tag.substr(2));
            uint32 v = 0;
            bool ok = true;
            for (char16_t h : hex.GetUTF16()) {
                const int d = h < 0x80 ? HexValue(char(h)) : -1;
                ok = ok && d >= 0;
                v = v * 16 + uint32(d < 0 ? 0 : d);
            }
            if (ok)
                text->push_back(char16_t(v));
            continue;
        }
        if (tag.compare(0, 3, u"pa:") != 0)
            continue;
        const size_t colon = tag.find(u':', 3);
        const std::u16string name = tag.substr(3, colon == std::u16string::npos ? std::u16string::npos : colon - 3);
        auto cls = classes.find(name);
        if (cls == classes.end())
            continue;
        close(cls->second);
        if (colon == std::u16string::npos)
            continue;
        std::u16string value;
        for (size_t k = colon + 1; k < tag.size(); ++k) {
            if (tag[k] == u'\\' && k + 1 < tag.size())
                ++k;
            value.push_back(tag[k]);
        }
        InterfacePtr<IAttrImportExport> ie(
            static_cast<IAttrImportExport*>(hostsdk::CreateObject(cls->second, IID_IATTRIMPORTEXPORT)));
        TextAttribute attr;
        if (ie && ie->Import(PMString::FromUTF16(value)) == 0 && hostsdk::StreamAttribute(ie, &attr))
            open[cls->second] = {int32(text->size()), attr};
    }
    while (!open.empty())
        close(open.begin()->first);
}

}  // namespace

ErrorCode ExportTaggedText(const UIDRef& story, const IDFile& file, int32 encoding, std::string* why)
{
    InterfacePtr<ITextModel> m(story, IID_ITEXTMODEL);
    if (!m) {
        Failed(why, "not a story");
        return kFailure;
    }
    std::vector<uchar> bytes;
    {
        InterfacePtr<IPMStream> s(StreamUtil::CreatePointerStreamWrite(bytes));
        TaggedWriter out(s, encoding);
        out.Markup(encoding == kTaggedTextUTF16 ? kHeaderUTF16 : kHeaderPlatform);
        const std::u16string text = m->GetText(0, m->TotalLength() - 1);
        std::vector<OpenAttr> open;
        int32 pos = 0;
        for (int32 r = 0; r < m->GetRunCount() && pos < int32(text.size()); ++r) {
            const TextRun& run = m->GetRun(r);
            std::vector<InterfacePtr<IAttrImportExport>> here;
            for (const TextAttribute& a : run.attributes)
                if (auto* ie = static_cast<IAttrImportExport*>(hostsdk::CreateAttribute(a, IID_IATTRIMPORTEXPORT)))
                    here.emplace_back(ie);
            // End what changes here, then start what is new.
            for (auto it = open.begin(); it != open.end();) {
                const bool stays = std::any_of(run.attributes.begin(), run.attributes.end(),
                                               [&](const TextAttribute& a) { return a == it->attr; });
                if (stays) {
                    ++it;
                    continue;
                }
                out.Markup("<pa:" + it->name.GetUTF8String() + ">");
                it = open.erase(it);
            }
            for (const auto& ie : here) {
                TextAttribute a;
                hostsdk::StreamAttribute(ie, &a);
                if (std::any_of(open.begin(), open.end(), [&](const OpenAttr& o) { return o.attr == a; }))
                    continue;
                PMString name;
                ie->GetNameKey(name);
                if (name.IsEmpty())
                    continue;
                out.Markup("<pa:" + name.GetUTF8String() + ":");
                ie->WriteTagged(s, encoding);
                out.Markup(">");
                open.push_back(OpenAttr{a, name});
            }
            const int32 end = std::min<int32>(pos + run.length, int32(text.size()));
            for (; pos < end; ++pos)
                out.Char(text[size_t(pos)]);
        }
        for (const OpenAttr& o : open)
            out.Markup("<pa:" + o.name.GetUTF8String() + ">");
    }
    std::ofstream f(file.GetPath(), std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    f.close();
    if (!f) {
        Failed(why, "cannot write " + file.GetPath());
        return kFailure;
    }
    return kSuccess;
}

ErrorCode ImportTaggedText(const UIDRef& story, const IDFile& file, std::string* why)
{
    InterfacePtr<ITextModel> m(story, IID_ITEXTMODEL);
    if (!m) {
        Failed(why, "not a story");
        return kFailure;
    }
    std::ifstream f(file.GetPath(), std::ios::binary);
    if (!f) {
        Failed(why, "cannot read " + file.GetPath());
        return kFailure;
    }
    const std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    std::u16string units, text;
    std::vector<ParsedRange> ranges;
    if (!DecodeFile(bytes, &units, why))
        return kFailure;
    Parse(units, &text, &ranges);

    // The sequence answers for its own commands, not for an error left before it.
    const ErrorCode before = ErrorUtils::PMGetGlobalErrorCode();
    ErrorUtils::PMResetGlobalErrorCode();
    ICommandSequence* seq = CmdUtils::BeginCommandSequence();
    ErrorCode err = cmds::ReplaceText(story.db, story.uid, 0, m->TotalLength() - 1, text);
    if (err == kSuccess) {
        // The new text took the attributes of the old first character.
        std::vector<ClassID> old;
        for (int32 r = 0; r < m->GetRunCount(); ++r)
            for (const TextAttribute& a : m->GetRun(r).attributes)
                if (std::find(old.begin(), old.end(), a.cls) == old.end())
                    old.push_back(a.cls);
        if (!old.empty())
            err = cmds::ApplyTextAttributes(story, 0, m->TotalLength(), AttributeBossList(), old);
    }
    for (const ParsedRange& r : ranges) {
        if (err != kSuccess)
            break;
        InterfacePtr<IPMUnknown> attr(hostsdk::CreateAttribute(r.attr, IID_IATTRIMPORTEXPORT));
        AttributeBossList list;
        list.ApplyAttribute(attr);
        err = cmds::ApplyTextAttributes(story, r.start, r.length, list);
    }
    if (err != kSuccess) {
        CmdUtils::AbortCommandSequence(seq);
        Failed(why, "the story could not be changed");
        return err;
    }
    err = CmdUtils::EndCommandSequence(seq);
    if (err == kSuccess)
        ErrorUtils::PMSetGlobalErrorCode(before);
    return err;
}

}  // namespace host
