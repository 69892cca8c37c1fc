// The merge dispatcher (see MergeDispatcher.h for the run states).
#include "engine/run/MergeDispatcher.h"

#include "engine/requests/DriverJob.h"
#include "engine/requests/DriverTable.h"
#include "engine/requests/SessionErrors.h"
#include "engine/run/MergeJobState.h"
#include "engine/shell/Alerts.h"
#include "engine/shell/AppPrefs.h"
#include "engine/shell/EngineGlobals.h"
#include "engine/shell/EngineState.h"

namespace {

enum : int32 { kRunIdle = 0, kRunRequested = 1, kRunProcessing = 2, kRunFinishing = 3 };

// The job error and session error of a print run whose driver did not take
// the job: no driver registered for the format, else what the start answered.
constexpr int32 kFormatNotRegisteredErr = -6021;
constexpr const char* kDriverNotStartedKey = "0x1B9B00kVXCVDriverJobNotStartedKey";

bool IsPrintRun()
{
    const int32 command = GetEngineRunState().mergeCommand;
    return command == kMergePrintToDriver || command == kMergePrintCurrentDocument;
}

int32 OutputFormat() { return GetAppPrefs().GetInt32(kPrefsSelectedFormatId); }

// A print run that cannot start must not end unnoticed: the session's
// requester reads the job error and the session error, the operator the
// message (logged in a module-driven run).
void ReportDriverNotStarted(int32 format, int16 result)
{
    const int32 error = FindDriverModuleCode(format) == 0 ? kFormatNotRegisteredErr : result;
    SetJobErrorCode(error);
    AddSessionError(error);
    PMString formatText, errorText;
    formatText.AppendNumber(format);
    errorText.AppendNumber(error);
    ShowErrorKeyArgs(kDriverNotStartedKey, &formatText, &errorText);
}

void StartPrintRun()
{
    VXCVMergeJob& job = GetMergeJob();
    if (GetEngineRunState().mergeCommand == kMergePrintCurrentDocument)
        job.passCount = 1;
    const int32 format = OutputFormat();
    const int16 started = StartDriverJob(format);
    if (started == 0)
        job.keepProcessing = 1;
    else
        ReportDriverNotStarted(format, started);
    // The driver works on its own copy from here on.
    GetEngineRunState().jobDocument = UIDRef();
}

void PollPrintRun()
{
    VXCVMergeJob& job = GetMergeJob();
    uint8 running = 0;
    DriverPollArgs args{&running,
                        &job.driverValue,
                        &job.percentComplete,
                        {&job.driverCounters[0], &job.driverCounters[1], &job.driverCounters[2]},
                        &job.cancelRequest,
                        &job.displayFlag};
    PollDriverJobStatus(OutputFormat(), args);
    if (!running)
        job.keepProcessing = 0;
}

}  // namespace

int16 PrepareMergeRun(int16 status)
{
    VXCVMergeJob& job = GetMergeJob();
    if (job.runState != kRunRequested)
        return status;
    GetEngineRunState().mergeRunActive = 1;
    SignalMergeActive(1);
    if (IsPrintRun())
        StartPrintRun();
    job.runState = kRunProcessing;
    return status;
}

int16 ProcessMergeRun(int16 status)
{
    VXCVMergeJob& job = GetMergeJob();
    if (job.runState != kRunProcessing)
        return status;
    if (IsPrintRun())
        PollPrintRun();
    if (status != 0)
        job.keepProcessing = 0;
    if (job.keepProcessing)
        return 0;
    job.runState = kRunFinishing;
    return status;
}

int16 FinishMergeRun(int16 status)
{
    VXCVMergeJob& job = GetMergeJob();
    if (job.runState != kRunFinishing)
        return status;
    engineRunState& run = GetEngineRunState();
    run.jobDocument = UIDRef();
    job.recordsProcessed = 0;
    job.recordsToProcess = 0;
    job.keepProcessing = 0;
    job.runState = kRunIdle;
    SetModuleDrivenRun(false);
    SignalMergeActive(0);
    run.mergeRunActive = 0;
    // A print driver reports its own progress.
    if (!IsPrintRun())
        job.percentComplete = 100;
    return status;
}

int16 RunMergeDispatcher(int16 status)
{
    if (status != 0)
        return status;
    status = PrepareMergeRun(status);
    status = ProcessMergeRun(status);
    return FinishMergeRun(status);
}

int16 StepPriceJob(int16 status)
{
    return status;
}
