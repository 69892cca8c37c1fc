// The work of the job machine's states (see DriverJobSteps.h).
#include "drivers/framework/DriverJobSteps.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>

#include "common/HostStrings.h"
#include "common/StringHelpers.h"
#include "drivers/framework/DriverDialogs.h"
#include "drivers/framework/DriverFolders.h"
#include "drivers/framework/DriverIdentity.h"
#include "drivers/framework/DriverImposition.h"
#include "drivers/framework/DriverJob.h"
#include "drivers/framework/DriverPaths.h"
#include "drivers/framework/DriverReport.h"
#include "drivers/framework/DriverRequests.h"
#include "drivers/framework/DriverSettings.h"
#include "drivers/framework/DriverStrings.h"
#include "drivers/framework/OutputCommands.h"
#include "platform/mac/MacMemory.h"
#include "platform/sdk/CmdUtils.h"
#include "platform/sdk/HostIDs.h"
#include "platform/sdk/IDataBase.h"
#include "platform/sdk/IDFile.h"
#include "platform/sdk/IPageList.h"
#include "platform/sdk/InterfacePtr.h"
#include "platform/sdk/PMString.h"

namespace {

// Bits of an entry in batchPageFlags, tested as masks because both may be set on one page.
// CollectBatchPages looks at the deleted bit first, so a page with both bits gives no warning
// line.
constexpr int32 kFlagOmitted = 1;
constexpr int32 kFlagDeleted = 2;

OutputJobState& Job() { return GetOutputJob(); }
const DriverOperations& Ops() { return kDriverIdentity.operations; }

int32 PageSetMode() { return GetDriverSettings().Int32(kSetPageSetMode); }
int32 PdfByte(int32 offset) { return GetDriverSettings().Byte(kFamilyC.current + offset); }

// A null block counts as empty, and bytes beyond the last whole int32 are ignored: a block of 10
// bytes holds 2 entries.
int32 BlockCount(Ptr block) { return block ? int32(GetPtrSize(block) / Size(sizeof(int32))) : 0; }
// Does no range check of its own: i must lie below BlockCount of the same block, which also rules
// out a null block. The bytes are copied out, so the block needs no int32 alignment.
int32 BlockAt(Ptr block, int32 i)
{
    int32 v = 0;
    std::memcpy(&v, block + size_t(i) * sizeof v, sizeof v);
    return v;
}

// Clears the pointer as well, so that a second release of the same field does nothing.
// ReleaseBatchPages and ReleaseJobBlocks both release the page blocks and rely on this.
void DisposeBlock(Ptr* block)
{
    if (*block) {
        DisposePtr(*block);
        *block = nullptr;
    }
}

void DisposeList(Handle* list)
{
    if (*list) {
        DisposeHandle(*list);
        *list = nullptr;
    }
}

// The job's files, errors and warnings lists, empty.
void NewJobLists()
{
    // The old lists go first, since a job stopped at set-up or an earlier job may have left some;
    // overwriting the handles would leak them.
    OutputJobState& job = Job();
    DisposeList(&job.filesList);
    DisposeList(&job.errorsList);
    DisposeList(&job.warningsList);
    job.filesList = NewHandle(0);
    job.errorsList = NewHandle(0);
    job.warningsList = NewHandle(0);
}

void DriverMessageAlert(int32 n)
{
    Str255 text;
    GetTranslatedPStr(MessageKey(n).c_str(), text);
    ShowDriverAlert(text, kAlertOK);
}

constexpr int32 kMessageBadJobName = 20;
constexpr int32 kMessageJobNameTooLong = 35;
constexpr int32 kMessageFolderNotWritable = 62;
constexpr int32 kOutputNameLimit = 128;

void Progress(int32 message)
{
    OutputJobState& job = Job();
    // Whole percent, rounded down: 3 of 8 records show 37. The test keeps a job with no records
    // from dividing by zero.
    const int32 percent = job.recordsTotal ? job.recordsDone * 100 / job.recordsTotal : 0;
    ShowJobProgress(0, MessageKey(message).c_str(), percent, 0, job.showProgress, 0, &job.jobCancelled, 0);
}

// Mode 3: the records split into ranges of n page sets.
void BuildPageSetRanges(int32 n)
{
    // Each range is a pair of first record and end, the end not included. With one record per set,
    // records 1 to 11 and n = 4, r starts at 10 and the ranges become 1-5, 5-9 and 9-11, the last
    // one short.
    OutputJobState& job = Job();
    job.pageSetRanges.clear();
    job.pageSetRanges.reserve(4);
    job.pageSetRangeCursor = 0;
    const int32 perSet = std::max(job.recordsPerSet, 1);
    int32 r = (job.rangeEndRecord - job.currentRecord) * perSet;
    for (int32 i = 0; r > 0; ++i) {
        const int32 start = job.currentRecord + n * perSet * i;
        const int32 k = std::min(r / perSet, n);
        // With n at 1 or more, k is at least 1 while r is above 0. A smaller n would leave r
        // undiminished and the loop without an end.
        if (k <= 0)
            break;
        job.pageSetRanges.emplace_back(start, start + k);
        r -= k * perSet;
    }
    // Equal ends make NextPageSet see a used-up range at its first call, so it fetches the first
    // entry of pageSetRanges by itself.
    job.currentRecord = 0;
    job.rangeEndRecord = 0;
}

// A bus-driven job takes the folder of its options, else the main plug-in's temporary folder;
// another job keeps a folder it already has, else takes that of the document's file. The folder
// may stay null, which SetUpPDFJob later turns into a stopped job. Folders found here get a
// closing slash, because the job name is appended to them directly.
void ChooseJobFolder()
{
    OutputJobState& job = Job();
    const DriverJobOptions& options = GetJobOptions();
    if (job.busDriven) {
        if (options.outputFolder[0]) {
            SetHeapPath(&job.outputFolder, options.outputFolder);
            return;
        }
        FreeHeapPath(&job.outputFolder);
        Ptr temp = nullptr;
        if (RequestTempFilesPath(&temp) == 0 && temp) {
            // The length is bounded by the size of the block, so a text without a closing zero is
            // not read past its end.
            const std::string folder(temp, strnlen(temp, size_t(GetPtrSize(temp))));
            if (!folder.empty())
                SetHeapPath(&job.outputFolder, (folder.back() == '/' ? folder : folder + "/").c_str());
        }
        if (temp)
            DisposePtr(temp);
    } else if (!job.outputFolder && job.jobDocument.db) {
        if (const IDFile* file = job.jobDocument.db->GetSysFile()) {
            const std::string parent = std::filesystem::path(file->GetPath()).parent_path().string();
            if (!parent.empty())
                SetHeapPath(&job.outputFolder, (parent + "/").c_str());
        }
    }
}

}  // namespace

// ---- Job start -----------------------------------------------------------------------------

int32 GetJobDocumentPageCount()
{
    // Zero stands for no document or no page list as well as for no pages. StartJob then ends the
    // job without saving or reporting anything.
    const OutputJobState& job = Job();
    if (!job.jobDocument.db)
        return 0;
    InterfacePtr<IPageList> pages(job.jobDocument, IID_IPAGELIST);
    return pages ? pages->GetPageCount() : 0;
}

void GetJobBaseName(StringPtr out)
{
    // Emptied first, so each early return below leaves a valid empty name. The buffer must be a
    // full Str255, as the last call passes that size.
    out[0] = 0;
    const OutputJobState& job = Job();
    const DriverJobOptions& options = GetJobOptions();
    if (job.busDriven && options.baseJobName[0]) {
        PStrCopy(out, options.baseJobName);
        return;
    }
    if (!job.jobDocument.db)
        return;
    const IDFile* file = job.jobDocument.db->GetSysFile();
    if (!file || file->GetPath().empty())
        return;
    // Only the last extension is dropped: "/jobs/Card.v2.indd" gives "Card.v2".
    const std::string stem = std::filesystem::path(file->GetPath()).stem().string();
    PMStringToUTF8PStringWhole(PMString::FromUTF8(stem), out, sizeof(Str255));
}

// Leaves the state at StartJob, or sets jobCancelled and leaves the state as it is. In the second
// case RunState still goes on once, and StepJobStateMachine turns the job to state 43 before
// anything else runs.
void SetUpJobStep()
{
    OutputJobState& job = Job();
    if (JobShowsDialogs()) {
        // An attended job is set up in the driver's dialog, once: a step that
        // finds the dialog shown leaves the state as it is.
        if (job.setUpDialogShown)
            return;
        // Set before the dialog opens, so a step that comes in while it is still up returns at the
        // check above instead of opening a second one.
        job.setUpDialogShown = 1;
        const DriverDialogIDs& ids = kDriverIdentity.setUpDialog;
        IDialog::Result answer = IDialog::kNotAnswered;
        if (!OpenDriverDialog(ids.dialogClass, ids.switcherWidget, ids.dialogService, ids.firstPanel, 1, &answer)) {
            ReportJobError("The driver's set-up dialog could not be opened.");
            job.jobCancelled = 1;
            return;
        }
        // Confirmed: the job goes on with the settings as the dialog left them.
        if (answer != IDialog::kOK) {
            job.jobCancelled = 1;
            return;
        }
    }
    GetJobBaseName(job.jobName);
    DriverSettings& s = GetDriverSettings();
    // Ranges are not built for sequencing 1 or 4, so the subset mode gives way to all page sets in
    // one file. This comes before the save, so the stored settings and the switch in StartJob
    // agree.
    if (s.Int32(kSetPageSetMode) == kPageSetModeSubset && (job.recordSequencing == 1 || job.recordSequencing == 4))
        s.SetInt32(kSetPageSetMode, kPageSetModeAll);
    SaveDriverSettings();
    job.jobState = kDriverStateStartJob;
    // Runs with the next state already stored. If it sets jobCancelled, the machine takes the
    // cancel path at its next turn and StartJob does not run.
    PrepareImposition(job.jobName);
}

void StopJobAtSetUp(const char* reason)
{
    OutputJobState& job = Job();
    // StartJob has not run: the report's lists, times and records are this
    // job's from here.
    NewJobLists();
    job.outputFilesWritten = 0;
    job.jobFirstRecord = job.currentRecord;
    job.jobEndRecord = job.rangeEndRecord;
    job.reportStartStamp = job.reportEndStamp = GetDriverSeconds();
    // Comes last, after the fresh lists are in place: a reason written earlier would be thrown
    // away with the old lists.
    RefuseJob(reason);
}

// Leaves jobState alone. The caller has to return by itself; StartJob or the next turn of the
// machine reads jobCancelled and chooses the cancel state.
void RefuseJob(const char* reason)
{
    ReportJobError(reason);
    RequestAddSessionError(kSessionErrorCancelled, reason);
    Job().jobCancelled = 1;
}

// Like RefuseJob, but for a translated message whose caret places are filled from p0 and p1. It
// writes to errorsList directly instead of through ReportJobError, as the alert has already logged
// the text.
void StopJobWithMessage(int32 n, ConstStringPtr p0, ConstStringPtr p1)
{
    Str255 text, out;
    GetTranslatedPStr(MessageKey(n).c_str(), text);
    ReplaceCaretParams(text, out, p0, p1);
    // The alert puts its text into the log; the report and the session get it too.
    ShowDriverAlert(out, kAlertOK);
    // A Pascal string keeps its length in byte 0 and its text from byte 1, with no closing zero to
    // rely on, so the length is passed along.
    const std::string reason(reinterpret_cast<const char*>(out + 1), out[0]);
    OutputJobState& job = Job();
    AppendReportLine(job.errorsList, reason.c_str());
    RequestAddSessionError(kSessionErrorCancelled, reason.c_str());
    job.jobCancelled = 1;
}

void StopJobForFolder(const char* folder, int16 code)
{
    Str255 f, n;
    CStrToPStr(f, folder ? folder : "");
    CStrToPStr(n, std::to_string(code).c_str());
    StopJobWithMessage(kMessageFolderNotWritable, f, n);
}

void TakeChosenOutputPath(const std::string& proposed, const std::string& chosen)
{
    // Unchanged, the job keeps its folder and name as they are: a script's
    // name may hold a separator or "..", which is no folder of its own (the
    // host hands the path back in its normal form).
    if (IDFile(chosen).GetPath() != IDFile(proposed).GetPath())
        TakeOutputPath(chosen);
}

// A null dialog means the standard save dialog. A false result has already set jobCancelled but
// added no error line, since the user's own cancel needs no reason in the report.
bool ConfirmOutputPath(std::string* path, bool (*dialog)(std::string* path))
{
    OutputJobState& job = Job();
    // Copied before the dialog runs, because the dialog writes its answer into the same string and
    // the two have to be compared afterwards.
    const std::string proposed = *path;
    if (!(dialog ? dialog(path) : ShowSavePDFDialog(path))) {
        job.jobCancelled = 1;
        return false;
    }
    TakeChosenOutputPath(proposed, *path);
    return true;
}

// Run it after the save dialog, which may have given the job another name. On false the job is
// already stopped and the user told; the caller only has to return.
bool CheckJobName()
{
    OutputJobState& job = Job();
    // The name becomes a file name in the output folder: what a file name
    // cannot hold, or what would lead out of the folder, is made safe first.
    SanitizeJobName(job.jobName);
    Str255 bad;
    if (!IsValidJobName(job.jobName, bad)) {
        // The same text fills both places, so the message reads right whichever of them a
        // translation uses.
        StopJobWithMessage(kMessageBadJobName, bad, bad);
        return false;
    }
    int32 allowed = 0;
    // rangeEndRecord is not itself part of the job, so the last record is one below it. When the
    // name is too long, allowed comes back for the message.
    if (!CheckOutputNameLength(job.jobName, job.rangeEndRecord - 1, kOutputNameLimit, &allowed)) {
        Str255 n;
        CStrToPStr(n, std::to_string(allowed).c_str());
        StopJobWithMessage(kMessageJobNameTooLong, n, n);
        return false;
    }
    return true;
}

// The default set-up, used when the driver has no setUpJob of its own. Each early return leaves
// jobCancelled set, which is all StartJob looks at. The order matters: folder and name make the
// proposed path, the dialog may replace them, and only then are the name and the folder checked.
void SetUpPDFJob()
{
    OutputJobState& job = Job();
    DriverSettings& s = GetDriverSettings();
    const int32 b = kFamilyC.current;
    job.preflightRan = 0;
    if (s.Byte(b + kPDFCheckPreflight)) {
        job.preflightProblems = 0;
        job.preflightRan = 1;
        RequestReadPreflightResults(&job.jobCancelled, &job.preflightProblems);
        if (job.jobCancelled)
            return;
    }
    job.pdfJobValues[0] = s.Int32(b + 520);
    job.pdfJobValues[1] = s.Int32(b + 260);
    // Both conditions must hold: the switch at 1 with a mode of 1 still gives optimizerMode 0 and
    // clears kPDFKeepAllPages. The settings were saved in SetUpJobStep, so that save does not
    // contain the byte set here.
    const bool optimize = s.Byte(b + kPDFKeepPagesSwitch) == 1 && s.Int32(b + kPDFMode) >= 2;
    job.optimizerMode = optimize ? 4 : 0;
    s.SetByte(b + kPDFKeepAllPages, optimize ? 1 : 0);
    // The export settings would say whether a font box is wanted; the PDF
    // export never wants one.
    job.fontBoxWanted = 0;
    job.fontBoxPerBatch = 0;
    job.defaultExtensionPdf = 1;
    job.showProgress = s.Byte(b + kPDFHideProgress) == 0 ? 1 : 0;
    PStrCopy(job.printerName, s.PStr(b + kPDFPrinterName));
    // A zip or an intermediate file each needs a place to work in, so either one turns direct
    // writing off and the temporary folder on.
    job.writeDirectly = !s.Byte(b + kPDFZip) && !s.Byte(b + kPDFIntermediateFile);
    job.useTempFolder = !job.writeDirectly;
    // The job's PDF export style into the session's settings; its page-edge
    // offsets go with every merge request and to the optimiser.
    std::string path = std::string(job.outputFolder ? job.outputFolder : "") +
                       std::string(reinterpret_cast<const char*>(job.jobName + 1), job.jobName[0]);
    QueryPDFExportSettings(&path, job.optimizerOffsets, &job.fontBoxWanted, &job.optimizerFlag, &job.jobCancelled);
    if (job.jobCancelled) {
        RefuseJob("The PDF export settings of the job could not be read: there is no job document or no export "
                  "settings in the session.");
        return;
    }
    if (!ConfirmOutputPath(&path, nullptr))
        return;
    if (!CheckJobName())
        return;
    // 0 only when the check ran and found nothing. A check that was switched off and a check with
    // 2 problems both give 1.
    const uint8 preflightOption = job.preflightRan && !job.preflightProblems ? 0 : 1;
    const uint8 bytes[5] = {1, job.engineProgress, 0, 0, preflightOption};
    std::memcpy(job.mergedDocumentBytes, bytes, sizeof bytes);

    int16 code = 0;
    // Probed last, since the dialog may have moved the job to another folder. With no folder at
    // all the probe is skipped, and the message shows an empty name and code 0.
    if (!job.outputFolder || !ProbeFolderWritable(job.outputFolder, &code))
        StopJobForFolder(job.outputFolder, code);
}

// Resets what a job carries from step to step, then runs the driver's own set-up or the PDF one. A
// cancel raised in SetUpJobStep is not lost by the reset of the flags, because the machine looks
// at jobCancelled before it enters StartJob.
void BeginJob()
{
    OutputJobState& job = Job();
    CStrToPStr(job.versionText, kDriverIdentity.versionText);
    job.cancelHandled = job.jobCancelled = 0;
    job.outputFilesWritten = 0;
    job.reportStartStamp = job.reportEndStamp = 0;
    job.copiesRemaining = job.copiesPageSet = job.copyPageCursor = 0;
    job.copiesControlOn = 0;
    // With this at 1 and no working copy open, FinishChoice goes straight to the report, so a job
    // stopped during set-up neither closes nor restores a document.
    job.noWorkingCopySaved = 1;
    job.workingCopyOpen = 0;
    job.pagesInFile = job.goodRecordsInFile = 0;
    // The lists first: a failure to find a folder is already one of their lines.
    NewJobLists();
    // Has to come before the set-up, which builds the proposed output path from this folder.
    ChooseJobFolder();
    GetJobDocumentName();
    if (Ops().setUpJob)
        Ops().setUpJob();
    else
        SetUpPDFJob();
    // Taken after the set-up, so the time a user spends in the save dialog does not count as job
    // time. A job the set-up stopped gets its start stamp here too.
    job.fileStartTime = job.jobStartTime = job.reportStartStamp = GetDriverSeconds();
}

// Chooses between three ways on: cancel when the set-up stopped the job, the end state when the
// document has no pages, and otherwise saving the source document.
void StartJob()
{
    OutputJobState& job = Job();
    EmptyTempFilesFolder();
    BeginJob();
    // The report of a job the set-up stopped names the job's own records.
    job.jobFirstRecord = job.currentRecord;
    job.jobEndRecord = job.rangeEndRecord;
    // A set-up that stopped the job goes the cancel way, while its lists
    // still hold the reason: the report says it and the session learns it.
    int32 next = job.jobCancelled ? kDriverStateCancelJob : kDriverStateEndJob;
    if (!job.jobCancelled) {
        job.rangeStartMarker = job.batchStartMarker = job.currentRecord;
        // Counted here because BuildPageSetRanges sets both ends to 0 further down. The end is not
        // included: records 1 to 11 make 10.
        job.recordsTotal = job.rangeEndRecord - job.currentRecord;
        job.recordsDone = job.batchPageSetsOutput = job.pageSetsInFile = job.pageIndexInFile = 0;
        job.omittedPagesInFile = job.listEntriesDone = job.totalBatchPages = job.batchCursor = 0;
        job.pageSetsDone = 0;
        job.pageSetRanges.clear();
        job.pageSetRangeCursor = 0;
        job.pagesPerRecord = GetJobDocumentPageCount();
        if (job.pagesPerRecord != 0) {
            // A count below 1 is never stored; an old file could still hold one.
            const int32 n = std::max(GetDriverSettings().Int32(kSetPageSetCount), 1);
            switch (PageSetMode()) {
            case kPageSetModeSpecify:
            case kPageSetModePerRecord:
                job.pageSetsPerFile = n;
                break;
            case kPageSetModeSubset:
                job.pageSetsPerFile = n;
                BuildPageSetRanges(n);
                break;
            default:
                // The remaining modes put all page sets into one file.
                job.pageSetsPerFile = job.pageSetCount;
                break;
            }
            // pageSetCount comes from the job block and may be 0, which would make the division
            // below fail.
            job.pageSetsPerFile = std::max(job.pageSetsPerFile, 1);
            job.fileNumber = 1;
            // Rounds up, so a last file that is only partly filled counts: 10 page sets at 4 per
            // file give 13 / 4 = 3 files.
            job.fileCount = (job.pageSetsPerFile + job.pageSetCount - 1) / job.pageSetsPerFile;
            next = kDriverStateSaveSourceDocument;
        }
    }
    job.jobState = next;
}

// ---- Optimise, page sets and batches -------------------------------------------------------------

void OptimizeDocument()
{
    OutputJobState& job = Job();
    // State 12 is stored while the request runs. A step that comes in meanwhile finds no work for
    // that state in RunState, so the optimiser is not started twice.
    job.jobState = kDriverStateOptimizing;
    job.pendingState = kDriverStateSaveWorkingCopy;
    Progress(17);
    uint8 stop = 0;
    int32 next = job.pendingState;
    // A non-zero result means the request failed and gets a message of its own; stop is set by a
    // request that did run but wants the job ended.
    if (RequestOptimizeDocument(&stop) != 0) {
        // The script reads why, not only the log: a missing optimiser is
        // otherwise a cancel without a cause.
        StopJobWithMessage(47);
        next = kDriverStateCancelJob;
    } else if (stop) {
        next = kDriverStateCancelJob;
    } else if (job.wholeDocumentFirst) {
        // Only a job that builds the whole document first does so here; for the others
        // MergeRecordBatch builds it anew with each batch. The preflight objects are cloned only
        // after a check that found no problems.
        if (RequestBuildMergedDocument(job.pageSetCount) != 0) {
            next = kDriverStateCancelJob;
        } else if (job.preflightRan && !job.preflightProblems) {
            RequestClonePreflightObjects(&job.jobCancelled);
            if (job.jobCancelled)
                next = kDriverStateCancelJob;
        }
    }
    job.jobState = next;
}

// False means that no range is left, which is also the answer in the modes that build no ranges;
// NextPageSet then ends the job.
bool EnterNextPageSetRange()
{
    OutputJobState& job = Job();
    if (job.pageSetRangeCursor >= job.pageSetRanges.size())
        return false;
    const auto [first, end] = job.pageSetRanges[job.pageSetRangeCursor++];
    job.currentRecord = first;
    job.rangeEndRecord = end;
    job.batchStartMarker = job.rangeStartMarker = first;
    // For the range 5-9 with one record per set and a rangeLastIndex of 9, the counters become 4
    // and min(1 * 4 + 5 - 1, 9) = 8.
    RequestSetJobCounters(first - 1, std::min(job.recordsPerSet * (end - first) + first - 1, job.rangeLastIndex));
    return true;
}

// Entered before the first batch and again after each one. A rolled-back batch sends no close
// request, so its working copy can still be open and merging goes on at once; a closed copy is
// opened again first.
void NextPageSet()
{
    OutputJobState& job = Job();
    // A test for equality, so currentRecord has to land exactly on the end of the range; a merge
    // that overshot it would not be noticed here.
    const bool usedUp = job.currentRecord == job.rangeEndRecord;
    const int32 open = job.workingCopyOpen ? kDriverStateMergeBatch : kDriverStateOpenForBatch;
    int32 next = open;
    if (usedUp && !EnterNextPageSetRange())
        next = kDriverStateJobDone;
    job.percentComplete = job.recordsTotal ? job.recordsDone * 100 / job.recordsTotal : 0;
    if (job.recordsDone == 0 || usedUp)
        Progress(usedUp ? 18 : 17);
    job.jobState = next;
}

void MergeRecordBatch()
{
    OutputJobState& job = Job();
    // Holds the changes of the batch together until EndCommandSequenceStep. The failing exits
    // below leave it open on purpose: state 37 ends it when the working copy is closed, and EndJob
    // aborts it if it is still open.
    job.openSequence = CmdUtils::BeginCommandSequence();
    if (!job.wholeDocumentFirst && RequestBuildMergedDocument(job.pageSetCount) != 0) {
        job.jobState = kDriverStateCancelJob;
        return;
    }
    int32 count = 0;
    // The first call, with 0, only supplies a count for the page range. The second, with 1,
    // supplies the number of merged records by which the job moves on.
    RequestMergeRecords(0, &count);
    int32 first = job.currentRecord, last = job.currentRecord + count - 1;
    RequestPagesOfRecordRange(&first, &last);
    ShowJobProgress(0, MessageKey(15).c_str(), 0, 0, job.showProgress, 0, &job.jobCancelled, 0);
    job.batchDocumentPages = GetJobDocumentPageCount();
    int32 built = 0;
    if (RequestMergeRecords(1, &built) != 0) {
        job.jobState = kDriverStateCancelJob;
        return;
    }
    // A batch that took no record would be taken again for ever.
    if (built <= 0) {
        ReportJobError("The main plug-in merged no record of the batch.");
        job.jobState = kDriverStateCancelJob;
        return;
    }
    // Moves by what was really merged, not by the count asked for earlier: from record 1, a batch
    // of 5 leaves currentRecord at 6.
    job.currentRecord += built;
    job.recordsDone += built;
    job.batchCursor = 0;
    job.jobState = job.fontBoxPerBatch && job.fontBoxWanted ? kDriverStateBuildBatchFontBox
                                                            : kDriverStateCollectBatchResults;
}

void CollectBatchResults()
{
    OutputJobState& job = Job();
    CollectBatchResults(&job.jobState, &job.pendingState, kDriverStateOutputPages, kDriverStateFinishBatch,
                        kDriverStateCancelJob);
}

// Takes as many entries of the record list as still fit into the current file, counts them as
// printed or omitted, and fetches their pages. The states come in as arguments, so a caller with
// states of its own can use it too. On failure it sets only the failed state and changes no
// counts.
void CollectBatchResults(int32* state, int32* pending, int32 next, int32 afterPages, int32 failed)
{
    OutputJobState& job = Job();
    int32 entries = 0, taken = 0, pageSets = 0;
    // Asks for no more than the room left in the file: with 4 page sets per file and 1 already in
    // it, at most 3.
    if (RequestRecordListCounts(job.batchCursor, job.pageSetsPerFile - job.pageSetsInFile, &entries, &taken,
                                &pageSets) != 0) {
        // Without the record list nothing of the batch can be output.
        ReportJobError("The main plug-in has no record list for the batch.");
        *state = failed;
        return;
    }
    job.recordListCount = entries;
    job.batchEntryCount = taken;
    job.batchPageSets = pageSets;
    if (PageSetMode() == kPageSetModeAdjust)
        job.pageSetsPerFile = std::max(job.recordListCount, 1);
    for (int32 i = job.batchCursor; i < job.batchCursor + taken; ++i) {
        uint8 skipped = 0;
        int32 v[6] = {0, 0, 0, 0, 0, 0};
        // An entry that cannot be read is passed over and counts neither as printed nor as
        // omitted.
        if (RequestRecordListEntry(i, &skipped, v) != 0)
            continue;
        RequestPagesOfRecordRange(&v[0], &v[1]);
        const bool faulty = v[2] != 0 || v[3] != 0 || v[5] != 0;
        // An error alone does not drop a record: it must also be marked as skipped. A faulty
        // record that was output all the same counts as good, and its pages are added.
        if (faulty && skipped) {
            ++job.pageSetsOmitted;
            RequestAddSessionError(kSessionErrorRecordSkipped);
            Str255 line;
            FormatRecordReport({skipped, v[0], v[1], v[2], v[3], v[5]}, line);
            AppendReportLine(job.errorsList, line);
        } else {
            ++job.pageSetsPrinted;
            ++job.goodRecordsInFile;
            job.pagesInFile += v[4];
        }
    }
    // With sequencing 1 an entry stands for a whole set of records. From marker 1, 3 entries of 4
    // records lead to 13, which is cut back to currentRecord if only 10 records were merged and
    // that is 11.
    const int32 step = job.recordSequencing == 1 ? job.recordsPerSet : 1;
    job.batchStartMarker = std::min(job.currentRecord, job.batchStartMarker + taken * step);
    job.batchPageSetsOutput = 0;
    *state = next;
    *pending = afterPages;
    CollectBatchPages();
}

void CollectBatchPages()
{
    OutputJobState& job = Job();
    DisposeBlock(&job.batchPagePositions);
    DisposeBlock(&job.batchPageFlags);
    RequestOutputPages(job.batchCursor, job.batchEntryCount, &job.batchPagePositions, &job.batchPageFlags);
    // The shorter block sets the limit, so neither is read past its end. If the request leaves a
    // block null, there are no pages and the loop does not run.
    const int32 pages = std::min(BlockCount(job.batchPagePositions), BlockCount(job.batchPageFlags));
    int32 keptPosition = -1;
    for (int32 i = 0; i < pages; ++i) {
        // Counts deleted and omitted pages too, so the number in a warning is the page's place in
        // the sequence before any page was dropped.
        ++job.pageIndexInFile;
        const int32 flags = BlockAt(job.batchPageFlags, i);
        if (flags & kFlagDeleted)
            continue;
        if (flags & kFlagOmitted) {
            Str255 line;
            FormatOmittedPageReport(job.pageIndexInFile, line);
            AppendReportLine(job.warningsList, line);
            ++job.omittedPagesInFile;
            ++job.pagesOmittedByRule;
            RequestAddSessionError(kSessionErrorPageOmitted);
        } else if (keptPosition < 0) {
            keptPosition = BlockAt(job.batchPagePositions, i);
        }
    }
    // The text comes from the first kept page, once at the start of a file, or for each batch when
    // every record has its own file. Otherwise the text of the file's first batch stays in place.
    if (job.pageSetsInFile == 0 || PageSetMode() == kPageSetModePerRecord) {
        DisposeBlock(&job.recordNameText);
        if (keptPosition >= 0) {
            int16 error = 0;
            if (RequestStoryRangeText(keptPosition, 0, &job.recordNameText, &error) != 0)
                DisposeBlock(&job.recordNameText);
        }
    }
    job.pageCursor = job.copyPageCursor = 0;
    ShowJobProgress(1, MessageKey(34).c_str(), 0, 0, job.engineProgress, 0, &job.exportCancelled, 0);
}

// Returns 1 when the output document has a copies table, else 0 with a single copy. The text of
// the control box is only compared with the table: a different number raises a warning and the
// table's count stands, while an empty or non-numeric text sets cancel.
int16 CheckCopiesControl(int32 pageSet, int32 page, int32* copies, uint8* cancel)
{
    *copies = 1;
    void* record = nullptr;
    if (RequestOutputDocumentRecord(&record) != 0 || !record)
        return 0;
    const int32* table = nullptr;
    // The record holds a pointer at byte 8 to a table of int32 whose first entry is the number of
    // page sets, followed by the copies of each. With the table 3, 2, 1, 5, page set 2 gets 5
    // copies; an index outside the table keeps 1.
    std::memcpy(&table, static_cast<const uint8*>(record) + 8, sizeof table);
    if (!table)
        return 0;
    if (pageSet >= 0 && pageSet < table[0])
        *copies = table[1 + pageSet];
    const OutputJobState& job = Job();
    const int32 position = page < BlockCount(job.batchPagePositions) ? BlockAt(job.batchPagePositions, page) : page;
    Ptr text = nullptr;
    int16 error = 0;
    // Without a readable text there is nothing to compare, so the count from the table is used
    // unchecked.
    if (RequestStoryRangeText(position, 1, &text, &error) != 0 || error != 0) {
        DisposeBlock(&text);
        return 1;
    }
    auto alert = [](const std::string& message) {
        Str255 p;
        CStrToPStr(p, message.c_str());
        ShowDriverAlert(p, kAlertOK);
    };
    int32 number = 0;
    if (!text || !text[0]) {
        alert(DriverKey("kCVPDCopiesControlBoxContentsError"));
        *cancel = 1;
    } else if (ParseSignedDecimal(text, int32(std::strlen(text)), &number) != 0) {
        alert(DriverKey("kCVPDCopiesControlBoxContentsNotNumberError"));
        *cancel = 1;
    } else if (number != *copies) {
        alert("Warning: Number of copies from control box (" + std::to_string(number) +
              ") does not match number of copies in page set copies array (" + std::to_string(*copies) + ")");
    }
    DisposeBlock(&text);
    return 1;
}

// Handles one page and leaves the state alone while pages remain, so the caller calls again. With
// copies, copyPageCursor runs through the pages of one record while pageCursor stays at its first
// page: 2 pages in 2 copies give the indexes 0, 1, 0, 1, and then pageCursor moves to 2.
void StepOutputPage(int32* state, int32 pending)
{
    OutputJobState& job = Job();
    const int32 pages = std::min(BlockCount(job.batchPagePositions), BlockCount(job.batchPageFlags));
    const int32 index = job.copyPageCursor + job.pageCursor;
    job.pageKept = index < pages && (BlockAt(job.batchPageFlags, index) & (kFlagOmitted | kFlagDeleted)) == 0;
    // Zero means that a new page set begins. Without a copies table the count is set to 1 and not
    // lowered below, so later pages do not ask again.
    if (job.copiesRemaining == 0)
        job.copiesControlOn =
            uint8(CheckCopiesControl(job.copiesPageSet, index, &job.copiesRemaining, &job.exportCancelled));
    int32 next = kExportPageStateStop;
    if (!job.exportCancelled) {
        if (job.copiesControlOn) {
            if (++job.copyPageCursor >= job.pagesPerRecord) {
                // Counts down only after a full pass through the record's pages, so a table entry
                // of 0 still puts the page set out once.
                if (--job.copiesRemaining <= 0) {
                    job.copiesRemaining = 0;
                    ++job.copiesPageSet;
                    job.pageCursor += job.pagesPerRecord;
                }
                job.copyPageCursor = 0;
            }
        } else {
            ++job.pageCursor;
        }
        ShowJobProgress(0, MessageKey(34).c_str(), pages ? job.pageCursor * 100 / pages : 0, 0, job.engineProgress,
                        0, &job.exportCancelled, 0);
        if (!job.exportCancelled) {
            if (job.pageCursor < pages)
                return;
            // Credited only when the last page is through; a batch cancelled halfway adds no page
            // sets to the totals.
            job.batchPageSetsOutput += job.batchPageSets;
            next = pending;
        }
    }
    *state = next;
}

// Puts out the whole batch in one call. The state is kept in a local until the loop ends, and the
// stop value, which is no state of the job machine, is turned into the cancel state.
void OutputPagesStep()
{
    OutputJobState& job = Job();
    int32 state = kDriverStateOutputPages;
    while (state == kDriverStateOutputPages)
        StepOutputPage(&state, job.pendingState);
    job.jobState = state == kExportPageStateStop ? kDriverStateCancelJob : state;
}

void ReleaseBatchPages()
{
    OutputJobState& job = Job();
    DisposeBlock(&job.batchPagePositions);
    DisposeBlock(&job.batchPageFlags);
    job.pageCursor = job.copyPageCursor = 0;
    ShowJobProgress(1, nullptr, -1, 0, job.engineProgress, 0, &job.exportCancelled, 0);
}

// Does the same counting as FinishBatch but finishes no file and changes no job state. True means
// the record list has entries left from batchCursor on; at its end the cursor returns to 0 for the
// next batch.
bool AdvanceBatchInOutput()
{
    OutputJobState& job = Job();
    ReleaseBatchPages();
    job.pageSetsInFile += job.batchPageSetsOutput;
    job.pageSetsDone += job.batchPageSetsOutput;
    job.batchCursor += job.batchEntryCount;
    if (job.batchCursor < job.recordListCount)
        return true;
    job.listEntriesDone += job.recordListCount;
    job.batchCursor = 0;
    return false;
}

void FinishBatch()
{
    OutputJobState& job = Job();
    ReleaseBatchPages();
    job.pageSetsDone += job.batchPageSetsOutput;
    job.pageSetsInFile += job.batchPageSetsOutput;
    // A file ends when it is full, or when the last entry of the last batch of the range is out.
    // With 4 per file and a list of 10, files end after 4 and 8; the other 2 end a file only if no
    // records remain, else the next batch fills it up with 2 more.
    const bool complete = job.pageSetsInFile >= job.pageSetsPerFile ||
                          (job.batchCursor + job.batchPageSetsOutput >= job.recordListCount &&
                           job.currentRecord == job.rangeEndRecord);
    if (complete) {
        FinishOutputFile();
        if (job.jobCancelled) {
            job.jobState = kDriverStateCancelJob;
            return;
        }
        job.pageSetsInFile = job.pageIndexInFile = job.omittedPagesInFile = job.goodRecordsInFile = 0;
        job.batchCursor += job.batchEntryCount;
        // The same batch still has entries for the next file, so they are collected without a new
        // merge and with the command sequence still open.
        if (job.batchCursor < job.recordListCount) {
            job.jobState = kDriverStateCollectBatchResults;
            return;
        }
    }
    job.listEntriesDone += job.recordListCount;
    job.totalBatchPages += job.batchDocumentPages;
    job.batchCursor = 0;
    // Either way the command sequence ends before the next page set: rolled back with the working
    // copy left open, or kept and followed by a close request.
    job.jobState = GetDriverSettings().Byte(kSetRollBackBatches) ? kDriverStateRollBackBatch
                                                                 : kDriverStateCloseBatchDocument;
    job.pendingState = kDriverStateNextPageSet;
}

// Settles the path, lets the driver's finishFile deliver the file, lists it for the report and
// moves the counters to the next file. The path is settled before fileNumber and the start markers
// move, so a name made here still sees the values of this file. On a missing folder it returns
// with jobCancelled set and no counter changed, so callers must check that flag.
void FinishOutputFile()
{
    OutputJobState& job = Job();
    FreeHeapPath(&job.outputPath);
    if (job.exportFilePath) {
        SetHeapPath(&job.outputPath, job.exportFilePath);
    } else if (MakeOutputFileName(&job.outputPath, 0, nullptr) != 0) {
        ReportJobError("No folder to write the output file to: the job has neither an output folder nor the "
                       "main plug-in's temporary-files folder.");
        job.jobCancelled = 1;
        return;
    }
    // finishFile gets the address of this heap string and may replace it; what it holds afterwards
    // is the path that goes into the report.
    Ptr copy = nullptr;
    if (PdfByte(kPDFZip)) {
        PMString name = PMString::FromUTF8(job.outputPath);
        ReplaceNonASCII(name);
        PMStringToHeapCStr(&copy, name);
    } else {
        SetHeapPath(&copy, job.outputPath);
    }
    if (Ops().finishFile)
        Ops().finishFile(&copy);
    // The file delivered where it was exported is no leftover for state 21
    // to delete.
    if (copy && job.exportFilePath && std::strcmp(copy, job.exportFilePath) == 0)
        FreeHeapPath(&job.exportFilePath);
    // The next file starts at the record where the entries of this one ended.
    job.rangeStartMarker = job.batchStartMarker;
    job.pagesInFile = job.goodRecordsInFile = 0;
    RequestResetJobCounter();
    // With one file per record no line is added here, and a path that finishFile cleared adds none
    // either.
    if (PageSetMode() != kPageSetModePerRecord && copy) {
        AppendFileLine(job.filesList, copy);
        ++job.outputFilesWritten;
    }
    FreeHeapPath(&job.outputPath);
    FreeHeapPath(&copy);
    ++job.fileNumber;
    job.fileStartTime = job.reportEndStamp = GetDriverSeconds();
}

// Removes the file whose export was under way; files already finished and listed stay. The three
// lists are kept as well, since the report still has to be written from them.
void CancelJob()
{
    OutputJobState& job = Job();
    DeleteFileAtHeapPath(&job.exportFilePath);
    FreeHeapPath(&job.exportFilePath);
    FreeHeapPath(&job.outputPath);
    job.reportEndStamp = GetDriverSeconds();
}

// Must come after the report, which needs the lists. outputFolder is not released here, and
// ChooseJobFolder keeps a folder it finds when the job is not bus-driven.
void ReleaseJobBlocks()
{
    OutputJobState& job = Job();
    DisposeList(&job.filesList);
    DisposeList(&job.errorsList);
    DisposeList(&job.warningsList);
    DisposeBlock(&job.fontBoxList);
    DisposeBlock(&job.recordNameText);
    DisposeBlock(&job.batchPagePositions);
    DisposeBlock(&job.batchPageFlags);
    FreeHeapPath(&job.exportFilePath);
    FreeHeapPath(&job.outputPath);
    for (Ptr& list : job.resourceLists)
        DisposeBlock(&list);
}

void EndJob()
{
    OutputJobState& job = Job();
    // Does nothing after a normal finish, when state 36 or 37 has already ended the sequence; it
    // undoes a batch that was left open.
    EndCommandSequenceStep(true);
    ReleasePrePassResult();
    ReleaseJobBlocks();
    ClearJobOptions();
    job.pageSetRanges.clear();
    job.pageSetRangeCursor = 0;
    job.copiesPageSet = 0;
}

void EndCommandSequenceStep(bool rollBack)
{
    OutputJobState& job = Job();
    // Makes the call harmless when no batch is open. With the pointer cleared below, states 36, 37
    // and 44 can each call this and a sequence is still ended only once.
    if (!job.openSequence)
        return;
    if (rollBack)
        CmdUtils::AbortCommandSequence(job.openSequence);
    else
        CmdUtils::EndCommandSequence(job.openSequence);
    job.openSequence = nullptr;
}
