// The driver's one job record and the job-only options. Only one output job
// runs at a time, so this is module-level state; nothing of it persists.
//
// This file holds what the module receiver and the idle task read and write:
// the machine's current and pending states, the sub-machines' states, the
// cancel and working-copy flags, the copy of the job block of message 306 and
// the counters that message 307 answers. The job machine and its steps build
// on the same record.
//
// The machine waits in a state until a job event (402) installs the pending
// state; the wait and pending states are always stored before a step request
// is sent, so an event that comes inside the request and one that comes
// later complete the step alike.
#pragma once

#include <utility>
#include <vector>

#include "common/FileLayer.h"
#include "platform/mac/MacTypes.h"
#include "platform/sdk/K2Types.h"
#include "platform/sdk/UIDRef.h"

class IDFile;
class PMString;

// The states of the job machine (DriverJobMachine.cpp draws them).
enum : int32 {
    kDriverStateIdle = 0,
    kDriverStateWaitResourceCheck = 1,
    kDriverStateSetUpJob = 2,
    kDriverStateSaveSourceDocument = 3,
    kDriverStateWaitSaveSourceDocument = 4,
    kDriverStateStartJob = 5,
    kDriverStateSaveWorkingCopyFirst = 6,
    kDriverStateCloseWorkingCopyFirst = 7,
    kDriverStateOpenWorkingCopy = 8,
    kDriverStateBuildFontBox = 9,
    kDriverStateWaitFontBox = 10,
    kDriverStateOptimizeDocument = 11,
    kDriverStateOptimizing = 12,
    kDriverStateSaveWorkingCopyThenCancel = 13,
    kDriverStateSaveWorkingCopy = 14,
    kDriverStateWaitSaveWorkingCopy = 15,
    kDriverStateCloseWorkingCopy = 16,
    kDriverStateWaitClose = 17,
    kDriverStateOpenForPDFExport = 18,
    kDriverStateExportPDF = 19,
    kDriverStatePDFExported = 20,
    kDriverStateFinishPDFFile = 21,
    kDriverStateEndPDFExport = 22,
    kDriverStateOpenForPSExport = 23,
    kDriverStateExportPS = 24,
    kDriverStatePSExported = 25,
    kDriverStateFinishPSFile = 26,
    kDriverStateEndPSExport = 27,
    kDriverStateNextPageSet = 28,
    kDriverStateOpenForBatch = 29,
    kDriverStateWaitOpen = 30,
    kDriverStateMergeBatch = 31,
    kDriverStateBuildBatchFontBox = 32,
    kDriverStateCollectBatchResults = 33,
    kDriverStateOutputPages = 34,
    kDriverStateFinishBatch = 35,
    kDriverStateRollBackBatch = 36,
    kDriverStateCloseBatchDocument = 37,
    kDriverStateWaitCloseFinal = 38,
    kDriverStateRestoreSourceDocument = 39,
    kDriverStateWaitRestore = 40,
    kDriverStateJobReport = 41,
    kDriverStateJobDone = 42,
    kDriverStateCancelJob = 43,
    kDriverStateEndJob = 44,
};
constexpr int32 kExportPageStateIdle = 0;
constexpr int32 kExportPageStateStop = 8;

// A step request whose job event has not come after this long (host clock)
// enters the cancel path; the main plug-in may not be there to answer.
constexpr uint64 kStepAnswerLimitMs = 300000;

class ICommandSequence;

struct OutputJobState {
    // Machine.
    int32 jobState = kDriverStateIdle;
    int32 pendingState = kDriverStateIdle;
    uint8 exportMachineActive = 0;
    int32 exportPageState = 0, exportPendingState = 0;
    uint8 printMachineActive = 0;
    int32 printPageState = 0, printPendingState = 0;
    uint8 jobCancelled = 0;
    uint8 cancelHandled = 0;
    uint8 exportCancelled = 0;
    uint8 workingCopyOpen = 0;
    uint8 noWorkingCopySaved = 1;
    // The attended set-up has opened its dialog for this job.
    uint8 setUpDialogShown = 0;
    // The states the job went through, in order, each once per visit (tests
    // compare it with the machine's drawing); emptied by message 306.
    std::vector<int32> stateTrail;
    // The step request awaited and when it was sent (host clock).
    int32 awaitedRequest = 0;
    uint64 waitSince = 0;

    // Copied from the job block of message 306.
    UIDRef jobDocument;
    int32 currentRecord = 0;
    int32 rangeEndRecord = 0;
    int32 recordsPerSet = 0;
    int32 recordSequencing = 0;
    int32 rangeLastIndex = 0;
    int32 pageSetCount = 0;
    uint8 wholeDocumentFirst = 0;
    uint8 busDriven = 0;
    uint8 alertsOn = 0;
    uint8 showProgress = 0;
    uint8 engineProgress = 0;
    // Kept as given (the objects are the main plug-in's, valid for the job).
    const IDFile* sessionStateFile = nullptr;
    int32 sessionStateStep = 0;
    const IDFile* responseFile = nullptr;
    int32 responseStep = 0;
    const PMString* statusURL = nullptr;
    int32 statusStep = 0;

    // Counters and record bookkeeping.
    int32 jobFirstRecord = 0, jobEndRecord = 0;
    int32 rangeStartMarker = 0, batchStartMarker = 0;
    int32 recordsTotal = 0, recordsDone = 0;
    int32 pagesPerRecord = 0;
    int32 batchDocumentPages = 0, totalBatchPages = 0;
    int32 pageSetsPerFile = 0;
    int32 fileNumber = 0, fileCount = 0;
    int32 pageSetsThisFile = 0;
    int32 keptPagesInFile = 0;
    int32 pageSetsInFile = 0, pageSetsDone = 0;
    int32 batchCursor = 0, batchEntryCount = 0, batchPageSets = 0, recordListCount = 0, listEntriesDone = 0;
    int32 batchPageSetsOutput = 0;
    int32 goodRecordsInFile = 0;
    int32 pageIndexInFile = 0, omittedPagesInFile = 0;
    int32 outputFilesWritten = 0;
    std::vector<std::pair<int32, int32>> pageSetRanges;   // (first, end) records of mode 3
    size_t pageSetRangeCursor = 0;

    // What message 307 answers.
    int32 percentComplete = 0;
    int32 pageSetsOmitted = 0;
    int32 pageSetsPrinted = 0;
    int32 pagesOmittedByRule = 0;
    int32 pagesInFile = 0;

    // The batch's pages (request 540): positions and flags, one int32 each.
    Ptr batchPagePositions = nullptr;
    Ptr batchPageFlags = nullptr;
    int32 pageCursor = 0, copyPageCursor = 0, copiesRemaining = 0;
    uint8 copiesControlOn = 0;
    int32 copiesPageSet = 0;
    uint8 pageKept = 0;
    Ptr recordNameText = nullptr;

    // Report lists: tab, text, CR per line.
    Handle errorsList = nullptr;
    Handle warningsList = nullptr;
    Handle filesList = nullptr;

    // Output options of the job (set by the job set-up).
    uint8 fontBoxWanted = 0, fontBoxPerBatch = 0;
    int32 optimizerMode = 0;
    int32 optimizerOffsets[4] = {0, 0, 0, 0};
    uint8 optimizerFlag = 0;
    Str255 flattenerPreset = {0};
    uint8 mergeOptions[2] = {0, 0};            // request 504 +1, +2
    int32 pdfJobValues[2] = {0, 0};            // request 504 slots 6 and 7
    uint8 mergedDocumentBytes[5] = {0, 0, 0, 0, 0};   // request 573 +0 to +4
    uint8 preflightRan = 0, preflightProblems = 0;
    uint8 useTempFolder = 0, writeDirectly = 0, defaultExtensionPdf = 0;
    Ptr outputFolder = nullptr;
    Str255 jobName = {0};   // UTF-8, as file names take it
    Str255 versionText = {0};
    Str255 printerName = {0};
    Str255 jobDocumentName = {0};
    uint32 jobStartTime = 0, fileStartTime = 0;

    // Paths and stamps.
    Ptr exportFilePath = nullptr;
    Ptr outputPath = nullptr;
    uint32 reportStartStamp = 0, reportEndStamp = 0;
    // The batch's abortable command sequence while it is open.
    ICommandSequence* openSequence = nullptr;

    // What request 572 answers: the font list and its count.
    Ptr fontBoxList = nullptr;
    int32 fontBoxCount = 0;
    // The three lists request 570 answers; disposed of by its job event.
    Ptr resourceLists[3] = {nullptr, nullptr, nullptr};
    // The result bytes and prompt flag of request 570.
    uint8 resourceResults[5] = {0, 0, 0, 0, 0};
};

// Options a script set for the next job only (messages 1215, 1245, 1247,
// 1249); cleared when that job ends.
struct DriverJobOptions {
    Str255 baseJobName = {0};
    char outputFolder[kPathBufferSize] = {0};
    Str255 exportPreset = {0};
    Str255 printerName = {0};
};

OutputJobState& GetOutputJob();
DriverJobOptions& GetJobOptions();
// The job may show dialogs: it is not driven over the bus, or its alerts
// are on.
bool JobShowsDialogs();

// The last step flag of message 307, for the life of the plug-in.
uint8 GetStepOnStatus();
void SetStepOnStatus(uint8 flag);

// Start-up: the machine idle, the job block and the job options cleared.
void ResetJobGlobals();
// The end of a job: the job-only options are forgotten.
void ClearJobOptions();

// Message 306 (the job block in the reply area): copies the block, sets the
// machine to wait for the resource check and sends request 570, answering
// its answer. A 306 while a job runs is refused (*refused set, the answer
// kDriverJobRefused) and the running job kept: a new block would abandon
// its working copy.
constexpr int32 kDriverJobRefused = -1018;
int32 StartOutputJob(const void* jobBlock, const void* params, bool* refused = nullptr);

// One step of the job machine, run by the idle task and by message 307 with
// the step flag; answers 0.
int32 StepJobStateMachine();

// The byte layout of the job block (message 306).
namespace job_block {
constexpr size_t kDocumentDB = 96, kDocumentUID = 104, kFirstRecord = 112, kEndRecord = 116, kRecordsPerPass = 120,
                 kSequencing = 124, kRangeEnd = 136, kPasses = 140, kWholeDocumentFirst = 144, kBusDriven = 164,
                 kAlertsOn = 165, kProgress = 166, kEngineProgress = 167, kSessionStateFile = 168,
                 kSessionStateStep = 176, kResponseFile = 184, kResponseStep = 192, kStatusURL = 200,
                 kStatusStep = 208, kSize = 224;
}
