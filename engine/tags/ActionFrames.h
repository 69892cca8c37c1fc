// Action frames: text frames that carry an action-frame record (criteria and
// actions, AttributeRecords.h). While the text merge walks a story it
// collects the story's action frames (CollectStoryActionFrames in its
// AcceptStory) and, when something was merged into the story, keeps them
// (KeepCollectedActionFrames in its FinishStory); after the text walk the
// merge run tests the criteria on each kept frame's final text and omits
// the pages whose frames voted so (RunActionFrames).
//
// Design notes.
//  - Three module-level lists: the story's frames, the frames kept since
//    the last RunActionFrames, and the page votes. RunActionFrames empties
//    all three whatever its result, so a second text walk never acts on the
//    frames of the first again.
//  - Pages are only marked after every kept frame was evaluated: a frame
//    whose text cannot be reached stops the run before any page is marked.
//  - One vote per page suffices (the votes of a page are ORed).
#pragma once

#include "platform/sdk/K2Types.h"
#include "platform/sdk/UIDRef.h"

class IDataBase;
class IDocument;
class ITextModel;

// Counts the story's frames with a valid action-frame record into *count
// (added to; may be null) and, with keep, lists them for the story. 1 when
// the story's frames cannot all be listed (nothing more is done), else 0 or
// the decoder's error.
int32 CollectStoryActionFrames(ITextModel* model, int16 keep, int32* count);
// The story's listed frames to the run's list. 0.
int32 KeepCollectedActionFrames();
// Tests the kept frames and marks the pages to omit. 0 when done (also for
// an empty list, which recomposes nothing); 1 when a frame's text cannot
// be reached; else the error of marking a page.
int32 RunActionFrames(IDocument* document);
// Empties the three lists (at plug-in unload).
void DisposeActionFrameLists();
// Forgets the frames of a document that is closing: they cannot be reached
// any more, and their pages are no other document's to omit.
void DropActionFramesOfDocument(IDataBase* db);

// For tests and reports: the number of frames in the run's list and in the
// story's list.
int32 CountKeptActionFrames();
int32 CountStoryListActionFrames();
