// The job-queue plug-in's shell (see BeaconModule.h).
//
// The first idle step after start-up starts the heartbeat and the watcher
// when their autoStart settings say so; later steps do nothing. Shut-down
// stops both, so the server hears "shuttingDown".
#include "services/queuelink/BeaconModule.h"

#include "common/BaseFolder.h"
#include "common/ModuleBus.h"
#include "platform/sdk/CAlert.h"
#include "platform/sdk/CIdleTask.h"
#include "platform/sdk/IApplication.h"
#include "platform/sdk/IDialogMgr.h"
#include "platform/sdk/IScriptPreferences.h"
#include "platform/sdk/ISession.h"
#include "platform/sdk/InterfacePtr.h"
#include "platform/sdk/LocaleSetting.h"
#include "platform/sdk/PMString.h"
#include "services/queuelink/BeaconConfig.h"
#include "services/queuelink/BeaconIDs.h"
#include "services/queuelink/BeaconPost.h"
#include "services/queuelink/HotFolder.h"

// Routes module requests to the heartbeat, the hot-folder watcher, the status post and the
// plug-in's dialog, and ties the two services to the plug-in's life. StartBeaconPlugIn must run
// before the first idle step, because it loads the settings record whose autoStart flags that step
// reads. The services keep their own state; the one variable held here is gStarted. Requests can
// start or stop either service at other times, whatever that flag says.
int32 SendModuleMessage(uint32 code, int32 reserved, ModuleMessage* message)
{
    return RouteModuleMessage(kQueuelinkRoutingCodes, code, reserved, message);
}

namespace {

constexpr uint32 kIdlePace = 500;
int16 gStarted = 0;

// Null when the message carries no parameters, so a handler has to cope with a null argument;
// PostStatusRequest, for one, answers -1 without its JSON.
template <class T>
T* Arg(ModuleMessage* m, int32 k)
{
    return m->params ? m->params->ArgAs<T>(k) : nullptr;
}

void ShowBeaconDialog()
{
    ISession* session = GetExecutionContextSession();
    InterfacePtr<IApplication> app(session ? session->QueryApplication() : nullptr);
    InterfacePtr<IDialogMgr> dialogs(app, IID_IDIALOGMGR);
    if (!dialogs)
        return;
    RsrcSpec spec;
    spec.locale = MLocaleSetting::GetLocale();
    spec.plugin = PluginID(beacon_ids::kPrefix);
    spec.type = FourCC("VIEW");
    spec.id = beacon_ids::kDialogResource;
    if (IDialog* dialog = dialogs->CreateNewDialog(spec, 0))
        dialog->Open();
}

// A sender cannot tell one -1 from another: an unknown code gives it, and so does 1280 while a
// heartbeat timer already exists.
int16 HandleRequest(ModuleMessage* m)
{
    switch (m->requestCode) {
    case 1280:
        return StartHeartbeat();
    case 1281:
        return StopHeartbeat();
    case 1282:
        return PostStatusRequest(Arg<const PMString>(m, 0), Arg<PMString>(m, 1), Arg<const PMString>(m, 2));
    case 1283:
        return ChooseAndRunJobFile();
    case 1284:
        return StartFolderWatcher(Arg<const void>(m, 0));
    case 1285:
        return StopFolderWatcher();
    case 1286:
        if (PMString* out = Arg<PMString>(m, 0))
            out->SetUTF8String(Beacon().baseFolderPath);
        return 0;
    case 1287:
        ShowBeaconDialog();
        return 0;
    default:
        return -1;
    }
}

}  // namespace

int32 DispatchBeaconMessage(ModuleMessage* m)
{
    m->status = 0;
    m->status = int32(HandleRequest(m));
    return m->status;
}

void StartBeaconPlugIn()
{
    ISession* session = GetExecutionContextSession();
    if (!session)
        return;
    InterfacePtr<IApplication> app(session->QueryApplication());
    if (InterfacePtr<IScriptPreferences> prefs{app, IID_ISCRIPTPREFERENCES})
        prefs->SetUserInteractionLevel(IScriptPreferences::kInteractWithAll);
    if (InterfacePtr<IIdleTask> task{session, beacon_ids::kIdleTaskIID})
        task->InstallTask(0);
    gStarted = 0;
    ResetHeartbeatState();
    ResetWatcherState();
    // Zeroing has to come before ReadBeaconConfig, since a field whose element is empty in the
    // file keeps what the record held.
    ResetBeaconConfig();
    DetectPlugInsConfigFolder();
    EnsureBeaconConfigFolder();
    ReadBeaconConfig();
    WriteBeaconConfig();
    PMString running(beacon_keys::kServerRunning);
    running.Translate();
    CAlert::InformationAlert(running);
}

void StopBeaconPlugIn()
{
    // The idle task goes first, so that a first idle step still due cannot start a service that
    // has just been stopped.
    if (ISession* session = GetExecutionContextSession())
        if (InterfacePtr<IIdleTask> task{session, beacon_ids::kIdleTaskIID})
            task->UninstallTask();
    // The watcher stops before the heartbeat, so the server hears "shuttingDown" only once no
    // further scan is scheduled.
    StopFolderWatcher();
    StopHeartbeat();
}

uint32 RunBeaconIdleStep()
{
    if (gStarted)
        return kIdlePace;
    if (Beacon().engineAutoStart)
        StartHeartbeat();
    else
        WriteWatcherLog("engine heartbeat not started; autoStart is FALSE");
    if (Beacon().watcherAutoStart)
        StartFolderWatcher(nullptr);
    else
        WriteWatcherLog("folder watcher not started; autoStart is FALSE");
    // Set whatever the two starts answered: a heartbeat or watcher that could not start is not
    // tried again by later idle steps.
    gStarted = 1;
    return kIdlePace;
}

const char* BeaconIdleTaskName() { return beacon_keys::kIdleTask; }
