// The frame-visitor base of the scripting plug-in (see
// ScriptingFrameCallback.h).
#include "scripting/core/ScriptingFrameCallback.h"

#include "common/KeyedRecordStore.h"
#include "platform/mac/MacMemory.h"
#include "platform/sdk/ProgressBar.h"
#include "scripting/core/ScriptingIDs.h"

ZPXScriptingFrameCallback::ZPXScriptingFrameCallback() = default;

ZPXScriptingFrameCallback::~ZPXScriptingFrameCallback() = default;

void ZPXScriptingFrameCallback::StartProgress(int16 show, const PMString& title)
{
    if (!show)
        return;
    PMString text = title;
    text.Translate();
    progress = std::make_unique<TaskProgressBar>(text, 100);
    progress->SetPosition(0);
}

int32 ZPXScriptingFrameCallback::ProcessItem(UIDRef& item, void* callContext)
{
    context = callContext;
    itemRef = item;
    int32 result = 0;
    if (AcceptItem(item, callContext)) {
        Ptr record = nullptr;
        int32 length = 0;
        GetObjectBlobItem(kScriptingRecordIDs, itemRef.db, itemRef.uid, recordKind, recordTag, &record, &length);
        if (TakeItemRecord(record) == 1)
            MatchItemRecord();
        if (record)
            DisposePtr(record);
        result = FinishItem();
    }
    ++visitedCount;
    if (progress) {
        const int32 percent = itemCount > 0 ? int32(int64(visitedCount) * 100 / itemCount) : 100;
        if (percent - shownPercent >= 10) {
            progress->SetPosition(percent);
            shownPercent = percent;
        }
    }
    item = itemRef;
    return result;
}
