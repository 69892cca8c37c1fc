// The checking, counting and collecting text visitors (see StoryVisitors.h).
#include "engine/merge/StoryVisitors.h"

#include "common/StringHelpers.h"
#include "engine/merge/DocumentWalkers.h"
#include "engine/merge/FrameVisitors.h"
#include "engine/shell/EngineStatus.h"
#include "engine/shell/ProductMode.h"
#include "platform/mac/MacMemory.h"
#include "platform/sdk/ITextModel.h"
#include "platform/sdk/ITextStrands.h"
#include "platform/sdk/InterfacePtr.h"

VXCVLinkStoryCallback::VXCVLinkStoryCallback() : ownerName(GetProductName())
{
    ownerName.SetTranslatable(false);
    status = 1;
    linkRec.auxKeyData = NewHandle(0);
    if (linkRec.auxKeyData)
        status = 0;
}

VXCVLinkStoryCallback::~VXCVLinkStoryCallback()
{
    if (linkRec.auxKeyData)
        DisposeHandle(linkRec.auxKeyData);
}

int16 VXCVLinkStoryCallback::AcceptLinkRun(ITextModel* model, IVXCVDataTagTextAttr* tag, bool threadEndTest,
                                           bool ownedItemTest)
{
    if (!model || !tag || tag->GetOwnerName() != ownerName)
        return 0;
    if (threadEndTest) {
        int32 threadStart = 0, threadLength = 0;
        if (model->GetStoryThreadRange(position, &threadStart, &threadLength) && runLength <= 1 &&
            position + runLength == threadStart + threadLength)
            return 0;
    }
    if (ownedItemTest) {
        InterfacePtr<IOwnedItemStrand> owned(
            static_cast<IOwnedItemStrand*>(model->QueryStrand(kOwnedItemStrandBoss, IID_IOWNEDITEMSTRAND)));
        if (owned && owned->CountOwnedItems(position, runLength) > 0)
            return 0;
    }
    VXCVEngineStatus = DecodeLinkRecord(tag->GetBlobPtr(), 0, &linkRec, VXCVEngineStatus);
    return 1;
}

void VXCVLinkStoryCallback::VisitOwnedItem(IDataBase* db, UID uid, IFrameCallback* frameVisitor)
{
    VisitOwnedPageItem(db, uid, frameVisitor, this, nullptr, nullptr, stopFlag);
}

// ---- Links present ---------------------------------------------------------------------

VXCVCheckForTextLinksCallback::VXCVCheckForTextLinksCallback(int16 show, int32 count, const PMString& title,
                                                             int16* flag)
    : resultFlag(flag)
{
    itemCount = count;
    if (status == 0)
        StartProgress(show, title);
}

int16 VXCVCheckForTextLinksCallback::AcceptRun(ITextModel* model, IVXCVDataTagTextAttr* tag)
{
    return AcceptLinkRun(model, tag, false, false);
}

int32 VXCVCheckForTextLinksCallback::ProcessRun(ITextModel*)
{
    runHasLink = 1;
    position = tagRunStart + tagRunLength;
    return 0;
}

int32 VXCVCheckForTextLinksCallback::FinishStory(ITextModel*)
{
    if (resultFlag)
        *resultFlag = int16(*resultFlag | runHasLink);
    return 0;
}

// ---- Counting ----------------------------------------------------------------------------

VXCVGetVxTextLinkCountCallback::VXCVGetVxTextLinkCountCallback(int16 show, int32* count, const PMString& title,
                                                               ConstStringPtr filter)
    : linkCount(count), extractionFilter(filter)
{
    if (status == 0)
        StartProgress(show, title);
}

int16 VXCVGetVxTextLinkCountCallback::AcceptRun(ITextModel* model, IVXCVDataTagTextAttr* tag)
{
    return AcceptLinkRun(model, tag, true, true);
}

int32 VXCVGetVxTextLinkCountCallback::ProcessRun(ITextModel*)
{
    if (linkCount && (!extractionFilter || PStrCompare(linkRec.extractionRecord, extractionFilter) == 0))
        ++*linkCount;
    position = tagRunStart + tagRunLength;
    return 0;
}

void VXCVGetVxTextLinkCountCallback::ProcessOwnedItem(IDataBase* db, UID uid) { VisitOwnedItem(db, uid, nullptr); }

// ---- Keys ----------------------------------------------------------------------------------

VXCVCollectTextLinkKeysCallback::VXCVCollectTextLinkKeysCallback(int16 show, const PMString& title, PMString* keys,
                                                                 const PMString& sep, int16 duplicates)
    : keyList(keys), allowDuplicates(duplicates), separator(sep)
{
    if (status == 0)
        StartProgress(show, title);
}

int16 VXCVCollectTextLinkKeysCallback::AcceptRun(ITextModel* model, IVXCVDataTagTextAttr* tag)
{
    return AcceptLinkRun(model, tag, true, true);
}

int32 VXCVCollectTextLinkKeysCallback::ProcessRun(ITextModel*)
{
    if (keyList) {
        PMString key;
        key.SetPString(linkRec.key);
        key.SetTranslatable(false);
        AppendKeyToList(*keyList, key, separator, allowDuplicates);
    }
    position = tagRunStart + tagRunLength;
    return 0;
}

void VXCVCollectTextLinkKeysCallback::ProcessOwnedItem(IDataBase* db, UID uid) { VisitOwnedItem(db, uid, nullptr); }
