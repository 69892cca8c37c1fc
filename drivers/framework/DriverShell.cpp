// The driver's start-up and shut-down, idle task, document watch, the
// skeleton families it registers under its own IDs, and its class table
// (see DriverShell.h).
#include "drivers/framework/DriverShell.h"

#include <vector>

#include "common/BaseFolder.h"
#include "common/DocWatchFamilies.h"
#include "common/PluginFamilies.h"
#include "drivers/framework/DriverDialogs.h"
#include "drivers/framework/DriverFolders.h"
#include "drivers/framework/DriverIdentity.h"
#include "drivers/framework/DriverJob.h"
#include "drivers/framework/DriverMessages.h"
#include "drivers/framework/DriverRequests.h"
#include "drivers/framework/DriverSettings.h"
#include "drivers/framework/DriverStrings.h"
#include "platform/sdk/CAlert.h"
#include "platform/sdk/CIdleTask.h"
#include "platform/sdk/HostIDs.h"
#include "platform/sdk/IK2ServiceProvider.h"
#include "platform/sdk/IPlugIn.h"
#include "platform/sdk/ISession.h"
#include "platform/sdk/IStartupShutdownService.h"

namespace {

uint8 gInIdleStep = 0;

// ---- Start-up and shut-down -----------------------------------------------------------

class DriverStartupShutdown : public CPMUnknown<IStartupShutdownService> {
public:
    explicit DriverStartupShutdown(IPMUnknown* boss) : CPMUnknown<IStartupShutdownService>(boss) {}

    void Startup() override
    {
        ISession* session = GetExecutionContextSession();
        if (!session)
            return;
        InterfacePtr<IIdleTask> task(session, driver_ids::IdleTaskIID());
        if (!task)
            return;
        task->InstallTask(0);

        ResetJobGlobals();
        SetUsePlugInsConfigFolder(0);
        SetOwnModuleCode();
        if (kDriverIdentity.operations.startUp)
            kDriverIdentity.operations.startUp();
        EmptyTempFilesFolder();
        DetectPlugInsConfigFolder();
        LoadDriverSettings();
        SaveDriverSettings();
        PMString running(DriverKey("kCVPDServerRunning").c_str());
        CAlert::InformationAlert(running);
        CreateImpositionFolder();
    }

    void Shutdown() override
    {
        if (kDriverIdentity.operations.shutDown)
            kDriverIdentity.operations.shutDown();
        ClearOwnModuleCode();
        ResetJobGlobals();
        ISession* session = GetExecutionContextSession();
        if (!session)
            return;
        if (InterfacePtr<IIdleTask> task{session, driver_ids::IdleTaskIID()})
            task->UninstallTask();
    }
};

// ---- The idle task ------------------------------------------------------------------------

class DriverIdleTask : public CIdleTask {
public:
    explicit DriverIdleTask(IPMUnknown* boss) : CIdleTask(boss) {}
    uint32 RunTask(uint32, void*) override { return RunDriverIdleStep(); }
    const char* TaskName() override
    {
        static const std::string key = DriverKey("kCVPDIdleTaskKey");
        return key.c_str();
    }
};

// ---- Document watch ------------------------------------------------------------------------

// The observer lives on the session under its own attach ID.
struct DriverDocWatch {
    static PMIID AttachIID() { return driver_ids::DocWatchObserverIID(); }
    static std::vector<ServiceID> Signals() { return doc_watch::AllDocumentSignals(); }
    static void Respond(ServiceID signal, const UIDRef&, const IDFile&)
    {
        doc_watch::AttachAfterNewOrOpen(signal, driver_ids::DocWatchObserverIID());
    }
};

using DriverDocWatchObserver = PluginDocWatchObserver<DriverDocWatch>;
using DriverDocWatchServiceProvider = PluginDocWatchServiceProvider<DriverDocWatch>;
using DriverDocWatchResponder = PluginDocWatchResponder<DriverDocWatch>;

// ---- The skeleton families under the driver's IDs --------------------------------------------

struct DriverFamilyIDs {
    static PMIID FrameTagDataIID() { return driver_ids::FrameTagDataIID(); }
    static const char* NameKey()
    {
        static const std::string key = DriverKey("kCVPDFrameTagSetDataCmdKey");
        return key.c_str();
    }
};

using DriverFrameTagSetDataCmd = PluginFrameTagSetDataCmd<DriverFamilyIDs>;
using DriverModule = PluginModule<&DispatchDriverMessage>;

CREATE_PMINTERFACE(DriverStartupShutdown, driver_ids::StartupShutdownImpl());
CREATE_PMINTERFACE(DriverIdleTask, driver_ids::IdleTaskImpl());
CREATE_PMINTERFACE(DriverDocWatchObserver, driver_ids::DocWatchObserverImpl());
CREATE_PMINTERFACE(DriverDocWatchServiceProvider, driver_ids::DocWatchServiceProviderImpl());
CREATE_PMINTERFACE(DriverDocWatchResponder, driver_ids::DocWatchResponderImpl());
CREATE_PERSIST_PMINTERFACE(PluginAppPrefs, driver_ids::AppPrefsImpl());
CREATE_PERSIST_PMINTERFACE(PluginDocPrefs, driver_ids::DocPrefsImpl());
CREATE_PMINTERFACE(PluginFrameTagData, driver_ids::FrameTagDataImpl());
CREATE_PERSIST_PMINTERFACE(PluginFrameTagDataPersist, driver_ids::FrameTagDataPersistImpl());
CREATE_PMINTERFACE(DriverFrameTagSetDataCmd, driver_ids::FrameTagSetDataCmdImpl());
CREATE_PMINTERFACE(DriverModule, driver_ids::ModuleImpl());

}  // namespace

uint32 RunDriverIdleStep()
{
    if (gInIdleStep)
        return kBusyIdlePace;
    gInIdleStep = 1;
    RegisterDriverOnce();
    StepJobStateMachine();
    gInIdleStep = 0;
    return GetOutputJob().jobState != kDriverStateIdle ? kBusyIdlePace : kIdleIdlePace;
}

void DefineDriverPlugIn(PlugInInfo& info)
{
    using namespace driver_ids;
    info.name = kDriverIdentity.plugInName;
    info.prefix = kDriverIdentity.prefix;
    info.DefineClass(StartupShutdownBoss(), kInvalidClass,
                     {{IID_IK2SERVICEPROVIDER, kStartupShutdownProviderImpl},
                      {IID_ISTARTUPSHUTDOWN, StartupShutdownImpl()}});
    info.DefineClass(DocWatchResponderBoss(), kInvalidClass,
                     {{IID_IK2SERVICEPROVIDER, DocWatchServiceProviderImpl()},
                      {IID_IRESPONDER, DocWatchResponderImpl()}});
    info.DefineClass(FrameTagSetDataCmdBoss(), kInvalidClass,
                     {{IID_ICOMMAND, FrameTagSetDataCmdImpl()}, {FrameTagDataIID(), FrameTagDataImpl()}});
    info.AddIn(kSessionBoss, {{IdleTaskIID(), IdleTaskImpl()},
                              {DocWatchObserverIID(), DocWatchObserverImpl()},
                              {ModuleIID(), ModuleImpl()}});
    info.AddIn(kWorkspaceBoss, {{AppPrefsIID(), AppPrefsImpl()}});
    info.AddIn(kDocWorkspaceBoss, {{DocPrefsIID(), DocPrefsImpl()}});
    info.AddIn(kPageItemBoss, {{FrameTagDataIID(), FrameTagDataPersistImpl()}});
    DefineDriverDialogs(info);
    AddDriverStrings(info);
}

void DefineDriverDrawHandlerClass(PlugInInfo& info)
{
    using namespace driver_ids;
    info.DefineClass(DrawHandlerBoss(), kInvalidClass,
                     {{IID_IK2SERVICEPROVIDER, DrawHandlerServiceImpl()}, {IID_IDRWEVTHANDLER, DrawHandlerImpl()}});
}

void DefineDriverPrintHookClasses(PlugInInfo& info)
{
    using namespace driver_ids;
    info.DefineClass(PrintSetupBoss(), kInvalidClass,
                     {{IID_IK2SERVICEPROVIDER, PrintSetupServiceImpl()},
                      {IID_IPRINTSETUPPROVIDER, PrintSetupProviderImpl()}});
    info.DefineClass(PrintDataHelperBoss(), kInvalidClass,
                     {{IID_IK2SERVICEPROVIDER, PrintDataHelperServiceImpl()},
                      {IID_IPRINTDATAHELPERSTRATEGY, PrintDataHelperStrategyImpl()}});
}
