// The job link lists of a merge run: one VXCVJobLinkEntry per page set built
// (the job link list), one VXCVJobLinkIndexEntry per page built (the job link
// index, which names each page's page set), and saved copies of both that a
// run restores from. They live from start-up to shut-down as Memory Manager
// blocks that grow with the document's links.
//
// Invariants: every index entry names a page set below GetLinkEntryCount();
// an entry's records-used list has as many slots as the variable-page table
// held pages when the entry was made (-1 marks a free slot).
#pragma once

#include "platform/sdk/K2Types.h"
#include "platform/sdk/UIDRef.h"

class IDocument;

struct VXCVJobLinkEntry {
    int32 pageSetNumber;     // the entry's own position in the list
    int32 recordOffset;      // within the page set
    int32 lowestRecord;      // lowest record noted; 0x7FFFFFFF when none
    int32 highestRecord;
    int32 oversetFrames;
    int32 textErrors;
    int32 pictureErrors;
    UIDRef firstItem;        // the page set's control frame of kind 0
    UIDRef secondItem;       // and of kind 1
    int16 used;              // a link inside the range was merged here
    int16 pastEnd;           // a link asked for a record past the data or the range
    int16 omitted;           // an error of a kind that the error settings omit
    int32* recordsUsed;      // Memory Manager block, or null
};

struct VXCVJobLinkIndexEntry {
    int32 pageSetNumber;     // index into the job link list
    int32 pagePosition;      // 0-based position of the page in its page set
    int16 omittedFlags;
    int16 deleteFlag;
    int32 itemCount;
};

// Out of memory for the job link index and for the job link list.
constexpr int16 kNoMemoryForLinkIndex = 305;
constexpr int16 kNoMemoryForLinkList = 306;

// When the status is 0, allocates the four lists as empty blocks (a list that
// cannot be had stays null). Answers the status unchanged.
int16 AllocJobLinkLists(int16 status);
// Disposes of the four lists and the entries' records-used lists, whatever
// the status; answers it unchanged.
int16 FreeJobLinkLists(int16 status);

// The lists, for the merge run (null before start-up and after shut-down).
Ptr GetJobLinkList();
Ptr GetJobLinkIndex();
Ptr GetSavedJobLinkList();
Ptr GetSavedJobLinkIndex();

int32 GetLinkEntryCount();
int32 GetLinkIndexCount();
// The entry at the position; null when the lists are missing or the position
// lies outside the list.
VXCVJobLinkEntry* GetJobLinkEntry(int32 position);
VXCVJobLinkIndexEntry* GetJobLinkIndexEntry(int32 position);
// The page set of the page of the index entry; null as above.
VXCVJobLinkEntry* GetPageLinkEntry(int32 indexPosition);

// Appends a page set with the record offset: no records noted, and a
// records-used list of slotCount free slots (none when slotCount is 0).
// 306 when the list or its records-used list cannot grow.
int16 AppendJobLinkEntry(int32 recordOffset, int32 slotCount, int16 status);
// Appends a page of the page set at the position within it. 305 when the
// index cannot grow.
int16 AppendJobLinkIndexEntry(int32 pageSetNumber, int32 pagePosition, int16 status);
// Room for one more page in the index (it grows by 256 entries when full);
// 305 when it cannot grow.
int16 ReserveJobLinkIndex(int16 status);
// Frees every entry's records-used list and empties both lists (their blocks
// are kept).
void ClearJobLinkLists();

// Empties both lists (the records-used lists freed) and sets
// templatePageCount and pagesBuilt of the job to 0; with a document,
// templatePageCount becomes its page count.
void ResetJobLists(IDocument* document);

// ---- Saved copies ------------------------------------------------------------
// A copy holds its own records-used lists. Copying replaces the destination
// only when the whole copy could be made: 306 when the entries (or a
// records-used list) cannot be had, 305 when the index cannot.

// The lists as they are become the saved copies, with the counts and the
// template page count the job keeps beside them.
int16 SaveJobLinkLists(int16 status);
// The saved copies become the lists again (the saved copies stay).
int16 RestoreJobLinkLists(int16 status);

// ---- Page-set counters -----------------------------------------------------------
// Over the job link index; pages whose omitted-page flags are 0 count.

// The position of the page among the counted pages of its page set before
// it, and (pageOrdinal) its position in the set. -2 when the page is
// omitted, -1 when the index is out of range; with an empty index (no run)
// the index itself. Outs may be null.
int16 CountPageInSet(int32 index, int32* position, int32* pageOrdinal);
// The counted pages of the index entry's page set from its first page
// (templatePageCount pages); 0 when the index is out of range.
int16 CountPagesInSet(int32 index, int32* count);
// The copies of the counted pages of index entries 0..index whose page set
// is not omitted, plus the running sheet total (job-sheet total); an index
// outside the list answers the total alone.
int32 GetSheetCounter(int32 index);
int32 GetJobSheetCounter(int32 index);
// Adds the copies over the whole index to both totals (after each record
// range of a driver job).
void AccumulateSheetCounters();
int32 GetSheetTotal();
int32 GetJobSheetTotal();
void ResetSheetTotals(bool jobTotalToo);

// Removes the page at the position from the index: the later pages move down
// one place. Nothing for a position outside the index.
void RemoveJobLinkIndexEntry(int32 position);
