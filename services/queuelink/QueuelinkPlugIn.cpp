// The job-queue plug-in (queuelink): its class table, the skeleton families
// it registers under its own IDs (start-up, idle task, settings blob, the
// module 'WzkH', the document watch) and its strings, handed to the host
// from GetPlugIn.
#include "common/Delay.h"
#include "common/DocWatchFamilies.h"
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

// The observer follows the document list from the first document to the last.
struct BeaconDocWatch {
    static PMIID AttachIID() { return kDocWatchObserverIID; }
    static std::vector<ServiceID> Signals() { return doc_watch::AllDocumentSignals(); }
    static void Respond(ServiceID signal, const UIDRef&, const IDFile&)
    {
        doc_watch::AttachAfterNewOrOpen(signal, kDocWatchObserverIID);
        if (signal == kAfterCloseDocSignalResponderService)
            doc_watch::DetachObserver(kDocWatchObserverIID);
    }
};
using BeaconDocWatchObserver = PluginDocWatchObserver<BeaconDocWatch>;
using BeaconDocWatchServiceProvider = PluginDocWatchServiceProvider<BeaconDocWatch>;
using BeaconDocWatchResponder = PluginDocWatchResponder<BeaconDocWatch>;

CREATE_PMINTERFACE(BeaconModule, kModuleImpl);
CREATE_PMINTERFACE(BeaconStartupShutdown, kStartupShutdownImpl);
CREATE_PMINTERFACE(BeaconIdleTask, kIdleTaskImpl);
CREATE_PERSIST_PMINTERFACE(PluginAppPrefs, kAppPrefsImpl);
CREATE_PMINTERFACE(BeaconDocWatchObserver, kDocWatchObserverImpl);
CREATE_PMINTERFACE(BeaconDocWatchServiceProvider, kDocWatchServiceProviderImpl);
CREATE_PMINTERFACE(BeaconDocWatchResponder, kDocWatchResponderImpl);

constexpr StringTableEntry kStrings[] = {
    {beacon_keys::kServerRunning, "The job queue link is running."},
    {beacon_keys::kIdleTask, "Job Queue Link Idle Task"},
    {beacon_keys::kPrefsReset,
     "The job queue link's settings file was made by another version. The default settings are used."},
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
        fInfo.DefineClass(kDocWatchResponderBoss, kInvalidClass,
                          {{IID_IK2SERVICEPROVIDER, kDocWatchServiceProviderImpl},
                           {IID_IRESPONDER, kDocWatchResponderImpl}});
        fInfo.AddIn(kSessionBoss, {{kModuleIID, kModuleImpl},
                                   {kIdleTaskIID, kIdleTaskImpl},
                                   {kDocWatchObserverIID, kDocWatchObserverImpl}});
        fInfo.AddIn(kWorkspaceBoss, {{kAppPrefsIID, kAppPrefsImpl}});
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
