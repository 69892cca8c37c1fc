// What the work on one finished output file reads and changes of the job:
// the job machine fills this from its job record when the PDF export of a
// file has ended (FinishOutputFile) and hands it to PostProcessOutputFile.
// Pointers name the job record's own fields, which the work changes in
// place: the output path (replaced by an imposed file or dropped), the report
// lists, the file count and the last-activity time.
#pragma once

#include <string>
#include <vector>

#include "platform/mac/MacTypes.h"
#include "platform/sdk/K2Types.h"

// One page the export wrote, in page order (the export provider's list).
struct ExportPageEntry {
    int32 page = 0;          // 1-based page of the exported file
    int16 omitted = 0;       // non-zero: to be removed
    int32 goodRecords = 0;   // equal neighbours belong to one record's file
    int32 pageSetIndex = 0;
    std::string recordName;  // may be empty
};
using ExportPageList = std::vector<ExportPageEntry>;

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
    Handle filesList = nullptr;
    int32* outputFilesWritten = nullptr;
    uint32* lastActivity = nullptr;
};
