// The two visitor interfaces that document walks carry over a document: a
// page-item visitor and a text visitor. The main plug-in's merge visitors
// and the scripting plug-in's searches implement them, each plug-in with
// its own bases and walks.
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
