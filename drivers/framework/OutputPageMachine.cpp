// The page sub-machine of an export or print that merges its records (see
// OutputPageMachine.h).
#include "drivers/framework/OutputPageMachine.h"

#include <algorithm>

#include "drivers/framework/DriverJobSteps.h"
#include "drivers/framework/DriverReport.h"
#include "drivers/framework/DriverRequests.h"
#include "drivers/framework/DriverStrings.h"
#include "drivers/framework/OutputCommands.h"
#include "platform/sdk/CmdUtils.h"

namespace {

constexpr int32 kMessageFirstRecord = 15, kMessageLastRecord = 16, kMessageMergeStopped = 58;

std::string Message(int32 n)
{
    Str255 text;
    GetDriverMessageText(text, n);
    return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
}

}  // namespace

void OutputPageMachine::Restart()
{
    State() = kStart;
    fBatchDone = 0;
    fBatchSequence = nullptr;
}

void OutputPageMachine::StepPage()
{
    OutputJobState& job = Job();
    for (;;) {
        switch (State()) {
        case kStart:
            job.exportCancelled = 0;
            State() = kRollBack;
            break;
        case kRollBack:
            RollBackBatch();
            RequestRestoreJobLists();
            State() = kMergeBatch;
            break;
        case kMergeBatch:
            MergeBatch();
            break;
        case kCollectResults:
            CollectBatchResults(&State(), &(job.*fPending), kOutputPage, kFinishBatch, kStop);
            if (State() == kOutputPage)
                BatchReady();
            break;
        case kOutputPage: {
            int32 state = kOutputPage;
            StepOutputPage(&state, job.*fPending);
            if (state == kOutputPage)
                return;   // the page is decided
            State() = state;
            break;
        }
        case kFinishBatch:
            if (AdvanceBatchInOutput()) {
                State() = kCollectResults;
            } else {
                fBatchDone = 1;
                State() = kStart;
            }
            return;
        case kStop:
        default:
            Stop();
            return;
        }
    }
}

void OutputPageMachine::EndOutput()
{
    OutputJobState& job = Job();
    ShowJobProgress(0, fProgressText.c_str(), -1, 0, job.showProgress, 0, &job.exportCancelled, 0);
    GetOutputHookContext().exportStopped = 1;
    fBatchDone = 1;
    State() = kStart;
}

void OutputPageMachine::RollBackBatch()
{
    if (!fBatchSequence)
        return;
    CmdUtils::AbortCommandSequence(fBatchSequence);
    fBatchSequence = nullptr;
}

void OutputPageMachine::KeepBatch()
{
    if (!fBatchSequence)
        return;
    CmdUtils::EndCommandSequence(fBatchSequence);
    fBatchSequence = nullptr;
}

void OutputPageMachine::ReleaseBatch(bool whileOpen)
{
    if (fBatchDone || (whileOpen && fBatchSequence)) {
        RollBackBatch();
        RequestRestoreJobLists();
    }
    fBatchDone = 0;
}

// Every page is skipped until the last planned one, which keeps the file
// from being empty; then the host is told to stop.
void OutputPageMachine::Stop()
{
    OutputJobState& job = Job();
    State() = kStop;
    job.pageKept = 0;
    const int32 planned = ProgressPages();
    ShowJobProgress(0, fProgressText.c_str(), planned > 0 ? PagesSeen() * 100 / planned : 0, 0, job.showProgress, 0,
                    &job.exportCancelled, 0);
    if (PagesSeen() == LastPlannedPage()) {
        EndOutput();
        job.pageKept = 1;
    }
}

void OutputPageMachine::StopMerge()
{
    OutputJobState& job = Job();
    fProgressText = Message(kMessageMergeStopped);
    ShowJobProgress(1, fProgressText.c_str(), 0, 0, job.showProgress, 0, &job.exportCancelled, 0);
    State() = kStop;
}

void OutputPageMachine::MergeBatch()
{
    OutputJobState& job = Job();
    if (job.currentRecord == job.rangeEndRecord && !EnterNextPageSetRange()) {
        StopMerge();
        return;
    }
    if (job.currentRecord == job.rangeEndRecord || job.exportCancelled || MergeStopped()) {
        StopMerge();
        return;
    }
    const int32 perSet = job.recordSequencing == 1 ? job.recordsPerSet : 1;
    const int32 batchEnd =
        std::min(job.currentRecord + (job.pageSetsThisFile - job.pageSetsInFile) * perSet, job.rangeEndRecord);
    // The sequence opens before the count pass: whatever either pass
    // changes in the working copy is rolled back with the batch.
    job.batchDocumentPages = GetJobDocumentPageCount();
    fBatchSequence = CmdUtils::BeginCommandSequence();
    int32 count = 0;
    RequestMergeRecords(0, batchEnd, &count);
    int32 first = job.currentRecord, last = job.currentRecord + count - 1;
    RequestPagesOfRecordRange(&first, &last);
    const std::string text =
        Message(kMessageFirstRecord) + std::to_string(first) + Message(kMessageLastRecord) + std::to_string(last);
    job.percentComplete = job.recordsTotal ? job.recordsDone * 100 / job.recordsTotal : 0;
    ShowJobProgress(0, text.c_str(), job.percentComplete, 0, job.showProgress, 0, &job.exportCancelled, 0);
    BeforeBuildPass();
    int32 built = 0;
    if (RequestMergeRecords(1, batchEnd, &built) == 0 && !job.exportCancelled) {
        if (built > 0) {
            job.currentRecord += built;
            job.recordsDone += built;
            State() = kCollectResults;
            job.batchCursor = 0;
            fBatchDone = 0;
            return;
        }
        // A batch that takes no record would be asked for again on every page.
        ReportJobError("The main plug-in merged no record of the batch.");
    }
    StopMerge();
}
