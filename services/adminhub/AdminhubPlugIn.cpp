// The URL service plug-in (adminhub): its module 'WZKl' on the session and
// its settings blob on the session workspace, handed to the host from
// GetPlugIn.
#include "common/Delay.h"
#include "common/PluginFamilies.h"
#include "platform/sdk/HostIDs.h"
#include "platform/sdk/IPlugIn.h"
#include "services/adminhub/AdminIDs.h"
#include "services/adminhub/URLService.h"

namespace {

using AdminModule = PluginModule<&DispatchAdminMessage>;
CREATE_PMINTERFACE(AdminModule, admin_ids::kModuleImpl);
CREATE_PERSIST_PMINTERFACE(PluginAppPrefs, admin_ids::kAppPrefsImpl);

class AdminhubPlugIn : public IPlugIn {
public:
    AdminhubPlugIn()
    {
        fInfo.name = admin_ids::kPlugInName;
        fInfo.prefix = admin_ids::kPrefix;
        fInfo.AddIn(kSessionBoss, {{admin_ids::kModuleIID, admin_ids::kModuleImpl}});
        fInfo.AddIn(kWorkspaceBoss, {{admin_ids::kAppPrefsIID, admin_ids::kAppPrefsImpl}});
    }
    const PlugInInfo& GetInfo() const override { return fInfo; }

private:
    PlugInInfo fInfo;
};

}  // namespace

extern "C" IPlugIn* GetPlugIn()
{
    static AdminhubPlugIn plugIn;
    return &plugIn;
}

VDP_EXPORT_DELAY()
