// Error-string services (CErrorStringService.h) and the host's locale
// (LocaleSetting.h).
#include "CErrorStringService.h"

#include <cstdio>

#include "IK2ServiceProvider.h"
#include "InterfacePtr.h"
#include "LocaleSetting.h"
#include "HostObject.h"
#include "ObjectModel.h"
#include "StringTables.h"

namespace {
int32 gLocale = kDefaultHostLocale;
}

int32 MLocaleSetting::GetLocale() { return gLocale; }
void MLocaleSetting::SetLocale(int32 locale) { gLocale = locale; }

std::string CErrorStringService::KeyFor(ErrorCode code) const
{
    char key[64];
    std::snprintf(key, sizeof key, "0x%x", unsigned(fPlugIn.Get()));
    return std::string(key) + "kErrorTable" + std::to_string(fTable) + "_" + std::to_string(code);
}

bool16 CErrorStringService::HasUserErrorString(ErrorCode code)
{
    return StringTables::Lookup(KeyFor(code).c_str()) != nullptr;
}

PMString CErrorStringService::GetUserErrorString(ErrorCode code)
{
    const char* text = StringTables::Lookup(KeyFor(code).c_str());
    PMString out = text ? PMString::FromUTF8(text) : PMString();
    out.SetTranslatable(false);
    return out;
}

namespace hostsdk {

bool FindUserErrorString(ErrorCode code, PMString* text)
{
    for (ClassID cls : ClassesWithInterface(IID_IERRORSTRINGSERVICE)) {
        InterfacePtr<IK2ServiceProvider> provider(
            static_cast<IK2ServiceProvider*>(hostsdk::CreateObject(cls, IID_IK2SERVICEPROVIDER)));
        if (!provider || provider->GetServiceID() != kErrorStringService)
            continue;
        InterfacePtr<IErrorStringService> service(provider, IID_IERRORSTRINGSERVICE);
        if (!service || !service->HasUserErrorString(code))
            continue;
        if (text)
            *text = service->GetUserErrorString(code);
        return true;
    }
    return false;
}

}  // namespace hostsdk
