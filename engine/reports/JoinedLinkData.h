// Joined data of a link: an outside link-data module ('WZKp') keeps a page
// item's data in three parts; the frame merge asks for them (request 1320)
// when an extraction record's kind is joined data, and places the three
// joined as one field.
#pragma once

#include "platform/sdk/K2Types.h"

struct UIDRef;

// Replaces *data (a Memory Manager block or null; disposed of) by a new block
// holding the item's three parts for the record, one after the other, and
// sets *length to their sum. Answers 0 when joined; -1 without a data
// pointer; the module's status when it did not answer them (-1018 without a
// module), data left as it was; kJoinedDataNoMemory when the block cannot
// be made, *data then null.
constexpr int16 kJoinedDataNoMemory = 113;
int16 GetJoinedLinkData(const UIDRef* item, const int32* record, Ptr* data, int32* length);
