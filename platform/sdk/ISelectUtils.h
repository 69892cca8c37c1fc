// Making the host's selection (Utils<ISelectUtils>()): page items of a
// document, or a range of a story with the frame that shows it. What was
// selected before is replaced. A server shows nothing, but the selection is
// kept all the same, so that suites and scripts see it.
#pragma once

#include "HostIDs.h"
#include "IPMUnknown.h"
#include "UIDRef.h"

class ISelectUtils : public IPMUnknown {
public:
    enum { kDefaultIID = IID_ISELECTUTILS.v };
    // False for an empty list.
    virtual bool16 SelectPageItems(const UIDList& items) = 0;
    // False when the story is none of the database's.
    virtual bool16 SelectStoryText(const UIDRef& story, int32 start, int32 length, UID frame) = 0;
};
