// Paragraph and character styles and swatches of a document: the style
// groups and swatch list on its workspace, the style and swatch objects,
// the commands that make them, and the attributes in force at a text
// position (style chains and overrides of both strands).
//
// Invariants: each group's root style exists from the document's start, has
// no attributes and is based on nothing; every other style of a group is
// based on a style of the same group, and a chain of based-on styles ends at
// the root (a chain that loops or leaves the group stops there when read).
#include <algorithm>
#include <array>
#include <cmath>

#include "Database.h"
#include "ModelSupport.h"
#include "TextModelSupport.h"
#include "platform/sdk/CmdUtils.h"
#include "platform/sdk/Command.h"
#include "platform/sdk/ErrorUtils.h"
#include "platform/sdk/HostObject.h"
#include "platform/sdk/IDocument.h"
#include "platform/sdk/ISubject.h"
#include "platform/sdk/ISwatches.h"
#include "platform/sdk/IStyles.h"
#include "platform/sdk/ITextModel.h"
#include "platform/sdk/ITextModelCmds.h"
#include "platform/sdk/ITextStrands.h"

namespace {

using host::FieldIO;
using host::PersistentImpl;

// Keeps styles and swatches as persistent objects reached through the document's workspace,
// creates new ones inside commands, and works out which text attributes hold at a position. A
// command gets its parameters when it is built, checks them when it runs, then creates and fills
// the object, enters it in its group or list and tells the document root's subject. Reading
// follows a run's style through its based-on links, and values nearer the text replace those
// farther away. AddDocumentTextDefaults must have run before NewStyleCmd can succeed, since each
// new style needs a parent already in the group. Commands report failure through the global error
// code.
void Fail() { ErrorUtils::PMSetGlobalErrorCode(kFailure); }

// One attribute in stored form. The class ID is kept as a signed 32-bit number and cast back
// through uint32 when read, so an ID with the top bit set survives the round trip.
struct AttrRecord {
    int32 cls = 0;
    std::vector<uchar> data;
    void Fields(FieldIO& io)
    {
        io.Int32("class", cls);
        io.Bytes("data", data);
    }
};

// --- Styles -----------------------------------------------------------------------

struct StyleState {
    std::u16string name;
    UID basedOn = kInvalidUID;
    // Holds just what this style sets itself; inherited values are found through basedOn. Nothing
    // prevents a class from being listed twice, and readers let the last entry win.
    std::vector<AttrRecord> attributes;
    void Fields(FieldIO& io)
    {
        io.Text("name", name);
        io.Ref("basedOn", basedOn);
        io.Records("attributes", attributes);
    }
};

class StyleInfoImpl : public PersistentImpl<IStyleInfo, StyleState> {
public:
    using PersistentImpl::PersistentImpl;
    PMString GetName() const override { return PMString::FromUTF16(fState.name); }
    UID GetBasedOn() const override { return fState.basedOn; }
    // Builds a new list on each call, so a caller may change the result without touching the
    // style.
    std::vector<TextAttribute> GetAttributes() const override
    {
        std::vector<TextAttribute> out;
        for (const AttrRecord& a : fState.attributes)
            out.push_back(TextAttribute{ClassID(uint32(a.cls)), a.data});
        return out;
    }
    // Replaces the whole definition: attributes missing from the new list are gone afterwards.
    // Name and parent are not checked here; NewStyleCmd does that before it calls.
    void Set(const PMString& name, UID basedOn, const std::vector<TextAttribute>& attributes) override
    {
        // Comes before the first write to fState, an order the other setters written out here keep
        // as well.
        PreDirty();
        fState.name = name.GetUTF16();
        fState.basedOn = basedOn;
        fState.attributes.clear();
        for (const TextAttribute& a : attributes)
            fState.attributes.push_back(AttrRecord{int32(a.cls.v), a.data});
    }
};
CREATE_PERSIST_PMINTERFACE(StyleInfoImpl, kStyleInfoImpl);
host::FieldCodecRegistration gStyleCodec(kStyleInfoImpl, host::MakeFieldCodec<StyleState>("style"));

struct StyleGroupState {
    UID root = kInvalidUID;
    std::vector<UID> styles;   // without the root
    void Fields(FieldIO& io)
    {
        io.Ref("root", root);
        io.RefList("styles", styles);
    }
};

class StyleGroupManagerImpl : public PersistentImpl<IStyleGroupManager, StyleGroupState> {
public:
    using PersistentImpl::PersistentImpl;
    UID GetRootStyleUID() const override { return fState.root; }
    // Searches through GetNthStyleUID, so the root style is included and its name cannot be taken
    // by a new style. The first match in index order wins, and a UID without IStyleInfo is passed
    // over.
    UID FindByName(const PMString& name) const override
    {
        for (int32 i = 0; i < GetStyleCount(); ++i) {
            InterfacePtr<IStyleInfo> s(DB(), GetNthStyleUID(i), IID_ISTYLEINFO);
            if (s && s->GetName() == name)
                return GetNthStyleUID(i);
        }
        return kInvalidUID;
    }
    int32 GetStyleCount() const override { return int32(fState.styles.size()) + (fState.root != kInvalidUID ? 1 : 0); }
    // Presents the root and the list as one sequence. With a root, index 0 is the root and index i
    // is styles[i - 1]; with a root and two styles the count is 3 and index 2 gives styles[1].
    // Without a root, index i is styles[i]. An index out of range gives kInvalidUID.
    UID GetNthStyleUID(int32 i) const override
    {
        if (fState.root != kInvalidUID) {
            if (i == 0)
                return fState.root;
            --i;
        }
        return i >= 0 && size_t(i) < fState.styles.size() ? fState.styles[size_t(i)] : kInvalidUID;
    }
    // An invalid UID, the root and a style already listed are turned away before PreDirty, so a
    // style appears once in the index sequence and a call without effect marks nothing.
    void AddStyle(UID style) override
    {
        if (style == kInvalidUID || style == fState.root ||
            std::find(fState.styles.begin(), fState.styles.end(), style) != fState.styles.end())
            return;
        PreDirty();
        fState.styles.push_back(style);
    }
    // The root is kept apart from the list; if it were in both, GetNthStyleUID would deliver it
    // twice.
    void SetRootStyleUID(UID style) override { Set(fState.root, style); }
};
// One implementation under two IDs: the paragraph and the character group.
class CharStyleGroupManagerImpl : public StyleGroupManagerImpl {
public:
    using StyleGroupManagerImpl::StyleGroupManagerImpl;
};
CREATE_PERSIST_PMINTERFACE(StyleGroupManagerImpl, kStyleGroupManagerImpl);
// The second ID lets one workspace object carry both groups, each with a StyleGroupState of its
// own.
CREATE_PERSIST_PMINTERFACE(CharStyleGroupManagerImpl, kCharStyleGroupManagerImpl);
host::FieldCodecRegistration gParaGroupCodec(kStyleGroupManagerImpl,
                                             host::MakeFieldCodec<StyleGroupState>("paragraphStyles"));
host::FieldCodecRegistration gCharGroupCodec(kCharStyleGroupManagerImpl,
                                             host::MakeFieldCodec<StyleGroupState>("characterStyles"));

// A null database is paired with kInvalidUID so that GetRootUID is not called on it. Without a
// document at the root the result is kInvalidUID, which callers test for.
UID WorkspaceOf(IDataBase* db)
{
    InterfacePtr<IDocument> doc(db, db ? db->GetRootUID() : kInvalidUID, IID_IDOCUMENT);
    return doc ? doc->GetDocWorkSpace().uid : kInvalidUID;
}

// Whatever is not the paragraph strand is taken for the character strand, here and in StyleClass.
// BuildNewStyleCmd therefore checks the strand before it hands it on.
PMIID GroupIID(ClassID strand)
{
    return strand == kParaAttrStrandBoss ? IID_IPARASTYLEGROUPMANAGER : IID_ICHARSTYLEGROUPMANAGER;
}
ClassID StyleClass(ClassID strand) { return strand == kParaAttrStrandBoss ? kParaStyleBoss : kCharStyleBoss; }

// Creates one style and enters it in the group of its strand. BuildNewStyleCmd fills the fields
// before the command is processed; made stays kInvalidUID until DoExecute has allocated the style,
// and NewStyleUID reads it from there.
class NewStyleCmd : public Command {
public:
    explicit NewStyleCmd(IPMUnknown* boss) : Command(boss) {}
    IDataBase* db = nullptr;
    ClassID strand = kParaAttrStrandBoss;
    PMString name;
    UID basedOn = kInvalidUID;
    std::vector<TextAttribute> attributes;
    UID made = kInvalidUID;

protected:
    void DoExecute() override
    {
        // The tests of group, name and parent come before NewUID, so a refused request allocates
        // no object.
        InterfacePtr<IStyleGroupManager> group(TextStyleUtils::QueryStyleGroup(db, strand));
        if (!group || name.IsEmpty() || group->FindByName(name) != kInvalidUID)
            return Fail();
        // No parent given means the root style. If the group has no root, parent stays kInvalidUID
        // and IsStyleOf refuses it.
        const UID parent = basedOn == kInvalidUID ? group->GetRootStyleUID() : basedOn;
        // Keeps based-on links inside one group: a character style named as the parent of a
        // paragraph style has the wrong class and is refused.
        if (!host::text::IsStyleOf(db, parent, strand))
            return Fail();
        made = db->NewUID(StyleClass(strand));
        InterfacePtr<IStyleInfo> info(db, made, IID_ISTYLEINFO);
        if (!info)
            return Fail();
        info->Set(name, parent, attributes);
        // The style joins the group after its name and parent are set, so FindByName does not meet
        // a half-filled one.
        group->AddStyle(made);
        fItemList = UIDList(UIDRef(db, made));
    }
    // The change is announced under the protocol IID_ISTYLEINFO, and SubjectImpl::Change passes it
    // on only to observers attached with that same protocol.
    void DoNotify() override
    {
        InterfacePtr<ISubject> s(db, db->GetRootUID(), IID_ISUBJECT);
        if (s)
            s->Change(kNewStyleCmdBoss, IID_ISTYLEINFO, this);
    }
    PMString* CreateName() override { return new PMString("New Style"); }
};
CREATE_PMINTERFACE(NewStyleCmd, kNewStyleCmdImpl);

// --- Swatches ---------------------------------------------------------------------

struct SwatchState {
    std::u16string name;
    int32 space = ISwatch::kProcessCMYK;
    // The meaning depends on space: cyan, magenta, yellow and black for kProcessCMYK, or red,
    // green and blue in the first three for kRGB. The default state is process colour without ink,
    // which GetRGB turns into white.
    PMReal c[4] = {0, 0, 0, 0};
    void Fields(FieldIO& io)
    {
        io.Text("name", name);
        io.Int32("space", space);
        io.Real("c0", c[0]);
        io.Real("c1", c[1]);
        io.Real("c2", c[2]);
        io.Real("c3", c[3]);
    }
};

class SwatchImpl : public PersistentImpl<ISwatch, SwatchState> {
public:
    using PersistentImpl::PersistentImpl;
    PMString GetName() const override { return PMString::FromUTF16(fState.name); }
    int32 GetSpace() const override { return fState.space; }
    PMReal GetComponent(int32 i) const override { return i >= 0 && i < 4 ? fState.c[i] : 0; }
    // Converts without a colour profile: each ink takes away its own light and black scales all
    // three results. CMYK 0.5, 0, 0, 0.2 gives red 0.5 * 0.8 = 0.4 and green and blue 1 * 0.8 =
    // 0.8. Space kNone keeps the starting white. Each of the out pointers may be null.
    void GetRGB(PMReal* r, PMReal* g, PMReal* b) const override
    {
        PMReal rgb[3] = {1, 1, 1};
        if (fState.space == kRGB) {
            for (int i = 0; i < 3; ++i)
                rgb[i] = fState.c[i];
        } else if (fState.space == kProcessCMYK) {
            for (int i = 0; i < 3; ++i)
                rgb[i] = (1 - fState.c[i]) * (1 - fState.c[3]);
        }
        // Set limits the components to 0..1, but Fields puts no range on them, so the result is
        // limited again for state that did not come through Set.
        for (PMReal& v : rgb)
            v = std::clamp<PMReal>(v, 0, 1);
        if (r)
            *r = rgb[0];
        if (g)
            *g = rgb[1];
        if (b)
            *b = rgb[2];
    }
    void Set(const PMString& name, int32 space, PMReal c0, PMReal c1, PMReal c2, PMReal c3) override
    {
        PreDirty();
        fState.name = name.GetUTF16();
        // Relies on kNone being the lowest and kRGB the highest space value; a new space outside
        // that range would be turned into one of the two ends.
        fState.space = std::clamp<int32>(space, kNone, kRGB);
        const PMReal in[4] = {c0, c1, c2, c3};
        // Non-finite input is caught first because std::clamp returns NaN unchanged, all
        // comparisons with it being false. Infinity thus becomes 0 and not 1, while 1.7 becomes 1
        // and -0.2 becomes 0.
        for (int i = 0; i < 4; ++i)
            fState.c[i] = std::isfinite(in[i]) ? std::clamp<PMReal>(in[i], 0, 1) : 0;
    }
};
CREATE_PERSIST_PMINTERFACE(SwatchImpl, kSwatchImpl);
host::FieldCodecRegistration gSwatchCodec(kSwatchImpl, host::MakeFieldCodec<SwatchState>("swatch"));

struct SwatchListState {
    std::vector<UID> swatches;
    void Fields(FieldIO& io) { io.RefList("swatches", swatches); }
};

class SwatchListImpl : public PersistentImpl<ISwatchList, SwatchListState> {
public:
    using PersistentImpl::PersistentImpl;
    int32 GetSwatchCount() const override { return int32(fState.swatches.size()); }
    UID GetNthSwatchUID(int32 i) const override
    {
        return i >= 0 && size_t(i) < fState.swatches.size() ? fState.swatches[size_t(i)] : kInvalidUID;
    }
    UID FindByName(const PMString& name) const override
    {
        for (UID s : fState.swatches)
            if (InterfacePtr<ISwatch> sw{DB(), s, IID_ISWATCH}; sw && sw->GetName() == name)
                return s;
        return kInvalidUID;
    }
    void AddSwatch(UID swatch) override
    {
        if (swatch == kInvalidUID || std::find(fState.swatches.begin(), fState.swatches.end(), swatch) != fState.swatches.end())
            return;
        PreDirty();
        fState.swatches.push_back(swatch);
    }
};
CREATE_PERSIST_PMINTERFACE(SwatchListImpl, kSwatchListImpl);
host::FieldCodecRegistration gSwatchListCodec(kSwatchListImpl, host::MakeFieldCodec<SwatchListState>("swatchList"));

InterfacePtr<ISwatchList> SwatchListOf(IDataBase* db)
{
    return InterfacePtr<ISwatchList>(db, WorkspaceOf(db), IID_ISWATCHLIST);
}

// Shared by NewSwatchCmd and the document defaults. An empty name or one already in use gives
// kInvalidUID, not the existing swatch, and allocates nothing.
UID AddSwatch(IDataBase* db, const PMString& name, int32 space, PMReal c0, PMReal c1, PMReal c2, PMReal c3)
{
    InterfacePtr<ISwatchList> list = SwatchListOf(db);
    if (!list || name.IsEmpty() || list->FindByName(name) != kInvalidUID)
        return kInvalidUID;
    const UID uid = db->NewUID(kSwatchBoss);
    InterfacePtr<ISwatch> s(db, uid, IID_ISWATCH);
    if (!s)
        return kInvalidUID;
    s->Set(name, space, c0, c1, c2, c3);
    list->AddSwatch(uid);
    return uid;
}

class NewSwatchCmd : public Command {
public:
    explicit NewSwatchCmd(IPMUnknown* boss) : Command(boss) {}
    IDataBase* db = nullptr;
    PMString name;
    PMReal cmyk[4] = {0, 0, 0, 0};

protected:
    void DoExecute() override
    {
        const UID uid = AddSwatch(db, name, ISwatch::kProcessCMYK, cmyk[0], cmyk[1], cmyk[2], cmyk[3]);
        if (uid == kInvalidUID)
            return Fail();
        fItemList = UIDList(UIDRef(db, uid));
    }
    void DoNotify() override
    {
        InterfacePtr<ISubject> s(db, db->GetRootUID(), IID_ISUBJECT);
        if (s)
            s->Change(kNewSwatchCmdBoss, IID_ISWATCHLIST, this);
    }
    PMString* CreateName() override { return new PMString("New Swatch"); }
};
CREATE_PMINTERFACE(NewSwatchCmd, kNewSwatchCmdImpl);

// The pointer stored in *impl holds no reference, so it is good only while the returned command is
// held. It is null when no command was made or its implementation is not a C, which lets callers
// test that pointer alone.
template <class C>
InterfacePtr<ICommand> Make(ClassID cls, C** impl)
{
    InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(cls));
    *impl = cmd ? dynamic_cast<C*>(cmd.get()) : nullptr;
    return cmd;
}

class SwatchUtilsImpl : public CPMUnknown<ISwatchUtils> {
public:
    explicit SwatchUtilsImpl(IPMUnknown* boss) : CPMUnknown<ISwatchUtils>(boss) {}
    UID FindSwatch(IDataBase* db, const PMString& name) const override
    {
        InterfacePtr<ISwatchList> list = SwatchListOf(db);
        return list ? list->FindByName(name) : kInvalidUID;
    }
    // Looks nothing up: an empty or used name shows as an error only when the command runs.
    ICommand* QueryNewProcessCMYKSwatchCmd(IDataBase* db, const PMString& name, PMReal c, PMReal m, PMReal y,
                                           PMReal k) const override
    {
        NewSwatchCmd* cmdImpl = nullptr;
        InterfacePtr<ICommand> cmd = Make(kNewSwatchCmdBoss, &cmdImpl);
        if (!cmdImpl || !db)
            return nullptr;
        cmdImpl->db = db;
        cmdImpl->name = name;
        const PMReal v[4] = {c, m, y, k};
        std::copy(v, v + 4, cmdImpl->cmyk);
        // Passes the reference on to the caller; otherwise the InterfacePtr would release the
        // command on return.
        return cmd.forget();
    }
};
CREATE_PMINTERFACE(SwatchUtilsImpl, kSwatchUtilsImpl);

}  // namespace

// --- Attributes in force ------------------------------------------------------------

namespace host::text {

// Remembers one root per strand, for one database at a time. This depends on Serial telling
// databases apart and on ChangeCount moving whenever a root could have been replaced.
UID RootStyle(IDataBase* db, ClassID strand)
{
    // Composition asks at every run of every line: the answer is kept while
    // the database has not changed at all.
    struct Kept {
        uint64 serial = 0, changes = ~0ull;
        UID roots[2] = {kInvalidUID, kInvalidUID};
    };
    static Kept kept;
    auto* hdb = dynamic_cast<host::Database*>(db);
    const int slot = strand == kParaAttrStrandBoss ? 0 : 1;
    // A slot holding kInvalidUID counts as not asked yet, so a missing root is looked up again
    // each time.
    if (hdb && kept.serial == hdb->Serial() && kept.changes == hdb->ChangeCount() && kept.roots[slot] != kInvalidUID)
        return kept.roots[slot];
    InterfacePtr<IStyleGroupManager> group(TextStyleUtils::QueryStyleGroup(db, strand));
    const UID root = group ? group->GetRootStyleUID() : kInvalidUID;
    if (hdb) {
        // Both slots must describe the same state of the database. With the paragraph root stored
        // at change count 10, asking for the character root at 10 keeps slot 0; asking at 11
        // clears both before slot 1 is filled.
        if (kept.serial != hdb->Serial() || kept.changes != hdb->ChangeCount())
            kept = Kept{hdb->Serial(), hdb->ChangeCount(), {kInvalidUID, kInvalidUID}};
        kept.roots[slot] = root;
    }
    return root;
}

// The right class is not enough: the style must also be the group's root or in its list. The UID
// is tested for validity before its class is asked for.
bool IsStyleOf(IDataBase* db, UID style, ClassID strand)
{
    if (!db || style == kInvalidUID || !db->IsValidUID(style) || db->GetClass(style) != StyleClass(strand))
        return false;
    InterfacePtr<IStyleGroupManager> group(TextStyleUtils::QueryStyleGroup(db, strand));
    if (!group)
        return false;
    for (int32 i = 0; i < group->GetStyleCount(); ++i)
        if (group->GetNthStyleUID(i) == style)
            return true;
    return false;
}

namespace {

// The style and those it is based on, the style first (at most 64, and
// none twice). Composition asks for it at every run, so it lives on the stack.
struct StyleChainRec {
    std::array<UID, 64> styles;
    size_t count = 0;
    const UID* begin() const { return styles.data(); }
    const UID* end() const { return styles.data() + count; }
};

// Follows the based-on links upward: C based on B based on root R gives C, B, R. It ends at
// kInvalidUID, at a UID without IStyleInfo, at a style already met or when the array is full, so A
// and B based on each other give A, B.
StyleChainRec StyleChain(IDataBase* db, UID style)
{
    StyleChainRec chain;
    for (UID s = style; s != kInvalidUID && chain.count < chain.styles.size(); ) {
        if (std::find(chain.begin(), chain.end(), s) != chain.end())
            break;
        InterfacePtr<IStyleInfo> info(db, s, IID_ISTYLEINFO);
        if (!info)
            break;
        // Stored only once its IStyleInfo was obtained; AddStyleAttributes and AttributeAt rely on
        // that and use the interface without a null test.
        chain.styles[chain.count++] = s;
        s = info->GetBasedOn();
    }
    return chain;
}

// The attribute of the class that wins in the list: the last one.
std::optional<TextAttribute> LastOfClass(const std::vector<TextAttribute>& list, ClassID cls)
{
    for (auto it = list.rbegin(); it != list.rend(); ++it)
        if (it->cls == cls)
            return *it;
    return std::nullopt;
}

}  // namespace

// Overwrites entries of the same class already in the map, so callers must add weaker sources
// first. If B sets a class to 10 and C, based on B, sets it to 12, the 10 is written first and the
// 12 replaces it.
void AddStyleAttributes(IDataBase* db, UID style, AttributeMap* into)
{
    const StyleChainRec chain = StyleChain(db, style);
    // The test comes before the decrement, so the unsigned index runs from count - 1 down to 0 and
    // an empty chain makes no pass.
    for (size_t i = chain.count; i-- > 0;) {
        InterfacePtr<IStyleInfo> info(db, chain.styles[i], IID_ISTYLEINFO);
        for (const TextAttribute& a : info->GetAttributes())
            (*into)[a.cls.v] = a;
    }
}

// Layers the sources from weak to strong: paragraph style chain, paragraph overrides, character
// style chain, character overrides. A class set by a character style therefore beats a paragraph
// override. Valid positions are 0 to TotalLength - 1; others give an empty map.
AttributeMap AttributesAt(IDataBase* db, UID story, int32 position)
{
    AttributeMap out;
    InterfacePtr<ITextModel> m(db, story, IID_ITEXTMODEL);
    if (!m || position < 0 || position >= m->TotalLength())
        return out;
    for (ClassID strand : {kParaAttrStrandBoss, kCharAttrStrandBoss}) {
        const TextRun& run = m->GetStrandRun(strand, m->GetStrandRunIndexAt(strand, position));
        // A run that names no style counts as having the root style of its strand.
        AddStyleAttributes(db, run.style != kInvalidUID ? run.style : RootStyle(db, strand), &out);
        for (const TextAttribute& a : run.attributes)
            out[a.cls.v] = a;
    }
    return out;
}

// Answers for one class without building the map and stops at the first hit. Strand order,
// overrides before styles and the last-of-class rule must change together with AttributesAt, or
// the two disagree about the same position.
std::optional<TextAttribute> AttributeAt(IDataBase* db, UID story, int32 position, ClassID cls)
{
    InterfacePtr<ITextModel> m(db, story, IID_ITEXTMODEL);
    if (!m || position < 0 || position >= m->TotalLength())
        return std::nullopt;
    // AttributesAt's order backwards: the first found is the one it keeps.
    for (ClassID strand : {kCharAttrStrandBoss, kParaAttrStrandBoss}) {
        const TextRun& run = m->GetStrandRun(strand, m->GetStrandRunIndexAt(strand, position));
        if (auto own = LastOfClass(run.attributes, cls))
            return own;
        for (UID style : StyleChain(db, run.style != kInvalidUID ? run.style : RootStyle(db, strand))) {
            InterfacePtr<IStyleInfo> info(db, style, IID_ISTYLEINFO);
            if (auto styled = LastOfClass(info->GetAttributes(), cls))
                return styled;
        }
    }
    return std::nullopt;
}

// May run again on a document that has its defaults: a group with a root is skipped, and AddSwatch
// refuses names already present.
void AddDocumentTextDefaults(IDataBase* db)
{
    const UID ws = WorkspaceOf(db);
    for (ClassID strand : {kParaAttrStrandBoss, kCharAttrStrandBoss}) {
        InterfacePtr<IStyleGroupManager> group(db, ws, GroupIID(strand));
        if (!group || group->GetRootStyleUID() != kInvalidUID)
            continue;
        const UID root = db->NewUID(StyleClass(strand));
        InterfacePtr<IStyleInfo> info(db, root, IID_ISTYLEINFO);
        if (!info)
            continue;
        // The root has no parent, which is where StyleChain ends. NewStyleCmd could not make it,
        // since it insists on a parent from the group.
        info->Set(strand == kParaAttrStrandBoss ? TextStyleUtils::kRootParaStyleName : TextStyleUtils::kRootCharStyleName,
                  kInvalidUID, {});
        group->SetRootStyleUID(root);
    }
    // The results are ignored because a refused name is simply there already. In an empty list the
    // four take indexes 0 to 3. None and Paper both come out white from GetRGB and differ in their
    // space.
    AddSwatch(db, "None", ISwatch::kNone, 0, 0, 0, 0);
    AddSwatch(db, "Paper", ISwatch::kProcessCMYK, 0, 0, 0, 0);
    AddSwatch(db, "Black", ISwatch::kProcessCMYK, 0, 0, 0, 1);
    AddSwatch(db, "Registration", ISwatch::kProcessCMYK, 1, 1, 1, 1);
}

}  // namespace host::text

// --- TextStyleUtils ----------------------------------------------------------------

IStyleGroupManager* TextStyleUtils::QueryStyleGroup(IDataBase* db, ClassID strand)
{
    const UID ws = WorkspaceOf(db);
    return ws == kInvalidUID ? nullptr
                             : static_cast<IStyleGroupManager*>(hostsdk::InstantiateUID(db, ws, GroupIID(strand)));
}

ICommand* TextStyleUtils::BuildNewStyleCmd(IDataBase* db, ClassID strand, const PMString& name, UID basedOn,
                                           const AttributeBossList& attributes)
{
    NewStyleCmd* c = nullptr;
    InterfacePtr<ICommand> cmd = Make(kNewStyleCmdBoss, &c);
    if (!c || !db || (strand != kParaAttrStrandBoss && strand != kCharAttrStrandBoss))
        return nullptr;
    c->db = db;
    c->strand = strand;
    c->name = name;
    c->basedOn = basedOn;
    // Taken over as class and bytes, the form in which the style stores its attributes.
    c->attributes = attributes.Streamed();
    return cmd.forget();
}

// Gives kInvalidUID for a null pointer, for another kind of command and for one that has not run
// yet.
UID TextStyleUtils::NewStyleUID(ICommand* cmd)
{
    auto* c = dynamic_cast<NewStyleCmd*>(cmd);
    return c ? c->made : kInvalidUID;
}

// The name is looked up while the command is being built, so a style whose own command is still
// waiting to be processed is not found.
ICommand* TextStyleUtils::BuildApplyStyleByNameCmd(const UIDRef& story, int32 start, int32 length,
                                                   const PMString& name, ClassID strand, bool16 clearOverrides)
{
    InterfacePtr<ITextModelCmds> cmds(story, IID_ITEXTMODELCMDS);
    InterfacePtr<IStyleGroupManager> group(QueryStyleGroup(story.db, strand));
    if (!cmds)
        return nullptr;
    // A missing name makes a command that fails: the caller's sequence sees
    // the error and nothing changes.
    const UID style = group ? group->FindByName(name) : kInvalidUID;
    return cmds->ApplyStyleCmd(start, length, style, strand, clearOverrides);
}

PMString TextStyleUtils::GetStyleNameAt(const UIDRef& story, int32 position, ClassID strand)
{
    InterfacePtr<ITextModel> m(story, IID_ITEXTMODEL);
    // s is null whenever m is, so the test of s below also protects the call to m->TotalLength.
    InterfacePtr<IAttributeStrand> s(m ? static_cast<IAttributeStrand*>(m->QueryStrand(strand, IID_IATTRIBUTESTRAND))
                                       : nullptr);
    if (!s || position < 0 || position >= m->TotalLength())
        return PMString();
    InterfacePtr<IStyleInfo> info(story.db, s->GetStyleUID(position, nullptr), IID_ISTYLEINFO);
    return info ? info->GetName() : PMString();
}

namespace host {
// Paragraph and character styles share one implementation; the class ID is what tells them apart,
// and IsStyleOf tests it.
void DefineStyleClasses()
{
    using hostsdk::DefineClass;
    DefineClass({kParaStyleBoss, kInvalidClass, {{IID_ISTYLEINFO, kStyleInfoImpl}}});
    DefineClass({kCharStyleBoss, kInvalidClass, {{IID_ISTYLEINFO, kStyleInfoImpl}}});
    DefineClass({kSwatchBoss, kInvalidClass, {{IID_ISWATCH, kSwatchImpl}}});
    DefineClass({kDocWorkspaceBoss, kInvalidClass,
                 {{IID_IPARASTYLEGROUPMANAGER, kStyleGroupManagerImpl},
                  {IID_ICHARSTYLEGROUPMANAGER, kCharStyleGroupManagerImpl},
                  {IID_ISWATCHLIST, kSwatchListImpl}},
                 true});
    DefineClass({kUtilsBoss, kInvalidClass, {{IID_ISWATCHUTILS, kSwatchUtilsImpl}}, true});
    DefineClass({kNewStyleCmdBoss, kInvalidClass, {{IID_ICOMMAND, kNewStyleCmdImpl}}});
    DefineClass({kNewSwatchCmdBoss, kInvalidClass, {{IID_ICOMMAND, kNewSwatchCmdImpl}}});
}
}  // namespace host
