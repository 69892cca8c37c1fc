// The session's service registry (IK2ServiceRegistry.h). Providers are the
// defined classes whose IK2ServiceProvider names the service, in definition
// order: the host's classes first, then each plug-in's as it loaded, so a
// provider's number never depends on what loads after it. A provider is
// also found by its class: a dialog's creator is looked up that way
// (IDialogPanels.h).
#include <algorithm>
#include <vector>

#include "platform/sdk/CPMUnknown.h"
#include "platform/sdk/HostObject.h"
#include "platform/sdk/IK2ServiceProvider.h"
#include "platform/sdk/IK2ServiceRegistry.h"
#include "platform/sdk/InterfacePtr.h"

namespace host {
void DefineServiceRegistryClasses();
}

namespace {

IK2ServiceProvider* MakeProvider(ClassID cls)
{
    return static_cast<IK2ServiceProvider*>(hostsdk::CreateObject(cls, IID_IK2SERVICEPROVIDER));
}

bool Provides(IK2ServiceProvider* provider, ServiceID service)
{
    std::vector<ServiceID> ids;
    if (provider)
        provider->GetServiceIDs(ids);
    return std::find(ids.begin(), ids.end(), service) != ids.end();
}

class ServiceRegistryImpl : public CPMUnknown<IK2ServiceRegistry> {
public:
    explicit ServiceRegistryImpl(IPMUnknown* boss) : CPMUnknown<IK2ServiceRegistry>(boss) {}
    int32 GetServiceProviderCount(ServiceID service) const override { return int32(Providers(service).size()); }
    IK2ServiceProvider* QueryNthServiceProvider(ServiceID service, int32 n) const override
    {
        const std::vector<ClassID> classes = Providers(service);
        if (n < 0 || n >= int32(classes.size()))
            return nullptr;
        return MakeProvider(classes[size_t(n)]);
    }
    IK2ServiceProvider* QueryServiceProviderByClassID(ServiceID service, ClassID cls) const override
    {
        IK2ServiceProvider* provider = MakeProvider(cls);
        if (provider && !Provides(provider, service)) {
            provider->Release();
            return nullptr;
        }
        return provider;
    }

private:
    static std::vector<ClassID> Providers(ServiceID service)
    {
        std::vector<ClassID> out;
        for (ClassID cls : hostsdk::ClassesWithInterface(IID_IK2SERVICEPROVIDER)) {
            InterfacePtr<IK2ServiceProvider> p(MakeProvider(cls));
            if (Provides(p, service))
                out.push_back(cls);
        }
        return out;
    }
};
CREATE_PMINTERFACE(ServiceRegistryImpl, kServiceRegistryImpl);

}  // namespace

namespace host {

void DefineServiceRegistryClasses()
{
    hostsdk::DefineClass({kSessionBoss, kInvalidClass, {{IID_IK2SERVICEREGISTRY, kServiceRegistryImpl}}, true});
}

}  // namespace host
