// The application's script preferences (IID_ISCRIPTPREFERENCES on the
// application): the user-interaction level that scripts run with, one of the
// four-character enumeration values below. A server shows no dialogs
// whatever it is; the level is kept so that tests can read what was set.
#pragma once

#include "HostIDs.h"
#include "IPMUnknown.h"
#include "K2Types.h"
#include "platform/mac/MacTypes.h"

class IScriptPreferences : public IPMUnknown {
public:
    enum { kDefaultIID = IID_ISCRIPTPREFERENCES.v };
    static constexpr uint32 kInteractWithAll = FourCC("eInA");
    static constexpr uint32 kInteractWithAlerts = FourCC("eIAl");
    static constexpr uint32 kNeverInteract = FourCC("eINv");
    virtual void SetUserInteractionLevel(uint32 level) = 0;
    virtual uint32 GetUserInteractionLevel() const = 0;
};
