// The arrange command the VDP optimiser sends: one step backward (Arranger.h).
#include "platform/sdk/Arranger.h"
#include "platform/sdk/Command.h"
#include "platform/sdk/ErrorUtils.h"
#include "platform/sdk/HostObject.h"
#include "platform/sdk/ISubject.h"

namespace {

class SendBackwardCmd : public Command {
public:
    explicit SendBackwardCmd(IPMUnknown* boss) : Command(boss) {}

protected:
    void DoExecute() override
    {
        IDataBase* db = fItemList.GetDataBase();
        if (fItemList.IsEmpty())
            return ErrorUtils::PMSetGlobalErrorCode(kFailure);
        for (UID uid : fItemList) {
            InterfacePtr<IHierarchy> item(db, uid, IID_IHIERARCHY);
            InterfacePtr<IHierarchy> parent(item ? item->QueryParent() : nullptr);
            const int32 at = parent ? parent->GetChildIndex(uid) : -1;
            if (at <= 0 || db->GetClass(item->GetParentUID()) == kSpreadBoss)
                return ErrorUtils::PMSetGlobalErrorCode(kFailure);
            parent->AddChild(uid, at - 1);   // moves a child it already holds
        }
    }
    void DoNotify() override
    {
        IDataBase* db = fItemList.GetDataBase();
        if (InterfacePtr<ISubject> subject{db, db ? db->GetRootUID() : kInvalidUID, IID_ISUBJECT})
            subject->ModelChange(kSendBackwardCmdBoss, IID_IHIERARCHY, this);
    }
    PMString* CreateName() override { return new PMString("Send Backward"); }
};
CREATE_PMINTERFACE(SendBackwardCmd, kSendBackwardCmdImpl);

}  // namespace

namespace host {
void DefineArrangeClasses()
{
    hostsdk::DefineClass({kSendBackwardCmdBoss, kInvalidClass, {{IID_ICOMMAND, kSendBackwardCmdImpl}}});
}
}  // namespace host
