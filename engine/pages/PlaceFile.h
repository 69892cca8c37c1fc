// Placing files into frames: PlaceFileInFrame, the one operation with which
// the merge puts a picture or a PDF page into a frame record by record, the
// small frame operations it is built from, and the link operations that look
// after a frame's placed content afterwards. Callers: the picture step of the
// merge's pull visitor, the record cloning of the preflight and the asset
// check in a scratch document.
//
// Design notes. PlaceFileInFrame keeps the frame's look across a change of
// picture: a locked frame is unlocked for the placement and locked again,
// the clipping settings of the old content go over to the new content, the
// application's PDF-place preferences are set for the call and put back, and
// the new content is fitted and aligned in the frame.
//  - All document changes run in one command sequence of the call. It is
//    ended when the new content is in the frame and aborted on any failure,
//    so a failed call leaves the document as it was: the frame locked as
//    before, its old content with its clipping, no imported item left over;
//    an ended sequence joins the caller's, which can still undo it.
//  - The old content is deleted only after the new item is in the frame.
//  - The PDF-place preferences are put back exactly as they were (also a
//    host crop value that has no engine code), on every path.
//  - No exception leaves the call; the host's global error code is left
//    clear when the call answers.
#pragma once

#include "platform/sdk/IDFile.h"
#include "platform/sdk/UIDRef.h"

class IDataBase;

// Results of PlaceFileInFrame.
constexpr int16 kPlaceFileDone = 0;
constexpr int16 kPlaceFileImportFailed = 1001;       // the host could not import the file
constexpr int16 kPlaceFileOtherPDFPage = 1002;       // placed, but the host placed another PDF page
constexpr int16 kPlaceFileNoImportCommand = 1003;    // no document, or the import could not be set up
constexpr int16 kPlaceFileRefused = 1004;            // the host refused the placement; the frame is as it was
constexpr int16 kPlaceFileNotFitted = 1005;          // placed, but the fitting asked for could not be done

// Fitting kinds: 0 content at the frame's top-left corner, 1 fill the frame
// proportionally, 2 fit proportionally and centre, 3 frame to content,
// 4 nothing at all (the old content stays too), 5-7 centre, 8 content to
// frame; above 8 no fitting.
constexpr int16 kFitNone = 4;

// Alignment: 0 keep, 1 left or top, 2 centre, 3 right or bottom.

// Imports `file` and places it into the frame *frame (its old content is
// replaced unless fittingKind is 4). The import options are handed to the
// host's import after the UI flags (the engine's callers pass 1, 0, 0); for a
// frame with content the first two come from the current content's import
// settings. pdfPageNumber is 1-based; pdfCropKind is an engine crop code
// (0 leaves the host's crop). With updateLink the link is brought up to date
// afterwards. Without a target frame (*frame 0) the import alone is done,
// unless *placeIntoItem names a frame and itemList holds more than one item:
// the item is then placed into *placeIntoItem.
int16 PlaceFileInFrame(IDataBase* db, const IDFile& file, const UID* frame, const UID* placeIntoItem,
                       const UIDList& itemList, uint32 uiFlags, int16 importOption1, int16 importOption2,
                       int16 importOption3, int16 fittingKind, int16 updateLink, int32 pdfPageNumber,
                       int32 pdfCropKind, int16 pdfTransparentBackground, int16 horizontalAlignment,
                       int16 verticalAlignment);

// Locks or unlocks the frame with the host's set-lock command.
void SetFrameLocked(IDataBase* db, UID frame, bool16 locked);
// A graphic frame that shows no text: a picture frame or an empty graphic
// frame, never a text frame.
bool IsGraphicFrameWithoutText(IDataBase* db, UID item);
// Moves the content (size kept) inside the frame: 0 when done or when both
// alignments are 0, else the host's error.
int16 AlignContentInFrame(IDataBase* db, UID frame, IDataBase* contentDB, UID content, int16 horizontalAlignment,
                          int16 verticalAlignment);

// Link state codes of GetFrameContentName.
constexpr int32 kLinkInOrder = 0;
constexpr int32 kLinkOutOfDate = 1;
constexpr int32 kLinkMissing = 2;
constexpr int32 kLinkInaccessible = 3;

// The link state and the resource's name (UTF-8 Pascal string of at most 255
// bytes) of the frame's content; both outs are cleared first and may be
// null. 0 when a name was found, else 1.
int16 GetFrameContentName(IDataBase* db, UID item, int32* linkState, StringPtr name);
// Relinks the item's content to the file at `path` (UTF-8): the host's
// result (0 relinked); 0 when the link is missing or cannot be relinked to
// it; 1 without a database or hierarchy.
int32 RelinkItemToFile(IDataBase* db, UID item, const char* path);
// Updates the link of the frame's content when the host says it can: the
// host's result (0 updated); 0 when nothing was to be done; 1 without a
// database or hierarchy.
int32 UpdateFrameContentLink(IDataBase* db, UID frame);
