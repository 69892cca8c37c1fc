// The root of the object model. Every interface derives from IPMUnknown; an
// object (a "boss") is a set of interface implementations that share one
// reference count. QueryInterface answers an AddRef'd pointer or null.
#pragma once

#include "K2Types.h"

class IPMUnknown {
public:
    virtual IPMUnknown* QueryInterface(PMIID interfaceID) const = 0;   // slot 0
    virtual void AddRef() const = 0;                                     // slot 1
    virtual void Release() const = 0;                                    // slot 2
protected:
    friend class HostObject;   // bosses own their implementations
    virtual ~IPMUnknown() = default;
};
