// Spread commands of the VDP optimiser's master pass (ISpreadCmdData.h): the
// data of new pages at a position, moving a spread's items onto a master
// spread, deleting a spread; the ungroup preference and its command; the
// group-keeping test. New pages themselves are NewPageCmd (HostCommands.cpp).
#include <algorithm>

#include "ModelSupport.h"
#include "platform/host/HostCommands.h"
#include "TextComposer.h"
#include "platform/sdk/CmdUtils.h"
#include "platform/sdk/Command.h"
#include "platform/sdk/ErrorUtils.h"
#include "platform/sdk/HostObject.h"
#include "platform/sdk/IGeometry.h"
#include "platform/sdk/IHierarchy.h"
#include "platform/sdk/IImportFileCmdData.h"
#include "platform/sdk/ILockPosition.h"
#include "platform/sdk/IMasterSpreadUtils.h"
#include "platform/sdk/ISession.h"
#include "platform/sdk/ISpread.h"
#include "platform/sdk/ISpreadCmdData.h"
#include "platform/sdk/ISpreadLayer.h"
#include "platform/sdk/ISpreadList.h"
#include "platform/sdk/ISubject.h"
#include "platform/sdk/ITextAttributes.h"
#include "platform/sdk/IWorkspace.h"

namespace {

// Provides the commands that move a spread's items to a master, delete a spread and set the
// ungroup preference, along with data objects that carry arguments. A caller fills a command's
// data interface or item list and then processes it. DoExecute returns nothing, so it reports
// failure through the global error code that Fail sets. The two spread commands store their
// database in DoExecute, because DoNotify needs it to announce the change on the document's root.
void Fail() { ErrorUtils::PMSetGlobalErrorCode(kFailure); }

void Announce(IDataBase* db, ClassID change, void* by)
{
    // A null database is passed on with kInvalidUID, so that the root is not asked of a null
    // pointer.
    host::cmds::AnnounceChange(db, db ? db->GetRootUID() : kInvalidUID, change, IID_IHIERARCHY, by);
}

class NewPageCmdDataImpl : public CPMUnknown<INewPageCmdData> {
public:
    explicit NewPageCmdDataImpl(IPMUnknown* boss) : CPMUnknown<INewPageCmdData>(boss) {}
    void Set(const UIDRef& document, int32 position, int32 count, const PMRect& size) override
    {
        fDocument = document;
        fPosition = position;
        fCount = count;
        fSize = size;
    }
    UIDRef GetDocument() const override { return fDocument; }
    int32 GetPosition() const override { return fPosition; }
    int32 GetCount() const override { return fCount; }
    PMRect GetSize() const override { return fSize; }

private:
    UIDRef fDocument;
    // Until Set is called the count is 0 and the position -1.
    int32 fPosition = -1, fCount = 0;
    PMRect fSize;
};
CREATE_PMINTERFACE(NewPageCmdDataImpl, kNewPageCmdDataImpl);

class SpreadPairCmdDataImpl : public CPMUnknown<ISpreadPairCmdData> {
public:
    explicit SpreadPairCmdDataImpl(IPMUnknown* boss) : CPMUnknown<ISpreadPairCmdData>(boss) {}
    void Set(const UIDRef& from, const UIDRef& to) override
    {
        fFrom = from;
        fTo = to;
    }
    UIDRef GetFrom() const override { return fFrom; }
    UIDRef GetTo() const override { return fTo; }

private:
    UIDRef fFrom, fTo;
};
CREATE_PMINTERFACE(SpreadPairCmdDataImpl, kSpreadPairCmdDataImpl);

// The spread's top-level items of its content layers, back to front per layer.
std::vector<UID> SpreadItems(IDataBase* db, UID spread)
{
    // The UIDs are copied out before anything is done with them, so callers can delete items while
    // they go through the result without disturbing the walk of the hierarchy.
    std::vector<UID> out;
    InterfacePtr<IHierarchy> h(db, spread, IID_IHIERARCHY);
    // Child 0 is not one of the content layers, so the walk starts at 1: a spread with three
    // children has children 1 and 2 read. A spread without a hierarchy gives an empty list.
    for (int32 i = 1; h && i < h->GetChildCount(); ++i)
        if (InterfacePtr<IHierarchy> layer{db, h->GetChildUID(i), IID_IHIERARCHY})
            for (int32 c = 0; c < layer->GetChildCount(); ++c)
                out.push_back(layer->GetChildUID(c));
    return out;
}

PMRect BoundsOf(IDataBase* db, UID uid)
{
    InterfacePtr<IGeometry> g(db, uid, IID_IGEOMETRY);
    return g ? g->GetBounds() : PMRect();
}

// Duplicates each item onto the matching layer of the master, shifted to keep its place relative
// to its page, and then deletes the original. The source spread itself stays. Afterwards the
// command's item list holds the UIDs of the copies, since the old ones are gone.
class MoveItemsToMasterCmd : public Command {
public:
    explicit MoveItemsToMasterCmd(IPMUnknown* boss) : Command(boss) {}

protected:
    void DoExecute() override
    {
        InterfacePtr<ISpreadPairCmdData> data(this, IID_ISPREADPAIRCMDDATA);
        IDataBase* db = data ? data->GetFrom().db : nullptr;
        fDB = db;
        // Both spreads must be in one database, and the direction is fixed: from an ordinary
        // spread to a master.
        if (!db || data->GetTo().db != db || db->GetClass(data->GetFrom().uid) != kSpreadBoss ||
            db->GetClass(data->GetTo().uid) != kMasterPagesBoss)
            return Fail();
        InterfacePtr<ISpread> from(db, data->GetFrom().uid, IID_ISPREAD);
        InterfacePtr<ISpread> to(db, data->GetTo().uid, IID_ISPREAD);
        // The page lookups below need a page on each side; with none on the master, GetNumPages()
        // - 1 would be -1.
        if (!from || !to || from->GetNumPages() == 0 || to->GetNumPages() == 0)
            return Fail();
        UIDList moved(db);
        for (UID item : SpreadItems(db, data->GetFrom().uid)) {
            InterfacePtr<IHierarchy> h(db, item, IID_IHIERARCHY);
            InterfacePtr<ISpreadLayer> sl(db, h ? h->GetLayerUID() : kInvalidUID, IID_ISPREADLAYER);
            // Spread layers differ from spread to spread, so the match goes through the document
            // layer they share: item, its spread layer, the document layer, then the master's
            // spread layer for it. An item with no match fails the command.
            const UID target = sl ? to->GetSpreadLayerUID(sl->GetDocLayerUID()) : kInvalidUID;
            if (target == kInvalidUID)
                return Fail();
            // The page the item lies on (its first), else the first page.
            const PMRect b = BoundsOf(db, item);
            // Stays 0 for an item that lies on no page, such as one on the pasteboard. An item
            // across two pages goes with the first.
            int32 at = 0;
            for (int32 p = 0; p < from->GetNumPages(); ++p)
                if (host::model::LiesOn(b, BoundsOf(db, from->GetNthPageUID(p)))) {
                    at = p;
                    break;
                }
            const PMRect src = BoundsOf(db, from->GetNthPageUID(at));
            // A master may have fewer pages than the spread: an item on the third page (at is 2)
            // goes to the second page of a two-page master, as min(2, 1) is 1.
            const PMRect dst = BoundsOf(db, to->GetNthPageUID(std::min(at, to->GetNumPages() - 1)));
            // The shift is the distance between the two page corners. With the source page's left
            // at 600 and the master page's at 0, an item at 630 moves by -600 to 30, still 30 from
            // its page's left edge.
            const std::vector<UID> made =
                host::edit::DuplicateItems(db, {{item, target}}, dst.left - src.left, dst.top - src.top);
            // One item was asked for, so exactly one valid UID must come back. The original is
            // deleted only after this test, so a failed copy does not lose it.
            if (made.size() != 1 || made[0] == kInvalidUID)
                return Fail();
            // Items of the master now, not overrides of it.
            if (InterfacePtr<IMasterItem> mark{db, made[0], IID_IMASTERITEM}) {
                mark->SetMasterItemUID(kInvalidUID);
                mark->SetOverrideFlag(0);
            }
            host::model::DeleteItemTree(db, item);
            moved.Append(made[0]);
        }
        // Set only once every item has moved; after a failure the list is as it was before.
        fItemList = moved;
    }
    void DoNotify() override { Announce(fDB, kMoveItemsToMasterCmdBoss, this); }
    PMString* CreateName() override { return new PMString("Move to Master"); }

private:
    IDataBase* fDB = nullptr;
};
CREATE_PMINTERFACE(MoveItemsToMasterCmd, kMoveItemsToMasterCmdImpl);

// The spread's items (the pasteboard's too), then its pages through the
// delete-page command, which takes the emptied spread with them.
class DeleteSpreadCmd : public Command {
public:
    explicit DeleteSpreadCmd(IPMUnknown* boss) : Command(boss) {}

protected:
    void DoExecute() override
    {
        IDataBase* db = fItemList.GetDataBase();
        fDB = db;
        InterfacePtr<ISpreadList> spreads(db, db ? db->GetRootUID() : kInvalidUID, IID_ISPREADLIST);
        // The list must name exactly one spread, and one that the document's spread list knows. A
        // document's last spread is refused.
        if (!spreads || fItemList.Length() != 1 || spreads->GetSpreadIndex(fItemList[0]) < 0 ||
            spreads->GetSpreadCount() < 2)
            return Fail();
        const UID spread = fItemList[0];
        InterfacePtr<ISpread> s(db, spread, IID_ISPREAD);
        if (!s)
            return Fail();
        // The pages are collected while the spread still exists, because the page command works
        // from a list of UIDs.
        UIDList pages(db);
        for (int32 p = 0; p < s->GetNumPages(); ++p)
            pages.Append(s->GetNthPageUID(p));
        for (UID item : SpreadItems(db, spread))
            host::model::DeleteItemTree(db, item);
        // Lets go of the spread's interface before the page command deletes the spread it belongs
        // to.
        s.reset();
        InterfacePtr<ICommand> del(CmdUtils::CreateCommand(kDeletePageCmdBoss));
        InterfacePtr<IBoolData> flag(del, IID_IBOOLDATA);
        if (!del || !flag)
            return Fail();
        flag->Set(1);
        del->SetItemList(pages);
        // The nested command's failure becomes this command's own, and the item list then still
        // names the spread.
        if (CmdUtils::ProcessCommand(del) != kSuccess)
            return Fail();
        // The UID in the list no longer names a spread, so the list is emptied but keeps its
        // database.
        fItemList = UIDList(db);
    }
    void DoNotify() override { Announce(fDB, kDeleteSpreadCmdBoss, this); }
    PMString* CreateName() override { return new PMString("Delete Spread"); }

private:
    IDataBase* fDB = nullptr;
};
CREATE_PMINTERFACE(DeleteSpreadCmd, kDeleteSpreadCmdImpl);

class SetUngroupPrefsCmd : public Command {
public:
    explicit SetUngroupPrefsCmd(IPMUnknown* boss) : Command(boss) {}

protected:
    void DoExecute() override
    {
        // The new value travels on the command under one IID and is stored on the workspace under
        // another.
        InterfacePtr<IIntData> value(this, IID_IUNGROUPPREFSCMDDATA);
        // Without a session the workspace pointer is null, so no target is found and the command
        // fails at the test below.
        InterfacePtr<IWorkspace> ws(GetExecutionContextSession() ? GetExecutionContextSession()->QueryWorkspace() : nullptr);
        InterfacePtr<IIntData> target(ws, IID_IUNGROUPPREFS);
        if (!value || !target)
            return Fail();
        target->Set(value->GetInt());
    }
    PMString* CreateName() override { return new PMString("Ungroup Preferences"); }
};
CREATE_PMINTERFACE(SetUngroupPrefsCmd, kSetUngroupPrefsCmdImpl);

class FrameUtilsImpl : public CPMUnknown<IFrameUtils> {
public:
    explicit FrameUtilsImpl(IPMUnknown* boss) : CPMUnknown<IFrameUtils>(boss) {}
    bool16 KeepsGroup(const UIDRef& item) const override
    {
        // The UID is tested before its class is asked for. An item that is not a group gives 0
        // even when it is locked.
        if (!item.db || !item.db->IsValidUID(item.uid) || item.db->GetClass(item.uid) != kGroupItemBoss)
            return 0;
        // A group without a lock interface counts as unlocked, so it is not kept.
        InterfacePtr<ILockPosition> lock(item, IID_ILOCKPOSITION);
        return lock && lock->IsLocked();
    }
};
CREATE_PMINTERFACE(FrameUtilsImpl, kFrameUtilsImpl);

}  // namespace

namespace host {
void DefineSpreadCommandClasses()
{
    using hostsdk::DefineClass;
    // The pair data sits on the command's own boss, which is why DoExecute can find it by querying
    // itself.
    DefineClass({kMoveItemsToMasterCmdBoss, kInvalidClass,
                 {{IID_ICOMMAND, kMoveItemsToMasterCmdImpl}, {IID_ISPREADPAIRCMDDATA, kSpreadPairCmdDataImpl}}});
    DefineClass({kDeleteSpreadCmdBoss, kInvalidClass, {{IID_ICOMMAND, kDeleteSpreadCmdImpl}, {IID_IBOOLDATA, kBoolDataImpl}}});
    DefineClass({kSetUngroupPrefsCmdBoss, kInvalidClass,
                 {{IID_ICOMMAND, kSetUngroupPrefsCmdImpl}, {IID_IUNGROUPPREFSCMDDATA, kIntDataImpl}}});
    // Adds the stored preference to the workspace class that Session.cpp defines; without it
    // SetUngroupPrefsCmd would have no target and fail.
    DefineClass({kWorkspaceBoss, kInvalidClass, {{IID_IUNGROUPPREFS, kIntDataImpl}}, true});
    DefineClass({kUtilsBoss, kInvalidClass, {{IID_IFRAMEUTILS, kFrameUtilsImpl}}, true});
}
}  // namespace host
