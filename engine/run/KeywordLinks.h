// Keyword links: an extraction record whose data function (or, without one,
// its name) is a built-in keyword's translated name, such as "_RecordNumber",
// gets the keyword's value in place of the fetched data.
#pragma once

#include "platform/mac/MacTypes.h"
#include "platform/sdk/K2Types.h"
#include "platform/sdk/UIDRef.h"

struct extractionRec;

// Replaces data and length with the keyword's value when the extraction
// record names one; any other name leaves the data unchanged. Answers 0, or
// the status when it is not 0, or the memory error of the new block.
int16 GetKeywordLinkValue(const extractionRec* extraction, Ptr* data, int32* length, int32 recordNumber,
                          const UIDRef* itemA, const UIDRef* itemB, int16 fetchStatus, int16 status);

// Empties the job keyword values captured during a run (its finishing step).
//
// First form: no values are captured yet.
void ClearJobKeywordValues();
