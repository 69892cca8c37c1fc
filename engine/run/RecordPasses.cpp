// Record passes (see RecordPasses.h).
#include "engine/run/RecordPasses.h"

int16 MergeRecordsIntoDocument(IDataBase* db, UID document, int16, bool, bool, int16*, int16 status)
{
    if (status != 0 || !db || document == kInvalidUID)
        return status;
    // First form: the passes are not built yet; nothing is merged, counters stay.
    return 0;
}
