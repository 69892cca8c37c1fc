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

struct databaseRec;
struct ddfRec;
// Fills the table for the line tests of a run: over recordCount records from
// firstRecord, the shortest (longest when set) data of each extraction
// record. *stopped is set when the search was stopped. Answers the status.
//
// First form: searches nothing; the table is left empty, so every link keeps
// its own record.
int16 FindLineTestRecords(ddfRec* definition, databaseRec* database, int32 encoding, int32 firstRecord,
                          int32 recordCount, int16 longest, uint16* stopped, int16 status);
