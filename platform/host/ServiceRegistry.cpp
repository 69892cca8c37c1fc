// The session's service registry (IK2ServiceRegistry.h). Providers are the
// defined classes whose IK2ServiceProvider names the service, in definition
// order: the host's classes first, then each plug-in's as it loaded, so a
// provider's number never depends on what loads after it. A provider is
// also found by its class: a dialog's creator is looked up that way
// (IDialogPanels.h). Which classes provide what is kept (ServiceRegistry.h).
#include "ServiceRegistry.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

#include "platform/sdk/CPMUnknown.h"
#include "platform/sdk/HostObject.h"
#include "platform/sdk/IK2ServiceProvider.h"
#include "platform/sdk/IK2ServiceRegistry.h"
#include "platform/sdk/InterfacePtr.h"

namespace {

struct ProviderTable {
    bool built = false;
    uint64 version = 0;
    std::vector<host::ServiceProviderClass> classes;
    std::unordered_map<ServiceID, std::vector<ClassID>> byService;
};

ProviderTable& Table()
{
    static ProviderTable table;
    return table;
}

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
    static const std::vector<ClassID>& Providers(ServiceID service) { return host::ProvidersOf(service); }
};
CREATE_PMINTERFACE(ServiceRegistryImpl, kServiceRegistryImpl);

}  // namespace

namespace host {

const std::vector<ServiceProviderClass>& ServiceProviderClasses()
{
    ProviderTable& t = Table();
    const uint64 now = hostsdk::ClassesVersion();
    if (t.built && t.version == now)
        return t.classes;
    t.classes.clear();
    t.byService.clear();
    for (ClassID cls : hostsdk::ClassesWithInterface(IID_IK2SERVICEPROVIDER)) {
        std::vector<ServiceID> ids;
        InterfacePtr<IK2ServiceProvider> provider(MakeProvider(cls));
        if (provider)
            provider->GetServiceIDs(ids);
        t.classes.push_back({cls, std::move(ids)});
    }
    // Making the providers may not change the definitions, but if it did the
    // next call works the table out again.
    t.built = true;
    t.version = now;
    return t.classes;
}

const std::vector<ClassID>& ProvidersOf(ServiceID service)
{
    const std::vector<ServiceProviderClass>& classes = ServiceProviderClasses();
    ProviderTable& t = Table();
    auto found = t.byService.find(service);
    if (found == t.byService.end()) {
        std::vector<ClassID> out;
        for (const ServiceProviderClass& c : classes)
            if (std::find(c.services.begin(), c.services.end(), service) != c.services.end())
                out.push_back(c.cls);
        found = t.byService.emplace(service, std::move(out)).first;
    }
    return found->second;
}

void DefineServiceRegistryClasses()
{
    hostsdk::DefineClass({kSessionBoss, kInvalidClass, {{IID_IK2SERVICEREGISTRY, kServiceRegistryImpl}}, true});
}

}  // namespace host
