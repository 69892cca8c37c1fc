// The key-change visitors: a new key written into a page item's link
// record, its rules tag and a sequence object name ("SEQ-" and the key),
// and into the link of every tagged text run of the product mode. Their
// users run them inside a command sequence of their own, so one change is
// one undo step.
//
// Design notes.
//  - A rules tag is written back only to an item from which one was read
//    (the request answered 0 and the tag's read status is 0); an item
//    without one is never given one.
//  - A new key longer than the link's key field (64 characters) is cut.
#pragma once

#include "engine/merge/FrameVisitors.h"
#include "engine/merge/StoryVisitors.h"

// The rules tag could not be written.
constexpr int16 kRulesTagNotWrittenErr = 335;

class VXCVChangeKeysFrameCallback : public VXCVLinkFrameCallback {
public:
    VXCVChangeKeysFrameCallback(int16 showProgress, int32 itemCount, const PMString& title, int32* changedCount);
    int16 AcceptData(Ptr data) override;
    int32 ProcessData() override;
    int16 ChangesDocument() const override { return 1; }
    virtual void SetNewKey(ConstStringPtr key);
    virtual ConstStringPtr GetNewKey() const { return newKey; }

private:
    int32* changedCount;
    Str255 newKey = {0};
    uint8 ruleTag[588] = {};
    int32 ruleTagUnavailable = 0;
    int16 hasObjectName = 0;
};

class VXCVChangeKeysTextCallback : public VXCVLinkStoryCallback {
public:
    VXCVChangeKeysTextCallback(int16 showProgress, int32 itemCount, const PMString& title, int32* changedCount);
    int16 AcceptRun(ITextModel* model, IVXCVDataTagTextAttr* tag) override;
    int32 ProcessRun(ITextModel* model) override;
    int16 ChangesDocument() const override { return 1; }
    virtual void SetNewKey(ConstStringPtr key);
    virtual ConstStringPtr GetNewKey() const { return newKey; }
    // The item (a group: its frames) with this visitor and the frame visitor.
    virtual void ProcessOwnedItem(IDataBase* db, UID uid, VXCVChangeKeysFrameCallback* frameVisitor);

private:
    Str255 newKey = {0};
    int32* changedCount;
};
