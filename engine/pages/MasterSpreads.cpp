// Master spreads, layers and linked-item scans.
//
// The linked-master list keeps the document's master-spread order. Its
// second pass goes once through the list in order, so a master counts as
// linked through a parent only when the parent's entry came before it (the
// host's master order puts parents first).
#include "engine/pages/MasterSpreads.h"

#include <vector>

#include "engine/requests/LinkQueries.h"
#include "engine/requests/RequestWrappers.h"
#include "platform/sdk/CmdUtils.h"
#include "platform/sdk/IDataBase.h"
#include "platform/sdk/IDocument.h"
#include "platform/sdk/IDocumentLayer.h"
#include "platform/sdk/IHierarchy.h"
#include "platform/sdk/ILayerList.h"
#include "platform/sdk/ILayerUtils.h"
#include "platform/sdk/IMasterSpread.h"
#include "platform/sdk/IMasterSpreadList.h"
#include "platform/sdk/IMasterSpreadUtils.h"
#include "platform/sdk/ISpread.h"
#include "platform/sdk/ISpreadList.h"
#include "platform/sdk/InterfacePtr.h"
#include "platform/sdk/Utils.h"

namespace {

// Grows as the host's vectors do: 8 first, then half again.
std::vector<linkedMasterRec> gLinkedMasters;

void Reserve(size_t needed)
{
    size_t capacity = gLinkedMasters.capacity();
    if (needed <= capacity)
        return;
    // Capacity 8 with 9 needed gives 12, then 18, then 27. Starting from at least 8 matters, since
    // the loop would never end from 1, where half rounds down to 0. Clearing the list keeps its
    // capacity, so a later collection starts from the size reached before.
    size_t next = capacity == 0 ? 8 : capacity;
    while (next < needed)
        next += next / 2;
    gLinkedMasters.reserve(next);
}

// The item or anything in it has frame or text links.
bool HasLinks(IDataBase* db, UID item)
{
    const UIDRef ref(db, item);
    uint8 flag = 0;
    // A failed query counts as no links: the status must be 0 and the flag set.
    return DocumentHasLinks(&ref, &flag) == 0 && flag != 0;
}

bool HasLinkData(IDataBase* db, UID item)
{
    const UIDRef ref(db, item);
    uint8 flag = 0;
    // The same rule as in HasLinks, so an error never marks an item as linked.
    return DocumentHasLinkData(&ref, &flag, nullptr) == 0 && flag != 0;
}

}   // namespace

ErrorCode CreateNamedLayer(IDocument* document, const PMString& name, UIDRef* layer)
{
    // Reset before the checks so that no failure leaves an old reference with the caller.
    if (layer)
        *layer = kInvalidUIDRef;
    // A name in use is refused, not reused: the caller gets 1 and an invalid reference, not the
    // existing layer.
    if (!document || name.IsEmpty() || LayerExists(document, name))
        return 1;
    IDataBase* db = document->GetDocumentDataBase();
    Utils<ILayerUtils> layers;
    // Without the layer utilities the command is null, and the check below catches that together
    // with missing command data.
    InterfacePtr<ICommand> cmd(layers ? layers->QueryNewLayerCmd(UIDRef(db, db->GetRootUID()), name) : nullptr);
    InterfacePtr<INewLayerCmdData> data(cmd, IID_INEWLAYERCMDDATA);
    if (!cmd || !data)
        return 1;
    data->Set(UIDRef(db, db->GetRootUID()), name, 1, 0, 1, 0, 0, 1, 1);
    const ErrorCode err = CmdUtils::ProcessCommand(cmd);
    // The new layer is known only from the command's item list after it has run. An empty list
    // leaves *layer invalid although the answer is success.
    if (err == kSuccess && layer && !cmd->GetItemList()->IsEmpty())
        *layer = cmd->GetItemList()->GetRef(0);
    return err;
}

bool LayerExists(IDocument* document, const PMString& name)
{
    InterfacePtr<ILayerList> list(document, IID_ILAYERLIST);
    if (!list)
        return false;
    IDataBase* db = document->GetDocumentDataBase();
    for (int32 i = 0; i < list->GetCount(); ++i) {
        InterfacePtr<IDocumentLayer> layer(db, list->GetNthLayerUID(i), IID_IDOCUMENTLAYER);
        // Layers that cannot be opened are passed over, so they do not block their name.
        if (layer && layer->GetName() == name)
            return true;
    }
    return false;
}

bool IsMasterSpreadInUse(IDocument* document, UID masterSpread)
{
    IDataBase* db = document ? document->GetDocumentDataBase() : nullptr;
    InterfacePtr<IHierarchy> hierarchy(db, masterSpread, IID_IHIERARCHY);
    Utils<IMasterSpreadUtils> masters;
    if (!hierarchy || !masters)
        return false;
    // The spread is taken from the hierarchy, so the UID of an item or page within the master
    // works too.
    const UID b = hierarchy->GetSpreadUID();
    UIDList counted(db);
    counted.Append(b);
    UIDList order(db);
    masters->GetMasterSpreadOrder(db, &order);
    for (UID c : order) {
        // The walk stops at the master itself, which relies on parents standing before their
        // children in this order. With A, B, C and B based on A, asking about B counts B and A and
        // never looks at C.
        if (c == b)
            break;
        if (masters->IsBasedOn(UIDRef(db, b), c))
            counted.Append(c);
    }
    return masters->CountPagesUsing(counted) > 0;
}

int16 CollectRelatedMasterSpreads(IDocument* document, UID page)
{
    IDataBase* db = document ? document->GetDocumentDataBase() : nullptr;
    InterfacePtr<IHierarchy> hierarchy(db, page, IID_IHIERARCHY);
    Utils<IMasterSpreadUtils> masters;
    if (!hierarchy || !masters)
        return 0;
    const UID master = hierarchy->GetSpreadUID();
    // A page of an ordinary document spread ends here, since its spread is not a master.
    if (db->GetClass(master) != kMasterPagesBoss)
        return 0;
    // The master itself and every master based on it, at any depth.
    UIDList used(db);
    used.Append(master);
    UIDList order(db);
    masters->GetMasterSpreadOrder(db, &order);
    // The whole order is walked, without the early stop of IsMasterSpreadInUse, because the
    // masters sought here are the children, which come later. The arguments of IsBasedOn are
    // turned round for the same reason.
    for (UID other : order)
        if (other != master && masters->IsBasedOn(UIDRef(db, other), master))
            used.Append(other);
    return masters->CountPagesUsing(used) > 0 ? 1 : 0;
}

int16 CollectLinkedMasterSpreads(IDocument* document)
{
    // Cleared before the checks, so a failed collection leaves an empty list and not that of an
    // earlier document.
    ClearLinkedMasterSpreads();
    IDataBase* db = document ? document->GetDocumentDataBase() : nullptr;
    InterfacePtr<IMasterSpreadList> list(document, IID_IMASTERSPREADLIST);
    if (!db || !list)
        return 0;
    // Every master gets an entry, linked or not, so the list's count is the number of masters and
    // not of linked ones.
    for (int32 m = 0; m < list->GetMasterSpreadCount(); ++m) {
        linkedMasterRec entry;
        entry.masterUID = list->GetNthMasterSpreadUID(m);
        if (InterfacePtr<IMasterSpread> master(db, entry.masterUID, IID_IMASTERSPREAD); master)
            entry.name = master->GetName();
        // One linked item settles a master: the break leaves the items and the test of
        // entry.linked ends the loop over pages.
        if (InterfacePtr<ISpread> spread(db, entry.masterUID, IID_ISPREAD); spread)
            for (int32 p = 0; p < spread->GetNumPages() && !entry.linked; ++p) {
                UIDList items(db);
                spread->GetItemsOnPage(p, &items);
                for (UID item : items)
                    if (HasLinks(db, item) || HasLinkData(db, item)) {
                        entry.linked = 1;
                        break;
                    }
            }
        Reserve(gLinkedMasters.size() + 1);
        gLinkedMasters.push_back(entry);
    }
    Utils<IMasterSpreadUtils> masters;
    // Without the utilities the entries keep what the first pass found on their own pages.
    if (!masters)
        return 0;
    // Flags are changed in place, so a master marked here can mark a later one in the same pass.
    // If A has links, B is related to A and C to B, then B is set from A and C from B.
    for (linkedMasterRec& entry : gLinkedMasters) {
        UIDList related(db);
        masters->GetRelatedMasterSpreads(UIDRef(db, entry.masterUID), &related);
        for (UID other : related) {
            const linkedMasterRec* match = nullptr;
            for (const linkedMasterRec& e : gLinkedMasters)
                if (e.masterUID == other && e.linked == 1) {
                    match = &e;
                    break;
                }
            // The pointer into the list stays valid because this pass changes flags only and adds
            // no entries.
            if (match) {
                entry.linked = 1;
                break;
            }
        }
    }
    return 0;
}

int16 GetMasterSpreadLinkFlag(const UID* masterSpread)
{
    if (!masterSpread)
        return 0;
    for (const linkedMasterRec& e : gLinkedMasters)
        if (e.masterUID == *masterSpread)
            return e.linked;
    // An unlisted UID and a listed master without links both give 0.
    return 0;
}

// This makes pointers handed out by GetLinkedMasterSpread invalid, as does a new collection, which
// starts with this call.
void ClearLinkedMasterSpreads() { gLinkedMasters.clear(); }

int32 GetLinkedMasterSpreadCount() { return int32(gLinkedMasters.size()); }

const linkedMasterRec* GetLinkedMasterSpread(int32 index)
{
    // The index is tested for being negative before the cast to size_t, which would turn -1 into a
    // huge value. The entry still belongs to the list, so callers should copy what they need to
    // keep.
    return index >= 0 && index < int32(gLinkedMasters.size()) ? &gLinkedMasters[size_t(index)] : nullptr;
}

int32 CountLinkedTextrimFrames(IDocument* document)
{
    IDataBase* db = document ? document->GetDocumentDataBase() : nullptr;
    InterfacePtr<ISpreadList> spreads(document, IID_ISPREADLIST);
    if (!db || !spreads)
        return 0;
    int32 count = 0;
    for (int32 s = 0; s < spreads->GetSpreadCount(); ++s) {
        InterfacePtr<ISpread> spread(db, spreads->GetNthSpreadUID(s), IID_ISPREAD);
        // The spread is tested in the loop condition, so one that cannot be opened is skipped and
        // the count goes on with the next.
        for (int32 p = 0; spread && p < spread->GetNumPages(); ++p) {
            UIDList items(db);
            spread->GetItemsOnPage(p, &items);
            for (UID item : items)
                if (RequestTextrimSettingOfFrame(db, item) != 0 && HasLinks(db, item))
                    ++count;
        }
    }
    return count;
}
