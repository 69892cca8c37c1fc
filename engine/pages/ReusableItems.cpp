// The registry of reusable items and the reuse marks of page items (see
// ReusableItems.h). The registry is module-level state of the main thread;
// its geometry comes from ItemGeometry.
#include "engine/pages/ReusableItems.h"

#include <cstring>
#include <vector>

#include "engine/shell/EngineGlobals.h"
#include "engine/pages/ItemGeometry.h"
#include "engine/pages/PageLocation.h"
#include "engine/tags/KeyedBlob.h"
#include "platform/mac/MacMemory.h"

namespace {

// Remembers items registered for reuse, finds the entry that a later item matches, and stores
// reuse marks on page items. Registering copies an item's geometry, file name, kind and option
// into gEntries and answers with the index; the find functions read the candidate's geometry and
// test the entries in turn. gRunSettings chooses between a test of position and one of size and
// shape, so it has to be set before a search. Indexes hold until ClearReusableItems, after which
// numbering starts again at 0. The marks live in the blob store and are not touched by that
// clearing.
constexpr int32 kInitialCapacity = 8;
constexpr int32 kReuseMarkSize = 8;

std::vector<reusableItemRec> gEntries;
// The capacity last asked for, which may be less than the vector really has. Clearing the entries
// leaves it as it is, because clear() keeps the vector's storage.
int32 gCapacity = 0;
reuseRunSettings gRunSettings;

// Room for one more entry: 8 at first, then half as much again (rounded
// down) until it fits.
void MakeRoomForOne()
{
    const int32 needed = int32(gEntries.size()) + 1;
    if (needed <= gCapacity)
        return;
    // The steps are 8, 12, 18, 27, 40: the ninth entry needs 9, and 8 + 8 / 2 = 12. The start
    // value must be at least 2, since 1 / 2 is 0 and the loop would not end.
    int32 capacity = gCapacity > 0 ? gCapacity : kInitialCapacity;
    while (capacity < needed)
        capacity += capacity / 2;
    gEntries.reserve(size_t(capacity));
    gCapacity = capacity;
}

bool SameRect(const PMRect& a, const PMRect& b)
{
    return RealsEqual(a.left, b.left) && RealsEqual(a.top, b.top) && RealsEqual(a.right, b.right) &&
           RealsEqual(a.bottom, b.bottom);
}

// The entry's value may exceed the candidate's by at most the tolerance.
bool NoFurtherOut(PMReal entry, PMReal candidate) { return entry - candidate <= kGeometryTolerance; }

// Compares signed values in the same direction on all four sides. Entry 5 against candidate 8
// gives -3 and passes; entry 8 against candidate 5 gives 3 and fails for a tolerance below 3.
bool NoSideFurtherOut(const PMRect& entry, const PMRect& candidate)
{
    return NoFurtherOut(entry.left, candidate.left) && NoFurtherOut(entry.top, candidate.top) &&
           NoFurtherOut(entry.right, candidate.right) && NoFurtherOut(entry.bottom, candidate.bottom);
}

int32 PageIndexOf(IDataBase* db, UID item)
{
    int32 page = -1;
    GetItemPageInfo(db, item, &page, nullptr, nullptr, nullptr, 1, 1, 1, nullptr);
    return page;
}

bool ReadItemTransform(IDataBase* db, UID item, reusableItemRec* rec)
{
    return GetItemGeometry(db, item, &rec->classID, &rec->bounds, &rec->rotation, &rec->skew, &rec->scaleA,
                           &rec->scaleB);
}

// Uses rec->bounds as input, so ReadItemTransform has to fill the same record first. Of the
// content's rectangle only the top-left corner is kept.
bool ReadContentGeometry(IDataBase* db, UID item, reusableItemRec* rec)
{
    PMRect content;
    if (!GetFrameContentGeometry(db, item, &rec->childClassID, rec->bounds, &content, &rec->childRotation,
                                 &rec->childSkew, &rec->childScaleA, &rec->childScaleB))
        return false;
    rec->childLeft = content.left;
    rec->childTop = content.top;
    return true;
}

}  // namespace

// ---- Run settings -------------------------------------------------------------------

const reuseRunSettings& GetReuseRunSettings() { return gRunSettings; }
void SetReuseRunSettings(const reuseRunSettings& settings) { gRunSettings = settings; }
void ClearReuseRunSettings() { gRunSettings = reuseRunSettings(); }

// ---- Matching -----------------------------------------------------------------------

bool ReusablePositionMatches(const reusableItemRec& entry, const PMRect& bounds, int32 page,
                             int32 templatePageCount)
{
    if (!SameRect(entry.bounds, bounds))
        return false;
    // Outside a pass there are no pages per record to fold the page onto.
    if (templatePageCount <= 0)
        return page == entry.page;
    // With 4 template pages, page 9 gives 9 % 4 = 1 and so matches an entry on page 1.
    return page % templatePageCount == entry.page;
}

// Page and position on the page are not compared directly. The candidate's kind comes in as an
// argument, because MatchReusableItem does not fill the record's own field.
bool ReusableSizeMatches(const reusableItemRec& entry, const reusableItemRec& candidate, int16 kind)
{
    if (!RealsEqual(entry.bounds.Width(), candidate.bounds.Width()) ||
        !RealsEqual(entry.bounds.Height(), candidate.bounds.Height()))
        return false;
    if (!NoSideFurtherOut(entry.pageOverhang, candidate.pageOverhang) ||
        !NoSideFurtherOut(entry.boxOverhang, candidate.boxOverhang))
        return false;
    if (entry.classID != candidate.classID || !RealsEqual(entry.rotation, candidate.rotation) ||
        !RealsEqual(entry.skew, candidate.skew) || !RealsEqual(entry.scaleA, candidate.scaleA) ||
        !RealsEqual(entry.scaleB, candidate.scaleB))
        return false;
    if (entry.kind != kind)
        return false;
    // Other kinds stop here: MatchReusableItem fills the candidate's child fields for
    // kReusableFrameWithContent alone.
    if (kind != kReusableFrameWithContent)
        return true;
    return entry.childClassID == candidate.childClassID && RealsEqual(entry.childRotation, candidate.childRotation) &&
           RealsEqual(entry.childSkew, candidate.childSkew) && RealsEqual(entry.childScaleA, candidate.childScaleA) &&
           RealsEqual(entry.childScaleB, candidate.childScaleB) && RealsEqual(entry.childLeft, candidate.childLeft) &&
           RealsEqual(entry.childTop, candidate.childTop);
}

// ---- The registry ---------------------------------------------------------------------

int32 RegisterReusableItem(IDataBase* db, UID item, const PMString& fileName, int16 kind, int32 option)
{
    reusableItemRec rec;
    if (!db || !GetItemPlacement(db, item, &rec.bounds, nullptr, &rec.pageOverhang, &rec.boxOverhang,
                                 &rec.boundsOnPage))
        return -1;
    // Writes the bounds anew, so that an entry's bounds come from the same call as those of a
    // candidate. The content geometry is required whatever the kind; if it cannot be read, the
    // registry stays unchanged.
    if (!ReadItemTransform(db, item, &rec) || !ReadContentGeometry(db, item, &rec))
        return -1;
    rec.page = PageIndexOf(db, item);
    rec.kind = kind;
    rec.option = option;
    rec.fileName = fileName;
    // Equal entries are not looked for. A caller that wants no duplicates has to search first; a
    // search finds the earliest one.
    MakeRoomForOne();
    gEntries.push_back(std::move(rec));
    return int32(gEntries.size()) - 1;
}

int32 RegisterReusableItemFile(IDataBase* db, UID item, const IDFile& file, int16 kind, int32 option)
{
    return RegisterReusableItem(db, item, file.GetPathString(), kind, option);
}

bool MatchReusableItem(int32 index, IDataBase* db, UID item, const PMString& fileName, int16 kind, int32 option)
{
    const reusableItemRec* entry = GetReusableItemEntry(index);
    // Name and option are compared before any geometry is read, which spares the document lookups
    // for entries of other files.
    if (!entry || !db || entry->fileName != fileName || entry->option != option)
        return false;
    reusableItemRec candidate;
    if (!ReadItemTransform(db, item, &candidate))
        return false;
    // Mode 0 needs just the bounds and the page, so overhangs and content geometry are read for
    // the other modes alone.
    if (gRunSettings.matchingMode == 0)
        return ReusablePositionMatches(*entry, candidate.bounds, PageIndexOf(db, item),
                                       gRunSettings.templatePageCount);
    GetPageOverhang(&candidate.pageOverhang, db, item);
    GetMediaBoxOverhang(&candidate.boxOverhang, db, item);
    if (kind == kReusableFrameWithContent && !ReadContentGeometry(db, item, &candidate))
        return false;
    return ReusableSizeMatches(*entry, candidate, kind);
}

// Tests the entries in order of registration and stops at the first match. Without one, *index
// becomes 0xFFFFFFFF, so the returned bool has to be checked before the index is used.
bool FindReusableItemByName(IDataBase* db, UID item, const PMString& fileName, int16 kind, uint32* index,
                            int32 option)
{
    for (int32 i = 0; i < int32(gEntries.size()); ++i)
        if (MatchReusableItem(i, db, item, fileName, kind, option)) {
            if (index)
                *index = uint32(i);
            return true;
        }
    if (index)
        *index = uint32(-1);
    return false;
}

bool FindReusableItem(IDataBase* db, UID item, const IDFile& file, int16 kind, uint32* index, int32 option)
{
    return FindReusableItemByName(db, item, file.GetPathString(), kind, index, option);
}

void ClearReusableItems() { gEntries.clear(); }

int32 CountReusableItems() { return int32(gEntries.size()); }
int32 ReusableItemsCapacity() { return gCapacity; }

// The pointer leads into the vector. Registering another item can move the storage and clearing
// destroys the entry, so it must not be kept across either.
const reusableItemRec* GetReusableItemEntry(int32 index)
{
    return index >= 0 && index < int32(gEntries.size()) ? &gEntries[size_t(index)] : nullptr;
}

// ---- Reuse marks ----------------------------------------------------------------------

int16 SetItemReuseInfo(IDataBase* db, UID item, int32 index, int32 firstUse)
{
    Ptr mark = NewPtr(kReuseMarkSize);
    if (!mark)
        return 0;
    // The index takes bytes 0 to 3 and the flag bytes 4 to 7, in the machine's byte order;
    // GetItemReuseInfo reads the same offsets.
    std::memcpy(mark, &index, sizeof index);
    std::memcpy(mark + 4, &firstUse, sizeof firstUse);
    // The store takes the block over.
    return SetBlobItem(db, item, kBlobStorePageItem, kBlobReuseInfo, mark, kReuseMarkSize,
                       GetCurrentProductMode()) == 1
               ? 1
               : 0;
}

int16 GetItemReuseInfo(IDataBase* db, UID item, uint32* index, int16* firstUse)
{
    Ptr mark = nullptr;
    int32 length = 0;
    if (!GetBlobItem(db, item, kBlobStorePageItem, kBlobReuseInfo, &mark, &length, GetCurrentProductMode()))
        return 0;
    int16 result = 0;
    // A longer block is accepted and its first 8 bytes are read. A shorter one answers 0 and
    // leaves both outputs untouched.
    if (mark && length >= kReuseMarkSize) {
        int32 storedIndex = 0, storedFlag = 0;
        std::memcpy(&storedIndex, mark, sizeof storedIndex);
        std::memcpy(&storedFlag, mark + 4, sizeof storedFlag);
        if (index)
            *index = uint32(storedIndex);
        if (firstUse)
            *firstUse = int16(storedFlag);
        result = 1;
    }
    // The block belongs to this function after the read, so it is released even when it was too
    // short to use.
    if (mark)
        DisposePtr(mark);
    return result;
}
