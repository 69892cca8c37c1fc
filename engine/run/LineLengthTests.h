// The table of the line-length tests: for every extraction record of the
// definition, the record whose formatted data is the narrowest (shortest-line
// test) or widest (longest-line test). The preparation of a line test fills
// it, the merge passes read it through LookupSequenceNumber, and the
// finishing step clears it; it is empty at start-up.
#pragma once

#include "platform/mac/MacTypes.h"
#include "platform/sdk/K2Types.h"
#include "platform/sdk/PMString.h"

struct LineTestEntry {
    PMString name;           // the extraction record's name
    int32 bestLength = 0;    // width of the best record so far; 0 none yet
    int32 bestRecord = 0;
};

void AppendLineTestEntry(const LineTestEntry& entry);
void ClearLineTestTable();
// bestRecord of the first entry named exactly so (with case); -1 when none.
int32 FindLineTestRecord(ConstStr255Param extractionName);
