// Record sequence and build preparation: before a run is handed to the merge
// dispatcher its records are chosen and put in order. The record list is
// filled from the range, records may be duplicated by a count held in a
// field, each page set may get a number of copies (from a copies control
// frame or from the duplication count), and the list may be re-ordered for
// cut-and-stack imposition. BeginDocumentBuild does all of it for the
// build-document command; the session start requests use the same steps.
// While the merge runs, the visitors turn page-set positions into record
// numbers with GetLinkRecordNumber and SequenceToRecordOffset.
//
// Invariants: once an operation here has filled the record list, first is 1
// and last and the job's recordCount are the list's length; -2 entries
// (blanks) appear only after BuildRecordSequence. Every failure leaves the
// job's runState as it was, so no run starts.
#pragma once

#include "engine/datasources/ValueChecks.h"
#include "engine/run/RecordList.h"
#include "platform/mac/MacTypes.h"
#include "platform/sdk/K2Types.h"
#include "platform/sdk/PMString.h"
#include "platform/sdk/UIDRef.h"

struct databaseRec;
struct ddfRec;

// ---- The run's record range and build switches (engine globals) ---------------

struct recordRangeSettings {
    int32 first = 0;               // 1-based; 0 and 0 stand for all records
    int32 last = 0;
    int32 requestedFirst = 0;      // the range the run was asked for
    int32 requestedLast = 0;
    int32 recordsPerDocument = 1;
    uint8 allRecords = 1;
    // Set by the build-document command; BeginDocumentBuild takes it.
    uint8 buildRequested = 0;
    // The rule evaluation context: 1 price session, 2 merge session or
    // build, 3 line tests.
    int16 ruleContext = 0;
};
recordRangeSettings& GetRecordRangeSettings();

// ---- Duplication and copies --------------------------------------------------------

// The duplication of a session or build: count >= 2 repeats every record,
// 0 reads each record's count from `field`; 1 (after a session init) none.
struct recordDuplication {
    int32 count = 1;
    PMString field;
    // Print with one record per document: the count became the copies of
    // each page set instead.
    uint8 asCopies = 0;
};
recordDuplication& GetRecordDuplication();

// One copies count per page set, in page-set order. Empty: one copy each.
// The sheet counters read it; request 1294 hands it to the driver that asks.
recordNumberList& GetRecordCopiesList();
// The copies of the page set: its entry in the copies list, which then
// becomes *last; past the list (or with an empty list) *last, which starts
// at 1 for a walk over the page sets.
int32 GetPageSetCopies(int32 pageSet, int32* last);

// ---- Sequencing kinds -----------------------------------------------------------------

// The merge-parameter index 0-4 as the sequencing kind {1, 3, 5, 4, 1} and
// the imposition switch {0, 0, 0, 0, 1}. Any other index answers -6081 and
// writes nothing. Either out may be null.
constexpr int16 kBadSequencingIndex = -6081;
int16 SequencingFromIndex(int32 index, int32* kind, int16* imposition);

// ---- Build preparation ---------------------------------------------------------------

// Prepares the build-document command (or a command that needs no data) and
// requests the run (runState 1). encoding: the data's text encoding, or null
// for the settings'. clearRecordList empties the record list first. Answers
// a non-zero status at once; else 0 (also when the preparation stopped with
// an alert) or the status of a failed step.
int16 BeginDocumentBuild(int16 status, const uint8* encoding, int16 clearRecordList);
// The data steps of the build once the command and its links have been
// checked: open the definition's source, check the range, translation
// tables, duplication, copies and imposition, then request the run. 1 when
// the source cannot be reopened, the open's or count's failure, 191 for a
// range outside the data, 262 for a translation table; 0 otherwise (also
// after an alert that stopped the build, with no run requested).
int16 PrepareBuildRecords(int32 command, const uint8* encoding);

// Fills the record list from the range when it is empty (first = 1, last =
// the job's recordCount = the list's length).
void FillRecordListFromRange();

// Duplicates the records of the list: count 1 does nothing; count >= 2
// repeats every entry count times; count 0 (or less) repeats each entry as
// often as its record's field reads (0 drops it). 1 without a field name,
// definition or database; a field that is no whole number alerts (the
// record as the user counts it) and answers the read's failure.
int32 ExpandRecordDuplication(ddfRec* definition, databaseRec* database, int32 count, const PMString& fieldName);

// The copies a copies control frame asks for: a frame without links gives
// its text as *number; a frame with one link (and no other text) gives the
// link's field and sequence number. False when read; true after an alert for
// a bad frame, and true without output when no frame is given.
bool ReadCopiesControlFrame(const UIDRef& frame, int32* number, PMString* fieldName, int32* position);

// Appends one copies count per page set of the range to the copies list: the
// fixed count when above 0, else the field of each page set's record at the
// link's position. 1 without a field, definition or database; a bad count
// alerts and answers the read's failure.
int32 ReadRecordCopies(ddfRec* definition, databaseRec* database, int32 sequencing, int32 fixedCopies,
                       const PMString& fieldName, int32 position);

// Re-orders the record list for cut-and-stack imposition (null: the
// settings' copy of the label layout): A across x D down cells a sheet,
// blanks (-2) padding the last sheet or the tail of the last stack, sheets
// reversed when asked. -6026 (nothing changed) when across or down is below
// 1; else 0.
constexpr int16 kBadImpositionSettings = -6026;
int16 BuildRecordSequence(const labelLayoutRec* settings);

// The label layout copy in the settings record (across, down, order, blanks
// on the last sheet, reverse).
labelLayoutRec GetPrefsLabelLayout();
void SetPrefsLabelLayout(const labelLayoutRec& layout);

// ---- Record numbers of links during the merge --------------------------------------

// The record that the links of the page (its entry in the job link index)
// merge: records per pass (1 unless the sequencing kind is 1) x the page set
// + the page set's record offset + the current record + the sequence base;
// -1 when the job link lists are missing or the index is outside the index.
int32 GetLinkRecordNumber(int32 pageIndex);
// The record offset of a link's sequence number n: kind 1 n itself; kinds
// 3-5 the page sets of the window x (n - 1) + 1; any other kind -1.
int32 SequenceToRecordOffset(int32 sequenceNumber);
// The record that the running line test chose for the extraction record; 0
// when it chose none.
int32 LookupSequenceNumber(ConstStr255Param extractionName);
