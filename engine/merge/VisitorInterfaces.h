// The two visitor interfaces of the merge: a page-item visitor and a text
// visitor. The document walkers drive them, and so does the data-tag manager
// inside its own command sequences (RunInSequence, MergeDataTags); their bases
// are in VisitorBases.h.
#pragma once

#include "platform/sdk/K2Types.h"
#include "platform/sdk/UIDRef.h"

class ITextModel;

class IFrameCallback {
public:
    // Visits one page item. `context` is the walker's stop flag (int16*) or
    // null. On return `item` holds the item the visitor ended on: a hook
    // may have replaced the page item.
    virtual int32 ProcessItem(UIDRef& item, void* context) = 0;
    virtual ~IFrameCallback() = default;
};

class IStoryCallback {
public:
    // Visits [*start, *start + *length) of the story; `database`/`uid` name
    // the page item the walker came through; `stop` may be null. The range
    // as the hooks left it is written back.
    virtual int32 ProcessStory(ITextModel* model, int32* start, int32* length, IDataBase* database, UID uid,
                               int16* stop) = 0;
    virtual ~IStoryCallback() = default;
};
