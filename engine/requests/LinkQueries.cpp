// Link queries on page items (see LinkQueries.h) and their requests 548 and
// 1406. Links are looked for in the item's tree as the variable-content
// visit walks it: a group's frames and members, a frame's story with its
// table cells and the items anchored in it, the text on a path.
#include "engine/requests/LinkQueries.h"

#include <cstring>

#include "engine/merge/DocumentWalkers.h"
#include "engine/merge/FrameVisitors.h"
#include "engine/merge/StoryVisitors.h"
#include "engine/requests/RequestHandlers.h"
#include "engine/shell/EngineGlobals.h"
#include "engine/shell/EngineStatus.h"
#include "engine/tags/KeyedBlob.h"
#include "engine/tags/LinkRecords.h"
#include "platform/mac/MacMemory.h"
#include "platform/sdk/IHierarchy.h"
#include "platform/sdk/IPageItemTypeUtils.h"
#include "platform/sdk/InterfacePtr.h"
#include "platform/sdk/Utils.h"

namespace {

// The item's block holds the tag in the current mode; *data (may be null)
// receives a copy of the item's data that the caller disposes of.
bool HasBlobItem(IDataBase* db, UID uid, uint32 tag, Ptr* data = nullptr, int32* length = nullptr)
{
    Ptr copy = nullptr;
    int32 n = 0;
    const bool found = GetBlobItem(db, uid, kBlobStorePageItem, tag, &copy, &n, GetCurrentProductMode()) != 0;
    if (data) {
        *data = copy;
        *length = n;
    } else if (copy) {
        DisposePtr(copy);
    }
    return found;
}

// Whether the frame visitor of the item walk would find a link on the item
// itself and leave the engine status as it is: a page item (not a group)
// whose own link record is there and reads cleanly. The walk answers yes
// for it whatever its variable content, so those checks can be spared.
bool HasOwnCleanLink(IDataBase* db, UID uid)
{
    InterfacePtr<IHierarchy> hierarchy(db, uid, IID_IHIERARCHY);
    Utils<IPageItemTypeUtils> types;
    if (!hierarchy || !types || types->IsGroup(UIDRef(db, uid)))
        return false;
    Ptr record = nullptr;
    int32 length = 0;
    if (!HasBlobItem(db, uid, kBlobLinkRecord, &record, &length) || !record) {
        if (record)
            DisposePtr(record);
        return false;
    }
    // Read as the visitor reads it, into a record of its own.
    dbLinkRec link{};
    link.auxKeyData = NewHandle(0);
    const bool clean =
        link.auxKeyData && (VXCVEngineStatus != 0 || DecodeLinkRecord(record, 0, &link, VXCVEngineStatus) == 0);
    if (link.auxKeyData)
        DisposeHandle(link.auxKeyData);
    DisposePtr(record);
    return clean;
}

}  // namespace

int16 DocumentHasLinks(const UIDRef* item, uint8* flag)
{
    if (!flag)
        return 0;
    *flag = 0;
    IDataBase* db = item ? item->GetDataBase() : nullptr;
    if (!db || item->GetUID() == kInvalidUID)
        return 0;
    if (HasOwnCleanLink(db, item->GetUID())) {
        *flag = 1;
        return 0;
    }
    // Both visitors raise the one flag at the first link they meet, and the
    // visit takes that flag as its stop flag.
    int16 seen = 0;
    const PMString title;
    VXCVCheckForFrameLinksCallback frames(0, 0, title, &seen);
    VXCVCheckForTextLinksCallback text(0, 0, title, &seen);
    if (frames.GetStatus() != 0 || text.GetStatus() != 0)
        return 0;
    if (VisitPageItemTree(db, item->GetUID(), &frames, &text, &seen) != 0)
        *flag = 1;
    return 0;
}

int16 DocumentHasLinkData(const UIDRef* item, uint8* isControlFrame, int32* kind)
{
    if (!isControlFrame)
        return 0;
    *isControlFrame = 0;
    if (!item || !item->GetDataBase())
        return 0;
    Ptr record = nullptr;
    int32 length = 0;
    if (HasBlobItem(item->GetDataBase(), item->GetUID(), kBlobControlFrame, &record, &length)) {
        *isControlFrame = 1;
        // The record is in the machine's own byte order.
        if (kind && record && length >= int32(sizeof(int32)))
            std::memcpy(kind, record, sizeof(int32));
    }
    if (record)
        DisposePtr(record);
    return 0;
}

// p0 UIDRef* the item (or a group, a spread ...), p1 uint8* the flag.
std::optional<int16> HandleHasDataLinks(EngineRequest& request)
{
    uint8* flag = request.ArgAs<uint8>(1);
    if (!flag)
        return std::nullopt;
    return DocumentHasLinks(request.ArgAs<const UIDRef>(0), flag);
}

// p0 UIDRef* the item, p1 uint8* whether it is a control frame, p2 int32*
// its kind (may be null). The flag is cleared before anything else.
std::optional<int16> HandleGetControlFrameKind(EngineRequest& request)
{
    uint8* isControlFrame = request.ArgAs<uint8>(1);
    if (isControlFrame)
        *isControlFrame = 0;
    const UIDRef* item = request.ArgAs<const UIDRef>(0);
    if (!item || !isControlFrame)
        return 0;
    return DocumentHasLinkData(item, isControlFrame, request.ArgAs<int32>(2));
}
