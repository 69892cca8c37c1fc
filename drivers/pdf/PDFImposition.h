// The PDF driver's imposition of each file it writes: "kPDFImposeFiles" runs
// the dizerir script once per produced file (ImposeOutputFiles) and answers
// the imposed file. The set-up part that every driver runs, and the JSON
// exchange itself, are drivers/framework/DriverImposition.h.
//
// The answer is read defensively: a member of the wrong type, or a "Count"
// outside the "FileInfo" entries, counts as a missing member.
#pragma once

#include "drivers/framework/DriverImposition.h"
#include "drivers/pdf/OutputFileJob.h"

constexpr int32 kSessionErrorNotImposed = 7;

// Imposes the file at path; with newPath, the imposed file's path replaces
// *newPath (a C string block the caller owns). 0 without a template, on
// success or without "Result"; -1 without an answer or with one that does
// not parse; the script's "Result" otherwise; the status of 1201 when the
// script was not run. The job's errorsList receives the entry's error line.
int16 ImposeOutputFiles(const OutputFileJob& job, const char* path, Ptr* newPath);
