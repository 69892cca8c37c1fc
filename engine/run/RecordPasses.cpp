// Record passes (see RecordPasses.h).
#include "engine/run/RecordPasses.h"

#include <algorithm>
#include "engine/run/JobLinkLists.h"
#include "engine/run/MergeJobState.h"
#include "engine/shell/EngineGlobals.h"

int16 MergeRecordsIntoDocument(IDataBase* db, UID document, int16, bool, bool, int16*, int16 status)
{
    if (status != 0 || !db || document == kInvalidUID)
        return status;
    // First form: the passes are not built yet; nothing is merged, counters stay.
    return 0;
}



namespace {

void CountPassRecords()
{
    VXCVMergeJob& job = GetMergeJob();
    int32 count = 0;
    if (job.sequencing == 1)
        count = job.recordsPerPass * job.passCount;
    else if (job.sequencing >= 3 && job.sequencing <= 5)
        count = job.passCount;
    const int32 before = job.recordsProcessed;
    job.recordsProcessed = std::min(job.recordsProcessed + count, job.recordsToProcess);
    if (!job.holdRecord)
        job.currentRecord += job.sequencing == 1 ? job.recordsProcessed - before : job.passCount;
}

}  // namespace

int16 MergePassByCommand(int16* cancel, int16 status)
{
    (void)cancel;
    if (status != 0)
        return status;
    if (!GetEngineRunState().jobDocument.db)
        return 0;
    CountPassRecords();
    return 0;
}

int16 EndMergePass(int16 status)
{
    ClearJobLinkLists();
    return status;
}
