// The merge report file of a price job: one text file, opened at the job's
// start and closed at its end, whose kind the settings choose (reportKind):
// 1 the placeholder list (a header, then per document a paragraph and a
// table of the placeholders merged, TAB between columns, CR after each
// line), 2 and 3 the data export (DataExport.h). The unassigned keys of the
// data file may follow each document's part.
//
// A report is written only when the price job was asked for one
// (ReportRequested): the price start takes the request from settings byte
// 20274, which the session requests clear. On a server the save chooser
// answers the file the host was configured with; without one the report is
// cancelled and the price job stops.
#pragma once

#include "platform/mac/MacTypes.h"
#include "platform/sdk/K2Types.h"

// Failures of the report file.
constexpr int16 kReportCreateFailed = 72;
constexpr int16 kReportOpenFailed = 73;
constexpr int16 kReportWriteFailed = 74;
constexpr int16 kExceptionListWriteFailed = 142;

// The current price job is to write a report. Cleared when a price job ends.
uint8& ReportRequested();
// The report file open, 0 when none, and the kind it was opened with.
int16 GetReportFile();
int16 GetOpenedReportKind();
// The chosen file's UTF-8 path (empty before a file was chosen).
const char* GetReportPath();

// Opens the report when one is requested: kind 1 writes the placeholder
// list's header, kinds 2 and 3 open the data export's file. *cancelled is 1
// when nobody chose a file. Answers the status.
int16 OpenMergeReport(int16* cancelled);
// The body after a document (or a batch reported as a whole): notMerged -1
// when the document could not be merged at all; status its engine status;
// detailText (Pascal) follows the error text.
int16 WriteMergeReportBody(int16 notMerged, int16 status, ConstStr255Param detailText,
                           ConstStr255Param definitionName, ConstStr255Param documentName);
// The unassigned keys when the settings ask for them; status unchanged
// otherwise.
int16 WriteExceptionList(int16 status);
int16 CloseMergeReport();

// The pieces, for the data export and the tests.
int16 CreateReportFile(int16* cancelled, int16 status);
// Writes the bytes to the report file; `failure` when it fails or is short.
int16 WriteReportBytes(const void* bytes, int32 length, int16 failure);
int16 WritePlaceholderList(int16 notMerged, int16 status, ConstStr255Param detailText,
                           ConstStr255Param definitionName, ConstStr255Param documentName);
// The data file's keys that no entry of the most recent section used, one a
// line, or the none text; recordFilter is -1 (nothing is filtered).
int16 WriteUnassignedKeys(int16 file, int16 sortOrder, int32 recordFilter, const char* title, int16 status);
