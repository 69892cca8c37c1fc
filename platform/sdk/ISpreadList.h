// A document's spreads in order (IID_ISPREADLIST on the document). Changed
// only by the host's commands.
#pragma once

#include "HostIDs.h"
#include "IPMUnknown.h"

class ISpreadList : public IPMUnknown {
public:
    virtual int32 GetSpreadCount() const = 0;
    virtual UID GetNthSpreadUID(int32 index) const = 0;   // kInvalidUID outside the list
    virtual int32 GetSpreadIndex(UID spread) const = 0;   // -1 when not listed
    virtual void InsertSpread(UID spread, int32 position = -1) = 0;   // -1: at the end
    virtual void RemoveSpread(UID spread) = 0;
};
