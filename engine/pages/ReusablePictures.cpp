// Registration of placed pictures for reusable-object output and placing of
// group pictures through the group-picture plug-in (see ReusablePictures.h).
#include "engine/pages/ReusablePictures.h"

#include "common/StringHelpers.h"
#include "engine/merge/DocumentWalkers.h"
#include "engine/shell/AppPrefs.h"
#include "engine/pages/ReusableItems.h"
#include "engine/requests/RequestWrappers.h"
#include "engine/tags/LinkRecords.h"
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

// The item and everything in it take the record key: frame links, text
// links, rules tags and sequence names alike, so that the whole group picture
// shows the record it was placed for.
void RewriteKeys(IDataBase* db, UID item, ConstStr255Param key)
{
    if (!db->IsValidUID(item))
        return;
    if (InterfacePtr<IHierarchy> hierarchy{db, item, IID_IHIERARCHY})
        ChangeKeysOfPageItem(hierarchy, key, 1, nullptr);
}

}  // namespace

void GiveGroupPictureKey(IDataBase* db, UID frame, UID picture, ConstStr255Param recordKey)
{
    if (!db || !GetAppPrefs().GetByte(kPrefsRewriteGroupPictureKeys))
        return;
    RewriteKeys(db, frame, recordKey);
    if (picture != kInvalidUID && picture != frame)
        RewriteKeys(db, picture, recordKey);
}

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
                            const dbLinkRec* linkRecord, UID* pictureOut)
{
    if (addedCount)
        *addedCount = 0;
    InterfacePtr<IDocument> isDocument(db, db ? db->GetRootUID() : kInvalidUID, IID_IDOCUMENT);
    if (!isDocument)
        return 0;
    const UIDRef document(db, db->GetRootUID());
    const UIDRef frameRef(db, frame);
    const int16* values = linkRecord ? linkRecord->groupPictureValues : nullptr;

    // The plug-in puts the picture beside the frame (or deletes the frame),
    // so the picture's items are reached through the item it hands back.
    UIDRef picture = frameRef;
    int16 answer;
    if (sourceKind == kMontageSourcePath) {
        Str255 pathText = {0};
        PMStringToPStr(path, pathText, 255);
        answer = RequestPlaceMontagePath(document, frameRef, option1, option2, pathText, values, &picture);
    } else {
        answer = RequestPlaceMontageFile(document, frameRef, option1, option2, file, values, &picture);
    }
    if (answer != 0)
        return answer;

    const UID placed = picture.db == db && db->IsValidUID(picture.uid) ? picture.uid : frame;
    GiveGroupPictureKey(db, frame, placed, recordKey);
    if (gPlacedGroupPictures) {
        gPlacedGroupPictures->Append(frame);
        if (addedCount)
            *addedCount = 1;
    }
    if (pictureOut)
        *pictureOut = placed;
    return 0;
}
