// What a page item offers to be cut or deleted (IID_ISCRAPITEM on page items).
#pragma once

#include "HostIDs.h"
#include "IPMUnknown.h"

class ICommand;

class IScrapItem : public IPMUnknown {
public:
    enum { kDefaultIID = IID_ISCRAPITEM.v };
    // A new command that deletes this item with everything in it (one
    // reference for the caller), its item list set.
    virtual ICommand* GetDeleteCmd() const = 0;
};
