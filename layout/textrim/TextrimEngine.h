// The copy-fit engine: fits one story thread (a story's main text, or one
// table cell's text, with the frames that show it) to its frames by stepping
// ranked text attributes one increment at a time and measuring after each
// step, truncating first in fit modes 5 and 6. Callers: the facade
// (TextrimFacade.h) and, through it, the module requests.
//
// One fit is one host command sequence: committed when the fit ends, rolled
// back when a host command fails or a leading step meets automatic leading.
#pragma once

#include "layout/textrim/TextrimRecords.h"
#include "platform/sdk/IDataBase.h"

class BaseProgressBar;

// [start, start + length) of a story; the last character closes the thread.
struct TextrimThread {
    IDataBase* db = nullptr;
    UID story = kInvalidUID;
    int32 start = 0;
    int32 length = 0;
    // The story whose frames show the thread: a cell's text shows in the
    // frames of its table's story (kInvalidUID: the story itself).
    UID framed = kInvalidUID;
    int32 End() const { return start + length; }
    UID FramedStory() const { return framed != kInvalidUID ? framed : story; }
};

// The main thread of a story; false when it is none.
bool GetTextrimMainThread(IDataBase* db, UID story, TextrimThread* thread);

int16 FitTextrimStory(const TextrimThread& thread, const prm* settings, int32 limitMode, int32 ignoreWhiteSpace,
                      int32* status, int16* adjusted, int16* truncated);
int16 IsTextOverset(const TextrimThread& thread, int16 ignoreWhiteSpace);
int16 HasWrappedParagraph(const TextrimThread& thread);

// The progress bar of the list fit in progress (null: none).
void SetTextrimProgress(BaseProgressBar* bar);
