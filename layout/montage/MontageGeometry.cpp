// The host operations that saving and importing group pictures share:
// bounds on the pasteboard, moving and turning an item there, the items on
// a page, copying items into a spread layer (also of another document),
// grouping and deleting. Each change is one host command, so it joins the
// caller's command and undoes with it.
#include "layout/montage/MontageShell.h"

#include "platform/sdk/CmdUtils.h"
#include "platform/sdk/ErrorUtils.h"
#include "platform/sdk/HostIDs.h"
#include "platform/sdk/IGeometry.h"
#include "platform/sdk/IHierarchy.h"
#include "platform/sdk/IPageItemUtils.h"
#include "platform/sdk/ISpread.h"
#include "platform/sdk/InterfacePtr.h"
#include "platform/sdk/TransformUtils.h"
#include "platform/sdk/Utils.h"

namespace {

// The item's new inner-to-parent matrix when the pasteboard transformation
// `m` is applied after its own.
ErrorCode ApplyOnPasteboard(const UIDRef& item, const PMMatrix& m)
{
    InterfacePtr<IHierarchy> h(item, IID_IHIERARCHY);
    if (!h)
        return kFailure;
    const PMMatrix toParent = InnerToParentMatrix(item);
    const PMMatrix parentToPasteboard = InnerToPasteboardMatrix(UIDRef(item.GetDataBase(), h->GetParentUID()));
    const PMMatrix next = toParent * parentToPasteboard * m * parentToPasteboard.Inverse();
    Utils<ITransformUtils> transforms;
    if (!transforms)
        return kFailure;
    return transforms->SetTransform(UIDList(item), ITransformUtils::kInnerToParent, next);
}

}  // namespace

bool PasteboardBounds(const UIDRef& item, PMRect* bounds)
{
    InterfacePtr<IGeometry> g(item, IID_IGEOMETRY);
    if (!g)
        return false;
    *bounds = InnerToPasteboardMatrix(item).TransformRect(g->GetPathBoundingBox());
    return true;
}

ErrorCode MoveItem(const UIDRef& item, PMReal dx, PMReal dy)
{
    return ApplyOnPasteboard(item, PMMatrix::Translation(dx, dy));
}

ErrorCode TurnItem(const UIDRef& item, PMReal degrees, const PMPoint& centre)
{
    const PMMatrix m = PMMatrix::Translation(-centre.x, -centre.y) * PMMatrix::Rotation(degrees) *
                       PMMatrix::Translation(centre.x, centre.y);
    return ApplyOnPasteboard(item, m);
}

UIDList ItemsOnSpreadPage(IDataBase* db, UID spread, int32 pageInSpread)
{
    UIDList items(db);
    if (InterfacePtr<ISpread> s{db, spread, IID_ISPREAD})
        s->GetItemsOnPage(pageInSpread, &items, 0);
    return items;
}

UIDList CopyItemsToLayer(const UIDList& items, const UIDRef& layer)
{
    Utils<IPageItemUtils> utils;
    InterfacePtr<ICommand> cmd(utils ? utils->QueryDuplicateCmd(items, layer, 1, 0, 0) : nullptr);
    if (!cmd || CmdUtils::ProcessCommand(cmd) != kSuccess)
        return UIDList(layer.GetDataBase());
    return *cmd->GetItemList();
}

UID GroupMontageItems(const UIDList& items)
{
    InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kGroupCmdBoss));
    if (!cmd)
        return kInvalidUID;
    cmd->SetItemList(items);
    if (CmdUtils::ProcessCommand(cmd) != kSuccess || cmd->GetItemList()->Length() != 1)
        return kInvalidUID;
    return (*cmd->GetItemList())[0];
}

ErrorCode DeleteMontageItems(const UIDList& items)
{
    if (items.IsEmpty())
        return kSuccess;
    InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kDeleteCmdBoss));
    if (!cmd)
        return kFailure;
    cmd->SetItemList(items);
    return CmdUtils::ProcessCommand(cmd);
}
