// The session's service registry, as the host's own callers read it: every
// class whose IK2ServiceProvider names services, in definition order, with
// the services it names. Worked out once and kept while the class
// definitions stay as they are (hostsdk::ClassesVersion), since a provider's
// services are fixed by its implementation.
#pragma once

#include <vector>

#include "platform/sdk/K2Types.h"

namespace host {

struct ServiceProviderClass {
    ClassID cls;
    std::vector<ServiceID> services;
};

// Only valid until the next class definition or plug-in load.
const std::vector<ServiceProviderClass>& ServiceProviderClasses();
// The classes that provide one service, in definition order.
const std::vector<ClassID>& ProvidersOf(ServiceID service);

}  // namespace host
