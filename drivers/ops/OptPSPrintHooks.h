// The optimised-PostScript driver's print hooks: the print-setup provider
// and the print-data strategy. While the driver's own print runs (the hook
// context's outputRunning), the provider redirects the print to the job's
// file and pages, and merges the next batch of records into the working
// copy's record slots whenever the host is about to print a page that the
// previous batch does not cover; for each page it tells the host whether to
// print it (omitted and deleted pages are skipped).
//
// Two ways of working, as the hook context's printToFile says:
// - set (the settings run of the job set-up, RunPostScriptPrintCommand):
//   the print data goes to the job's file and is kept in the driver's
//   print-options object; the printer record takes the host's settings.
// - clear (each output file, state 24): the print takes its settings from
//   the print-options object, prints the page list of the file, and the
//   page sub-machine below runs once per page call until the page is decided.
//
// The print sub-machine (the job's printPageState):
//
//   0 Start ------------------> 1        exportCancelled cleared
//   1 RollBack ---------------> 2        previous batch rolled back, 586
//   2 MergeNextPrintBatch ----> 5 | 8    count pass, build pass (504)
//   5 CheckPrintBatchErrors --> 6 (7)    539/542/1293 per entry, 540, page list
//   6 StepOutputPage ---------> 6 (page decided, return) | 7 | 8
//   7 batch used -------------> 5 (return) | 0 (batch used up, return)
//   8 Stop -------------------> 8 (skip) | 0 at the last planned page
//
// Invariant: the working copy holds at most one batch; every merge follows
// the roll-back of the previous one, and an aborted print rolls back the
// batch it left open.
#pragma once

#include "drivers/framework/PrintHooks.h"
#include "platform/sdk/K2Types.h"
#include "platform/sdk/PMString.h"

struct PlugInInfo;
class IDFile;
class IPrintOptions;

// What the settings run reads of the host's printer settings; its deviceFlag
// is 1 when the print goes to a file.
using OptPSPrinterRecord = HookPrinterRecord;
OptPSPrinterRecord& GetOptPSPrinterRecord();

// The file the settings run names; the provider writes back the file the
// print data names.
IDFile& GetSettingsRunFile();

// The host's print-options object, kept from start-up to shut-down: the
// settings run leaves the print's settings there for the job's later prints.
void CreatePrintOptionsObject();
void ReleasePrintOptionsObject();
IPrintOptions* GetPrintOptionsObject();

// Page calls seen in the current print and pages printed into the current
// file; both reset before each file.
void ResetPrintPageCounters();
int32 GetPagesKeptInFile();

void DefineOptPSPrintHooks(PlugInInfo& info);
