// Notes which record a link of the current pass reads, and hands out the
// end-of-data or stack-pad text for records past the job's records.
#pragma once

#include "platform/sdk/K2Types.h"
#include "platform/mac/MacTypes.h"

// Status of a record past the job's records.
constexpr int16 kPastJobRecords = -2;
// Status when the text copy fails.
constexpr int16 kNoMemoryForPassText = 308;

// Clears data, length and record status. Outside an active pass range
// nothing more happens. Past the job's last record the record status becomes
// -2 and data receives a copy of the end-of-data (or stack-pad) text when
// that text is set; link index -1 stops there.
int16 NoteLinkRecord(int32 linkIndex, int32 recordNumber, Ptr* data, int32* length, int16* recordStatus,
                     int16 status);
