// The job record and the job-only options (see DriverJob.h); the machine
// and the job start are in DriverJobMachine.cpp.
#include "drivers/framework/DriverJob.h"

#include "drivers/framework/DriverJobSteps.h"
#include "drivers/framework/DriverPaths.h"
#include "platform/mac/MacMemory.h"

namespace {

OutputJobState gJob;
DriverJobOptions gJobOptions;
uint8 gStepOnStatus = 0;

}  // namespace

OutputJobState& GetOutputJob() { return gJob; }
DriverJobOptions& GetJobOptions() { return gJobOptions; }
bool JobShowsDialogs() { return !gJob.busDriven || gJob.alertsOn; }

uint8 GetStepOnStatus() { return gStepOnStatus; }
void SetStepOnStatus(uint8 flag) { gStepOnStatus = flag; }

void ResetJobGlobals()
{
    ReleaseJobBlocks();
    FreeHeapPath(&gJob.outputFolder);
    gJob = OutputJobState{};
    ClearJobOptions();
}

void ClearJobOptions() { gJobOptions = DriverJobOptions{}; }
