// The scripting plug-in (scriptlink): its shell's identity (the module,
// settings, document preferences, frame tag data with its set-data command,
// error strings), its own classes, its strings and its script publishing
// table.
#include "common/Delay.h"
#include "common/PluginShell.h"
#include "platform/sdk/HostIDs.h"
#include "platform/sdk/IUIDData.h"
#include "scripting/core/ScriptingIDs.h"
#include "scripting/core/ScriptingModule.h"
#include "scripting/core/ScriptingProvider.h"

namespace {

using namespace scripting_ids;

constexpr ImplementationID kErrorStringProviderImpl = 0x12D80F;

// The remembered current document: held in memory for the session only (a
// reference into another database cannot persist in the workspace).
class ZPXScriptingCurrentDocument : public CPMUnknown<IUIDData> {
public:
    explicit ZPXScriptingCurrentDocument(IPMUnknown* boss) : CPMUnknown<IUIDData>(boss) {}
    UIDRef GetRef() const override { return fRef; }
    void Set(const UIDRef& ref) override { fRef = ref; }

private:
    UIDRef fRef;
};
CREATE_PMINTERFACE(ZPXScriptingCurrentDocument, kCurrentDocumentImpl);

constexpr StringTableEntry kStrings[] = {
    {"0x12d800kZPXScriptingServerRunning", "Scripting support is running."},
    {"0x12d800kZPXScriptingMsgStr1Key",
     "The settings file of ZPX Scripting Support was made by another version. The default settings are used."},
    {"0x12d800kZPXScriptingOKButtonTitleKey", "OK"},
    {"0x12d800kZPXBatProcProgressDialogOpeningItemKey", "Opening "},
    {"0x12d800kZPXBatProcProgressDialogProcessingItemKey", "Processing "},
    {"0x12d800kZPXBatProcProgressDialogClosingItemKey", "Closing "},
    {"0x12d800kZPXBatProcProgressDialogCompletedItemKey", "Completed "},
    {"0x12d800kZPXBatProcProgressDialogSkippedItemKey", "Skipped "},
    {"0x12d800kZPXScriptingFrameTagSetDataCmdKey", "Set Scripting Support Data"},
    {"0x12d800kErrorTable650_29446", "The script file was not found."},
    {"0x12d800kErrorTable650_-6045", "A required parameter is missing."},
    {"0x12d800kErrorTable650_-6051", "The object has no name."},
    {"0x12d800kErrorTable650_-6007", "Out of memory."},
    {"0x12d800kErrorTable650_-6043", "The percentage must lie between -1 and 100."},
    {"0x12d800kErrorTable650_-6044", "The progress mode must be 1, 2 or 3."},
    {"0x12d800kErrorTable650_59386", "The folder could not be removed."},
    {"0x12d800kErrorTable650_59387", "The archive could not be written or unpacked."},
    {"0x12d800kErrorTable650_-37", "A path is longer than 1,024 bytes."},
};

void DefineScriptingClasses(PlugInInfo& info)
{
    info.DefineClass(kScriptProviderBoss, kInvalidClass, {{IID_ISCRIPTPROVIDER, kScriptProviderImpl}});
    info.AddIn(kSessionBoss, {{kBatchProcessorIID, kBatchProcessorImpl}});
    info.AddIn(kWorkspaceBoss, {{kInterceptorIID, kCommandInterceptorImpl},
                                {kCommandBlockFlagIID, kIntDataImpl},
                                {kCurrentDocumentIID, kCurrentDocumentImpl}});
    info.scripting = &GetScriptingPublishing();
}

// The start-up service is the plug-in's own (ScriptingShell.cpp).
constexpr PluginShellIdentity kScriptingShell{
    .plugInName = kPlugInName,
    .prefix = kPrefix,
    .startUp = {kStartupShutdownBoss, kStartupShutdownImpl},
    .module = {kModuleIID, kModuleImpl, &HandleScriptingModuleMessage},
    .appPrefs = {kAppPrefsIID, kAppPrefsImpl},
    .docPrefs = {kDocPrefsIID, kDocPrefsImpl},
    .frameTag = {kFrameTagDataIID, kFrameTagDataImpl, kFrameTagDataPersistImpl, kFrameTagSetDataCmdBoss,
                 kFrameTagSetDataCmdImpl, "0x12d800kZPXScriptingFrameTagSetDataCmdKey"},
    .errorStrings = {kErrorStringServiceBoss, kErrorStringServiceImpl, kErrorStringProviderImpl, kErrorStringTable},
    .strings = kStrings,
    .defineOwnClasses = &DefineScriptingClasses,
};

}  // namespace

VDP_PLUGIN_SHELL(kScriptingShell)

VDP_EXPORT_DELAY()
