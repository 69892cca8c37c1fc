// A plug-in's start-up and shut-down service: the host calls Startup once
// after every plug-in has loaded and Shutdown once before unloading.
#pragma once

#include "HostIDs.h"
#include "IPMUnknown.h"

class IStartupShutdownService : public IPMUnknown {
public:
    virtual void Startup() = 0;    // slot 3
    virtual void Shutdown() = 0;   // slot 4
};
