// Page-item editing through the host's commands.
#include "engine/pages/PageItemEditing.h"

#include "engine/pages/ReusablePictures.h"
#include "engine/reports/Preflight.h"
#include "platform/sdk/CmdUtils.h"
#include "platform/sdk/IAnchoredObject.h"
#include "platform/sdk/IGraphicFrameData.h"
#include "platform/sdk/IHierarchy.h"
#include "platform/sdk/ILayerUtils.h"
#include "platform/sdk/IPageItemUtils.h"
#include "platform/sdk/IPageItemTypeUtils.h"
#include "platform/sdk/ISelectionUtils.h"
#include "platform/sdk/ITextModel.h"
#include "platform/sdk/ITextStrands.h"
#include "platform/sdk/InterfacePtr.h"
#include "platform/sdk/ObjectModel.h"
#include "platform/sdk/Utils.h"

namespace {

// An item counts as a frame here when it answers the graphic-frame-data interface. FrameParent and
// ResolveItemsToFrames both rest on this one test.
bool HasFrameData(IDataBase* db, UID uid)
{
    return InterfacePtr<IGraphicFrameData>(db, uid, IID_IGRAPHICFRAMEDATA) != nullptr;
}

bool IsGroupItem(IDataBase* db, UID uid)
{
    Utils<IPageItemTypeUtils> types;
    return types && types->IsGroup(UIDRef(db, uid));
}

// The nearest ancestor with graphic-frame data; kInvalidUID when none.
UID FrameParent(IDataBase* db, UID uid)
{
    InterfacePtr<IHierarchy> node(db, uid, IID_IHIERARCHY);
    while (node) {
        // The test begins with the parent, so the starting item is never the answer, even when it
        // is a frame itself. For a picture in a frame in a group, the first step already returns
        // the frame and the group is not reached.
        UID parent = node->GetParentUID();
        if (parent == kInvalidUID)
            return kInvalidUID;
        if (HasFrameData(db, parent))
            return parent;
        node = InterfacePtr<IHierarchy>(node->QueryParent());
    }
    return kInvalidUID;
}

// False when a failed ungroup must stop the whole walk.
bool UngroupWalk(const UIDList& items)
{
    IDataBase* db = items.GetDataBase();
    for (UID uid : items) {
        if (!IsGroupItem(db, uid))
            continue;
        Utils<IPageItemUtils> editing;
        // Without the utility the command is null and takes the same failure path as a command
        // that cannot be processed.
        InterfacePtr<ICommand> cmd(editing ? editing->QueryUngroupCmd(UIDList(UIDRef(db, uid))) : nullptr);
        if (!cmd || CmdUtils::ProcessCommand(cmd) != kSuccess)
            return false;
        UIDList members(db);
        // The item list is read only after the command has run, because it then names what the
        // group released. If group A holds group B and a frame, ungrouping A gives both; the
        // recursive call ungroups B and skips the frame.
        for (UID member : *cmd->GetItemList())
            members.Append(member);
        // A failure is passed up through every level, so groups further on in the outer lists stay
        // grouped. Groups already taken apart are not put back here.
        if (!UngroupWalk(members))
            return false;
    }
    return true;
}

}   // namespace

ErrorCode DeletePageItem(IDataBase* db, UID item)
{
    InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kDeleteCmdBoss));
    if (!cmd)
        return 1;
    cmd->SetItemList(UIDList(UIDRef(db, item)));
    return CmdUtils::ProcessCommand(cmd);
}

void DeletePageItems(IPMUnknown* owner, const UIDList& items)
{
    IDataBase* db = owner ? hostsdk::GetDataBase(owner) : nullptr;
    if (!db)
        return;
    InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kDeleteCmdBoss));
    if (!cmd)
        return;
    // The UIDs are re-listed under the owner's database and the list's own database is not looked
    // at, so the caller must pass items that belong to the owner's document.
    UIDList list(db);
    for (UID uid : items)
        list.Append(uid);
    cmd->SetItemList(list);
    CmdUtils::ProcessCommand(cmd);
}

void ResolveItemsToFrames(UIDList* items, bool16 keepGroups)
{
    if (!items)
        return;
    IDataBase* db = items->GetDataBase();
    // Going from the end keeps the lower indexes valid, since each step replaces or drops only
    // entry i. For [picture, frame, loose item], i = 2 drops the loose item, i = 1 keeps the
    // frame, and i = 0 puts the picture's frame in its place, leaving two entries in their old
    // order.
    for (int32 i = items->Length() - 1; i >= 0; --i) {
        const UID uid = items->At(i);
        // With keepGroups off, a group without frame data is treated like any other item: it is
        // replaced by a frame around it, or dropped.
        if ((keepGroups && IsGroupItem(db, uid)) || HasFrameData(db, uid))
            continue;
        const UID frame = FrameParent(db, uid);
        UIDList rebuilt(db);
        for (int32 j = 0; j < items->Length(); ++j)
            if (j != i)
                rebuilt.Append(items->At(j));
            else if (frame != kInvalidUID)
                rebuilt.Append(frame);
        *items = rebuilt;
    }
}

namespace {

// The spread layer of the frame that shows an inline or anchored item's
// anchor (its story's first frame when the anchor is overset); none for an
// item that is not in text.
UIDRef AnchorLayer(IDataBase* db, UID item)
{
    Utils<IAnchoredObjectUtils> anchors;
    Utils<ILayerUtils> layers;
    UIDRef showing;
    if (!anchors || !layers || !anchors->GetAnchor(UIDRef(db, item), &showing, nullptr))
        return UIDRef();
    // The anchor can be found while no frame shows it. The way to a layer then leads from the
    // holder to its story and on to column 0, and ends without a layer when the story has no
    // columns.
    if (!showing.db || showing.uid == kInvalidUID) {
        InterfacePtr<IOwnedItemHolder> holder(anchors->GetHolder(UIDRef(db, item)), IID_IOWNEDITEMHOLDER);
        InterfacePtr<ITextModel> story(db, holder ? holder->GetStoryUID() : kInvalidUID, IID_ITEXTMODEL);
        if (!story || story->GetColumnCount() == 0)
            return UIDRef();
        showing = UIDRef(db, story->GetNthColumnUID(0));
    }
    InterfacePtr<IHierarchy> frame(showing, IID_IHIERARCHY);
    return frame ? layers->GetSpreadLayerOfItem(frame) : UIDRef();
}

}  // namespace

ErrorCode DuplicateItem(IDataBase* db, UID item, UID* newItem)
{
    InterfacePtr<IHierarchy> hierarchy(db, item, IID_IHIERARCHY);
    Utils<ILayerUtils> layers;
    if (!hierarchy || !layers)
        return 1;
    UIDRef layer = layers->GetSpreadLayerOfItem(hierarchy);
    if (layer.uid == kInvalidUID)
        layer = AnchorLayer(db, item);
    if (layer.uid == kInvalidUID)
        return 1;
    Utils<IPageItemUtils> editing;
    InterfacePtr<ICommand> cmd(editing ? editing->QueryDuplicateCmd(UIDList(UIDRef(db, item)), layer, 1, 0, 0)
                                       : nullptr);
    if (!cmd)
        return 1;
    const ErrorCode err = CmdUtils::ProcessCommand(cmd);
    // The copy's UID comes from the processed command's item list. *newItem is left untouched on
    // failure or an empty list, so the caller should preset it.
    if (err == kSuccess && newItem && !cmd->GetItemList()->IsEmpty())
        *newItem = cmd->GetItemList()->At(0);
    return err;
}

// The walk's result is dropped, so a caller does not learn that it stopped early.
void UngroupItems(const UIDList& items) { UngroupWalk(items); }

void UngroupPlacedGroups()
{
    const UIDList* placed = GetPlacedGroupPictureList();
    Utils<IPageItemTypeUtils> types;
    if (!placed || !types)
        return;
    // A copy: ungrouping may change the run's list.
    const UIDList entries = *placed;
    IDataBase* db = entries.GetDataBase();
    for (int32 i = 0; i < entries.Length(); ++i) {
        const UIDRef item(db, entries.At(i));
        // Each entry gets a walk of its own, so a failed ungroup in one does not keep the later
        // entries from being tried.
        if (types->IsGroup(item) && FindPreflightObjectOfClone(db, item.uid) != 0 && !types->IsGraphic(item) &&
            !ListContainsUID(db, item.uid))
            UngroupItems(UIDList(item));
    }
}

bool16 ListContainsUID(IDataBase* db, UID item)
{
    Utils<ISelectionUtils> selection;
    UIDList items(db);
    return selection && selection->GetSelectedItems(db, &items) && items.Contains(item);
}

void DeselectAll()
{
    Utils<ISelectionUtils> selection;
    InterfacePtr<ISelectionManager> active(selection ? selection->QueryActiveSelection() : nullptr);
    if (active)
        active->DeselectAll();
}
