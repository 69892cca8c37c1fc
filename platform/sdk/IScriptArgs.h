// The host's script-argument store: name-value texts that scripts read and
// write as their script arguments. It is one store for the process; every
// instance of the interface (on the utilities class, Utils<IScriptArgs>())
// reaches it. Plug-ins clear it and set the arguments a script needs before
// they have a script run.
#pragma once

#include "HostIDs.h"
#include "IPMUnknown.h"
#include "PMString.h"

class IScriptArgs : public IPMUnknown {
public:
    enum { kDefaultIID = IID_ISCRIPTARGS.v };
    virtual void Clear() = 0;
    virtual void Set(const PMString& name, const PMString& value) = 0;
    virtual bool16 IsDefined(const PMString& name) const = 0;
    // The value, or an empty string when the argument is not set.
    virtual PMString Get(const PMString& name) const = 0;
    // Keeps a copy of every argument (saves nest), so that a plug-in that
    // sets arguments for a script it runs can hand the caller's back after.
    virtual void Save() = 0;
    // Puts the arguments of the last Save back and forgets that copy;
    // nothing when no copy is kept.
    virtual void Restore() = 0;
};
