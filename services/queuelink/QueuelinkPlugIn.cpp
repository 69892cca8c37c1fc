// The job-queue plug-in (queuelink): its class table, the skeleton families
// it registers under its own IDs (start-up, idle task, the module 'WzkH') and
// its strings, handed to the host from GetPlugIn.
#include "common/Delay.h"
#include "common/PluginFamilies.h"
#include "platform/sdk/HostIDs.h"
#include "platform/sdk/IK2ServiceProvider.h"
#include "platform/sdk/IPlugIn.h"
#include "platform/sdk/StringTables.h"
#include "services/queuelink/BeaconIDs.h"
#include "services/queuelink/BeaconModule.h"

namespace {

using namespace beacon_ids;

using BeaconModule = PluginModule<&DispatchBeaconMessage>;
using BeaconStartupShutdown = PluginStartupShutdown<&StartBeaconPlugIn, &StopBeaconPlugIn>;
using BeaconIdleTask = PluginIdleTask<&RunBeaconIdleStep, &BeaconIdleTaskName>;

CREATE_PMINTERFACE(BeaconModule, kModuleImpl);
CREATE_PMINTERFACE(BeaconStartupShutdown, kStartupShutdownImpl);
CREATE_PMINTERFACE(BeaconIdleTask, kIdleTaskImpl);

constexpr StringTableEntry kStrings[] = {
    {beacon_keys::kServerRunning, "The job queue link is running."},
    {beacon_keys::kIdleTask, "Job Queue Link Idle Task"},
    {beacon_keys::kPrefsReset,
     "The job queue link's settings file was made by another version. The default settings are used."},
    {beacon_keys::kPrefsNotAFile,
     "Where the job queue link's settings file belongs there is something that is not a file. The default settings "
     "are used."},
};

class QueuelinkPlugIn : public IPlugIn {
public:
    QueuelinkPlugIn()
    {
        fInfo.name = kPlugInName;
        fInfo.prefix = kPrefix;
        fInfo.DefineClass(kStartupShutdownBoss, kInvalidClass,
                          {{IID_IK2SERVICEPROVIDER, kStartupShutdownProviderImpl},
                           {IID_ISTARTUPSHUTDOWN, kStartupShutdownImpl}});
        fInfo.AddIn(kSessionBoss, {{kModuleIID, kModuleImpl}, {kIdleTaskIID, kIdleTaskImpl}});
        fInfo.AddStrings(kStrings, sizeof kStrings / sizeof kStrings[0]);
    }
    const PlugInInfo& GetInfo() const override { return fInfo; }

private:
    PlugInInfo fInfo;
};

}  // namespace

extern "C" IPlugIn* GetPlugIn()
{
    static QueuelinkPlugIn plugIn;
    return &plugIn;
}

VDP_EXPORT_DELAY()
