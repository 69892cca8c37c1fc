// The frames of a selection in place of their contents (see SelectionSuites.h).
#include "common/SelectionSuites.h"

#include "platform/sdk/HostIDs.h"
#include "platform/sdk/IDataBase.h"
#include "platform/sdk/IHierarchy.h"

namespace {

bool IsFrame(IDataBase* db, UID uid) { return db && db->IsValidUID(uid) && db->GetClass(uid) == kSplineItemBoss; }

// The frame that holds the item: the item itself, or its nearest enclosing
// spline item; the item itself when none encloses it.
UID EnclosingFrame(IDataBase* db, UID uid)
{
    UID at = uid;
    while (at != kInvalidUID && !IsFrame(db, at)) {
        InterfacePtr<IHierarchy> h(db, at, IID_IHIERARCHY);
        if (!h)
            break;
        at = h->GetParentUID();
    }
    return at != kInvalidUID && IsFrame(db, at) ? at : uid;
}

}  // namespace

void ReplaceFramesWithContent(UIDList& items, int16 keepOption)
{
    IDataBase* db = items.GetDataBase();
    UIDList out(db);
    for (UID uid : items) {
        const UID frame = keepOption && IsFrame(db, uid) ? uid : EnclosingFrame(db, uid);
        if (!out.Contains(frame))
            out.Append(frame);
    }
    items = out;
}
