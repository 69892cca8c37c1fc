// The output job's pages: while an output driver writes a job, it reads the
// run's bookkeeping of page sets and pages (the job link lists) batch by
// batch through requests 539 to 547, and marks pages omitted (541) or to be
// deleted (579). The merge passes call the page operations below: collect
// the pages of a range of page sets, delete the pages of unused page sets
// after a build, delete the marked pages during a record pass, count the
// page items of every page.
//
// The requests read the lists while the output document is set, that is
// between the driver's open or save-working-copy step and its close step;
// without it they answer 1. Every request answers 1, and changes nothing,
// for an index out of range, a missing argument it needs or a failed
// allocation.
#pragma once

#include "platform/sdk/K2Types.h"
#include "platform/sdk/UIDRef.h"

// The flags of a page in the second block of CollectPageList.
constexpr int32 kPageOmitted = 1;      // the page's omitted-page flags are set
constexpr int32 kPageSetOmitted = 2;   // its page set is omitted
constexpr int32 kPageHasItems = 4;     // page items were counted on it

// The document of DeleteUnusedPages cannot be reached, or its pages not
// deleted.
constexpr int16 kDeleteUnusedPagesErr = 326;

// The pages of page sets [first, first + count) whose used flag is set
// (unusedFlag 0) or clear (unusedFlag 1), in page order: *pageIndexes
// receives their indexes and *pageFlags their flags, two new Memory Manager
// blocks of one int32 per page (empty when none) that the caller disposes
// of. 1 without both outs or when the blocks cannot be had, else 0.
int16 CollectPageList(int32 first, int32 count, uint16 unusedFlag, int32** pageIndexes, int32** pageFlags);

// After the page at the index was omitted: a new section at the next page
// keeps the later pages' numbers. Only when the page is not the last one and
// the next page belongs to the same page set or the settings do not renumber
// across page sets (else 1): the next page starts a section with the
// settings of the page's section and the page's own number. 1 when the
// section cannot be started.
int16 RenumberAfterOmittedPage(const UIDRef* document, int32 pageIndex);
// ORs the flags into the omitted-page flags of the job's page `pageIndex`
// and, when flags and applyNow are set, renumbers at once (the document is
// then needed). 1 for a page beyond the job's list or a missing document.
int16 MarkOutputPage(const UIDRef* document, int32 pageIndex, uint8 flags, uint8 applyNow);

// After the last pass of a build: deletes the pages of the unused page sets
// but the first, leaving pages that are omitted or whose page set is.
// Answers a non-zero status at once; else the status, or 326 when the
// document or its page list is missing or the pages cannot be deleted.
int16 DeleteUnusedPages(IDataBase* db, UID documentUID, int16 status);

// During a record pass, when the document has one page per index entry:
// deletes the pages marked by request 579, and then removes their entries
// from the job link index (the later pages move down). Nothing is removed
// when the pages cannot be deleted.
void DeleteMarkedPages(const UIDRef& document);

// Adds 1 to a page's item count in the job link index for every page item
// of the document on it; an item on no page (pasteboard, anchored in text)
// counts on every page it touches.
void CountItemsPerPage(const UIDRef& document);

// Deletes the pages from the document with the host's delete-page command;
// its result (kFailure for no pages, or for all of them).
ErrorCode DeleteDocumentPages(const UIDRef& document, const UIDList& pages);
