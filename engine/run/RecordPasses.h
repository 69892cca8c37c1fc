// Record passes: the current records merged into the page sets that
// document building produced (page rules, the frame and text visitors of the
// merge, the results that need the whole pass), then the record counters of
// the job advanced. The dispatcher runs one pass per loop; an output driver
// runs the same merge through its record-range step (504). The proof, link
// report and overset report commands walk the same way with their visitors.
//
// Design notes.
//  - The counters move only for a pass that merged: one stopped by a visitor
//    or by the page rules (cancel), one whose visitors answered a negative
//    error code and one that left an engine status all leave recordsProcessed
//    and currentRecord as they were.
//  - The visitors' page range (engineRunState firstPage, lastPage) covers the
//    pages of every page set built for the pass while the visitors walk, and
//    is 0..0 again on every way out.
#pragma once

#include "engine/requests/RequestDispatcher.h"
#include "platform/mac/MacTypes.h"
#include "platform/sdk/K2Types.h"
#include "platform/sdk/UIDRef.h"

#include <optional>

class IDocument;

// The output document could not be closed.
constexpr int16 kOutputNotClosedErr = 324;

// The pass of the run's merge command. A non-zero status is answered at
// once; without a job document nothing happens and 0 is answered. *cancel is
// set when the pass asks the run to stop.
int16 MergePassByCommand(int16* cancel, int16 status);

// Merges into the document with the merge order (0 both passes, 1 text
// only, 2 frames only). merge: the pass's item lists, page range and page
// rules, and counters only for a pass that merged. *cancel is set when a
// visitor or the page rules stopped the pass; the counters then stay.
// Answers 0, or the status when it is not 0, or the engine status when the
// pass failed.
int16 MergeRecordsIntoDocument(IDataBase* db, UID document, int16 order, bool merge, bool showProgress,
                               int16* cancel, int16 status);

// A driver's count of the records its batch takes (request 504, pass 0):
// the counters move as MergeRecordsIntoDocument moves them when it does not
// merge, with no walk. Answers 0, or the status when it is not 0.
int16 CountRecordsOfPass(IDataBase* db, UID document, int16 status);

// The page rules of the pages first..last (1-based) when the rules plug-in
// is there and the page rules are on; -2000 from the rules sets *stop.
void ApplyPageRules(IDocument* document, int32 firstPage, int32 lastPage, int16* stop);

// The frame and the text walk of a merge over the visitors' page range.
// *errorCode receives a negative walk result; a visitor that cannot be made
// sets *cancel.
void MergeFramePass(IDocument* document, int16* errorCode, StringPtr errorText, bool progress, int16* cancel);
void MergeTextPass(IDocument* document, int16* errorCode, StringPtr errorText, bool progress, int16* cancel);

// The proof, link-report and overset-report passes; each answers the engine
// status (the link report -1 without a document).
int16 RunProofPass(IDataBase* db, UID document, int16 order, int16* cancel, int16 status);
int16 RunLinkReport(IDataBase* db, UID document, int16 order, int16* cancel, int16 status);
int16 RunOversetReport(IDataBase* db, UID document, int16* cancel, int16 status);

// Empties the job link lists; closes the output document the pass opened.
// A failed close tells the driver (job event -1) and answers 324.
int16 EndMergePass(int16 status);

// Request 586 (a driver's step to its next record set): p0 the document, p1
// int16* out (0). With a document the job link lists are emptied and, with
// status 0, restored from the saved copies.
int16 HandleDriverRestoreJobLists(IDataBase* db, UID document, int16* out, int16 status);
std::optional<int16> HandleNextJobPageSet(EngineRequest& request);   // 586

// The document's fonts into resource-check list 4: the fonts in use, and
// the document's font names that are missing.
void NoteDocumentFonts(IDocument* document);
