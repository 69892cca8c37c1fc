// The scripting plug-in (scriptlink): its class table, the skeleton families
// it registers under its own IDs, its strings and its script publishing
// table, handed to the host from GetPlugIn.
#include "common/Delay.h"
#include "common/PluginFamilies.h"
#include "platform/sdk/CScriptProvider.h"
#include "platform/sdk/HostIDs.h"
#include "platform/sdk/IK2ServiceProvider.h"
#include "platform/sdk/IPlugIn.h"
#include "platform/sdk/IUIDData.h"
#include "platform/sdk/ScriptPublishing.h"
#include "scripting/core/ScriptingIDs.h"
#include "scripting/core/ScriptingModule.h"
#include "scripting/core/ScriptingProvider.h"

namespace {

using namespace scripting_ids;

struct ScriptingFamilyIDs {
    static PMIID FrameTagDataIID() { return kFrameTagDataIID; }
    static const char* NameKey() { return "0x12d800kZPXScriptingFrameTagSetDataCmdKey"; }
};

using ZPXScriptingFrameTagSetDataCmd = PluginFrameTagSetDataCmd<ScriptingFamilyIDs>;
using ZPXScriptingModule = PluginModule<&HandleScriptingModuleMessage>;

class ZPXScriptingErrorStringProvider : public CServiceProvider {
public:
    explicit ZPXScriptingErrorStringProvider(IPMUnknown* boss) : CServiceProvider(boss) {}
    ServiceID GetServiceID() const override { return kErrorStringService; }
};
constexpr ImplementationID kErrorStringProviderImpl = 0x12D80F;

CREATE_PMINTERFACE(ZPXScriptingModule, kModuleImpl);
CREATE_PERSIST_PMINTERFACE(PluginAppPrefs, kAppPrefsImpl);
CREATE_PERSIST_PMINTERFACE(PluginDocPrefs, kDocPrefsImpl);
CREATE_PMINTERFACE(PluginFrameTagData, kFrameTagDataImpl);
CREATE_PERSIST_PMINTERFACE(PluginFrameTagDataPersist, kFrameTagDataPersistImpl);
CREATE_PMINTERFACE(ZPXScriptingFrameTagSetDataCmd, kFrameTagSetDataCmdImpl);
CREATE_PMINTERFACE(ZPXScriptingErrorStringProvider, kErrorStringProviderImpl);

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

class ScriptingPlugIn : public IPlugIn {
public:
    ScriptingPlugIn()
    {
        fInfo.name = kPlugInName;
        fInfo.prefix = kPrefix;
        fInfo.DefineClass(kStartupShutdownBoss, kInvalidClass,
                          {{IID_IK2SERVICEPROVIDER, kStartupShutdownProviderImpl},
                           {IID_ISTARTUPSHUTDOWN, kStartupShutdownImpl}});
        fInfo.DefineClass(kErrorStringServiceBoss, kInvalidClass,
                          {{IID_IK2SERVICEPROVIDER, kErrorStringProviderImpl},
                           {IID_IERRORSTRINGSERVICE, kErrorStringServiceImpl}});
        fInfo.DefineClass(kFrameTagSetDataCmdBoss, kInvalidClass,
                          {{IID_ICOMMAND, kFrameTagSetDataCmdImpl}, {kFrameTagDataIID, kFrameTagDataImpl}});
        fInfo.DefineClass(kScriptProviderBoss, kInvalidClass, {{IID_ISCRIPTPROVIDER, kScriptProviderImpl}});
        fInfo.AddIn(kSessionBoss, {{kModuleIID, kModuleImpl}, {kBatchProcessorIID, kBatchProcessorImpl}});
        fInfo.AddIn(kWorkspaceBoss,
                    {{kAppPrefsIID, kAppPrefsImpl},
                     {kInterceptorIID, kCommandInterceptorImpl},
                     {kCommandBlockFlagIID, kIntDataImpl},
                     {kCurrentDocumentIID, kCurrentDocumentImpl}});
        fInfo.AddIn(kDocWorkspaceBoss, {{kDocPrefsIID, kDocPrefsImpl}});
        fInfo.AddIn(kPageItemBoss, {{kFrameTagDataIID, kFrameTagDataPersistImpl}});
        fInfo.scripting = &GetScriptingPublishing();
        fInfo.AddStrings(kStrings, sizeof kStrings / sizeof kStrings[0]);
    }
    const PlugInInfo& GetInfo() const override { return fInfo; }

private:
    PlugInInfo fInfo;
};

}  // namespace

extern "C" IPlugIn* GetPlugIn()
{
    static ScriptingPlugIn plugIn;
    return &plugIn;
}

VDP_EXPORT_DELAY()
