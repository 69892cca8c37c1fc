// The two story visitors of the tag and link conversion commands
// (TagConversions.h): one turns each text link back into smart-tag text
// around its run, the other turns the smart tags of a whole story into text
// links. Both run inside their command's sequence.
//
// Design notes.
//  - Writing a link as smart-tag text grows the story by the two marks; the
//    walk's range end and position move past them, so the walk neither
//    reads the marks as text nor stops short of the story's end.
//  - A run that holds an inline or anchored item stays a text link, and the
//    closing character of a story thread is never part of the written run.
#pragma once

#include "engine/merge/StoryVisitors.h"
#include "platform/sdk/PMString.h"

class VXCVConvertLinksToTagsCallback : public VXCVLinkStoryCallback {
public:
    VXCVConvertLinksToTagsCallback(int16 showProgress, int32 itemCount, const PMString& title);
    int16 AcceptRun(ITextModel* model, IVXCVDataTagTextAttr* tag) override;
    int32 ProcessRun(ITextModel* model) override;
    int16 ChangesDocument() const override { return 1; }
    virtual void GetPrologueStatus(int16* code, StringPtr message) const;
    virtual void ProcessOwnedItem(IDataBase* db, UID uid);
};

// Replaces the base's run walk: the story's smart tags over the range given
// become links; always answers 0 (1 without a model), so a walk goes on.
class VXCVConvertStoryCallback : public VXCVStoryCallback {
public:
    VXCVConvertStoryCallback(int16 showProgress, int32 itemCount, const PMString& title);
    int32 ProcessStory(ITextModel* model, int32* start, int32* length, IDataBase* database, UID uid,
                       int16* stop) override;
    virtual void ProcessOwnedItem(IDataBase* db, UID uid);
};
