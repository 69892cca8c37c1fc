// The document's place gun (IID_IPLACEGUN on the document): items that an
// import made and that are not placed yet. They live in the document's
// database outside any spread. The import command loads the gun (change
// kLoadPlaceGunCmdBoss on the document's subject, protocol IID_IPLACEGUN);
// placing an item into a frame takes it out; the clear command
// (kClearPlaceGunCmdBoss, data IID_IUIDDATA naming the document, item list
// the items to drop, or all when empty) deletes the items it still holds.
#pragma once

#include "HostIDs.h"
#include "IPMUnknown.h"
#include "UIDRef.h"

class IPlaceGun : public IPMUnknown {
public:
    enum { kDefaultIID = IID_IPLACEGUN.v };
    virtual bool16 IsLoaded() const = 0;
    virtual int32 GetItemCount() const = 0;
    virtual UID GetFirstPlaceGunItemUID() const = 0;   // kInvalidUID when empty
    virtual UID GetNthItemUID(int32 index) const = 0;
    // The host's, inside its commands.
    virtual void Load(UID item) = 0;
    virtual void Remove(UID item) = 0;
};
