// The small records the engine keeps on one page item or one document
// outside a merge walk, and the page-item tests that placement and preflight
// ask: the pass-through mark of a placed image (wzkL), the place options of a
// placed PDF page (wzkQ, and the older wzkM), a document's label layout
// (wzkN) and its stored preflight results (wzkO); whether an item stands
// alone (no thread, no frame around it, no colour rules), a frame's
// extraction record, an anchored item's holder; applying a master spread to
// the pages whose rules choose their parent page; recomposing a document.
// The module requests 587 and 1279, the merge run and the preflight reports
// call them.
//
// Design notes.
//  - Page-item items are read and written in the current product mode; the
//    document items wzkN and wzkO always through the document store of
//    mode 0, so that either product reads what the other stored.
//  - Place options are JSON text, compact, members in this order:
//        {"pdfImportOptions":{"version":"2","pageNumber":P,"cropTo":C,
//         "transparentBackground":T}}
//    A reader takes the members only under version "2"; a member that is
//    missing leaves the caller's value, and text that is not JSON (or has no
//    pdfImportOptions object) leaves them all. wzkM is either 4 bytes (the
//    page, int32 in host order) or the same JSON text.
//  - The label layout record is 20 bytes in host order, stored as held in
//    the preferences: int32 columns, int32 rows, int32 feed minus 1, int16
//    page ends, int16 reverse order, int16 in use, 2 bytes not used.
//  - Every change of these operations is one command sequence: a failure on
//    the way rolls back what was done before it, so a page item never keeps
//    new options without its mark, and pages never end up without a master
//    because the second of two applies failed.
#pragma once

#include <cstddef>

#include "platform/sdk/K2Types.h"
#include "platform/sdk/PMString.h"
#include "platform/sdk/UIDRef.h"

class IDocument;
class IHierarchy;
struct extractionRec;

// Page-item adornments shown as marks (the host draws them with the item).
constexpr ClassID kVXCVPassThroughAdornmentBoss = 0xE2C15;
constexpr ClassID kVXCVPdfOptionsAdornmentBoss = 0x1B9E18;

constexpr int32 kLabelLayoutRecordSize = 20;

// ---- Pass-through mark ----------------------------------------------------------

// False for an invalid reference; else whether the item holds wzkL.
bool IsPassThroughImage(IDataBase* db, UID uid);
// Marks an unmarked item (wzkL of 4 zero bytes, the pass-through adornment)
// or unmarks a marked one, in one sequence. 0 done; 1 for an invalid item
// or when a step failed (the item is then as it was).
int16 TogglePassThroughImage(IDataBase* db, UID uid);

// ---- Place options of a placed PDF page -----------------------------------------

// Page 1 and the preferences' default crop kind and transparent flag, then
// the item's options: wzkQ, else wzkM. *fromJson (each out may be null) is 1
// when JSON text was read. -1 when wzkQ is empty or, without wzkQ, wzkM is
// absent or empty; else 0.
int32 GetPlacedPdfOptions(IDataBase* db, UID uid, int32* page, int32* crop, int16* transparent, int16* fromJson);
// Reads the members of the JSON text into the values that are given.
void ParsePdfImportOptions(const char* text, size_t length, int32* page, int32* crop, int16* transparent);
void BuildPdfImportOptions(int32 page, int32 crop, int16 transparent, PMString& out);
// Stores the options with this page (a missing crop or transparent value is
// the item's present one) as wzkQ, rewrites a wzkM as the 4-byte page and
// adds the placed-PDF options mark, in one sequence; the next merge places
// the page again. 0 done; 1 for an invalid item or when a step failed (the
// item is then as it was).
int16 SetPlacedPDFPageNumber(IDataBase* db, UID uid, int32 page, const int32* crop, const int16* transparent);

// ---- Document records -----------------------------------------------------------
// A null or invalid document reference means the front document, which a
// server does not have: those calls answer 1.

// Copies the 20-byte record into `record`; 1 (record untouched) without an
// out, a document or a stored record of 20 bytes or more.
int16 GetLabelLayout(const UIDRef* document, uint8* record);
// Stores a copy of the 20 bytes; 0 when stored, else 1.
int16 SetLabelLayout(const UIDRef* document, const uint8* record);
// The text's UTF-8 bytes, without a terminating zero; 0 when stored, else 1.
int16 SetDocumentPreflightResults(const UIDRef* document, const PMString& json);
// The stored bytes read as UTF-8 into `json`; 1 (json untouched) when there
// are none.
int32 GetDocumentPreflightResults(const UIDRef* document, PMString& json);

// ---- Page-item tests ------------------------------------------------------------

// An item that placement may handle on its own: it exists, is no frame's
// content, has no frame or stroke colour rule (rule kinds 14 to 18), and,
// when it is a text frame, is threaded to no other frame.
bool IsUnthreadedPageItem(IDataBase* db, UID uid);
// The extraction record (owned by the current record definition) that the
// frame's link names, and the link's key (a Pascal string of up to 64
// characters; key may be null). 0 found; 1 otherwise, *record then null.
int32 GetFrameExtractionRecord(const UIDRef& frame, extractionRec** record, uint8* key);
// True when the item's parent holds inline or anchored items.
bool HasOwnedItemParent(const UIDRef& item);
// True when the text shown by the frame's column (the item itself when it is
// a column, else its first child) must be composed again; false without one.
bool FrameNeedsRecompose(IDataBase* db, UID uid);

// ---- Merge ----------------------------------------------------------------------

// Merges the current record into the item and everything in it, with the
// pull visitors opening the current definition's source and record: a
// frame's path text, then the frame; a column's story, then the items
// anchored in it; then the children from the last to the first. 1 when a
// visitor could not be made; else the first non-zero answer of the item or
// of a child. A visitor's stop (a failed source read, a bad tag) ends the
// walk of the remaining children.
int32 MergeIntoPageItem(IHierarchy* item);

// ---- Documents ------------------------------------------------------------------

// Bases every page whose rule applies a parent page (rule kinds 23, 24) on
// the master spread at *masterIndex (0-based): the pages lose their master
// first, then take the new one, both in one sequence, and the text is
// composed again. 1 without a document, an index, master spreads, an index
// in range or such pages; a failed apply answers its error and leaves every
// page on the master it had.
int16 ApplyMasterSpreadToPages(const UIDRef* document, const int32* masterIndex);
// Compose the document's text (the host's composition is never stale, so
// the invalidate flag asks for nothing more). Both answer 0.
int16 RecomposeDocumentByRef(IDataBase* db, UID documentUID, int16 invalidate);
int16 RecomposeDocument(IDocument* document, int16 invalidate);

class IDFile;
struct AnchoredObjectSettings;
// Before a file is placed into the frame: when a preflight run left a clone
// with this file and these PDF options for the frame, the clone takes the
// frame's place and the frame reference becomes the clone; the answer is
// true. An anchored frame gives its anchor to the clone and is deleted;
// another frame steps aside beside its page under the clone's outline, and a
// group picture's group comes over it too, listed with the run's placed
// items (*value, when given and cleared first, then 1). False, the file to
// be placed as usual, when there is no clone or it cannot be moved.
bool CheckPreflightClone(UIDRef* frame, const IDFile& file, int32 pdfPage, int32 cropTo,
                         int16 transparentBackground, int32* value);
// A frame that gets no data shows its first look again: the copy that 616
// made of it comes over it and the frame steps aside (an anchored frame
// hands it its anchor, as to a clone). 1 when it did, else 0 (nothing
// changes).
int16 RestorePreflightClone(const UIDRef& frame);
// The clone takes the anchored frame's anchor: it is placed inline at the
// frame's character, the frame is deleted with its own, and the clone's
// holder takes the frame's anchor settings. 1 for an invalid reference, a
// frame that is not anchored or a failed insertion (nothing changes); else
// the deletion's result.
int16 ReplaceAnchoredItemWithClone(const UIDRef& frame, const UIDRef& clone);
// Inserts U+FFFC at *textIndex of the story and makes the item its inline
// object. 0; the first failing command's error; 1 without the interfaces.
int32 InsertItemAsInline(const UIDRef& story, int32* textIndex, const UIDRef& item);
// Gives the item's holder these anchor settings. 0; 1 when the item is not
// anchored or the command failed.
int16 CopyAnchorSettings(IDataBase* db, UID uid, const AnchoredObjectSettings& settings);

// Most clone lists a document's stored preflight results may have lost
// their frames to and still be used.
constexpr int32 kMaxStalePreflightObjects = 6;
// Before stored preflight results are used again: the document's frames
// whose links take an asset (all pages and masters, hidden layers only when
// the job has page rules) must each have their clone list. Lists of frames
// no longer among them are stale: up to kMaxStalePreflightObjects are
// removed (*changed, may be null, set) and the answer is 0; more, or a
// frame without a list, answers 1 and removes nothing. 1 without a
// document; a walk error is answered as it is.
int32 ReconcilePreflightObjects(const UIDRef* document, int16* changed);
