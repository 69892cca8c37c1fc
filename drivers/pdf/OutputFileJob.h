// What the work on one finished output file reads and changes of the job:
// the job machine fills this from its job record when the PDF export of a
// file has ended (FinishOutputFile) and hands it to PostProcessOutputFile.
// Pointers name the job record's own fields, which the work changes in
// place: the output path (replaced by an imposed file or dropped), the report
// lists, the file count and the last-activity time.
#pragma once

#include <string>
#include <vector>

#include "drivers/pdf/ExportPageList.h"
#include "platform/mac/MacTypes.h"
#include "platform/sdk/K2Types.h"


struct OutputFileJob {
    const char* exportFilePath = nullptr;   // what the export wrote
    Ptr* outputPath = nullptr;              // the job's output path (a C string block)
    const char* outputFolder = nullptr;     // with its trailing separator
    bool writeDirectly = false;             // else export and output files lie in TempFiles
    ConstStringPtr jobName = nullptr;
    const char* recordNameText = nullptr;   // of the file's first kept page, or null
    int32 firstRecord = 0;                  // of this file
    int32 nextFirstRecord = 0;              // of the next file
    int32 pagesExported = 0;
    const ExportPageList* pageList = nullptr;
    bool keepAllPages = false;
    ConstStringPtr printerName = nullptr;
    uint8 rawPrint = 1;
    Handle errorsList = nullptr;
    Handle warningsList = nullptr;
    Handle filesList = nullptr;
    int32* outputFilesWritten = nullptr;
    uint32* lastActivity = nullptr;
    // Set by the work: the export file could not take its output name and
    // stays under its own, named in the job's errors.
    bool exportFileKept = false;
};
