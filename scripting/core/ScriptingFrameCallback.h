// The scripting plug-in's page-item and text visitors, and the frame-visitor
// base that its searches derive from. The interfaces have the shape of the
// main plug-in's visitors (slot 0 and the destructors), declared here again
// because no plug-in links another; ScriptDocumentWalk.h carries them over a
// document.
//
// ZPXScriptingFrameCallback::ProcessItem is a template method:
//   AcceptItem (is the item wanted?)  -> read the item's keyed-blob record
//   of the visitor's tag and kind     -> TakeItemRecord(record or null)
//   -> MatchItemRecord when that answered 1 -> dispose of the record
//   -> FinishItem, whose answer is ProcessItem's (0: go on).
// The record is lent to the hooks for the length of one ProcessItem.
#pragma once

#include <memory>

#include "platform/mac/MacTypes.h"
#include "platform/sdk/K2Types.h"
#include "platform/sdk/PMString.h"
#include "platform/sdk/UIDRef.h"

class ITextModel;
class TaskProgressBar;

class IFrameCallback {
public:
    // Visits one page item; `context` is the walk's stop flag (int16*) or
    // null. On return `item` is the item the visitor ended on.
    virtual int32 ProcessItem(UIDRef& item, void* context) = 0;
    virtual ~IFrameCallback() = default;
};

class IStoryCallback {
public:
    // Visits [*start, *start + *length) of the story; database and uid name
    // the page item the walk came through; `stop` may be null.
    virtual int32 ProcessStory(ITextModel* model, int32* start, int32* length, IDataBase* database, UID uid,
                               int16* stop) = 0;
    virtual ~IStoryCallback() = default;
};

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
