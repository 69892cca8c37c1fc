// The PDF driver's export-set-up provider: the host calls it at the start of
// its PDF export, before each page and at the end. While the driver's own
// export runs (outputRunning), it merges the next batch of records into the
// working copy's record slots whenever the previous batch is used up, tells
// the host whether the page about to be written is kept, fills the export
// page list for the post-processing, and, with PDF/VT and metadata both on,
// builds the file's document-part tree: a root with CIP4 metadata and one
// "Record" node per record holding a "Page" node with its pages.
//
// The export sub-machine (the job's exportPageState), run once per page
// message until the page is decided:
//
//   0 Start ----------------> 1          exportCancelled cleared
//   1 RollBack -------------> 2          previous batch rolled back, 586
//   2 MergeExportBatch -----> 5 | 8      count pass, build pass (504)
//   5 CollectBatchResults --> 6 (7)      539/542/1293 per entry, 540
//   6 StepOutputPage -------> 6 (page decided, return) | 7 | 8
//   7 FinishBatch ----------> 5 (return) | 0 (batch used up, return)
//   8 Stop -----------------> 8 (skip) | 0 at the last planned page
//
// Invariant: the working copy never holds more than one batch: the roll-back
// of state 1 precedes every merge, and the end of the export rolls back the
// last batch, so after the end message the working copy holds no records.
#pragma once

struct PlugInInfo;

// The provider's class, its service and its implementations.
void DefinePDFExportProvider(PlugInInfo& info);
