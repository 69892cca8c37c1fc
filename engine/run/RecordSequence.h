// Record numbers of the links of a running merge: which record the link of a
// page merges, from the page's place in its page set and the run's window.
// The merge visitors call these while they walk.
#pragma once

#include "platform/mac/MacTypes.h"
#include "platform/sdk/K2Types.h"
#include "platform/sdk/K2Vector.h"

// The record that the links of the page (its entry in the job link index)
// merge: records per pass (1 unless the sequencing kind is 1) x the page set
// + the page set's record offset + the current record + the sequence base;
// -1 when the job link lists are missing or the index is outside the index.
int32 GetLinkRecordNumber(int32 pageIndex);
// The record offset of a link's sequence number n: kind 1 n itself; kinds
// 3-5 the page sets of the window x (n - 1) + 1; any other kind -1.
int32 SequenceToRecordOffset(int32 sequenceNumber);
// The record that the running line test chose for the extraction record; 0
// when it chose none.
int32 LookupSequenceNumber(ConstStr255Param extractionName);

// The job's copies list: the copies of each page set, by page-set number.
K2Vector<int32>& GetJobCopiesList();
// The copies of the page set: its entry in the copies list, which then
// becomes *last; past the list (or with an empty list) *last, which starts
// at 1 for a walk over the page sets.
int32 GetPageSetCopies(int32 pageSet, int32* last);
