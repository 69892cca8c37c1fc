// The key-change visitors (see ChangeKeys.h).
#include "engine/merge/ChangeKeys.h"

#include <algorithm>
#include <cstring>

#include "common/StringHelpers.h"
#include "engine/merge/TextPlacement.h"
#include "engine/requests/RequestWrappers.h"
#include "engine/shell/EngineGlobals.h"
#include "engine/shell/EngineStatus.h"
#include "engine/shell/ProductMode.h"
#include "engine/tags/DataTagAttributes.h"
#include "engine/tags/KeyedBlob.h"
#include "platform/mac/MacMemory.h"
#include "platform/sdk/AttributeBossList.h"
#include "platform/sdk/InterfacePtr.h"

namespace {

constexpr uint8 kNoKey[1] = {0};

// The key as the link's key field takes it.
void CopyKey(uint8* field, ConstStringPtr key)
{
    const uint8 n = std::min<uint8>(key[0], 64);
    field[0] = n;
    std::memcpy(field + 1, key + 1, n);
}

int32 ReadInt32(const uint8* p)
{
    int32 v = 0;
    std::memcpy(&v, p, sizeof v);
    return v;
}

}  // namespace

// ---- Page items ----------------------------------------------------------------------

VXCVChangeKeysFrameCallback::VXCVChangeKeysFrameCallback(int16 show, int32 count, const PMString& title,
                                                         int32* changed)
    : changedCount(changed)
{
    itemCount = count;
    if (status == 0)
        StartProgress(show, title);
}

void VXCVChangeKeysFrameCallback::SetNewKey(ConstStringPtr key) { PStrCopy(newKey, key ? key : kNoKey); }

int16 VXCVChangeKeysFrameCallback::AcceptData(Ptr data)
{
    if (data)
        VXCVEngineStatus = DecodeLinkRecord(data, 0, &linkRec, VXCVEngineStatus);
    else
        linkRec.readStatus = -1;
    std::memset(ruleTag, 0, sizeof ruleTag);
    ruleTagUnavailable = 0;
    if (RequestItemRulesTag(itemRef.db, itemRef.uid, ruleTag, nullptr) != 0 ||
        ReadInt32(ruleTag + kRulesTagReadStatus) != 0)
        ruleTagUnavailable = -1;
    Str255 name = {0};
    hasObjectName = RequestObjectNameRecord(itemRef.db, itemRef.uid, name, nullptr, nullptr, nullptr, nullptr,
                                            nullptr) == 0
                        ? 1
                        : 0;
    const int16 hasLink = data && linkRec.readStatus == 0 ? 1 : 0;
    // Without a link the item is still changed through its other records.
    if (!hasLink && (ruleTagUnavailable == 0 || hasObjectName))
        hasItemData = 1;
    return hasLink;
}

int32 VXCVChangeKeysFrameCallback::ProcessData()
{
    CopyKey(linkRec.key, newKey);

    Str255 name = {0};
    char* text = nullptr;
    uint8 flag = 0;
    int32 valueC = 0, valueA = 18, valueB = 0;
    if (RequestObjectNameRecord(itemRef.db, itemRef.uid, name, &text, &flag, &valueC, &valueA, &valueB) == 0 &&
        name[0] >= 4 && std::equal(name + 1, name + 5, "SEQ-", [](uint8 a, char b) {
            return (a >= 'a' && a <= 'z' ? a - 32 : a) == uint8(b);
        })) {
        Str255 renamed = {0};
        std::memcpy(renamed, name, 5);
        renamed[0] = 4;
        PStrAppend(renamed, newKey);
        SendObjectNameRecord(itemRef.db, itemRef.uid, renamed, text, flag, valueC, valueA, valueB);
    }
    if (text)
        DisposePtr(text);

    if (hasItemData && itemData && linkRec.readStatus == 0) {
        Ptr blob = nullptr;
        VXCVEngineStatus = EncodeLinkRecord(&linkRec, &blob, VXCVEngineStatus);
        if (VXCVEngineStatus != 0)
            return 0;
        if (SetPageItemBlob(itemRef.db, itemRef.uid, kBlobLinkRecord, blob, int32(GetPtrSize(blob)),
                            GetCurrentProductMode()) != 0 &&
            changedCount)
            ++*changedCount;
    }
    if (ruleTagUnavailable == 0) {
        CopyKey(ruleTag + kRulesTagKey, newKey);
        if (RequestSetItemRulesTag(itemRef.db, itemRef.uid, ruleTag) != 0)
            VXCVEngineStatus = kRulesTagNotWrittenErr;
    }
    return 0;
}

// ---- Text runs ---------------------------------------------------------------------------

VXCVChangeKeysTextCallback::VXCVChangeKeysTextCallback(int16 show, int32 count, const PMString& title,
                                                       int32* changed)
    : changedCount(changed)
{
    itemCount = count;
    if (status == 0)
        StartProgress(show, title);
}

void VXCVChangeKeysTextCallback::SetNewKey(ConstStringPtr key) { PStrCopy(newKey, key ? key : kNoKey); }

int16 VXCVChangeKeysTextCallback::AcceptRun(ITextModel* model, IVXCVDataTagTextAttr* tag)
{
    return AcceptLinkRun(model, tag, false, false);
}

int32 VXCVChangeKeysTextCallback::ProcessRun(ITextModel* model)
{
    CopyKey(linkRec.key, newKey);
    Ptr blob = nullptr;
    VXCVEngineStatus = EncodeLinkRecord(&linkRec, &blob, VXCVEngineStatus);
    if (VXCVEngineStatus != 0)
        return 1;
    int32 answer = 1;
    InterfacePtr<IVXCVDataTagTextAttr> attr(CreateDataTagTextAttr(currentTag->GetOwnerName(),
                                                                  currentTag->GetSecondText(),
                                                                  currentTag->GetThirdText(), PMString(), blob,
                                                                  GetCurrentProductMode()));
    if (attr) {
        AttributeBossList list;
        list.ApplyAttribute(attr);
        ApplyCharAttributesBeforeStoryEnd(model, tagRunStart, tagRunLength, list);
        answer = 0;
        if (changedCount)
            ++*changedCount;
    }
    position = tagRunStart + tagRunLength;
    return answer;
}

void VXCVChangeKeysTextCallback::ProcessOwnedItem(IDataBase* db, UID uid, VXCVChangeKeysFrameCallback* frameVisitor)
{
    if (frameVisitor)
        frameVisitor->SetNewKey(newKey);
    VisitOwnedItem(db, uid, frameVisitor);
}
