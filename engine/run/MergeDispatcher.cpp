// The merge dispatcher (see MergeDispatcher.h for the run states).
#include "engine/run/MergeDispatcher.h"

#include <algorithm>

#include "engine/datasources/DataSources.h"
#include "engine/datasources/Progress.h"
#include "engine/merge/GraphicPlacement.h"
#include "engine/pages/CommandSequences.h"
#include "engine/pages/ItemGeometry.h"
#include "engine/pages/MasterSpreads.h"
#include "engine/pages/OversetList.h"
#include "engine/pages/PageItemEditing.h"
#include "engine/pages/ReusableItems.h"
#include "engine/reports/LinkStatusList.h"
#include "engine/reports/PreflightAssetList.h"
#include "engine/reports/PreflightResults.h"
#include "engine/requests/BuildRequests.h"
#include "engine/requests/DriverJob.h"
#include "engine/requests/DriverSteps.h"
#include "engine/requests/DriverTable.h"
#include "engine/requests/OutputPages.h"
#include "engine/requests/RequestWrappers.h"
#include "engine/requests/SessionErrors.h"
#include "engine/run/DocumentBuild.h"
#include "engine/run/JobLinkLists.h"
#include "engine/run/KeywordLinks.h"
#include "engine/run/LineLengthTests.h"
#include "engine/run/MergeCommandNames.h"
#include "engine/run/MergeJobState.h"
#include "engine/run/PreflightRuns.h"
#include "engine/run/RecordPasses.h"
#include "engine/run/RecordSequence.h"
#include "engine/shell/Alerts.h"
#include "engine/shell/AppPrefs.h"
#include "engine/shell/EngineGlobals.h"
#include "engine/shell/EngineScripts.h"
#include "engine/shell/EngineState.h"
#include "engine/shell/PluginDialogs.h"
#include "platform/sdk/ICommandSequence.h"
#include "platform/sdk/IDialogMgr.h"

namespace {

enum : int32 { kRunIdle = 0, kRunRequested = 1, kRunProcessing = 2, kRunFinishing = 3 };
enum : int32 { kSessionInitialised = 1, kSessionRunning = 2 };

// The job error and session error of a print run whose driver did not take
// the job: no driver registered for the format, else what the start answered.
constexpr int32 kFormatNotRegisteredErr = -6021;
constexpr const char* kDriverNotStartedKey = "0x1B9B00kVXCVDriverJobNotStartedKey";

constexpr int32 kPreviewDialog = 278;
constexpr int32 kLinkReportDialog = 281;
constexpr int32 kPreflightReportDialog = 299;
constexpr int32 kOversetReportDialog = 309;

constexpr const char* kPassProgressKey = "0x1B9B00kVXCVExecutingPreFlightMessageStringKey";
constexpr const char* kPassDoneProgressKey = "0x1B9B00kVXCVLoadingPreFlightRptDlgMessageStringKey";
// Error text: the run asked for records past the end of the data.
constexpr int32 kPastDataEndErr = 198;

int32 Command() { return GetEngineRunState().mergeCommand; }

bool IsPrintRun()
{
    const int32 command = Command();
    return command == kMergePrintToDriver || command == kMergePrintCurrentDocument;
}

bool IsLineTest(int32 command) { return command == kMergeShortestLineTest || command == kMergeLongestLineTest; }

bool IsPassLoopCommand(int32 command)
{
    return command == kMergeBuildDocument || command == kMergeCurrentDocument || command == kMergePreview ||
           (command >= kMergeShortestLineTest && command <= kMergeTestItem8);
}

// The commands whose finish resets the run's records and documents.
bool ResetsAtFinish(int32 command)
{
    return command == kMergePrintToDriver ||
           (command >= kMergeBuildDocument && command <= kMergePrintCurrentDocument) || command == kMergePreview || command == kMergeProofLinks || command == kMergePreflight ||
           command == kMergeTestItem8 || IsLineTest(command);
}

int32 OutputFormat() { return GetAppPrefs().GetInt32(kPrefsSelectedFormatId); }

bool PrefOn(int32 offset) { return GetAppPrefs().GetByte(offset) != 0; }

// A print run that cannot start must not end unnoticed: the session's
// requester reads the job error and the session error, the operator the
// message (logged in a module-driven run).
void ReportDriverNotStarted(int32 format, int16 result)
{
    const int32 error = FindDriverModuleCode(format) == 0 ? kFormatNotRegisteredErr : result;
    SetJobErrorCode(error);
    AddSessionError(error);
    PMString formatText, errorText;
    formatText.AppendNumber(format);
    errorText.AppendNumber(error);
    ShowErrorKeyArgs(kDriverNotStartedKey, &formatText, &errorText);
}

void StartPrintRun()
{
    VXCVMergeJob& job = GetMergeJob();
    if (Command() == kMergePrintCurrentDocument)
        job.passCount = 1;
    if (job.sequencing == 1)
        job.dataEndWarning = PrefOn(kPrefsWarnAtDataEnd) ? 1 : 0;
    const int32 format = OutputFormat();
    const int16 started = StartDriverJob(format);
    if (started == 0)
        job.keepProcessing = 1;
    else
        ReportDriverNotStarted(format, started);
    // The driver works on its own copy from here on.
    GetEngineRunState().jobDocument = UIDRef();
}

void PollPrintRun()
{
    VXCVMergeJob& job = GetMergeJob();
    uint8 running = 0;
    DriverPollArgs args{&running,
                        &job.driverValue,
                        &job.percentComplete,
                        {&job.driverCounters[0], &job.driverCounters[1], &job.driverCounters[2]},
                        &job.cancelRequest,
                        &job.displayFlag};
    PollDriverJobStatus(OutputFormat(), args);
    if (!running)
        job.keepProcessing = 0;
}

// The record window of the run by its sequencing kind, from the range F..L
// (1-based; 0 and 0 take every record) and R records per pass.
void SetRunRange(int32 recordsPerPass)
{
    VXCVMergeJob& job = GetMergeJob();
    const recordRangeSettings& range = GetRecordRangeSettings();
    const int32 n = job.recordCount;
    int32 first = range.first;
    int32 last = range.last;
    if (first == 0 && last == 0) {
        first = 1;
        last = n;
    }
    const int32 r = std::max(recordsPerPass, 1);
    const int32 span = last - first + 1;
    switch (job.sequencing) {
    case 1:
        job.rangeStart = first - 1;
        job.rangeEnd = n;
        job.recordsToProcess = span;
        job.passCount = span > 0 ? (span + r - 1) / r : 0;
        break;
    case 3:
        job.rangeStart = 0;
        job.rangeEnd = n;
        job.recordsToProcess = job.passCount = (last - first + r) / r;
        break;
    case 4:
        job.rangeStart = 0;
        job.rangeEnd = n;
        job.recordsToProcess = job.passCount = span;
        break;
    case 5:
        job.rangeStart = first - 1;
        job.rangeEnd = last;
        job.recordsToProcess = job.passCount = (last - first + r) / r;
        break;
    default:
        job.recordsToProcess = span;
        break;
    }
    job.recordsPerPass = r;
    job.currentRecord = job.firstRecordIndex = first - 1;
}

// The command's own preparation; answers the step's local status.
int16 PrepareCommand(int16 status)
{
    VXCVMergeJob& job = GetMergeJob();
    const int32 command = Command();
    const bool reportOverset = PrefOn(kPrefsReportOversetAfterBuild);
    switch (command) {
    case kMergePrintToDriver:
    case kMergePrintCurrentDocument:
        StartPrintRun();
        break;
    case kMergeBuildDocument:
        if (job.sequencing == 1)
            job.dataEndWarning = PrefOn(kPrefsWarnAtDataEnd) ? 1 : 0;
        if (reportOverset)
            job.keepProcessing = 1;
        break;
    case kMergeCurrentDocument:
        job.inPlaceMerge = 1;
        job.passCount = 1;
        if (job.sequencing == 1) {
            job.recordsToProcess = job.recordsPerPass;
            job.dataEndWarning = PrefOn(kPrefsWarnAtDataEnd) ? 1 : 0;
        } else if (job.sequencing >= 3 && job.sequencing <= 5) {
            job.recordsToProcess = 1;
        }
        if (reportOverset)
            job.keepProcessing = 1;
        break;
    case kMergePreview: {
        job.keepProcessing = job.holdRecord = job.inPlaceMerge = 1;
        job.recordsToProcess = 0;
        job.passCount = 1;
        const appPrefsRec& prefs = GetAppPrefs();
        IDialog* window = CreateDialogAt(kPreviewDialog, kModelessDialogKind, 0, prefs.GetInt32(kPrefsPreviewWindowX),
                                         prefs.GetInt32(kPrefsPreviewWindowY));
        if (window)
            window->Open();
        SetPreviewWindow(window);
        status = VXCVEngineStatus;
        break;
    }
    case kMergeProofLinks:
        job.recordsToProcess = job.passCount = 0;
        break;
    case kMergeLinkReport:
    case kMergeOversetReport:
        job.recordsToProcess = job.passCount = 0;
        job.keepProcessing = 1;
        break;
    case kMergeShortestLineTest:
    case kMergeLongestLineTest: {
        uint16 stopped = 0;
        status = FindLineTestRecords(job.recordDefinition, job.database, job.dataEncoding,
                                     job.firstRecordIndex + job.sequenceBase, job.recordsToProcess,
                                     command == kMergeLongestLineTest, &stopped, status);
        job.recordsToProcess = job.passCount = 1;
        job.keepProcessing = 1;
        break;
    }
    case kMergePreflight: {
        status = BeginPreflightList(status);
        job.keepProcessing = 1;
        job.passCount = 1;
        // A document without frame links and without the shared numbering
        // or bar-code values has nothing a preflight could find.
        const documentLinkScan& scan = GetDocumentLinkScan();
        if (scan.frameLinks == 0 && scan.consecutiveNumberFlag == 0 && scan.barCodeFlag == 0)
            job.recordsToProcess = 0;
        break;
    }
    default:
        break;
    }
    return status;
}

// A dialog of the run, opened where a desktop would show it. True only while
// it stays open after opening (a modeless window on a desktop); one that
// could not be made or that ended at once, as every dialog on a server does,
// is closed.
bool OpenRunDialog(int32 resourceID)
{
    IDialog* dialog = CreateDialogAt(resourceID, kModelessDialogKind, 0, kDialogDefaultPosition,
                                     kDialogDefaultPosition);
    if (!dialog)
        return false;
    dialog->Open();
    return dialog->IsOpen();
}

bool PreviewWindowOpen()
{
    IDialog* window = GetPreviewWindow();
    return window && window->IsOpen();
}

// A page set that was both used and past the end marks the run as past the
// end of its data.
void NoteDataEnd()
{
    VXCVMergeJob& job = GetMergeJob();
    for (int32 i = 0; i < GetLinkEntryCount(); ++i) {
        const VXCVJobLinkEntry* entry = GetJobLinkEntry(i);
        if (entry && entry->used && entry->pastEnd)
            job.dataEndReached = 1;
    }
}

bool ProgressShown()
{
    return PrefOn(kPrefsShowProgress) && IsPreflightListActive() && !GetMergeJob().reportShown;
}

// The passes of the run, all inside one command sequence named after the
// command. Answers the status; *stalled is set when a pass advanced nothing.
int16 RunPassLoop(int16 status, bool* stalled)
{
    VXCVMergeJob& job = GetMergeJob();
    const int32 command = Command();
    const bool show = ProgressShown();
    status = UpdateProgressByKey(kPassProgressKey, 0, show, 0, status, 0);
    ICommandSequence* sequence = nullptr;
    if (job.recordsProcessed != job.recordsToProcess && status == 0) {
        PMString name;
        GetMergeCommandName(command, name);
        // A run without a name is no step of its own in the undo history.
        sequence = BeginNamedCommandSequence(name, name.IsEmpty() ? 0 : 1);
    }
    const int32 progressStep = std::max(job.recordsToProcess / 10, 1);
    int32 progressShownAt = 0;
    bool firstPass = true;
    while (job.recordsProcessed != job.recordsToProcess && status == 0 && !job.cancelRequested) {
        const int32 before = job.recordsProcessed;
        status = PrepareMergePass(firstPass && command != kMergePreflight, status);
        status = MergePassByCommand(&job.cancelRequested, status);
        firstPass = false;
        const UIDRef& document = GetEngineRunState().jobDocument;
        if (command == kMergeBuildDocument && status == 0)
            status = DeleteUnusedPages(document.db, document.uid, status);
        if (status == 0)
            NoteDataEnd();
        status = EndMergePass(status);
        if ((command == kMergePreview || command == kMergeTestItem8) && PrefOn(kPrefsStopPreviewAfterFirstSet))
            break;
        if (job.recordsProcessed - progressShownAt >= progressStep && job.recordsToProcess > 0) {
            progressShownAt = job.recordsProcessed;
            const int32 percent = int32(int64(job.recordsProcessed) * 100 / job.recordsToProcess);
            status = UpdateProgressByKey(kPassProgressKey, percent, show, 0, status, 0);
        }
        if (GetPreviewWindow() && !PreviewWindowOpen()) {
            RefreshDialogWidget();
            DeselectAll();
            break;
        }
        if (status == 0 && !job.cancelRequested && job.recordsProcessed == before) {
            *stalled = true;
            break;
        }
    }
    EndCommandSequenceIfAny(sequence);
    if (job.cancelRequested && PreviewWindowOpen())
        GetPreviewWindow()->Close();
    status = UpdateProgressByKey(kPassDoneProgressKey, 100, show, 0, status, 0);
    return UpdateProgressByKey(nullptr, kProgressClose, show, 0, status, 0);
}

// One pass of a proof or report command, in a command sequence named after it.
int16 RunSinglePass(int16 status)
{
    PMString name;
    GetMergeCommandName(Command(), name);
    ICommandSequence* sequence = BeginNamedCommandSequence(name, name.IsEmpty() ? 0 : 1);
    status = MergePassByCommand(&GetMergeJob().cancelRequested, status);
    EndCommandSequenceIfAny(sequence);
    return status;
}

// The reports that follow the passes; a report whose dialog is closed is
// done, and so is the run's wait for it.
void ShowReportsAfterPasses()
{
    VXCVMergeJob& job = GetMergeJob();
    const int32 command = Command();
    const bool buildOrMerge = command == kMergeBuildDocument || command == kMergeCurrentDocument;
    if ((buildOrMerge && PrefOn(kPrefsReportOversetAfterBuild) && !job.oversetReportShown) ||
        (IsLineTest(command) && !job.oversetReportShown)) {
        job.oversetReportShown = 1;
        if (!OpenRunDialog(kOversetReportDialog))
            job.keepProcessing = 0;
    } else if (command == kMergePreflight && job.recordsProcessed == job.recordsToProcess && !job.cancelRequested &&
               !job.reportShown) {
        job.reportShown = 1;
        if (IsModuleDrivenRun())
            FinishPreflightRun();
        else if (!OpenRunDialog(kPreflightReportDialog))
            job.keepProcessing = 0;
    }
}

// What the finish resets of a run that merged records.
void ResetRun()
{
    VXCVMergeJob& job = GetMergeJob();
    if (job.dataEndReached == 1 && job.dataEndWarning == 1)
        ShowErrorNumber(nullptr, kPastDataEndErr);
    GetEngineRunState().jobDocument = UIDRef();
    job.dataEndWarning = job.dataEndReached = 0;
    job.recordsProcessed = job.recordsToProcess = 0;
    job.holdRecord = job.inPlaceMerge = 0;
    // Released, not closed: the finish closes every data source at once.
    job.recordDefinition = nullptr;
    job.database = nullptr;
    job.dataSourceKind = 0;
    job.dataLayoutText[0] = 0;
    job.dataEncoding = 0;
    mergeRunState& flags = GetMergeRunState();
    flags.picturePromptOn = flags.articlePromptOn = 1;
    ClearReusableItems();
    ClearReuseRunSettings();
    ClearRunGeometrySettings();
    ClearLinkedMasterSpreads();
    ClearPreflightAssetLists();
    ClearPreflightOptions();
    job.reportShown = job.oversetReportShown = 0;
    job.outputDocumentSaved = 0;
}

}  // namespace

int16 PrepareMergeRun(int16 status)
{
    VXCVMergeJob& job = GetMergeJob();
    if (job.runState != kRunRequested)
        return status;
    engineRunState& run = GetEngineRunState();
    RunSessionScripts();
    run.mergeRunActive = 1;
    DeselectAll();
    SignalMergeActive(1);
    RequestClear2DBarCodeTempFiles();
    SaveHostPreferenceForRun();
    ApplyHostPreferenceForRun();

    const int32 command = Command();
    // The merge visitors find their records by the kind of the run.
    GetMergeRunState().sessionKind = IsLineTest(command)           ? kSessionKindLineTest
                                     : job.priceSessionState != 0 ? kSessionKindPrice
                                                                  : kSessionKindMerge;
    SetRunRange(IsLineTest(command) ? 1 : GetRecordRangeSettings().recordsPerDocument);
    status = PrepareCommand(status);

    job.reportPassCount = 0;
    job.runState = status == 0 ? kRunProcessing : kRunFinishing;
    if (job.sessionState == kSessionInitialised)
        job.sessionState = kSessionRunning;
    return status;
}

int16 ProcessMergeRun(int16 status)
{
    VXCVMergeJob& job = GetMergeJob();
    if (job.runState != kRunProcessing)
        return status;
    const int32 command = Command();
    if (IsPrintRun()) {
        PollPrintRun();
    } else if (IsPassLoopCommand(command)) {
        bool stalled = false;
        status = RunPassLoop(status, &stalled);
        if (command == kMergePreview && !PreviewWindowOpen())
            job.keepProcessing = 0;
        if (stalled)
            job.keepProcessing = 0;
    } else if (command == kMergeProofLinks) {
        status = RunSinglePass(status);
    } else if (command == kMergeLinkReport || command == kMergeOversetReport) {
        if (job.reportPassCount == 0) {
            status = MergePassByCommand(&job.cancelRequested, status);
            if (!OpenRunDialog(command == kMergeLinkReport ? kLinkReportDialog : kOversetReportDialog))
                job.keepProcessing = 0;
        }
    }
    ShowReportsAfterPasses();
    if (status != 0 || job.cancelRequested == 1)
        job.keepProcessing = 0;
    if (job.keepProcessing)
        return 0;
    job.runState = kRunFinishing;
    return status;
}

int16 FinishMergeRun(int16 status)
{
    VXCVMergeJob& job = GetMergeJob();
    if (job.runState != kRunFinishing)
        return status;
    engineRunState& run = GetEngineRunState();
    const int32 command = Command();
    RestoreHostPreferenceAfterRun();
    if (command == kMergeLinkReport)
        FreeLinkStatusList();
    else if (command == kMergeOversetReport)
        ClearOversetTextList();
    if (IsLineTest(command))
        ClearLineTestTable();
    if (ResetsAtFinish(command))
        ResetRun();

    // A failed run still leaves no data source open.
    const int16 closed = CloseAllDatabases(0);
    if (status == 0)
        status = closed;
    SetLogFilePath(nullptr);

    job.keepProcessing = 0;
    job.reportPassCount = 0;
    job.runState = kRunIdle;
    if (job.sessionState == kSessionRunning) {
        job.sessionState = 0;
        GetMergeRunState().sessionKind = kSessionKindNone;
    }
    SetModuleDrivenRun(false);
    SignalMergeActive(0);
    RequestClear2DBarCodeTempFiles();
    job.cancelRequested = 0;
    run.mergeRunActive = 0;
    GetMergeRunState().smartTagsConverted = 0;
    GetMergeRunState().sessionKind = kSessionKindNone;
    SetPreviewWindow(nullptr);

    // A print driver reports its own progress.
    if (!IsPrintRun())
        job.percentComplete = 100;
    ClearJobKeywordValues();

    if (run.savedMergeCommand != -1) {
        run.mergeCommand = run.savedMergeCommand;
        GetAppPrefs().SetInt32(kPrefsMergeCommand, run.savedMergeCommand);
        WritePreferences();
        run.savedMergeCommand = -1;
    }
    DeselectAll();
    return status;
}

int16 StartNextQueuedCommand(int16 status)
{
    VXCVMergeJob& job = GetMergeJob();
    if (job.runState != kRunIdle || job.queuedCommands.empty())
        return status;
    const VXCVQueuedCommand next = job.queuedCommands.front();
    job.queuedCommands.erase(job.queuedCommands.begin());
    HandleBuildDocumentCommand(next.commandCode, next.argument, "", &next.rangeText);
    return status;
}

int16 RunMergeDispatcher(int16 status)
{
    if (status != 0)
        return status;
    status = PrepareMergeRun(status);
    status = ProcessMergeRun(status);
    status = FinishMergeRun(status);
    StartNextQueuedCommand(status);
    return status;
}
