// The job link lists (see JobLinkLists.h).
#include "engine/run/JobLinkLists.h"

#include <cstring>

#include "platform/mac/MacMemory.h"

namespace {

// Both lists grow by this many entries when full; the new storage is
// zero-filled.
constexpr int32 kGrowthEntries = 256;

Ptr gJobLinkList = nullptr;
Ptr gJobLinkIndex = nullptr;
Ptr gSavedJobLinkList = nullptr;
Ptr gSavedJobLinkIndex = nullptr;
int32 gLinkEntryCount = 0;
int32 gLinkIndexCount = 0;

void Replace(Ptr& list, Ptr fresh)
{
    if (list)
        DisposePtr(list);
    list = fresh;
}

template <typename T>
int32 Capacity(Ptr block)
{
    return block ? int32(GetPtrSize(block) / Size(sizeof(T))) : 0;
}

// Room for one more entry; false when the block is missing or cannot grow.
template <typename T>
bool MakeRoom(Ptr& block, int32 count)
{
    if (!block)
        return false;
    if (count < Capacity<T>(block))
        return true;
    Ptr grown = NewPtrClear(Size(sizeof(T)) * (count + kGrowthEntries));
    if (!grown)
        return false;
    std::memcpy(grown, block, sizeof(T) * size_t(count));
    Replace(block, grown);
    return true;
}

VXCVJobLinkEntry* Entries(Ptr block) { return reinterpret_cast<VXCVJobLinkEntry*>(block); }

void FreeRecordsUsed(Ptr block, int32 count)
{
    for (int32 i = 0; block && i < count && i < Capacity<VXCVJobLinkEntry>(block); ++i) {
        VXCVJobLinkEntry& e = Entries(block)[i];
        if (e.recordsUsed)
            DisposePtr(reinterpret_cast<Ptr>(e.recordsUsed));
        e.recordsUsed = nullptr;
    }
}

}  // namespace

int16 AllocJobLinkLists(int16 status)
{
    if (status != 0)
        return status;
    ClearJobLinkLists();
    Replace(gJobLinkList, NewPtr(0));
    Replace(gJobLinkIndex, NewPtr(0));
    Replace(gSavedJobLinkList, NewPtr(0));
    Replace(gSavedJobLinkIndex, NewPtr(0));
    return status;
}

int16 FreeJobLinkLists(int16 status)
{
    ClearJobLinkLists();
    Replace(gJobLinkList, nullptr);
    Replace(gJobLinkIndex, nullptr);
    Replace(gSavedJobLinkList, nullptr);
    Replace(gSavedJobLinkIndex, nullptr);
    return status;
}

Ptr GetJobLinkList() { return gJobLinkList; }
Ptr GetJobLinkIndex() { return gJobLinkIndex; }
Ptr GetSavedJobLinkList() { return gSavedJobLinkList; }
Ptr GetSavedJobLinkIndex() { return gSavedJobLinkIndex; }

int32 GetLinkEntryCount() { return gLinkEntryCount; }
int32 GetLinkIndexCount() { return gLinkIndexCount; }

VXCVJobLinkEntry* GetJobLinkEntry(int32 position)
{
    if (!gJobLinkList || position < 0 || position >= gLinkEntryCount)
        return nullptr;
    return Entries(gJobLinkList) + position;
}

VXCVJobLinkIndexEntry* GetJobLinkIndexEntry(int32 position)
{
    if (!gJobLinkIndex || position < 0 || position >= gLinkIndexCount)
        return nullptr;
    return reinterpret_cast<VXCVJobLinkIndexEntry*>(gJobLinkIndex) + position;
}

VXCVJobLinkEntry* GetPageLinkEntry(int32 indexPosition)
{
    const VXCVJobLinkIndexEntry* page = GetJobLinkIndexEntry(indexPosition);
    return page ? GetJobLinkEntry(page->pageSetNumber) : nullptr;
}

int16 AppendJobLinkEntry(int32 recordOffset, int32 slotCount, int16 status)
{
    if (status != 0)
        return status;
    int32* recordsUsed = nullptr;
    if (slotCount > 0) {
        recordsUsed = reinterpret_cast<int32*>(NewPtr(Size(sizeof(int32)) * slotCount));
        if (!recordsUsed)
            return kNoMemoryForLinkList;
        for (int32 i = 0; i < slotCount; ++i)
            recordsUsed[i] = -1;
    }
    if (!MakeRoom<VXCVJobLinkEntry>(gJobLinkList, gLinkEntryCount)) {
        if (recordsUsed)
            DisposePtr(reinterpret_cast<Ptr>(recordsUsed));
        return kNoMemoryForLinkList;
    }
    VXCVJobLinkEntry& e = Entries(gJobLinkList)[gLinkEntryCount];
    e = VXCVJobLinkEntry{};
    e.pageSetNumber = gLinkEntryCount;
    e.recordOffset = recordOffset;
    e.lowestRecord = 0x7FFFFFFF;
    e.recordsUsed = recordsUsed;
    ++gLinkEntryCount;
    return 0;
}

int16 AppendJobLinkIndexEntry(int32 pageSetNumber, int32 pagePosition, int16 status)
{
    if (status != 0)
        return status;
    if (!MakeRoom<VXCVJobLinkIndexEntry>(gJobLinkIndex, gLinkIndexCount))
        return kNoMemoryForLinkIndex;
    VXCVJobLinkIndexEntry& page = reinterpret_cast<VXCVJobLinkIndexEntry*>(gJobLinkIndex)[gLinkIndexCount];
    page = VXCVJobLinkIndexEntry{};
    page.pageSetNumber = pageSetNumber;
    page.pagePosition = pagePosition;
    ++gLinkIndexCount;
    return 0;
}

void ClearJobLinkLists()
{
    FreeRecordsUsed(gJobLinkList, gLinkEntryCount);
    gLinkEntryCount = 0;
    gLinkIndexCount = 0;
}

// ---- RemoveJobLinkIndexEntry ---------------------------------------------------------

void RemoveJobLinkIndexEntry(int32 position)
{
    VXCVJobLinkIndexEntry* page = GetJobLinkIndexEntry(position);
    if (!page)
        return;
    std::memmove(page, page + 1, sizeof(VXCVJobLinkIndexEntry) * size_t(gLinkIndexCount - position - 1));
    --gLinkIndexCount;
}
