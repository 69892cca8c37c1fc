// Page-item editing: the duplicate, ungroup and arrange commands and the page-item
// utilities that build them (with the delete command of HostCommands.cpp).
// Each is one command, so it is one undo step or joins the open sequence,
// and a failure leaves the document as it was.
//
// A duplicate is a deep copy: every object below the item gets a new UID of
// its class with the same persistent state (plug-in data on items included),
// in the same document or, with a target layer of another document, in that
// one (references of text attributes to swatches, fonts and styles are
// carried as they are there),
// then its references are pointed at the copies: hierarchy parent and
// children, a column's story. An inline or anchored item is copied only
// onto a target layer, as a free item with the same own transform. A text frame's copy shows a new story with the
// same text and attributes; columns of one story copied together share one
// new story. Tables anchored in a copied story are not copied.
#include <algorithm>
#include <map>

#include "ModelSupport.h"
#include "platform/host/HostCommands.h"
#include "TextComposer.h"
#include "TextModelSupport.h"
#include "platform/sdk/CmdUtils.h"
#include "platform/sdk/Command.h"
#include "platform/sdk/ErrorUtils.h"
#include "platform/sdk/HostObject.h"
#include "platform/sdk/IGeometry.h"
#include "platform/sdk/IHierarchy.h"
#include "platform/sdk/IImportFileCmdData.h"
#include "platform/sdk/IPageItemUtils.h"
#include "platform/sdk/IPathTextData.h"
#include "platform/sdk/ISelectionUtils.h"
#include "Selections.h"
#include "platform/sdk/ISpreadLayer.h"
#include "platform/sdk/ISubject.h"
#include "platform/sdk/ITextFrameColumn.h"
#include "platform/sdk/ITextModel.h"
#include "platform/sdk/ITextStrands.h"
#include "platform/sdk/StreamUtil.h"

namespace {

void Fail() { ErrorUtils::PMSetGlobalErrorCode(kFailure); }

void Announce(IDataBase* db, ClassID change, void* by)
{
    host::cmds::AnnounceChange(db, db ? db->GetRootUID() : kInvalidUID, change, IID_IHIERARCHY, by);
}

bool IsPageItem(IDataBase* db, UID uid)
{
    if (!db || uid == kInvalidUID || !db->IsValidUID(uid))
        return false;
    const ClassID c = db->GetClass(uid);
    if (c == kSpreadBoss || c == kMasterPagesBoss || c == kSpreadLayerBoss || c == kPageBoss)
        return false;
    InterfacePtr<IHierarchy> h(db, uid, IID_IHIERARCHY);
    return h && h->GetLayerUID() != kInvalidUID;
}

// The item of an inline or anchored holder: it lies in text, in no spread.
bool IsOwnedItem(IDataBase* db, UID uid)
{
    if (!db || uid == kInvalidUID || !db->IsValidUID(uid))
        return false;
    InterfacePtr<IHierarchy> h(db, uid, IID_IHIERARCHY);
    InterfacePtr<IOwnedItemHolder> holder(db, h ? h->GetParentUID() : kInvalidUID, IID_IOWNEDITEMHOLDER);
    return holder && holder->GetItemUID() == uid;
}

// Copies every persistent implementation's state of `from` into `to` (same
// class), through the same stream form the database keeps.
bool CopyState(IDataBase* fromDB, UID from, IDataBase* toDB, UID to, PMIID any)
{
    InterfacePtr<IPMUnknown> a(fromDB, from, any);
    InterfacePtr<IPMUnknown> b(toDB, to, any);
    HostObject* src = a ? hostsdk::BossOf(a) : nullptr;
    HostObject* dst = b ? hostsdk::BossOf(b) : nullptr;
    if (!src || !dst)
        return false;
    for (const HostObject::Member& m : src->Members()) {
        if (!m.instance || !hostsdk::ImplementationIsPersistent(m.impl))
            continue;
        const HostObject::Member* target = nullptr;
        for (const HostObject::Member& n : dst->Members())
            if (n.iid == m.iid && n.impl == m.impl && n.instance)
                target = &n;
        if (!target)
            continue;
        MemoryStream* raw = MemoryStream::NewWriter();
        InterfacePtr<IPMStream> out(raw);
        hostsdk::ReadWriteImplementation(m.instance, m.impl, out);
        const std::vector<uchar> bytes = raw->TakeData();
        hostsdk::PreDirty(target->instance);
        InterfacePtr<IPMStream> in(MemoryStream::NewPointerReader(bytes.data(), bytes.size()));
        hostsdk::ReadWriteImplementation(target->instance, target->impl, in);
    }
    return true;
}

class Duplicator {
public:
    // Originals are read from src; the copies are made in dst (the same
    // database, or another document's).
    Duplicator(IDataBase* src, IDataBase* dst) : fSrc(src), fDB(dst) {}

    // A copy of `item` and everything below it, on top of `parent`.
    UID Copy(UID item, UID parent)
    {
        const UID copy = fDB->NewUID(fSrc->GetClass(item));
        if (copy == kInvalidUID || !CopyState(fSrc, item, fDB, copy, IID_IHIERARCHY))
            return kInvalidUID;
        InterfacePtr<IHierarchy> h(fDB, copy, IID_IHIERARCHY);
        InterfacePtr<IHierarchy> orig(fSrc, item, IID_IHIERARCHY);
        InterfacePtr<IHierarchy> p(fDB, parent, IID_IHIERARCHY);
        if (!h || !orig || !p)
            return kInvalidUID;
        // The copied child list names the original's children: drop it.
        h->SetParentUID(kInvalidUID);
        while (h->GetChildCount() > 0)
            h->RemoveChild(h->GetChildUID(h->GetChildCount() - 1));
        p->AddChild(copy);
        fCopies.push_back(copy);
        if (InterfacePtr<ITextFrameColumn> col{fDB, copy, IID_ITEXTFRAMECOLUMN})
            if (!CopyColumnStory(item, copy, col))
                return kInvalidUID;
        if (fDB->GetClass(copy) == kSplineItemBoss && !CopyPathText(copy))
            return kInvalidUID;
        for (int32 i = 0; i < orig->GetChildCount(); ++i)
            if (Copy(orig->GetChildUID(i), copy) == kInvalidUID)
                return kInvalidUID;
        return copy;
    }

    void Offset(PMReal dx, PMReal dy)
    {
        if (dx == 0 && dy == 0)
            return;
        for (UID uid : fCopies)
            if (InterfacePtr<IGeometry> g{fDB, uid, IID_IGEOMETRY}) {
                const PMRect b = g->GetBounds();
                g->SetBounds(PMRect(b.left + dx, b.top + dy, b.right + dx, b.bottom + dy));
            }
    }

private:
    // The copied path-text data names the original's text-on-path frame:
    // give the copy a frame and story of its own.
    bool CopyPathText(UID copy)
    {
        InterfacePtr<IPathTextData> path(fDB, copy, IID_IPATHTEXTDATA);
        const UID origFrame = path ? path->GetTOPFrameUID() : kInvalidUID;
        if (origFrame == kInvalidUID)
            return true;
        const UID frame = fDB->NewUID(kTOPFrameBoss);
        if (frame == kInvalidUID || !CopyState(fSrc, origFrame, fDB, frame, IID_IPATHTEXTDATA))
            return false;
        InterfacePtr<IPathTextData> framePath(fDB, frame, IID_IPATHTEXTDATA);
        InterfacePtr<ITextFrameColumn> col(fDB, frame, IID_ITEXTFRAMECOLUMN);
        if (!framePath || !col)
            return false;
        framePath->SetOther(copy);
        path->SetOther(frame);
        return CopyColumnStory(origFrame, frame, col);
    }
    // The copied story lists the original's owned items: copy each holder
    // with what it holds.
    bool CopyOwnedItems(UID copyStory)
    {
        InterfacePtr<ITextModel> cm(fDB, copyStory, IID_ITEXTMODEL);
        std::vector<UID> holders;
        for (int32 i = 0; cm && i < cm->GetOwnedItemCount(); ++i)
            holders.push_back(cm->GetNthOwnedItem(i).holder);
        for (UID holder : holders) {
            const UID copy = fDB->NewUID(kInlineBoss);
            InterfacePtr<IHierarchy> orig(fSrc, holder, IID_IHIERARCHY);
            if (copy == kInvalidUID || !orig || !CopyState(fSrc, holder, fDB, copy, IID_IHIERARCHY))
                return false;
            InterfacePtr<IHierarchy> h(fDB, copy, IID_IHIERARCHY);
            while (h && h->GetChildCount() > 0)
                h->RemoveChild(h->GetChildUID(h->GetChildCount() - 1));
            host::text::SetHolderStory(fDB, copy, copyStory);
            host::text::ReplaceOwnedHolder(fDB, copyStory, holder, copy);
            for (int32 i = 0; i < orig->GetChildCount(); ++i)
                if (Copy(orig->GetChildUID(i), copy) == kInvalidUID)
                    return false;
        }
        return true;
    }
    bool CopyColumnStory(UID origColumn, UID copyColumn, ITextFrameColumn* col)
    {
        const UID story = col->GetStoryUID();
        InterfacePtr<ITextModel> om(fSrc, story, IID_ITEXTMODEL);
        if (!om)
            return true;
        UID& copyStory = fStories[story];
        if (copyStory == kInvalidUID) {
            copyStory = fDB->NewUID(kTextStoryBoss);
            if (copyStory == kInvalidUID || !CopyState(fSrc, story, fDB, copyStory, IID_ITEXTMODEL))
                return false;
            InterfacePtr<ITextModel> cm(fDB, copyStory, IID_ITEXTMODEL);
            while (cm && cm->GetColumnCount() > 0)
                cm->RemoveColumn(cm->GetNthColumnUID(0));
            while (cm && cm->GetTableCount() > 0)
                cm->RemoveTable(cm->GetNthTableUID(0));
            cm.reset();
            if (!CopyOwnedItems(copyStory))
                return false;
        }
        InterfacePtr<ITextModel> cm(fDB, copyStory, IID_ITEXTMODEL);
        if (!cm)
            return false;
        // Keep the thread order of the original columns.
        int32 at = 0;
        const int32 mine = [&] {
            for (int32 i = 0; i < om->GetColumnCount(); ++i)
                if (om->GetNthColumnUID(i) == origColumn)
                    return i;
            return -1;
        }();
        for (int32 i = 0; i < cm->GetColumnCount(); ++i) {
            auto it = fColumnIndex.find(cm->GetNthColumnUID(i));
            if (it != fColumnIndex.end() && it->second < mine)
                at = i + 1;
        }
        fColumnIndex[copyColumn] = mine;
        cm->AddColumn(copyColumn, at);
        col->SetStoryUID(copyStory);
        return true;
    }

    IDataBase* fSrc;
    IDataBase* fDB;
    std::vector<UID> fCopies;
    std::map<UID, UID> fStories;       // original story -> its copy
    std::map<UID, int32> fColumnIndex; // copied column -> its original's index in the story
};

class DuplicateCmdDataImpl : public CPMUnknown<IDuplicateCmdData> {
public:
    explicit DuplicateCmdDataImpl(IPMUnknown* boss) : CPMUnknown<IDuplicateCmdData>(boss) {}
    void Set(const UIDRef& layer, int32 option, PMReal dx, PMReal dy) override
    {
        fLayer = layer;
        fOption = option;
        fDX = dx;
        fDY = dy;
    }
    UIDRef GetTargetLayer() const override { return fLayer; }
    int32 GetOption() const override { return fOption; }
    PMReal GetOffsetX() const override { return fDX; }
    PMReal GetOffsetY() const override { return fDY; }

private:
    UIDRef fLayer;
    int32 fOption = 1;
    PMReal fDX = 0, fDY = 0;
};
CREATE_PMINTERFACE(DuplicateCmdDataImpl, kDuplicateCmdDataImpl);

class DuplicateCmd : public Command {
public:
    explicit DuplicateCmd(IPMUnknown* boss) : Command(boss) {}

protected:
    void DoExecute() override
    {
        IDataBase* db = fItemList.GetDataBase();
        InterfacePtr<IDuplicateCmdData> data(this, IID_IDUPLICATECMDDATA);
        if (fItemList.IsEmpty() || !data)
            return Fail();
        const UIDRef layer = data->GetTargetLayer();
        if (layer.uid != kInvalidUID) {
            InterfacePtr<ISpreadLayer> sl(layer, IID_ISPREADLAYER);
            if (!layer.db || !sl || sl->IsPagesLayer())
                return Fail();
        }
        // A layer of another document copies the items into that document;
        // the item list then holds the copies there.
        IDataBase* target = layer.uid != kInvalidUID ? layer.db : db;
        // An inline or anchored item has no layer of its own to be copied
        // into: its copy needs the target layer, where it lies free.
        for (UID uid : fItemList)
            if (!IsPageItem(db, uid) && !(layer.uid != kInvalidUID && IsOwnedItem(db, uid)))
                return Fail();
        Duplicator dup(db, target);
        UIDList copies(target);
        for (UID uid : fItemList) {
            InterfacePtr<IHierarchy> h(db, uid, IID_IHIERARCHY);
            const UID parent = layer.uid != kInvalidUID ? layer.uid : h->GetParentUID();
            const UID copy = dup.Copy(uid, parent);
            if (copy == kInvalidUID)
                return Fail();
            copies.Append(copy);
        }
        dup.Offset(data->GetOffsetX(), data->GetOffsetY());
        fItemList = copies;
    }
    void DoNotify() override { Announce(fItemList.GetDataBase(), kDuplicateCmdBoss, this); }
    PMString* CreateName() override { return new PMString("Duplicate"); }
};
CREATE_PMINTERFACE(DuplicateCmd, kDuplicateCmdImpl);

class UngroupCmd : public Command {
public:
    explicit UngroupCmd(IPMUnknown* boss) : Command(boss) {}

protected:
    void DoExecute() override
    {
        IDataBase* db = fItemList.GetDataBase();
        if (fItemList.IsEmpty())
            return Fail();
        for (UID uid : fItemList)
            if (!IsPageItem(db, uid) || db->GetClass(uid) != kGroupItemBoss)
                return Fail();
        UIDList members(db);
        for (UID group : fItemList) {
            InterfacePtr<IHierarchy> g(db, group, IID_IHIERARCHY);
            InterfacePtr<IHierarchy> p(g ? g->QueryParent() : nullptr);
            if (!g || !p)
                return Fail();
            const int32 at = p->GetChildIndex(group);
            std::vector<UID> inside;
            for (int32 i = 0; i < g->GetChildCount(); ++i)
                inside.push_back(g->GetChildUID(i));
            g.reset();
            for (size_t k = 0; k < inside.size(); ++k) {
                p->AddChild(inside[k], at + int32(k));
                members.Append(inside[k]);
            }
            host::model::DeleteItemTree(db, group);
        }
        fItemList = members;
    }
    void DoNotify() override { Announce(fItemList.GetDataBase(), kUngroupCmdBoss, this); }
    PMString* CreateName() override { return new PMString("Ungroup"); }
};
CREATE_PMINTERFACE(UngroupCmd, kUngroupCmdImpl);

// Bring to front and send to back: each item goes to the top or the bottom
// of its parent's children (its layer, or its group), keeping the order of
// the items among themselves.
template <ClassID kChange, bool kToFront>
class ArrangeCmd : public Command {
public:
    explicit ArrangeCmd(IPMUnknown* boss) : Command(boss) {}

protected:
    void DoExecute() override
    {
        IDataBase* db = fItemList.GetDataBase();
        if (fItemList.IsEmpty())
            return Fail();
        for (UID uid : fItemList)
            if (!IsPageItem(db, uid))
                return Fail();
        int32 bottom = 0;
        UID lastParent = kInvalidUID;
        for (UID uid : fItemList) {
            InterfacePtr<IHierarchy> h(db, uid, IID_IHIERARCHY);
            InterfacePtr<IHierarchy> p(h ? h->QueryParent() : nullptr);
            if (!p)
                return Fail();
            const UID parent = h->GetParentUID();
            if (parent != lastParent)
                bottom = 0;
            lastParent = parent;
            p->AddChild(uid, kToFront ? -1 : bottom++);
        }
    }
    void DoNotify() override { Announce(fItemList.GetDataBase(), kChange, this); }
    PMString* CreateName() override { return new PMString(kToFront ? "Bring to Front" : "Send to Back"); }
};
using BringToFrontCmd = ArrangeCmd<kBringToFrontCmdBoss, true>;
using SendToBackCmd = ArrangeCmd<kSendToBackCmdBoss, false>;
CREATE_PMINTERFACE(BringToFrontCmd, kBringToFrontCmdImpl);
CREATE_PMINTERFACE(SendToBackCmd, kSendToBackCmdImpl);

class PageItemUtilsImpl : public CPMUnknown<IPageItemUtils> {
public:
    explicit PageItemUtilsImpl(IPMUnknown* boss) : CPMUnknown<IPageItemUtils>(boss) {}
    ICommand* QueryDuplicateCmd(const UIDList& items, const UIDRef& layer, int32 option, PMReal dx,
                                PMReal dy) const override
    {
        InterfacePtr<ICommand> cmd(Make(kDuplicateCmdBoss, items));
        InterfacePtr<IDuplicateCmdData> data(cmd, IID_IDUPLICATECMDDATA);
        if (!data)
            return nullptr;
        data->Set(layer, option, dx, dy);
        return cmd.forget();
    }
    ICommand* QueryUngroupCmd(const UIDList& groups) const override { return Make(kUngroupCmdBoss, groups); }
    ICommand* QueryDeleteCmd(const UIDList& items) const override { return Make(kDeleteCmdBoss, items); }
    ICommand* QueryNonPrintingCmd(const UIDList& items, bool16 nonPrinting) const override
    {
        InterfacePtr<ICommand> cmd(Make(kSetNonPrintingCmdBoss, items));
        InterfacePtr<IBoolData> data(cmd, IID_IBOOLDATA);
        if (!data)
            return nullptr;
        data->Set(nonPrinting);
        return cmd.forget();
    }
    ICommand* QueryPageLayoutCmd(const UIDRef& page) const override
    {
        return page.db ? Make(kPageLayoutCmdBoss, UIDList(page)) : nullptr;
    }

private:
    static ICommand* Make(ClassID cls, const UIDList& items)
    {
        if (items.IsEmpty())
            return nullptr;
        ICommand* cmd = CmdUtils::CreateCommand(cls);
        if (cmd)
            cmd->SetItemList(items);
        return cmd;
    }
};
CREATE_PMINTERFACE(PageItemUtilsImpl, kPageItemUtilsImpl);

// A server shows no layout: nothing is selected until a test or a script
// sets a selection (Selections.h).
class SelectionUtilsImpl : public CPMUnknown<ISelectionUtils> {
public:
    explicit SelectionUtilsImpl(IPMUnknown* boss) : CPMUnknown<ISelectionUtils>(boss) {}
    ISelectionManager* QueryActiveSelection() const override { return host::selection::QueryActive(); }
    bool16 GetSelectedItems(IDataBase* db, UIDList* items) const override
    {
        const host::selection::State& s = host::selection::Current();
        if (!items || !db || s.db != db || s.items.empty())
            return false;
        *items = UIDList(db);
        for (UID uid : s.items)
            items->Append(uid);
        return true;
    }
};
CREATE_PMINTERFACE(SelectionUtilsImpl, kSelectionUtilsImpl);

}  // namespace

namespace host::edit {
std::vector<UID> DuplicateItems(IDataBase* db, const std::vector<std::pair<UID, UID>>& itemAndParent, PMReal dx,
                                PMReal dy)
{
    Duplicator dup(db, db);
    std::vector<UID> out;
    for (const auto& [item, parent] : itemAndParent)
        out.push_back(dup.Copy(item, parent));
    dup.Offset(dx, dy);
    return out;
}
}  // namespace host::edit

namespace host {
void DefineEditingClasses()
{
    using hostsdk::DefineClass;
    DefineClass({kDuplicateCmdBoss, kInvalidClass,
                 {{IID_ICOMMAND, kDuplicateCmdImpl}, {IID_IDUPLICATECMDDATA, kDuplicateCmdDataImpl}}});
    DefineClass({kUngroupCmdBoss, kInvalidClass, {{IID_ICOMMAND, kUngroupCmdImpl}}});
    DefineClass({kBringToFrontCmdBoss, kInvalidClass, {{IID_ICOMMAND, kBringToFrontCmdImpl}}});
    DefineClass({kSendToBackCmdBoss, kInvalidClass, {{IID_ICOMMAND, kSendToBackCmdImpl}}});
    DefineClass({kUtilsBoss, kInvalidClass, {{IID_IPAGEITEMUTILS, kPageItemUtilsImpl}}, true});
    DefineClass({kUtilsBoss, kInvalidClass, {{IID_ISELECTIONUTILS, kSelectionUtilsImpl}}, true});
}
}  // namespace host
