// Record passes: one pass merges the current records into the page sets of
// the run and advances the record counters of the merge job; EndMergePass
// ends it.
#pragma once

#include "platform/sdk/K2Types.h"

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
