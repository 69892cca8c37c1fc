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
// The entry appended last; the table must not be empty.
LineTestEntry& LastLineTestEntry();
void ClearLineTestTable();
// bestRecord of the first entry named exactly so (with case); -1 when none.
int32 FindLineTestRecord(ConstStr255Param extractionName);

struct databaseRec;
struct ddfRec;
// Fills the table for the line tests of a run: over recordCount records from
// firstRecord, for each extraction record the record whose formatted data is
// the narrowest (widest when longest is set) in Helvetica 9 pt; ties keep the
// earlier record, and a field empty in every record keeps the first.
// *stopped is set when the search was stopped or ended on an error. Answers
// the status (262 when the translation table cannot be loaded).
int16 FindLineTestRecords(ddfRec* definition, databaseRec* database, int32 encoding, int32 firstRecord,
                          int32 recordCount, int16 longest, uint16* stopped, int16 status);
