// The job link lists (see JobLinkLists.h).
#include "engine/run/JobLinkLists.h"

#include <cstring>

#include "engine/run/MergeJobState.h"
#include "engine/run/RecordSequence.h"
#include "platform/mac/MacMemory.h"
#include "platform/sdk/IDocument.h"
#include "platform/sdk/IPageList.h"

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
// The saved copies' own counts; the job's saved counts mirror them.
int32 gSavedEntryCount = 0;
int32 gSavedIndexCount = 0;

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

VXCVJobLinkIndexEntry* Pages(Ptr block) { return reinterpret_cast<VXCVJobLinkIndexEntry*>(block); }

int32 gSheetTotal = 0;
int32 gJobSheetTotal = 0;

// Copies `count` entries of the list and `indexCount` of the index into new
// blocks, each entry with its own records-used list, and installs them in
// place of the destination's (whose records-used lists are freed). On
// failure the destination stays as it was.
int16 CopyLists(Ptr fromList, int32 count, Ptr fromIndex, int32 indexCount, Ptr& toList, int32& toCount,
                Ptr& toIndex, int32& toIndexCount)
{
    Ptr list = NewPtrClear(Size(sizeof(VXCVJobLinkEntry)) * count);
    if (!list)
        return kNoMemoryForLinkList;
    if (count > 0)
        std::memcpy(list, fromList, sizeof(VXCVJobLinkEntry) * size_t(count));
    for (int32 i = 0; i < count; ++i) {
        VXCVJobLinkEntry& e = Entries(list)[i];
        if (!e.recordsUsed)
            continue;
        const Size size = GetPtrSize(reinterpret_cast<Ptr>(e.recordsUsed));
        Ptr slots = NewPtr(size);
        if (!slots) {
            // The entries from here on still point at the source's lists.
            for (int32 k = i; k < count; ++k)
                Entries(list)[k].recordsUsed = nullptr;
            FreeRecordsUsed(list, i);
            DisposePtr(list);
            return kNoMemoryForLinkList;
        }
        std::memcpy(slots, e.recordsUsed, size_t(size));
        e.recordsUsed = reinterpret_cast<int32*>(slots);
    }
    Ptr index = NewPtrClear(Size(sizeof(VXCVJobLinkIndexEntry)) * indexCount);
    if (!index) {
        FreeRecordsUsed(list, count);
        DisposePtr(list);
        return kNoMemoryForLinkIndex;
    }
    if (indexCount > 0)
        std::memcpy(index, fromIndex, sizeof(VXCVJobLinkIndexEntry) * size_t(indexCount));
    FreeRecordsUsed(toList, toCount);
    Replace(toList, list);
    Replace(toIndex, index);
    toCount = count;
    toIndexCount = indexCount;
    return 0;
}

// The copies of the counted pages of index entries [0, end): pages not
// omitted, of page sets not omitted.
int32 SumCopies(int32 end)
{
    int32 sum = 0;
    int32 last = 1;
    for (int32 i = 0; i < end; ++i) {
        const VXCVJobLinkIndexEntry& page = Pages(gJobLinkIndex)[i];
        const VXCVJobLinkEntry* pageSet = GetJobLinkEntry(page.pageSetNumber);
        if (page.omittedFlags != 0 || (pageSet && pageSet->omitted != 0))
            continue;
        sum += GetPageSetCopies(page.pageSetNumber, &last);
    }
    return sum;
}

}  // namespace

int16 AllocJobLinkLists(int16 status)
{
    if (status != 0)
        return status;
    FreeJobLinkLists(0);
    Replace(gJobLinkList, NewPtr(0));
    Replace(gJobLinkIndex, NewPtr(0));
    Replace(gSavedJobLinkList, NewPtr(0));
    Replace(gSavedJobLinkIndex, NewPtr(0));
    return status;
}

int16 FreeJobLinkLists(int16 status)
{
    ClearJobLinkLists();
    FreeRecordsUsed(gSavedJobLinkList, gSavedEntryCount);
    gSavedEntryCount = 0;
    gSavedIndexCount = 0;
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

int16 ReserveJobLinkIndex(int16 status)
{
    if (status != 0)
        return status;
    return MakeRoom<VXCVJobLinkIndexEntry>(gJobLinkIndex, gLinkIndexCount) ? 0 : kNoMemoryForLinkIndex;
}

void ClearJobLinkLists()
{
    FreeRecordsUsed(gJobLinkList, gLinkEntryCount);
    gLinkEntryCount = 0;
    gLinkIndexCount = 0;
}

void ResetJobLists(IDocument* document)
{
    ClearJobLinkLists();
    VXCVMergeJob& job = GetMergeJob();
    job.templatePageCount = 0;
    job.pagesBuilt = 0;
    if (!document)
        return;
    InterfacePtr<IPageList> pages(document, IID_IPAGELIST);
    if (pages)
        job.templatePageCount = pages->GetPageCount();
}

// ---- Saved copies ------------------------------------------------------------

int16 SaveJobLinkLists(int16 status)
{
    if (status != 0)
        return status;
    if (!gJobLinkList || !gJobLinkIndex)
        return kNoMemoryForLinkList;
    status = CopyLists(gJobLinkList, gLinkEntryCount, gJobLinkIndex, gLinkIndexCount, gSavedJobLinkList,
                       gSavedEntryCount, gSavedJobLinkIndex, gSavedIndexCount);
    if (status != 0)
        return status;
    VXCVMergeJob& job = GetMergeJob();
    job.savedLinkEntryCount = gSavedEntryCount;
    job.savedLinkIndexCount = gSavedIndexCount;
    job.savedTemplatePageCount = job.templatePageCount;
    return 0;
}

int16 RestoreJobLinkLists(int16 status)
{
    if (status != 0)
        return status;
    if (!gSavedJobLinkList || !gSavedJobLinkIndex)
        return kNoMemoryForLinkList;
    status = CopyLists(gSavedJobLinkList, gSavedEntryCount, gSavedJobLinkIndex, gSavedIndexCount, gJobLinkList,
                       gLinkEntryCount, gJobLinkIndex, gLinkIndexCount);
    if (status != 0)
        return status;
    VXCVMergeJob& job = GetMergeJob();
    job.templatePageCount = job.savedTemplatePageCount;
    return 0;
}

// ---- Page-set counters -----------------------------------------------------------

int16 CountPageInSet(int32 index, int32* position, int32* pageOrdinal)
{
    int32 answer = 0;
    if (gLinkIndexCount == 0 || !gJobLinkIndex) {
        answer = index;
    } else if (index < 0 || index >= gLinkIndexCount) {
        answer = -1;
    } else {
        const VXCVJobLinkIndexEntry* pages = Pages(gJobLinkIndex);
        if (pageOrdinal)
            *pageOrdinal = pages[index].pagePosition;
        if (pages[index].omittedFlags != 0) {
            answer = -2;
        } else {
            for (int32 i = index - 1; i >= 0 && pages[i].pageSetNumber == pages[index].pageSetNumber; --i)
                if (pages[i].omittedFlags == 0)
                    ++answer;
        }
    }
    if (position)
        *position = answer;
    return int16(answer);
}

int16 CountPagesInSet(int32 index, int32* count)
{
    if (count)
        *count = 0;
    const VXCVJobLinkIndexEntry* page = GetJobLinkIndexEntry(index);
    if (!page)
        return 0;
    const int32 first = index - page->pagePosition;
    const int32 end = first + GetMergeJob().templatePageCount;
    int32 counted = 0;
    for (int32 i = first < 0 ? 0 : first; i < end && i < gLinkIndexCount; ++i) {
        const VXCVJobLinkIndexEntry& other = Pages(gJobLinkIndex)[i];
        if (other.pageSetNumber == page->pageSetNumber && other.omittedFlags == 0)
            ++counted;
    }
    if (count)
        *count = counted;
    return 1;
}

int32 GetSheetCounter(int32 index)
{
    if (index < 0 || index >= gLinkIndexCount || !gJobLinkIndex)
        return gSheetTotal;
    return SumCopies(index + 1) + gSheetTotal;
}

int32 GetJobSheetCounter(int32 index)
{
    if (index < 0 || index >= gLinkIndexCount || !gJobLinkIndex)
        return gJobSheetTotal;
    return SumCopies(index + 1) + gJobSheetTotal;
}

void AccumulateSheetCounters()
{
    if (!gJobLinkIndex)
        return;
    const int32 sum = SumCopies(gLinkIndexCount);
    gSheetTotal += sum;
    gJobSheetTotal += sum;
}

int32 GetSheetTotal() { return gSheetTotal; }
int32 GetJobSheetTotal() { return gJobSheetTotal; }

void ResetSheetTotals(bool jobTotalToo)
{
    gSheetTotal = 0;
    if (jobTotalToo)
        gJobSheetTotal = 0;
}

// ---- Removing a page -------------------------------------------------------------

void RemoveJobLinkIndexEntry(int32 position)
{
    VXCVJobLinkIndexEntry* page = GetJobLinkIndexEntry(position);
    if (!page)
        return;
    std::memmove(page, page + 1, sizeof(VXCVJobLinkIndexEntry) * size_t(gLinkIndexCount - position - 1));
    --gLinkIndexCount;
}
