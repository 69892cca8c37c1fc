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
    std::vector<UID> objects;   // each family's kFontFamilyBoss
    struct Entry {
        std::u16string name;
        UID object = kInvalidUID;
        void Fields(FieldIO& io)
        {
            io.Text("name", name);
            io.Ref("object", object);
        }
    };
    void Fields(FieldIO& io)
    {
        std::vector<Entry> list;
        for (size_t i = 0; i < families.size(); ++i)
            list.push_back(Entry{families[i], i < objects.size() ? objects[i] : kInvalidUID});
        io.Records("families", list);
        if (io.IsReading()) {
            families.clear();
            objects.clear();
            for (const Entry& e : list) {
                families.push_back(e.name);
                objects.push_back(e.object);
            }
        }
    }
    bool operator==(const DocFontState&) const = default;
};

struct FontFamilyState {
    std::u16string name;
    void Fields(FieldIO& io) { io.Text("name", name); }
};

class FontFamilyImpl : public host::PersistentImpl<IFontFamily, FontFamilyState> {
public:
    using PersistentImpl::PersistentImpl;
    PMString GetFamilyName() const override { return PMString::FromUTF16(fState.name); }
    void SetFamilyName(const PMString& family) override { Set(fState.name, family.GetUTF16()); }
};
CREATE_PERSIST_PMINTERFACE(FontFamilyImpl, kFontFamilyImpl);
host::FieldCodecRegistration gFontFamilyCodec(kFontFamilyImpl, host::MakeFieldCodec<FontFamilyState>("fontFamily"));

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
        s.objects.resize(s.families.size(), kInvalidUID);
        s.families.push_back(family.GetUTF16());
        UID object = kInvalidUID;
        if (IDataBase* db = DB()) {
            object = db->NewUID(kFontFamilyBoss);
            if (InterfacePtr<IFontFamily> f{db, object, IID_IFONTFAMILY})
                f->SetFamilyName(family);
        }
        s.objects.push_back(object);
        Set(fState, s);
        return kSuccess;
    }
    UID GetFontFamilyUID(const PMString& family) const override
    {
        const auto it = std::find(fState.families.begin(), fState.families.end(), family.GetUTF16());
        const size_t i = size_t(it - fState.families.begin());
        return i < fState.objects.size() ? fState.objects[i] : kInvalidUID;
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
    DefineClass({kFontFamilyBoss, kInvalidClass, {{IID_IFONTFAMILY, kFontFamilyImpl}}});
}
}  // namespace host
