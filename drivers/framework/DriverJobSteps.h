// The work the job machine's states run (DriverJobMachine.cpp): starting a
// job and choosing the page sets of each output file, the job set-up, the
// optimise step, the next page set or record range, a batch's merge, its
// record and page results, each page's decision with copies control, the
// end of a batch and of an output file, the cancel and the end of a job.
// All of it reads and writes the one job record of DriverJob.h.
#pragma once

#include <string>

#include "platform/sdk/K2Types.h"

void StartJob();                 // state 5: 3, or 44
void BeginJob();
void SetUpPDFJob();              // the framework's job set-up
void SetUpJobStep();             // state 2
// A job stopped at set-up (state 2, before StartJob): its report says why,
// and the next step takes the cancel path.
void StopJobAtSetUp(const char* reason);
void OptimizeDocument();         // state 11: 14 (its pending state), or 43
void NextPageSet();              // state 28: 29, 31 or 42
// Moves the job into its next page-set range and gives the main plug-in the
// range's counters; false when no range is left.
bool EnterNextPageSetRange();
void MergeRecordBatch();         // state 31: 32, 33 or 43
void CollectBatchResults();      // state 33: 34 with pending 35
// The same for a sub-machine: *state := next and *pending := afterPages, or
// *state := failed when the main plug-in has no record list.
void CollectBatchResults(int32* state, int32* pending, int32 next, int32 afterPages, int32 failed);
void CollectBatchPages();
// Decides one page; writes the next sub-state of the machine that runs it
// into *state (8 stop, `pending` when all pages are used).
void StepOutputPage(int32* state, int32 pending);
int16 CheckCopiesControl(int32 pageSet, int32 page, int32* copies, uint8* cancel);
void OutputPagesStep();          // state 34
void ReleaseBatchPages();
// The end of a batch merged inside an export or print: its pages released,
// its page sets counted, the cursor moved over its entries. True while the
// record list has entries left; false (list done, cursor back at 0) after
// its last batch.
bool AdvanceBatchInOutput();
void FinishBatch();              // state 35: 33, 36, 37 or 43
void FinishOutputFile();
void CancelJob();                // state 43
void EndJob();                   // state 44
void EndCommandSequenceStep(bool rollBack);
// The job-name checks of every driver's set-up: the name made file-name
// safe (SanitizeJobName), then a name that file names cannot hold (message
// 20) or one that makes the output name too long (message 35) stops the job
// (StopJobWithMessage). True when the name passed.
bool CheckJobName();
// The job set-up's save dialog (`dialog`; null: ShowSavePDFDialog) on the
// output path outputFolder + jobName: a chosen path becomes the job's
// folder and name; a cancel cancels the job (false).
bool ConfirmOutputPath(std::string* path, bool (*dialog)(std::string* path));
// A job refused at set-up: the reason is a line of the job's report and of
// the log, and the text of the session's cancel (1223) that a script reads;
// the job is cancelled.
void RefuseJob(const char* reason);
// Driver message n as an alert (OK), its parameters ^0 and ^1; its text is
// the reason of RefuseJob.
void StopJobWithMessage(int32 n, ConstStringPtr p0 = nullptr, ConstStringPtr p1 = nullptr);
// The output folder cannot be written: message 62, ^0 the folder and ^1 the
// error number.
void StopJobForFolder(const char* folder, int16 code);
// The path the job's save dialog or print chose becomes its folder and name
// (TakeOutputPath) only when it differs from the one proposed.
void TakeChosenOutputPath(const std::string& proposed, const std::string& chosen);
// The job's base name: the script's for a bus-driven job, else the job
// document's file name without folder and extension.
void GetJobBaseName(StringPtr out);
// The page count of the job document; 0 without one.
int32 GetJobDocumentPageCount();
// Disposes of the job's blocks and handles (the end of a job, a new start).
void ReleaseJobBlocks();
