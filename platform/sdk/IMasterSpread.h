// A master spread's name and prefix (IID_IMASTERSPREAD on kMasterPagesBoss).
#pragma once

#include "HostIDs.h"
#include "IPMUnknown.h"
#include "PMString.h"

class IMasterSpread : public IPMUnknown {
public:
    virtual PMString GetName() const = 0;     // e.g. "A-Master"
    virtual void SetName(const PMString& name) = 0;
    virtual PMString GetPrefix() const = 0;   // e.g. "A"
    virtual void SetPrefix(const PMString& prefix) = 0;
};
