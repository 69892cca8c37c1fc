// What an engine needs of the host to build a font box and check a job's
// resources: the workspace's EPS export preferences and the command that sets
// them, the session's export-progress switch, the session font manager and a
// document's fonts by UID.
#include "platform/sdk/Command.h"
#include "platform/sdk/ErrorUtils.h"
#include "platform/sdk/HostObject.h"
#include "platform/sdk/IDataBase.h"
#include "platform/sdk/IEPSExportPrefs.h"
#include "platform/sdk/IFontMgr.h"
#include "platform/sdk/ISession.h"
#include "platform/sdk/IWorkspace.h"

namespace {

class EPSExportPrefsImpl : public CPMUnknown<IEPSExportPrefs> {
public:
    explicit EPSExportPrefsImpl(IPMUnknown* boss) : CPMUnknown<IEPSExportPrefs>(boss) {}
    int32 GetSetting(int32 which) const override { return Valid(which) ? fSettings[which] : 0; }
    void SetSetting(int32 which, int32 value) override
    {
        if (Valid(which))
            fSettings[which] = value;
    }
    PMString GetPageRange() const override { return fRange; }
    void SetPageRange(const PMString& range) override { fRange = range; }
    PMReal GetBleed(int32 side) const override { return side >= 0 && side <= kBleedAmount ? fBleeds[side] : 0; }
    void SetBleed(int32 side, PMReal points) override
    {
        if (side >= 0 && side <= kBleedAmount)
            fBleeds[side] = points;
    }
    void CopyFrom(const IEPSExportPrefs* other) override
    {
        if (!other)
            return;
        for (int32 k = 0; k < kAllSettingCount; ++k)
            fSettings[k] = other->GetSetting(k);
        for (int32 side = 0; side <= kBleedAmount; ++side)
            fBleeds[side] = other->GetBleed(side);
        fRange = other->GetPageRange();
    }

private:
    static bool Valid(int32 which) { return which >= 0 && which < kAllSettingCount; }
    int32 fSettings[kAllSettingCount] = {};
    PMReal fBleeds[kBleedAmount + 1] = {};
    PMString fRange;
};
CREATE_PMINTERFACE(EPSExportPrefsImpl, kEPSExportPrefsImpl);

class SetEPSExportPrefsCmd : public Command {
public:
    explicit SetEPSExportPrefsCmd(IPMUnknown* boss) : Command(boss) {}

protected:
    void DoExecute() override
    {
        InterfacePtr<IEPSExportPrefs> data(this, IID_IEPSEXPORTPREFSCMDDATA);
        ISession* session = GetExecutionContextSession();
        InterfacePtr<IWorkspace> ws(session ? session->QueryWorkspace() : nullptr);
        InterfacePtr<IEPSExportPrefs> target(ws, IID_IEPSEXPORTPREFS);
        if (!data || !target) {
            ErrorUtils::PMSetGlobalErrorCode(kFailure);
            return;
        }
        target->CopyFrom(data.get());
    }
};
CREATE_PMINTERFACE(SetEPSExportPrefsCmd, kSetEPSExportPrefsCmdImpl);

// On the document workspace: the document is the root of its database.
class WorkspaceFontsImpl : public CPMUnknown<IWorkspaceFonts> {
public:
    explicit WorkspaceFontsImpl(IPMUnknown* boss) : CPMUnknown<IWorkspaceFonts>(boss) {}
    UID GetFontUID(const IPMFont* font) const override
    {
        IDataBase* db = hostsdk::GetDataBase(this);
        if (!font || !db)
            return kInvalidUID;
        InterfacePtr<IDocFontMgr> families(db, db->GetRootUID(), IID_IDOCFONTMGR);
        return families ? families->GetFontFamilyUID(font->GetFamilyName()) : kInvalidUID;
    }
};
CREATE_PMINTERFACE(WorkspaceFontsImpl, kWorkspaceFontsImpl);

}  // namespace

namespace host {

void DefineFontBoxServiceClasses()
{
    using hostsdk::DefineClass;
    DefineClass({kWorkspaceBoss, kInvalidClass, {{IID_IEPSEXPORTPREFS, kEPSExportPrefsImpl}}, true});
    DefineClass({kSetEPSExportPrefsCmdBoss, kInvalidClass,
                 {{IID_ICOMMAND, kSetEPSExportPrefsCmdImpl}, {IID_IEPSEXPORTPREFSCMDDATA, kEPSExportPrefsImpl}}});
    // Exports show their progress unless the switch is lowered (a server
    // shows nothing either way; the switch is kept for those who set it).
    DefineClass({kSessionBoss, kInvalidClass,
                 {{IID_IEXPORTPROGRESS, kBoolDataImpl}, {IID_ISESSIONFONTMGR, kFontMgrImpl}}, true});
    DefineClass({kDocWorkspaceBoss, kInvalidClass, {{IID_IWORKSPACEFONTS, kWorkspaceFontsImpl}}, true});
}

}  // namespace host
