// The session: the one object that lives for the whole run. Plug-ins add their
// module interfaces and other services to it as add-ins.
#pragma once

#include "HostIDs.h"
#include "IPMUnknown.h"

class IWorkspace;
class IApplication;

class ISession : public IPMUnknown {
public:
    virtual IWorkspace* QueryWorkspace() const = 0;       // AddRef'd
    virtual IApplication* QueryApplication() const = 0;   // AddRef'd
};

// The session of the running host, or null before it exists (not AddRef'd).
ISession* GetExecutionContextSession();
