// The hook context of the PDF driver: what its export and print runners set
// for the time of one host export or print, and what the host hooks called
// back meanwhile (export set-up, print set-up, print-data strategy, draw
// handler, form XObjects) read. One instance per driver, gPDFHookContext.
//
// Invariant: outputRunning (and vtActive with it) is 1 only while a runner's
// host command runs; every hook does nothing while it is clear. The other
// values stay as the last runner left them until the next one sets them.
#pragma once

#include <vector>

#include "platform/sdk/IDFile.h"
#include "platform/sdk/PMString.h"
#include "platform/sdk/UIDRef.h"

class IPMUnknown;

struct PDFHookContext {
    int16 outputRunning = 0;            // the host works for the driver
    int16 printToFile = 0;              // the print-setup provider's second way of working
    int16 exportStopped = 0;            // ORed into the runner's stopped flag
    std::vector<int32>* pageList = nullptr;   // zero-based page indices, in output order (repeats allowed)
    const UIDList* drawList = nullptr;  // while set and not empty, only these page items are drawn
    int16 printOptionA = 0;
    int16 printOptionB = 0;
    IDFile* outputFile = nullptr;       // the file the host must write (written back by the print set-up)
    int16 vtActive = 0;                 // PDF/VT: the form-XObject provider is active
    IPMUnknown* prePassResult = nullptr;   // what the pre-pass filled; kept to the end of the job
};

// What the print set-up writes of the host's printer settings (the
// optimised-PostScript driver reads it).
struct PDFPrinterRecord {
    PMString printerName;
    int16 deviceFlag = 0;               // 1: the print data's device is a printer
    PMReal pageValues[4] = {0, 0, 0, 0};   // width, height, offset x, offset y
    int16 orientation = 0;
};

inline PDFHookContext gPDFHookContext;
inline PDFPrinterRecord gPDFPrinterRecord;
