// The resource-check visitors: unlinked graphic frames whose placed file is
// out of date or missing, the fonts inside placed graphics that the system
// lacks, and overset stories that carry no links go to the resource check's
// note lists (ResourceCheck.h); the text visitor also finds out whether
// the document uses page-number characters.
//
// Design notes.
//  - The two share one flag: the frame visitor clears it for every item and
//    raises it when the item has a frame link; the walk hands a text frame
//    to the frame visitor before its story, so a story is checked only when
//    neither its frame nor any of its runs carries a link.
//  - A graphic frame without placed content has nothing to check.
#pragma once

#include "engine/merge/FrameVisitors.h"
#include "engine/merge/StoryVisitors.h"

// The page-number characters were met (module level; the text visitor's
// constructor clears it).
uint8& GetPageNumberCharsFound();

class VXCVCheckRsrcsFrameCallback : public VXCVLinkFrameCallback {
public:
    VXCVCheckRsrcsFrameCallback(int16 showProgress, int32 itemCount, const PMString& title, int16* resultFlag);
    int16 AcceptItem(const UIDRef& item, void* context) override;
    int32 ProcessData() override;
    int32 FinishItem() override;
    // The missing fonts of the item's placed graphic; 1 when the hierarchy
    // or the font manager cannot be had.
    virtual int32 CheckPlacedFonts();

private:
    int16 itemHasLink = 0;
    int16* resultFlag;
};

class VXCVCheckRsrcsTextCallback : public VXCVLinkStoryCallback {
public:
    VXCVCheckRsrcsTextCallback(int16 showProgress, int32 itemCount, const PMString& title, int16* resultFlag,
                               int16 pageNumberCheck);
    int16 AcceptRun(ITextModel* model, IVXCVDataTagTextAttr* tag) override;
    int32 ProcessRun(ITextModel* model) override;
    int32 FinishStory(ITextModel* model) override;
    virtual void ProcessOwnedItem(IDataBase* db, UID uid, VXCVCheckRsrcsFrameCallback* frameVisitor);

private:
    int16 runHasLink = 0;
    int16* resultFlag;
    int16 pageNumberCheck;
};
