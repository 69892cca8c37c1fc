// Text-thread marks. Copying a template's pages once per record does not
// keep the text threads between its frames, so before building every
// threaded frame gets a mark naming its thread and its place in it (item
// wzkK of its keyed blob: two int32 in host byte order, thread number and
// position, both from 0); after copying, the frames of each copy are found
// by their marks and threaded again in mark order.
#pragma once

#include "platform/sdk/K2Types.h"
#include "platform/sdk/UIDRef.h"

class IDocument;

struct threadMarkRec {
    int32 thread = 0;
    int32 position = 0;
};

// Removes every mark, then marks every thread whose head lies on a page of
// the document's spreads, threads numbered in spread, page and item order.
void MarkTextThreads(IDocument* document);
// Removes the marks of the items on the document pages firstPage to
// lastPage (page numbers from 1; 0, 0: all pages), hidden layers included,
// the pasteboard not.
void ClearThreadMarks(IDocument* document, int32 firstPage, int32 lastPage);
// Threads the marked frames of the page range again, thread by thread, in
// mark order; a thread stops at its first missing position.
void RestoreTextThreads(IDocument* document, int32 firstPage, int32 lastPage);

// A text frame without a previous frame and with a next one.
bool IsThreadHead(IDataBase* db, UID item);
// The frame that holds the story's column before the item's first column
// (after its last one); invalid at the start (end) of the thread or for an
// item that is no text frame.
UIDRef GetPreviousThreadFrame(const UIDRef& item);
UIDRef GetNextThreadFrame(const UIDRef& item);
// Threads the target after the source; 0 on success, else the host's error
// (1 when a frame, its text or its story is missing).
ErrorCode LinkTextFrames(IDataBase* db, UID source, UID target);

// The item's mark; false when it has none or it cannot be read.
bool ReadThreadMark(IDataBase* db, UID item, threadMarkRec* mark);
