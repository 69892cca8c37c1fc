// Small value checks beside the record-definitions store: trimming spaces
// from a data block, length bounds and allowed character classes (used by
// the bar-code values of the merge run), and carrying the values of a
// label-layout request into a document's label layout record.
#pragma once

#include "platform/sdk/K2Types.h"

// Character classes of CheckAllowedChars.
enum : int16 {
    kAllowDigits = 1,
    kAllowUpperCase = 2,
    kAllowPrintable = 4,
    kAllowAscii = 8,
};

// The document's label layout record (item 'wzkN'); `third` counts from 0,
// requests and answers count it from 1.
struct labelLayoutRec {
    int32 first;
    int32 second;
    int32 third;
    int16 fourth;
    int16 fifth;
};

// Removes leading and trailing spaces (32 only) by replacing the block with
// a new one of the trimmed length. Unchanged when there is nothing to trim,
// when every byte is a space, or when the new block cannot be had.
void TrimSpaces(Ptr* block, int32* length);
// maximum 0 and minimum 0 mean no bound.
bool IsLengthInRange(int32 length, int32 minimum, int32 maximum);
// True when every byte belongs to one of the classes or to `extra` (a C
// string, or null). An empty value is allowed.
bool CheckAllowedChars(const uint8* data, int32 length, int16 classes, const char* extra);

// The pending values of one label-layout request; a null reference is a
// value the request did not give. The request handler sets them for the
// length of the request and clears them after.
void SetPendingLabelLayout(const int32* first, const int32* second, const int32* thirdFromOne, const int16* fourth,
                           const int16* fifth);
void ClearPendingLabelLayout();
// Copies the pending values into the record; fields without one keep theirs.
void UpdateLabelLayoutFromRequest(labelLayoutRec* record);
