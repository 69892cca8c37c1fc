// The pages a PDF export wrote although they are to be removed or split
// afterwards: the export provider fills the list during the export of one
// file (emptied at its start message) and the post-processing of that file
// reads it after the file is closed.
#pragma once

#include <string>
#include <vector>

#include "platform/sdk/K2Types.h"

struct ExportPageEntry {
    int32 page = 0;          // 1-based page of the exported file
    int16 omitted = 0;       // non-zero: to be removed
    int32 goodRecords = 0;   // equal neighbours belong to one record's file
    int32 pageSetIndex = 0;
    std::string recordName;  // may be empty
};
using ExportPageList = std::vector<ExportPageEntry>;

// The job's one list.
ExportPageList& GetExportPageList();
