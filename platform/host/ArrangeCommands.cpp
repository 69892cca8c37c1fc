// The arrange commands (Arranger.h): one step backward, which the VDP
// optimiser sends, and a move to a given child index of the item's parent.
#include "platform/sdk/Arranger.h"
#include "platform/sdk/Command.h"
#include "platform/sdk/ErrorUtils.h"
#include "platform/sdk/HostObject.h"
#include "platform/sdk/ISubject.h"
#include "platform/sdk/ITextAttributes.h"

namespace {

// Moves page items among the children of their parent by taking a child index and adding the item
// to the same parent at a new one. Both commands work on fItemList, look up each item and its
// parent through IHierarchy, and refuse a parent of class kSpreadBoss. A refusal sets the global
// error code, which is how the command processor learns that DoExecute failed. DoNotify then
// reports the change on the subject of the database's root object, with the command's own boss
// class as the change.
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
            // The index is read afresh for each item, since an earlier pass of the loop may have
            // shifted its siblings. With no parent it becomes -1, so one test covers both a
            // missing parent and a child already at index 0.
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

// Takes exactly one item; the target index travels in the command's own IIntData, which
// DefineArrangeClasses puts on the boss.
class MoveToChildIndexCmd : public Command {
public:
    explicit MoveToChildIndexCmd(IPMUnknown* boss) : Command(boss) {}

protected:
    void DoExecute() override
    {
        IDataBase* db = fItemList.GetDataBase();
        InterfacePtr<IIntData> data(this, IID_IINTDATA);
        if (fItemList.Length() != 1 || !data)
            return ErrorUtils::PMSetGlobalErrorCode(kFailure);
        const UID uid = fItemList[0];
        InterfacePtr<IHierarchy> item(db, uid, IID_IHIERARCHY);
        InterfacePtr<IHierarchy> parent(item ? item->QueryParent() : nullptr);
        const int32 to = data->GetInt();
        // Valid targets run from 0 to the child count less one: with 4 children, 3 is the last and
        // 4 is refused.
        if (!parent || to < 0 || to >= parent->GetChildCount() || db->GetClass(item->GetParentUID()) == kSpreadBoss)
            return ErrorUtils::PMSetGlobalErrorCode(kFailure);
        // An item already in place is left alone, and the command still succeeds.
        if (parent->GetChildIndex(uid) != to)
            parent->AddChild(uid, to);
    }
    void DoNotify() override
    {
        IDataBase* db = fItemList.GetDataBase();
        if (InterfacePtr<ISubject> subject{db, db ? db->GetRootUID() : kInvalidUID, IID_ISUBJECT})
            subject->ModelChange(kMoveToChildIndexCmdBoss, IID_IHIERARCHY, this);
    }
    PMString* CreateName() override { return new PMString("Arrange"); }
};
CREATE_PMINTERFACE(MoveToChildIndexCmd, kMoveToChildIndexCmdImpl);

}  // namespace

namespace host {
void DefineArrangeClasses()
{
    hostsdk::DefineClass({kSendBackwardCmdBoss, kInvalidClass, {{IID_ICOMMAND, kSendBackwardCmdImpl}}});
    hostsdk::DefineClass({kMoveToChildIndexCmdBoss, kInvalidClass,
                          {{IID_ICOMMAND, kMoveToChildIndexCmdImpl}, {IID_IINTDATA, kIntDataImpl}}});
}
}  // namespace host
