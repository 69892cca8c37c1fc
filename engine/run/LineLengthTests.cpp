// The line-test table (see LineLengthTests.h).
#include "engine/run/LineLengthTests.h"

#include <vector>

namespace {

std::vector<LineTestEntry>& Table()
{
    static std::vector<LineTestEntry> table;
    return table;
}

}  // namespace

void AppendLineTestEntry(const LineTestEntry& entry) { Table().push_back(entry); }

void ClearLineTestTable() { Table().clear(); }

int32 FindLineTestRecord(ConstStr255Param extractionName)
{
    if (!extractionName)
        return -1;
    const PMString name(reinterpret_cast<const char*>(extractionName + 1), extractionName[0]);
    for (const LineTestEntry& entry : Table()) {
        if (entry.name == name)
            return entry.bestRecord;
    }
    return -1;
}

int16 FindLineTestRecords(ddfRec*, databaseRec*, int32, int32, int32, int16, uint16* stopped, int16 status)
{
    if (stopped)
        *stopped = 0;
    if (status != 0)
        return status;
    ClearLineTestTable();
    return 0;
}
