// Anchored objects: the anchor settings of an owned-item holder, the
// place-inline command that anchors an existing page item at a U+FFFC
// character, the command that changes anchor settings, and the utility that
// tells where an item is anchored (see platform/sdk/IAnchoredObject.h).
//
// Whether a holder's item is inline or anchored is the holder's own flag
// (OwnedItems.cpp), which composition reads; the settings keep the rest,
// including which non-inline position an anchored item takes, so that the
// two never disagree.
#include "GraphicsModel.h"
#include "ModelSupport.h"
#include "PlacementSupport.h"
#include "TextModelSupport.h"

#include <algorithm>

#include "platform/sdk/CmdUtils.h"
#include "platform/sdk/Command.h"
#include "platform/sdk/HostObject.h"
#include "platform/sdk/IAnchoredObject.h"
#include "platform/sdk/IHierarchy.h"
#include "platform/sdk/IPathTextData.h"
#include "platform/sdk/ITextFrameColumn.h"
#include "platform/sdk/ITextModel.h"
#include "platform/sdk/ITextStrands.h"

namespace {

using host::FieldIO;
using host::place::Announce;
using host::place::Fail;
using Settings = AnchoredObjectSettings;

// Keeps the anchor settings of owned-item holders, anchors existing items in text and tells where
// an item is anchored. The utility makes commands and fills their data objects; running a command
// checks the request and then changes the model. HolderOf ties an item to its holder for the
// commands and the utility alike. A settings object on the holder stores the values but takes
// inline or anchored from the holder's own flag, and writing settings updates both. Settings are
// clamped when they enter a command's data and again when they reach the holder.
Settings Clamped(Settings s)
{
    // Out-of-range values move to the nearest end instead of being refused: an anchorPoint of 12
    // becomes 8 and -3 becomes 0. Offsets and spacing pass unchanged.
    s.position = Settings::Position(std::clamp<int32>(s.position, Settings::kInline, Settings::kAnchored));
    s.alignment = Settings::Alignment(std::clamp<int32>(s.alignment, Settings::kAlignLeft, Settings::kAlignRight));
    s.anchorPoint = std::clamp<int32>(s.anchorPoint, 0, 8);
    s.lockPosition = s.lockPosition ? 1 : 0;
    return s;
}

struct AnchorState {
    int32 anchoredPosition = Settings::kAnchored;   // the position when the holder is anchored
    int32 alignment = Settings::kAlignLeft;
    int32 anchorPoint = 0;
    PMReal xOffset = 0, yOffset = 0, spaceBefore = 0, spaceAfter = 0;
    bool lockPosition = false;
    void Fields(FieldIO& io)
    {
        io.Int32("anchoredPosition", anchoredPosition);
        io.Int32("alignment", alignment);
        io.Int32("anchorPoint", anchorPoint);
        io.Real("xOffset", xOffset);
        io.Real("yOffset", yOffset);
        io.Real("spaceBefore", spaceBefore);
        io.Real("spaceAfter", spaceAfter);
        io.Bool("lockPosition", lockPosition);
    }
    bool operator==(const AnchorState&) const = default;
};

class AnchoredObjectDataImpl : public host::PersistentImpl<IAnchoredObjectData, AnchorState> {
public:
    using PersistentImpl::PersistentImpl;
    Settings Get() const override
    {
        InterfacePtr<IOwnedItemHolder> holder(this, IID_IOWNEDITEMHOLDER);
        Settings s;
        // The stored position counts only while the holder's flag says anchored. With kAnchored
        // stored and the flag off the answer is kInline, as it is when the object has no holder
        // interface.
        s.position = holder && holder->IsAnchored() ? Settings::Position(fState.anchoredPosition) : Settings::kInline;
        s.alignment = Settings::Alignment(fState.alignment);
        s.anchorPoint = fState.anchorPoint;
        s.xOffset = fState.xOffset;
        s.yOffset = fState.yOffset;
        s.spaceBefore = fState.spaceBefore;
        s.spaceAfter = fState.spaceAfter;
        s.lockPosition = fState.lockPosition;
        return s;
    }
    void Set(const Settings& given) override
    {
        const Settings s = Clamped(given);
        AnchorState next = fState;
        // Going inline leaves the stored position as it was, so it shows again if the holder's
        // flag is later turned on from elsewhere.
        if (s.position != Settings::kInline)
            next.anchoredPosition = s.position;
        next.alignment = s.alignment;
        next.anchorPoint = s.anchorPoint;
        next.xOffset = s.xOffset;
        next.yOffset = s.yOffset;
        next.spaceBefore = s.spaceBefore;
        next.spaceAfter = s.spaceAfter;
        next.lockPosition = s.lockPosition != 0;
        // This is the two-argument Set of PersistentImpl, which the override would hide without
        // the using declaration below.
        Set(fState, next);
        // Without this the values would change but Get would go on reporting the old inline or
        // anchored state.
        host::text::SetHolderAnchored(DB(), Self(), s.position != Settings::kInline);
    }

private:
    using PersistentImpl::Set;
};
CREATE_PERSIST_PMINTERFACE(AnchoredObjectDataImpl, kAnchoredObjectDataImpl);
host::FieldCodecRegistration gAnchorCodec(kAnchoredObjectDataImpl, host::MakeFieldCodec<AnchorState>("anchorSettings"));

// The settings a set-settings command carries.
class AnchoredObjectCmdData : public CPMUnknown<IAnchoredObjectData> {
public:
    explicit AnchoredObjectCmdData(IPMUnknown* boss) : CPMUnknown<IAnchoredObjectData>(boss) {}
    Settings Get() const override { return fSettings; }
    void Set(const Settings& s) override { fSettings = Clamped(s); }

private:
    Settings fSettings;
};
CREATE_PMINTERFACE(AnchoredObjectCmdData, kAnchoredObjectCmdDataImpl);

// The holder whose first child is the item; kInvalidUID when it has none.
UID HolderOf(IDataBase* db, UID item)
{
    InterfacePtr<IHierarchy> h(db, item, IID_IHIERARCHY);
    const UID parent = h ? h->GetParentUID() : kInvalidUID;
    InterfacePtr<IOwnedItemHolder> holder(db, parent, IID_IOWNEDITEMHOLDER);
    // Having a parent is not enough: the parent must offer the holder interface and name this very
    // item as the one it holds.
    return holder && holder->GetItemUID() == item ? parent : kInvalidUID;
}

// Keeps the request unchecked; PlaceInlineCmd accepts only an empty range, start equal to end,
// where start is the index of the character that is to hold the item.
class PlaceInlineCmdData : public CPMUnknown<IPlaceInlineCmdData> {
public:
    explicit PlaceInlineCmdData(IPMUnknown* boss) : CPMUnknown<IPlaceInlineCmdData>(boss) {}
    void Set(const UIDRef& story, int32 start, int32 end, UID item) override
    {
        fStory = story;
        fStart = start;
        fEnd = end;
        fItem = item;
    }
    UIDRef GetStory() const override { return fStory; }
    int32 GetStart() const override { return fStart; }
    int32 GetEnd() const override { return fEnd; }
    UID GetItem() const override { return fItem; }

private:
    UIDRef fStory;
    int32 fStart = 0, fEnd = 0;
    UID fItem = kInvalidUID;
};
CREATE_PMINTERFACE(PlaceInlineCmdData, kPlaceInlineCmdDataImpl);

// The item may not hold a frame of the story: it would end up inside itself.
bool HoldsColumnOf(IDataBase* db, UID item, const ITextModel* story)
{
    for (int32 c = 0; c < story->GetColumnCount(); ++c) {
        UID up = story->GetNthColumnUID(c);
        // Climbs from the column through its parents, the column itself included, so a group
        // around the frame is found as well as the frame. The guard ends the climb if the parent
        // links ever form a loop.
        for (int guard = 0; up != kInvalidUID && guard < 10000; ++guard) {
            if (up == item)
                return true;
            InterfacePtr<IHierarchy> h(db, up, IID_IHIERARCHY);
            up = h ? h->GetParentUID() : kInvalidUID;
        }
    }
    return false;
}

class PlaceInlineCmd : public Command {
public:
    explicit PlaceInlineCmd(IPMUnknown* boss) : Command(boss) {}

protected:
    void DoExecute() override
    {
        InterfacePtr<IPlaceInlineCmdData> data(this, IID_IPLACEINLINECMDDATA);
        if (!data)
            return Fail();
        fStory = data->GetStory();
        IDataBase* db = fStory.db;
        const int32 index = data->GetStart();
        const UID item = data->GetItem();
        InterfacePtr<ITextModel> m(fStory, IID_ITEXTMODEL);
        InterfacePtr<IHierarchy> h(db, item, IID_IHIERARCHY);
        // The order matters: the text is read only once the model exists and the index is in
        // range. The story's last character is excluded, so with a length of 6 the highest index
        // is 4. The character must already be in the text; the command does not insert it.
        if (!m || !h || data->GetEnd() != index || index < 0 || index >= m->TotalLength() - 1 ||
            m->GetText(index, 1) != std::u16string(1, host::text::kOwnedItemChar))
            return Fail();
        for (int32 i = 0; i < m->GetOwnedItemCount(); ++i)
            if (m->GetNthOwnedItem(i).index == index)
                return Fail();   // the character holds an item already
        const ClassID cls = db->GetClass(item);
        // Refuses spreads, pages and the other structural classes listed, holders themselves, an
        // item that a holder has already, and one that contains a column of the story it would go
        // into.
        if (cls == kSpreadBoss || cls == kMasterPagesBoss || cls == kSpreadLayerBoss || cls == kPageBoss ||
            cls == kInlineBoss || cls == kMultiColumnItemBoss || HolderOf(db, item) != kInvalidUID ||
            HoldsColumnOf(db, item, m))
            return Fail();
        // Made only after the checks above, so a request refused by them leaves no unused holder
        // behind.
        const UID holder = db->NewUID(kInlineBoss);
        InterfacePtr<IHierarchy> hh(db, holder, IID_IHIERARCHY);
        if (!hh || !m->AddOwnedItem(index, holder))
            return Fail();
        host::text::SetHolderStory(db, holder, fStory.uid);
        hh->AddChild(item);
        UIDList list(UIDRef(db, holder));
        list.Append(item);
        fItemList = list;
    }
    void DoNotify() override
    {
        for (UID uid : {fStory.uid, fStory.db->GetRootUID()})
            Announce(fStory.db, uid, kPlaceInlineCmdBoss, IID_ITEXTMODEL, this);
    }
    PMString* CreateName() override { return new PMString("Place Inline"); }

private:
    UIDRef fStory;
};
CREATE_PMINTERFACE(PlaceInlineCmd, kPlaceInlineCmdImpl);

// Item list: anchored items or their holders; each holder takes the data's settings.
class SetAnchoredObjectDataCmd : public Command {
public:
    explicit SetAnchoredObjectDataCmd(IPMUnknown* boss) : Command(boss) {}

protected:
    void DoExecute() override
    {
        IDataBase* db = fItemList.GetDataBase();
        InterfacePtr<IAnchoredObjectData> data(this, IID_IANCHOREDOBJECTDATA);
        if (!db || !data || fItemList.IsEmpty())
            return Fail();
        // All entries are resolved before any is changed, so one entry without a holder fails the
        // command with nothing set.
        std::vector<UID> holders;
        for (UID uid : fItemList) {
            // A holder's own UID is taken as it is; others are looked up as items. A list naming
            // both an item and its holder sets that holder twice to the same values.
            const UID holder = db->IsValidUID(uid) && db->GetClass(uid) == kInlineBoss ? uid : HolderOf(db, uid);
            if (holder == kInvalidUID)
                return Fail();
            holders.push_back(holder);
        }
        for (UID holder : holders) {
            InterfacePtr<IAnchoredObjectData> s(db, holder, IID_IANCHOREDOBJECTDATA);
            if (!s)
                return Fail();
            // Set also updates the holder's inline flag, so this command can turn an inline item
            // into an anchored one and back.
            s->Set(data->Get());
        }
    }
    void DoNotify() override
    {
        IDataBase* db = fItemList.GetDataBase();
        Announce(db, db->GetRootUID(), kSetAnchoredObjectDataCmdBoss, IID_IANCHOREDOBJECTDATA, this);
    }
    PMString* CreateName() override { return new PMString("Anchored Object Options"); }
};
CREATE_PMINTERFACE(SetAnchoredObjectDataCmd, kSetAnchoredObjectDataCmdImpl);

class AnchoredObjectUtilsImpl : public CPMUnknown<IAnchoredObjectUtils> {
public:
    explicit AnchoredObjectUtilsImpl(IPMUnknown* boss) : CPMUnknown<IAnchoredObjectUtils>(boss) {}
    bool16 GetAnchor(const UIDRef& item, UIDRef* holdingFrame, int32* textIndex) const override
    {
        // Both outputs are optional and are reset first, so on failure the caller finds an empty
        // reference and -1.
        if (holdingFrame)
            *holdingFrame = UIDRef();
        if (textIndex)
            *textIndex = -1;
        IDataBase* db = item.db;
        // The way leads from item to holder to story to model; a break at one step passes
        // kInvalidUID on, and the check of m and index below ends it.
        InterfacePtr<IOwnedItemHolder> holder(db, db ? HolderOf(db, item.uid) : kInvalidUID, IID_IOWNEDITEMHOLDER);
        InterfacePtr<ITextModel> m(db, holder ? holder->GetStoryUID() : kInvalidUID, IID_ITEXTMODEL);
        const int32 index = holder ? holder->GetTextIndex() : -1;
        if (!m || index < 0)
            return 0;
        if (textIndex)
            *textIndex = index;
        // The answer is still 1 for a story without frames; the reference then holds the database
        // and kInvalidUID.
        if (holdingFrame)
            *holdingFrame = UIDRef(db, FrameShowing(db, m, index));
        return 1;
    }
    UIDRef GetHolder(const UIDRef& item) const override
    {
        const UID holder = item.db ? HolderOf(item.db, item.uid) : kInvalidUID;
        return holder == kInvalidUID ? UIDRef() : UIDRef(item.db, holder);
    }
    bool16 GetSettings(const UIDRef& item, Settings* out) const override
    {
        InterfacePtr<IAnchoredObjectData> s(GetHolder(item), IID_IANCHOREDOBJECTDATA);
        if (!s)
            return 0;
        // A null out turns the call into a test of whether the item has anchor settings.
        if (out)
            *out = s->Get();
        return 1;
    }
    ICommand* QueryPlaceInlineCmd(const UIDRef& story, int32 textIndex, UID item) const override
    {
        // Only the story is checked here; the index, the character and the item are checked when
        // the command runs.
        if (!InterfacePtr<ITextModel>(story, IID_ITEXTMODEL))
            return nullptr;
        InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kPlaceInlineCmdBoss));
        InterfacePtr<IPlaceInlineCmdData> data(cmd, IID_IPLACEINLINECMDDATA);
        if (!data)
            return nullptr;
        data->Set(story, textIndex, textIndex, item);
        return cmd.forget();
    }
    ICommand* QuerySetSettingsCmd(const UIDList& items, const Settings& settings) const override
    {
        if (items.IsEmpty())
            return nullptr;
        InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kSetAnchoredObjectDataCmdBoss));
        InterfacePtr<IAnchoredObjectData> data(cmd, IID_IANCHOREDOBJECTDATA);
        if (!data)
            return nullptr;
        data->Set(settings);
        cmd->SetItemList(items);
        return cmd.forget();
    }

private:
    // The frame whose column shows the character; the last frame when it is
    // overset; none when the story has no frame.
    static UID FrameShowing(IDataBase* db, const ITextModel* m, int32 index)
    {
        UID last = kInvalidUID;
        for (int32 c = 0; c < m->GetColumnCount(); ++c) {
            const UID column = m->GetNthColumnUID(c);
            UID frame = kInvalidUID;
            InterfacePtr<IPathTextData> path(db, column, IID_IPATHTEXTDATA);
            if (path && db->GetClass(column) == kTOPFrameBoss)
                frame = path->GetSplineUID();   // text on a path: its spline
            else if (InterfacePtr<IHierarchy> h{db, column, IID_IHIERARCHY})
                frame = h->GetParentUID();
            // Remembered before the range test, so after the loop it holds the last column's
            // frame, the answer for overset text.
            last = frame;
            InterfacePtr<ITextFrameColumn> col(db, column, IID_ITEXTFRAMECOLUMN);
            // The range is half open: a column that starts at 20 with a span of 10 shows 20 to 29,
            // and 30 does not match.
            if (col && index >= col->TextStart() && index < col->TextStart() + col->TextSpan())
                return frame;
        }
        return last;
    }
};
CREATE_PMINTERFACE(AnchoredObjectUtilsImpl, kAnchoredObjectUtilsImpl);

}  // namespace

namespace host {

// IID_IANCHOREDOBJECTDATA is bound twice: on the holder to the persistent implementation that
// works with the holder's flag, on the set-settings command to one that just keeps the values to
// apply.
void DefineAnchoredObjectClasses()
{
    using hostsdk::DefineClass;
    DefineClass({kInlineBoss, kInvalidClass, {{IID_IANCHOREDOBJECTDATA, kAnchoredObjectDataImpl}}, true});
    DefineClass({kPlaceInlineCmdBoss, kInvalidClass,
                 {{IID_ICOMMAND, kPlaceInlineCmdImpl}, {IID_IPLACEINLINECMDDATA, kPlaceInlineCmdDataImpl}}});
    DefineClass({kSetAnchoredObjectDataCmdBoss, kInvalidClass,
                 {{IID_ICOMMAND, kSetAnchoredObjectDataCmdImpl},
                  {IID_IANCHOREDOBJECTDATA, kAnchoredObjectCmdDataImpl}}});
    DefineClass({kUtilsBoss, kInvalidClass, {{IID_IANCHOREDOBJECTUTILS, kAnchoredObjectUtilsImpl}}, true});
}

}  // namespace host
