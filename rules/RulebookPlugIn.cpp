// The rules plug-in (rulebook): its shell's identity (start-up, idle task,
// settings, document preferences, frame tag data, the frame-slug script
// provider 'RMsd', the module 'WZKw', document watching), its own frame and
// page set-data commands, the frame selection suite and the tag manager, its
// strings and its script publishing table.
#include "common/Delay.h"
#include "common/KeyedBlob.h"
#include "common/PluginShell.h"
#include "platform/sdk/HostIDs.h"
#include "platform/sdk/IPageItemAdornmentList.h"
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

CREATE_PMINTERFACE(VXCVFrameTagSetDataCmd, kFrameTagSetDataCmdImpl);
CREATE_PMINTERFACE(VXCVPageTagSetDataCmd, kPageTagSetDataCmdImpl);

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

void DefineRulesClasses(PlugInInfo& info)
{
    info.DefineClass(kPageTagSetDataCmdBoss, kInvalidClass,
                     {{IID_ICOMMAND, kPageTagSetDataCmdImpl}, {kPageTagDataIID, kFrameTagDataImpl}});
    AddRulesWatchClasses(info);
    AddRulesSuites(info);
    info.AddIn(kPageBoss, {{kPageTagDataIID, kFrameTagDataPersistImpl}});
}

// The responder only keeps the document-list observer attached.
void RespondToDocSignal(ServiceID signal, const UIDRef&, const IDFile&)
{
    doc_watch::AttachAfterNewOrOpen(signal, kDocWatchObserverIID);
}

// 'RMsd' is the frame tag data's blob, stored back through the frame set-data
// command (which also updates the adornment).
constexpr PluginShellIdentity kRulesShell{
    .plugInName = kPlugInName,
    .prefix = kPrefix,
    .startUp = {kStartupShutdownBoss, kStartupShutdownImpl, &StartRulesPlugIn, &StopRulesPlugIn},
    .module = {kModuleIID, kModuleImpl, &DispatchRulesMessage},
    .idleTask = {kIdleTaskIID, kIdleTaskImpl, &RunRulesIdleStep, &RulesIdleTaskName},
    .appPrefs = {kAppPrefsIID, kAppPrefsImpl},
    .docPrefs = {kDocPrefsIID, kDocPrefsImpl},
    .frameTag = {kFrameTagDataIID, kFrameTagDataImpl, kFrameTagDataPersistImpl, kFrameTagSetDataCmdBoss,
                 kFrameTagSetDataCmdImpl},
    .frameSlug = {kFrameSlugScriptProviderBoss, kFrameSlugScriptProviderImpl, kFrameSlugProperty, kOwnerName},
    .docWatch = {.responderBoss = kDocWatchResponderBoss,
                 .providerImpl = kDocWatchProviderImpl,
                 .responderImpl = kDocWatchResponderImpl,
                 .observerIID = kDocWatchObserverIID,
                 .attachIID = kDocWatchObserverOwnIID,
                 .observerImpl = kDocWatchObserverImpl,
                 .respond = &RespondToDocSignal},
    .strings = kStrings,
    .scripting = &kPublishing,
    .defineOwnClasses = &DefineRulesClasses,
};

}  // namespace

VDP_PLUGIN_SHELL(kRulesShell)

VDP_EXPORT_DELAY()
