// The application object: holds the dialog manager, the menu manager and the
// other application-wide managers as interfaces of its boss.
#pragma once

#include "HostIDs.h"
#include "IPMUnknown.h"

class IApplication : public IPMUnknown {
public:
    virtual const char* GetApplicationName() const = 0;
};
