// Document watching: the observer of the application's document list through
// which the engine follows the documents the host opens, saves and closes.
// Start-up attaches it and shut-down detaches it through the session.
#pragma once

#include "engine/foundation/VXCVIDs.h"
#include "platform/sdk/IPMUnknown.h"

class IVXCVDocWatchObserver : public IPMUnknown {
public:
    virtual void AutoAttach() = 0;
    virtual void AutoDetach() = 0;
};
