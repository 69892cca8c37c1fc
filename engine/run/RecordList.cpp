// The current job's selected-record list, kept for the whole process.
#include "engine/run/RecordList.h"

recordNumberList& GetJobRecordNumberList()
{
    static recordNumberList list;
    return list;
}
