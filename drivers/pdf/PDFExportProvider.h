// The PDF driver's export-set-up provider: the host calls it at the start of
// its PDF export, before each page and at the end. While the driver's own
// export runs (outputRunning), it merges the next batch of records into the
// working copy's record slots whenever the previous batch is used up, tells
// the host whether the page about to be written is kept, fills the export
// page list for the post-processing, and, with PDF/VT and metadata both on,
// builds the file's document-part tree: a root with CIP4 metadata and one
// "Record" node per record holding a "Page" node with its pages.
//
// Each page message runs the framework's page sub-machine
// (OutputPageMachine.h) in the job's exportPageState until the page is
// decided; the job's channels are read before each batch is built. The end
// of the export rolls back the last batch, so after the end message the
// working copy holds no records.
#pragma once

struct PlugInInfo;

// The provider's class, its service and its implementations.
void DefinePDFExportProvider(PlugInInfo& info);
