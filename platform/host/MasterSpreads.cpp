// Master spreads: the master-spread utilities, the new-master, apply-master
// and override commands, and the master-item mark on page items.
//
// A page is based on the master spread its IMasterPage names; a master
// spread is based on the master its first page names (its parent). Chains
// never loop: applying a master to a page of a master spread fails when the
// master is that spread or is based on it.
#include <algorithm>
#include <set>

#include "ModelSupport.h"
#include "platform/host/HostCommands.h"
#include "TextComposer.h"
#include "platform/sdk/CmdUtils.h"
#include "platform/sdk/Command.h"
#include "platform/sdk/ErrorUtils.h"
#include "platform/sdk/HostObject.h"
#include "platform/sdk/IDocumentLayer.h"
#include "platform/sdk/IGeometry.h"
#include "platform/sdk/IHierarchy.h"
#include "platform/sdk/IMasterPage.h"
#include "platform/sdk/IMasterSpread.h"
#include "platform/sdk/IMasterSpreadList.h"
#include "platform/sdk/IMasterSpreadUtils.h"
#include "platform/sdk/IPageList.h"
#include "platform/sdk/ISpread.h"
#include "platform/sdk/ISpreadLayer.h"
#include "platform/sdk/ISubject.h"

namespace {

using host::FieldIO;

// DoExecute returns nothing, so a command reports failure through the global error code; "return
// Fail();" sets it and leaves in one step.
void Fail() { ErrorUtils::PMSetGlobalErrorCode(kFailure); }

// Each command here announces on the document root under IID_IMASTERSPREADLIST, so an observer
// attached there sees them all and tells them apart by the change class.
void Announce(IDataBase* db, ClassID change, void* by)
{
    host::cmds::AnnounceChange(db, db ? db->GetRootUID() : kInvalidUID, change, IID_IMASTERSPREADLIST, by);
}

// The UID is checked for validity before its class is asked for. Other code here relies on this to
// turn away kInvalidUID, stale UIDs and ordinary spreads alike.
bool IsMaster(IDataBase* db, UID uid)
{
    return db && uid != kInvalidUID && db->IsValidUID(uid) && db->GetClass(uid) == kMasterPagesBoss;
}

// Gives kInvalidUID for a master without a parent, and also when the spread, its pages or the
// IMasterPage interface are absent. That value is what ends the walk in Chain.
UID ParentOf(IDataBase* db, UID master)
{
    InterfacePtr<ISpread> s(db, master, IID_ISPREAD);
    if (!s || s->GetNumPages() == 0)
        return kInvalidUID;
    InterfacePtr<IMasterPage> mp(db, s->GetNthPageUID(0), IID_IMASTERPAGE);
    return mp ? mp->GetMasterSpreadUID() : kInvalidUID;
}

// The masters `master` is based on, nearest first (a damaged loop ends it).
std::vector<UID> Chain(IDataBase* db, UID master)
{
    std::vector<UID> out;
    // The starting master counts as seen, so the result never contains it, even in a loop. If A is
    // based on B and B on C, the chain of A is {B, C}; were C to name A again, the insert would
    // fail and the chain would still be {B, C}.
    std::set<UID> seen{master};
    for (UID p = ParentOf(db, master); IsMaster(db, p) && seen.insert(p).second; p = ParentOf(db, p))
        out.push_back(p);
    return out;
}

// Looks through the whole chain, not only at the direct parent. A master is not based on itself
// here, so a caller that must rule that out compares the two UIDs as well.
bool BasedOn(IDataBase* db, UID master, UID other)
{
    const std::vector<UID> c = Chain(db, master);
    return std::find(c.begin(), c.end(), other) != c.end();
}

// --- Master items ------------------------------------------------------------------

struct MasterItemState {
    // The master item that this page item was copied from. kInvalidUID marks an item that
    // overrides nothing, and Overridden passes over it.
    UID master = kInvalidUID;
    bool flag = false;
    // Names each stored field once for the codec registered below. The master item goes through
    // Ref because it is a UID, not a plain number.
    void Fields(FieldIO& io)
    {
        io.Ref("masterItem", master);
        io.Bool("overridden", flag);
    }
};

class MasterItemImpl : public host::PersistentImpl<IMasterItem, MasterItemState> {
public:
    using PersistentImpl::PersistentImpl;
    UID GetMasterItemUID() const override { return fState.master; }
    // Changes go through the Set of the persistent base instead of a direct assignment to fState;
    // a new setter should do the same.
    void SetMasterItemUID(UID item) override { Set(fState.master, item); }
    bool16 GetOverrideFlag() const override { return fState.flag; }
    void SetOverrideFlag(bool16 f) override { Set(fState.flag, f != 0); }
};
CREATE_PERSIST_PMINTERFACE(MasterItemImpl, kMasterItemImpl);
// Registration happens in the constructor of this namespace-scope object, so no start-up function
// has to call it.
host::FieldCodecRegistration gMasterItemCodec(kMasterItemImpl, host::MakeFieldCodec<MasterItemState>("masterItem"));

// --- Command data ---------------------------------------------------------------------

class ApplyMasterCmdDataImpl : public CPMUnknown<IApplyMasterCmdData> {
public:
    explicit ApplyMasterCmdDataImpl(IPMUnknown* boss) : CPMUnknown<IApplyMasterCmdData>(boss) {}
    void Set(const UIDRef& master, int32 option) override
    {
        fMaster = master;
        fOption = option;
    }
    UIDRef GetMaster() const override { return fMaster; }
    int32 GetOption() const override { return fOption; }

private:
    UIDRef fMaster;
    // The meaning depends on the command that reads it. Applying a parent page treats 0 as "resize
    // the page too"; overriding treats bit 4 as "skip hidden layers". The default 1 asks for
    // neither.
    int32 fOption = 1;
};
CREATE_PMINTERFACE(ApplyMasterCmdDataImpl, kApplyMasterCmdDataImpl);

class NewMasterCmdDataImpl : public CPMUnknown<INewMasterCmdData> {
public:
    explicit NewMasterCmdDataImpl(IPMUnknown* boss) : CPMUnknown<INewMasterCmdData>(boss) {}
    // Only stores the values. The name, page count and parent are checked when the command runs,
    // so a bad value shows up there and not here.
    void Set(const UIDRef& doc, const PMString& name, const PMString& prefix, int32 pages, UID basedOn) override
    {
        fDoc = doc;
        fName = name;
        fPrefix = prefix;
        fPages = pages;
        fBasedOn = basedOn;
    }
    UIDRef GetDocument() const override { return fDoc; }
    PMString GetName() const override { return fName; }
    PMString GetPrefix() const override { return fPrefix; }
    int32 GetPageCount() const override { return fPages; }
    UID GetBasedOn() const override { return fBasedOn; }

private:
    UIDRef fDoc;
    PMString fName, fPrefix;
    int32 fPages = 1;
    UID fBasedOn = kInvalidUID;
};
CREATE_PMINTERFACE(NewMasterCmdDataImpl, kNewMasterCmdDataImpl);

// --- Commands -----------------------------------------------------------------------------

class NewMasterSpreadCmd : public Command {
public:
    explicit NewMasterSpreadCmd(IPMUnknown* boss) : Command(boss) {}

protected:
    void DoExecute() override
    {
        InterfacePtr<INewMasterCmdData> data(this, IID_INEWMASTERCMDDATA);
        IDataBase* db = data ? data->GetDocument().db : nullptr;
        InterfacePtr<IMasterSpreadList> list(db, db ? db->GetRootUID() : kInvalidUID, IID_IMASTERSPREADLIST);
        // Testing list first also covers missing data and a null database, since either leaves
        // list null, so the data calls after it are reached only when data exists. A master needs
        // a name and 1 to 10 pages; its parent may be kInvalidUID for none, but otherwise must be
        // a master spread.
        if (!list || data->GetName().IsEmpty() || data->GetPageCount() < 1 || data->GetPageCount() > 10 ||
            (data->GetBasedOn() != kInvalidUID && !IsMaster(db, data->GetBasedOn())))
            return Fail();
        // US Letter in points, used only when the document has no page or its first page has no
        // geometry. Otherwise the new master takes the size of the first page.
        PMRect size(0, 0, 612, 792);
        if (InterfacePtr<IPageList> pages{db, db->GetRootUID(), IID_IPAGELIST})
            if (pages->GetPageCount() > 0)
                if (InterfacePtr<IGeometry> g{db, pages->GetNthPageUID(0), IID_IGEOMETRY})
                    size = g->GetBounds();
        const UID spread = host::model::NewSpread(db, kMasterPagesBoss, data->GetPageCount(), size.Width(),
                                                  size.Height(), data->GetBasedOn());
        InterfacePtr<IMasterSpread> ms(db, spread, IID_IMASTERSPREAD);
        if (!ms)
            return Fail();
        // Name and prefix are set before the spread enters the list, so whoever finds it through
        // the list finds it named.
        ms->SetName(data->GetName());
        ms->SetPrefix(data->GetPrefix());
        list->InsertMasterSpread(spread);
        // The new spread becomes the item list: the caller reads the result from it, and DoNotify
        // gets its database from it.
        fItemList = UIDList(UIDRef(db, spread));
    }
    void DoNotify() override { Announce(fItemList.GetDataBase(), kNewMasterSpreadCmdBoss, this); }
    PMString* CreateName() override { return new PMString("New Master"); }
};
CREATE_PMINTERFACE(NewMasterSpreadCmd, kNewMasterSpreadCmdImpl);

class ApplyMasterSpreadCmd : public Command {
public:
    explicit ApplyMasterSpreadCmd(IPMUnknown* boss) : Command(boss) {}

protected:
    // Bases every page in the item list on one master, or on none when the master is kInvalidUID.
    // In that case neither the loop test nor the resize applies.
    void DoExecute() override
    {
        IDataBase* db = fItemList.GetDataBase();
        InterfacePtr<IApplyMasterCmdData> data(this, IID_IAPPLYMASTERCMDDATA);
        if (!data || fItemList.IsEmpty())
            return Fail();
        const UIDRef master = data->GetMaster();
        // The master is stored on the page as a bare UID, which means something only inside its
        // own database, so a master from another document is refused.
        if (master.uid != kInvalidUID && (master.db != db || !IsMaster(db, master.uid)))
            return Fail();
        for (UID page : fItemList) {
            InterfacePtr<IMasterPage> mp(db, page, IID_IMASTERPAGE);
            InterfacePtr<IHierarchy> h(db, page, IID_IHIERARCHY);
            if (!mp || !h || db->GetClass(page) != kPageBoss)
                return Fail();
            const UID own = h->GetSpreadUID();
            // Keeps the chains free of loops. With B based on A, applying B to a page of A is
            // refused because BasedOn(B, A) holds, and so is applying A to its own page. The test
            // covers each page of a master spread, not only the first, and does not concern pages
            // of ordinary spreads.
            if (master.uid != kInvalidUID && IsMaster(db, own) && (own == master.uid || BasedOn(db, master.uid, own)))
                return Fail();
            mp->SetMasterSpreadUID(master.uid);
            // The parent-page command with option 0 also gives the page the
            // size of the master page at its position.
            if (hostsdk::GetClass(this) == kApplyParentPageCmdBoss && data->GetOption() == 0 &&
                master.uid != kInvalidUID)
                Resize(db, page, master.uid);
        }
    }
    static void Resize(IDataBase* db, UID page, UID master)
    {
        InterfacePtr<IHierarchy> h(db, page, IID_IHIERARCHY);
        InterfacePtr<ISpread> own(db, h ? h->GetSpreadUID() : kInvalidUID, IID_ISPREAD);
        InterfacePtr<ISpread> masters(db, master, IID_ISPREAD);
        if (!own || !masters || masters->GetNumPages() < 1)
            return;
        // The master's pages repeat along a longer spread: with a two-page master, pages 0, 1 and
        // 2 take the sizes of master pages 0, 1 and 0. The early return above keeps the divisor
        // from being zero.
        const int32 at = own->GetPageIndex(page) % masters->GetNumPages();
        // In C++ the remainder of a negative index is negative or zero, so such an index falls
        // back to the first master page.
        InterfacePtr<IGeometry> from(db, masters->GetNthPageUID(at < 0 ? 0 : at), IID_IGEOMETRY);
        InterfacePtr<IGeometry> to(db, page, IID_IGEOMETRY);
        // Pages that already match are left alone, so the geometry is written only for a real
        // change.
        if (from && to && from->GetBounds() != to->GetBounds())
            to->SetBounds(from->GetBounds());
    }
    // The change is announced under kApplyMasterSpreadCmdBoss even when the command runs as
    // kApplyParentPageCmdBoss, so observers need to watch for one class only.
    void DoNotify() override { Announce(fItemList.GetDataBase(), kApplyMasterSpreadCmdBoss, this); }
    PMString* CreateName() override { return new PMString("Apply Master"); }
};
CREATE_PMINTERFACE(ApplyMasterSpreadCmd, kApplyMasterSpreadCmdImpl);

class OverrideMasterPageItemsCmd : public Command {
public:
    explicit OverrideMasterPageItemsCmd(IPMUnknown* boss) : Command(boss) {}

protected:
    // For each page this walks its masters from the farthest parent down, copies the items not yet
    // overridden to the matching layers of the page's spread, and marks each copy with its source.
    // The item list holds pages on entry and the new copies on exit.
    void DoExecute() override
    {
        IDataBase* db = fItemList.GetDataBase();
        InterfacePtr<IApplyMasterCmdData> data(this, IID_IAPPLYMASTERCMDDATA);
        if (!data || fItemList.IsEmpty())
            return Fail();
        // A bit test, so other bits may be set as well: option 5 skips hidden layers, option 1
        // does not.
        const bool skipHidden = (data->GetOption() & 4) != 0;
        // Built with the database so that DoNotify can still find it in the item list when no item
        // was copied.
        UIDList copies(db);
        for (UID page : fItemList) {
            InterfacePtr<IMasterPage> mp(db, page, IID_IMASTERPAGE);
            InterfacePtr<IHierarchy> ph(db, page, IID_IHIERARCHY);
            InterfacePtr<ISpread> spread(db, ph ? ph->GetSpreadUID() : kInvalidUID, IID_ISPREAD);
            InterfacePtr<IGeometry> pg(db, page, IID_IGEOMETRY);
            if (!mp || !spread || !pg || db->GetClass(page) != kPageBoss)
                return Fail();
            // A master given in the data takes the place of the page's own for every page. Without
            // one, each page uses the master it is based on, and a page with none is passed over
            // without an error.
            const UID master = data->GetMaster().uid != kInvalidUID ? data->GetMaster().uid : mp->GetMasterSpreadUID();
            if (master == kInvalidUID)
                continue;
            if (!IsMaster(db, master))
                return Fail();
            // Parents first, so their items lie below the master's own.
            std::vector<UID> chain = Chain(db, master);
            // Chain lists the nearest parent first and leaves out the master itself. If M is based
            // on P and P on G, {P, G} is turned into {G, P} and M is added last.
            std::reverse(chain.begin(), chain.end());
            chain.push_back(master);
            const int32 pageIndex = spread->GetPageIndex(page);
            // Read afresh for each page, before its own copies are made, so it also sees copies
            // added for earlier pages of the same spread. This is what keeps a repeated run from
            // copying the same master items again.
            const std::set<UID> done = Overridden(db, spread);
            for (UID m : chain) {
                InterfacePtr<ISpread> ms(db, m, IID_ISPREAD);
                if (!ms || ms->GetNumPages() == 0)
                    continue;
                // A master with fewer pages lends its last one: page index 2 on a two-page master
                // uses master page 1.
                const int32 mi = std::min(pageIndex, ms->GetNumPages() - 1);
                InterfacePtr<IGeometry> mg(db, ms->GetNthPageUID(mi), IID_IGEOMETRY);
                UIDList items(db);
                ms->GetItemsOnPage(mi, &items);
                std::vector<std::pair<UID, UID>> work;
                for (UID item : items) {
                    if (done.count(item))
                        continue;
                    InterfacePtr<IHierarchy> ih(db, item, IID_IHIERARCHY);
                    InterfacePtr<ISpreadLayer> sl(db, ih ? ih->GetLayerUID() : kInvalidUID, IID_ISPREADLAYER);
                    // Layers are matched through the document layer: the item's spread layer on
                    // the master names it, and the page's spread is then asked for its own layer
                    // of the same document layer.
                    const UID docLayer = sl ? sl->GetDocLayerUID() : kInvalidUID;
                    InterfacePtr<IDocumentLayer> dl(db, docLayer, IID_IDOCUMENTLAYER);
                    if (skipHidden && dl && !dl->IsVisible())
                        continue;
                    const UID target = spread->GetSpreadLayerUID(docLayer);
                    // Without a matching layer the copy would have no parent, so the command fails
                    // before this master's items are duplicated.
                    if (target == kInvalidUID)
                        return Fail();
                    work.emplace_back(item, target);
                }
                const PMRect from = mg ? mg->GetBounds() : PMRect();
                const PMRect to = pg->GetBounds();
                // The copies move by the distance between the two page origins. With the master
                // page's left edge at 0 and the page's at 612, and equal tops, each copy moves 612
                // to the right.
                const std::vector<UID> made =
                    host::edit::DuplicateItems(db, work, to.left - from.left, to.top - from.top);
                // Pairs made[k] with work[k], so it depends on DuplicateItems returning its copies
                // in the order of work, one for each entry.
                for (size_t k = 0; k < made.size(); ++k) {
                    InterfacePtr<IMasterItem> mark(db, made[k], IID_IMASTERITEM);
                    if (!mark)
                        return Fail();
                    // This UID, not the flag, is what Overridden looks for on the next run.
                    mark->SetMasterItemUID(work[k].first);
                    mark->SetOverrideFlag(1);
                    copies.Append(made[k]);
                }
            }
        }
        // Replaced only after the loop, because the loop is still walking the pages in fItemList.
        fItemList = copies;
    }
    void DoNotify() override { Announce(fItemList.GetDataBase(), kOverrideMasterPageItemsCmdBoss, this); }
    PMString* CreateName() override { return new PMString("Override Master Items"); }

private:
    // The master items that items of the spread override already.
    static std::set<UID> Overridden(IDataBase* db, ISpread* spread)
    {
        std::set<UID> out;
        InterfacePtr<IHierarchy> h(spread, IID_IHIERARCHY);
        // Starts at 1, so the spread's first child is left out. In the other children only the
        // direct members are examined, not items nested deeper.
        for (int32 i = 1; h && i < h->GetChildCount(); ++i) {
            InterfacePtr<IHierarchy> layer(db, h->GetChildUID(i), IID_IHIERARCHY);
            for (int32 c = 0; layer && c < layer->GetChildCount(); ++c)
                if (InterfacePtr<IMasterItem> m{db, layer->GetChildUID(c), IID_IMASTERITEM})
                    if (m->GetMasterItemUID() != kInvalidUID)
                        out.insert(m->GetMasterItemUID());
        }
        return out;
    }
};
CREATE_PMINTERFACE(OverrideMasterPageItemsCmd, kOverrideMasterPageItemsCmdImpl);

// --- Utilities ------------------------------------------------------------------------------

class MasterSpreadUtilsImpl : public CPMUnknown<IMasterSpreadUtils> {
public:
    explicit MasterSpreadUtilsImpl(IPMUnknown* boss) : CPMUnknown<IMasterSpreadUtils>(boss) {}
    // Replaces what the list held. With a null database or no master list the caller gets an empty
    // list, in document order otherwise.
    void GetMasterSpreadOrder(IDataBase* db, UIDList* out) const override
    {
        if (!out)
            return;
        *out = UIDList(db);
        InterfacePtr<IMasterSpreadList> list(db, db ? db->GetRootUID() : kInvalidUID, IID_IMASTERSPREADLIST);
        for (int32 i = 0; list && i < list->GetMasterSpreadCount(); ++i)
            out->Append(list->GetNthMasterSpreadUID(i));
    }
    // Includes indirect parents: if A is based on B and B on C, A is based on C as well.
    // IsPageBasedOn, in contrast, accepts only the master the page itself names.
    bool16 IsBasedOn(const UIDRef& master, UID other) const override
    {
        return IsMaster(master.db, master.uid) && BasedOn(master.db, master.uid, other);
    }
    // Lists upwards only, nearest parent first. Masters that are based on this one, and the master
    // itself, are not in the result.
    void GetRelatedMasterSpreads(const UIDRef& master, UIDList* out) const override
    {
        if (!out)
            return;
        *out = UIDList(master.db);
        if (IsMaster(master.db, master.uid))
            for (UID p : Chain(master.db, master.uid))
                out->Append(p);
    }
    // Counts pages that name one of the masters directly. If B is based on A, a page using B does
    // not count for A unless B is in the list too. Each page adds at most one.
    int32 CountPagesUsing(const UIDList& masters) const override
    {
        IDataBase* db = masters.GetDataBase();
        InterfacePtr<IPageList> pages(db, db ? db->GetRootUID() : kInvalidUID, IID_IPAGELIST);
        int32 n = 0;
        for (int32 i = 0; pages && i < pages->GetPageCount(); ++i)
            if (InterfacePtr<IMasterPage> mp{db, pages->GetNthPageUID(i), IID_IMASTERPAGE})
                if (mp->GetMasterSpreadUID() != kInvalidUID && masters.Contains(mp->GetMasterSpreadUID()))
                    ++n;
        return n;
    }
    bool16 IsPageBasedOn(const UIDRef& page, UID master) const override
    {
        InterfacePtr<IMasterPage> mp(page, IID_IMASTERPAGE);
        return mp && master != kInvalidUID && mp->GetMasterSpreadUID() == master;
    }
    ICommand* QueryApplyMasterCmd(const UIDList& pages, const UIDRef& master, int32 option) const override
    {
        return Make(kApplyMasterSpreadCmdBoss, pages, master, option);
    }
    ICommand* QueryOverrideMasterItemsCmd(const UIDList& pages, UID master, int32 option) const override
    {
        // The master is assumed to live in the database of the pages. Passing kInvalidUID makes
        // the command use each page's own master.
        return Make(kOverrideMasterPageItemsCmdBoss, pages, UIDRef(pages.GetDataBase(), master), option);
    }

private:
    // Builds the command but does not run it; the caller processes it and owns the returned
    // reference, which forget() hands over. An empty page list gives null.
    static ICommand* Make(ClassID cls, const UIDList& pages, const UIDRef& master, int32 option)
    {
        if (pages.IsEmpty())
            return nullptr;
        InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(cls));
        InterfacePtr<IApplyMasterCmdData> data(cmd, IID_IAPPLYMASTERCMDDATA);
        // A command that could not be created has no data either, so this one test covers both.
        if (!data)
            return nullptr;
        data->Set(master, option);
        cmd->SetItemList(pages);
        return cmd.forget();
    }
};
CREATE_PMINTERFACE(MasterSpreadUtilsImpl, kMasterSpreadUtilsImpl);

}  // namespace

namespace host {
// The apply and override commands share one data implementation, which is why Make can fill in
// either of them. The entries ending in true extend classes that get other interfaces elsewhere.
void DefineMasterClasses()
{
    using hostsdk::DefineClass;
    DefineClass({kPageItemBoss, kInvalidClass, {{IID_IMASTERITEM, kMasterItemImpl}}, true});
    DefineClass({kApplyMasterSpreadCmdBoss, kInvalidClass,
                 {{IID_ICOMMAND, kApplyMasterSpreadCmdImpl}, {IID_IAPPLYMASTERCMDDATA, kApplyMasterCmdDataImpl}}});
    DefineClass({kOverrideMasterPageItemsCmdBoss, kInvalidClass,
                 {{IID_ICOMMAND, kOverrideMasterPageItemsCmdImpl}, {IID_IAPPLYMASTERCMDDATA, kApplyMasterCmdDataImpl}}});
    DefineClass({kNewMasterSpreadCmdBoss, kInvalidClass,
                 {{IID_ICOMMAND, kNewMasterSpreadCmdImpl}, {IID_INEWMASTERCMDDATA, kNewMasterCmdDataImpl}}});
    DefineClass({kUtilsBoss, kInvalidClass, {{IID_IMASTERSPREADUTILS, kMasterSpreadUtilsImpl}}, true});
}
}  // namespace host
