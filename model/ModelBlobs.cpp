// Blocks of the model plug-in: keyed-blob item tests, hexadecimal text,
// bounds-checked streaming (ModelBlobs.h).
#include "model/ModelBlobs.h"

#include <cstring>

#include "common/HexText.h"
#include "common/StringHelpers.h"
#include "platform/mac/MacMemory.h"
#include "platform/sdk/IDataBase.h"
#include "platform/sdk/IHierarchy.h"
#include "platform/sdk/IPMStream.h"
#include "platform/sdk/ITextModel.h"
#include "platform/sdk/ITextStrands.h"

namespace slugtags {

namespace {
uint32 BigEndian32(const uchar* p) { return (uint32(p[0]) << 24) | (uint32(p[1]) << 16) | (uint32(p[2]) << 8) | p[3]; }
constexpr int32 kHeader = 8;
constexpr int32 kItemHeader = 8;
}  // namespace

int16 FindBlobItem(Ptr block, uint32 tag, Ptr* dataOut, int32* lengthOut)
{
    if (dataOut)
        *dataOut = nullptr;
    if (!block)
        return 0;
    const Size size = GetPtrSize(block);
    if (size < kHeader)
        return 0;
    const auto* p = reinterpret_cast<const uchar*>(block);
    const uint64 total = BigEndian32(p);
    if (total + kHeader != uint64(size))
        return 0;
    // Walk every item first: a block whose items do not end exactly at its
    // end is damaged as a whole.
    const uchar* found = nullptr;
    uint32 foundLength = 0;
    for (uint64 at = kHeader; at < uint64(size);) {
        if (at + kItemHeader > uint64(size))
            return 0;
        const uint32 length = BigEndian32(p + at);
        const uint32 itemTag = BigEndian32(p + at + 4);
        if (at + kItemHeader + length > uint64(size))
            return 0;
        if (itemTag == tag && !found) {
            found = p + at + kItemHeader;
            foundLength = length;
        }
        at += kItemHeader + length;
    }
    if (!found)
        return 0;
    if (dataOut) {
        *dataOut = CopyToNewBlock(found, int32(foundLength));
        if (!*dataOut)
            return 0;
    }
    if (lengthOut)
        *lengthOut = int32(foundLength);
    return 1;
}

PMString HexTextOf(const void* bytes, int32 count) { return ::HexTextOf(bytes, count); }

PMString HexTextOfBlock(Ptr block) { return block ? HexTextOf(block, int32(GetPtrSize(block))) : PMString(); }

Ptr CopyToNewBlock(const void* bytes, int32 count)
{
    if (count < 0)
        return nullptr;
    Ptr block = NewPtr(Size(count));
    if (block && count > 0)
        MoveBytes(bytes, block, count);
    return block;
}

void TakeBlock(Ptr* held, int32* size, Ptr block)
{
    if (block != *held)
        DisposePtr(*held);
    *held = block;
    *size = block ? int32(GetPtrSize(block)) : 0;
}

UIDRef GetAdornmentOwner(const UIDRef& item)
{
    if (!item.db || !InterfacePtr<IPMUnknown>(item, IID_IGRAPHICFRAMEDATA))
        return UIDRef();
    InterfacePtr<IHierarchy> h(item, IID_IHIERARCHY);
    const UID parent = h ? h->GetParentUID() : kInvalidUID;
    InterfacePtr<IOwnedItemHolder> holder(item.db, parent, IID_IOWNEDITEMHOLDER);
    if (!holder)
        return item;
    // An inline or anchored item marks the first frame of the story it lies in.
    InterfacePtr<ITextModel> story(item.db, holder->GetStoryUID(), IID_ITEXTMODEL);
    if (!story || story->GetColumnCount() < 1 || story->GetNthColumnUID(0) == kInvalidUID)
        return UIDRef();
    const UID column = story->GetNthColumnUID(0);
    InterfacePtr<IHierarchy> columnHierarchy(item.db, column, IID_IHIERARCHY);
    const UID frame = columnHierarchy ? columnHierarchy->GetParentUID() : kInvalidUID;
    return UIDRef(item.db, frame != kInvalidUID ? frame : column);
}

}  // namespace slugtags
