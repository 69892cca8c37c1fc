// Page-item requests: the group pictures a merge placed in a document (59), the
// reusable-item entry of an item (575), an item's record key (1216), the
// item of a document that carries a name (1217), its object-name record
// (1218, 1219) and its link's extraction record (1278).
#include "engine/requests/PageItemRequests.h"

#include <cstring>

#include "common/StringHelpers.h"
#include "engine/datasources/RecordDefinitionModel.h"
#include "engine/datasources/RecordDefinitionsStore.h"
#include "engine/merge/DocumentWalkers.h"
#include "engine/merge/FrameUpkeep.h"
#include "engine/merge/FrameVisitors.h"
#include "engine/pages/ReusableItems.h"
#include "engine/requests/RequestHandlers.h"
#include "engine/shell/AppPrefs.h"
#include "engine/shell/EngineGlobals.h"
#include "engine/shell/ProductMode.h"
#include "engine/tags/KeyedBlob.h"
#include "engine/tags/LinkRecords.h"
#include "platform/mac/MacMemory.h"
#include "platform/sdk/IDocument.h"
#include "platform/sdk/IHierarchy.h"
#include "platform/sdk/InterfacePtr.h"
#include "platform/sdk/PMRect.h"

namespace {

// The object-name record: int32 version 1, big-endian, then a Pascal name.
constexpr int32 kObjectNameSize = 260;
constexpr uint8 kObjectNameVersion = 1;

bool ValidItem(const UIDRef* item) { return item && item->GetDataBase() && item->GetUID() != kInvalidUID; }

}  // namespace

int16 HandleDeleteMontages(IDocument* document, uint8* stopped)
{
    if (stopped)
        *stopped = 0;
    VXCVDeleteMontageCallback visitor(1, 0, PMString("0x1B9B00kVXCVProcessingDocumentFramesMessageStringKey"),
                                      kFilterAllItems);
    if (visitor.GetStatus() != 0)
        return int16(visitor.GetStatus());
    if (!document)
        return 0;
    const engineRunState& run = GetEngineRunState();
    const appPrefsRec& prefs = GetAppPrefs();
    int16 stop = 0;
    const int32 status = WalkDocumentPageItems(document, &visitor, nullptr, run.firstPage, run.lastPage,
                                               kWalkDocumentPages, prefs.GetByte(kPrefsWalkSkipHiddenLayers),
                                               prefs.GetByte(kPrefsWalkSkipOffPageItems), nullptr, nullptr, &stop, 0);
    if (stopped && stop)
        *stopped = 1;
    return int16(status);
}

// p0 IDocument* the document, out p1 uint8* the stop flag (may be null).
// Answers the removal's status.
std::optional<int16> HandleRemoveMontageFrames(EngineRequest& request)
{
    return HandleDeleteMontages(request.ArgAs<IDocument>(0), request.ArgAs<uint8>(1));
}

// p0 UIDRef* item; out p1 char** name (new block, the sender frees it), p2
// int32* option (a placed PDF's page), p3 PMRect* bounds in spread, p4 p5
// void** (none here, null), p6 double* rotation, p7 void** (null), p8
// int16* the mark's flag. -1 without a mark or when its index names no entry.
std::optional<int16> HandleGetItemLinkEntry(EngineRequest& request)
{
    const UIDRef* item = request.ArgAs<const UIDRef>(0);
    if (!ValidItem(item))
        return int16(-1);
    uint32 index = 0;
    int16 flag = 0;
    if (!GetItemReuseInfo(item->GetDataBase(), item->GetUID(), &index, &flag))
        return int16(-1);
    // The index comes from the document: an entry outside the registry is none.
    const reusableItemRec* entry = index <= uint32(INT32_MAX) ? GetReusableItemEntry(int32(index)) : nullptr;
    if (int16* out = request.ArgAs<int16>(8))
        *out = flag;
    if (!entry)
        return int16(-1);
    if (char** name = request.ArgAs<char*>(1)) {
        const std::string utf8 = entry->fileName.GetUTF8String();
        *name = NewPtrClear(Size(utf8.size() + 1));
        if (*name)
            std::memcpy(*name, utf8.data(), utf8.size());
    }
    if (int32* option = request.ArgAs<int32>(2))
        *option = entry->option;
    if (PMRect* bounds = request.ArgAs<PMRect>(3))
        *bounds = entry->bounds;
    for (const int32 k : {4, 5, 7})
        if (void** none = request.ArgAs<void*>(k))
            *none = nullptr;
    if (double* rotation = request.ArgAs<double>(6))
        *rotation = double(entry->rotation);
    return int16(0);
}

// p0 UIDRef* item, p1 int32* record number: every link of the item's tree
// takes the number as its key.
std::optional<int16> HandleSetItemRecordKey(EngineRequest& request)
{
    const UIDRef* item = request.ArgAs<const UIDRef>(0);
    const int32* record = request.ArgAs<const int32>(1);
    if (!ValidItem(item) || !record)
        return int16(1);
    InterfacePtr<IHierarchy> hierarchy(item->GetDataBase(), item->GetUID(), IID_IHIERARCHY);
    if (!hierarchy)
        return int16(1);
    Str255 key;
    NumToPStr(*record, key);
    return int16(ChangeKeysOfPageItem(hierarchy, key, 1, nullptr));
}

// p0 UIDRef* item, p1 Pascal name: stored as the item's object-name record,
// or with none (or an empty one) the record is removed. 0 done, 1 not.
std::optional<int16> HandleSetObjectNameRecord(EngineRequest& request)
{
    const UIDRef* item = request.ArgAs<const UIDRef>(0);
    ConstStringPtr name = request.ArgAs<const uint8>(1);
    if (!ValidItem(item))
        return int16(1);
    Ptr record = nullptr;
    int32 length = 0;
    if (name && name[0] != 0) {
        record = NewPtrClear(kObjectNameSize);
        if (!record)
            return int16(1);
        record[3] = char(kObjectNameVersion);
        std::memcpy(record + 4, name, size_t(name[0]) + 1);
        length = kObjectNameSize;
    }
    return int16(SetBlobItem(item->GetDataBase(), item->GetUID(), kBlobStorePageItem, kBlobObjectName, record, length,
                             GetCurrentProductMode()) != 0
                     ? 0
                     : 1);
}

// p0 UIDRef* item, out p1 Pascal name (256 bytes): empty unless the item
// carries a record of version 1, whose name is bounded by the record.
std::optional<int16> HandleGetObjectNameRecord(EngineRequest& request)
{
    const UIDRef* item = request.ArgAs<const UIDRef>(0);
    StringPtr name = request.ArgAs<uint8>(1);
    if (!ValidItem(item) || !name)
        return int16(1);
    name[0] = 0;
    Ptr record = nullptr;
    int32 length = 0;
    GetBlobItem(item->GetDataBase(), item->GetUID(), kBlobStorePageItem, kBlobObjectName, &record, &length,
                GetCurrentProductMode());
    if (record && length > 4) {
        const uint8* bytes = reinterpret_cast<const uint8*>(record);
        const bool version1 = bytes[0] == 0 && bytes[1] == 0 && bytes[2] == 0 && bytes[3] == kObjectNameVersion;
        // A name longer than the record holds is damaged: read as none.
        if (version1 && int32(bytes[4]) + 5 <= length)
            std::memcpy(name, bytes + 4, size_t(bytes[4]) + 1);
    }
    if (record)
        DisposePtr(record);
    return int16(0);
}

// p0 UIDRef* item, out p1 int16* number of the extraction record its link
// names in the current definition. 1 when any step fails.
std::optional<int16> HandleGetItemExtractionRecord(EngineRequest& request)
{
    const UIDRef* item = request.ArgAs<const UIDRef>(0);
    int16* number = request.ArgAs<int16>(1);
    if (number)
        *number = 0;
    if (!ValidItem(item) || !number)
        return int16(1);
    dbLinkRec link{};
    if (GetFrameLinkRecord(item->GetDataBase(), item->GetUID(), &link) != 0 || link.readStatus != 0)
        return int16(1);
    ddfRec* definition = nullptr;
    FindRecordDefinition(GetCurrentDefinitionName(), &definition, 0);
    if (!definition)
        return int16(1);
    extractionRec* record = nullptr;
    int32 index = -1;
    if (FindExtractionRecord(definition, link.extractionRecord, &record, 0) != 0 || !record ||
        GetExtractionRecordIndex(definition, record, &index, 0) != 0)
        return int16(1);
    *number = int16(index);
    return int16(0);
}

// p0 UIDRef* the document, p1 the name (Pascal), p2 int32* the page number
// (absent or 0: every page), out p3 UIDRef* the first item whose object-name
// record carries the name (cleared first; required). 1 without a document,
// a name or the out argument; else the walk's status.
std::optional<int16> HandleFindNamedItem(EngineRequest& request)
{
    UIDRef* out = request.ArgAs<UIDRef>(3);
    if (out)
        *out = UIDRef();
    const UIDRef* document = request.ArgAs<const UIDRef>(0);
    ConstStringPtr name = request.ArgAs<const uint8>(1);
    if (!out || !ValidItem(document) || !name || name[0] == 0)
        return int16(1);
    InterfacePtr<IDocument> doc(document->db, document->uid, IID_IDOCUMENT);
    if (!doc)
        return int16(1);
    const int32* pageArg = request.ArgAs<const int32>(2);
    const int32 page = pageArg ? *pageArg : 0;
    UIDList found(document->db);
    VXCVNamedObjectCallback visitor(0, name, &found, PMString());
    const int32 status = WalkDocumentPageItems(doc, &visitor, nullptr, page, page, kWalkDocumentPages, 1, 0, nullptr,
                                               nullptr, nullptr, 0);
    if (found.Length() > 0)
        *out = UIDRef(document->db, found[0]);
    return int16(status);
}
