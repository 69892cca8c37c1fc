// The VDP optimiser (leanjob): its shell's identity (start-up, idle task,
// settings and document preferences, the frame tag data that holds its
// 'WZKp' items with their set-data command, the module 'WzkE'), the
// framework's print hooks under its IDs, and its strings.
#include "common/Delay.h"
#include "common/PluginShell.h"
#include "drivers/framework/PrintHooks.h"
#include "drivers/optimizer/OptimizerIDs.h"
#include "drivers/optimizer/OptimizerShell.h"

namespace {

using namespace optimizer_ids;

// The hooks act only while the optimiser's own export runs; its exports
// always print the page at its own size.
struct OptimizerHookPolicy {
    // OptimizerHooks returns the single static context that ExportItemsToFile fills before its
    // command and resets after it. The hook classes built on this policy and the export share
    // their state through it, with no pointer handed over.
    static OutputHookContext& Context() { return OptimizerHooks(); }
    static constexpr bool kDocumentSetup = true;
};

using VDPOPrintSetupService = FrameworkHookService<kPrintSetupService>;
using VDPOPrintSetupProvider = FrameworkPrintSetupProvider<OptimizerHookPolicy>;
using VDPOPrintDataHelperStrategyService = FrameworkHookService<kPrintDataHelperStrategyService>;
using VDPOPrintDataHelperStrategy = FrameworkPrintDataHelperStrategy<OptimizerHookPolicy>;
using VDPODrawHandlerService = FrameworkHookService<kDrawEventHandlerService>;
using VDPODrawHandler = FrameworkDrawHandler<OptimizerHookPolicy>;

// The implementation IDs registered here appear again in DefineOptimizerClasses, which binds them
// to interfaces. A class registered here but not bound there would belong to none of the three
// bosses.
CREATE_PMINTERFACE(VDPOPrintSetupService, kPrintSetupServiceImpl);
CREATE_PMINTERFACE(VDPOPrintSetupProvider, kPrintSetupProviderImpl);
CREATE_PMINTERFACE(VDPOPrintDataHelperStrategyService, kPrintDataHelperStrategyServiceImpl);
CREATE_PMINTERFACE(VDPOPrintDataHelperStrategy, kPrintDataHelperStrategyImpl);
CREATE_PMINTERFACE(VDPODrawHandlerService, kDrawHandlerServiceImpl);
CREATE_PMINTERFACE(VDPODrawHandler, kDrawHandlerImpl);

// ShowOptimizerAlert looks a key up through Translate, then replaces the first ^0 in the text with
// its parameter, so a text with a parameter should hold the mark once.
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

// Handed to the shell as defineOwnClasses. The three bosses share one pattern: a service provider
// beside the interface that does the work, with kInvalidClass in place of a parent class.
void DefineOptimizerClasses(PlugInInfo& info)
{
    info.DefineClass(kDrawHandlerBoss, kInvalidClass,
                     {{IID_IK2SERVICEPROVIDER, kDrawHandlerServiceImpl}, {IID_IDRWEVTHANDLER, kDrawHandlerImpl}});
    info.DefineClass(kPrintSetupBoss, kInvalidClass,
                     {{IID_IK2SERVICEPROVIDER, kPrintSetupServiceImpl},
                      {IID_IPRINTSETUPPROVIDER, kPrintSetupProviderImpl}});
    info.DefineClass(kPrintDataHelperBoss, kInvalidClass,
                     {{IID_IK2SERVICEPROVIDER, kPrintDataHelperStrategyServiceImpl},
                      {IID_IPRINTDATAHELPERSTRATEGY, kPrintDataHelperStrategyImpl}});
}

// Designated initialisers have to follow the order in which PluginShellIdentity declares its
// fields, so a new entry goes in at its field's place and not at the end. The start, stop,
// dispatch and idle functions are those of OptimizerShell.cpp.
constexpr PluginShellIdentity kOptimizerShell{
    .plugInName = kPlugInName,
    .prefix = kPrefix,
    .startUp = {kStartupShutdownBoss, kStartupShutdownImpl, &StartOptimizerPlugIn, &StopOptimizerPlugIn},
    .module = {kModuleIID, kModuleImpl, &DispatchOptimizerMessage},
    .idleTask = {kIdleTaskIID, kIdleTaskImpl, &RunOptimizerIdleStep, &OptimizerIdleTaskName},
    .appPrefs = {kAppPrefsIID, kAppPrefsImpl},
    .docPrefs = {kDocPrefsIID, kDocPrefsImpl},
    .frameTag = {kFrameTagDataIID, kFrameTagDataImpl, kFrameTagDataPersistImpl, kFrameTagSetDataCmdBoss,
                 kFrameTagSetDataCmdImpl, optimizer_keys::kFrameTagCmd},
    .strings = kStrings,
    .defineOwnClasses = &DefineOptimizerClasses,
};

}  // namespace

VDP_PLUGIN_SHELL(kOptimizerShell)

VDP_EXPORT_DELAY()
