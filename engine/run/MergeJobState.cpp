// The merge job state (see MergeJobState.h).
#include "engine/run/MergeJobState.h"

#include <algorithm>

#include "engine/pages/ReusablePictures.h"
#include "engine/requests/SessionStatus.h"
#include "engine/run/JobLinkLists.h"
#include "engine/shell/AppPrefs.h"
#include "engine/shell/EngineGlobals.h"

namespace {

// Keeps the state of the current merge run in file-level variables and hands it out by reference
// or through small getters and setters. The functions that touch a page set look it up through
// RunPageSet, which gives null while runState is 0, so they change nothing outside a run. The
// logging functions add an entry to one typed log and then its kind and index to gErrorLogOrder,
// which lets a reader replay errors of different kinds in the order they occurred. Because that
// order holds plain indexes, ClearMergeLogs has to empty the logs and the order together.
mergeRunState gRunFlags;
VXCVMergeJob gJob;

int32 gVariablePages[kMaxVariablePages] = {0};
int32 gVariablePageCount = 0;

// The run owns both lists; the placed-item slot is the placement's.
UIDList* gPlacedItems = nullptr;
UIDList* gChangedKindItems = nullptr;

std::vector<mergeLogEntry> gTextErrorLog;
std::vector<mergeLogEntry> gOversetFrameLog;
std::vector<mergeLogEntry> gJobErrorLog;
std::vector<errorLogOrderEntry> gErrorLogOrder;
// Slot n holds list n + 1, so resource-check list 4 is gResourceCheckLists[3].
std::vector<resourceNoteRec> gResourceCheckLists[4];

// The page set of the page, or null when no run is on or the index is bad.
VXCVJobLinkEntry* RunPageSet(int32 pageIndex)
{
    if (gJob.runState == 0)
        return nullptr;
    return GetPageLinkEntry(pageIndex < 0 ? 0 : pageIndex);
}

// Only the exact value 1 turns an omit switch on; any other stored value leaves the page sets in.
bool OmitSwitchOn(int32 offset) { return GetAppPrefs().GetInt16(offset) == 1; }

void AppendLog(std::vector<mergeLogEntry>& log, int32 kind, IDataBase* db, UID uid, int32 value, const char* text,
               int32 length)
{
    AppendItemLogEntry(log, UIDRef(db, uid), value, text, length);
    // The index is taken after the entry was added, so it names that entry: a log growing from 4
    // to 5 entries gives index 4. Pushing the order first would point one entry too low.
    gErrorLogOrder.push_back({kind, int32(log.size()) - 1});
}

// The member pointer chooses which counter of the page set goes up, so text and picture errors
// share the same steps and the same log.
int16 CountAssetError(int32 VXCVJobLinkEntry::*counter, int32 pageIndex, IDataBase* db, UID uid,
                      int32 recordNumber, const char* name, int32 length, int16 status)
{
    if (status != 0)
        return status;
    VXCVJobLinkEntry* pageSet = RunPageSet(pageIndex);
    // Without a page set the name is not logged either; LogTextError is the way to log without
    // one.
    if (!pageSet)
        return 0;
    ++(pageSet->*counter);
    // The count above rises whether or not the switch is on. The OR sets only the lowest bit of
    // omitted and keeps its other bits.
    if (OmitSwitchOn(kPrefsOmitErrorPageSets))
        pageSet->omitted |= 1;
    AppendLog(gTextErrorLog, kErrorLogText, db, uid, recordNumber, name, length);
    return 0;
}

}  // namespace

mergeRunState& GetMergeRunState() { return gRunFlags; }
VXCVMergeJob& GetMergeJob() { return gJob; }

// ---- Accessors -------------------------------------------------------------------

namespace {

// Serves both directions: a getter passes the caller's pointer, a setter the address of the job
// field. It answers 1 even when a null out meant that nothing was written.
template <class T>
int16 Copy(T* out, T value)
{
    if (out)
        *out = value;
    return 1;
}

}  // namespace

int16 GetJobDocument(UIDRef* document) { return Copy(document, GetEngineRunState().jobDocument); }
int16 GetOutputDocument(UIDRef* document) { return Copy(document, gJob.outputDocument); }
int16 GetPassCount(int32* count) { return Copy(count, gJob.passCount); }
int16 GetTemplatePageCount(int32* count) { return Copy(count, gJob.templatePageCount); }
int16 GetRangeStart(int32* start) { return Copy(start, gJob.rangeStart); }
int16 GetRangeEnd(int32* end) { return Copy(end, gJob.rangeEnd); }
int16 GetRecordsPerPass(int32* count) { return Copy(count, gJob.recordsPerPass); }
int16 GetRecordSequencing(int32* kind) { return Copy(kind, gJob.sequencing); }
int16 GetSequenceBase(int32* base) { return Copy(base, gJob.sequenceBase); }
int16 GetCurrentRecord(int32* n) { return Copy(n, gJob.currentRecord + 1); }
int16 GetConsecutiveNumberBase(int32* base) { return Copy(base, gJob.sequenceBase + gJob.firstRecordIndex); }
int16 GetRecordsToProcess(int32* count) { return Copy(count, gJob.recordsToProcess); }
int16 GetRecordsProcessed(int32* count) { return Copy(count, gJob.recordsProcessed); }
int16 GetDataEndFlag(int16* flag) { return Copy(flag, gJob.dataEndReached); }
int16 GetDataEndWarning(int16* flag) { return Copy(flag, gJob.dataEndWarning); }

int16 SetPassCount(int32 count) { return Copy(&gJob.passCount, count); }
int16 SetRangeStart(int32 start) { return Copy(&gJob.rangeStart, start); }
int16 SetRangeEnd(int32 end) { return Copy(&gJob.rangeEnd, end); }
int16 SetRecordsPerPass(int32 count) { return Copy(&gJob.recordsPerPass, count); }
int16 SetRecordSequencing(int32 kind) { return Copy(&gJob.sequencing, kind); }
int16 SetRecordsProcessed(int32 count) { return Copy(&gJob.recordsProcessed, count); }
int16 SetDataEndWarning(int16 flag) { return Copy(&gJob.dataEndWarning, flag); }

int16 SetCurrentRecord(int32 n)
{
    // With recordCount 10, n = 10 stores 9, while 0 and 11 are refused. With no records selected
    // every n is refused.
    if (n < 1 || n > gJob.recordCount)
        return 0;
    gJob.currentRecord = n - 1;
    return 1;
}

// A count of 50 with 30 records selected stores 30 and still answers 1, so a caller that needs the
// real number must read it back.
int16 SetRecordsToProcess(int32 count) { return Copy(&gJob.recordsToProcess, std::min(count, gJob.recordCount)); }

int16 GetInPlacePlacementMode(int32* mode)
{
    if (!gJob.inPlaceMerge)
        return 0;
    return Copy(mode, kInPlacePlacementMode);
}

void UpdateDataEndFlag()
{
    // The flag is only raised here, never lowered, so it keeps its value across calls until
    // something else resets it. One matching page set is enough, and the scan stops there.
    for (int32 i = 0; i < GetLinkEntryCount(); ++i) {
        const VXCVJobLinkEntry* pageSet = GetJobLinkEntry(i);
        if (pageSet->used && pageSet->pastEnd) {
            gJob.dataEndReached = 1;
            return;
        }
    }
}

void SetJobErrorCode(int32 code) { gJob.jobErrorCode = code; }
int32 GetTextPassesLeft() { return gJob.textPassesLeft; }
int32 GetPageRuleCount() { return GetEngineRunState().pageRuleCount; }

// ---- Variable-page table -------------------------------------------------------

int16 AddVariablePageNumber(int32 page)
{
    int32* end = gVariablePages + gVariablePageCount;
    // The binary search needs the table sorted, and its result serves twice: as the duplicate test
    // and as the place to insert. With 2, 5, 9 held, page 7 lands on the 9, which moves up one
    // slot to make room.
    int32* at = std::lower_bound(gVariablePages, end, page);
    if (at != end && *at == page)
        return 0;
    // This has to come before the shift, which writes one slot past the last held number and would
    // leave the array when the table is full.
    if (gVariablePageCount >= kMaxVariablePages)
        return 0;
    // Copies from the back because source and target overlap; a forward copy would overwrite
    // numbers not yet moved.
    std::copy_backward(at, end, end + 1);
    *at = page;
    ++gVariablePageCount;
    return 1;
}

uint16 CountVariablePages(int32* count)
{
    if (count)
        *count = gVariablePageCount;
    // Comparing neighbours is enough because the table is sorted and has no duplicates: 3, 4, 5
    // answers 0, and 3, 5 answers kVariablePagesNotConsecutive. An empty table or a single page
    // counts as consecutive. The count is written in either case.
    for (int32 i = 1; i < gVariablePageCount; ++i) {
        if (gVariablePages[i] != gVariablePages[i - 1] + 1)
            return kVariablePagesNotConsecutive;
    }
    return 0;
}

void ClearVariablePageTable()
{
    std::fill(gVariablePages, gVariablePages + kMaxVariablePages, 0);
    gVariablePageCount = 0;
}

// ---- Run item lists ------------------------------------------------------------

void CreateRunItemLists(IDataBase* db)
{
    DisposeRunItemLists();
    gPlacedItems = new UIDList(db);
    gChangedKindItems = new UIDList(db);
    // The placement code only borrows this pointer; the list is still deleted by
    // DisposeRunItemLists.
    SetPlacedGroupPictureList(gPlacedItems);
}

void DisposeRunItemLists()
{
    // Clears the placement's slot before the delete, so that it never points to a freed list. A
    // different list set there in the meantime is left alone.
    if (GetPlacedGroupPictureList() == gPlacedItems)
        SetPlacedGroupPictureList(nullptr);
    delete gPlacedItems;
    // Resetting the pointers makes a second dispose harmless, and CreateRunItemLists relies on
    // that when it disposes first.
    gPlacedItems = nullptr;
    delete gChangedKindItems;
    gChangedKindItems = nullptr;
}

UIDList* GetChangedKindItemList() { return gChangedKindItems; }

// ---- Control frames and error bookkeeping ----------------------------------------

int16 SetLinkEntryItem(int32 pageIndex, IDataBase* db, UID uid, int16 kind, int16 status)
{
    if (status != 0)
        return status;
    VXCVJobLinkEntry* pageSet = RunPageSet(pageIndex);
    if (!pageSet)
        return 0;
    if (kind == 0)
        pageSet->firstItem = UIDRef(db, uid);
    else if (kind == 1)
        pageSet->secondItem = UIDRef(db, uid);
    return 0;
}

std::vector<mergeLogEntry>& GetTextErrorLog() { return gTextErrorLog; }
std::vector<mergeLogEntry>& GetOversetFrameLog() { return gOversetFrameLog; }
std::vector<errorLogOrderEntry>& GetErrorLogOrder() { return gErrorLogOrder; }
std::vector<mergeLogEntry>& GetJobErrorLog() { return gJobErrorLog; }

void LogJobError(const char* text, int32 length)
{
    mergeLogEntry entry;
    entry.value = -1;
    // A null or empty text still produces an entry, so the job error shows up in the log and the
    // order, only without words.
    if (text && length > 0)
        entry.text.SetFromUTF8(text, length);
    gJobErrorLog.push_back(entry);
    gErrorLogOrder.push_back({kErrorLogJob, int32(gJobErrorLog.size()) - 1});
}

void ClearMergeLogs()
{
    gTextErrorLog.clear();
    gJobErrorLog.clear();
    gOversetFrameLog.clear();
    gErrorLogOrder.clear();
    // Lists 1 to 3 keep their entries, since no kind in the error order refers to them.
    gResourceCheckLists[3].clear();
}

int16 CountLinkOversetFrame(int32 pageIndex, IDataBase* db, UID uid, int32 recordNumber, int16 status)
{
    if (status != 0)
        return status;
    VXCVJobLinkEntry* pageSet = RunPageSet(pageIndex);
    if (!pageSet)
        return 0;
    // Counting and omitting do not need an item; only the log entry further down does.
    ++pageSet->oversetFrames;
    if (OmitSwitchOn(kPrefsOmitOversetPageSets))
        pageSet->omitted |= 1;
    if (db && uid != kInvalidUID)
        AppendLog(gOversetFrameLog, kErrorLogOverset, db, uid, recordNumber, nullptr, 0);
    return 0;
}

void LogOversetFrame(IDataBase* db, UID uid, int32 recordNumber)
{
    if (gJob.runState == 0 || !db || uid == kInvalidUID)
        return;
    AppendLog(gOversetFrameLog, kErrorLogOverset, db, uid, recordNumber, nullptr, 0);
}

int16 CountLinkTextError(int32 pageIndex, IDataBase* db, UID uid, int32 recordNumber, const char* name,
                         int32 length, int16 status)
{
    return CountAssetError(&VXCVJobLinkEntry::textErrors, pageIndex, db, uid, recordNumber, name, length, status);
}

int16 CountLinkPictureError(int32 pageIndex, IDataBase* db, UID uid, int32 recordNumber, const char* name,
                            int32 length, int16 status)
{
    // Picture errors go to the text error log too, under kind kErrorLogText, so only the page
    // set's counters tell the two apart.
    return CountAssetError(&VXCVJobLinkEntry::pictureErrors, pageIndex, db, uid, recordNumber, name, length,
                           status);
}

void LogTextError(IDataBase* db, UID uid, int32 recordNumber, const char* name, int32 length)
{
    if (gJob.runState == 0)
        return;
    AppendLog(gTextErrorLog, kErrorLogText, db, uid, recordNumber, name, length);
}

void LogSessionTextError(const char* text, int32 length)
{
    // Calls AppendLog directly because LogTextError drops its text while runState is 0.
    AppendLog(gTextErrorLog, kErrorLogText, nullptr, kInvalidUID, -1, text, length);
}

// ---- resource-check lists 1-4 ------------------------------------------------------

std::vector<resourceNoteRec>* GetResourceCheckList(int32 list)
{
    return list >= 1 && list <= 4 ? &gResourceCheckLists[list - 1] : nullptr;
}
