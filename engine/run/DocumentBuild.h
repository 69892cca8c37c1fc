// Document building: the job document's template pages duplicated page set
// by page set, each page recorded in the job link index, and a saved copy of
// the link lists that later passes, which start again from a fresh copy of
// the document, restore. The dispatcher's passes and an output driver's
// merge-document step (573) both build through here; the document scan that
// tells a run what the job document's links need is here too.
//
// Design notes.
//  - The index and the pages move together: every index entry stands for a
//    page of the document, in page order. A page set that cannot be
//    duplicated ends the build with kPageSetNotBuiltErr before its entry is
//    appended, so the index never names pages that do not exist.
//  - pagesBuilt counts the pages accounted for. The first page set is the
//    template's own pages, counted without duplication; a duplicated spread
//    of several pages is counted one page per call, so its later pages are
//    never duplicated again.
//  - Timed building bounds a run whose building slows down: from the sixth
//    page set on, a running mean of the set times above 1.2 times the
//    baseline (the mean of the first five) counts as slow, and the 10th
//    slow set ends the build with passCount cut to the sets built.
#pragma once

#include "platform/sdk/K2Types.h"
#include "platform/sdk/PMString.h"
#include "platform/sdk/UIDRef.h"

class IDocument;

// A spread of the template could not be duplicated.
constexpr int16 kPageSetNotBuiltErr = 307;

// ---- The document scan -------------------------------------------------------------

// What the last scan of a document's links found.
struct documentLinkScan {
    int32 totalLinks = 0;
    int32 frameLinks = 0;
    int32 textLinks = 0;
    // Shared by the frame and the text visitors.
    int16 consecutiveNumberFlag = 0;
    int16 barCodeFlag = 0;
    int16 montageFlag = 0;
    int32 articleLinkCount = 0;
    int32 moveToLayerCount = 0;
    PMString read2DBarcodeRecordName;
    int16 nestedFrameFlag = 0;
    int16 graphicRuleFlag = 0;
    int16 unresolvedItemFlag = 0;
    // Picture links on hidden layers: the passes then walk hidden layers too.
    int32 hiddenPictureLinkCount = 0;
    int32 textArticleLinkCount = 0;
    // Frames of linked stories with action frames: their text needs a
    // second text pass.
    int32 actionFrameCount = 0;
    int32 textrimFrameCount = 0;
};
documentLinkScan& GetDocumentLinkScan();

// Empties the scan, the variable-page table and the scan text, sets the
// records per document to 1, then walks the document's frame links and its
// text links; the records per document end as the highest key number found.
// 1 when the document cannot be had; else the first non-zero walk status
// (1 also when no record definition is in use).
int32 ScanDocumentLinks(IDataBase* db, UID document);
// The two walks of the scan, each over all spreads, hidden layers included:
// frame links of frames that are not text frames, and the text links with
// the frame links of text frames. Answer the walker's status (the visitor's
// when it is not ready); *highestKeyNumber is raised, never lowered.
int32 CollectFrameLinkParams(IDocument* document, documentLinkScan* scan, int32* highestKeyNumber);
int32 CollectTextLinkParams(IDocument* document, documentLinkScan* scan, int32* highestKeyNumber);

// ---- Building ----------------------------------------------------------------------

// Each takes the status last and answers it at once when it is not 0.

// The job link lists for the next pass: reset to the open job document, or
// (for a driver job without one) restored with the output document opened
// from the working copy, else reset to the reopened source document.
int16 RestoreOrResetJobLists(int16 status);
// The lists, then the build of the job document, then (once) the working
// copy and the snapshot of the lists.
int16 PrepareMergePass(bool removeMergedGroupPictures, int16 status);
// Builds page sets until the job link list holds passCount of them. No
// document: 0, nothing built.
int16 BuildDocument(IDataBase* db, UID document, bool timed, bool showProgress, bool copySections,
                    bool removeMergedMontages, bool preparePages, int16 status);
// Accounts for the next template page: the template's own pages are
// counted, the others duplicated with their spread (and, with copySections
// and settings byte 8890 on, the template's sections started again on the
// copy). kPageSetNotBuiltErr when the spread cannot be duplicated.
int16 BuildPageSet(IDocument* document, bool copySections, int16 status);
// A new page set at the end of the job link list, with a records-used slot
// per variable page; 306 when the list cannot grow.
int16 AddJobLinkEntry(int16 status);
// Room for one more page in the job link index; 305 when it cannot grow.
int16 GrowJobLinkIndex(int16 status);

// Copies the job link lists and their counts into the saved copies, and
// back.
int16 SnapshotJobLists(int16 status);
int16 RestoreJobLists(int16 status);
// Empties the job link lists for the document: with one, the template page
// count becomes its page count.
int16 ResetJobLists(IDataBase* db, UID document, int16 status);
int16 ClearJobLists(int16 status);

// Runs the host's preparation command on the document (composes it).
ErrorCode RunDocumentCommand1319(IDataBase* db, UID document);

// Turns the smart tags of the document's stories into links; the walker's
// status.
int32 ConvertDocumentSmartTags(const UIDRef& document);
// Prepares the text frames and stories of the document for reusable output
// (not for a frames-only merge order), then updates the document.
void OptimizeDocument(IDataBase* db, UID document);
