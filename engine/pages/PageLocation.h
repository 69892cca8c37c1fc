// Where a page item lies: on which page (index and printed name), in which
// spread and at which place in it, in which document, whether on a master
// page. Read-only look-ups on any open document; the record fetch, reports,
// keywords, rules and the output drivers call them.
//
// Page and spread indexes are 0-based positions in the document's page and
// spread lists, -1 when not found.
#pragma once

#include "platform/sdk/K2Types.h"
#include "platform/sdk/PMRect.h"
#include "platform/sdk/UIDRef.h"

class IDocument;

// The page that holds the item (an item on the pasteboard: page and spread
// -1, the document's name still given). Every out may be null; the names
// are Str255 buffers.
void GetItemPageInfo(IDataBase* db, UID item, int32* pageIndex, int32* spreadIndex, StringPtr pageName,
                     StringPtr documentName, int16 option1, int16 option2, int16 option3, int16* masterFlag);
// The same for a known page.
void GetPageInfo(IDataBase* db, UID page, int32* pageIndex, int32* spreadIndex, StringPtr pageName,
                 StringPtr documentName, int16 option1, int16 option2, int16 option3, int16* masterFlag);
// The item's owner: its page, or its spread when it lies on the pasteboard;
// kInvalidUID without a database or hierarchy.
UID GetItemPageUID(IDataBase* db, UID item);
// The spread that holds the page of that index; *spreadIndex -1 when none.
bool FindSpreadOfPage(IDocument* document, int32 pageIndex, int32* spreadIndex);
// Spread index and position of the page within it; the position is written
// only when found.
bool GetPagePositionInSpread(IDocument* document, int32 pageIndex, int32* spreadIndex, int32* position);
// True when the item's parent is a frame (the item is a frame's content).
bool IsFrameContentItem(IDataBase* db, UID item);

// The item's path bounds under its inner-to-pasteboard matrix; *bounds is
// untouched without a database or geometry.
void GetItemBoundsInPasteboard(IDataBase* db, UID item, PMRect* bounds);
// Maps `inner` (the item's inner coordinates): kind 1 unchanged, 2 into the
// inner coordinates of the page that holds the item, 3 into spread and 4
// into pasteboard coordinates. 0 when done (kind 0: at once, nothing
// written), 1 on failure. The single-value outs may be null.
int16 GetItemBoundsByKind(int16 kind, IDataBase* db, UID item, PMRect* out, PMReal* left, PMReal* right,
                          PMRect inner, PMReal* top, PMReal* bottom);
// For an item beside the pages of its spread: the page index of the
// spread's nearest page and the translated name of the pasteboard side
// (Str255); -1 otherwise.
int32 GetPasteboardSideName(IDataBase* db, UID item, StringPtr name);
