// The batch processor on the session: runs one piece of work over a list of
// document files, one file per step, for the one plug-in that owns it. The
// main plug-in makes itself the owner at start-up and gives it up at
// shut-down.
#pragma once

#include "engine/shell/VXCVIDs.h"
#include "platform/sdk/IPMUnknown.h"
#include "platform/sdk/PMString.h"

class IKRLBatchProcessor : public IPMUnknown {
public:
    // The owner is a plug-in ID prefix. Both answer 0.
    virtual int32 SetOwner(int32 owner, const PMString& name) = 0;   // slot 3
    virtual int32 ClearOwner(int32 owner) = 0;                       // slot 4
    virtual bool16 IsOwner(int32 owner) = 0;                         // slot 5
};
