// The session workspace: holds application-wide settings objects (plug-ins'
// settings blobs) in a database of its own.
#pragma once

#include "HostIDs.h"
#include "IPMUnknown.h"

class IDataBase;

class IWorkspace : public IPMUnknown {
public:
    virtual IDataBase* GetDataBase() const = 0;
};
