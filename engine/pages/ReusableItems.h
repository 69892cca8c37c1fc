// The registry of reusable items. While an output driver of reusable objects
// (PPML, VPS) runs a merge with reuse analysis on, every file that the merge
// places into a frame is looked up here: an earlier entry with the same file
// and the same geometry means the frame shows what was already written once,
// so the frame is marked as a reuse of that entry; otherwise a new entry is
// made and the frame is marked as its first use. The drivers read the marks
// afterwards. The end of the run empties the registry; the marks stay on the
// merged page items.
//
// Design notes.
//  - An entry's index is its position, from 0; entries are only appended, so
//    an index stays valid until the registry is cleared.
//  - Matching compares reals with a tolerance of 1e-8. Position matching
//    (mode 0) compares the bounds and the page: outside a pass (template page
//    count 0) the page indexes directly, inside one the candidate's page
//    index modulo the template's page count with the entry's page index.
//    Size matching (other modes) compares size, overhangs, class and
//    transform, and for kind 4 the content's geometry as well.
//  - The reuse mark is keyed-blob item "wzkI" of the page item: int32 index,
//    int32 first-use flag, in the host's byte order.
#pragma once

#include <cstddef>

#include "platform/sdk/IDFile.h"
#include "platform/sdk/PMRect.h"
#include "platform/sdk/PMString.h"
#include "platform/sdk/UIDRef.h"

class IDataBase;

// Kinds that the engine's callers give.
constexpr int16 kReusablePictureFile = 2;      // a placed picture file
constexpr int16 kReusableFrameWithContent = 4; // a frame whose content geometry counts as well

struct reusableItemRec {
    int16 kind = 0;
    int32 option = 0;          // the page of a placed PDF file, else 0
    PMRect bounds;             // spread coordinates
    PMRect boundsOnPage;
    PMRect pageOverhang;       // per side, beyond the page as enlarged for the run
    PMRect boxOverhang;        // per side, beyond the run's media box
    PMString fileName;         // the placed file's full path
    int32 page = -1;           // index of the page that holds the item
    ClassID classID;
    PMReal rotation = 0, skew = 0, scaleA = 1, scaleB = 1;
    ClassID childClassID;
    PMReal childLeft = 0, childTop = 0;   // the content's offset from the frame's left and top
    PMReal childRotation = 0, childSkew = 0, childScaleA = 1, childScaleB = 1;
};

// ---- The run's settings ------------------------------------------------------------
// Set by the output driver's record-range request, cleared when the run ends.
struct reuseRunSettings {
    uint8 reuseAnalysis = 0;     // registration happens only while this is on
    int16 matchingMode = 0;      // 0 position matching, anything else size matching
    // The job document's page count at the start of the pass (its pages per
    // record); 0 outside a pass.
    int32 templatePageCount = 0;
};
const reuseRunSettings& GetReuseRunSettings();
void SetReuseRunSettings(const reuseRunSettings& settings);
void ClearReuseRunSettings();

// ---- Matching of geometry already read -----------------------------------------------

// Position matching: equal bounds and page (see the design notes).
bool ReusablePositionMatches(const reusableItemRec& entry, const PMRect& bounds, int32 page,
                             int32 templatePageCount);
// Size matching of a candidate read into a record: equal size, no entry
// overhang beyond the candidate's on any side, equal class and transform;
// the kind must equal `kind`, and for kind 4 the content's class, transform
// and offset must be equal too.
bool ReusableSizeMatches(const reusableItemRec& entry, const reusableItemRec& candidate, int16 kind);

// ---- The registry ------------------------------------------------------------------------

// Reads the item's placement, class, transform, content geometry and page and
// appends an entry with the caller's kind, option and file name. The new
// entry's index, or -1 (nothing appended) when the geometry cannot be read.
int32 RegisterReusableItem(IDataBase* db, UID item, const PMString& fileName, int16 kind, int32 option);
int32 RegisterReusableItemFile(IDataBase* db, UID item, const IDFile& file, int16 kind, int32 option);
// The first entry that matches the item; false with *index = -1 when none
// does.
bool FindReusableItem(IDataBase* db, UID item, const IDFile& file, int16 kind, uint32* index, int32 option);
bool FindReusableItemByName(IDataBase* db, UID item, const PMString& fileName, int16 kind, uint32* index,
                            int32 option);
// Whether entry `index` matches the item under the run's matching mode: the
// file names and options must be equal, then the geometry as above (a read
// that fails is no match).
bool MatchReusableItem(int32 index, IDataBase* db, UID item, const PMString& fileName, int16 kind, int32 option);
// Empties the registry; its capacity is kept.
void ClearReusableItems();

// The number of entries, the room the list has, and an entry (null outside
// the list), for the drivers' questions about a mark.
int32 CountReusableItems();
int32 ReusableItemsCapacity();
const reusableItemRec* GetReusableItemEntry(int32 index);

// ---- Reuse marks ------------------------------------------------------------------------

// Writes the item's mark. 1 when written.
int16 SetItemReuseInfo(IDataBase* db, UID item, int32 index, int32 firstUse);
// 1 and the mark's index and the low half of its flag when the item has a
// mark, else 0 (the outs are then left alone). Either out may be null.
int16 GetItemReuseInfo(IDataBase* db, UID item, uint32* index, int16* firstUse);
