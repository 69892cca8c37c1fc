// The page sub-machine of a driver that merges its records while the host
// writes the output: the PDF driver's export-set-up provider (the job's
// exportPageState) and the optimised-PostScript driver's print-setup
// provider (printPageState) run it once per page call of the host, until
// the page is decided (the job's pageKept). It merges the next batch of
// records into the working copy's record slots whenever the host is about
// to write a page that the previous batch does not cover.
//
//   0 Start ----------------> 1          exportCancelled cleared
//   1 RollBack -------------> 2          previous batch rolled back, 586
//   2 MergeBatch -----------> 5 | 8      count pass, build pass (504)
//   5 CollectBatchResults --> 6 (7)      539/542/1293 per entry, 540
//   6 StepOutputPage -------> 6 (page decided, return) | 7 | 8
//   7 FinishBatch ----------> 5 (return) | 0 (batch used up, return)
//   8 Stop -----------------> 8 (skip) | 0 at the last planned page
//
// Invariant: the working copy holds at most one batch: the roll-back of
// state 1 precedes every merge, and both passes of a merge change the
// working copy inside the batch's own command sequence.
//
// A driver derives its machine from this class and fills in what differs:
// its page counts, what stops a merge, and what it does before the build
// pass and once a batch's pages are known.
#pragma once

#include <string>

#include "drivers/framework/DriverJob.h"
#include "platform/sdk/K2Types.h"

class ICommandSequence;

class OutputPageMachine {
public:
    // The states drawn above.
    enum : int32 { kStart = 0, kRollBack = 1, kMergeBatch = 2, kCollectResults = 5, kOutputPage = 6, kFinishBatch = 7,
                   kStop = kExportPageStateStop };

    // The machine runs in the job record's *state; job event 402 installs
    // *pending into it.
    OutputPageMachine(int32 OutputJobState::*state, int32 OutputJobState::*pending)
        : fState(state), fPending(pending)
    {
    }
    virtual ~OutputPageMachine() = default;
    OutputPageMachine(const OutputPageMachine&) = delete;
    OutputPageMachine& operator=(const OutputPageMachine&) = delete;

    // A new output: state 0, no batch (an open sequence is forgotten, not
    // ended).
    void Restart();
    // Runs the machine for the page the host is about to write until the
    // page is decided.
    void StepPage();
    // The output ended at its last page or early: the progress closed, the
    // host told to stop, the batch used up, the next output starts at 0.
    void EndOutput();
    // Aborts the open batch's command sequence (its records leave the
    // working copy) or ends it (they stay).
    void RollBackBatch();
    void KeepBatch();
    // After the output: a batch that is used up (with whileOpen, also one
    // still open) is rolled back and the job's lists restored.
    void ReleaseBatch(bool whileOpen);

protected:
    OutputJobState& Job() const { return GetOutputJob(); }
    int32& State() const { return Job().*fState; }

    // Page calls seen in the current output; the count the progress is a
    // share of; the page call at which the stopped output ends.
    virtual int32 PagesSeen() const = 0;
    virtual int32 ProgressPages() const = 0;
    virtual int32 LastPlannedPage() const = 0;
    // Besides the export's own cancel, what stops a merge before it starts.
    virtual bool MergeStopped() const { return false; }
    // Between the count pass and the build pass.
    virtual void BeforeBuildPass() {}
    // The batch's results are collected and its pages are about to be output.
    virtual void BatchReady() {}

private:
    void MergeBatch();
    void StopMerge();
    void Stop();

    int32 OutputJobState::*fState;
    int32 OutputJobState::*fPending;
    std::string fProgressText;
    uint8 fBatchDone = 0;
    ICommandSequence* fBatchSequence = nullptr;
};
