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

#include "common/FileLayer.h"
#include "platform/mac/MacTypes.h"
#include "platform/sdk/K2Types.h"
#include "platform/sdk/UIDRef.h"

class IDFile;
class PMString;

constexpr int32 kDriverStateIdle = 0;
constexpr int32 kDriverStateWaitResourceCheck = 1;
constexpr int32 kDriverStateSetUpJob = 2;
constexpr int32 kDriverStateCancelJob = 43;
constexpr int32 kDriverStateEndJob = 44;
constexpr int32 kExportPageStateIdle = 0;
constexpr int32 kExportPageStateStop = 8;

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

    // What message 307 answers.
    int32 percentComplete = 0;
    int32 pageSetsOmitted = 0;
    int32 pageSetsPrinted = 0;
    int32 pagesOmittedByRule = 0;
    int32 pagesInFile = 0;

    // The three lists request 570 answers; disposed of by its job event.
    Ptr resourceLists[3] = {nullptr, nullptr, nullptr};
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

// The last step flag of message 307, for the life of the plug-in.
uint8 GetStepOnStatus();
void SetStepOnStatus(uint8 flag);

// Start-up: the machine idle, the job block and the job options cleared.
void ResetJobGlobals();
// The end of a job: the job-only options are forgotten.
void ClearJobOptions();

// Message 306 (the job block in the reply area). This first form of the
// framework takes no job: it leaves the machine as it is and answers
// kDriverJobRefused, which the main plug-in reports as a driver that did not
// start.
constexpr int32 kDriverJobRefused = -1018;
int32 StartOutputJob(const void* jobBlock, const void* params);

// One step of the job machine, run by the idle task and by message 307 with
// the step flag; answers 0. The first form has no states to step.
int32 StepJobStateMachine();
