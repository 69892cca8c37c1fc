// Service providers: a class that offers a service to the host carries an
// IK2ServiceProvider naming the services. CServiceProvider is the base of
// plug-ins' own providers; the host has ready-made ones for common services
// (kStartupShutdownProviderImpl).
#pragma once

#include <vector>

#include "CPMUnknown.h"
#include "HostIDs.h"

class IK2ServiceProvider : public IPMUnknown {
public:
    virtual void GetServiceIDs(std::vector<ServiceID>& ids) const = 0;
    virtual ServiceID GetServiceID() const = 0;
};

class CServiceProvider : public CPMUnknown<IK2ServiceProvider> {
public:
    explicit CServiceProvider(IPMUnknown* boss) : CPMUnknown<IK2ServiceProvider>(boss) {}
    void GetServiceIDs(std::vector<ServiceID>& ids) const override { ids.push_back(GetServiceID()); }
};
