// The merge dispatcher: one idle step of the merge run per call (prepare,
// process, finish), and the step of a running price job. The engine's idle
// task calls both on every tick.
//
// Run states (VXCVMergeJob::runState) and the step that moves each edge:
//
//        start request            PrepareMergeRun
//   0 idle ----------> 1 requested ------------> 2 processing
//     ^                                            |  ^
//     |                                            |  | ProcessMergeRun, while
//     |       FinishMergeRun        ProcessMergeRun|  | keepProcessing holds
//     +------------------- 3 finishing <-----------+--+
//
// One tick can cross several edges: a print run whose driver cannot start
// goes from 1 to 0 in one call. A print run (commands 1 and 0x10003) hands
// the job to the driver registered for the settings' output format and then
// only polls it, once a tick, until the driver answers that it no longer
// runs. The other commands' passes are not carried out yet: their runs go
// straight through to the finish.
#pragma once

#include "platform/sdk/K2Types.h"

constexpr int32 kMergePrintToDriver = 1;
constexpr int32 kMergePrintCurrentDocument = 0x10003;

// Answers a non-zero status at once; otherwise runs the three steps, each in
// its own state, and answers the status the finish step leaves.
int16 RunMergeDispatcher(int16 status);
int16 PrepareMergeRun(int16 status);
int16 ProcessMergeRun(int16 status);
int16 FinishMergeRun(int16 status);
// One step of a running price job; nothing when none runs. Answers the
// status.
int16 StepPriceJob(int16 status);
