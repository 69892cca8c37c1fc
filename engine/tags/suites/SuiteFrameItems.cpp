// The item helpers of the frame suite: frames in place of their contents,
// the frame tag helpers over the model's frame tag data, and the key change
// of frame links.
#include <cstring>

#include "common/ModelInterfaces.h"
#include "engine/pages/HeronSort.h"
#include "engine/shell/EngineGlobals.h"
#include "engine/tags/suites/SuiteFrameParts.h"
#include "platform/sdk/CmdUtils.h"
#include "platform/sdk/HostIDs.h"
#include "platform/sdk/IDataBase.h"
#include "platform/sdk/IHierarchy.h"
#include "platform/mac/MacMemory.h"
#include <algorithm>

namespace {

bool IsFrame(IDataBase* db, UID uid) { return db && db->IsValidUID(uid) && db->GetClass(uid) == kSplineItemBoss; }

// The frame that holds the item: the item itself, or its nearest enclosing
// spline item; the item itself when none encloses it.
UID EnclosingFrame(IDataBase* db, UID uid)
{
    UID at = uid;
    while (at != kInvalidUID && !IsFrame(db, at)) {
        InterfacePtr<IHierarchy> h(db, at, IID_IHIERARCHY);
        if (!h)
            break;
        at = h->GetParentUID();
    }
    return at != kInvalidUID && IsFrame(db, at) ? at : uid;
}

}  // namespace

void ReplaceFramesWithContent(UIDList& items, int16 keepOption)
{
    IDataBase* db = items.GetDataBase();
    UIDList out(db);
    for (UID uid : items) {
        const UID frame = keepOption && IsFrame(db, uid) ? uid : EnclosingFrame(db, uid);
        if (!out.Contains(frame))
            out.Append(frame);
    }
    items = out;
}

int16 HasFrameTagData(const UIDList& items)
{
    const PMIID iid = FrameTagDataIID(GetCurrentProductMode());
    for (UID uid : items)
        if (InterfacePtr<IVXCVFrameTagData>(items.GetDataBase(), uid, iid))
            return 1;
    return 0;
}

void KeepTaggedItems(UIDList& items)
{
    const PMIID iid = FrameTagDataIID(GetCurrentProductMode());
    for (int32 i = items.Length() - 1; i >= 0; --i)
        if (!InterfacePtr<IVXCVFrameTagData>(items.GetDataBase(), items[i], iid))
            items.Remove(i);
}

void CollectTagNames(const UIDList& items, K2Vector<PMString>& names)
{
    const PMIID iid = FrameTagDataIID(GetCurrentProductMode());
    for (UID uid : items) {
        InterfacePtr<IVXCVFrameTagData> tag(items.GetDataBase(), uid, iid);
        if (tag && std::find(names.begin(), names.end(), tag->GetTagName()) == names.end())
            names.Append(tag->GetTagName());
    }
}

int32 ApplyFrameTagData(const UIDList& items, const PMString& name)
{
    const int16 mode = GetCurrentProductMode();
    const PMIID iid = FrameTagDataIID(mode);
    ICommandSequence* sequence = CmdUtils::BeginCommandSequence();
    if (!sequence)
        return 1;
    int32 answer = 0;
    // One command per item: a command's data goes to every item of its list,
    // and each item must keep its own blob and texts.
    for (UID uid : items) {
        InterfacePtr<IVXCVFrameTagData> own(items.GetDataBase(), uid, iid);
        InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(FrameTagSetDataCmdClass(mode)));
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

int32 ChangeKeysOfItem(IHierarchy* item, ConstStringPtr newKey, int32* changedCount)
{
    IDataBase* db = GetDataBase(item);
    const UID uid = GetUID(item);
    if (!db || !newKey)
        return 0;
    dbLinkRec link;
    std::memset(&link, 0, sizeof(link));
    if (GetFrameLinkRecord(db, uid, &link) == 0 && link.readStatus == 0) {
        const uint8 n = newKey[0] > 64 ? 64 : newKey[0];
        link.key[0] = n;
        std::memcpy(link.key + 1, newKey + 1, n);
        const int16 err = SetFrameLinkRecord(db, uid, &link);
        if (link.auxKeyData)
            DisposeHandle(link.auxKeyData);
        if (err != 0)
            return 1;
        if (changedCount)
            ++*changedCount;
    }
    for (int32 i = 0; i < item->GetChildCount(); ++i) {
        InterfacePtr<IHierarchy> child(item->QueryChild(i));
        if (child)
            if (const int32 err = ChangeKeysOfItem(child, newKey, changedCount))
                return err;
    }
    return 0;
}

void SetHeronFound(heronTagRec* tag, int32 found)
{
    if (tag)
        std::memcpy(tag->bytes + 4, &found, sizeof(found));
}
