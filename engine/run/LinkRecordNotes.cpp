// Record notes of links (see LinkRecordNotes.h).
#include "engine/run/LinkRecordNotes.h"

#include "engine/datasources/RecordLookup.h"
#include "engine/run/JobLinkLists.h"
#include "engine/run/MergeJobState.h"
#include "engine/shell/AppPrefs.h"
#include "platform/mac/MacMemory.h"

namespace {

// The record joins the page set's records-used list: a record held already
// ends the scan, else the first free slot takes it.
int16 KeepRecord(const VXCVJobLinkEntry& pageSet, int32 record)
{
    if (!pageSet.recordsUsed)
        return 0;
    const int32 slots = int32(GetPtrSize(reinterpret_cast<Ptr>(pageSet.recordsUsed)) / Size(sizeof(int32)));
    if (slots < 1)
        return kRecordsUsedListFull;
    for (int32 i = 0; i < slots; ++i) {
        if (pageSet.recordsUsed[i] == record)
            return 0;
        if (pageSet.recordsUsed[i] == -1) {
            pageSet.recordsUsed[i] = record;
            return 0;
        }
    }
    return kRecordsUsedListFull;
}

}  // namespace

int16 NoteLinkRecord(int32 linkIndex, int32 recordNumber, Ptr* data, int32* length, int16* recordStatus,
                     int16 status)
{
    if (status != 0)
        return status;
    if (data)
        *data = nullptr;
    if (length)
        *length = 0;
    if (recordStatus)
        *recordStatus = 0;
    const VXCVMergeJob& job = GetMergeJob();
    if (job.runState == 0)
        return 0;
    const bool pastData = recordNumber >= job.sequenceBase + job.recordCount;
    const bool inside = !pastData && recordNumber < job.sequenceBase + job.rangeEnd;
    VXCVJobLinkEntry* pageSet = linkIndex == -1 ? nullptr : GetPageLinkEntry(linkIndex);
    if (inside) {
        if (!pageSet)
            return 0;
        pageSet->used = 1;
    } else {
        if (recordStatus)
            *recordStatus = kPastJobRecords;
        // The end-of-data entry counts only when enabled; the end-of-range
        // (stack-pad) entry whenever it has text.
        const bool endOfData = pastData && job.sequencing == 1;
        const uint8* entry = GetAppPrefs().bytes + (endOfData ? kPrefsEndOfDataEntry : kPrefsEndOfRangeEntry);
        const bool set = entry[1] != 0 && (!endOfData || entry[0] != 0);
        if (set && data && length) {
            Ptr copy = nullptr;
            int32 n = 0;
            if (NewPtrFromPString(entry + 1, job.dataEncoding == 1, &copy, &n, 0) != 0 || !copy) {
                if (copy)
                    DisposePtr(copy);
                return kNoMemoryForPassText;
            }
            *data = copy;
            *length = n;
        }
        if (!pageSet)
            return 0;
        if (GetAppPrefs().GetByte(kPrefsFlagPastEndPageSets))
            pageSet->pastEnd = 1;
        if (const int16 kept = KeepRecord(*pageSet, recordNumber); kept != 0)
            return kept;
    }
    if (recordNumber < pageSet->lowestRecord)
        pageSet->lowestRecord = recordNumber;
    if (recordNumber > pageSet->highestRecord)
        pageSet->highestRecord = recordNumber;
    return 0;
}
