// The preferences holders and their command (see TextrimPrefsHolder.h).
//
// Stored form of the persistent holder: int32 format version 1, int16 valid
// flag, then the 3,344 record bytes only while the flag is set. Another
// version reads as holding no record. Undo of the command needs no code of
// its own: the holder notes its state before its first change.
#include "layout/textrim/TextrimPrefsHolder.h"

#include <cstring>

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
        if (kPersistent)
            PreDirty();
        if (record)
            std::memcpy(&fRecord, record, sizeof fRecord);
        fValid = record ? 1 : 0;
        return fValid;
    }
    void CopyPrefsFrom(const ITextrimPrefs* other) override
    {
        if (kPersistent)
            PreDirty();
        fValid = other && other->HasPrefs() ? 1 : 0;
        if (fValid)
            std::memcpy(&fRecord, other->GetPrefs(), sizeof fRecord);
    }
    int16 HasPrefs() const override { return fValid; }
    const TextrimPrefsRecord* GetPrefs() const override { return &fRecord; }

    void ReadWrite(IPMStream* s, ImplementationID)
    {
        int32 version = 1;
        s->XferInt32(version);
        if (version != 1) {
            fValid = 0;
            return;
        }
        s->XferInt16(fValid);
        if (fValid)
            s->XferByte(reinterpret_cast<uchar*>(&fRecord), int32(sizeof fRecord));
    }

private:
    TextrimPrefsRecord fRecord{};
    int16 fValid = 0;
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
        if (!data || !target)
            return ErrorUtils::PMSetGlobalErrorCode(kFailure);
        target->CopyPrefsFrom(data);
    }
    void DoNotify() override
    {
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
    info.AddIn(kWorkspaceBoss, {{kPrefsIID, kPrefsDataPersistImpl}});
}
