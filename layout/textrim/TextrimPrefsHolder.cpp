// The preferences holders and their command (see TextrimPrefsHolder.h).
//
// The persistent holder stores its 3,344 record bytes as StoredRecord.h says.
// Undo of the command needs no code of its own: the holder notes its state
// before its first change.
#include "layout/textrim/TextrimPrefsHolder.h"

#include "layout/textrim/StoredRecord.h"
#include "layout/textrim/TextrimIDs.h"
#include "platform/sdk/CPMUnknown.h"
#include "platform/sdk/Command.h"
#include "platform/sdk/ErrorUtils.h"
#include "platform/sdk/HostIDs.h"
#include "platform/sdk/IDataBase.h"
#include "platform/sdk/IPMStream.h"
#include "platform/sdk/IPlugIn.h"
#include "platform/sdk/ISession.h"
#include "platform/sdk/ISubject.h"
#include "platform/sdk/IWorkspace.h"
#include "platform/sdk/InterfacePtr.h"
#include "platform/sdk/ObjectModel.h"

namespace {

// Keeps the preferences record on host objects and changes it there through a command. The caller
// fills the command's own holder; DoExecute copies that to the target, and DoNotify announces the
// change on the same target. The target is the first listed item or, with an empty list, the
// session workspace. One holder template plays both parts.
constexpr PMIID kPrefsIID = ITextrimPrefs::kDefaultIID;
constexpr ImplementationID kPrefsDataImpl = 0xF4B0A;
constexpr ImplementationID kPrefsDataPersistImpl = 0xF4B01;
constexpr ImplementationID kSetPrefsCmdImpl = 0xF4B14;
constexpr ClassID kPrefsChange = 0xF4B01;

template <bool kPersistent>
class TextrimPrefsDataImpl : public CPMUnknown<ITextrimPrefs> {
public:
    explicit TextrimPrefsDataImpl(IPMUnknown* boss) : CPMUnknown<ITextrimPrefs>(boss) {}

    int16 SetPrefs(const TextrimPrefsRecord* record) override
    {
        // Only the workspace's holder notes its state, and it must do so before the slot is
        // overwritten, or undo would bring back the new record.
        if (kPersistent)
            PreDirty();
        return fSlot.Set(record);
    }
    void CopyPrefsFrom(const ITextrimPrefs* other) override
    {
        if (kPersistent)
            PreDirty();
        // An empty or missing source empties this holder, so a command processed without a record
        // removes the stored one.
        fSlot.CopyFrom(other && other->HasPrefs() ? other->GetPrefs() : nullptr);
    }
    int16 HasPrefs() const override { return fSlot.valid; }
    // Points into the holder itself: it lives no longer than the holder, and its contents change
    // with the next set or copy.
    const TextrimPrefsRecord* GetPrefs() const override { return &fSlot.record; }

    void ReadWrite(IPMStream* s, ImplementationID) { fSlot.ReadWrite(s); }

private:
    StoredRecord<TextrimPrefsRecord> fSlot;
};
using TextrimPrefsData = TextrimPrefsDataImpl<false>;
using TextrimPrefsDataPersist = TextrimPrefsDataImpl<true>;
CREATE_PMINTERFACE(TextrimPrefsData, kPrefsDataImpl);
CREATE_PERSIST_PMINTERFACE(TextrimPrefsDataPersist, kPrefsDataPersistImpl);

class TextrimSetPrefsCmd : public Command {
public:
    explicit TextrimSetPrefsCmd(IPMUnknown* boss) : Command(boss) {}

protected:
    void DoExecute() override
    {
        InterfacePtr<ITextrimPrefs> data(this, kPrefsIID);
        InterfacePtr<ITextrimPrefs> target(QueryTarget());
        // Fails when either side is missing, before anything has been changed.
        if (!data || !target)
            return ErrorUtils::PMSetGlobalErrorCode(kFailure);
        target->CopyPrefsFrom(data);
    }
    void DoNotify() override
    {
        // Looks the target up again by the same rule as DoExecute, so the change is announced on
        // the object that was written.
        InterfacePtr<ITextrimPrefs> target(QueryTarget());
        if (InterfacePtr<ISubject> subject{target.get(), IID_ISUBJECT})
            subject->ModelChange(kPrefsChange, kPrefsIID, this);
    }
    PMString* CreateName() override
    {
        auto* name = new PMString(textrim_keys::kSetPrefs);
        name->SetTranslatable(true);
        return name;
    }

private:
    // Hands over a counted reference, which the callers give to an InterfacePtr to release. Items
    // after the first are ignored.
    ITextrimPrefs* QueryTarget() const
    {
        if (!fItemList.IsEmpty())
            return static_cast<ITextrimPrefs*>(fItemList.GetDataBase()->Instantiate(fItemList.At(0), kPrefsIID));
        ISession* session = GetExecutionContextSession();
        InterfacePtr<IWorkspace> workspace(session ? session->QueryWorkspace() : nullptr);
        return workspace ? static_cast<ITextrimPrefs*>(workspace->QueryInterface(kPrefsIID)) : nullptr;
    }
};
CREATE_PMINTERFACE(TextrimSetPrefsCmd, kSetPrefsCmdImpl);

}  // namespace

void AddTextrimPrefsHolders(PlugInInfo& info)
{
    info.DefineClass(kTextrimSetPrefsCmdBoss, kInvalidClass, {{IID_ICOMMAND, kSetPrefsCmdImpl}, {kPrefsIID, kPrefsDataImpl}});
    // Extends the host's workspace class, which is why QueryTarget can ask the workspace for
    // kPrefsIID.
    info.AddIn(kWorkspaceBoss, {{kPrefsIID, kPrefsDataPersistImpl}});
}
