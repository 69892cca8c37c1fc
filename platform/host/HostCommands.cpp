// The host's commands: new frame, delete, group, replace text, set link
// path, new page, set bounds, apply text attributes, add and remove
// page-item adornments (the table commands are in TableModel.cpp). Their work is the model's building blocks
// (ModelSupport.h); a failure sets the global error code, and the command
// processor then puts the document back.
#include "HostCommands.h"
#include "PlacementSupport.h"

#include <algorithm>

#include "platform/sdk/CmdUtils.h"
#include "platform/sdk/Command.h"
#include "platform/sdk/ErrorUtils.h"
#include "platform/sdk/HostObject.h"
#include "platform/sdk/IClassIDData.h"
#include "platform/sdk/IGeometry.h"
#include "platform/sdk/IGraphicFrameData.h"
#include "platform/sdk/IHierarchy.h"
#include "platform/sdk/ILinkData.h"
#include "platform/sdk/IMasterSpreadList.h"
#include "platform/sdk/ISpreadCmdData.h"
#include "platform/sdk/ITextAttributes.h"
#include "platform/sdk/IPageItemAdornmentList.h"
#include "platform/sdk/ISpread.h"
#include "platform/sdk/ISpreadList.h"
#include "platform/sdk/ISubject.h"
#include "platform/sdk/ITextModel.h"
#include "platform/sdk/ITextStrands.h"
#include "platform/sdk/TextAttrUtils.h"
#include "platform/sdk/TextEditUtils.h"

namespace host {
// Turns edits of the document into commands and offers plain calls that build and process them. A
// call in host::cmds makes a command object, fills its fields or its item list and hands it to
// CmdUtils::ProcessCommand; DoExecute then edits the database through host::model or the objects'
// interfaces, and DoNotify tells the subjects. Results travel back through the command itself,
// either in its item list, which several commands replace with what they made, or in a field read
// after processing. The casts in Make hold only while DefineCommandClasses pairs a command class
// with the implementation expected for it, so the two must change together.
void DefineCommandClasses();
}

namespace {

using namespace host;

// Returns void so that a DoExecute can leave with return Fail(). It undoes nothing itself: what
// was changed before the call stays until the command processor puts the document back.
void Fail() { ErrorUtils::PMSetGlobalErrorCode(kFailure); }

void Announce(IDataBase* db, UID uid, ClassID change, PMIID protocol, void* by)
{
    host::cmds::AnnounceChange(db, uid, change, protocol, by);
}

// A page item: an object with a hierarchy below a spread layer.
bool IsPageItem(IDataBase* db, UID uid)
{
    // The null and validity tests come first because the object's class is read from the database
    // next.
    if (!db || !db->IsValidUID(uid))
        return false;
    const ClassID c = db->GetClass(uid);
    // Spreads, layers and pages have a hierarchy too, so they are ruled out by class. Otherwise a
    // page, which hangs below a spread layer, would pass the test at the end and could be deleted
    // or grouped like an item.
    if (c == kSpreadBoss || c == kMasterPagesBoss || c == kSpreadLayerBoss || c == kPageBoss)
        return false;
    InterfacePtr<IHierarchy> h(db, uid, IID_IHIERARCHY);
    // An item that does not hang below a spread layer has no layer UID; it then counts only if
    // place::IsLaidOut accepts it.
    return h && (h->GetLayerUID() != kInvalidUID || place::IsLaidOut(db, uid));
}

// Inputs are public fields that host::cmds::NewFrame fills before processing; the item list is
// output and holds the new frame after success. The text is used only for a text frame, the link
// only for a frame of another kind.
class NewFrameCmd : public Command {
public:
    explicit NewFrameCmd(IPMUnknown* boss) : Command(boss) {}
    IDataBase* db = nullptr;
    UID parent = kInvalidUID;
    PMRect bounds;
    model::FrameKind kind = model::FrameKind::Graphic;
    std::u16string text;
    std::string link;

protected:
    void DoExecute() override
    {
        // kInvalidUID comes back when the parent has no hierarchy or the frame's UID could not be
        // made, and both become a failure of the command.
        const UID frame = model::NewFrame(db, parent, bounds, kind, text, link);
        if (frame == kInvalidUID)
            return Fail();
        fItemList = UIDList(UIDRef(db, frame));
    }
    void DoNotify() override { Announce(db, db->GetRootUID(), kNewFrameCmdBoss, IID_IHIERARCHY, this); }
    PMString* CreateName() override { return new PMString("New Frame"); }
};
CREATE_PMINTERFACE(NewFrameCmd, kNewFrameCmdImpl);

// Works on its item list alone, in two passes. The first refuses the whole command if the list is
// empty or one entry is no page item, the second deletes. So a bad last entry is found before
// anything has been removed.
class DeleteCmd : public Command {
public:
    explicit DeleteCmd(IPMUnknown* boss) : Command(boss) {}

protected:
    void DoExecute() override
    {
        IDataBase* db = fItemList.GetDataBase();
        if (fItemList.IsEmpty())
            return Fail();
        for (UID uid : fItemList)
            if (!IsPageItem(db, uid))
                return Fail();
        for (UID uid : fItemList) {
            if (!db->IsValidUID(uid))   // an earlier entry may have held it
                continue;
            // An item anchored in text goes with its anchor character, which
            // takes the holder and the item with it.
            InterfacePtr<IHierarchy> h(db, uid, IID_IHIERARCHY);
            // The parent of an inline item is its holder, which knows the story and the character
            // index. An ordinary item has a parent without that interface, so story stays empty,
            // anchor is -1 and the text step is skipped.
            InterfacePtr<IOwnedItemHolder> holder(db, h ? h->GetParentUID() : kInvalidUID, IID_IOWNEDITEMHOLDER);
            InterfacePtr<ITextModel> story(db, holder ? holder->GetStoryUID() : kInvalidUID, IID_ITEXTMODEL);
            const int32 anchor = holder ? holder->GetTextIndex() : -1;
            // Both pointers are let go before the deletions below, which can delete the very
            // objects they refer to.
            h.reset();
            holder.reset();
            if (story && anchor >= 0)
                story->Delete(anchor, 1);
            // Deleting the anchor character may already have taken the item. An ordinary item is
            // still valid here and goes with its whole tree.
            if (db->IsValidUID(uid))
                model::DeleteItemTree(db, uid);
        }
    }
    void DoNotify() override
    {
        IDataBase* db = fItemList.GetDataBase();
        // Only the document root is told, since the deleted items have no subject left to announce
        // on. The list still names them, which is how the database is found.
        Announce(db, db->GetRootUID(), kDeleteCmdBoss, IID_IHIERARCHY, this);
    }
    PMString* CreateName() override { return new PMString("Delete"); }
};
CREATE_PMINTERFACE(DeleteCmd, kDeleteCmdImpl);

// The members must share one parent, and their stacking order is kept whatever the order of the
// list. The item list goes in with the members and comes out with the group alone; the group field
// holds the same UID for GroupItems.
class GroupCmd : public Command {
public:
    explicit GroupCmd(IPMUnknown* boss) : Command(boss) {}
    UID group = kInvalidUID;
    ClassID cls = kGroupItemBoss;   // or another page item that holds its members

protected:
    void DoExecute() override
    {
        IDataBase* db = fItemList.GetDataBase();
        if (fItemList.IsEmpty())
            return Fail();
        UID parent = kInvalidUID;
        std::vector<std::pair<int32, UID>> byZ;
        for (UID uid : fItemList) {
            InterfacePtr<IHierarchy> h(db, uid, IID_IHIERARCHY);
            // The first entry sets the parent and each later one must match it; for the first
            // there is nothing to compare, as parent is still kInvalidUID.
            if (!IsPageItem(db, uid) || !h || (parent != kInvalidUID && h->GetParentUID() != parent))
                return Fail();
            parent = h->GetParentUID();
            InterfacePtr<IHierarchy> p(h->QueryParent());
            byZ.emplace_back(p ? p->GetChildIndex(uid) : 0, uid);
        }
        // Sorting by child index puts the lowest item first. Adding the members in this order
        // gives them the same stacking inside the group, even if the list named the top item
        // first.
        std::sort(byZ.begin(), byZ.end());
        InterfacePtr<IHierarchy> p(db, parent, IID_IHIERARCHY);
        group = db->NewUID(cls);
        InterfacePtr<IHierarchy> g(db, group, IID_IHIERARCHY);
        if (!p || !g)
            return Fail();
        std::vector<UID> members;
        for (auto& [z, uid] : byZ)
            members.push_back(uid);
        // Read while the members still hang below their old parent; the group gets exactly this
        // rectangle at the end.
        const PMRect bounds = model::UnionBounds(db, members);
        // Of six children, members at 1, 3 and 4 give 4 - 3 + 1 = 2. The children from 0, 2 and 5
        // remain, and the group lands at 2, between the old 2 and the old 5.
        const int32 at = byZ.back().first - int32(byZ.size()) + 1;   // where the topmost was, once the others leave
        // AddChild takes each member out of its old parent first, so p's child list has shrunk by
        // the time the group is added. The position worked out above counts on that order.
        for (UID uid : members)
            g->AddChild(uid);
        // Clamped to 0 because AddChild reads a negative position as the end of the list.
        p->AddChild(group, std::max(0, at));
        if (InterfacePtr<IGeometry> geo{db, group, IID_IGEOMETRY})
            geo->SetBounds(bounds);
        fItemList = UIDList(UIDRef(db, group));
    }
    void DoNotify() override
    {
        IDataBase* db = fItemList.GetDataBase();
        Announce(db, db->GetRootUID(), kGroupCmdBoss, IID_IHIERARCHY, this);
    }
    PMString* CreateName() override { return new PMString("Group"); }
};
CREATE_PMINTERFACE(GroupCmd, kGroupCmdImpl);

// Typing, inserting and deleting are all one replace: a length of 0 inserts at start, and an empty
// text deletes the range. BuildReplaceTextCmd and host::cmds::ReplaceText fill the same fields.
class ReplaceTextCmd : public Command {
public:
    explicit ReplaceTextCmd(IPMUnknown* boss) : Command(boss) {}
    IDataBase* db = nullptr;
    UID story = kInvalidUID;
    int32 start = 0, length = 0;
    std::u16string text;

protected:
    void DoExecute() override
    {
        InterfacePtr<ITextModel> m(db, story, IID_ITEXTMODEL);
        // The range must end before the story's last character, so that one cannot be replaced.
        // With a total length of 6, start 5 and length 0 is accepted and puts text before the last
        // character, while start 4 and length 2 is refused because 6 is above 5.
        if (!m || start < 0 || length < 0 || start + length > m->TotalLength() - 1)
            return Fail();
        m->Replace(start, length, text);
    }
    void DoNotify() override
    {
        Announce(db, story, kReplaceTextCmdBoss, IID_ITEXTMODEL, this);
        Announce(db, db->GetRootUID(), kReplaceTextCmdBoss, IID_ITEXTMODEL, this);
    }
    PMString* CreateName() override { return new PMString("Typing"); }
};
CREATE_PMINTERFACE(ReplaceTextCmd, kReplaceTextCmdImpl);

// A frame that is not a text frame has three outcomes. An empty path deletes the content, a path
// for a filled frame changes the link of that content in place, and a path for an empty frame
// first makes a placed graphic as its child.
class SetLinkPathCmd : public Command {
public:
    explicit SetLinkPathCmd(IPMUnknown* boss) : Command(boss) {}
    IDataBase* db = nullptr;
    UID frame = kInvalidUID;
    std::string path;

protected:
    void DoExecute() override
    {
        InterfacePtr<IGraphicFrameData> f(db, frame, IID_IGRAPHICFRAMEDATA);
        InterfacePtr<IHierarchy> h(db, frame, IID_IHIERARCHY);
        if (!f || !h || f->IsTextFrame())
            return Fail();
        const UID content = f->GetContentUID();
        if (path.empty()) {
            // An empty path for a frame that is already empty changes nothing and still succeeds.
            if (content != kInvalidUID)
                model::DeleteItemTree(db, content);
            return;
        }
        UID graphic = content;
        if (graphic == kInvalidUID) {
            graphic = db->NewUID(kPlacedGraphicItemBoss);
            h->AddChild(graphic);
            InterfacePtr<IGeometry> fg(db, frame, IID_IGEOMETRY);
            InterfacePtr<IGeometry> gg(db, graphic, IID_IGEOMETRY);
            // Only a new graphic takes the frame's bounds; an existing one keeps its own when its
            // path changes.
            if (fg && gg)
                gg->SetBounds(fg->GetBounds());
        }
        InterfacePtr<ILinkData> link(db, graphic, IID_ILINKDATA);
        // Content of another kind, which carries no link data, ends here as a failure.
        if (!link)
            return Fail();
        link->SetPath(path);
    }
    void DoNotify() override { Announce(db, db->GetRootUID(), kSetLinkPathCmdBoss, IID_ILINKDATA, this); }
    PMString* CreateName() override { return new PMString("Place"); }
};
CREATE_PMINTERFACE(SetLinkPathCmd, kSetLinkPathCmdImpl);

// There are three ways in. A db set by the caller, as NewPage does, rules out the other two.
// Without it, a page count in the command's own data asks for a new spread, and failing that an
// item list of one entry names the spread that gets the page.
class NewPageCmd : public Command {
public:
    explicit NewPageCmd(IPMUnknown* boss) : Command(boss) {}
    IDataBase* db = nullptr;
    UID into = kInvalidUID;   // a spread of the document: the page goes at its end
    UID page = kInvalidUID;

protected:
    void DoExecute() override
    {
        InterfacePtr<INewPageCmdData> pagesData(this, IID_INEWPAGECMDDATA);
        if (!db && pagesData && pagesData->GetCount() > 0)
            return NewSpreadOfPages(pagesData.get());
        // A plug-in names the spread by the item list: the page goes at its end.
        if (!db && fItemList.GetDataBase() && fItemList.Length() == 1) {
            db = fItemList.GetDataBase();
            into = fItemList[0];
        }
        const UID doc = db ? db->GetRootUID() : kInvalidUID;
        InterfacePtr<ISpreadList> spreads(db, doc, IID_ISPREADLIST);
        // A target must stand in the spread list, so a master spread is refused. kInvalidUID asks
        // for a new spread at the end and needs no such test.
        if (!spreads || (into != kInvalidUID && spreads->GetSpreadIndex(into) < 0))
            return Fail();
        // The size of the neighbouring page, else a letter page.
        PMRect size(0, 0, 612, 792);
        if (spreads->GetSpreadCount() > 0) {
            // The neighbour is the last page of the target spread or, when a new spread is made,
            // of the document's last spread. A spread without pages leaves the default size in
            // place.
            InterfacePtr<ISpread> last(db, into != kInvalidUID ? into : spreads->GetNthSpreadUID(spreads->GetSpreadCount() - 1),
                                       IID_ISPREAD);
            if (last && last->GetNumPages() > 0)
                if (InterfacePtr<IGeometry> g{db, last->GetNthPageUID(last->GetNumPages() - 1), IID_IGEOMETRY})
                    size = g->GetBounds();
        }
        InterfacePtr<IMasterSpreadList> masters(db, doc, IID_IMASTERSPREADLIST);
        // In a document without master spreads the page is based on none.
        const UID master = masters && masters->GetMasterSpreadCount() > 0 ? masters->GetNthMasterSpreadUID(0) : kInvalidUID;
        if (into != kInvalidUID) {
            page = model::AddPageToSpread(db, into, size.Width(), size.Height(), master);
            if (page == kInvalidUID)
                return Fail();
            fItemList = UIDList(UIDRef(db, page));
            return;
        }
        const UID spread = model::NewSpread(db, kSpreadBoss, 1, size.Width(), size.Height(), master);
        InterfacePtr<ISpread> s(db, spread, IID_ISPREAD);
        if (!s)
            return Fail();
        // NewSpread only builds the spread; inserting it into the list is what brings its page
        // into the document's page order.
        spreads->InsertSpread(spread);
        page = s->GetNthPageUID(0);
        fItemList = UIDList(UIDRef(db, page));
    }
    // count pages of one size in a new spread at the position (-1: the
    // end), based on the master of the index in IID_INEWPAGEMASTERDATA.
    void NewSpreadOfPages(INewPageCmdData* data)
    {
        db = data->GetDocument().db;
        InterfacePtr<ISpreadList> spreads(db, db ? db->GetRootUID() : kInvalidUID, IID_ISPREADLIST);
        // Asked of the object that holds the spread list, the document root, which carries the
        // master list as well.
        InterfacePtr<IMasterSpreadList> masters(spreads, IID_IMASTERSPREADLIST);
        InterfacePtr<IIntData> masterIndex(this, IID_INEWPAGEMASTERDATA);
        const PMRect size = data->GetSize();
        const int32 at = data->GetPosition();
        // The data is checked before the first object is made: at most 100 pages, a size above
        // zero and a position from -1 to the spread count. With three spreads that allows -1 to 3,
        // and both -1 and 3 append.
        if (!spreads || !masters || data->GetCount() > 100 || size.Width() <= 0 || size.Height() <= 0 ||
            at < -1 || at > spreads->GetSpreadCount())
            return Fail();
        const int32 m = masterIndex ? masterIndex->GetInt() : -1;
        // An index out of range, or no index data at all, means pages without a master and is no
        // failure.
        const UID master = m >= 0 && m < masters->GetMasterSpreadCount() ? masters->GetNthMasterSpreadUID(m) : kInvalidUID;
        const UID spread = model::NewSpread(db, kSpreadBoss, data->GetCount(), size.Width(), size.Height(), master);
        InterfacePtr<ISpread> s(db, spread, IID_ISPREAD);
        if (!s)
            return Fail();
        spreads->InsertSpread(spread, at);
        // The new pages, not the spread, are the result here, in page order. The page field stays
        // kInvalidUID on this way, so callers have to read the list.
        fItemList = UIDList(db);
        for (int32 p = 0; p < s->GetNumPages(); ++p)
            fItemList.Append(s->GetNthPageUID(p));
    }
    void DoNotify() override { Announce(db, db->GetRootUID(), kNewPageCmdBoss, IID_IHIERARCHY, this); }
    PMString* CreateName() override { return new PMString("New Page"); }
};
CREATE_PMINTERFACE(NewPageCmd, kNewPageCmdImpl);

// One rectangle in spread coordinates goes to each item of the list: two listed items end up
// covering the same place, not scaled side by side.
class SetBoundsCmd : public Command {
public:
    explicit SetBoundsCmd(IPMUnknown* boss) : Command(boss) {}
    PMRect bounds;

protected:
    void DoExecute() override
    {
        IDataBase* db = fItemList.GetDataBase();
        if (fItemList.IsEmpty())
            return Fail();
        for (UID uid : fItemList) {
            InterfacePtr<IGeometry> g(db, uid, IID_IGEOMETRY);
            if (!g || !IsPageItem(db, uid))
                return Fail();
            g->SetBounds(bounds);
            // A frame's content follows it.
            if (InterfacePtr<IGraphicFrameData> f{db, uid, IID_IGRAPHICFRAMEDATA})
                if (InterfacePtr<IGeometry> c{db, f->GetContentUID(), IID_IGEOMETRY})
                    c->SetBounds(bounds);
        }
    }
    void DoNotify() override
    {
        IDataBase* db = fItemList.GetDataBase();
        Announce(db, db->GetRootUID(), kSetBoundsCmdBoss, IID_IGEOMETRY, this);
    }
    PMString* CreateName() override { return new PMString("Resize"); }
};
CREATE_PMINTERFACE(SetBoundsCmd, kSetBoundsCmdImpl);

// strand picks which attribute runs are edited, character or paragraph, and another strand class
// fails. removeAll extends the remove list with the classes found on that strand, so the caller
// need not know them.
class ApplyTextAttrCmd : public Command {
public:
    explicit ApplyTextAttrCmd(IPMUnknown* boss) : Command(boss) {}
    UIDRef story;
    int32 start = 0, length = 0;
    std::vector<TextAttribute> apply;
    std::vector<ClassID> remove;
    ClassID strand = kCharAttrStrandBoss;
    bool removeAll = false;

protected:
    void DoExecute() override
    {
        InterfacePtr<ITextModel> text(story, IID_ITEXTMODEL);
        if (!text || (strand != kCharAttrStrandBoss && strand != kParaAttrStrandBoss))
            return Fail();
        if (removeAll) {
            // Classes are gathered from the runs of the whole story, each once, but removed only
            // within start and length. They are collected before the removal so that the runs do
            // not change while they are walked.
            std::vector<ClassID> all;
            for (int32 r = 0; r < text->GetStrandRunCount(strand); ++r)
                for (const TextAttribute& a : text->GetStrandRun(strand, r).attributes)
                    if (std::find(all.begin(), all.end(), a.cls) == all.end())
                        all.push_back(a.cls);
            remove.insert(remove.end(), all.begin(), all.end());
        }
        // Removing comes before applying, so a class named in both lists ends up with the value
        // from apply.
        for (ClassID cls : remove)
            text->RemoveStrandAttribute(strand, start, length, cls);
        for (const TextAttribute& a : apply)
            text->ApplyStrandAttribute(strand, start, length, a);
    }
    void DoNotify() override
    {
        Announce(story.db, story.uid, kApplyTextAttrCmdBoss, IID_ITEXTMODEL, this);
        Announce(story.db, story.db->GetRootUID(), kApplyTextAttrCmdBoss, IID_ITEXTMODEL, this);
    }
    PMString* CreateName() override
    {
        return new PMString(strand == kParaAttrStrandBoss ? "Paragraph Attributes" : "Character Attributes");
    }
};
CREATE_PMINTERFACE(ApplyTextAttrCmd, kApplyTextAttrCmdImpl);

// Carries one class from the caller to an adornment command as part of the command's own object.
// Until Set is called it holds kInvalidClass, which AdornmentCmd refuses.
class ClassIDDataImpl : public CPMUnknown<IClassIDData> {
public:
    explicit ClassIDDataImpl(IPMUnknown* boss) : CPMUnknown<IClassIDData>(boss) {}
    void Set(ClassID cls) override { fClass = cls; }
    ClassID GetClassID() const override { return fClass; }

private:
    ClassID fClass = kInvalidClass;
};
CREATE_PMINTERFACE(ClassIDDataImpl, kClassIDDataImpl);

// Adds (or removes) the adornment class of its data to every page item of
// its list; an item without an adornment list fails the command.
template <bool kAdd>
class AdornmentCmd : public Command {
public:
    explicit AdornmentCmd(IPMUnknown* boss) : Command(boss) {}

protected:
    void DoExecute() override
    {
        InterfacePtr<IClassIDData> data(this, IID_ICLASSIDDATA);
        IDataBase* db = fItemList.GetDataBase();
        if (!data || data->GetClassID() == kInvalidClass || fItemList.IsEmpty())
            return Fail();
        for (UID uid : fItemList) {
            InterfacePtr<IPageItemAdornmentList> list(db, uid, IID_IPAGEITEMADORNMENTLIST);
            if (!list)
                return Fail();
            // Repeats do no harm with PageItemAdornmentListImpl: it ignores adding a class it
            // already has and removing one it does not have.
            if (kAdd)
                list->AddAdornment(data->GetClassID());
            else
                list->RemoveAdornment(data->GetClassID());
        }
    }
    void DoNotify() override
    {
        IDataBase* db = fItemList.GetDataBase();
        const ClassID change = kAdd ? kAddPageItemAdornmentCmdBoss : kRemovePageItemAdornmentCmdBoss;
        // Each item's subject hears of its own change, and the document's subject then hears once
        // for the whole list.
        for (UID uid : fItemList)
            Announce(db, uid, change, IID_IPAGEITEMADORNMENTLIST, this);
        Announce(db, db->GetRootUID(), change, IID_IPAGEITEMADORNMENTLIST, this);
    }
    PMString* CreateName() override { return new PMString(kAdd ? "Add Adornment" : "Remove Adornment"); }
};
using AddAdornmentCmd = AdornmentCmd<true>;
using RemoveAdornmentCmd = AdornmentCmd<false>;
CREATE_PMINTERFACE(AddAdornmentCmd, kAddPageItemAdornmentCmdImpl);
CREATE_PMINTERFACE(RemoveAdornmentCmd, kRemovePageItemAdornmentCmdImpl);

// Creates a command by its class and also gives back its C++ object, so that callers can fill the
// fields of the concrete type. The cast is unchecked: it is right only while cls is registered
// with C as its IID_ICOMMAND implementation. If no command could be made, *impl is null, and that
// is what callers test.
template <class C>
InterfacePtr<ICommand> Make(ClassID cls, C** impl)
{
    InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(cls));
    *impl = cmd ? static_cast<C*>(cmd.get()) : nullptr;
    return cmd;
}

}  // namespace

namespace host::cmds {

// A null database or an object without a subject is passed over silently, so a command can
// announce on a UID without asking first whether it has a subject.
void AnnounceChange(IDataBase* db, UID uid, ClassID change, PMIID protocol, void* by)
{
    if (!db)
        return;
    InterfacePtr<ISubject> s(db, uid, IID_ISUBJECT);
    if (s)
        s->Change(change, protocol, by);
}

}  // namespace host::cmds

namespace host::cmds {

ErrorCode NewFrame(IDataBase* db, UID parent, const PMRect& bounds, model::FrameKind kind, const std::u16string& text,
                   const std::string& linkPath, UID* frame)
{
    NewFrameCmd* c = nullptr;
    InterfacePtr<ICommand> cmd = Make(kNewFrameCmdBoss, &c);
    if (!c)
        return kFailure;
    c->db = db;
    c->parent = parent;
    c->bounds = bounds;
    c->kind = kind;
    c->text = text;
    c->link = linkPath;
    const ErrorCode err = CmdUtils::ProcessCommand(cmd);
    // The command has replaced its item list with the new frame, so entry 0 is the result. After a
    // failure the caller gets kInvalidUID, not the UID of a frame that was taken back.
    if (frame)
        *frame = err == kSuccess && !cmd->GetItemList()->IsEmpty() ? cmd->GetItemList()->At(0) : kInvalidUID;
    return err;
}

// Needs no typed pointer, unlike most calls here, because the item list is the command's whole
// input.
ErrorCode DeleteItems(const UIDList& items)
{
    InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kDeleteCmdBoss));
    if (!cmd)
        return kFailure;
    cmd->SetItemList(items);
    return CmdUtils::ProcessCommand(cmd);
}

ErrorCode GroupItems(const UIDList& items, UID* group, ClassID cls)
{
    GroupCmd* c = nullptr;
    InterfacePtr<ICommand> cmd = Make(kGroupCmdBoss, &c);
    if (!c)
        return kFailure;
    c->cls = cls;
    cmd->SetItemList(items);
    const ErrorCode err = CmdUtils::ProcessCommand(cmd);
    // c points into the object that cmd holds, so its fields can be read only while cmd is alive.
    if (group)
        *group = err == kSuccess ? c->group : kInvalidUID;
    return err;
}

ErrorCode ReplaceText(IDataBase* db, UID story, int32 start, int32 length, const std::u16string& text)
{
    ReplaceTextCmd* c = nullptr;
    InterfacePtr<ICommand> cmd = Make(kReplaceTextCmdBoss, &c);
    if (!c)
        return kFailure;
    c->db = db;
    c->story = story;
    c->start = start;
    c->length = length;
    c->text = text;
    return CmdUtils::ProcessCommand(cmd);
}

ErrorCode SetLinkPath(IDataBase* db, UID frame, const std::string& path)
{
    SetLinkPathCmd* c = nullptr;
    InterfacePtr<ICommand> cmd = Make(kSetLinkPathCmdBoss, &c);
    if (!c)
        return kFailure;
    c->db = db;
    c->frame = frame;
    c->path = path;
    return CmdUtils::ProcessCommand(cmd);
}

ErrorCode NewPage(IDataBase* db, UID* page, UID intoSpread)
{
    NewPageCmd* c = nullptr;
    InterfacePtr<ICommand> cmd = Make(kNewPageCmdBoss, &c);
    if (!c)
        return kFailure;
    // Setting db keeps NewPageCmd off its two other ways in, which it tries only while db is null.
    c->db = db;
    c->into = intoSpread;
    const ErrorCode err = CmdUtils::ProcessCommand(cmd);
    if (page)
        *page = err == kSuccess ? c->page : kInvalidUID;
    return err;
}

ErrorCode SetBounds(const UIDList& items, const PMRect& bounds)
{
    SetBoundsCmd* c = nullptr;
    InterfacePtr<ICommand> cmd = Make(kSetBoundsCmdBoss, &c);
    if (!c)
        return kFailure;
    cmd->SetItemList(items);
    c->bounds = bounds;
    return CmdUtils::ProcessCommand(cmd);
}

ErrorCode ApplyTextAttributes(const UIDRef& story, int32 start, int32 length, const AttributeBossList& apply,
                              const std::vector<ClassID>& remove)
{
    // The InterfacePtr takes over the reference that the builder gave up with forget().
    InterfacePtr<ICommand> cmd(TextAttrUtils::BuildApplyTextAttrCmd(story, start, length, apply, remove));
    return cmd ? CmdUtils::ProcessCommand(cmd) : kFailure;
}

ErrorCode SetAdornment(const UIDList& items, ClassID adornment, bool add)
{
    InterfacePtr<ICommand> cmd(
        CmdUtils::CreateCommand(add ? kAddPageItemAdornmentCmdBoss : kRemovePageItemAdornmentCmdBoss));
    InterfacePtr<IClassIDData> data(cmd, IID_ICLASSIDDATA);
    if (!cmd || !data)
        return kFailure;
    data->Set(adornment);
    cmd->SetItemList(items);
    return CmdUtils::ProcessCommand(cmd);
}

}  // namespace host::cmds

// Only builds: the document stays as it is until the caller processes the command. The caller
// receives the reference and must release it; null means the command could not be created.
ICommand* TextAttrUtils::BuildApplyTextAttrCmd(const UIDRef& story, int32 start, int32 length,
                                               const AttributeBossList& apply, const std::vector<ClassID>& remove,
                                               ClassID strand, bool16 removeAll)
{
    ApplyTextAttrCmd* c = nullptr;
    InterfacePtr<ICommand> cmd = Make(kApplyTextAttrCmdBoss, &c);
    if (!c)
        return nullptr;
    c->story = story;
    c->start = start;
    c->length = length;
    c->apply = apply.Streamed();
    c->remove = remove;
    c->strand = strand;
    c->removeAll = removeAll != 0;
    return cmd.forget();
}

namespace host {

// Ties each command class to the implementation ID that CREATE_PMINTERFACE gave its C++ class
// above. A command made through Make needs its entry here, with the very class that the call names
// as its type.
void DefineCommandClasses()
{
    const std::pair<ClassID, ImplementationID> commands[] = {
        {kNewFrameCmdBoss, kNewFrameCmdImpl}, {kDeleteCmdBoss, kDeleteCmdImpl},
        {kGroupCmdBoss, kGroupCmdImpl},       {kReplaceTextCmdBoss, kReplaceTextCmdImpl},
        {kSetLinkPathCmdBoss, kSetLinkPathCmdImpl}, {kNewPageCmdBoss, kNewPageCmdImpl},
        {kSetBoundsCmdBoss, kSetBoundsCmdImpl},
    };
    for (const auto& [cls, impl] : commands)
        hostsdk::DefineClass({cls, kInvalidClass, {{IID_ICOMMAND, impl}}});
    // Adds two data interfaces to the class that the loop above has just given its command.
    // NewPageCmd looks both up on its own object, so they have to sit on this class.
    hostsdk::DefineClass({kNewPageCmdBoss, kInvalidClass,
                          {{IID_INEWPAGECMDDATA, kNewPageCmdDataImpl}, {IID_INEWPAGEMASTERDATA, kIntDataImpl}}, true});
    hostsdk::DefineClass({kApplyTextAttrCmdBoss, kInvalidClass, {{IID_ICOMMAND, kApplyTextAttrCmdImpl}}});
    hostsdk::DefineClass({kAddPageItemAdornmentCmdBoss, kInvalidClass,
                          {{IID_ICOMMAND, kAddPageItemAdornmentCmdImpl}, {IID_ICLASSIDDATA, kClassIDDataImpl}}});
    hostsdk::DefineClass({kRemovePageItemAdornmentCmdBoss, kInvalidClass,
                          {{IID_ICOMMAND, kRemovePageItemAdornmentCmdImpl}, {IID_ICLASSIDDATA, kClassIDDataImpl}}});
}

}  // namespace host

// The range is not checked here but in DoExecute, so it is measured against the story as it is
// when the command is processed, not when it is built.
ICommand* TextEditUtils::BuildReplaceTextCmd(const UIDRef& story, int32 start, int32 length, const WideString& text)
{
    ReplaceTextCmd* c = nullptr;
    InterfacePtr<ICommand> cmd = Make(kReplaceTextCmdBoss, &c);
    if (!c)
        return nullptr;
    c->db = story.db;
    c->story = story.uid;
    c->start = start;
    c->length = length;
    c->text = text.GetUTF16();
    return cmd.forget();
}
