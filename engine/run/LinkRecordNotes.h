// Notes which record a link of the current pass reads: the page set of the
// link is marked used and keeps the record in its records-used list and its
// lowest and highest record; a record past the data or past the run's range
// is answered -2 with the end-of-data or end-of-range text. The merge
// visitors and the field placeholders call it while they walk.
#pragma once

#include "platform/sdk/K2Types.h"
#include "platform/mac/MacTypes.h"

// Status of a record past the job's records.
constexpr int16 kPastJobRecords = -2;
// Status when the text copy fails.
constexpr int16 kNoMemoryForPassText = 308;
// The page set's records-used list has no room for another record.
constexpr int16 kRecordsUsedListFull = 342;

// Clears data, length and record status; nothing more while no run is on
// (runState 0). A record inside the data and the range (each counted from
// sequenceBase) marks the page set of the link index used. Past either, the
// record status becomes -2 and data receives a copy of the end-of-data text
// (sequencing 1 past the data; only when that text is enabled) or else of
// the end-of-range text (whenever it is set), in the data's encoding; the
// page set is flagged past the end when the settings ask for it. Link index
// -1 (a field placeholder) stops before the page set is touched. Answers 342
// when the record does not fit the page set's records-used list, 308 when
// the text cannot be copied.
int16 NoteLinkRecord(int32 linkIndex, int32 recordNumber, Ptr* data, int32* length, int16* recordStatus,
                     int16 status);
