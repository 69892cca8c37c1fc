// The job-queue plug-in (queuelink): its shell's identity (start-up, idle
// task, settings blob, the module 'WzkH', the document watch) and its
// strings.
#include "common/Delay.h"
#include "common/PluginShell.h"
#include "services/queuelink/BeaconIDs.h"
#include "services/queuelink/BeaconModule.h"

namespace {

using namespace beacon_ids;

// The observer follows the document list from the first document to the last.
void RespondToDocSignal(ServiceID signal, const UIDRef&, const IDFile&)
{
    // The signal is passed on without being looked at here, so the helper chooses on which signals
    // to attach.
    doc_watch::AttachAfterNewOrOpen(signal, kDocWatchObserverIID);
    // A close is signalled while other documents may still be open. The host test closes one of
    // two documents and expects the observer to stay, so this call must not detach it before the
    // last one goes.
    if (signal == kAfterCloseDocSignalResponderService)
        doc_watch::DetachObserver(kDocWatchObserverIID);
}

constexpr StringTableEntry kStrings[] = {
    {beacon_keys::kServerRunning, "The job queue link is running."},
    {beacon_keys::kIdleTask, "Job Queue Link Idle Task"},
    {beacon_keys::kPrefsReset,
     "The job queue link's settings file was made by another version. The default settings are used."},
    {beacon_keys::kPrefsNotAFile,
     "Where the job queue link's settings file belongs there is something that is not a file. The default settings "
     "are used."},
};

// Designated initializers have to follow the order in which PluginShellIdentity declares its
// fields. The document watch uses kDocWatchObserverIID both as observerIID and as attachIID, and
// RespondToDocSignal attaches and detaches by the same ID; change one without the others and the
// observer is no longer found where it was attached.
constexpr PluginShellIdentity kBeaconShell{
    .plugInName = kPlugInName,
    .prefix = kPrefix,
    .startUp = {kStartupShutdownBoss, kStartupShutdownImpl, &StartBeaconPlugIn, &StopBeaconPlugIn},
    .module = {kModuleIID, kModuleImpl, &DispatchBeaconMessage},
    .idleTask = {kIdleTaskIID, kIdleTaskImpl, &RunBeaconIdleStep, &BeaconIdleTaskName},
    .appPrefs = {kAppPrefsIID, kAppPrefsImpl},
    .docWatch = {.responderBoss = kDocWatchResponderBoss,
                 .providerImpl = kDocWatchServiceProviderImpl,
                 .responderImpl = kDocWatchResponderImpl,
                 .observerIID = kDocWatchObserverIID,
                 .attachIID = kDocWatchObserverIID,
                 .observerImpl = kDocWatchObserverImpl,
                 .respond = &RespondToDocSignal},
    .strings = kStrings,
};

}  // namespace

VDP_PLUGIN_SHELL(kBeaconShell)

VDP_EXPORT_DELAY()
