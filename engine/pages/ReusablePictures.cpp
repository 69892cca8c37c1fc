// Registration of placed pictures for reusable-object output and placing of
// group pictures through the group-picture plug-in (see ReusablePictures.h).
#include "engine/pages/ReusablePictures.h"

#include <cstring>

#include "common/StringHelpers.h"
#include "engine/shell/AppPrefs.h"
#include "engine/pages/ReusableItems.h"
#include "engine/requests/RequestWrappers.h"
#include "engine/tags/LinkRecords.h"
#include "platform/mac/MacMemory.h"
#include "platform/sdk/IDataBase.h"
#include "platform/sdk/IDocument.h"
#include "platform/sdk/IHierarchy.h"
#include "platform/sdk/InterfacePtr.h"

namespace {

UIDList* gPlacedGroupPictures = nullptr;

// An inline or anchored item lies in text; where it ends up depends on the
// text, so it is never taken for a reuse of an earlier placement.
bool IsInTextFlow(IDataBase* db, UID item)
{
    InterfacePtr<IHierarchy> hierarchy(db, item, IID_IHIERARCHY);
    if (!hierarchy)
        return false;
    InterfacePtr<IPMUnknown> holder(db, hierarchy->GetParentUID(), IID_IOWNEDITEMHOLDER);
    return bool(holder);
}

// Gives the frame link of the item and of every item inside it the key. The
// links of the group picture's own text are left as they are.
void RewriteFrameLinkKeys(IDataBase* db, UID frame, ConstStr255Param key)
{
    UIDList items(db);
    items.Append(frame);
    if (InterfacePtr<IHierarchy> hierarchy{db, frame, IID_IHIERARCHY})
        hierarchy->GetDescendents(&items, IID_IHIERARCHY);
    for (UID uid : items) {
        dbLinkRec record;
        std::memset(&record, 0, sizeof record);
        record.auxKeyData = NewHandle(0);   // an auxiliary key is carried over
        if (GetFrameLinkRecord(db, uid, &record) == 0 && record.readStatus == 0) {
            const uint8 length = key ? (key[0] < 64 ? key[0] : 64) : 0;
            record.key[0] = length;
            if (length)
                std::memcpy(record.key + 1, key + 1, length);
            SetFrameLinkRecord(db, uid, &record);
        }
        if (record.auxKeyData)
            DisposeHandle(record.auxKeyData);
    }
}

}  // namespace

void RegisterReusablePicture(IDataBase* db, UID frame, const PMString& filePath, int32 pdfPageNumber)
{
    if (!db || !GetReuseRunSettings().reuseAnalysis || IsInTextFlow(db, frame))
        return;
    uint32 index = 0;
    if (FindReusableItemByName(db, frame, filePath, kReusablePictureFile, &index, pdfPageNumber)) {
        SetItemReuseInfo(db, frame, int32(index), 0);
        return;
    }
    const int32 entry = RegisterReusableItem(db, frame, filePath, kReusablePictureFile, pdfPageNumber);
    // A placement whose geometry cannot be read is not written as reusable.
    if (entry >= 0)
        SetItemReuseInfo(db, frame, entry, 1);
}

void RegisterReusableText(IDataBase* db, UID frame, const PMString& text) {}

void SetPlacedGroupPictureList(UIDList* list) { gPlacedGroupPictures = list; }
UIDList* GetPlacedGroupPictureList() { return gPlacedGroupPictures; }

int16 PlaceMontageViaModule(IDataBase* db, UID frame, int16 sourceKind, const IDFile& file, const PMString& path,
                            int16 option1, int16 option2, ConstStr255Param recordKey, int32* addedCount,
                            const dbLinkRec* linkRecord, UID* frameOut)
{
    if (addedCount)
        *addedCount = 0;
    InterfacePtr<IDocument> isDocument(db, db ? db->GetRootUID() : kInvalidUID, IID_IDOCUMENT);
    if (!isDocument)
        return 0;
    const UIDRef document(db, db->GetRootUID());
    const UIDRef frameRef(db, frame);
    const int16* values = linkRecord ? linkRecord->groupPictureValues : nullptr;

    int16 answer;
    if (sourceKind == kMontageSourcePath) {
        Str255 pathText = {0};
        PMStringToPStr(path, pathText, 255);
        answer = RequestPlaceMontagePath(document, frameRef, option1, option2, pathText, values);
    } else {
        answer = RequestPlaceMontageFile(document, frameRef, option1, option2, file, values);
    }
    if (answer != 0)
        return answer;

    if (GetAppPrefs().GetByte(kPrefsRewriteGroupPictureKeys))
        RewriteFrameLinkKeys(db, frame, recordKey);
    if (gPlacedGroupPictures) {
        gPlacedGroupPictures->Append(frame);
        if (addedCount)
            *addedCount = 1;
    }
    if (frameOut)
        *frameOut = frame;
    return 0;
}
