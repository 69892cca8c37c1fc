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
//   framework's page sub-machine (OutputPageMachine.h) runs in the job's
//   printPageState once per page call until the page is decided; a
//   batch's pages that carry page items go to the print object's page list,
//   and a cancelled job stops the next merge.
//
// An aborted print rolls back the batch it left open; the end of the print
// keeps the last batch in the working copy, which state 27 closes.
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
