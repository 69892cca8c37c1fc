// Preflight runs (see PreflightRuns.h).
#include "engine/run/PreflightRuns.h"

#include <algorithm>

#include "engine/datasources/Progress.h"
#include "engine/merge/ItemRecords.h"
#include "engine/reports/AssetCopy.h"
#include "engine/reports/AssetRegistry.h"
#include "engine/reports/Preflight.h"
#include "engine/reports/PreflightAssetList.h"
#include "engine/reports/PreflightResults.h"
#include "engine/requests/OutputPages.h"
#include "engine/requests/SessionErrors.h"
#include "engine/requests/SessionRequests.h"
#include "engine/run/DocumentBuild.h"
#include "engine/run/MergeCommandNames.h"
#include "engine/run/MergeJobState.h"
#include "engine/run/RecordPasses.h"
#include "engine/shell/EngineGlobals.h"
#include "platform/sdk/UIDRef.h"

namespace {

// Drives the preflight form of a merge and delivers what it collected. RunPreflightRange does a
// whole preflight in one call: it sets the record window in the shared merge job, repeats prepare,
// merge and end of pass while handing the status along, and then resets the job.
// FinishPreflightRun instead closes a run made elsewhere, writing the outputs that the job's paths
// and the session's options ask for. Both change the one global job, so neither may overlap
// another use of it.
constexpr const char* kPreflightProgressKey = "0x1B9B00kVXCVExecutingPreFlightMessageStringKey";
// Session error of a failed report or asset copy.
constexpr int32 kPreflightOutputSessionError = 5;
constexpr int32 kPreflightOutputFailed = -1;

// Records the failure without stopping anything: the outputs that follow are still tried, and the
// run still finishes.
void NoteOutputFailure()
{
    AddSessionError(kPreflightOutputSessionError);
    GetMergeJob().jobErrorCode = kPreflightOutputFailed;
}

}  // namespace

void FinishPreflightRun()
{
    VXCVMergeJob& job = GetMergeJob();
    mergeSessionRec& session = GetMergeSession();
    if (!job.preflightReportPath.IsEmpty()) {
        if (WritePreflightReportFile(job.preflightReportPath.GetUTF8String().c_str(), 0) != 0)
            NoteOutputFailure();
        // Cleared after a failed write as well, so a later run does not write to this path again.
        job.preflightReportPath.Clear();
    }
    if (!job.preflightAssetFolder.IsEmpty() || session.preflightOption >= 0 || session.preflightFlag1 != 0) {
        if (CopyAssetsToFolder(job.preflightAssetFolder.GetUTF8String().c_str(), session.preflightOption,
                               session.preflightFlag1, 0) != 0)
            NoteOutputFailure();
        job.preflightAssetFolder.Clear();
    }
    if (session.preflightFlag2 != 0) {
        PMString results;
        WritePreflightResults(results, 0, nullptr);
        // The results are stored on the job document, so it must still be set in the run state
        // when this is called.
        const UIDRef& document = GetEngineRunState().jobDocument;
        if (SetDocumentPreflightResults(&document, results) != 0)
            NoteOutputFailure();
    }
    job.keepProcessing = 0;
}

void ClearPreflightOptions()
{
    mergeSessionRec& session = GetMergeSession();
    session.preflightOption = 0;
    session.preflightFlag1 = session.preflightFlag2 = 0;
}

void RunPreflightRange(IDataBase* db, UID document, int32 first, int32 last, int32 recordsPerPass,
                       int32 sequencing, uint8* result)
{
    VXCVMergeJob& job = GetMergeJob();
    engineRunState& run = GetEngineRunState();
    ClearPreflightAssetLists();
    run.jobDocument = UIDRef(db, document);
    // Record numbers count from 1, currentRecord from 0: first = 5 gives 4. If that lies outside
    // the selected records, currentRecord is left as it was, here and in the reset at the end.
    const int32 d = first - 1;
    const bool placed = d >= 0 && d < job.recordCount;
    if (placed)
        job.currentRecord = d;
    job.recordsProcessed = 0;
    // Records 3 to 12 make 10, or 8 when only 8 are selected. A last below first gives zero or
    // less, and the loop then does not run.
    job.recordsToProcess = std::min(job.recordCount, last - first + 1);
    job.recordsPerPass = recordsPerPass;
    job.sequencing = sequencing;

    FreePreflightList(0);
    int16 status = BeginPreflightList(0);
    // A list that is not active counts as a failure even with status 0. The reset below still
    // runs.
    if (status != 0 || !IsPreflightListActive()) {
        if (result)
            *result = 1;
    } else {
        job.passCount = 1;
        status = UpdateProgressByKey(kPreflightProgressKey, 0, false, 0, 0, 0);
        // Progress is shown about every tenth: 250 records give a step of 25. The minimum of 1
        // keeps the modulo below from dividing by zero when there are fewer than 10 records.
        const int32 step = std::max(job.recordsToProcess / 10, 1);
        while (job.recordsToProcess > 0 && status == 0 && !job.cancelRequested) {
            // Remembered so that a pass that advances no record ends the loop instead of repeating
            // forever.
            const int32 before = job.recordsProcessed;
            status = PrepareMergePass(false, status);
            status = MergePassByCommand(&job.cancelRequested, status);
            if (run.mergeCommand == kMergeBuildDocument && status == 0)
                status = DeleteUnusedPages(run.jobDocument.db, run.jobDocument.uid, status);
            status = EndMergePass(status);
            // Reports only when the count is an exact multiple of step: with step 25 and passes of
            // 10 records, that is at 50, 100 and so on. The 64-bit product avoids overflow above
            // about 21 million records.
            if (job.recordsProcessed % step == 0)
                status = UpdateProgressByKey(kPreflightProgressKey,
                                             int32(int64(job.recordsProcessed) * 100 / job.recordsToProcess),
                                             false, 0, status, 0);
            if (job.recordsProcessed >= job.recordsToProcess || job.recordsProcessed == before)
                break;
        }
        // Both calls take status 0 rather than the loop's status, and their answers are ignored,
        // so the progress display is also closed after an error or a cancel.
        UpdateProgressByKey(kPreflightProgressKey, 100, false, 0, 0, 0);
        UpdateProgressByKey(nullptr, kProgressClose, false, 0, 0, 0);
        // The report dialog is a desktop's; on a server it answers nothing,
        // so the result byte keeps its value.
    }

    job.recordsProcessed = 0;
    // Goes back to the first record of the range, not to the record that was current before the
    // call.
    if (placed)
        job.currentRecord = d;
    run.jobDocument = UIDRef();
    ClearAssetRegistry();
    FreePreflightList(status);
    ClearPreflightAssetLists();
    job.recordsToProcess = job.recordsProcessed = 0;
    job.dataEndReached = job.dataEndWarning = 0;
    job.holdRecord = 0;
    job.passCount = job.reportPassCount = 0;
}
