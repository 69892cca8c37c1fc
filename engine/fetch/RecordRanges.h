// Record ranges: turns an operator's record-range text such as "1-5,7,12-20"
// into the first and last record of a plain range or, when the text names
// separate pieces, into a list of zero-based record numbers, plus the few
// list operations the merge uses when it builds record sequences. Called by
// the record-range requests and the merge run.
//
// Invariant: the parser and AddRecordRun keep a list strictly ascending, so
// every piece must start above everything listed before it.
#pragma once

#include "engine/run/RecordList.h"
#include "platform/sdk/PMString.h"

// Errors of ParseRecordRange.
enum : int16 {
    kRecordRangeEmpty = 1,
    kRecordRangeInvalidCharacters = 2,
    kRecordRangeIncompleteSequence = 3,
    kRecordRangeOrder = 4,
    kRecordRangeInvalidNumber = 5,
    kRecordRangeDuplicateRecords = 6,
    kRecordRangeNoRecordNumbers = 7,
    kRecordRangeRecordZero = 8,
};

// Parses the text. List form (a comma in the text, or *forceList not 0):
// the list holds the records, first = 1 and last = the list's length. Plain
// form: first and last are the one-based records and the list is empty. On
// an error the alert is shown, first and last are left as they were and the
// list keeps what was appended. Any out may be null.
int16 ParseRecordRange(const PMString& text, int32* first, int32* last, recordNumberList* list,
                       const int16* forceList);
// The host's error alert for an error of ParseRecordRange; nothing for any
// other code.
void ShowRecordRangeError(int16 code);
// Appends first..last (zero-based; nothing when last < first): 4 when first
// is below the list's last entry, 6 when equal, else 0. A null list answers 0.
int16 AddRecordRun(recordNumberList* list, int32 first, int32 last);
void ClearRecordList(recordNumberList* list);
// Removes entries from the end while the last is not below n; answers how
// many went.
int32 DropRecordsFrom(recordNumberList* list, int32 n);
