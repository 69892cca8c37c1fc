// A document's master spreads in order (IID_IMASTERSPREADLIST on the
// document). Master spreads are spreads of class kMasterPagesBoss with an
// IMasterSpread; their pages are master pages.
#pragma once

#include "HostIDs.h"
#include "IPMUnknown.h"

class IMasterSpreadList : public IPMUnknown {
public:
    virtual int32 GetMasterSpreadCount() const = 0;
    virtual UID GetNthMasterSpreadUID(int32 index) const = 0;
    virtual int32 GetMasterSpreadIndex(UID masterSpread) const = 0;
    virtual void InsertMasterSpread(UID masterSpread, int32 position = -1) = 0;
    virtual void RemoveMasterSpread(UID masterSpread) = 0;
};
