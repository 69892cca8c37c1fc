// The frame tag helper (see FrameTagHelper.h).
#include "engine/merge/FrameTagHelper.h"

#include <algorithm>

#include "common/ModelInterfaces.h"
#include "platform/sdk/CmdUtils.h"
#include "platform/sdk/ICommand.h"
#include "platform/sdk/IDataBase.h"
#include "platform/sdk/InterfacePtr.h"

namespace {

InterfacePtr<IVXCVFrameTagData> TagData(const UIDList& items, UID uid)
{
    return InterfacePtr<IVXCVFrameTagData>(items.GetDataBase(), uid, IID_IVXCVFRAMETAGDATA);
}

}  // namespace

int16 VXCVFrameTagHelper::HasFrameTagData(const UIDList& items) const
{
    for (UID uid : items)
        if (TagData(items, uid))
            return 1;
    return 0;
}

int32 VXCVFrameTagHelper::CollectTagNames(const UIDList& items, K2Vector<PMString>& names) const
{
    for (UID uid : items) {
        InterfacePtr<IVXCVFrameTagData> tag = TagData(items, uid);
        if (!tag)
            continue;
        const PMString name = tag->GetTagName();
        if (std::find(names.begin(), names.end(), name) == names.end())
            names.Append(name);
    }
    return items.Length();
}

void VXCVFrameTagHelper::KeepTaggedItems(UIDList& items) const
{
    for (int32 i = items.Length() - 1; i >= 0; --i)
        if (!TagData(items, items[i]))
            items.Remove(i);
}

int32 VXCVFrameTagHelper::ApplyFrameTagData(const UIDList& items, const PMString& name) const
{
    if (items.IsEmpty())
        return 1;
    ICommandSequence* sequence = CmdUtils::BeginCommandSequence();
    if (!sequence)
        return 1;
    int32 answer = 0;
    for (UID uid : items) {
        InterfacePtr<IVXCVFrameTagData> own = TagData(items, uid);
        InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kVXCVFrameTagSetDataCmdBoss));
        InterfacePtr<IVXCVFrameTagData> data(cmd, IID_IVXCVFRAMETAGDATA);
        if (!own || !cmd || !data) {
            answer = 1;
            break;
        }
        data->SetAll(own->GetOwnerName(), own->GetSecondText(), own->GetThirdText(), own->GetFourthText(),
                     own->GetFlags(), own->CopyBlob());
        data->SetTagName(name);
        cmd->SetItemList(UIDList(UIDRef(items.GetDataBase(), uid)));
        answer = CmdUtils::ProcessCommand(cmd);
        if (answer != 0)
            break;
    }
    if (answer != 0)
        CmdUtils::AbortCommandSequence(sequence);
    else
        CmdUtils::EndCommandSequence(sequence);
    return answer;
}
