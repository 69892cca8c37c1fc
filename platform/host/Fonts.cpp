// Fonts: the application's font manager over fontconfig's families (through
// the composer's font map, so a font found here is the one text composes
// in), the fonts it answers, and the list of font families a document uses.
#include <algorithm>
#include <climits>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>

#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include "Database.h"
#include "ModelSupport.h"
#include "TextComposer.h"
#include "platform/sdk/HostObject.h"
#include "TextModelSupport.h"
#include "platform/sdk/IFontMgr.h"
#include "platform/sdk/IStoryList.h"
#include "platform/sdk/ITextAttributes.h"
#include "platform/sdk/ITextModel.h"
#include "platform/sdk/ITextStrands.h"
#include "platform/sdk/ITextUtils.h"
#include "platform/sdk/IUsedFontList.h"
#include "platform/sdk/Utils.h"

namespace {

using host::FieldIO;

// A face fontconfig lists: its file and index in it.
struct Face {
    // An empty file means that no face was found: ListFaceOf falls back on that sign, and
    // GetNotice and IsAvailable answer from it. QueryFontByPostScriptName tests the family
    // instead.
    std::string family, style, postScriptName, file;
    int index = 0;
};

// The first face fontconfig lists for the pattern's properties; empty
// names when none.
Face ListFace(FcPattern* pattern)
{
    // A property the pattern lacks leaves its field as constructed, so a face may come back with a
    // file but no PostScript name, and the index stays 0 unless fontconfig gives one.
    Face face;
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_STYLE, FC_POSTSCRIPT_NAME, FC_FILE, FC_INDEX, nullptr);
    FcFontSet* fonts = FcFontList(nullptr, pattern, objects);
    if (fonts && fonts->nfont > 0) {
        // The strings fontconfig hands out belong to the font set. They are copied into the face
        // here, before FcFontSetDestroy frees them; keeping the raw pointers would leave them
        // dangling.
        FcPattern* f = fonts->fonts[0];
        FcChar8* text = nullptr;
        if (FcPatternGetString(f, FC_FAMILY, 0, &text) == FcResultMatch)
            face.family = reinterpret_cast<const char*>(text);
        if (FcPatternGetString(f, FC_STYLE, 0, &text) == FcResultMatch)
            face.style = reinterpret_cast<const char*>(text);
        if (FcPatternGetString(f, FC_POSTSCRIPT_NAME, 0, &text) == FcResultMatch)
            face.postScriptName = reinterpret_cast<const char*>(text);
        if (FcPatternGetString(f, FC_FILE, 0, &text) == FcResultMatch)
            face.file = reinterpret_cast<const char*>(text);
        FcPatternGetInteger(f, FC_INDEX, 0, &face.index);
    }
    if (fonts)
        FcFontSetDestroy(fonts);
    FcObjectSetDestroy(objects);
    return face;
}

// Asks for family and style together first, then for the family alone. A family fontconfig doesn't
// list fails both times and gives a face with an empty file.
Face ListFaceOf(const std::string& family, const std::string& style)
{
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddString(pattern, FC_STYLE, reinterpret_cast<const FcChar8*>(style.c_str()));
    Face face = ListFace(pattern);
    FcPatternDestroy(pattern);
    if (face.file.empty()) {
        // A family without a face of that style name: its first face.
        pattern = FcPatternCreate();
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
        face = ListFace(pattern);
        FcPatternDestroy(pattern);
    }
    return face;
}

// The face of a look-up by `key`, listed by `list` the first time and kept
// while the fonts stay as they are.
template <class List>
Face KeptFace(const std::string& key, List list)
{
    // The map is shared by both kinds of look-up, so each caller puts its own prefix on the key: a
    // family and a PostScript name spelled alike stay apart. A look-up that finds nothing is kept
    // too, as an empty face, and is not tried again until the map is cleared.
    static std::map<std::string, Face> faces;
    static uint64 version = 0;
    // A changed FontsVersion drops every kept face, since a font that has come or gone can change
    // the answer to any key, including those that found nothing.
    if (version != host::text::FontsVersion()) {
        faces.clear();
        version = host::text::FontsVersion();
    }
    if (auto it = faces.find(key); it != faces.end())
        return it->second;
    // Bounds the memory: at 1024 entries the whole map is emptied and fills again on demand.
    // Callers get a Face by value, so clearing can't pull one away from them.
    if (faces.size() >= 1024)
        faces.clear();
    return faces.emplace(key, list()).first->second;
}

// The line break between family and style keeps pairs apart that would otherwise run together,
// such as "A B" with "C" and "A" with "B C".
Face FaceOf(const std::string& family, const std::string& style)
{
    return KeptFace(std::string("family\n") + family + '\n' + style, [&] { return ListFaceOf(family, style); });
}

// Unlike FaceOf there is no fallback: a PostScript name names one face, so a miss stays an empty
// face.
Face FaceOfPostScriptName(const std::string& name)
{
    return KeptFace(std::string("postscript\n") + name, [&] {
        FcPattern* pattern = FcPatternCreate();
        FcPatternAddString(pattern, FC_POSTSCRIPT_NAME, reinterpret_cast<const FcChar8*>(name.c_str()));
        const Face face = ListFace(pattern);
        FcPatternDestroy(pattern);
        return face;
    });
}

// Reads a big-endian number of up to four bytes, so the bytes 01 02 give 1 * 256 + 2 = 258. The
// uint8 cast stops a byte above 127 from being sign-extended into the higher bits. There is no
// range check here; ReadNotice tests the range with `has` before it calls.
uint32 BE(const std::string& b, size_t at, int bytes)
{
    uint32 v = 0;
    for (int i = 0; i < bytes; ++i)
        v = v << 8 | uint8(b[at + size_t(i)]);
    return v;
}

// The copyright text (name 0) of the face's name table: Unicode records
// first, then the Macintosh one; empty when the file has none or is not an
// sfnt file.
PMString ReadNotice(const std::string& file, int index)
{
    // The whole file is read on each call and nothing is kept. A file that can't be opened gives
    // an empty buffer, which fails the header check below and so ends in an empty notice.
    std::ifstream in(file, std::ios::binary);
    const std::string b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Tells whether n bytes from `at` lie in the file. It subtracts rather than adding at + n, so
    // large offsets from a damaged file can't wrap round. With 100 bytes, at 90 and n 20, it
    // compares 20 with 10 and refuses.
    const auto has = [&](size_t at, size_t n) { return at <= b.size() && n <= b.size() - at; };
    size_t dir = 0;
    // A collection starts with a 12-byte header, its font count at byte 8, followed by one 4-byte
    // offset for each font. For index 2 the offset is read at 12 + 4 * 2 = 20, which needs a file
    // of at least 24 bytes. A plain font file keeps dir at 0.
    if (has(0, 12) && b.compare(0, 4, "ttcf") == 0) {
        if (index < 0 || uint32(index) >= BE(b, 8, 4) || !has(12 + 4 * size_t(index), 4))
            return PMString();
        dir = BE(b, 12 + 4 * size_t(index), 4);
    }
    if (!has(dir, 12))
        return PMString();
    // The table count is at byte 4 of the 12-byte directory header, and 16-byte records follow. In
    // each record the tag comes first, the table's offset is at 8 and its length at 12. The offset
    // counts from the start of the file, in a collection too, so dir is not added to it.
    const size_t tables = BE(b, dir + 4, 2);
    size_t name = 0, nameLength = 0;
    for (size_t i = 0; i < tables && has(dir + 12 + 16 * i, 16); ++i)
        if (b.compare(dir + 12 + 16 * i, 4, "name") == 0) {
            name = BE(b, dir + 12 + 16 * i + 8, 4);
            nameLength = BE(b, dir + 12 + 16 * i + 12, 4);
        }
    // The table needs at least its 6-byte header, because the next line reads the record count at
    // 2 and the start of the strings at 4 without a check of its own.
    if (name == 0 || !has(name, nameLength) || nameLength < 6)
        return PMString();
    const size_t count = BE(b, name + 2, 2), strings = name + BE(b, name + 4, 2);
    PMString mac;
    // Each 12-byte record must lie in both the file and the table's stated length, so a count that
    // is too high ends the loop instead of reading other tables as records.
    for (size_t i = 0; i < count && has(name + 6 + 12 * i, 12) && 6 + 12 * i + 12 <= nameLength; ++i) {
        const size_t r = name + 6 + 12 * i;
        const uint32 platform = BE(b, r, 2), encoding = BE(b, r + 2, 2), id = BE(b, r + 6, 2);
        const size_t length = BE(b, r + 8, 2), at = strings + BE(b, r + 10, 2);
        // A record whose string runs past the end of the file is skipped, and later records still
        // get their chance.
        if (id != 0 || !has(at, length))
            continue;
        // A Unicode record ends the search at once, while a Macintosh one is only remembered. So
        // the Unicode text wins even when the Macintosh record stands before it in the table.
        if (platform == 0 || (platform == 3 && (encoding == 1 || encoding == 10))) {
            std::u16string text;
            // The text is UTF-16 in big-endian order, so each pair of bytes makes one unit and
            // surrogate pairs pass through unchanged. An odd last byte is left out.
            for (size_t k = 0; k + 1 < length; k += 2)
                text += char16_t(BE(b, at + k, 2));
            return PMString::FromUTF16(text);
        }
        if (platform == 1 && encoding == 0 && mac.IsEmpty())
            mac = PMString(b.data() + at, int32(length));
    }
    return mac;
}

// A font is a family and style name, with its listed face looked up only when something needs it.
// Measuring goes through the composer and the extents through cairo, both by name; the PostScript
// name, the notice and the availability come from the face.
class PMFontImpl : public CPMUnknown<IPMFont> {
public:
    explicit PMFontImpl(IPMUnknown* boss) : CPMUnknown<IPMFont>(boss) {}
    PMString GetFamilyName() const override { return fFamily; }
    PMString GetStyleName() const override { return fStyle; }
    PMReal MeasureText(const PMString& text, PMReal size) const override
    {
        return host::text::MeasureTextWidth(fFamily.GetUTF8String(), fStyle.GetUTF8String(), size, text.GetUTF8String());
    }
    void GetExtents(PMReal size, PMReal* ascent, PMReal* descent) const override
    {
        // The face cairo's font selection finds, as a graphics port draws it.
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
        cairo_t* cr = cairo_create(surface);
        const std::string style = fStyle.GetUTF8String();
        // Slant and weight are read from the style name by substring, so "Bold Italic" sets both
        // and "Regular" sets neither.
        cairo_select_font_face(cr, fFamily.GetUTF8String().c_str(),
                               style.find("Italic") != std::string::npos ? CAIRO_FONT_SLANT_ITALIC
                                                                         : CAIRO_FONT_SLANT_NORMAL,
                               style.find("Bold") != std::string::npos ? CAIRO_FONT_WEIGHT_BOLD
                                                                       : CAIRO_FONT_WEIGHT_NORMAL);
        cairo_set_font_size(cr, size);
        cairo_font_extents_t e;
        cairo_font_extents(cr, &e);
        // Either pointer may be null when the caller wants only the other value.
        if (ascent)
            *ascent = e.ascent;
        if (descent)
            *descent = e.descent;
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }
    PMString GetPostScriptName() const override { return PMString::FromUTF8(Listed().postScriptName); }
    PMString GetNotice() const override
    {
        const Face& face = Listed();
        return face.file.empty() ? PMString() : ReadNotice(face.file, face.index);
    }
    // The file is opened on each call, so a face whose file can no longer be read counts as
    // unavailable although its look-up is still held.
    bool16 IsAvailable() const override
    {
        const Face& face = Listed();
        return !face.file.empty() && std::ifstream(face.file, std::ios::binary).good();
    }
    void Set(const PMString& family, const PMString& style)
    {
        fFamily = family;
        fStyle = style;
        // The held face belongs to the old names. Without the reset, Listed would go on answering
        // the former font's PostScript name and file.
        fFace.reset();
    }
    void Set(const Face& face)
    {
        // The order matters: setting the names clears fFace, so the face has to be stored after
        // it. Storing it spares a look-up by family and style, which could land on a different
        // face from the one already found.
        Set(PMString::FromUTF8(face.family), PMString::FromUTF8(face.style));
        fFace = face;
    }

private:
    const Face& Listed() const
    {
        // Filled on the first need and then held by this font until the next Set. That is why
        // fFace is mutable: const getters come through here.
        if (!fFace)
            fFace = FaceOf(fFamily.GetUTF8String(), fStyle.GetUTF8String());
        return *fFace;
    }
    PMString fFamily, fStyle;
    mutable std::optional<Face> fFace;
};
CREATE_PMINTERFACE(PMFontImpl, kPMFontImpl);

class FontMgrImpl : public CPMUnknown<IFontMgr> {
public:
    explicit FontMgrImpl(IPMUnknown* boss) : CPMUnknown<IFontMgr>(boss) {}
    PMString GetDefaultFontName() const override { return PMString("DejaVu Sans Regular"); }
    // Splits a full name into family and style, lets the composer's font map resolve the family,
    // and makes a font object with both. A name with no known style at its end counts as Regular;
    // an unresolved family gives null.
    IPMFont* QueryFont(const PMString& name, int32, int32, int32, PMReal) const override
    {
        std::string n = name.GetUTF8String();
        std::string style = "Regular";
        // The two-word styles must come before their last words. "DejaVu Sans Bold Italic" then
        // loses 12 of its 23 characters and leaves "DejaVu Sans"; with "Italic" tried first the
        // family would become "DejaVu Sans Bold".
        for (const char* s : {"Bold Italic", "Bold Oblique", "Regular", "Bold", "Italic", "Oblique", "Book"}) {
            const std::string suffix = std::string(" ") + s;
            // The name must be longer than the suffix, so something is always left for the family.
            // A name that is just "Bold" stays whole and is looked up as a family.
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
        // Set is not part of IPMFont, so the implementation class is needed to reach it. The cast
        // also gives null when no object was made, and then null is returned.
        if (auto* impl = dynamic_cast<PMFontImpl*>(font))
            impl->Set(PMString(family.c_str()), PMString(style.c_str()));
        return font;
    }
    bool16 HasFont(const PMString& name, int32) const override
    {
        std::string n = name.GetUTF8String();
        // Fonts embedded as subsets carry a tag of six capitals and a plus sign before the name:
        // "ABCDEF+Times" is looked up as "Times". A name that is the tag alone has only 7
        // characters and is left as it is.
        if (n.size() > 7 && n[6] == '+' &&
            std::all_of(n.begin(), n.begin() + 6, [](char c) { return c >= 'A' && c <= 'Z'; }))
            n.erase(0, 7);
        if (n.empty())
            return 0;
        // The name may be of any of the three kinds, so each is asked for in a pattern of its own.
        // One pattern holding all three would ask for a face that matches every one of them.
        for (const char* property : {FC_POSTSCRIPT_NAME, FC_FULLNAME, FC_FAMILY}) {
            FcPattern* pattern = FcPatternCreate();
            FcPatternAddString(pattern, property, reinterpret_cast<const FcChar8*>(n.c_str()));
            FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, nullptr);
            FcFontSet* fonts = FcFontList(nullptr, pattern, objects);
            const bool found = fonts && fonts->nfont > 0;
            if (fonts)
                FcFontSetDestroy(fonts);
            FcObjectSetDestroy(objects);
            FcPatternDestroy(pattern);
            if (found)
                return 1;
        }
        return 0;
    }
    IPMFont* QueryFontByPostScriptName(const PMString& name) const override
    {
        const std::string n = name.GetUTF8String();
        if (n.empty())
            return nullptr;
        const Face face = FaceOfPostScriptName(n);
        if (face.family.empty())
            return nullptr;
        IPMFont* font = static_cast<IPMFont*>(hostsdk::CreateObject(kPMFontBoss, IID_IPMFONT));
        if (auto* impl = dynamic_cast<PMFontImpl*>(font))
            impl->Set(face);
        return font;
    }
    bool16 MeasureText(const PMString& fontName, const PMMatrix& matrix, const PMString& text,
                       PMReal* width) const override
    {
        // Cleared before the name is checked, so a caller whose request is refused reads 0 and not
        // an old value.
        if (width)
            *width = 0;
        const std::string name = fontName.GetUTF8String();
        if (name.empty())
            return 0;
        if (width)
            *width = host::text::MeasureTextWidth(name, "Regular", matrix.d, text.GetUTF8String());
        return 1;
    }
};
CREATE_PMINTERFACE(FontMgrImpl, kFontMgrImpl);

// Two lists matched by position: objects[i] belongs to families[i]. The object list may be the
// shorter one, and readers must take a missing entry as kInvalidUID.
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
        // The two lists travel as one list of records, so a name can't be parted from its object.
        // Short object lists are padded on the way out, and after reading both lists have the same
        // length.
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

// Keeps the document's families in the order they were added, each name once, with an object of
// its own whose UID stands for the family. Names are compared exactly, so a difference in case
// makes another family.
class DocFontMgrImpl : public host::PersistentImpl<IDocFontMgr, DocFontState> {
public:
    using PersistentImpl::PersistentImpl;
    ErrorCode AddFontFamily(const PMString& family) override
    {
        if (family.IsEmpty())
            return kFailure;
        // Adding a family again succeeds and changes nothing, so callers need not ask first and
        // the UID given out before stays valid.
        if (HasFontFamily(family))
            return kSuccess;
        // Works on a copy and hands it over through Set in one step, when name and object are both
        // in place. The resize keeps the positions matched: with 3 families and 1 object, the
        // objects are padded to 3 before each list takes its fourth entry.
        DocFontState s = fState;
        s.objects.resize(s.families.size(), kInvalidUID);
        s.families.push_back(family.GetUTF16());
        UID object = kInvalidUID;
        // Without a database the family is still listed, with kInvalidUID for its object.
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
        // For an unknown family the index equals the number of families, which lies past the end
        // of the objects too, so the test below answers kInvalidUID.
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

// Collected from the stories' attribute runs: the family and style in force
// where each run of either strand starts.
class UsedFontListImpl : public CPMUnknown<IUsedFontList> {
public:
    explicit UsedFontListImpl(IPMUnknown* boss) : CPMUnknown<IUsedFontList>(boss) {}
    void Refresh() override { Collect(); }

    int32 GetUsedFontCount() const override { return int32(Lists().used.size()); }
    UID GetNthUsedFontUID(int32 i) const override { return At(Lists().used, i).uid; }
    PMString GetNthUsedFontFamily(int32 i) const override { return At(Lists().used, i).family; }
    PMString GetNthUsedFontStyle(int32 i) const override { return At(Lists().used, i).style; }

    int32 GetMissingFontCount() const override { return int32(Lists().missing.size()); }
    PMString GetNthMissingFontFamily(int32 i) const override { return At(Lists().missing, i).family; }
    PMString GetNthMissingFontStyle(int32 i) const override { return At(Lists().missing, i).style; }

    int32 GetFontNameCount() const override { return int32(Lists().names.size()); }
    PMString GetNthFontName(int32 i) const override { return At(Lists().names, i).family; }
    bool16 IsNthFontNameMissing(int32 i) const override { return At(Lists().names, i).missing; }

private:
    // Serves all three lists. In `names` the style stays empty, because those entries are families
    // of the document and not fonts met in its text.
    struct Font {
        UID uid = kInvalidUID;
        PMString family, style;
        bool16 missing = 0;
    };
    struct Found {
        bool valid = false;
        uint64 changes = 0;
        std::vector<Font> used, missing, names;
    };

    static const Font& At(const std::vector<Font>& v, int32 i)
    {
        // An index out of range gets this shared empty entry, so the getters answer an empty name
        // or kInvalidUID without checks of their own.
        static const Font none;
        return i >= 0 && size_t(i) < v.size() ? v[size_t(i)] : none;
    }

    const Found& Lists() const
    {
        // Any change of the document may change the fonts.
        auto* db = dynamic_cast<host::Database*>(hostsdk::GetDataBase(this));
        // The lists are collected again when the change count has moved on since they were made. A
        // database that is not a host::Database has no count to compare, so then each getter
        // collects anew.
        if (!fFound.valid || !db || fFound.changes != db->ChangeCount())
            const_cast<UsedFontListImpl*>(this)->Collect();
        return fFound;
    }

    void Collect()
    {
        Found f;
        IDataBase* db = hostsdk::GetDataBase(this);
        InterfacePtr<IDocFontMgr> families(this, IID_IDOCFONTMGR);
        InterfacePtr<IStoryList> stories(this, IID_ISTORYLIST);
        Utils<ITextUtils> utils;
        const PMString defaultFamily = utils ? utils->GetDefaultFontFamily() : PMString("DejaVu Sans");
        const PMString defaultStyle = utils ? utils->GetDefaultFontStyle() : PMString("Regular");
        // Holds the pairs after the family is resolved, while `met` holds them as the text names
        // them. Two names that resolve to one family pass `met` separately, and `seen` keeps the
        // font from being listed twice.
        std::set<std::pair<std::string, std::string>> seen;
        // The runs' family and style as they stand; a pair met before is
        // looked up no more (it would find what it found then).
        std::set<std::pair<std::u16string, std::u16string>> met;
        // Nothing here changes the document, so the story list stays as it is.
        const int32 storyCount = db && stories ? stories->GetStoryCount() : 0;
        for (int32 s = 0; s < storyCount; ++s) {
            const UID story = stories->GetNthStoryUID(s);
            InterfacePtr<ITextModel> model(db, story, IID_ITEXTMODEL);
            const int32 end = model ? model->TotalLength() - 1 : 0;   // the closing character aside
            for (int32 at = 0; at < end;) {
                // The defaults unless the run names its own.
                PMString runFamily, runStyle;
                if (auto a = host::text::AttributeAt(db, story, at, kTextAttrFontFamilyBoss)) {
                    // The run stores its family as the UID of a font family object, but its style
                    // as plain text. A UID that leads to no family leaves runFamily empty, and the
                    // default applies.
                    InterfacePtr<ITextAttrUID> v(static_cast<ITextAttrUID*>(hostsdk::CreateAttribute(*a, IID_ITEXTATTRUID)));
                    InterfacePtr<IFontFamily> ff(db, v ? v->GetUIDData() : kInvalidUID, IID_IFONTFAMILY);
                    if (ff)
                        runFamily = ff->GetFamilyName();
                }
                if (auto a = host::text::AttributeAt(db, story, at, kTextAttrFontStyleBoss)) {
                    InterfacePtr<ITextAttrString> v(
                        static_cast<ITextAttrString*>(hostsdk::CreateAttribute(*a, IID_ITEXTATTRSTRING)));
                    if (v)
                        runStyle = v->GetString();
                }
                const PMString& family = runFamily.IsEmpty() ? defaultFamily : runFamily;
                const PMString& style = runStyle.IsEmpty() ? defaultStyle : runStyle;
                // Moves to the nearest end of a run on either strand, where family or style can
                // next change. At 10, with a character run from 8 to 20 and a paragraph run from 0
                // to 15, 10 and 5 are left, so the step is 5. The minimum of 1 keeps the loop
                // moving if a run reports nothing left.
                const int32 step = std::max<int32>(1, std::min(RunLeft(model, kCharAttrStrandBoss, at),
                                                               RunLeft(model, kParaAttrStrandBoss, at)));
                if (!met.insert({family.GetUTF16(), style.GetUTF16()}).second) {
                    at += step;
                    continue;
                }
                const std::string found = host::text::FindFontFamily(family.GetUTF8String());
                Font font{kInvalidUID, found.empty() ? family : PMString(found.c_str()), style, found.empty()};
                if (seen.insert({font.family.GetUTF8String(), style.GetUTF8String()}).second) {
                    // The UID is asked for by the name the text uses, since that is the name the
                    // document's list holds; the resolved name may differ from it.
                    font.uid = families ? families->GetFontFamilyUID(family) : kInvalidUID;
                    (font.missing ? f.missing : f.used).push_back(font);
                }
                at += step;
            }
        }
        // These come from the document's own list, so a family that no text uses is included and
        // is marked missing on its own account.
        for (int32 i = 0; families && i < families->GetFontFamilyCount(); ++i) {
            const PMString name = families->GetNthFontFamily(i);
            f.names.push_back(Font{families->GetFontFamilyUID(name), name, PMString(),
                                   host::text::FindFontFamily(name.GetUTF8String()).empty()});
        }
        auto* hdb = dynamic_cast<host::Database*>(db);
        f.changes = hdb ? hdb->ChangeCount() : 0;
        f.valid = true;
        // The lists are built aside and replace the old ones together, so the three always belong
        // to the same change count.
        fFound = std::move(f);
    }

    // What is left of the strand's run (overrides and style) from `at`.
    static int32 RunLeft(const InterfacePtr<ITextModel>& model, ClassID strand, int32 at)
    {
        int32 start = 0, length = 0;
        model->GetStrandRunRange(strand, at, &start, &length);
        return start + length - at;
    }

    Found fFound;
};
CREATE_PMINTERFACE(UsedFontListImpl, kUsedFontListImpl);

}  // namespace

namespace host {
void DefinePlacedFontClasses();

void DefineFontClasses()
{
    DefinePlacedFontClasses();
    using hostsdk::DefineClass;
    // FontMgrImpl creates this class and casts the result to PMFontImpl to give it its names. With
    // another implementation here the cast would fail and fonts would come back without them.
    DefineClass({kPMFontBoss, kInvalidClass, {{IID_IPMFONT, kPMFontImpl}}});
    DefineClass({kApplicationBoss, kInvalidClass, {{IID_IFONTMGR, kFontMgrImpl}}, true});
    // Both interfaces sit on the document, which is how UsedFontListImpl reaches the font family
    // list by querying its own object.
    DefineClass({kDocBoss, kInvalidClass, {{IID_IDOCFONTMGR, kDocFontMgrImpl}, {IID_IUSEDFONTLIST, kUsedFontListImpl}}, true});
    DefineClass({kFontFamilyBoss, kInvalidClass, {{IID_IFONTFAMILY, kFontFamilyImpl}}});
}
}  // namespace host
