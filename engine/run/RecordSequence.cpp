// Record numbers of links (see RecordSequence.h).
#include "engine/run/RecordSequence.h"

#include "engine/run/JobLinkLists.h"
#include "engine/run/LineLengthTests.h"
#include "engine/run/MergeJobState.h"

int32 GetLinkRecordNumber(int32 pageIndex)
{
    const VXCVJobLinkEntry* pageSet = GetPageLinkEntry(pageIndex);
    if (!pageSet)
        return -1;
    const VXCVMergeJob& job = GetMergeJob();
    const int32 perPass = job.sequencing == 1 ? job.recordsPerPass : 1;
    return perPass * pageSet->pageSetNumber + pageSet->recordOffset + job.currentRecord + job.sequenceBase;
}

int32 SequenceToRecordOffset(int32 sequenceNumber)
{
    const VXCVMergeJob& job = GetMergeJob();
    switch (job.sequencing) {
    case 1:
        return sequenceNumber;
    case 3:
    case 4:
    case 5: {
        // A window of no records per pass forms no page sets.
        if (job.recordsPerPass <= 0)
            return -1;
        const int32 pageSets = (job.rangeEnd - job.rangeStart - 1 + job.recordsPerPass) / job.recordsPerPass;
        return pageSets * (sequenceNumber - 1) + 1;
    }
    default:
        return -1;
    }
}

int32 LookupSequenceNumber(ConstStr255Param extractionName)
{
    const int32 record = FindLineTestRecord(extractionName);
    return record == -1 ? 0 : record;
}

namespace {

K2Vector<int32> gJobCopies;

}  // namespace

K2Vector<int32>& GetJobCopiesList() { return gJobCopies; }

int32 GetPageSetCopies(int32 pageSet, int32* last)
{
    if (pageSet >= 0 && pageSet < int32(gJobCopies.size())) {
        if (last)
            *last = gJobCopies[size_t(pageSet)];
        return gJobCopies[size_t(pageSet)];
    }
    return last ? *last : 1;
}
