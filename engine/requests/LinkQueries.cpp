// Link queries on page items (see LinkQueries.h) and their requests 548 and
// 1406. The tree of an item is the item and its hierarchy's descendants: a
// group's members at any depth, and a frame's content, whose text column
// leads to the story.
#include "engine/requests/LinkQueries.h"

#include <cstring>

#include "common/ModelInterfaces.h"
#include "engine/requests/RequestHandlers.h"
#include "engine/shell/EngineGlobals.h"
#include "engine/shell/ProductMode.h"
#include "engine/tags/KeyedBlob.h"
#include "platform/mac/MacMemory.h"
#include "platform/sdk/AttributeData.h"
#include "platform/sdk/IHierarchy.h"
#include "platform/sdk/ITableModel.h"
#include "platform/sdk/ITextFrameColumn.h"
#include "platform/sdk/ITextModel.h"
#include "platform/sdk/InterfacePtr.h"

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

bool StoryHasTextLinks(IDataBase* db, const ITextModel* story, const PMString& owner)
{
    if (!story)
        return false;
    const ClassID tagClass = GetDataTagAttrClassID();
    for (int32 r = 0; r < story->GetRunCount(); ++r)
        for (const TextAttribute& attribute : story->GetRun(r).attributes) {
            if (attribute.cls != tagClass)
                continue;
            InterfacePtr<IVXCVDataTagTextAttr> tag(
                static_cast<IVXCVDataTagTextAttr*>(hostsdk::CreateAttribute(attribute, IID_IVXCVDATATAGTEXTATTR)));
            if (tag && tag->GetOwnerName() == owner)
                return true;
        }
    for (int32 t = 0; t < story->GetTableCount(); ++t) {
        InterfacePtr<ITableModel> table(db, story->GetNthTableUID(t), IID_ITABLEMODEL);
        for (int32 row = 0; table && row < table->GetBodyRowCount(); ++row)
            for (int32 column = 0; column < table->GetColumnCount(); ++column) {
                InterfacePtr<ITableCell> cell(db, table->GetCellUID(row, column), IID_ITABLECELL);
                InterfacePtr<ITextModel> text(db, cell ? cell->GetTextStoryUID() : kInvalidUID, IID_ITEXTMODEL);
                if (StoryHasTextLinks(db, text, owner))
                    return true;
            }
    }
    return false;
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
    UIDList tree(db);
    tree.Append(item->GetUID());
    if (InterfacePtr<IHierarchy> hierarchy(db, item->GetUID(), IID_IHIERARCHY); hierarchy)
        hierarchy->GetDescendents(&tree, IID_IHIERARCHY);
    const PMString owner(GetProductName());
    for (UID uid : tree) {
        if (HasBlobItem(db, uid, kBlobLinkRecord)) {
            *flag = 1;
            return 0;
        }
        // A text column among the descendants: the story it shows.
        InterfacePtr<ITextFrameColumn> column(db, uid, IID_ITEXTFRAMECOLUMN);
        InterfacePtr<ITextModel> story(column ? column->QueryTextModel() : nullptr);
        if (StoryHasTextLinks(db, story, owner)) {
            *flag = 1;
            return 0;
        }
    }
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
