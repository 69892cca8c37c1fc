// The session's service registry (IID_IK2SERVICEREGISTRY): the classes that
// provide a service, numbered from 0 in the order they were defined (the
// host's first, then each plug-in's in load order), and the provider of a
// service that one class is.
#pragma once

#include "HostIDs.h"
#include "IPMUnknown.h"

class IK2ServiceProvider;

class IK2ServiceRegistry : public IPMUnknown {
public:
    enum { kDefaultIID = IID_IK2SERVICEREGISTRY.v };
    virtual int32 GetServiceProviderCount(ServiceID service) const = 0;
    // The nth provider of a service (AddRef'd); null outside the count.
    virtual IK2ServiceProvider* QueryNthServiceProvider(ServiceID service, int32 n) const = 0;
    // A new object of the class when the class provides the service
    // (AddRef'd); null when it is not defined or provides other services.
    virtual IK2ServiceProvider* QueryServiceProviderByClassID(ServiceID service, ClassID cls) const = 0;
};
