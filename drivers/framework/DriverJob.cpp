// The job record, the job-only options and the first form of the job start
// (see DriverJob.h).
#include "drivers/framework/DriverJob.h"

#include "platform/mac/MacMemory.h"

namespace {

OutputJobState gJob;
DriverJobOptions gJobOptions;
uint8 gStepOnStatus = 0;

}  // namespace

OutputJobState& GetOutputJob() { return gJob; }
DriverJobOptions& GetJobOptions() { return gJobOptions; }

uint8 GetStepOnStatus() { return gStepOnStatus; }
void SetStepOnStatus(uint8 flag) { gStepOnStatus = flag; }

void ResetJobGlobals()
{
    for (Ptr& list : gJob.resourceLists)
        if (list)
            DisposePtr(list);
    gJob = OutputJobState{};
    ClearJobOptions();
}

void ClearJobOptions() { gJobOptions = DriverJobOptions{}; }

int32 StartOutputJob(const void*, const void*) { return kDriverJobRefused; }

int32 StepJobStateMachine() { return 0; }
