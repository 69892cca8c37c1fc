// The job's report lines and its report: the error, warning and file lists
// the job keeps (each line tab, text, CR), the report that state 41 hands
// the main plug-in's log (request 1214), the elapsed-time text, and the
// progress hook the steps call, which shows nothing on a server.
#pragma once

#include "platform/mac/MacTypes.h"
#include "platform/sdk/K2Types.h"

struct OutputJobState;

// ---- Lists --------------------------------------------------------------------------
// Every line of the three lists is UTF-8, the form of the paths they name
// and of the report they go into; texts are appended as they are.
// Appends tab, text, CR (a Pascal text). A null handle does nothing.
void AppendReportLine(Handle list, ConstStringPtr text);
void AppendReportLine(Handle list, const char* text);
// The files list: an empty text adds nothing; from the 11th file on the list
// shows the first three files, a "..." line and the last three.
void AppendFileLine(Handle list, const char* text);
// The offset just after the n-th CR (n from 1), or the size when fewer.
int32 FindLineEnd(Handle list, int32 n);
// 1 when the pattern occurs in the bytes (an empty one always), else 0.
int16 ContainsBytes(const char* data, int32 length, const char* pattern, int32 patternLength);

// "Record 3 to 4, in job J, contained ..." of a record-list entry; the job
// name and the line are UTF-8.
struct RecordEntryReport {
    uint8 skipped;
    int32 first, last, overset, missing, damaged;
};
void FormatRecordReport(const RecordEntryReport& entry, StringPtr out);
void FormatOmittedPageReport(int32 page, StringPtr out);
// A line into the job's error list that also goes to the main plug-in's log
// at once, for failures that end the job before its report.
void ReportJobError(const char* text);

// ---- Times and the report ----------------------------------------------------------------
// The duration end - start in words ("1 hour, 1 minute, 1 second"): with
// useKeys the driver's translated units, singular below their limits; else
// "hours", "minutes", "seconds" always.
void FormatElapsedTime(uint32 start, uint32 end, StringPtr text, bool useKeys);
// The report of the job, built and sent with request 1214.
void WriteJobReport();
// State 41.
void RunReportStep();
// The name of the job document (empty without one) into the job record.
void GetJobDocumentName();
// Seconds since 1970.
uint32 GetDriverSeconds();

// ---- Progress -------------------------------------------------------------------------
// kind 1 opens with a title, kind 0 updates, percent -1 closes. Shows
// nothing, never cancels, answers `last`.
int32 ShowJobProgress(int32 kind, const char* text, int32 percent, int32 reserved, uint8 show, int32 mode,
                      uint8* cancel, int32 last);
int32 ShowJobProgressQuiet(int32 kind, const char* text, int32 percent, int32 reserved, uint8 show, int32 mode,
                           uint8* cancel, int32 last);
