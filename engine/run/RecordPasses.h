// Record passes: the current records merged into the page sets that
// document building produced (page rules, the frame and text visitors of the
// merge, the results that need the whole pass), then the record counters of
// the job advanced. The dispatcher runs one pass per loop; an output driver
// runs the same merge through its record-range step (504).
#pragma once

#include "platform/sdk/K2Types.h"
#include "platform/sdk/UIDRef.h"

// Merges into the document with the merge order (0 both passes, 1 text
// only, 2 frames only). *cancel is set when a visitor or the page rules
// stopped the pass; the counters then stay. Answers 0, or the status when
// it is not 0 or the pass failed.
int16 MergeRecordsIntoDocument(IDataBase* db, UID document, int16 order, bool merge, bool showProgress,
                               int16* cancel, int16 status);

// The pass of the run's merge command. A non-zero status is answered at
// once; without a job document nothing happens and 0 is answered. *cancel is
// set when the pass asks the run to stop.
//
// First form: merges nothing, and counts the pass's records as processed
// (recordsPerPass x passCount for sequencing 1, passCount for 3 to 5, none
// otherwise, never beyond recordsToProcess), moving currentRecord on with
// them unless the run holds its record.
int16 MergePassByCommand(int16* cancel, int16 status);
// Empties the job link lists of the pass. Answers the status.
int16 EndMergePass(int16 status);
