// The merge dispatcher: one idle step of the merge run per call (prepare,
// process, finish, then the next queued command), and the step of a running
// price job. The engine's idle task calls both on every tick.
#pragma once

#include "platform/sdk/K2Types.h"

// Answers a non-zero status at once; otherwise runs one step of the merge run
// and answers the status its last step leaves (the idle task reports it).
int16 RunMergeDispatcher(int16 status);
// One step of a running price job; nothing when none runs. Answers the
// status.
int16 StepPriceJob(int16 status);
