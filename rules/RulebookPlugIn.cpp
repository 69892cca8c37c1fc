// The rules plug-in (rulebook): its class table, the skeleton families it
// registers under its own IDs (start-up, idle task, settings, document
// preferences, frame and page tag data with their set-data commands, the
// frame-slug script provider 'RMsd', the module 'WZKw', the document watch),
// its strings and its script publishing table, handed to the host from
// GetPlugIn.
#include "common/Delay.h"
#include "common/DocWatchFamilies.h"
#include "common/FrameSlugScriptProvider.h"
#include "common/KeyedBlob.h"
#include "common/PluginFamilies.h"
#include "platform/sdk/CmdUtils.h"
#include "platform/sdk/HostIDs.h"
#include "platform/sdk/IK2ServiceProvider.h"
#include "platform/sdk/IPageItemAdornmentList.h"
#include "platform/sdk/IPlugIn.h"
#include "platform/sdk/ScriptPublishing.h"
#include "rules/RulesEngine.h"
#include "rules/RulesIDs.h"
#include "rules/RulesShell.h"

namespace {

using namespace rules_ids;

struct FrameTagIDs {
    static PMIID FrameTagDataIID() { return kFrameTagDataIID; }
    static const char* NameKey() { return rules_keys::kFrameTagCmd; }
};
struct PageTagIDs {
    static PMIID FrameTagDataIID() { return kPageTagDataIID; }
    static const char* NameKey() { return rules_keys::kPageTagCmd; }
};

// Stores a frame's tag data, then shows the rules-tag adornment on exactly
// the items whose data holds a rules tag.
class VXCVFrameTagSetDataCmd : public PluginFrameTagSetDataCmd<FrameTagIDs> {
public:
    explicit VXCVFrameTagSetDataCmd(IPMUnknown* boss) : PluginFrameTagSetDataCmd<FrameTagIDs>(boss) {}

protected:
    void DoExecute() override
    {
        PluginFrameTagSetDataCmd<FrameTagIDs>::DoExecute();
        if (ErrorUtils::PMGetGlobalErrorCode() != kSuccess)
            return;
        InterfacePtr<IPluginFrameTagData> record(this, kFrameTagDataIID);
        const bool tagged = record && FindBlobItem(record->GetData(), kRulesTagItem, nullptr, nullptr);
        IDataBase* db = fItemList.GetDataBase();
        for (UID uid : fItemList) {
            InterfacePtr<IPageItemAdornmentList> adornments(db, uid, IID_IPAGEITEMADORNMENTLIST);
            if (!adornments || bool(adornments->HasAdornment(kRulesTagAdornmentBoss)) == tagged)
                continue;
            if (tagged)
                adornments->AddAdornment(kRulesTagAdornmentBoss);
            else
                adornments->RemoveAdornment(kRulesTagAdornmentBoss);
        }
    }
};

using VXCVPageTagSetDataCmd = PluginFrameTagSetDataCmd<PageTagIDs>;
using VXCVRulesModule = PluginModule<&DispatchRulesMessage>;
using VXCVRulesStartupShutdown = PluginStartupShutdown<&StartRulesPlugIn, &StopRulesPlugIn>;
using VXCVRulesIdleTask = PluginIdleTask<&RunRulesIdleStep, &RulesIdleTaskName>;

struct RulesDocWatch {
    static PMIID AttachIID() { return kDocWatchObserverIID; }
    static std::vector<ServiceID> Signals() { return doc_watch::AllDocumentSignals(); }
    static void Respond(ServiceID signal, const UIDRef&, const IDFile&)
    {
        doc_watch::AttachAfterNewOrOpen(signal, kDocWatchObserverIID);
    }
};
using VXCVDocWatchObserver = PluginDocWatchObserver<RulesDocWatch>;
using VXCVDocWatchServiceProvider = PluginDocWatchServiceProvider<RulesDocWatch>;
using VXCVDocWatchResponder = PluginDocWatchResponder<RulesDocWatch>;

// 'RMsd': the rules frame tag data's blob, stored back through the frame
// set-data command (which also updates the adornment).
struct RulesFrameSlug {
    static constexpr ScriptID kProperty = kFrameSlugProperty;
    static bool GetSlug(const UIDRef& item, PMString* text)
    {
        InterfacePtr<IPluginFrameTagData> tag(item, kFrameTagDataIID);
        if (!tag)
            return false;
        *text = HexTextOf(tag->GetData(), tag->GetDataSize());
        return true;
    }
    static ErrorCode PutSlug(const UIDRef& item, Ptr block)
    {
        InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kFrameTagSetDataCmdBoss));
        InterfacePtr<IPluginFrameTagData> data(cmd, kFrameTagDataIID);
        if (!cmd || !data || !InterfacePtr<IPluginFrameTagData>(item, kFrameTagDataIID)) {
            DisposePtr(block);
            return kFailure;
        }
        PMString owner(kOwnerName);
        owner.SetTranslatable(false);
        data->SetAll(owner, PMString(), PMString(), PMString(), 0, block);
        cmd->SetItemList(UIDList(item));
        return CmdUtils::ProcessCommand(cmd);
    }
};
using VXCVRulesFrameSlugScriptProvider = PluginFrameSlugScriptProvider<RulesFrameSlug>;

CREATE_PMINTERFACE(VXCVRulesModule, kModuleImpl);
CREATE_PMINTERFACE(VXCVRulesStartupShutdown, kStartupShutdownImpl);
CREATE_PMINTERFACE(VXCVRulesIdleTask, kIdleTaskImpl);
CREATE_PMINTERFACE(VXCVDocWatchObserver, kDocWatchObserverImpl);
CREATE_PMINTERFACE(VXCVDocWatchServiceProvider, kDocWatchProviderImpl);
CREATE_PMINTERFACE(VXCVDocWatchResponder, kDocWatchResponderImpl);
CREATE_PERSIST_PMINTERFACE(PluginAppPrefs, kAppPrefsImpl);
CREATE_PERSIST_PMINTERFACE(PluginDocPrefs, kDocPrefsImpl);
CREATE_PMINTERFACE(PluginFrameTagData, kFrameTagDataImpl);
CREATE_PERSIST_PMINTERFACE(PluginFrameTagDataPersist, kFrameTagDataPersistImpl);
CREATE_PMINTERFACE(VXCVFrameTagSetDataCmd, kFrameTagSetDataCmdImpl);
CREATE_PMINTERFACE(VXCVPageTagSetDataCmd, kPageTagSetDataCmdImpl);
CREATE_PMINTERFACE(VXCVRulesFrameSlugScriptProvider, kFrameSlugScriptProviderImpl);

constexpr StringTableEntry kStrings[] = {
    {rules_keys::kDefaultRuleName, "Default Rule"},
    {rules_keys::kUndefinedItem, "The rule set \"^0\" has an action \"^1\" that refers to \"^2\", which does not exist."},
    {rules_keys::kOKButton, "OK"},
    {rules_keys::kLaunchScriptError, "The external script could not be run: '"},
    {rules_keys::kApplySequenceFailed, "The rules tag could not be stored."},
    {rules_keys::kPageTagCmd, "Set Page Rules Tag"},
    {rules_keys::kFrameTagCmd, "Set Frame Rules Tag"},
    {rules_keys::kStatusOk, "Ok"},
    {rules_keys::kStatusRuleNotDefined, "rule not defined"},
    {rules_keys::kStatusSetsNotDefined, "no rule sets defined"},
    {rules_keys::kStatusSetNotDefined, "rule library not defined"},
    {rules_keys::kStatusUnknown, "unknown error"},
    {rules_keys::kIdleTask, "Rules Module Idle Task"},
    {rules_keys::kServerRunning, "The rules module is running."},
    {rules_keys::kPrefsReset, "The rules module's settings file was made by another version. The default settings are used."},
};

const ScriptPublishing kPublishing{
    kFrameSlugScriptProviderBoss,
    {ScriptProperty(ScriptObjectKind::PageItem, kFrameSlugProperty, "RMsd", kFrameSlugScriptProviderBoss)}};

class RulebookPlugIn : public IPlugIn {
public:
    RulebookPlugIn()
    {
        fInfo.name = kPlugInName;
        fInfo.prefix = kPrefix;
        fInfo.DefineClass(kStartupShutdownBoss, kInvalidClass,
                          {{IID_IK2SERVICEPROVIDER, kStartupShutdownProviderImpl},
                           {IID_ISTARTUPSHUTDOWN, kStartupShutdownImpl}});
        fInfo.DefineClass(kFrameTagSetDataCmdBoss, kInvalidClass,
                          {{IID_ICOMMAND, kFrameTagSetDataCmdImpl}, {kFrameTagDataIID, kFrameTagDataImpl}});
        fInfo.DefineClass(kPageTagSetDataCmdBoss, kInvalidClass,
                          {{IID_ICOMMAND, kPageTagSetDataCmdImpl}, {kPageTagDataIID, kFrameTagDataImpl}});
        fInfo.DefineClass(kFrameSlugScriptProviderBoss, kInvalidClass,
                          {{IID_ISCRIPTPROVIDER, kFrameSlugScriptProviderImpl}});
        fInfo.DefineClass(kDocWatchResponderBoss, kInvalidClass,
                          {{IID_IK2SERVICEPROVIDER, kDocWatchProviderImpl}, {IID_IRESPONDER, kDocWatchResponderImpl}});
        fInfo.AddIn(kSessionBoss, {{kModuleIID, kModuleImpl},
                                   {kIdleTaskIID, kIdleTaskImpl},
                                   {kDocWatchObserverIID, kDocWatchObserverImpl}});
        fInfo.AddIn(kWorkspaceBoss, {{kAppPrefsIID, kAppPrefsImpl}});
        fInfo.AddIn(kDocWorkspaceBoss, {{kDocPrefsIID, kDocPrefsImpl}});
        fInfo.AddIn(kPageItemBoss, {{kFrameTagDataIID, kFrameTagDataPersistImpl}});
        fInfo.AddIn(kPageBoss, {{kPageTagDataIID, kFrameTagDataPersistImpl}});
        fInfo.scripting = &kPublishing;
        fInfo.AddStrings(kStrings, sizeof kStrings / sizeof kStrings[0]);
    }
    const PlugInInfo& GetInfo() const override { return fInfo; }

private:
    PlugInInfo fInfo;
};

}  // namespace

extern "C" IPlugIn* GetPlugIn()
{
    static RulebookPlugIn plugIn;
    return &plugIn;
}

VDP_EXPORT_DELAY()
