// What an output driver of reusable objects needs of the host around its
// object exports: the command that sets the session workspace's PDF export
// preferences (its data is the same interface, copied whole), and the
// workspace's list of transparency flattener styles.
#include "platform/sdk/Command.h"
#include "platform/sdk/ErrorUtils.h"
#include "platform/sdk/HostObject.h"
#include "platform/sdk/IFlattenerStyleList.h"
#include "platform/sdk/IPDFExportCmdData.h"
#include "platform/sdk/ISession.h"
#include "platform/sdk/IWorkspace.h"

namespace {

class SetPDFExportPrefsCmd : public Command {
public:
    explicit SetPDFExportPrefsCmd(IPMUnknown* boss) : Command(boss) {}

protected:
    void DoExecute() override
    {
        InterfacePtr<IPDFExportPrefs> data(this, IID_IPDFEXPORTPREFS);
        ISession* session = GetExecutionContextSession();
        InterfacePtr<IWorkspace> ws(session ? session->QueryWorkspace() : nullptr);
        InterfacePtr<IPDFExportPrefs> target(ws, IID_IPDFEXPORTPREFS);
        if (!data || !target) {
            ErrorUtils::PMSetGlobalErrorCode(kFailure);
            return;
        }
        target->CopyFrom(data.get());
    }
};
CREATE_PMINTERFACE(SetPDFExportPrefsCmd, kSetPDFExportPrefsCmdImpl);

// The presets under fixed UIDs of the workspace's style list.
constexpr const char* kPresetNames[] = {"[Low Resolution]", "[Medium Resolution]", "[High Resolution]"};
constexpr uint32 kFirstStyleUID = 0x7A01;

class FlattenerStyleListImpl : public CPMUnknown<IFlattenerStyleList> {
public:
    explicit FlattenerStyleListImpl(IPMUnknown* boss) : CPMUnknown<IFlattenerStyleList>(boss) {}
    int32 GetStyleCount() const override { return int32(std::size(kPresetNames)); }
    PMString GetNthStyleName(int32 n) const override
    {
        return n >= 0 && n < GetStyleCount() ? PMString(kPresetNames[n]) : PMString();
    }
    UID GetNthStyleUID(int32 n) const override
    {
        return n >= 0 && n < GetStyleCount() ? UID(kFirstStyleUID + uint32(n)) : kInvalidUID;
    }
    UID FindByName(const PMString& name) const override
    {
        for (int32 n = 0; n < GetStyleCount(); ++n)
            if (name == GetNthStyleName(n))
                return GetNthStyleUID(n);
        return kInvalidUID;
    }
};
CREATE_PMINTERFACE(FlattenerStyleListImpl, kFlattenerStyleListImpl);

}  // namespace

namespace host {

void DefineObjectExportServiceClasses()
{
    using hostsdk::DefineClass;
    DefineClass({kWorkspaceBoss, kInvalidClass, {{IID_IFLATTENERSTYLELIST, kFlattenerStyleListImpl}}, true});
    DefineClass({kSetPDFExportPrefsCmdBoss, kInvalidClass,
                 {{IID_ICOMMAND, kSetPDFExportPrefsCmdImpl}, {IID_IPDFEXPORTPREFS, kPDFExportPrefsImpl}}});
}

}  // namespace host
