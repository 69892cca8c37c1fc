// What the rules plug-in hears from the host besides the document signals
// (the shell's document watch, RulebookPlugIn.cpp): the duplication of
// spreads (the copies' pages get the source pages' rules tags through the
// page tag store command, so that the tags are part of the duplication's
// undo step), and the page shown in the front layout view, which only the
// rules editor reads and a server never shows.
#include "common/FrameTagHelper.h"
#include "common/HostApplication.h"
#include "common/PluginFamilies.h"
#include "platform/sdk/CPMUnknown.h"
#include "platform/sdk/CmdUtils.h"
#include "platform/sdk/ErrorUtils.h"
#include "platform/sdk/IActionManager.h"
#include "platform/sdk/IApplication.h"
#include "platform/sdk/IK2ServiceProvider.h"
#include "platform/sdk/IObserver.h"
#include "platform/sdk/IPlugIn.h"
#include "platform/sdk/IResponder.h"
#include "platform/sdk/ISession.h"
#include "platform/sdk/ISpread.h"
#include "platform/sdk/ISubject.h"
#include "rules/RulesIDs.h"
#include "rules/RulesShell.h"

namespace {

using namespace rules_ids;

InterfacePtr<IObserver> QuerySessionObserver(PMIID iid)
{
    return InterfacePtr<IObserver>(GetExecutionContextSession(), iid);
}

// ---- The page shown ----------------------------------------------------------------

// Follows the active layout context for the rules editor; the host's context
// has a subject only where a layout view is shown.
class VXCVRulesPageObserver : public CObserver {
public:
    explicit VXCVRulesPageObserver(IPMUnknown* boss) : CObserver(boss, kPageObserverOwnIID) {}
    void AutoAttach() override
    {
        if (InterfacePtr<ISubject> subject = ContextSubject();
            subject && !subject->IsAttached(this, kLayoutContextProtocol, kPageObserverOwnIID))
            subject->AttachObserver(this, kLayoutContextProtocol, kPageObserverOwnIID);
    }
    void AutoDetach() override
    {
        if (InterfacePtr<ISubject> subject = ContextSubject();
            subject && subject->IsAttached(this, kLayoutContextProtocol, kPageObserverOwnIID))
            subject->DetachObserver(this, kLayoutContextProtocol, kPageObserverOwnIID);
    }

private:
    static constexpr PMIID kLayoutContextProtocol = 290;
    static InterfacePtr<ISubject> ContextSubject()
    {
        InterfacePtr<IApplication> app = QueryHostApplication();
        InterfacePtr<IActionManager> actions(app, IID_IACTIONMANAGER);
        InterfacePtr<IActiveContext> context(actions ? actions->QueryActiveContext() : nullptr);
        return InterfacePtr<ISubject>(context, IID_ISUBJECT);
    }
};
CREATE_PMINTERFACE(VXCVRulesPageObserver, kPageObserverImpl);

// ---- Spread duplication ------------------------------------------------------------

using PageTagTraits = PluginFrameTagTraits<kPageTagDataIID, kPageTagSetDataCmdBoss>;

// The copy's page gets the source page's tag data through the page tag store
// command. A copy that fails leaves the page as the host copied it and does
// not fail the duplication.
void CopyPageTag(IDataBase* db, UID source, UID copy)
{
    InterfacePtr<IPluginFrameTagData> from(db, source, kPageTagDataIID);
    InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kPageTagSetDataCmdBoss));
    InterfacePtr<IPluginFrameTagData> data(cmd, kPageTagDataIID);
    if (!from || !cmd || !data || !InterfacePtr<IPluginFrameTagData>(db, copy, kPageTagDataIID))
        return;
    PageTagTraits::CopyRecord(*data, *from);
    cmd->SetItemList(UIDList(UIDRef(db, copy)));
    if (CmdUtils::ProcessCommand(cmd) != kSuccess)
        ErrorUtils::PMSetGlobalErrorCode(kSuccess);
}

class VXCVRulesDupSpreadServiceProvider : public CServiceProvider {
public:
    explicit VXCVRulesDupSpreadServiceProvider(IPMUnknown* boss) : CServiceProvider(boss) {}
    ServiceID GetServiceID() const override { return kDuplicateSpreadSignalResponderService; }
};
CREATE_PMINTERFACE(VXCVRulesDupSpreadServiceProvider, kDupSpreadProviderImpl);

class VXCVRulesDupSpreadResponder : public CResponder {
public:
    explicit VXCVRulesDupSpreadResponder(IPMUnknown* boss) : CResponder(boss) {}
    void Respond(ISignalMgr* signalMgr) override
    {
        InterfacePtr<IDuplicateSpreadSignalData> data(signalMgr, IID_IDUPLICATESPREADSIGNALDATA);
        if (!data)
            return;
        const UIDList& sources = data->GetSourceSpreads();
        const UIDList& copies = data->GetCopiedSpreads();
        IDataBase* db = sources.GetDataBase();
        for (int32 s = 0; s < sources.Length() && s < copies.Length(); ++s) {
            InterfacePtr<ISpread> from(db, sources[s], IID_ISPREAD);
            InterfacePtr<ISpread> to(db, copies[s], IID_ISPREAD);
            if (!from || !to)
                continue;
            for (int32 p = from->GetNumPages() - 1; p >= 0; --p)
                if (p < to->GetNumPages())
                    CopyPageTag(db, from->GetNthPageUID(p), to->GetNthPageUID(p));
        }
    }
};
CREATE_PMINTERFACE(VXCVRulesDupSpreadResponder, kDupSpreadResponderImpl);

}  // namespace

void AttachRulesObservers()
{
    for (PMIID iid : {kDocWatchObserverIID, kPageObserverIID})
        if (InterfacePtr<IObserver> observer = QuerySessionObserver(iid))
            observer->AutoAttach();
}

void DetachRulesObservers()
{
    for (PMIID iid : {kDocWatchObserverIID, kPageObserverIID})
        if (InterfacePtr<IObserver> observer = QuerySessionObserver(iid))
            observer->AutoDetach();
}

void AddRulesWatchClasses(PlugInInfo& info)
{
    info.DefineClass(kDupSpreadResponderBoss, kInvalidClass,
                     {{IID_IK2SERVICEPROVIDER, kDupSpreadProviderImpl}, {IID_IRESPONDER, kDupSpreadResponderImpl}});
    info.AddIn(kSessionBoss, {{kPageObserverIID, kPageObserverImpl}});
}
