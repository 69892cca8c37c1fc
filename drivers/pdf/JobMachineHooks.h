// What the PDF driver's output-file work takes from the job machine's
// helpers (report lists, the file copy, path helpers, record mapping,
// session errors, CUPS printing), declared with the machine's own
// signatures. JobMachineHooks.cpp holds stand-ins until the machine's files
// are in this tree; it goes when they come.
#pragma once

#include "platform/mac/MacTypes.h"
#include "platform/sdk/K2Types.h"

class PMString;

// Tab, text, CR into a report list; the files list keeps itself short.
void AppendReportLine(Handle list, const char* text);
void AppendFileLine(Handle list, const char* text);
// 1293: the first and last record mapped to page positions.
int16 RequestPagesOfRecordRange(int32* first, int32* last);
// 1223.
int16 RequestAddSessionError(int32 code);
// 0 when copied; *same := 1 (and -1) when both name the same file.
int16 CopyFile(const char* source, const char* destination, uint8* same, void* buffer, int32 bufferSize);
// Renames the file inside its own folder; -1 when that fails.
int16 RenameFileInFolder(const char* path, ConstStringPtr newName);
// Equal once one trailing separator is dropped from each.
bool IsSameFolderPath(const char* a, const char* b);
void ReplaceNonASCII(PMString& text);
// The CUPS destination whose name or "printer-info" is the printer name
// (empty when none), and the print of a file to it; 0 when printed.
void ListCupsPrinters(ConstStringPtr printerName, StringPtr cupsName);
int16 PrintFileToCups(const char* path, const char* title, ConstStringPtr cupsName, uint8 raw);
