// The text visitors that check, count and collect the tagged runs of a
// document (the merge visitor is PullStory.h's; the key change is in
// ChangeKeys.h, proofs and optimisation in ProofVisitors.h, the
// link-parameter and report visitors in LinkParams.h and LinkStatusList.h).
//
// Design notes.
//  - A visitor handles only the tags of its product mode (the owner name it
//    took when it was made).
//  - The thread-end test refuses a one-character run that is only the
//    closing character of a story thread (a story's or a cell's end); the
//    owned-item test refuses a run that holds an inline or anchored item.
//  - Decoding follows the engine status: a pending status decodes nothing;
//    the run is accepted and the base ends the walk with the status.
#pragma once

#include "engine/merge/VisitorBases.h"
#include "engine/tags/LinkRecords.h"
#include "platform/mac/MacTypes.h"
#include "platform/sdk/PMString.h"

class IFrameCallback;

// The shared part of the members that read text links.
class VXCVLinkStoryCallback : public VXCVStoryCallback {
public:
    ~VXCVLinkStoryCallback() override;
    int16 ChangesDocument() const override { return 0; }

protected:
    // Status 0 once the handle of linkRec is made.
    VXCVLinkStoryCallback();
    // The owner test, the thread-end and owned-item tests when asked, then
    // the decode; 1 when the run is taken.
    int16 AcceptLinkRun(ITextModel* model, IVXCVDataTagTextAttr* tag, bool threadEndTest, bool ownedItemTest);
    // The page item and, for a group, every frame in it: the frame visitor
    // (may be null) on the item, then this visitor on its text, its cells
    // and the items anchored in it (VisitOwnedPageItem).
    void VisitOwnedItem(IDataBase* db, UID uid, IFrameCallback* frameVisitor);

    PMString ownerName;
    dbLinkRec linkRec{};
};

class VXCVCheckForTextLinksCallback : public VXCVLinkStoryCallback {
public:
    VXCVCheckForTextLinksCallback(int16 showProgress, int32 itemCount, const PMString& title, int16* resultFlag);
    int16 AcceptRun(ITextModel* model, IVXCVDataTagTextAttr* tag) override;
    int32 ProcessRun(ITextModel* model) override;
    int32 FinishStory(ITextModel* model) override;

private:
    int16 runHasLink = 0;
    int16* resultFlag;
};

class VXCVGetVxTextLinkCountCallback : public VXCVLinkStoryCallback {
public:
    VXCVGetVxTextLinkCountCallback(int16 showProgress, int32* linkCount, const PMString& title,
                                   ConstStringPtr extractionFilter);
    int16 AcceptRun(ITextModel* model, IVXCVDataTagTextAttr* tag) override;
    int32 ProcessRun(ITextModel* model) override;
    virtual void ProcessOwnedItem(IDataBase* db, UID uid);

private:
    int32* linkCount;
    ConstStringPtr extractionFilter;
};

class VXCVCollectTextLinkKeysCallback : public VXCVLinkStoryCallback {
public:
    VXCVCollectTextLinkKeysCallback(int16 showProgress, const PMString& title, PMString* keyList,
                                    const PMString& separator, int16 allowDuplicates);
    int16 AcceptRun(ITextModel* model, IVXCVDataTagTextAttr* tag) override;
    int32 ProcessRun(ITextModel* model) override;
    virtual void ProcessOwnedItem(IDataBase* db, UID uid);

private:
    PMString* keyList;
    int16 allowDuplicates;
    PMString separator;
};
