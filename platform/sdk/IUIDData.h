// A reference to one object: command data (IID_IUIDDATA) and the document's
// reference to its workspace object (IID_IDOCWORKSPACEREF). Inside a
// database the UID persists and the reference is to the same database.
#pragma once

#include "HostIDs.h"
#include "IPMUnknown.h"
#include "UIDRef.h"

class IUIDData : public IPMUnknown {
public:
    virtual UIDRef GetRef() const = 0;
    virtual UID GetItemUID() const { return GetRef().uid; }
    virtual void Set(const UIDRef& ref) = 0;
};
