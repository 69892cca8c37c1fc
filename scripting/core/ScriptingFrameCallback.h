// The frame-visitor base of the scripting plug-in's searches, on the visitor
// interfaces every plug-in's walks share (common/PageItemVisitors.h);
// ScriptDocumentWalk.h carries them over a document.
//
// ZPXScriptingFrameCallback::ProcessItem is a template method:
//   AcceptItem (is the item wanted?)  -> read the item's keyed-blob record
//   of the visitor's tag and kind     -> TakeItemRecord(record or null)
//   -> MatchItemRecord when that answered 1 -> dispose of the record
//   -> FinishItem, whose answer is ProcessItem's (0: go on).
// The record is lent to the hooks for the length of one ProcessItem.
#pragma once

#include <memory>

#include "common/PageItemVisitors.h"
#include "platform/mac/MacTypes.h"
#include "platform/sdk/K2Types.h"
#include "platform/sdk/PMString.h"
#include "platform/sdk/UIDRef.h"

class TaskProgressBar;

class ZPXScriptingFrameCallback : public IFrameCallback {
public:
    ZPXScriptingFrameCallback();
    ~ZPXScriptingFrameCallback() override;
    ZPXScriptingFrameCallback(const ZPXScriptingFrameCallback&) = delete;
    ZPXScriptingFrameCallback& operator=(const ZPXScriptingFrameCallback&) = delete;

    int32 ProcessItem(UIDRef& item, void* context) override;
    virtual int32 GetStatus() const { return status; }
    virtual void SetItemCount(int32 count) { itemCount = count; }
    // The keyed-blob item read for each visited item, and its kind
    // (kKeyedRecordPageItem or kKeyedRecordDocument).
    virtual void SetRecordTag(uint32 tag, int32 kind)
    {
        recordTag = tag;
        recordKind = kind;
    }
    virtual int16 AcceptItem(const UIDRef& item, void* context) { return 1; }
    virtual int32 FinishItem() { return 0; }
    // `record` is the item's record or null; 1 asks for MatchItemRecord.
    virtual int16 TakeItemRecord(Ptr record) { return 0; }
    virtual int32 MatchItemRecord() { return 0; }

protected:
    // A progress display titled with the translated title, closed by the
    // destructor; nothing when show is 0.
    void StartProgress(int16 show, const PMString& title);

    UIDRef itemRef;
    void* context = nullptr;
    uint32 recordTag = 0;
    int32 recordKind = 0;
    int32 status = 0;
    int32 itemCount = 0;
    int32 visitedCount = 0;
    int32 shownPercent = 0;
    std::unique_ptr<TaskProgressBar> progress;
};
