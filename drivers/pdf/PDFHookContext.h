// What the PDF driver's host hooks (print set-up, print-data strategy, draw
// handler, form XObjects) read: the framework's hook context, which the
// export and print runners set for the time of one host export or print
// (OutputCommands.h), and the printer record the print set-up writes.
//
// Invariant: outputRunning (and vtActive with it) is 1 only while a runner's
// host command runs; every hook does nothing while it is clear.
#pragma once

#include "drivers/framework/OutputCommands.h"
#include "drivers/framework/PrintHooks.h"
#include "platform/sdk/PMString.h"

inline OutputHookContext& PDFHooks() { return GetOutputHookContext(); }

// What the print set-up writes of the host's printer settings (the
// optimised-PostScript driver reads it).
// Its deviceFlag is 1 when the print data's device is a printer.
using PDFPrinterRecord = HookPrinterRecord;

inline PDFPrinterRecord gPDFPrinterRecord;
