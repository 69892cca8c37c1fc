// The scripting plug-in's own document walk: it carries a frame visitor and
// a story visitor (ScriptingFrameCallback.h) over a document's spreads and
// then its master spreads, layer by layer (the pages layer, index 0, never),
// through each layer's item hierarchy and on into the items owned by text.
// The named-object search (NamedObjects.h) is its user.
//
// Design notes.
//  - Order: the children of an item from the last (front) to the first.
//    A text frame's story is walked once, with the first frame of its
//    thread, before that frame is visited: the story, its table cells, then
//    the inline and anchored items of both in text order, each with its own
//    text. A frame's text column is no item of its own.
//  - Page tests: pageKind and the pasteboard test apply to every group,
//    frame and text frame (and so to what lies in it); the page range only
//    to items on document pages, so master items pass it. Items reached
//    from text are not tested again: they go where their text goes.
//  - Layers: hidden ones are skipped when shown layers only are asked for;
//    a locked layer is unlocked for its walk and locked again however that
//    walk ends.
//  - Stopping: the first non-zero visitor answer ends the whole walk and is
//    its answer; the stop flag (when given) ends it too, answering 0.
//  - Counts: *count grows by one for every item handed to the frame
//    visitor, *textCount by the length of every story handed to the story
//    visitor (its closing character not counted); both may be null.
#pragma once

#include "platform/sdk/K2Types.h"
#include "scripting/core/ScriptingFrameCallback.h"

class IDocument;
class ITextModel;

// pageKind values.
constexpr int32 kScriptWalkDocumentPages = 0;   // items on master spreads skipped
constexpr int32 kScriptWalkMasterPages = 1;     // only items on master spreads
constexpr int32 kScriptWalkAllPages = 2;

// firstPage and lastPage count from 1; both 0: every page. Either visitor
// may be null.
int32 WalkScriptDocumentItems(IDocument* document, IFrameCallback* frameVisitor, IStoryCallback* storyVisitor,
                              int32 firstPage, int32 lastPage, int32 pageKind, int16 shownLayersOnly,
                              int16 skipPasteboard, int32* count, int32* textCount, int16* stop);
// The inline and anchored items owned by [start, start + length) of the
// story (a negative length: to its end), then those of its table cells: a
// frame goes to the frame visitor and its text to the story visitor,
// recursively; a group hands on its members.
int32 WalkStoryOwnedItems(ITextModel* model, int32 start, int32 length, IFrameCallback* frameVisitor,
                          IStoryCallback* storyVisitor, int32* count, int32* textCount, int16* stop);
