// The command that stores frame tag data on page items and keeps the
// link adornment in step with the blob: a frame is marked exactly while its
// blob holds a link record ('WZKp'). The command's class gives the mode:
// kVXCVFrameTagSetDataCmdBoss works on Corvane tag data and its adornment,
// any other class on Tarifex's; its data is read under IID_IVXCVFRAMETAGDATA
// in both.
#include "model/ModelBlobs.h"
#include "model/SlugTagsIDs.h"
#include "platform/mac/MacMemory.h"
#include "platform/sdk/CmdUtils.h"
#include "platform/sdk/Command.h"
#include "platform/sdk/ErrorUtils.h"
#include "platform/sdk/IClassIDData.h"
#include "platform/sdk/IDataBase.h"
#include "platform/sdk/IPageItemAdornmentList.h"
#include "platform/sdk/ISubject.h"

namespace {

constexpr uint32 kLinkRecordTag = FourCC("WZKp");

class VXCVFrameTagSetDataCmd : public Command {
public:
    explicit VXCVFrameTagSetDataCmd(IPMUnknown* boss) : Command(boss) {}
    ~VXCVFrameTagSetDataCmd() override = default;

protected:
    bool16 LowMemIsOK() const override { return 0; }

    void DoExecute() override
    {
        InterfacePtr<IVXCVFrameTagData> data(this, IID_IVXCVFRAMETAGDATA);
        if (fItemList.IsEmpty() || !data)
            return ErrorUtils::PMSetGlobalErrorCode(kFailure);
        const int16 mode = Mode();
        const PMIID iid = FrameTagDataIID(mode);
        const ClassID adornment = LinkAdornmentClass(mode);
        IDataBase* db = fItemList.GetDataBase();

        const bool hasLink = slugtags::FindBlobItem(data->GetBlobPtr(), kLinkRecordTag, nullptr, nullptr) != 0;
        UIDList toggle(db);
        for (UID uid : fItemList) {
            const UIDRef owner = slugtags::GetAdornmentOwner(UIDRef(db, uid));
            InterfacePtr<IVXCVFrameTagData> tag(db, uid, iid);
            InterfacePtr<IPageItemAdornmentList> list(owner, IID_IPAGEITEMADORNMENTLIST);
            if (!tag || !list)
                continue;
            const bool marked = list->HasAdornment(adornment, kAdornmentAllFlags) != 0;
            if (marked != hasLink && !toggle.Contains(owner.uid))
                toggle.Append(owner.uid);
        }

        for (UID uid : fItemList) {
            InterfacePtr<IVXCVFrameTagData> tag(db, uid, iid);
            if (!tag)
                continue;
            // Every item owns its own copy; a copy that cannot be made would
            // silently drop the item's blob, so the command fails instead.
            Ptr copy = data->CopyBlob();
            if (data->GetBlobPtr() && !copy)
                return ErrorUtils::PMSetGlobalErrorCode(kOutOfMemoryError);
            tag->SetAll(data->GetOwnerName(), data->GetSecondText(), data->GetThirdText(), data->GetFourthText(),
                        data->GetFlags(), copy);
        }

        if (toggle.IsEmpty())
            return;
        InterfacePtr<ICommand> cmd(
            CmdUtils::CreateCommand(hasLink ? kAddPageItemAdornmentCmdBoss : kRemovePageItemAdornmentCmdBoss));
        InterfacePtr<IClassIDData> which(cmd, IID_ICLASSIDDATA);
        if (!cmd || !which)
            return ErrorUtils::PMSetGlobalErrorCode(kFailure);
        which->Set(adornment);
        cmd->SetItemList(toggle);
        CmdUtils::ProcessCommand(cmd);   // a failure is left in the global error code
    }

    void DoNotify() override
    {
        if (fItemList.IsEmpty())
            return;
        const UIDRef first = fItemList.GetRef(0);
        const PMIID iid = FrameTagDataIID(Mode());
        if (!InterfacePtr<IVXCVFrameTagData>(first, iid))
            return;
        const ClassID change = hostsdk::GetClass(this);
        if (InterfacePtr<ISubject> subject{first, IID_ISUBJECT})
            subject->ModelChange(change, iid, this);
        if (InterfacePtr<IPMUnknown>(first, IID_IHIERARCHY))
            if (InterfacePtr<ISubject> docSubject{first.db, first.db->GetRootUID(), IID_ISUBJECT})
                docSubject->ModelChange(change, iid, this);
    }

    PMString* CreateName() override
    {
        auto* name = new PMString(kFrameTagSetDataCmdKey);
        name->SetTranslatable(1);
        return name;
    }

private:
    int16 Mode() const
    {
        return hostsdk::GetClass(this) == kVXCVFrameTagSetDataCmdBoss ? kModelModeCorvane : kModelModeTarifex;
    }
};
CREATE_PMINTERFACE(VXCVFrameTagSetDataCmd, kVXCVFrameTagSetDataCmdImpl);

}  // namespace
