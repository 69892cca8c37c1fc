// The master spread a page is based on (IID_IMASTERPAGE on pages);
// kInvalidUID for none.
#pragma once

#include "HostIDs.h"
#include "IPMUnknown.h"

class IMasterPage : public IPMUnknown {
public:
    virtual UID GetMasterSpreadUID() const = 0;
    virtual void SetMasterSpreadUID(UID masterSpread) = 0;
};
