// The transparency flattener styles of the session workspace
// (IID_IFLATTENERSTYLELIST): the three presets "[Low Resolution]",
// "[Medium Resolution]" and "[High Resolution]", each under a UID of its own
// that stays the same for the session.
#pragma once

#include "HostIDs.h"
#include "IPMUnknown.h"
#include "PMString.h"

class IFlattenerStyleList : public IPMUnknown {
public:
    enum { kDefaultIID = IID_IFLATTENERSTYLELIST.v };
    virtual int32 GetStyleCount() const = 0;
    virtual PMString GetNthStyleName(int32 n) const = 0;
    virtual UID GetNthStyleUID(int32 n) const = 0;
    // kInvalidUID when no style has that name (compared exactly).
    virtual UID FindByName(const PMString& name) const = 0;
};
