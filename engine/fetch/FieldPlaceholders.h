// Field placeholders: texts that the merge produces may name other data of
// the current record as <$Name> (or [$Name]), with "++" or "--" after the
// name for the next or the previous record. Expansion replaces each by the
// formatted data of that extraction record; the checking mode only verifies
// that every name is an extraction record of the current definition. A
// backslash before both markers keeps a placeholder as text.
//
// A text uses one form only: <$...> when it holds "<$" with a ">" after it,
// else [$...].
#pragma once

#include "platform/sdk/K2Types.h"
#include "platform/sdk/PMString.h"
#include "platform/sdk/UIDRef.h"

// fetch 0 checks names (status -1 for an unknown one), 1 replaces. The
// status in fetch mode is the outcome of the last placeholder: -2 for one
// past the job's records, which takes the end-of-data (or stack-pad) text;
// *count is the number of placeholders met.
int16 ExpandFieldPlaceholders(PMString& text, int32 recordNumber, int16 fetch, int32* count,
                              const UIDRef* pageItem);
// Expands a platform-encoded block in place: a new block of exactly the
// result's length when something was expanded and the status is 0 or -2.
int16 ExpandFieldPlaceholdersInBuffer(Ptr* block, int32* length, int32 recordNumber, const UIDRef* pageItem);
// Removes the escape in front of each open marker, then each close marker,
// that starts between from and to; answers how many were removed.
int32 RemoveMarkerEscapes(PMString& text, const PMString& escape, const PMString& open, const PMString& close,
                          int32 from, int32 to);
// True when the current definition has an extraction record of exactly that
// name.
bool IsExtractionRecordName(ConstStringPtr name);
