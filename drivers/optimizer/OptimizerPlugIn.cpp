// The VDP optimiser (leanjob): its class table, the skeleton families under
// its own IDs (start-up, idle task, settings and document preferences, the
// frame tag data that holds its 'WZKp' items with their set-data command, the
// module 'WzkE'), the framework's print hooks under its IDs, and its strings.
#include "common/Delay.h"
#include "common/PluginFamilies.h"
#include "drivers/framework/PrintHooks.h"
#include "drivers/optimizer/OptimizerIDs.h"
#include "drivers/optimizer/OptimizerShell.h"
#include "platform/sdk/HostIDs.h"
#include "platform/sdk/IK2ServiceProvider.h"
#include "platform/sdk/IPlugIn.h"

namespace {

using namespace optimizer_ids;

struct FrameTagIDs {
    static PMIID FrameTagDataIID() { return kFrameTagDataIID; }
    static const char* NameKey() { return optimizer_keys::kFrameTagCmd; }
};

// The hooks act only while the optimiser's own export runs; its exports
// always print the page at its own size.
struct OptimizerHookPolicy {
    static OutputHookContext& Context() { return OptimizerHooks(); }
    static constexpr bool kDocumentSetup = true;
};

using VDPOFrameTagSetDataCmd = PluginFrameTagSetDataCmd<FrameTagIDs>;
using VDPOModule = PluginModule<&DispatchOptimizerMessage>;
using VDPOStartupShutdown = PluginStartupShutdown<&StartOptimizerPlugIn, &StopOptimizerPlugIn>;
using VDPOIdleTask = PluginIdleTask<&RunOptimizerIdleStep, &OptimizerIdleTaskName>;
using VDPOPrintSetupService = FrameworkHookService<kPrintSetupService>;
using VDPOPrintSetupProvider = FrameworkPrintSetupProvider<OptimizerHookPolicy>;
using VDPOPrintDataHelperStrategyService = FrameworkHookService<kPrintDataHelperStrategyService>;
using VDPOPrintDataHelperStrategy = FrameworkPrintDataHelperStrategy<OptimizerHookPolicy>;
using VDPODrawHandlerService = FrameworkHookService<kDrawEventHandlerService>;
using VDPODrawHandler = FrameworkDrawHandler<OptimizerHookPolicy>;

CREATE_PMINTERFACE(VDPOModule, kModuleImpl);
CREATE_PMINTERFACE(VDPOStartupShutdown, kStartupShutdownImpl);
CREATE_PMINTERFACE(VDPOIdleTask, kIdleTaskImpl);
CREATE_PERSIST_PMINTERFACE(PluginAppPrefs, kAppPrefsImpl);
CREATE_PERSIST_PMINTERFACE(PluginDocPrefs, kDocPrefsImpl);
CREATE_PMINTERFACE(PluginFrameTagData, kFrameTagDataImpl);
CREATE_PERSIST_PMINTERFACE(PluginFrameTagDataPersist, kFrameTagDataPersistImpl);
CREATE_PMINTERFACE(VDPOFrameTagSetDataCmd, kFrameTagSetDataCmdImpl);
CREATE_PMINTERFACE(VDPOPrintSetupService, kPrintSetupServiceImpl);
CREATE_PMINTERFACE(VDPOPrintSetupProvider, kPrintSetupProviderImpl);
CREATE_PMINTERFACE(VDPOPrintDataHelperStrategyService, kPrintDataHelperStrategyServiceImpl);
CREATE_PMINTERFACE(VDPOPrintDataHelperStrategy, kPrintDataHelperStrategyImpl);
CREATE_PMINTERFACE(VDPODrawHandlerService, kDrawHandlerServiceImpl);
CREATE_PMINTERFACE(VDPODrawHandler, kDrawHandlerImpl);

constexpr StringTableEntry kStrings[] = {
    {optimizer_keys::kIdleTask, "VDP Optimizer Idle Task"},
    {optimizer_keys::kFrameTagCmd, "Set VDP Optimizer Frame Data"},
    {optimizer_keys::kPrefsReset,
     "The VDP optimizer's settings file was made by another version. The default settings are used."},
    {optimizer_keys::kServerRunning, "The VDP optimizer is running."},
    {optimizer_keys::kSequenceFailed, "The document could not be optimized: no command sequence could be begun."},
    {optimizer_keys::kSequenceName, "Optimize Document"},
    {optimizer_keys::kLayerConflict,
     "The document already has a layer named \"_Corvane_\"; it was optimized before and is not optimized again."},
    {optimizer_keys::kPathTooLong,
     "The static content file \"^0\" has a path of 1024 bytes or more; its items are kept as they are."},
};

class OptimizerPlugIn : public IPlugIn {
public:
    OptimizerPlugIn()
    {
        fInfo.name = kPlugInName;
        fInfo.prefix = kPrefix;
        fInfo.DefineClass(kStartupShutdownBoss, kInvalidClass,
                          {{IID_IK2SERVICEPROVIDER, kStartupShutdownProviderImpl},
                           {IID_ISTARTUPSHUTDOWN, kStartupShutdownImpl}});
        fInfo.DefineClass(kFrameTagSetDataCmdBoss, kInvalidClass,
                          {{IID_ICOMMAND, kFrameTagSetDataCmdImpl}, {kFrameTagDataIID, kFrameTagDataImpl}});
        fInfo.DefineClass(kDrawHandlerBoss, kInvalidClass,
                          {{IID_IK2SERVICEPROVIDER, kDrawHandlerServiceImpl}, {IID_IDRWEVTHANDLER, kDrawHandlerImpl}});
        fInfo.DefineClass(kPrintSetupBoss, kInvalidClass,
                          {{IID_IK2SERVICEPROVIDER, kPrintSetupServiceImpl},
                           {IID_IPRINTSETUPPROVIDER, kPrintSetupProviderImpl}});
        fInfo.DefineClass(kPrintDataHelperBoss, kInvalidClass,
                          {{IID_IK2SERVICEPROVIDER, kPrintDataHelperStrategyServiceImpl},
                           {IID_IPRINTDATAHELPERSTRATEGY, kPrintDataHelperStrategyImpl}});
        fInfo.AddIn(kSessionBoss, {{kModuleIID, kModuleImpl}, {kIdleTaskIID, kIdleTaskImpl}});
        fInfo.AddIn(kWorkspaceBoss, {{kAppPrefsIID, kAppPrefsImpl}});
        fInfo.AddIn(kDocWorkspaceBoss, {{kDocPrefsIID, kDocPrefsImpl}});
        fInfo.AddIn(kPageItemBoss, {{kFrameTagDataIID, kFrameTagDataPersistImpl}});
        fInfo.AddStrings(kStrings, sizeof kStrings / sizeof kStrings[0]);
    }
    const PlugInInfo& GetInfo() const override { return fInfo; }

private:
    PlugInInfo fInfo;
};

}  // namespace

extern "C" IPlugIn* GetPlugIn()
{
    static OptimizerPlugIn plugIn;
    return &plugIn;
}

VDP_EXPORT_DELAY()
