// The adornments of a page item (IID_IPAGEITEMADORNMENTLIST): classes whose
// drawing a plug-in supplies, drawn with the item. Each class is held once,
// with its draw flags. Changes go through the host's add- and
// remove-adornment commands (kAddPageItemAdornmentCmdBoss and
// kRemovePageItemAdornmentCmdBoss, data IID_ICLASSIDDATA).
#pragma once

#include "HostIDs.h"
#include "IPMUnknown.h"

constexpr int32 kAdornmentDrawAfterItem = 0x0001;   // the flags every added adornment gets
constexpr int32 kAdornmentAllFlags = 0x3FFF;

class IPageItemAdornmentList : public IPMUnknown {
public:
    virtual int32 GetAdornmentCount() const = 0;
    virtual ClassID GetNthAdornment(int32 n) const = 0;   // kInvalidClass outside the list
    // Whether the class is held with any of the flags in the mask.
    virtual bool16 HasAdornment(ClassID cls, int32 flagsMask = kAdornmentAllFlags) const = 0;
    // Called by the adornment commands; a class already held stays once.
    virtual void AddAdornment(ClassID cls, int32 flags = kAdornmentDrawAfterItem) = 0;
    virtual void RemoveAdornment(ClassID cls) = 0;
};
