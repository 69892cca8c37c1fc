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

#include "platform/sdk/IDFile.h"
#include "platform/sdk/K2Types.h"
#include "platform/sdk/PMString.h"
#include "platform/sdk/UIDRef.h"

class FirstOnLinkTracker;
struct databaseRec;
struct ddfRec;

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
    int16 dataEncoding = 0;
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
    uint8 displayFlag = 0;
    // ---- Build preparation: the definition and source of the run ----
    ddfRec* recordDefinition = nullptr;   // not owned
    databaseRec* database = nullptr;      // not owned
    // ---- end of build preparation ----
};
VXCVMergeJob& GetMergeJob();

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
// The order of all errors of the run: kind 2 names an entry of the overset
// frame log, kind 3 one of the text error log (kind 1, the resource check's
// list, is kept by the resource check).
constexpr int32 kErrorLogOverset = 2;
constexpr int32 kErrorLogText = 3;
struct errorLogOrderEntry {
    int32 kind;
    int32 index;
};
std::vector<mergeLogEntry>& GetTextErrorLog();
std::vector<mergeLogEntry>& GetOversetFrameLog();
std::vector<errorLogOrderEntry>& GetErrorLogOrder();
// Empties the three lists (before a run).
void ClearMergeLogs();

// A frame whose text stays overset: counted in the page set (which is
// omitted when the error settings omit page sets with overset frames) and
// logged when an item is given. Answers the status.
int16 CountLinkBoxMerge(int32 pageIndex, IDataBase* db, UID uid, int32 recordNumber, int16 status);
// The overset frame logged without counting; nothing without an item.
void LogBoxMerge(IDataBase* db, UID uid, int32 recordNumber);
// A missing text asset, or a damaged picture, of the page set: counted (the
// page set is omitted when the error settings omit page sets with text or
// picture errors) and the UTF-8 name logged. Answers the status.
int16 CountLinkTextMerge(int32 pageIndex, IDataBase* db, UID uid, int32 recordNumber, const char* name,
                         int32 length, int16 status);
int16 CountLinkPictureMerge(int32 pageIndex, IDataBase* db, UID uid, int32 recordNumber, const char* name,
                            int32 length, int16 status);
// The name logged without counting.
void LogTextMerge(IDataBase* db, UID uid, int32 recordNumber, const char* name, int32 length);
