// Pass-range notes of link records (see LinkRecordNotes.h).
#include "engine/run/LinkRecordNotes.h"

#include "engine/datasources/RecordLookup.h"
#include "engine/shell/AppPrefs.h"
#include "engine/shell/EngineGlobals.h"
#include "platform/mac/MacMemory.h"

int16 NoteLinkRecord(int32 linkIndex, int32 recordNumber, Ptr* data, int32* length, int16* recordStatus,
                     int16 status)
{
    if (data)
        *data = nullptr;
    if (length)
        *length = 0;
    if (recordStatus)
        *recordStatus = 0;
    if (status != 0)
        return status;
    const engineRunState& run = GetEngineRunState();
    if (!run.passRangeActive)
        return 0;
    if (recordNumber > run.passLastRecord) {
        if (recordStatus)
            *recordStatus = kPastJobRecords;
        // The stack pad is always handed out when it has text; end of data
        // only when enabled.
        const int32 entry = run.passPadsStack ? kDefaultStackPad : kDefaultEndOfData;
        const uint8* e = GetAppPrefs().bytes + kPrefsTextDefaults + entry * kPrefsDefaultEntrySize;
        const bool set = e[1] != 0 && (entry == kDefaultStackPad || e[0] != 0);
        if (set && data && length) {
            Ptr copy = nullptr;
            int32 n = 0;
            if (NewPtrFromPString(e + 1, false, &copy, &n, 0) != 0 || !copy) {
                if (copy)
                    DisposePtr(copy);
                return kNoMemoryForPassText;
            }
            *data = copy;
            *length = n;
        }
    }
    // A field placeholder (index -1) needs nothing more; the job link list
    // keeps no per-record notes of other links yet.
    (void)linkIndex;
    return 0;
}
