// The merge dispatcher: one idle step of the merge run per call (prepare,
// process, finish, then a queued command). The engine's idle task calls it
// on every tick, after the price job's step (PriceJobs.h).
//
// Run states (VXCVMergeJob::runState) and the step that moves each edge:
//
//        start request            PrepareMergeRun
//   0 idle ----------> 1 requested ------------> 2 processing
//     ^                     |                      |  ^
//     |                     | PrepareMergeRun,     |  | ProcessMergeRun, while
//     |                     | its status not 0     |  | keepProcessing holds
//     |                     v                      |  |
//     +--------------- 3 finishing <---------------+--+
//       FinishMergeRun                ProcessMergeRun
//
// One tick can cross several edges: a run whose passes all fit in one tick,
// or a print run whose driver cannot start, goes from 1 to 0 in one call.
//
// What each command does in state 2:
//   - print (1, 0x10003): the driver registered for the settings' output
//     format got the job in state 1; the run polls it once a tick until the
//     driver answers that it no longer runs.
//   - build, merge, preview, line tests, preflight, test 8: the pass loop,
//     one command sequence named after the command around all passes.
//   - proof: one pass in such a sequence; link and overset reports: one pass,
//     then the report dialog.
//
// A server shows no dialog: a report dialog or the preview window that could
// not be made, or that ended as soon as it was opened, counts as closed, so
// the run moves on instead of waiting in state 2 for a window nobody sees.
// A pass loop whose pass advances no record ends the run the same way.
#pragma once

#include "platform/sdk/K2Types.h"

constexpr int32 kMergePrintToDriver = 1;
constexpr int32 kMergePrintCurrentDocument = 0x10003;

// Answers a non-zero status at once; otherwise runs the three steps, each in
// its own state and taking the status of the one before, then starts a
// queued command, and answers the status the finish step leaves.
int16 RunMergeDispatcher(int16 status);
int16 PrepareMergeRun(int16 status);
int16 ProcessMergeRun(int16 status);
int16 FinishMergeRun(int16 status);
// While no run is on, starts the first queued command (the others move up).
// Answers the status.
int16 StartNextQueuedCommand(int16 status);
