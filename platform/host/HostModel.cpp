// The classes of the host's document model (documents, spreads, pages,
// layers and page items), their implementations, and the building blocks
// that new documents and the host's commands use.
//
// The shape of a document database:
//
//   document (root, kDocBoss) -- spread list, master spread list, layer list,
//   |                            workspace reference
//   +- document workspace (kDocWorkspaceBoss): plug-ins' document settings
//   +- document layers (kDocumentLayerBoss)
//   +- spreads (kSpreadBoss) and master spreads (kMasterPagesBoss):
//        spread -> pages layer -> pages
//               -> one content layer per document layer -> page items
//   page items: spline item (a frame) -> column item -> (story by UID)
//                                     -> placed graphic (link path)
//               group -> members
//               each with its adornment list
//   stories (kTextStoryBoss): text, attribute runs, their column items and
//               the tables anchored in them (TableModel.cpp)
//
// Every piece of state lives in exactly one persistent implementation; the
// lists that can be computed (page list, spread pages, frame tests) are.
#include "ModelSupport.h"
#include "Database.h"
#include "DocumentFile.h"
#include "GraphicsModel.h"
#include "TextComposer.h"

#include <algorithm>
#include <map>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>

#include "platform/sdk/HostObject.h"
#include "platform/sdk/IDocument.h"
#include "platform/sdk/IDocumentLayer.h"
#include "platform/sdk/IGeometry.h"
#include "platform/sdk/IGraphicFrameData.h"
#include "platform/sdk/IHierarchy.h"
#include "platform/sdk/ILayerList.h"
#include "platform/sdk/ILinkData.h"
#include "platform/sdk/IMasterPage.h"
#include "platform/sdk/IMasterSpread.h"
#include "platform/sdk/IAttrReport.h"
#include "platform/sdk/IMasterSpreadList.h"
#include "platform/sdk/IPageItemAdornmentList.h"
#include "platform/sdk/IPageList.h"
#include "platform/sdk/IPathTextData.h"
#include "platform/sdk/ISectionList.h"
#include "platform/sdk/ISpread.h"
#include "platform/sdk/ISpreadLayer.h"
#include "platform/sdk/ISpreadList.h"
#include "platform/sdk/ITableModel.h"
#include "platform/sdk/ITextFrameColumn.h"
#include "platform/sdk/ITextModel.h"
#include "platform/sdk/IUIDData.h"

namespace host {
// Holds the document as a tree of database objects, each put together from small implementations
// around one state struct. Editing methods call PreDirty or the base's Set, and the struct's
// Fields method names the fields to be stored. The UID lists and the hierarchy report moves of
// spreads, pages and layers through PageOrderChanged, so that the page list can keep its cache in
// step. The host::model functions build and take down whole structures such as spreads, frames and
// stories, and CheckContents tests stored objects against the same rules. DefineHostClasses
// finally joins the implementations into classes and calls the definitions of the other modules.
void DefineHostClasses();
// Called from DefineHostClasses. A new module needs both a declaration and a call there, or its
// classes stay unregistered.
void DefineCommandClasses();     // HostCommands.cpp
void DefineDocumentClasses();    // Documents.cpp
void DefineProcessorClasses();   // CommandProcessor.cpp
void DefineUIClasses();          // UIManagers.cpp
void DefineTimerClasses();       // Timers.cpp
void DefineUtilityClasses();     // ScriptArgs.cpp
void DefineGraphicsClasses();    // GraphicsModel.cpp
void DefineTableClasses();       // TableModel.cpp
void DefineImportClasses();      // ImportProviders.cpp
void DefineServiceRegistryClasses(); // ServiceRegistry.cpp
void DefineDialogPanelClasses();  // DialogPanels.cpp
void DefineDocumentPageClasses(); // DocumentPages.cpp
void DefineScriptRunnerClasses(); // ScriptRunner.cpp
void DefineOutputClasses();        // OutputModel.cpp
void DefineGraphicStyleClasses(); // GraphicStyles.cpp
void DefineArrangeClasses();      // ArrangeCommands.cpp
void DefineDocumentInfoClasses();   // DocumentInfo.cpp
void DefineSpreadCommandClasses(); // SpreadCommands.cpp
void DefineFontBoxServiceClasses(); // FontBoxServices.cpp
void DefineObjectExportServiceClasses(); // ObjectExportServices.cpp
void DefineActionClasses();       // Actions.cpp
}

namespace {

using host::FieldIO;
using host::PersistentImpl;

// The pointer is empty when the object lacks the interface, so callers test it before use.
template <class T>
InterfacePtr<T> Get(IDataBase* db, UID uid, PMIID iid)
{
    return InterfacePtr<T>(db, uid, iid);
}

int32 IndexIn(const std::vector<UID>& v, UID uid)
{
    auto it = std::find(v.begin(), v.end(), uid);
    return it == v.end() ? -1 : int32(it - v.begin());
}

// An index out of range, negative ones included, gives kInvalidUID. Callers can therefore ask for
// child 0 or 1 without looking at the count first.
UID At(const std::vector<UID>& v, int32 i) { return i >= 0 && size_t(i) < v.size() ? v[size_t(i)] : kInvalidUID; }

// What moved in the page order, so that the page list can follow it in
// place (PageListImpl::Follow) instead of walking every spread again; an
// edit it cannot follow, or a move of the order nobody described (a
// restore, a deleted page), makes it walk on its next question.
struct PageOrderEdit {
    // Unknown is the default, so an edit that nobody described is taken as one that cannot be
    // followed. None raises the version while the order stays as it is.
    enum Kind { Unknown, None, SpreadAppended, ChildAdded, ChildRemoved } kind = Unknown;
    UID parent = kInvalidUID;   // SpreadAppended: the spread
    UID child = kInvalidUID;
    bool appended = false;      // ChildAdded: new to the parent, as its last child
};
void PageOrderChanged(IDataBase* db, const PageOrderEdit& edit = {});

// --- Ordered UID lists of the document ---------------------------------------

struct SpreadListState {
    std::vector<UID> uids;
    void Fields(FieldIO& io) { io.RefList("spreads", uids); }
};
struct MasterSpreadListState {
    std::vector<UID> uids;
    void Fields(FieldIO& io) { io.RefList("masterSpreads", uids); }
};
struct LayerListState {
    std::vector<UID> uids;
    void Fields(FieldIO& io) { io.RefList("layers", uids); }
};

// Shared body of the three UID lists. Inserting keeps each UID at most once and keeps kInvalidUID
// out, and Index answers from a hash map instead of a search.
template <class I, class State>
class RefListImpl : public PersistentImpl<I, State> {
public:
    using PersistentImpl<I, State>::PersistentImpl;

protected:
    int32 Count() const { return int32(this->fState.uids.size()); }
    UID Nth(int32 i) const { return At(this->fState.uids, i); }
    int32 Index(UID uid) const
    {
        const auto& index = Positions();
        auto it = index.find(uid);
        return it == index.end() ? -1 : it->second;
    }
    void InsertAt(UID uid, int32 pos)
    {
        // A UID that is already listed stays where it is; inserting it again does not move it. The
        // call to Index also brings the position map up to date, which the append case below
        // builds on.
        if (uid == kInvalidUID || Index(uid) >= 0)
            return;
        this->PreDirty();
        auto& v = this->fState.uids;
        // With three entries, the positions -1, 3 and 9 all append.
        const bool append = pos < 0 || size_t(pos) >= v.size();
        v.insert(append ? v.end() : v.begin() + pos, uid);
        PageOrderEdit edit;
        // Only an append to the spread list can be followed by the page list. The other lists, and
        // a spread put in the middle, send an edit of kind Unknown and cost the page list a new
        // walk.
        if constexpr (std::is_same_v<State, SpreadListState>)
            if (append)
                edit = {PageOrderEdit::SpreadAppended, uid};
        PageOrderChanged(this->DB(), edit);
        // An append shifts no other entry, so one more pair keeps the map right. An insertion in
        // the middle moves the entries behind it, and 0 has the next question build the map anew.
        if (append && fIndexed) {
            fPositions.emplace(uid, int32(v.size()) - 1);
            fIndexed = Version();
        } else {
            fIndexed = 0;
        }
    }
    void Erase(UID uid)
    {
        int32 i = Index(uid);
        if (i < 0)
            return;
        this->PreDirty();
        this->fState.uids.erase(this->fState.uids.begin() + i);
        PageOrderChanged(this->DB());
        // Entries behind the erased one have moved down by one, so the whole map is dropped.
        fIndexed = 0;
    }

private:
    // Positions by UID, kept up to date by appends and current while no
    // state has been put back since (Database::RestoreCount).
    uint64 Version() const
    {
        // One is added so that 0 stays free to mean no version. A list outside a host database
        // gets 0 and builds its map again for each question.
        auto* db = dynamic_cast<host::Database*>(this->DB());
        return db ? db->RestoreCount() + 1 : 0;
    }
    const std::unordered_map<UID, int32>& Positions() const
    {
        // A restore puts an older list into fState without going through InsertAt or Erase, so the
        // map cannot notice it by itself; the changed count gives it away.
        const uint64 now = Version();
        if (now == 0 || fIndexed != now) {
            fPositions.clear();
            for (size_t i = 0; i < this->fState.uids.size(); ++i)
                fPositions.emplace(this->fState.uids[i], int32(i));
            fIndexed = now;
        }
        return fPositions;
    }
    mutable std::unordered_map<UID, int32> fPositions;
    mutable uint64 fIndexed = 0;   // Version() when built, 0: not built
};

class SpreadListImpl : public RefListImpl<ISpreadList, SpreadListState> {
public:
    using RefListImpl::RefListImpl;
    int32 GetSpreadCount() const override { return Count(); }
    UID GetNthSpreadUID(int32 i) const override { return Nth(i); }
    int32 GetSpreadIndex(UID s) const override { return Index(s); }
    void InsertSpread(UID s, int32 pos) override { InsertAt(s, pos); }
    void RemoveSpread(UID s) override { Erase(s); }
};
CREATE_PERSIST_PMINTERFACE(SpreadListImpl, kSpreadListImpl);
host::StateCopyRegistration<SpreadListImpl> gSpreadListCopy(kSpreadListImpl);
// The codec registered here is what CheckContents finds by implementation ID. A state without one
// is passed over there, and the name given appears in its fault messages.
host::FieldCodecRegistration gSpreadListCodec(kSpreadListImpl, host::MakeFieldCodec<SpreadListState>("spreadList"));

class MasterSpreadListImpl : public RefListImpl<IMasterSpreadList, MasterSpreadListState> {
public:
    using RefListImpl::RefListImpl;
    int32 GetMasterSpreadCount() const override { return Count(); }
    UID GetNthMasterSpreadUID(int32 i) const override { return Nth(i); }
    int32 GetMasterSpreadIndex(UID s) const override { return Index(s); }
    void InsertMasterSpread(UID s, int32 pos) override { InsertAt(s, pos); }
    void RemoveMasterSpread(UID s) override { Erase(s); }
};
CREATE_PERSIST_PMINTERFACE(MasterSpreadListImpl, kMasterSpreadListImpl);
host::StateCopyRegistration<MasterSpreadListImpl> gMasterListCopy(kMasterSpreadListImpl);
host::FieldCodecRegistration gMasterListCodec(kMasterSpreadListImpl,
                                              host::MakeFieldCodec<MasterSpreadListState>("masterSpreadList"));

class LayerListImpl : public RefListImpl<ILayerList, LayerListState> {
public:
    using RefListImpl::RefListImpl;
    int32 GetCount() const override { return Count(); }
    UID GetNthLayerUID(int32 i) const override { return Nth(i); }
    int32 GetLayerIndex(UID l) const override { return Index(l); }
    UID FindByName(const PMString& name) const override
    {
        // Goes through the layers in list order and takes the first whose whole name matches. The
        // pages layer is in this list too, so its name can be found as well.
        for (UID l : fState.uids) {
            auto layer = Get<IDocumentLayer>(DB(), l, IID_IDOCUMENTLAYER);
            if (layer && layer->GetName() == name)
                return l;
        }
        return kInvalidUID;
    }
    void InsertLayer(UID l, int32 pos) override { InsertAt(l, pos); }
    void RemoveLayer(UID l) override { Erase(l); }
};
CREATE_PERSIST_PMINTERFACE(LayerListImpl, kLayerListImpl);
host::StateCopyRegistration<LayerListImpl> gLayerListCopy(kLayerListImpl);
host::FieldCodecRegistration gLayerListCodec(kLayerListImpl, host::MakeFieldCodec<LayerListState>("layerList"));

// --- A reference to one object -----------------------------------------------

struct UIDDataState {
    UID uid = kInvalidUID;
    void Fields(FieldIO& io) { io.Ref("uid", uid); }
};

class UIDDataImpl : public PersistentImpl<IUIDData, UIDDataState> {
public:
    using PersistentImpl::PersistentImpl;
    UIDRef GetRef() const override { return UIDRef(fOtherDB ? fOtherDB : DB(), fState.uid); }
    void Set(const UIDRef& ref) override
    {
        IDataBase* own = DB();
        // Inside a database the reference is to that database; a command's
        // data (in none) may name any.
        fOtherDB = own ? nullptr : ref.db;
        // Qualified because this class's own Set hides the one of the base, which stores a field
        // of the state.
        PersistentImpl::Set(fState.uid, ref.uid);
    }

private:
    IDataBase* fOtherDB = nullptr;
};
CREATE_PERSIST_PMINTERFACE(UIDDataImpl, kUIDDataImpl);
host::FieldCodecRegistration gUIDDataCodec(kUIDDataImpl, host::MakeFieldCodec<UIDDataState>("uidData"));

// --- The document -------------------------------------------------------------

class DocumentImpl : public CPMUnknown<IDocument> {
public:
    explicit DocumentImpl(IPMUnknown* boss) : CPMUnknown<IDocument>(boss) {}
    void GetName(PMString& name) const override { name = fName; }
    PMString GetName() const override { return fName; }
    void SetName(const PMString& name) override { fName = name; }
    IDataBase* GetDocumentDataBase() const override { return hostsdk::GetDataBase(this); }
    UIDRef GetDocWorkSpace() const override
    {
        // The workspace's UID is kept in a reference on the same object as the document; without
        // that reference the answer is an empty UIDRef.
        InterfacePtr<IUIDData> ref(this, IID_IDOCWORKSPACEREF);
        return ref ? ref->GetRef() : UIDRef();
    }

private:
    PMString fName;   // not persistent: it comes from the file
};
CREATE_PMINTERFACE(DocumentImpl, kDocumentImpl);

// The pages in document order, computed from the spread list and the
// spreads' pages layers, kept with an index by UID while the database's
// page order stays (Database::PageOrderVersion) or moves only by edits it
// follows in place: a spread added at the end, a page added at the end of
// the last spread, changes inside spreads that are not in the list.
class PageListImpl : public CPMUnknown<IPageList> {
public:
    explicit PageListImpl(IPMUnknown* boss) : CPMUnknown<IPageList>(boss) {}
    int32 GetPageCount() const override { return int32(Pages().order.size()); }
    UID GetNthPageUID(int32 i) const override { return At(Pages().order, i); }
    int32 GetPageIndex(UID page) const override
    {
        const Cache& c = Pages();
        auto it = c.index.find(page);
        return it == c.index.end() ? -1 : it->second;
    }
    void GetPageString(UID page, PMString* name, bool16 option1, bool16, bool16, bool16) const override
    {
        if (!name)
            return;
        // Cleared first, so a page that is neither in the page order nor on a master spread leaves
        // an empty name. Without a section list the name is the position counted from 1: index 4
        // gives 5.
        name->Clear();
        int32 i = GetPageIndex(page);
        if (i >= 0) {
            // Numbered by the page's section; option1 puts its prefix first.
            if (InterfacePtr<ISectionList> sections{this, IID_ISECTIONLIST})
                *name = sections->GetPageName(page, option1);
            else
                name->AppendNumber(i + 1);
            return;
        }
        // A master page: its master spread's prefix.
        IDataBase* db = hostsdk::GetDataBase(this);
        auto h = Get<IHierarchy>(db, page, IID_IHIERARCHY);
        if (!h || db->GetClass(h->GetSpreadUID()) != kMasterPagesBoss)
            return;
        if (auto master = Get<IMasterSpread>(db, h->GetSpreadUID(), IID_IMASTERSPREAD))
            *name = master->GetPrefix();
    }

private:
    // order and index are the two directions of one list. spreads holds the spreads whose pages
    // are counted, and lastSpread with lastPagesLayer marks the one place where a page can be
    // added without moving others.
    struct Cache {
        bool valid = false;
        uint64 version = 0;
        std::vector<UID> order;
        std::unordered_map<UID, int32> index;
        std::unordered_set<UID> spreads;
        UID lastSpread = kInvalidUID, lastPagesLayer = kInvalidUID;
    };

    // Puts a spread's pages behind those already there and makes it the last spread, so spreads
    // have to come in list order. After three pages, a spread of two takes indexes 3 and 4. The
    // full walk and the step that follows an edit share this, and so reach the same result.
    void Append(UID spreadUID, ISpread* spread) const
    {
        fCache.spreads.insert(spreadUID);
        fCache.lastSpread = spreadUID;
        fCache.lastPagesLayer = spread->GetPagesLayerUID();
        for (int32 p = 0; p < spread->GetNumPages(); ++p) {
            const UID page = spread->GetNthPageUID(p);
            fCache.index.emplace(page, int32(fCache.order.size()));
            fCache.order.push_back(page);
        }
    }

    // Takes the cache from its state before the edit to the one after it, and answers whether that
    // was possible. False is no error: Follow then marks the cache invalid and the next question
    // walks.
    bool Apply(const PageOrderEdit& e) const
    {
        IDataBase* db = hostsdk::GetDataBase(this);
        switch (e.kind) {
        case PageOrderEdit::Unknown: return false;
        case PageOrderEdit::None: return true;
        case PageOrderEdit::SpreadAppended: {
            auto spread = Get<ISpread>(db, e.parent, IID_ISPREAD);
            // A spread that is already counted would have its pages in the order twice.
            if (!spread || fCache.spreads.count(e.parent))
                return false;
            Append(e.parent, spread.get());
            return true;
        }
        case PageOrderEdit::ChildAdded:
        case PageOrderEdit::ChildRemoved: break;
        }
        UID spread = e.parent;
        const ClassID cls = db->GetClass(e.parent);
        // A page is added below a spread layer, and a spread layer below a spread; either way this
        // finds the spread concerned. A parent of another class cannot be followed.
        if (cls == kSpreadLayerBoss) {
            auto h = Get<IHierarchy>(db, e.parent, IID_IHIERARCHY);
            spread = h ? h->GetParentUID() : kInvalidUID;
        } else if (cls != kSpreadBoss && cls != kMasterPagesBoss) {
            return false;
        }
        // NewSpread makes layers and pages before the spread enters the list, so these steps end
        // here and cost no walk. Changes on master spreads end here as well.
        if (!fCache.spreads.count(spread))
            return true;   // its pages are not in the order
        // One case is left to follow: a new page at the end of the last spread's pages layer,
        // which takes the next free index. A removal, a move within the layer or a new content
        // layer on a listed spread gives up instead.
        if (e.kind != PageOrderEdit::ChildAdded || !e.appended || spread != fCache.lastSpread ||
            e.parent != fCache.lastPagesLayer || db->GetClass(e.child) != kPageBoss || fCache.index.count(e.child))
            return false;
        fCache.index.emplace(e.child, int32(fCache.order.size()));
        fCache.order.push_back(e.child);
        return true;
    }

    // Looked up once: every question of the list asks it, and an object
    // stays in its database.
    host::Database* HostDB() const
    {
        if (!fHostDB)
            fHostDB = dynamic_cast<host::Database*>(hostsdk::GetDataBase(this));
        return fHostDB;
    }

    const Cache& Pages() const
    {
        auto* hostDB = HostDB();
        // Without a host database there is no version to compare, so the list is walked for each
        // question.
        if (fCache.valid && hostDB && fCache.version == hostDB->PageOrderVersion())
            return fCache;
        IDataBase* db = hostsdk::GetDataBase(this);
        fCache = Cache{};
        InterfacePtr<ISpreadList> spreads(this, IID_ISPREADLIST);
        if (!db || !spreads)
            return fCache;
        for (int32 s = 0; s < spreads->GetSpreadCount(); ++s)
            if (auto spread = Get<ISpread>(db, spreads->GetNthSpreadUID(s), IID_ISPREAD))
                Append(spreads->GetNthSpreadUID(s), spread.get());
        // Read after the walk: instances the walk made read their bytes then.
        fCache.valid = hostDB != nullptr;
        fCache.version = hostDB ? hostDB->PageOrderVersion() : 0;
        return fCache;
    }

    mutable Cache fCache;
    mutable host::Database* fHostDB = nullptr;

public:
    // Called as the database's page order moves to `now` by the edit.
    void Follow(const PageOrderEdit& edit, uint64 now)
    {
        // The cache must be exactly one step behind, and the edit must be that step. A cache at 7
        // follows when now is 8. At 9 an edit was missed, and the old version is left in place so
        // that Pages sees the mismatch.
        if (!fCache.valid || fCache.version + 1 != now)
            return;   // not current before the edit: it walks anyway
        fCache.valid = Apply(edit);
        fCache.version = now;
    }
};
CREATE_PMINTERFACE(PageListImpl, kPageListImpl);

// Call it after the state has changed, because Apply reads the new pages from the spread. The
// version is raised before the page list is told, since Follow compares with the raised number.
// Outside a host database nothing happens.
void PageOrderChanged(IDataBase* db, const PageOrderEdit& edit)
{
    auto* d = dynamic_cast<host::Database*>(db);
    if (!d)
        return;
    d->PageOrderChanged();
    if (auto list = Get<IPageList>(db, db->GetRootUID(), IID_IPAGELIST))
        if (auto* pages = dynamic_cast<PageListImpl*>(list.get()))
            pages->Follow(edit, d->PageOrderVersion());
}

// --- Hierarchy and geometry ---------------------------------------------------

struct HierarchyState {
    // The link is stored in both directions. AddChild and RemoveChild change the two together, and
    // CheckContents refuses contents in which they disagree.
    UID parent = kInvalidUID;
    std::vector<UID> children;
    void Fields(FieldIO& io)
    {
        io.Ref("parent", parent);
        io.RefList("children", children);
    }
};

class HierarchyImpl : public PersistentImpl<IHierarchy, HierarchyState> {
public:
    using PersistentImpl::PersistentImpl;
    UID GetParentUID() const override { return fState.parent; }
    int32 GetChildCount() const override { return int32(fState.children.size()); }
    UID GetChildUID(int32 i) const override { return At(fState.children, i); }
    int32 GetChildIndex(UID child) const override { return IndexIn(fState.children, child); }
    IHierarchy* QueryParent() const override { return Query(fState.parent); }
    IHierarchy* QueryChild(int32 i) const override { return Query(GetChildUID(i)); }
    // The climb starts at the object itself, so a spread answers with its own UID.
    UID GetSpreadUID() const override { return Climb([](ClassID c) { return c == kSpreadBoss || c == kMasterPagesBoss; }); }
    UID GetLayerUID() const override { return Climb([](ClassID c) { return c == kSpreadLayerBoss; }); }
    // Appends depth first, a child ahead of its own children; DeleteItemTree relies on this order
    // when it deletes from the back. A child that the filter turns down is still searched for
    // matches below it.
    void GetDescendents(UIDList* out, PMIID filter) const override
    {
        if (!out)
            return;
        IDataBase* db = DB();
        for (UID child : fState.children) {
            if (filter == IID_IHIERARCHY || hostsdk::ClassHasInterface(db->GetClass(child), filter))
                out->Append(child);
            if (auto h = Get<IHierarchy>(db, child, IID_IHIERARCHY))
                h->GetDescendents(out, filter);
        }
    }
    // Serves to move as well as to add: a child of another parent is taken from there, and one
    // that is already here goes to the new position. The child's own parent field is set too, so
    // callers have nothing more to do. An object cannot be added to itself.
    void AddChild(UID child, int32 pos) override
    {
        IDataBase* db = DB();
        auto ch = Get<IHierarchy>(db, child, IID_IHIERARCHY);
        if (!ch || child == Self())
            return;
        // RemoveChild clears the child's parent, so the test below sees it as new to this object.
        if (ch->GetParentUID() != kInvalidUID && ch->GetParentUID() != Self())
            if (auto old = Get<IHierarchy>(db, ch->GetParentUID(), IID_IHIERARCHY))
                old->RemoveChild(child);
        PreDirty();
        auto& v = fState.children;
        // Only a child of this one can be in the list already (a document
        // opens only when parents and children agree).
        const bool fresh = ch->GetParentUID() != Self();
        // The position counts in the list without the child. Moving 10 to position 1 in the list
        // 10, 11, 12 first leaves 11, 12 and ends as 11, 10, 12.
        if (!fresh)
            v.erase(std::remove(v.begin(), v.end(), child), v.end());
        const bool last = pos < 0 || size_t(pos) >= v.size();
        v.insert(last ? v.end() : v.begin() + pos, child);
        ch->SetParentUID(Self());
        // Marked as appended only if the child is both new here and last. A page moved to the end
        // of its own layer shifts the pages behind its old place, so the page list has to walk
        // again.
        NoteOrder(db, {PageOrderEdit::ChildAdded, Self(), child, fresh && last});
    }
    void RemoveChild(UID child) override
    {
        int32 i = GetChildIndex(child);
        if (i < 0)
            return;
        PreDirty();
        fState.children.erase(fState.children.begin() + i);
        // The child's parent is cleared only while it still names this object, so a link to
        // another parent would not be lost.
        if (auto ch = Get<IHierarchy>(DB(), child, IID_IHIERARCHY))
            if (ch->GetParentUID() == Self())
                ch->SetParentUID(kInvalidUID);
        NoteOrder(DB(), {PageOrderEdit::ChildRemoved, Self(), child});
    }
    // Changes one direction of the link only. Used apart from AddChild and RemoveChild, it would
    // leave the parent's child list out of step.
    void SetParentUID(UID parent) override { Set(fState.parent, parent); }

private:
    // Pages and spread layers moving change the document's page order.
    static void NoteOrder(IDataBase* db, const PageOrderEdit& edit)
    {
        const ClassID c = db->GetClass(edit.child);
        if (c == kPageBoss || c == kSpreadLayerBoss)
            PageOrderChanged(db, edit);
    }
    IHierarchy* Query(UID uid) const
    {
        // The plain pointer carries a reference that the caller takes over, usually by putting it
        // into an InterfacePtr.
        return uid == kInvalidUID ? nullptr : static_cast<IHierarchy*>(hostsdk::InstantiateUID(DB(), uid, IID_IHIERARCHY));
    }
    template <class Pred>
    UID Climb(Pred wanted) const
    {
        IDataBase* db = DB();
        if (!db)
            return kInvalidUID;
        UID uid = Self();
        // The step limit ends the climb even if the parents formed a ring. Passing the root
        // without a match gives kInvalidUID.
        for (int guard = 0; uid != kInvalidUID && guard < 1000; ++guard) {
            if (wanted(db->GetClass(uid)))
                return uid;
            auto h = Get<IHierarchy>(db, uid, IID_IHIERARCHY);
            uid = h ? h->GetParentUID() : kInvalidUID;
        }
        return kInvalidUID;
    }
};
CREATE_PERSIST_PMINTERFACE(HierarchyImpl, kHierarchyImpl);
host::StateCopyRegistration<HierarchyImpl> gHierarchyCopy(kHierarchyImpl);
host::FieldCodecRegistration gHierarchyCodec(kHierarchyImpl, host::MakeFieldCodec<HierarchyState>("hierarchy"));

struct GeometryState {
    PMReal left = 0, top = 0, right = 0, bottom = 0;
    bool operator==(const GeometryState&) const = default;
    void Fields(FieldIO& io)
    {
        io.Real("left", left);
        io.Real("top", top);
        io.Real("right", right);
        io.Real("bottom", bottom);
    }
};

class GeometryImpl : public PersistentImpl<IGeometry, GeometryState> {
public:
    using PersistentImpl::PersistentImpl;
    // The state is the inner bounds; spread coordinates go through the
    // transformations (Transforms.cpp).
    PMRect GetBounds() const override { return host::geo::InnerToSpreadBounds(this, GetPathBoundingBox()); }
    void SetBounds(const PMRect& r) override
    {
        if (r == GetBounds())
            return;
        // Takes the present inner box and the wanted rectangle in spread coordinates, and answers
        // the inner box to store. If that comes out the same, the state is not touched and not
        // marked dirty here.
        const PMRect inner = host::geo::PlaceInSpread(this, GetPathBoundingBox(), r);
        if (inner == GetPathBoundingBox())
            return;
        PreDirty();
        fState = GeometryState{inner.left, inner.top, inner.right, inner.bottom};
    }
    PMRect GetPathBoundingBox() const override { return {fState.left, fState.top, fState.right, fState.bottom}; }
    // Stores the inner box as given, without going through the transformations. SetInnerBounds at
    // the end of host::model reaches it by a cast to this class.
    void SetInner(const PMRect& r) { Set(fState, GeometryState{r.left, r.top, r.right, r.bottom}); }
};
CREATE_PERSIST_PMINTERFACE(GeometryImpl, kGeometryImpl);
host::FieldCodecRegistration gGeometryCodec(kGeometryImpl, host::MakeFieldCodec<GeometryState>("geometry"));

// --- Spreads, pages and layers --------------------------------------------------

using host::model::LiesOn;

// Keeps no state: its answers are read from the hierarchy of the same object. They rest on child 0
// being the pages layer and the later children being content layers, the order in which NewSpread
// makes them.
class SpreadImpl : public CPMUnknown<ISpread> {
public:
    explicit SpreadImpl(IPMUnknown* boss) : CPMUnknown<ISpread>(boss) {}
    int32 GetNumPages() const override { auto l = PagesLayer(); return l ? l->GetChildCount() : 0; }
    UID GetNthPageUID(int32 i) const override { auto l = PagesLayer(); return l ? l->GetChildUID(i) : kInvalidUID; }
    int32 GetPageIndex(UID page) const override { auto l = PagesLayer(); return l ? l->GetChildIndex(page) : -1; }
    UID GetPagesLayerUID() const override
    {
        InterfacePtr<IHierarchy> h(this, IID_IHIERARCHY);
        return h ? h->GetChildUID(0) : kInvalidUID;
    }
    UID GetSpreadLayerUID(UID docLayer) const override
    {
        InterfacePtr<IHierarchy> h(this, IID_IHIERARCHY);
        if (!h || docLayer == kInvalidUID)
            return kInvalidUID;
        // The document's pages layer has no content layer in a spread, so it stands for child 0.
        // The loop below can therefore start at 1.
        if (DB()->GetClass(docLayer) == kPagesLayerBoss)
            return GetPagesLayerUID();
        for (int32 i = 1; i < h->GetChildCount(); ++i)
            if (auto sl = Get<ISpreadLayer>(DB(), h->GetChildUID(i), IID_ISPREADLAYER))
                if (sl->GetDocLayerUID() == docLayer)
                    return h->GetChildUID(i);
        return kInvalidUID;
    }
    void GetItemsOnPage(int32 pageIndex, UIDList* items, bool16 includePage) const override
    {
        // Only the direct children of each content layer are looked at, so a group is listed but
        // its members are not. The items come layer by layer, lowest child index first, behind the
        // page itself if that was asked for.
        InterfacePtr<IHierarchy> h(this, IID_IHIERARCHY);
        const UID page = GetNthPageUID(pageIndex);
        if (!items || !h || page == kInvalidUID)
            return;
        IDataBase* db = DB();
        if (includePage)
            items->Append(UIDRef(db, page));
        for (int32 i = 1; i < h->GetChildCount(); ++i) {
            auto layer = Get<IHierarchy>(db, h->GetChildUID(i), IID_IHIERARCHY);
            for (int32 c = 0; layer && c < layer->GetChildCount(); ++c) {
                const UID item = layer->GetChildUID(c);
                auto g = Get<IGeometry>(db, item, IID_IGEOMETRY);
                if (g && GetOwnerPageUID(g->GetBounds()) == page)
                    items->Append(UIDRef(db, item));
            }
        }
    }
    // The first page in order wins. With pages from 0 to 612 and from 612 to 1224, an item from
    // 600 to 700 belongs to the first, though most of it lies on the second. An item that lies on
    // no page gets kInvalidUID.
    UID GetOwnerPageUID(const PMRect& bounds) const override
    {
        // Asked for every item the merge visits: the pages layer is looked up once.
        const auto layer = PagesLayer();
        IDataBase* db = DB();
        for (int32 p = 0; layer && p < layer->GetChildCount(); ++p) {
            const UID page = layer->GetChildUID(p);
            auto g = Get<IGeometry>(db, page, IID_IGEOMETRY);
            if (g && LiesOn(bounds, g->GetBounds()))
                return page;
        }
        return kInvalidUID;
    }

private:
    IDataBase* DB() const { return hostsdk::GetDataBase(this); }
    InterfacePtr<IHierarchy> PagesLayer() const { return Get<IHierarchy>(DB(), GetPagesLayerUID(), IID_IHIERARCHY); }
};
CREATE_PMINTERFACE(SpreadImpl, kSpreadImpl);

struct MasterSpreadState {
    std::u16string name, prefix;
    void Fields(FieldIO& io)
    {
        io.Text("name", name);
        io.Text("prefix", prefix);
    }
};

class MasterSpreadImpl : public PersistentImpl<IMasterSpread, MasterSpreadState> {
public:
    using PersistentImpl::PersistentImpl;
    PMString GetName() const override { return PMString::FromUTF16(fState.name); }
    void SetName(const PMString& n) override { Set(fState.name, n.GetUTF16()); }
    PMString GetPrefix() const override { return PMString::FromUTF16(fState.prefix); }
    void SetPrefix(const PMString& p) override { Set(fState.prefix, p.GetUTF16()); }
};
CREATE_PERSIST_PMINTERFACE(MasterSpreadImpl, kMasterSpreadImpl);
host::FieldCodecRegistration gMasterSpreadCodec(kMasterSpreadImpl, host::MakeFieldCodec<MasterSpreadState>("masterSpread"));

struct MasterPageState {
    // kInvalidUID stands for a page that is based on no master.
    UID master = kInvalidUID;
    void Fields(FieldIO& io) { io.Ref("masterSpread", master); }
};

class MasterPageImpl : public PersistentImpl<IMasterPage, MasterPageState> {
public:
    using PersistentImpl::PersistentImpl;
    UID GetMasterSpreadUID() const override { return fState.master; }
    void SetMasterSpreadUID(UID m) override { Set(fState.master, m); }
};
CREATE_PERSIST_PMINTERFACE(MasterPageImpl, kMasterPageImpl);
host::FieldCodecRegistration gMasterPageCodec(kMasterPageImpl, host::MakeFieldCodec<MasterPageState>("masterPage"));

struct DocumentLayerState {
    std::u16string name;
    bool visible = true;
    bool locked = false;
    bool printable = true;
    void Fields(FieldIO& io)
    {
        io.Text("name", name);
        io.Bool("visible", visible);
        io.Bool("locked", locked);
        io.Bool("printable", printable);
    }
};

class DocumentLayerImpl : public PersistentImpl<IDocumentLayer, DocumentLayerState> {
public:
    using PersistentImpl::PersistentImpl;
    PMString GetName() const override { return PMString::FromUTF16(fState.name); }
    void SetName(const PMString& n) override { Set(fState.name, n.GetUTF16()); }
    bool16 IsVisible() const override { return fState.visible; }
    void SetVisible(bool16 v) override { Set(fState.visible, v != 0); }
    bool16 IsLocked() const override { return fState.locked; }
    void SetLocked(bool16 l) override { Set(fState.locked, l != 0); }
    bool16 IsPrintable() const override { return fState.printable; }
    void SetPrintable(bool16 p) override { Set(fState.printable, p != 0); }
};
CREATE_PERSIST_PMINTERFACE(DocumentLayerImpl, kDocumentLayerImpl);
host::FieldCodecRegistration gDocumentLayerCodec(kDocumentLayerImpl,
                                                 host::MakeFieldCodec<DocumentLayerState>("documentLayer"));

struct SpreadLayerState {
    // kInvalidUID marks the pages layer: NewSpread leaves it unset there and sets it on each
    // content layer. IsPagesLayer rests on this alone.
    UID docLayer = kInvalidUID;
    void Fields(FieldIO& io) { io.Ref("documentLayer", docLayer); }
};

class SpreadLayerImpl : public PersistentImpl<ISpreadLayer, SpreadLayerState> {
public:
    using PersistentImpl::PersistentImpl;
    UID GetDocLayerUID() const override { return fState.docLayer; }
    bool16 IsPagesLayer() const override { return fState.docLayer == kInvalidUID; }
    void SetDocLayerUID(UID l) override { Set(fState.docLayer, l); }
};
CREATE_PERSIST_PMINTERFACE(SpreadLayerImpl, kSpreadLayerImpl);
host::FieldCodecRegistration gSpreadLayerCodec(kSpreadLayerImpl, host::MakeFieldCodec<SpreadLayerState>("spreadLayer"));

// --- Frames and their content ---------------------------------------------------

class GraphicFrameDataImpl : public CPMUnknown<IGraphicFrameData> {
public:
    explicit GraphicFrameDataImpl(IPMUnknown* boss) : CPMUnknown<IGraphicFrameData>(boss) {}
    bool16 IsGraphicFrame() const override { return 1; }
    bool16 HasContent() const override { return GetContentUID() != kInvalidUID; }
    // The content is simply the frame's first child and is stored nowhere else, so adding or
    // deleting that child is what fills or empties the frame.
    UID GetContentUID() const override
    {
        InterfacePtr<IHierarchy> h(this, IID_IHIERARCHY);
        return h ? h->GetChildUID(0) : kInvalidUID;
    }
    UID GetTextContentUID() const override
    {
        const UID c = GetContentUID();
        IDataBase* db = hostsdk::GetDataBase(this);
        // The class of the child decides: a column item makes the frame a text frame, while a
        // placed graphic or no child at all does not.
        return c != kInvalidUID && db && db->GetClass(c) == kMultiColumnItemBoss ? c : kInvalidUID;
    }
    bool16 IsTextFrame() const override { return GetTextContentUID() != kInvalidUID; }
};
CREATE_PMINTERFACE(GraphicFrameDataImpl, kGraphicFrameDataImpl);

struct TextFrameColumnState {
    UID story = kInvalidUID;
    void Fields(FieldIO& io) { io.Ref("story", story); }
};

class TextFrameColumnImpl : public PersistentImpl<ITextFrameColumn, TextFrameColumnState> {
public:
    using PersistentImpl::PersistentImpl;
    UID GetStoryUID() const override { return fState.story; }
    void SetStoryUID(UID s) override { Set(fState.story, s); }
    ITextModel* QueryTextModel() const override
    {
        return fState.story == kInvalidUID
                   ? nullptr
                   : static_cast<ITextModel*>(hostsdk::InstantiateUID(DB(), fState.story, IID_ITEXTMODEL));
    }
    // The part of the story this column holds once composed (TextComposer.cpp).
    int32 TextStart() const override { return Composed().start; }
    int32 TextSpan() const override { return Composed().span; }

private:
    host::text::Composition::Range Composed() const
    {
        // The range is asked of the composition, not stored with the column. If the story gives no
        // composition, or the column is not in it, the answer is a default range.
        const host::text::Composition* c = host::text::Compose(DB(), fState.story);
        if (!c)
            return {};
        auto it = c->columns.find(Self());
        return it == c->columns.end() ? host::text::Composition::Range{} : it->second;
    }
};
CREATE_PERSIST_PMINTERFACE(TextFrameColumnImpl, kTextFrameColumnImpl);
host::FieldCodecRegistration gColumnCodec(kTextFrameColumnImpl, host::MakeFieldCodec<TextFrameColumnState>("textColumn"));

struct LinkDataState {
    std::string path;
    void Fields(FieldIO& io) { io.String("path", path); }
};

class LinkDataImpl : public PersistentImpl<ILinkData, LinkDataState> {
public:
    using PersistentImpl::PersistentImpl;
    std::string GetPath() const override { return fState.path; }
    void SetPath(const std::string& p) override { Set(fState.path, p); }
};
CREATE_PERSIST_PMINTERFACE(LinkDataImpl, kLinkDataImpl);
host::FieldCodecRegistration gLinkCodec(kLinkDataImpl, host::MakeFieldCodec<LinkDataState>("link"));

// --- Adornments ------------------------------------------------------------------

struct AdornmentState {
    // Held as int32 because it is stored through Int32. Readers go back through uint32, so an ID
    // with its top bit set comes out unchanged.
    int32 cls = 0;
    int32 flags = kAdornmentDrawAfterItem;
    void Fields(FieldIO& io)
    {
        io.Int32("class", cls);
        io.Int32("flags", flags);
    }
};

struct AdornmentListState {
    std::vector<AdornmentState> adornments;
    void Fields(FieldIO& io) { io.Records("adornments", adornments); }
};

class PageItemAdornmentListImpl : public PersistentImpl<IPageItemAdornmentList, AdornmentListState> {
public:
    using PersistentImpl::PersistentImpl;
    int32 GetAdornmentCount() const override { return int32(fState.adornments.size()); }
    ClassID GetNthAdornment(int32 n) const override
    {
        return n >= 0 && n < GetAdornmentCount() ? ClassID(uint32(fState.adornments[size_t(n)].cls)) : kInvalidClass;
    }
    bool16 HasAdornment(ClassID cls, int32 mask) const override
    {
        // Being in the list is not enough: at least one bit of the mask must be set in the entry's
        // flags. An entry with flags 1 is not found with mask 2.
        auto it = Find(cls);
        return it != fState.adornments.end() && (it->flags & mask) != 0;
    }
    void AddAdornment(ClassID cls, int32 flags) override
    {
        // A class is held once. Adding it again changes nothing, not even the flags; for new flags
        // it has to be removed and added again.
        if (cls == kInvalidClass || Find(cls) != fState.adornments.end())
            return;
        PreDirty();
        fState.adornments.push_back(AdornmentState{int32(cls.v), flags});
    }
    void RemoveAdornment(ClassID cls) override
    {
        auto it = Find(cls);
        if (it == fState.adornments.end())
            return;
        PreDirty();
        fState.adornments.erase(it);
    }

private:
    std::vector<AdornmentState>::const_iterator Find(ClassID cls) const
    {
        return std::find_if(fState.adornments.begin(), fState.adornments.end(),
                            [&](const AdornmentState& a) { return uint32(a.cls) == cls.v; });
    }
};
CREATE_PERSIST_PMINTERFACE(PageItemAdornmentListImpl, kPageItemAdornmentListImpl);
host::FieldCodecRegistration gAdornmentCodec(kPageItemAdornmentListImpl,
                                             host::MakeFieldCodec<AdornmentListState>("adornmentList"));

class TextAdornmentListImpl : public CPMUnknown<ITextAdornmentList> {
public:
    explicit TextAdornmentListImpl(IPMUnknown* boss) : CPMUnknown<ITextAdornmentList>(boss) {}
    void AddAdornment(ClassID adornment, ClassID attribute, int32 priority) override
    {
        // Adornment and attribute together are the key, so a second call with another priority
        // keeps the first one. The list lives in memory only, unlike the list of a page item.
        for (const TextAdornment& a : fList)
            if (a.adornment == adornment && a.attribute == attribute)
                return;
        fList.push_back(TextAdornment{adornment, attribute, priority});
    }
    int32 GetCount() const override { return int32(fList.size()); }
    TextAdornment GetNth(int32 n) const override
    {
        return n >= 0 && n < GetCount() ? fList[size_t(n)] : TextAdornment{};
    }

private:
    std::vector<TextAdornment> fList;
};
CREATE_PMINTERFACE(TextAdornmentListImpl, kTextAdornmentListImpl);

}  // namespace

// --- Building blocks --------------------------------------------------------------

namespace host::model {

namespace {
// Makes an object and hangs it below the parent as the last child. With an invalid parent, or one
// without a hierarchy, the object is still made but hangs nowhere.
UID NewChild(IDataBase* db, ClassID cls, UID parent)
{
    const UID uid = db->NewUID(cls);
    if (uid != kInvalidUID && parent != kInvalidUID)
        if (auto h = Get<IHierarchy>(db, parent, IID_IHIERARCHY))
            h->AddChild(uid);
    return uid;
}

void SetBounds(IDataBase* db, UID uid, const PMRect& r)
{
    if (auto g = Get<IGeometry>(db, uid, IID_IGEOMETRY))
        g->SetBounds(r);
}

UID DocumentOf(IDataBase* db) { return db ? db->GetRootUID() : kInvalidUID; }
}  // namespace

// Builds the spread but leaves it out of the document's lists; the caller inserts it once it is
// complete. The pages layer has to be made before the content layers, since SpreadImpl takes child
// 0 for it.
UID NewSpread(IDataBase* db, ClassID cls, int32 pages, PMReal width, PMReal height, UID master)
{
    const UID spread = db->NewUID(cls);
    if (spread == kInvalidUID)
        return kInvalidUID;
    const UID pagesLayer = NewChild(db, kSpreadLayerBoss, spread);
    PMRect all;
    // A count below 1 still gives one page, so a spread made here is not empty.
    for (int32 i = 0; i < std::max<int32>(pages, 1); ++i) {
        const UID page = NewChild(db, kPageBoss, pagesLayer);
        // Pages stand side by side from x = 0: at a width of 612 the second one covers 612 to
        // 1224.
        const PMRect r(i * width, 0, (i + 1) * width, height);
        SetBounds(db, page, r);
        // The first rectangle is taken as it is, not joined with the default one. Two pages of 612
        // by 792 give 0 to 1224 across, so the pasteboard set below runs from -612 to 1836 and
        // from -72 to 864.
        all = i == 0 ? r : all.Union(r);
        if (auto mp = Get<IMasterPage>(db, page, IID_IMASTERPAGE))
            mp->SetMasterSpreadUID(master);
    }
    // The pasteboard: an inch around the pages and a page width each side.
    SetBounds(db, spread, PMRect(all.left - width, all.top - 72, all.right + width, all.bottom + 72));
    if (auto layers = Get<ILayerList>(db, DocumentOf(db), IID_ILAYERLIST))
        for (int32 i = 0; i < layers->GetCount(); ++i) {
            if (db->GetClass(layers->GetNthLayerUID(i)) == kPagesLayerBoss)
                continue;   // its spread layer is the pages layer above
            // Made in the order of the layer list. With the pages layer at index 0 of that list, a
            // layer's index there equals the index of its child in the spread.
            const UID sl = NewChild(db, kSpreadLayerBoss, spread);
            if (auto s = Get<ISpreadLayer>(db, sl, IID_ISPREADLAYER))
                s->SetDocLayerUID(layers->GetNthLayerUID(i));
        }
    return spread;
}

// An item lies on a page when their areas overlap; an item without area
// (a line) when it touches the page.
bool LiesOn(const PMRect& item, const PMRect& page)
{
    // Touching edges count for a line. One standing at x = 612 touches both the page that ends
    // there and the page that starts there, and GetOwnerPageUID then gives it to the first.
    if (item.Width() <= 0 || item.Height() <= 0)
        return std::max(item.left, page.left) <= std::min(item.right, page.right) &&
               std::max(item.top, page.top) <= std::min(item.bottom, page.bottom);
    return item.Intersects(page);
}

UID AddPageToSpread(IDataBase* db, UID spread, PMReal width, PMReal height, UID master)
{
    auto s = Get<ISpread>(db, spread, IID_ISPREAD);
    if (!s)
        return kInvalidUID;
    // Stands in for the last page when the spread has none: with no width at x = 0, it makes the
    // new page start at the origin.
    PMRect right(0, 0, 0, height);
    if (s->GetNumPages() > 0)
        if (auto g = Get<IGeometry>(db, s->GetNthPageUID(s->GetNumPages() - 1), IID_IGEOMETRY))
            right = g->GetBounds();
    const UID page = NewChild(db, kPageBoss, s->GetPagesLayerUID());
    if (page == kInvalidUID)
        return kInvalidUID;
    // The new page starts where the last one ends and shares its top. Behind a page from 0 to 612,
    // one that is 400 wide covers 612 to 1012.
    const PMRect r(right.right, right.top, right.right + width, right.top + height);
    SetBounds(db, page, r);
    if (auto mp = Get<IMasterPage>(db, page, IID_IMASTERPAGE))
        mp->SetMasterSpreadUID(master);
    if (auto g = Get<IGeometry>(db, spread, IID_IGEOMETRY)) {
        PMRect board = g->GetBounds();
        // The board grows to the right and downwards only as far as needed. For a single page of
        // 612 its right edge is at 1224; a second page of that width moves it to 1224 + 612 =
        // 1836, while left and top stay.
        board.right = std::max(board.right, r.right + width);
        board.bottom = std::max(board.bottom, r.bottom + 72);
        g->SetBounds(board);
    }
    // Adding the page as the pages layer's last child moved the order already.
    PageOrderChanged(db, {PageOrderEdit::None});
    return page;
}

// A new layer also needs a content layer on each listed spread and master spread, or
// GetSpreadLayerUID would find none for it. These are appended as last children, just as the layer
// itself is appended to the list, so both orders stay alike.
UID NewDocumentLayer(IDataBase* db, const PMString& name)
{
    auto layers = Get<ILayerList>(db, DocumentOf(db), IID_ILAYERLIST);
    if (!layers)
        return kInvalidUID;
    // The list starts with the pages layer: user layers are from index 1.
    if (layers->GetCount() == 0) {
        const UID pages = db->NewUID(kPagesLayerBoss);
        if (auto l = Get<IDocumentLayer>(db, pages, IID_IDOCUMENTLAYER))
            l->SetName("Pages");
        layers->InsertLayer(pages);
    }
    const UID layer = db->NewUID(kDocumentLayerBoss);
    if (auto l = Get<IDocumentLayer>(db, layer, IID_IDOCUMENTLAYER))
        l->SetName(name);
    layers->InsertLayer(layer);
    std::vector<UID> spreads;
    if (auto sl = Get<ISpreadList>(db, DocumentOf(db), IID_ISPREADLIST))
        for (int32 i = 0; i < sl->GetSpreadCount(); ++i)
            spreads.push_back(sl->GetNthSpreadUID(i));
    if (auto ml = Get<IMasterSpreadList>(db, DocumentOf(db), IID_IMASTERSPREADLIST))
        for (int32 i = 0; i < ml->GetMasterSpreadCount(); ++i)
            spreads.push_back(ml->GetNthMasterSpreadUID(i));
    for (UID spread : spreads) {
        const UID sl = NewChild(db, kSpreadLayerBoss, spread);
        if (auto s = Get<ISpreadLayer>(db, sl, IID_ISPREADLAYER))
            s->SetDocLayerUID(layer);
    }
    return layer;
}

UID NewFrame(IDataBase* db, UID parent, const PMRect& bounds, FrameKind kind, const std::u16string& text,
             const std::string& linkPath)
{
    // Tested before a UID is made: a parent without a hierarchy could not take the frame, and the
    // new object would be left hanging nowhere.
    if (!db || !Get<IHierarchy>(db, parent, IID_IHIERARCHY))
        return kInvalidUID;
    const UID frame = NewChild(db, kSplineItemBoss, parent);
    if (frame == kInvalidUID)
        return kInvalidUID;
    SetBounds(db, frame, bounds);
    if (kind == FrameKind::Text) {
        // A text frame is three objects: the frame, a column as its child, and a story outside the
        // hierarchy. Column and story name each other by UID, so both sides have to be set here,
        // and DeleteItemTree has to take the column off the story again.
        const UID column = NewChild(db, kMultiColumnItemBoss, frame);
        SetBounds(db, column, bounds);
        const UID story = db->NewUID(kTextStoryBoss);
        if (auto c = Get<ITextFrameColumn>(db, column, IID_ITEXTFRAMECOLUMN))
            c->SetStoryUID(story);
        if (auto m = Get<ITextModel>(db, story, IID_ITEXTMODEL)) {
            m->AddColumn(column);
            if (!text.empty())
                m->Insert(0, text);
        }
    } else if (!linkPath.empty()) {
        // With an empty path no graphic is made and the frame has no content; SetLinkPathCmd can
        // fill it later.
        const UID graphic = NewChild(db, kPlacedGraphicItemBoss, frame);
        SetBounds(db, graphic, bounds);
        if (auto l = Get<ILinkData>(db, graphic, IID_ILINKDATA))
            l->SetPath(linkPath);
    }
    return frame;
}

// Deletes what is anchored in the text and then the story, calling itself for the stories of table
// cells, which can hold tables and items in turn. The story's own columns are not deleted here:
// DeleteItemTree takes them off before it calls this.
void DeleteStory(IDataBase* db, UID story)
{
    auto m = Get<ITextModel>(db, story, IID_ITEXTMODEL);
    if (!m)
        return;
    // The UIDs are copied out and the model is let go first, because the deletions below change or
    // remove what it lists.
    std::vector<UID> tables, holders;
    for (int32 i = 0; i < m->GetTableCount(); ++i)
        tables.push_back(m->GetNthTableUID(i));
    for (int32 i = 0; i < m->GetOwnedItemCount(); ++i)
        holders.push_back(m->GetNthOwnedItem(i).holder);
    m.reset();
    for (UID holder : holders)
        DeleteItemTree(db, holder);
    for (UID table : tables) {
        auto t = Get<ITableModel>(db, table, IID_ITABLEMODEL);
        std::vector<UID> cells;
        for (int32 r = 0; t && r < t->GetBodyRowCount(); ++r)
            for (int32 c = 0; c < t->GetColumnCount(); ++c)
                cells.push_back(t->GetCellUID(r, c));
        // Released once the cell UIDs are copied, since the table is deleted further down.
        t.reset();
        for (UID cell : cells) {
            auto tc = Get<ITableCell>(db, cell, IID_ITABLECELL);
            const UID cellStory = tc ? tc->GetTextStoryUID() : kInvalidUID;
            tc.reset();
            if (cellStory != kInvalidUID)
                DeleteStory(db, cellStory);
            // A UID that was already deleted on the way, for example one read at two positions, is
            // passed over.
            if (db->IsValidUID(cell))
                db->DeleteUID(cell);
        }
        if (db->IsValidUID(table))
            db->DeleteUID(table);
    }
    db->DeleteUID(story);
}

// Takes an item out of its parent and deletes it with everything below it. The work is ordered in
// steps: gather the UIDs, separate the text columns from their stories, then delete the objects
// themselves.
void DeleteItemTree(IDataBase* db, UID item)
{
    auto h = Get<IHierarchy>(db, item, IID_IHIERARCHY);
    if (!h)
        return;
    // Leaving the parent first keeps a deleted UID out of its child list.
    if (auto parent = Get<IHierarchy>(db, h->GetParentUID(), IID_IHIERARCHY))
        parent->RemoveChild(item);
    std::vector<UID> doomed{item};
    UIDList below(db);
    h->GetDescendents(&below);
    // The item stands first and parents come ahead of their children, which the deletion from the
    // back relies on.
    doomed.insert(doomed.end(), below.begin(), below.end());
    // A spline's text-on-path frame is no child of it but goes with it.
    for (size_t i = 0, n = doomed.size(); i < n; ++i)
        if (auto path = Get<IPathTextData>(db, doomed[i], IID_IPATHTEXTDATA))
            if (path->GetTOPFrameUID() != kInvalidUID && path->GetTOPFrameUID() != doomed[i])
                doomed.push_back(path->GetTOPFrameUID());
    for (UID uid : doomed) {
        auto column = Get<ITextFrameColumn>(db, uid, IID_ITEXTFRAMECOLUMN);
        if (!column)
            continue;
        // A story goes only with its last column. One that runs through two frames survives the
        // deletion of the first, which merely takes its column off.
        const UID story = column->GetStoryUID();
        if (auto m = Get<ITextModel>(db, story, IID_ITEXTMODEL)) {
            m->RemoveColumn(uid);
            if (m->GetColumnCount() == 0) {
                // Let go before the story behind it is deleted.
                m.reset();
                DeleteStory(db, story);
            }
        }
    }
    h.reset();
    // From back to front, so children are deleted before the objects that hold them.
    for (auto it = doomed.rbegin(); it != doomed.rend(); ++it)
        db->DeleteUID(*it);
}

UID FirstContentLayerOfPage(IDataBase* db, UID page)
{
    auto h = Get<IHierarchy>(db, page, IID_IHIERARCHY);
    if (!h)
        return kInvalidUID;
    auto spread = Get<IHierarchy>(db, h->GetSpreadUID(), IID_IHIERARCHY);
    // Child 0 is the pages layer, so child 1 is the lowest content layer. A spread without content
    // layers gives kInvalidUID.
    return spread ? spread->GetChildUID(1) : kInvalidUID;
}

PMRect UnionBounds(IDataBase* db, const std::vector<UID>& items)
{
    PMRect r;
    // Keeps the default rectangle out of the union: items from 100 to 200 and from 300 to 400 give
    // 100 to 400. Items without geometry are passed over, and if none has any, the default
    // rectangle is the answer.
    bool first = true;
    for (UID uid : items)
        if (auto g = Get<IGeometry>(db, uid, IID_IGEOMETRY)) {
            r = first ? g->GetBounds() : r.Union(g->GetBounds());
            first = false;
        }
    return r;
}

namespace {

// Reads fields and keeps none: a codec's check that bytes decode exactly.
class DiscardFieldIO final : public FieldIO {
public:
    // False, since it has no values to hand out: the codec pushes the decoded fields in, and they
    // are dropped. CheckContents wants only the codec's verdict.
    bool IsReading() const override { return false; }
    void Int32(const char*, int32&) override {}
    void Bool(const char*, bool&) override {}
    void Real(const char*, PMReal&) override {}
    void Ref(const char*, UID&) override {}
    void Text(const char*, std::u16string&) override {}
    void String(const char*, std::string&) override {}
    void Bytes(const char*, std::vector<uchar>&) override {}
    void BeginList(const char*, int32&) override {}
    void BeginItem(int32) override {}
    void EndItem() override {}
    void EndList() override {}
    void RefList(const char*, std::vector<UID>&) override {}
};

// Builds a state directly from the stored bytes. No result of the decoding is looked at here, so
// call it only after the codec has accepted the bytes, as CheckContents does.
template <class State>
State Decoded(const host::StoredImpl& stored)
{
    State s;
    host::DecodeStateBytes(stored.bytes, [&](FieldIO& io) { s.Fields(io); });
    return s;
}

std::string Num(uint32 v) { return std::to_string(v); }

}  // namespace

// Works in passes that rest on one another: the bytes decode, references lead to objects of the
// right class, nothing is its own parent or child, parents and children agree, and no ring exists.
// It stops at the first fault, describes it in why if that is given, and changes nothing in the
// contents.
bool CheckContents(const DocumentContents& contents, std::string* why)
{
    auto fail = [&](UID uid, const std::string& what) {
        if (why)
            *why = "object " + Num(uid) + ": " + what;
        return false;
    };
    // kInvalidClass also serves as the answer for a UID that has no object, and the tests below
    // read it that way.
    auto classOf = [&](UID uid) {
        auto it = contents.objects.find(uid);
        return it == contents.objects.end() ? kInvalidClass : it->second.cls;
    };
    // A list of references to objects of one class, each once.
    auto checkList = [&](UID owner, const char* list, const std::vector<UID>& uids, ClassID cls, const char* what,
                         ClassID alsoClass = kInvalidClass) {
        std::unordered_set<UID> seen;
        for (UID u : uids) {
            if (!seen.insert(u).second)
                return fail(owner, std::string("its ") + list + " holds " + Num(u) + " twice");
            const ClassID c = classOf(u);
            if (c == kInvalidClass)
                return fail(owner, std::string("its ") + list + " holds " + Num(u) + ", which does not exist");
            // The second class is there for the layer list, which holds the pages layer besides
            // document layers. Left at its default it matches nothing, because kInvalidClass has
            // been refused just above.
            if (c != cls && c != alsoClass)
                return fail(owner, std::string("its ") + list + " holds " + Num(u) + ", which is not " + what);
        }
        return true;
    };

    std::map<UID, HierarchyState> tree;   // in UID order, so the fault named is always the same
    for (const auto& [uid, state] : contents.objects) {
        for (const auto& [iid, stored] : state.data) {
            const FieldCodec* codec = host::FindFieldCodec(stored.impl);
            if (!codec)
                continue;   // a plug-in's bytes are its own
            DiscardFieldIO sink;
            // Has to come before the branches below, which decode the same bytes again and take
            // them as good.
            if (!codec->toFields(stored.bytes, sink))
                return fail(uid, std::string("its ") + codec->name + " data does not fit its fields (" +
                                     Num(uint32(stored.bytes.size())) + " bytes)");
            if (stored.impl == kHierarchyImpl) {
                tree.emplace(uid, Decoded<HierarchyState>(stored));
            } else if (stored.impl == kTextFrameColumnImpl) {
                const UID story = Decoded<TextFrameColumnState>(stored).story;
                // A column without a story is allowed; a reference to a missing object or to one
                // of another class is not.
                if (story != kInvalidUID && classOf(story) == kInvalidClass)
                    return fail(uid, "its story " + Num(story) + " does not exist");
                if (story != kInvalidUID && classOf(story) != kTextStoryBoss)
                    return fail(uid, "its story " + Num(story) + " is not a story");
            } else if (stored.impl == kSpreadListImpl) {
                if (!checkList(uid, "spread list", Decoded<SpreadListState>(stored).uids, kSpreadBoss, "a spread"))
                    return false;
            } else if (stored.impl == kMasterSpreadListImpl) {
                if (!checkList(uid, "master spread list", Decoded<MasterSpreadListState>(stored).uids, kMasterPagesBoss,
                               "a master spread"))
                    return false;
            } else if (stored.impl == kLayerListImpl) {
                if (!checkList(uid, "layer list", Decoded<LayerListState>(stored).uids, kDocumentLayerBoss, "a layer",
                               kPagesLayerBoss))
                    return false;
            }
        }
    }

    for (const auto& [uid, h] : tree) {
        if (h.parent == uid)
            return fail(uid, "it is its own parent");
        if (std::find(h.children.begin(), h.children.end(), uid) != h.children.end())
            return fail(uid, "it is its own child");
    }
    // Parents and children agree, each child is listed once.
    std::unordered_set<UID> listed;
    for (const auto& [uid, h] : tree) {
        for (UID child : h.children) {
            auto it = tree.find(child);
            if (it == tree.end())
                return fail(uid, "its child " + Num(child) +
                                     (classOf(child) == kInvalidClass ? " does not exist" : " has no hierarchy"));
            if (it->second.parent != uid)
                return fail(uid, "its child " + Num(child) + " names another parent (" + Num(it->second.parent) + ")");
            // A child reaches this line only if it names this object as its parent, so it cannot
            // pass in the lists of two parents. A repeat is therefore within one list, as the
            // message says.
            if (!listed.insert(child).second)
                return fail(uid, "it lists its child " + Num(child) + " twice");
        }
    }
    // The other direction: an object that names a parent must have turned up in a child list.
    // After this pass each named parent is known to be in tree.
    for (const auto& [uid, h] : tree) {
        if (h.parent == kInvalidUID || listed.count(uid))
            continue;
        return fail(uid, "its parent " + Num(h.parent) +
                             (tree.count(h.parent) ? " does not list it as a child" : " does not exist"));
    }
    // No object is its own ancestor: climb from each, marking the way.
    std::unordered_map<UID, int> mark;   // 1 on the way up, 2 known to end at a root
    for (const auto& [start, h] : tree) {
        std::vector<UID> way;
        UID u = start;
        // Climbs until it passes a root or meets an object that is already marked. A mark of 2
        // ends the climb early, so each object is climbed through once. tree.at finds the parent
        // because the passes above have shown that it exists.
        while (u != kInvalidUID && mark[u] == 0) {
            mark[u] = 1;
            way.push_back(u);
            u = tree.at(u).parent;
        }
        // A mark of 1 belongs to the present climb, so the way has come back to itself. If 5 and 7
        // name each other as parent, a start at 5 marks both and arrives at 5 again.
        if (u != kInvalidUID && mark[u] == 1)
            return fail(u, "it is its own ancestor");
        for (UID w : way)
            mark[w] = 2;
    }
    return true;
}

void SetInnerBounds(IDataBase* db, UID item, const PMRect& inner)
{
    // Every page item's geometry is GeometryImpl (the class table below).
    InterfacePtr<IGeometry> geometry(db, item, IID_IGEOMETRY);
    // The cast is unchecked. An item whose class supplied another implementation of IID_IGEOMETRY
    // must not be passed in.
    if (geometry)
        static_cast<GeometryImpl*>(geometry.get())->SetInner(inner);
}

}  // namespace host::model

// --- Class definitions ----------------------------------------------------------

namespace host {

// Each definition names a class, the class it builds on (kInvalidClass for none) and the
// interfaces it adds. Implementations that look each other up on their own object work only while
// they stay on the same class.
void DefineHostClasses()
{
    using hostsdk::DefineClass;
    // PageListImpl asks its own object for the spread list, and PageOrderChanged looks for the
    // page list on the root, so both have to stay on this class.
    DefineClass({kDocBoss, kInvalidClass,
                 {{IID_IDOCUMENT, kDocumentImpl},
                  {IID_ISPREADLIST, kSpreadListImpl},
                  {IID_IMASTERSPREADLIST, kMasterSpreadListImpl},
                  {IID_IPAGELIST, kPageListImpl},
                  {IID_ILAYERLIST, kLayerListImpl},
                  {IID_IDOCWORKSPACEREF, kUIDDataImpl},
                  {IID_ISUBJECT, kSubjectImpl}}});
    DefineClass({kDocWorkspaceBoss, kInvalidClass, {{IID_IWORKSPACE, kWorkspaceImpl}, {IID_ISUBJECT, kSubjectImpl}}});
    DefineClass({kSpreadBoss, kInvalidClass,
                 {{IID_IHIERARCHY, kHierarchyImpl},
                  {IID_IGEOMETRY, kGeometryImpl},
                  {IID_ISPREAD, kSpreadImpl},
                  {IID_ISUBJECT, kSubjectImpl}}});
    // Built on the spread class, so it gets pages and layers in the same way and adds only its
    // name and prefix. The class ID differs, which is why tests for a spread by class name both.
    DefineClass({kMasterPagesBoss, kSpreadBoss, {{IID_IMASTERSPREAD, kMasterSpreadImpl}}});
    DefineClass({kPageBoss, kInvalidClass,
                 {{IID_IHIERARCHY, kHierarchyImpl},
                  {IID_IGEOMETRY, kGeometryImpl},
                  {IID_IMASTERPAGE, kMasterPageImpl},
                  {IID_ISUBJECT, kSubjectImpl}}});
    DefineClass({kSpreadLayerBoss, kInvalidClass, {{IID_IHIERARCHY, kHierarchyImpl}, {IID_ISPREADLAYER, kSpreadLayerImpl}}});
    DefineClass({kDocumentLayerBoss, kInvalidClass, {{IID_IDOCUMENTLAYER, kDocumentLayerImpl}}});
    // Differs from a document layer only by its class, and that is how NewSpread and
    // GetSpreadLayerUID tell it apart.
    DefineClass({kPagesLayerBoss, kDocumentLayerBoss, {}});
    // Classes built on this one share its geometry, and SetInnerBounds casts to GeometryImpl.
    // Replacing that interface in a derived class would break the cast.
    DefineClass({kPageItemBoss, kInvalidClass,
                 {{IID_IHIERARCHY, kHierarchyImpl},
                  {IID_IGEOMETRY, kGeometryImpl},
                  {IID_ISUBJECT, kSubjectImpl},
                  {IID_IPAGEITEMADORNMENTLIST, kPageItemAdornmentListImpl}}});
    DefineClass({kSplineItemBoss, kPageItemBoss, {{IID_IGRAPHICFRAMEDATA, kGraphicFrameDataImpl}}});
    DefineClass({kMultiColumnItemBoss, kPageItemBoss, {{IID_ITEXTFRAMECOLUMN, kTextFrameColumnImpl}}});
    DefineClass({kPlacedGraphicItemBoss, kPageItemBoss, {{IID_ILINKDATA, kLinkDataImpl}}});
    DefineClass({kGroupItemBoss, kPageItemBoss, {}});
    DefineClass({kInteractiveItemBoss, kPageItemBoss, {}});
    // A story has no hierarchy, so it is not reached by walking the tree of items; DeleteItemTree
    // finds it through its columns.
    DefineClass({kTextStoryBoss, kInvalidClass, {{IID_ITEXTMODEL, kTextModelImpl}, {IID_ISUBJECT, kSubjectImpl}}});
    DefineCommandClasses();
    DefineDocumentClasses();
    DefineProcessorClasses();
    DefineUIClasses();
    DefineTimerClasses();
    DefineDialogPanelClasses();
    DefineUtilityClasses();
    DefineGraphicsClasses();
    DefineTableClasses();
    DefineTextLayoutClasses();
    DefineServiceRegistryClasses();
    DefineImportClasses();
    DefineDocumentPageClasses();
    DefineScriptRunnerClasses();
    DefineOutputClasses();
    DefineGraphicStyleClasses();
    DefineArrangeClasses();
    DefineSpreadCommandClasses();
    DefineFontBoxServiceClasses();
    DefineObjectExportServiceClasses();
    DefineActionClasses();
    DefineDocumentInfoClasses();
    DefineClass({kTextAdornmentListBoss, kInvalidClass, {{IID_ITEXTADORNMENTLIST, kTextAdornmentListImpl}}});
}

}  // namespace host
