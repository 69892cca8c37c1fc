// The document walkers: they carry the visitors of VisitorBases.h over a
// document, spread by spread (document spreads, then master spreads), layer
// by layer, item by item through the group hierarchy, into the text of
// every text frame and text path with its table cells, and on to the page
// items anchored in that text. The merge run, the module requests,
// the reports and the suites choose pages, kind of pages, layers and
// visitors; the walkers decide the order, what is skipped, how a visitor
// stops a walk and how the totals for progress are counted.
//
// Design notes.
//  - Order: a parent's children from the last (front) to the first (back).
//    A story is visited once, through the first frame of its thread; its
//    table cells follow it, table by table, cell by cell in row order; then
//    the items anchored in it, in text order, each with its own story.
//  - Stopping: a non-zero visitor result ends only the remaining siblings of
//    its item (the parent's walk then answers 0); the stop flag ends the
//    whole walk. A walk never reaches a visitor result up to WalkSpread.
//  - Layers: the host's pages layer is never walked (it holds only pages);
//    hidden layers are walked only when asked. A locked layer is unlocked
//    for a walk whose visitors change the document, and locked again on
//    every way out of its walk; a walk of read-only visitors, or one that
//    only counts, leaves the layer's lock as it is.
//  - Totals: itemCount gets 1 for every frame, shape or group handed (or,
//    in a counting walk, that would be handed) to the frame visitor (of
//    anchored items only frames and shapes: an anchored group hands on its
//    frames); charCount the length of every story visited less its
//    end-of-story character.
//  - Anchored items: an item's result never ends the walk of the items
//    anchored after it; the stop flag does. A spline with text on its path
//    answers with the result of its path text's anchored items, not with
//    the visitor's result.
#pragma once

#include "engine/merge/VisitorBases.h"
#include "platform/mac/MacTypes.h"
#include "platform/sdk/K2Types.h"
#include "platform/sdk/PMString.h"
#include "platform/sdk/UIDRef.h"

class IDocument;
class IHierarchy;
class IPageList;
class ITextModel;
class TextIterator;
class WideString;
struct dbLinkRec;
struct extractionRec;

// masterMode values.
constexpr int32 kWalkDocumentPages = 0;
constexpr int32 kWalkMasterPages = 1;
constexpr int32 kWalkAllPages = 2;
constexpr int32 kWalkUsedMasterPages = 3;   // document pages, and masters that pages use

// The walk parameters that every walker passes down unchanged.
struct walkParamsRec {
    int32 firstPage = 0;   // firstPage, lastPage both 0: all pages
    int32 lastPage = 0;
    int32 masterMode = kWalkDocumentPages;
    int16 skipHiddenLayers = 1;
    int16 skipOffPageItems = 0;
    int32* itemCount = nullptr;   // may be null
    int32* charCount = nullptr;   // may be null
    int16* stop = nullptr;        // may be null
    int16 includeHiddenLayers = 0;
};

// ---- Walkers -------------------------------------------------------------------
// Either visitor may be null; with both null the walk only counts.

int32 WalkDocumentPageItems(IDocument* document, IFrameCallback* frameVisitor, IStoryCallback* storyVisitor,
                            int32 firstPage, int32 lastPage, int32 masterMode, int16 skipHiddenLayers,
                            int16 skipOffPageItems, int32* itemCount, int32* charCount, int16* stop,
                            int16 includeHiddenLayers);
int32 WalkSpread(IDocument* document, UID spread, IFrameCallback* frameVisitor, IStoryCallback* storyVisitor,
                 const walkParamsRec& params);
int32 WalkItemTree(IPageList* pages, IHierarchy* item, IFrameCallback* frameVisitor, IStoryCallback* storyVisitor,
                   const walkParamsRec& params, int16 ignoreExclusions);
// The page items anchored in the story and then in its table cells, in
// text order (start and length are not used: the whole story is walked).
int32 WalkStoryOwnedItems(ITextModel* model, int32 start, int32 length, IFrameCallback* frameVisitor,
                          IStoryCallback* storyVisitor, int32* itemCount, int32* charCount, int16* stop);
int32 VisitOwnedPageItem(IDataBase* database, UID uid, IFrameCallback* frameVisitor, IStoryCallback* storyVisitor,
                         int32* itemCount, int32* charCount, int16* stop);
// Every frame of the item's text thread, from its first frame on.
void VisitThreadedFrames(IFrameCallback* frameVisitor, const UIDRef& item, int16* stop);

// 1 when the item or anything in it is variable content: a marker item
// (wzkH), a rules tag, a marked graphic frame, or a visitor that raised the
// stop flag (1) on it, its story or its thread.
int16 VisitPageItemTree(IDataBase* database, UID uid, IFrameCallback* frameVisitor, IStoryCallback* storyVisitor,
                        int16* stop);
// An empty graphic frame whose placed file's name begins with "DDG" or
// "CHARTBOT", in any case.
bool IsMarkedGraphicFrame(IDataBase* database, UID uid);

// ---- Control frames ----------------------------------------------------------------

// The control kind of the item's control-frame record (item wzkG, an int32
// in host byte order); false when the item has none. *kind may be null.
int16 GetControlFrameKind(IDataBase* database, UID uid, int32* kind);
// Two or more control frames of one kind.
constexpr int32 kDuplicateControlFrameErr = 334;
// The message asked when the first named box lies on no page.
constexpr int32 kFirstBoxOffPageMsg = 118;
// The document's named boxes (control frames, all pages and masters): the
// last of kind 0 and of kind 1 to the outs (each may be null). False with
// named boxes off, without boxes, after error 334 (*cancel set) and when the
// first box lies off the pages (message 118: Abort sets *cancel; in a
// module-driven run it is logged and taken as Continue).
int16 FindControlFrame(IDocument* document, int16* cancel, UIDRef* kind0Frame, UIDRef* kind1Frame);
// Request 588: out becomes the document's named boxes. -1 without a list;
// 0 otherwise (out untouched when named boxes are off).
int32 HandleCollectNamedBoxes(IDocument* document, UIDList* out);
// Request 589: out becomes the items of `in` that still exist and are
// control frames of `kind` on a page whose 0-based index lies in
// [first, last]. -1 without a list; 0 otherwise (an empty out when named
// boxes are off).
int32 HandleFilterItemsByRange(const UIDList* in, int32 kind, int32 first, int32 last, UIDList* out);

// ---- One page item ----------------------------------------------------------------------
// The item and everything below it, each with a new pair of visitors (one
// undo step of the caller's sequence). The change-keys scope: 1 and 4
// everything, 2 the text and the links of text frames, 3 the links of
// graphic frames. 1 when a visitor is not ready or a text item has no story.

int32 ChangeKeysOfPageItem(IHierarchy* item, ConstStringPtr newKey, int32 scope, int32* changedCount);
int32 ProofPageItem(IHierarchy* item);
// For a text frame: every link of the frame and its text takes the key.
void ChangeKeysInFrame(IDataBase* db, UID frame, ConstStringPtr key);

// ---- Tagging requests ----------------------------------------------------------------
// Both act through the frame suite of the host's active selection. -1
// without a list; 0 without a selection (a server has none) and, for 582,
// without an extraction record name; else the suite operation's result.

// Request 582: the frames of the list get the link of MakeTagItemsLinkRecord.
int16 HandleTagItems(const UIDList* items, ConstStringPtr extractionRecord, ConstStringPtr styleRecord,
                     ConstStringPtr ruleName, const uint8* locked, const int32* recordNumber);
// Request 583: the frames of the list lose their links.
int16 HandleClearItemTags(const UIDList* items);
// The link request 582 applies: a data link (reserved 6, kind 0) with the
// names given (each cut to 31 bytes), locked from *locked (0 when null) and
// the key the decimal text of *recordNumber ("1" when null).
void MakeTagItemsLinkRecord(ConstStringPtr extractionRecord, ConstStringPtr styleRecord, ConstStringPtr ruleName,
                            const uint8* locked, const int32* recordNumber, dbLinkRec* out);

// ---- Utilities -----------------------------------------------------------------------

// The tags-displayed value of the front document's preferences; a server
// has no front document, so 0.
int16 GetFrontDocPrefsFlag();
// Appends prefix, one pad text per position the number's decimal text is
// short of `width`, the number, and suffix.
void AppendPaddedNumber(PMString& text, int32 number, const PMString& prefix, const PMString& suffix, int32 width,
                        const PMString& pad);
// The paragraph around `index`: the span between the line breaks (CR or LF)
// before and after it, its closing break included, less the story's
// closing character when it reaches the end of the story thread. Lines are
// stepped over whole where the story is composed, else one character at a
// time. Outs may be null; *start -1 and *length 0 until found. 1 when no
// story thread holds the index, else 0.
int32 GetParagraphRangeAt(ITextModel* model, int32 index, int32* start, int32* length, int32* threadStart,
                          int32* threadLength);
// Appends the characters from `from` up to `to` (not included); a character
// beyond the basic plane is appended as its surrogate pair.
void AppendTextBetween(const TextIterator& from, const TextIterator& to, WideString& text);
// A keyword link: an extraction record of type 0 with a data function, or
// one whose name IsKeywordName.
bool IsKeywordLink(const extractionRec* extraction);
// The name equals (case-sensitive) the translated name of one of the
// built-in keywords of keyword links.
bool IsKeywordName(const PMString& name);
// The label the control-box adornment draws for a PostScript insert option
// (0 to 5); empty for any other index.
PMString GetPostScriptInsertOptionName(int32 index);

// ---- Run state -------------------------------------------------------------------------
// Overwritten during every walk; the item walk sets insertedChildCount to 0
// before each child, and a visitor that inserted page items into the
// visited child's parent adds their number.
struct walkRunState {
    int32 insertedChildCount = 0;
    int16 currentLayerVisible = 1;   // of the layer being walked
};
walkRunState& GetWalkRunState();
// placedItemList: the page items the current merge run placed (the placed
// group-picture list of the run); null outside a run.
UIDList* GetPlacedItemList();
