// Whether a page item is locked in place (IID_ILOCKPOSITION on page items).
// The set-lock command kSetLockPositionCmdBoss sets it on the items of its
// item list to its IID_IBOOLDATA value (IImportFileCmdData.h). Placing into
// a locked frame, fitting a locked frame to its content and changing a
// locked item's transformation fail.
#pragma once

#include "HostIDs.h"
#include "IPMUnknown.h"

class ILockPosition : public IPMUnknown {
public:
    enum { kDefaultIID = IID_ILOCKPOSITION.v };
    virtual bool16 IsLocked() const = 0;
    virtual void SetLocked(bool16 locked) = 0;   // the host's, inside a command
};
