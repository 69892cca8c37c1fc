// The state of the one merge run the engine carries out at a time, kept for
// the whole life of the plug-in: the run's record window and counters
// (VXCVMergeJob), the flags the merge visitors read and raise while they walk
// (mergeRunState), the table of the document's variable pages, the run's
// item lists and its error logs. The page sets and pages themselves are the
// job link lists (JobLinkLists.h).
//
// The session-open flag, the merge command code, the job document and the
// number of pages with page rules are part of the engine's run state
// (engineRunState, EngineGlobals.h) and are not repeated here.
//
// Invariants: the variable-page table is sorted ascending without
// duplicates and holds at most kMaxVariablePages numbers; the error log
// order names only entries that its logs hold.
#pragma once

#include <vector>

#include "platform/mac/MacTypes.h"
#include "platform/sdk/IDFile.h"
#include "platform/sdk/K2Types.h"
#include "platform/sdk/PMString.h"
#include "platform/sdk/UIDRef.h"

class FirstOnLinkTracker;
struct ddfRec;
struct databaseRec;

// sessionKind
constexpr int32 kSessionKindNone = 0;
constexpr int32 kSessionKindPrice = 1;
constexpr int32 kSessionKindMerge = 2;
constexpr int32 kSessionKindLineTest = 3;

// The flags of the run that the merge visitors read, and the ones they
// raise. None changes while a walk runs, except what the visitors
// themselves write: firstOnLinkCount, badLinkFound, recomposeNeeded and the
// prompt pair.
struct mergeRunState {
    int32 sessionKind = kSessionKindNone;
    // The second, first-occurrence pass of a merge: the visitors resolve the
    // links they put off through currentFirstOnTracker.
    uint8 firstOnSecondPass = 0;
    // Links put off for the first-occurrence pass, counted by the visitors.
    int32 firstOnLinkCount = 0;
    FirstOnLinkTracker* currentFirstOnTracker = nullptr;   // not owned
    // Product mode 1: a link's fields are not in the record definition.
    uint8 badLinkFound = 0;
    // The run keeps control frames in its link entries.
    uint8 usesControlFrames = 0;
    // promptOn: 1 while missing pictures, and missing text files, are asked
    // for; the frame visitor clears one when the answer is No Prompt.
    int16 picturePromptOn = 1;
    int16 articlePromptOn = 1;
    // A merged story's frame must be composed again.
    int16 recomposeNeeded = 0;
    // The document's smart tags were converted in this run: the text merge
    // then leaves line breaks around runs alone.
    uint8 smartTagsConverted = 0;
    // The proof visitors always show the key (the document uses more than
    // one key number).
    int16 proofShowsKeys = 0;
};
mergeRunState& GetMergeRunState();

// A command that waits for the run to become idle.
struct VXCVQueuedCommand {
    int32 commandCode = 0;
    int32 argument = 0;
    PMString rangeText;   // the record range of the command
};

// The record window and counters of the run.
struct VXCVMergeJob {
    int32 runState = 0;          // VXCVRunState: 0 idle, 1 requested, 2 processing, 3 finishing
    int32 templatePageCount = 0;
    int32 recordCount = 0;       // records selected for the run
    int32 sequencing = 1;        // record sequencing kind: 1, 3, 4 or 5
    int32 recordsPerPass = 1;
    int32 rangeStart = 0;        // zero-based window into the record list, end exclusive
    int32 rangeEnd = 0;
    int32 sequenceBase = 0;      // 1 when the data source counts records from one
    int32 currentRecord = 0;     // zero-based first record of the current pass
    int32 textPassesLeft = 0;
    int16 dataEncoding = 0;      // of the data source: 0 8-bit, 1 UTF-8
    // The run stays in state 2 across ticks while set (a print run while its
    // driver runs the job).
    uint8 keepProcessing = 0;
    int32 passCount = 0;
    int32 recordsToProcess = 0;
    int32 recordsProcessed = 0;
    // The working copy of a driver job and the document open for it between
    // the driver's open and close steps (invalid: none open).
    IDFile outputDocumentFile;
    uint8 outputDocumentSaved = 0;
    UIDRef outputDocument;
    // The session status block: what the print driver reports on each poll,
    // and the cancel request and display flag handed to it.
    int32 percentComplete = 0;
    int32 driverValue = 0;
    int32 jobErrorCode = 0;
    uint8 cancelRequest = 0;
    int32 driverCounters[3] = {0, 0, 0};
    // Also the idle-step switch of the status request 1206: while set, every
    // status request runs one idle step before it answers.
    uint8 displayFlag = 0;

    // ---- Run control, further fields ----
    // The run merges into the job document itself (merge current document,
    // preview).
    uint8 inPlaceMerge = 0;
    // Preview: passes do not advance currentRecord.
    uint8 holdRecord = 0;
    int32 firstRecordIndex = 0;  // first record of the range minus one, fixed for the run
    int16 dataEndReached = 0;    // a page set was both used and past the end
    int16 dataEndWarning = 0;    // the end-of-data warning is shown at the end of the run
    ddfRec* recordDefinition = nullptr;   // not owned
    databaseRec* database = nullptr;      // not owned
    // What opening the data source answers beside the database, for the
    // merge visitors.
    int16 dataSourceKind = 0;
    Str255 dataLayoutText = {0};
    int32 sessionState = 0;      // VXCVSessionState: 0 none, 1 initialised, 2 running
    int32 reportPassCount = 0;   // passes done by the link and overset reports
    uint8 snapshotTaken = 0;     // the link lists of the first build are saved
    uint8 closeOutputAfterPass = 0;
    int32 pagesBuilt = 0;        // pages the page-set builder accounted for so far
    // The counts that go with the saved copies of the link lists.
    int32 savedTemplatePageCount = 0;
    int32 savedLinkEntryCount = 0;
    int32 savedLinkIndexCount = 0;
    uint8 reportShown = 0;       // the preflight report was produced for this run
    // 1: stop after the current pass; the passes' visitors and page rules set
    // it through its address.
    int16 cancelRequested = 0;
    uint8 oversetReportShown = 0;
    int32 priceSessionState = 0; // 0 none, 1 initialised, 2 started

    // ---- Documents and files (the job document is engineRunState's) ----
    IDFile jobDocumentFile;      // remembered for the driver steps
    UIDRef priceDocument;        // of a single-document price job
    PMString preflightReportPath;
    PMString preflightAssetFolder;

    // ---- Lists ----
    std::vector<VXCVQueuedCommand> queuedCommands;        // waiting for the run to be idle
};
VXCVMergeJob& GetMergeJob();

// ---- Accessors -------------------------------------------------------------------
// For the driver requests and the keyword links. Each answers 1 (done)
// unless said otherwise; a getter skips a null out.

int16 GetJobDocument(UIDRef* document);      // engineRunState's job document
int16 GetOutputDocument(UIDRef* document);
int16 GetPassCount(int32* count);
int16 SetPassCount(int32 count);
int16 GetTemplatePageCount(int32* count);
int16 GetRangeStart(int32* start);
int16 SetRangeStart(int32 start);
int16 GetRangeEnd(int32* end);
int16 SetRangeEnd(int32 end);
int16 GetRecordsPerPass(int32* count);
int16 SetRecordsPerPass(int32 count);
int16 GetRecordSequencing(int32* kind);
int16 SetRecordSequencing(int32 kind);
int16 GetSequenceBase(int32* base);
// n counts from 1: 1 when 1 <= n <= recordCount (currentRecord = n - 1);
// else 0 and nothing changes.
int16 SetCurrentRecord(int32 n);
int16 GetCurrentRecord(int32* n);            // currentRecord + 1
int16 GetConsecutiveNumberBase(int32* base); // sequenceBase + firstRecordIndex
int16 GetRecordsToProcess(int32* count);
int16 SetRecordsToProcess(int32 count);      // capped at recordCount
int16 GetRecordsProcessed(int32* count);
int16 SetRecordsProcessed(int32 count);
int16 GetDataEndFlag(int16* flag);
int16 GetDataEndWarning(int16* flag);
int16 SetDataEndWarning(int16 flag);
// Placement mode 2 for a merge into the job document itself: then writes it
// and answers 1; else answers 0 and writes nothing.
constexpr int32 kInPlacePlacementMode = 2;
int16 GetInPlacePlacementMode(int32* mode);
// Raises dataEndReached when some page set was both used and past the end.
void UpdateDataEndFlag();

// The job's error code in the session status block (-6029 a bad tag, -1006 a
// group picture that could not be imported).
void SetJobErrorCode(int32 code);
// Extra text passes still to run: 2 in the first walk of a text pass with
// action frames, 1 in the second, else 0.
int32 GetTextPassesLeft();
// Job-document pages whose page rule has a layer action.
int32 GetPageRuleCount();

// ---- Variable-page table -------------------------------------------------------

constexpr int32 kMaxVariablePages = 2002;
constexpr uint16 kVariablePagesNotConsecutive = 0xFFFF;

// Enters the page number in order; 1 when entered, 0 when held already or the
// table is full.
int16 AddVariablePageNumber(int32 page);
// The number of pages held; answers 0 when they are consecutive (each one
// more than the one before), kVariablePagesNotConsecutive otherwise.
uint16 CountVariablePages(int32* count);
void ClearVariablePageTable();

// ---- Run item lists ------------------------------------------------------------

// placedItemList and changedKindItemList: the document merge and the price
// run make both on the job document's database at their start and drop them
// at their end. Making them drops any left from before.
void CreateRunItemLists(IDataBase* db);
void DisposeRunItemLists();
// The items whose frame kind a placement changed in this run; null outside a
// document merge or price run.
UIDList* GetChangedKindItemList();

// ---- Control frames and error bookkeeping ----------------------------------------
// The page index is the page's entry in the job link index (-1 is read as
// 0). Nothing happens while no run is on (runState 0) or for an index outside
// the job link index.

// Stores the item as the first (kind 0) or second (kind 1) control frame of
// the page set of the page; other kinds are ignored. Answers the status.
int16 SetLinkEntryItem(int32 pageIndex, IDataBase* db, UID uid, int16 kind, int16 status);

// One entry of the text error log or the overset frame log.
struct mergeLogEntry {
    UIDRef item;
    PMString objectName;
    int32 value = 0;   // the record number
    PMString text;
};
// The order of all errors of the run: kind 1 names an entry of
// resource-check list 4, kind 2 one of the overset frame log, kind 3 one of
// the text error log, kind 4 one of the job error log (an output driver's
// reason for stopping its job, no item).
constexpr int32 kErrorLogResourceNote = 1;
constexpr int32 kErrorLogOverset = 2;
constexpr int32 kErrorLogText = 3;
constexpr int32 kErrorLogJob = 4;
struct errorLogOrderEntry {
    int32 kind;
    int32 index;
};
std::vector<mergeLogEntry>& GetTextErrorLog();
std::vector<mergeLogEntry>& GetOversetFrameLog();
std::vector<errorLogOrderEntry>& GetErrorLogOrder();
std::vector<mergeLogEntry>& GetJobErrorLog();
// An output driver's reason (UTF-8, `length` bytes), kept as kind 4.
void LogJobError(const char* text, int32 length);
// Empties the four lists and resource-check list 4, whose entries the
// order names (before a run).
void ClearMergeLogs();

// A frame whose text stays overset: counted in the page set (which is
// omitted when the error settings omit page sets with overset frames) and
// logged when an item is given. Answers the status.
int16 CountLinkOversetFrame(int32 pageIndex, IDataBase* db, UID uid, int32 recordNumber, int16 status);
// The overset frame logged without counting; nothing without an item.
void LogOversetFrame(IDataBase* db, UID uid, int32 recordNumber);
// A missing text asset, or a damaged picture, of the page set: counted (the
// page set is omitted when the error settings omit page sets with text or
// picture errors) and the UTF-8 name logged. Answers the status.
int16 CountLinkTextError(int32 pageIndex, IDataBase* db, UID uid, int32 recordNumber, const char* name,
                         int32 length, int16 status);
int16 CountLinkPictureError(int32 pageIndex, IDataBase* db, UID uid, int32 recordNumber, const char* name,
                            int32 length, int16 status);
// The name logged without counting.
void LogTextError(IDataBase* db, UID uid, int32 recordNumber, const char* name, int32 length);
// A text of the session itself (no item, no record), logged whether or not
// a run is going: the cause of a refused request, read back with 1235.
void LogSessionTextError(const char* text, int32 length);

// ---- Resource-check lists 1-4 ---------------------------------------------------
// 1 pictures and linked files, 2 overset text frames, 3 missing fonts (the
// resource check, ResourceCheck.h), 4 the fonts of the pages. Filled by the resource check and the font notes of a pass; an entry added
// to list 4 is also entered in the error log order as kind 1.
struct resourceNoteRec {
    PMString text1;
    PMString text2;
    int32 value1 = 0;
    int32 value2 = 0;
};
// List 1 to 4; null for any other number.
std::vector<resourceNoteRec>* GetResourceCheckList(int32 list);
