// One class ID carried as data (IID_ICLASSIDDATA), for instance the
// adornment class of the add- and remove-adornment commands.
#pragma once

#include "HostIDs.h"
#include "IPMUnknown.h"

class IClassIDData : public IPMUnknown {
public:
    virtual void Set(ClassID cls) = 0;
    virtual ClassID GetClassID() const = 0;
};
