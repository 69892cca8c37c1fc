// The output-job machine: one job at a time, stepped by the idle task and by
// message 307 with the step flag, over the one job record of DriverJob.h.
// Message 306 starts it; each step request to the main plug-in stores the
// wait and pending states first, so that the job event (402, HandleJobEvent
// in DriverMessages.cpp) may come inside the request or later alike.
//
// Kinds: P processing (runs and loops on in the same call), R request (sets
// wait/pending, sends, ends the call), W wait (a job event moves it on).
// Edge labels name the function that takes the edge; "ev" is the job event
// (success: pending state; failure: 43).
//
//   306 StartOutputJob --> 1 W resource check --ev 570--> 2   (failed/declined: 0)
//   2  P SetUpJobStep, PrepareImposition ----------> 5       (attended: the set-up dialog
//                                                               first; cancelled or not shown: 43;
//                                                               the imposition script stops: 43)
//   5  P StartJob ----------------------------------> 3 | 44
//   3  R 533 save source       -> 4 W --ev--> 6
//   6  R 530 first save        -> 15 W --ev--> 7
//   7  R 532 close             -> 17 W --ev--> 8
//   8  R 531 open              -> 30 W --ev--> 9 (font box) | 11
//   9  R 572 font box          -> 10 W --ev--> 11
//   11 P OptimizeDocument (12 while it runs) -----> 14 | 43
//   13 R 530 then cancel       -> 15 W --ev--> 43   (nothing leads here)
//   14 R 530 save              -> 15 W --ev--> 16
//   16 R 532 close             -> 17 W --ev--> afterWorkingCopyClosed: 18 | 28 | 23
//   18 R 531 open for export   -> 30 W --ev--> 19
//   19 P RunExportState (exportFile) -> 20 -> 21 | 22 when all page sets are done
//   21 P FinishOutputFile -------------------------> 19 (ends the call) | 43
//   22 R 532 end of export     -> 38 W --ev--> 42
//   23 R 531 open for print    -> 30 W --ev--> 24
//   24 P RunExportState (exportPostScript) -> 25 -> 26 | 27
//   26 P FinishOutputFile -------------------------> 24 (ends the call) | 43
//   27 R 532 end of print      -> 38 W --ev--> 42
//   28 P NextPageSet ------------------------------> 29 | 31 | 42
//   29 R 531 open for batch    -> 30 W --ev--> 31
//   31 P MergeRecordBatch -------------------------> 32 | 33 | 43
//   32 R 572 batch font box    -> 10 W --ev--> 33
//   33 P CollectBatchResults ----------------------> 34 (pending 35) | 43
//   34 P outputPages (OutputPagesStep) ------------> 35 | 43
//   35 P FinishBatch ------------------------------> 33 | 36 | 37 | 43
//   36 P EndCommandSequenceStep(roll back), 586 ---> pending (28)
//   37 R EndCommandSequenceStep, 532 -> 38 W --ev--> pending (28, or 39 on finishing)
//   39 R 534 restore source    -> 40 W --ev--> 41
//   41 P RunReportStep ----------------------------> 44 (ends the call)
//   42 P FinishChoice -----------------------------> 37 | 39 | 41 (ends the call)
//   43 P cancelJob (CancelJob), 1223, FinishChoice > 37 | 39 | 41 (ends the call)
//   44 P endJob (EndJob) --------------------------> 0
//
// Invariants: 43 runs at most once per job (cancelHandled); a cancel request
// enters it from any state but 44 at the next step. A wait that no job event
// ends within kStepAnswerLimitMs enters 43 with an error line. Once the
// cancel path has run, a failed step counts as done (a failed close as
// closed), so that finishing can never loop.
#include <algorithm>
#include <cstring>
#include <string>

#include "drivers/framework/DriverFolders.h"
#include "drivers/framework/DriverIdentity.h"
#include "drivers/framework/DriverJob.h"
#include "drivers/framework/DriverJobSteps.h"
#include "drivers/framework/DriverPaths.h"
#include "drivers/framework/DriverReport.h"
#include "drivers/framework/DriverRequests.h"
#include "drivers/framework/DriverStrings.h"
#include "platform/sdk/HostClock.h"

namespace {

OutputJobState& Job() { return GetOutputJob(); }
const DriverOperations& Ops() { return kDriverIdentity.operations; }

bool IsWaitState(int32 state)
{
    switch (state) {
    case kDriverStateWaitResourceCheck:
    case kDriverStateWaitSaveSourceDocument:
    case kDriverStateWaitFontBox:
    case kDriverStateWaitSaveWorkingCopy:
    case kDriverStateWaitClose:
    case kDriverStateWaitOpen:
    case kDriverStateWaitCloseFinal:
    case kDriverStateWaitRestore:
        return true;
    default:
        return false;
    }
}

void NoteState(int32 state)
{
    std::vector<int32>& trail = Job().stateTrail;
    if (trail.empty() || trail.back() != state)
        trail.push_back(state);
}

// Stores the wait and the pending state before the request goes out.
void Await(int32 wait, int32 pending, int32 code)
{
    OutputJobState& job = Job();
    NoteState(wait);
    job.jobState = wait;
    job.pendingState = pending;
    job.awaitedRequest = code;
    job.waitSince = HostClockMillis();
}

void CloseJobProgress()
{
    OutputJobState& job = Job();
    ShowJobProgress(0, nullptr, -1, 0, job.showProgress, 0, &job.jobCancelled, 0);
}

// States 42 and 43: close what is open, re-open the source when a working
// copy replaced it, else only the report.
void FinishChoice()
{
    OutputJobState& job = Job();
    if (job.workingCopyOpen) {
        job.jobState = kDriverStateCloseBatchDocument;
        job.pendingState = kDriverStateRestoreSourceDocument;
    } else if (job.noWorkingCopySaved == 0) {
        job.jobState = kDriverStateRestoreSourceDocument;
    } else {
        job.jobState = kDriverStateJobReport;
    }
}

// A wait the main plug-in never ends.
void EndOverdueWait()
{
    OutputJobState& job = Job();
    const std::string text =
        "No answer from the main plug-in to request " + std::to_string(job.awaitedRequest) + " of the job.";
    ReportJobError(text.c_str());
    if (job.cancelHandled) {
        if (job.awaitedRequest == 532)
            job.workingCopyOpen = 0;
        job.jobState = job.pendingState;
    } else {
        job.jobState = kDriverStateCancelJob;
    }
}

// States 19 and 24: one output file, or the end of the export.
void RunExportState(bool postScript)
{
    OutputJobState& job = Job();
    const int32 done = postScript ? kDriverStateEndPSExport : kDriverStateEndPDFExport;
    if (job.pageSetsDone >= job.pageSetCount) {
        job.jobState = done;
        return;
    }
    if (MakeOutputFileName(&job.exportFilePath, 0, postScript ? "ps" : nullptr) != 0) {
        ReportJobError("No folder to write the output file to: the job has neither an output folder nor the "
                       "main plug-in's temporary-files folder.");
        job.jobCancelled = 1;
        job.jobState = kDriverStateCancelJob;
        return;
    }
    job.pageSetsThisFile = std::min(job.pageSetCount - job.pageSetsDone, job.pageSetsPerFile);
    job.keptPagesInFile = 0;
    int16 (*exportFile)(int32, const char*) = postScript ? Ops().exportPostScript : Ops().exportFile;
    uint8& active = postScript ? job.printMachineActive : job.exportMachineActive;
    if (postScript)
        job.printPageState = job.printPendingState = 0;
    active = 1;
    const int16 result = exportFile ? exportFile(job.pageSetsThisFile, job.exportFilePath) : -1;
    active = 0;
    if (result != 0) {
        ReportJobError(exportFile ? "The output file could not be written."
                                  : "This driver cannot write output files yet.");
        job.jobCancelled = 1;
    }
    job.jobState = postScript ? kDriverStatePSExported : kDriverStatePDFExported;
}

// States 21 and 26.
void FinishExportedFile(int32 next)
{
    OutputJobState& job = Job();
    if (job.jobCancelled) {
        job.jobState = kDriverStateCancelJob;
        return;
    }
    FinishOutputFile();
    job.pageSetsInFile = job.pageIndexInFile = job.omittedPagesInFile = job.goodRecordsInFile = 0;
    DeleteFileAtHeapPath(&job.exportFilePath);
    FreeHeapPath(&job.exportFilePath);
    job.jobState = job.jobCancelled ? kDriverStateCancelJob : next;
}

// States 22 and 27.
void EndExport()
{
    OutputJobState& job = Job();
    job.percentComplete = job.recordsTotal ? job.recordsDone * 100 / job.recordsTotal : 0;
    ShowJobProgress(0, MessageKey(job.jobCancelled ? 57 : 18).c_str(), job.percentComplete, 0, job.showProgress, 0,
                    &job.jobCancelled, 0);
    Await(kDriverStateWaitCloseFinal, kDriverStateJobDone, 532);
    RequestCloseWorkingCopy();
}

// Runs the current state; true when the call goes on with the next one.
bool RunState()
{
    OutputJobState& job = Job();
    switch (job.jobState) {
    case kDriverStateSetUpJob:
        SetUpJobStep();
        // A cancel goes on to 43 once; an unchanged state ends the call.
        return job.jobState != kDriverStateSetUpJob || (job.jobCancelled && !job.cancelHandled);
    case kDriverStateSaveSourceDocument:
        ShowJobProgress(0, MessageKey(49).c_str(), 0, 0, job.showProgress, 0, &job.jobCancelled, 0);
        Await(kDriverStateWaitSaveSourceDocument, kDriverStateSaveWorkingCopyFirst, 533);
        RequestSaveSourceDocument();
        return false;
    case kDriverStateStartJob:
        StartJob();
        return true;
    case kDriverStateSaveWorkingCopyFirst:
        Await(kDriverStateWaitSaveWorkingCopy, kDriverStateCloseWorkingCopyFirst, 530);
        RequestSaveWorkingCopy(1);
        return false;
    case kDriverStateCloseWorkingCopyFirst:
        Await(kDriverStateWaitClose, kDriverStateOpenWorkingCopy, 532);
        RequestCloseWorkingCopy();
        return false;
    case kDriverStateOpenWorkingCopy:
        Await(kDriverStateWaitOpen,
              job.fontBoxWanted && !job.fontBoxPerBatch ? kDriverStateBuildFontBox : kDriverStateOptimizeDocument,
              531);
        RequestOpenWorkingCopy();
        return false;
    case kDriverStateBuildFontBox:
        ShowJobProgress(0, MessageKey(17).c_str(), 0, 0, job.showProgress, 0, &job.jobCancelled, 0);
        Await(kDriverStateWaitFontBox, kDriverStateOptimizeDocument, 572);
        RequestBuildFontBox();
        return false;
    case kDriverStateOptimizeDocument:
        OptimizeDocument();
        return true;
    case kDriverStateSaveWorkingCopyThenCancel:
        Await(kDriverStateWaitSaveWorkingCopy, kDriverStateCancelJob, 530);
        RequestSaveWorkingCopy(0);
        return false;
    case kDriverStateSaveWorkingCopy:
        Await(kDriverStateWaitSaveWorkingCopy, kDriverStateCloseWorkingCopy, 530);
        RequestSaveWorkingCopy(0);
        return false;
    case kDriverStateCloseWorkingCopy:
        Await(kDriverStateWaitClose, Ops().afterWorkingCopyClosed, 532);
        RequestCloseWorkingCopy();
        return false;
    case kDriverStateOpenForPDFExport:
        Await(kDriverStateWaitOpen, kDriverStateExportPDF, 531);
        RequestOpenWorkingCopy();
        return false;
    case kDriverStateExportPDF:
        RunExportState(false);
        return true;
    case kDriverStatePDFExported:
        job.jobState = kDriverStateFinishPDFFile;
        return true;
    case kDriverStateFinishPDFFile:
        FinishExportedFile(kDriverStateExportPDF);
        return job.jobState == kDriverStateCancelJob;
    case kDriverStateEndPDFExport:
    case kDriverStateEndPSExport:
        EndExport();
        return false;
    case kDriverStateOpenForPSExport:
        Await(kDriverStateWaitOpen, kDriverStateExportPS, 531);
        RequestOpenWorkingCopy();
        return false;
    case kDriverStateExportPS:
        RunExportState(true);
        return true;
    case kDriverStatePSExported:
        job.jobState = kDriverStateFinishPSFile;
        return true;
    case kDriverStateFinishPSFile:
        FinishExportedFile(kDriverStateExportPS);
        return job.jobState == kDriverStateCancelJob;
    case kDriverStateNextPageSet:
        NextPageSet();
        return true;
    case kDriverStateOpenForBatch:
        Await(kDriverStateWaitOpen, kDriverStateMergeBatch, 531);
        RequestOpenWorkingCopy();
        return false;
    case kDriverStateMergeBatch:
        MergeRecordBatch();
        return true;
    case kDriverStateBuildBatchFontBox:
        Await(kDriverStateWaitFontBox, kDriverStateCollectBatchResults, 572);
        RequestBuildFontBox();
        return false;
    case kDriverStateCollectBatchResults:
        CollectBatchResults();
        return true;
    case kDriverStateOutputPages:
        if (Ops().outputPages)
            Ops().outputPages();
        else
            OutputPagesStep();
        return true;
    case kDriverStateFinishBatch:
        FinishBatch();
        return true;
    case kDriverStateRollBackBatch:
        EndCommandSequenceStep(true);
        RequestRestoreJobLists();
        job.jobState = job.pendingState;
        return true;
    case kDriverStateCloseBatchDocument:
        Await(kDriverStateWaitCloseFinal, job.pendingState, 532);
        EndCommandSequenceStep(false);
        RequestCloseWorkingCopy();
        return false;
    case kDriverStateRestoreSourceDocument:
        Await(kDriverStateWaitRestore, kDriverStateJobReport, 534);
        RequestRestoreSourceDocument();
        return false;
    case kDriverStateJobReport:
        if (Ops().jobReport)
            Ops().jobReport();
        else
            RunReportStep();
        return false;
    case kDriverStateJobDone:
        CloseJobProgress();
        FinishChoice();
        return false;
    case kDriverStateCancelJob:
        // A failed step cancels the job as a cancel request does: its report says so.
        job.jobCancelled = 1;
        job.cancelHandled = 1;
        if (Ops().cancelJob)
            Ops().cancelJob();
        else
            CancelJob();
        CloseJobProgress();
        RequestAddSessionError(kSessionErrorCancelled);
        FinishChoice();
        return false;
    case kDriverStateEndJob:
        if (Ops().endJob)
            Ops().endJob();
        else
            EndJob();
        job.jobState = kDriverStateIdle;
        return true;
    default:
        // Idle, the waits, and 12 while the optimise step runs.
        return false;
    }
}

}  // namespace

int32 StartOutputJob(const void* jobBlock, const void*, bool* refused)
{
    OutputJobState& job = Job();
    if (refused)
        *refused = job.jobState != kDriverStateIdle || !jobBlock;
    if (job.jobState != kDriverStateIdle || !jobBlock)
        return kDriverJobRefused;
    const uint8* b = static_cast<const uint8*>(jobBlock);
    auto at = [b](size_t offset, auto value) {
        std::memcpy(&value, b + offset, sizeof value);
        return value;
    };
    using namespace job_block;
    job.jobDocument = UIDRef(at(kDocumentDB, static_cast<IDataBase*>(nullptr)), UID(at(kDocumentUID, int32(0))));
    job.currentRecord = at(kFirstRecord, int32(0));
    job.rangeEndRecord = at(kEndRecord, int32(0));
    job.recordsPerSet = at(kRecordsPerPass, int32(0));
    job.recordSequencing = at(kSequencing, int32(0));
    job.rangeLastIndex = at(kRangeEnd, int32(0));
    job.pageSetCount = at(kPasses, int32(0));
    job.wholeDocumentFirst = b[kWholeDocumentFirst];
    job.busDriven = b[kBusDriven];
    job.alertsOn = b[kAlertsOn];
    job.showProgress = b[kProgress];
    job.engineProgress = b[kEngineProgress];
    job.sessionStateFile = at(kSessionStateFile, static_cast<const IDFile*>(nullptr));
    job.sessionStateStep = at(kSessionStateStep, int32(0));
    job.responseFile = at(kResponseFile, static_cast<const IDFile*>(nullptr));
    job.responseStep = at(kResponseStep, int32(0));
    job.statusURL = at(kStatusURL, static_cast<const PMString*>(nullptr));
    job.statusStep = at(kStatusStep, int32(0));
    job.pageSetsOmitted = job.pageSetsPrinted = job.pagesOmittedByRule = job.percentComplete = 0;
    job.pagesInFile = 0;
    job.jobCancelled = job.cancelHandled = 0;
    // What the last job saved and opened is no part of this one: a cancel
    // before its first save must not restore or close anything.
    job.workingCopyOpen = 0;
    job.noWorkingCopySaved = 1;
    job.setUpDialogShown = 0;
    job.stateTrail.clear();
    Await(kDriverStateWaitResourceCheck, kDriverStateSetUpJob, 570);
    return RequestCheckDocumentResources();
}

int32 StepJobStateMachine()
{
    OutputJobState& job = Job();
    for (;;) {
        if (job.jobState != kDriverStateEndJob && job.jobCancelled && !job.cancelHandled)
            job.jobState = kDriverStateCancelJob;
        if (job.jobState < kDriverStateIdle || job.jobState > kDriverStateEndJob)
            return 0;
        if (IsWaitState(job.jobState) && HostClockMillis() - job.waitSince > kStepAnswerLimitMs)
            EndOverdueWait();
        if (!job.stateTrail.empty())
            NoteState(job.jobState);
        if (!RunState())
            return 0;
    }
}
