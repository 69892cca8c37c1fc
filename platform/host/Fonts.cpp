// Fonts: the application's font manager over fontconfig's families (through
// the composer's font map, so a font found here is the one text composes
// in), the fonts it answers, and the list of font families a document uses.
#include <algorithm>

#include "ModelSupport.h"
#include "TextComposer.h"
#include "platform/sdk/HostObject.h"
#include "platform/sdk/IFontMgr.h"

namespace {

using host::FieldIO;

class PMFontImpl : public CPMUnknown<IPMFont> {
public:
    explicit PMFontImpl(IPMUnknown* boss) : CPMUnknown<IPMFont>(boss) {}
    PMString GetFamilyName() const override { return fFamily; }
    PMString GetStyleName() const override { return fStyle; }
    void Set(const PMString& family, const PMString& style)
    {
        fFamily = family;
        fStyle = style;
    }

private:
    PMString fFamily, fStyle;
};
CREATE_PMINTERFACE(PMFontImpl, kPMFontImpl);

class FontMgrImpl : public CPMUnknown<IFontMgr> {
public:
    explicit FontMgrImpl(IPMUnknown* boss) : CPMUnknown<IFontMgr>(boss) {}
    PMString GetDefaultFontName() const override { return PMString("DejaVu Sans Regular"); }
    IPMFont* QueryFont(const PMString& name, int32, int32, int32, PMReal) const override
    {
        std::string n = name.GetUTF8String();
        std::string style = "Regular";
        for (const char* s : {"Bold Italic", "Bold Oblique", "Regular", "Bold", "Italic", "Oblique", "Book"}) {
            const std::string suffix = std::string(" ") + s;
            if (n.size() > suffix.size() && n.compare(n.size() - suffix.size(), suffix.size(), suffix) == 0) {
                n.resize(n.size() - suffix.size());
                style = s == std::string("Book") ? "Regular" : s;
                break;
            }
        }
        const std::string family = host::text::FindFontFamily(n);
        if (family.empty())
            return nullptr;
        IPMFont* font = static_cast<IPMFont*>(hostsdk::CreateObject(kPMFontBoss, IID_IPMFONT));
        if (auto* impl = dynamic_cast<PMFontImpl*>(font))
            impl->Set(PMString(family.c_str()), PMString(style.c_str()));
        return font;
    }
};
CREATE_PMINTERFACE(FontMgrImpl, kFontMgrImpl);

struct DocFontState {
    std::vector<std::u16string> families;
    struct Entry {
        std::u16string name;
        void Fields(FieldIO& io) { io.Text("name", name); }
    };
    void Fields(FieldIO& io)
    {
        std::vector<Entry> list;
        for (const auto& f : families)
            list.push_back(Entry{f});
        io.Records("families", list);
        if (io.IsReading()) {
            families.clear();
            for (const Entry& e : list)
                families.push_back(e.name);
        }
    }
    bool operator==(const DocFontState&) const = default;
};

class DocFontMgrImpl : public host::PersistentImpl<IDocFontMgr, DocFontState> {
public:
    using PersistentImpl::PersistentImpl;
    ErrorCode AddFontFamily(const PMString& family) override
    {
        if (family.IsEmpty())
            return kFailure;
        if (HasFontFamily(family))
            return kSuccess;
        DocFontState s = fState;
        s.families.push_back(family.GetUTF16());
        Set(fState, s);
        return kSuccess;
    }
    int32 GetFontFamilyCount() const override { return int32(fState.families.size()); }
    PMString GetNthFontFamily(int32 i) const override
    {
        return i >= 0 && i < GetFontFamilyCount() ? PMString::FromUTF16(fState.families[size_t(i)]) : PMString();
    }
    bool16 HasFontFamily(const PMString& family) const override
    {
        const std::u16string f = family.GetUTF16();
        return std::find(fState.families.begin(), fState.families.end(), f) != fState.families.end();
    }
};
CREATE_PERSIST_PMINTERFACE(DocFontMgrImpl, kDocFontMgrImpl);
host::FieldCodecRegistration gDocFontCodec(kDocFontMgrImpl, host::MakeFieldCodec<DocFontState>("documentFonts"));

}  // namespace

namespace host {
void DefineFontClasses()
{
    using hostsdk::DefineClass;
    DefineClass({kPMFontBoss, kInvalidClass, {{IID_IPMFONT, kPMFontImpl}}});
    DefineClass({kApplicationBoss, kInvalidClass, {{IID_IFONTMGR, kFontMgrImpl}}, true});
    DefineClass({kDocBoss, kInvalidClass, {{IID_IDOCFONTMGR, kDocFontMgrImpl}}, true});
}
}  // namespace host
