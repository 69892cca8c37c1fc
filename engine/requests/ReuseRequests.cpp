// What the drivers of reusable objects (PPML, VPS) ask about a merged page
// item's content: request 575 reads the reuse mark the merge left on the
// item and answers the placed content that the mark's registry entry holds.
// The pass-through mark (587) is in MergeRequests.cpp.
#include <cstring>

#include "engine/pages/ReusableItems.h"
#include "engine/requests/RequestHandlers.h"
#include "platform/mac/MacMemory.h"

namespace {

template <typename T>
void Put(T* out, T value)
{
    if (out)
        *out = value;
}

}  // namespace

// p0 the item's UIDRef; p1 char** the content's text (a new block), p2
// int32* its class, p3 four doubles of its bounds, p4-p7 double* its four
// transform values, p8 int16* the repeat flag (0: placed before). All outputs
// optional. 0 when the item carries a mark whose entry exists, else -1.
std::optional<int16> HandleGetItemLinkEntry(EngineRequest& request)
{
    const UIDRef* item = request.ArgAs<const UIDRef>(0);
    if (!item || !item->db)
        return int16(-1);
    uint32 index = 0;
    int16 firstUse = 0;
    if (!GetItemReuseInfo(item->db, item->uid, &index, &firstUse))
        return int16(-1);
    const reusableItemRec* entry = GetReusableItemEntry(int32(index));
    if (!entry)
        return int16(-1);
    if (char** text = request.ArgAs<char*>(1)) {
        const std::string utf8 = entry->fileName.GetUTF8String();
        Ptr block = NewPtr(Size(utf8.size() + 1));
        if (block)
            std::memcpy(block, utf8.c_str(), utf8.size() + 1);
        *text = block;
    }
    Put(request.ArgAs<int32>(2), int32(entry->childClassID.Get()));
    if (double* bounds = request.ArgAs<double>(3)) {
        bounds[0] = entry->childLeft;
        bounds[1] = entry->childTop;
        bounds[2] = entry->childLeft + entry->bounds.Width();
        bounds[3] = entry->childTop + entry->bounds.Height();
    }
    Put(request.ArgAs<double>(4), double(entry->childRotation));
    Put(request.ArgAs<double>(5), double(entry->childSkew));
    Put(request.ArgAs<double>(6), double(entry->childScaleA));
    Put(request.ArgAs<double>(7), double(entry->childScaleB));
    Put(request.ArgAs<int16>(8), int16(firstUse != 0 ? 1 : 0));
    return int16(0);
}
