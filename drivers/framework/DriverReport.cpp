// The job's report lines, its report and the progress hook (see
// DriverReport.h).
#include "drivers/framework/DriverReport.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "common/HostStrings.h"
#include "common/StringHelpers.h"
#include "drivers/framework/DriverIdentity.h"
#include "drivers/framework/DriverJob.h"
#include "drivers/framework/DriverRequests.h"
#include "drivers/framework/DriverSettings.h"
#include "drivers/framework/DriverStrings.h"
#include "platform/mac/MacMemory.h"
#include "platform/sdk/HostIDs.h"
#include "platform/sdk/IDocument.h"
#include "platform/sdk/InterfacePtr.h"
#include "platform/sdk/PMString.h"

namespace {

constexpr char kCR = '\r';
constexpr char kMarkerLine[] = "\t...\r";
constexpr int32 kKeptFirstLines = 3;
constexpr int32 kFullListLines = 10;

void AppendBytes(Handle list, const char* bytes, size_t length)
{
    if (!list || length == 0)
        return;
    const Size old = GetHandleSize(list);
    SetHandleSize(list, old + Size(length));
    if (GetHandleSize(list) != old + Size(length))
        return;
    std::memcpy(*list + old, bytes, length);
}

int32 CountLines(Handle list)
{
    const Size size = GetHandleSize(list);
    return int32(std::count(*list, *list + size, kCR));
}

std::string ReportKey(const char* suffix) { return std::string(kDriverIdentity.reportKeyStem) + suffix; }

PMString Translated(const std::string& key)
{
    PMString s(key.c_str());
    s.Translate();
    return s;
}

// The length of the longest prefix of a UTF-8 text, at most `limit` bytes,
// that ends between characters: a cut (here or by the line's maker) never
// leaves half a character for the report to show as a replacement.
size_t WholeUTF8Length(const char* text, size_t length, size_t limit)
{
    const size_t n = std::min(length, limit);
    size_t lead = n;
    while (lead > 0 && (uint8(text[lead - 1]) & 0xC0) == 0x80)
        --lead;
    if (lead == 0)
        return n;
    const uint8 b = uint8(text[lead - 1]);
    const size_t needs = b < 0xC0 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    return n - (lead - 1) < needs ? lead - 1 : n;
}

// Every CR-terminated line of the list with its CR, each taken up to 255
// bytes; bytes after the last CR are not reported. The lines are UTF-8, as
// the report is.
void AppendListLines(PMString& report, Handle list)
{
    const Size size = GetHandleSize(list);
    Size at = 0;
    while (at < size) {
        const char* start = *list + at;
        const void* cr = std::memchr(start, kCR, size_t(size - at));
        if (!cr)
            break;
        const size_t length = size_t(static_cast<const char*>(cr) - start);
        report.Append(PMString::FromUTF8(std::string(start, WholeUTF8Length(start, length, 255))));
        report.Append("\r");
        at += Size(length + 1);
    }
}

void AppendSection(PMString& report, Handle list, const char* titleSuffix, const char* noneSuffix)
{
    report.Append(Translated(ReportKey(titleSuffix)));
    report.Append("\r");
    if (!list || GetHandleSize(list) == 0) {
        report.Append(Translated(ReportKey(noneSuffix)));
        report.Append("\r");
    } else {
        AppendListLines(report, list);
    }
    report.Append("\r");
}

std::string UnitKey(const char* suffix)
{
    char prefix[16];
    std::snprintf(prefix, sizeof prefix, "0x%06X", unsigned(kDriverIdentity.prefix + 0x100));
    return std::string(prefix) + "kCVPD" + suffix;
}

void AppendUnit(PMString& text, uint32 count, bool useKeys, bool singular, const char* english, const char* one,
                const char* many)
{
    if (!text.IsEmpty())
        text.Append(", ");
    text.Append(std::to_string(count).c_str());
    text.Append(" ");
    text.Append(useKeys ? Translated(UnitKey(singular ? one : many)) : PMString(english));
}

}  // namespace

// ---- Lists ------------------------------------------------------------------------------

void AppendReportLine(Handle list, ConstStringPtr text)
{
    if (!list || !text)
        return;
    std::string line = "\t";
    line.append(reinterpret_cast<const char*>(text + 1), text[0]);
    line += kCR;
    AppendBytes(list, line.data(), line.size());
}

void AppendReportLine(Handle list, const char* text)
{
    if (!list || !text)
        return;
    const std::string line = "\t" + std::string(text) + kCR;
    AppendBytes(list, line.data(), line.size());
}

int16 ContainsBytes(const char* data, int32 length, const char* pattern, int32 patternLength)
{
    if (patternLength <= 0)
        return 1;
    if (!data || patternLength > length)
        return 0;
    return std::search(data, data + length, pattern, pattern + patternLength) != data + length ? 1 : 0;
}

int32 FindLineEnd(Handle list, int32 n)
{
    const Size size = GetHandleSize(list);
    int32 seen = 0;
    for (Size i = 0; i < size; ++i)
        if ((*list)[i] == kCR && ++seen == n)
            return int32(i + 1);
    return int32(size);
}

void AppendFileLine(Handle list, const char* text)
{
    if (!list || !text || !text[0])
        return;
    const Size size = GetHandleSize(list);
    const int32 markerLength = int32(sizeof kMarkerLine - 1);
    if (CountLines(list) == kFullListLines) {
        // Lines 1-3, the marker, lines 9 and 10.
        const std::string whole(*list, size_t(size));
        const int32 headEnd = FindLineEnd(list, kKeptFirstLines);
        const int32 tailStart = FindLineEnd(list, kFullListLines - 2);
        const std::string kept = whole.substr(0, size_t(headEnd)) + kMarkerLine + whole.substr(size_t(tailStart));
        SetHandleSize(list, Size(kept.size()));
        std::memcpy(*list, kept.data(), kept.size());
    } else if (ContainsBytes(*list, int32(size), kMarkerLine, markerLength)) {
        // The oldest line after the marker goes.
        const int32 from = FindLineEnd(list, kKeptFirstLines + 1);
        const int32 to = FindLineEnd(list, kKeptFirstLines + 2);
        std::memmove(*list + from, *list + to, size_t(size - to));
        SetHandleSize(list, size - (to - from));
    }
    AppendReportLine(list, text);
}

void FormatRecordReport(const RecordEntryReport& e, StringPtr out)
{
    PMString text("Record ");
    text.AppendNumber(e.first);
    if (e.last != e.first) {
        text.Append(" to ");
        text.AppendNumber(e.last);
    }
    PMString job;
    UTF8PStringToPMString(job, GetOutputJob().jobName);
    text.Append(", in job ");
    text.Append(job);
    text.Append(", contained ");
    text.AppendNumber(e.overset);
    text.Append(" overset text boxes, ");
    text.AppendNumber(e.missing);
    text.Append(" missing variable pictures, and ");
    text.AppendNumber(e.damaged);
    text.Append(" damaged variable pictures.");
    text.Append(e.skipped ? " Document was skipped." : " Document was processed anyway.");
    PMStringToUTF8PStringWhole(text, out, 256);
}

void FormatOmittedPageReport(int32 page, StringPtr out)
{
    PMString text("Page ");
    text.AppendNumber(page);
    PMString job;
    UTF8PStringToPMString(job, GetOutputJob().jobName);
    text.Append(", in job ");
    text.Append(job);
    text.Append(" was omitted.");
    PMStringToUTF8PStringWhole(text, out, 256);
}

void ReportJobError(const char* text)
{
    OutputJobState& job = GetOutputJob();
    AppendReportLine(job.errorsList, text);
    RequestAppendErrorLog(text, int32(std::strlen(text)));
}

// ---- Times and the report ------------------------------------------------------------------

uint32 GetDriverSeconds() { return uint32(std::time(nullptr)); }

void FormatElapsedTime(uint32 start, uint32 end, StringPtr out, bool useKeys)
{
    const uint32 whole = end - start;
    uint32 seconds = whole;
    PMString text;
    if (seconds >= 3600) {
        AppendUnit(text, seconds / 3600, useKeys, whole < 7200, "hours", "HourStringKey", "HoursStringKey");
        seconds %= 3600;
    }
    if (seconds >= 60)
        AppendUnit(text, seconds / 60, useKeys, seconds < 120, "minutes", "MinuteStringKey", "MinutesStringKey");
    if (seconds % 60 != 0)
        AppendUnit(text, seconds % 60, useKeys, seconds % 60 < 2, "seconds", "SecondStringKey",
                   "SecondsStringKey");
    PMStringToPStr(text, out, 255);
}

void WriteJobReport()
{
    OutputJobState& job = GetOutputJob();
    PMString report;
    report.Append(Translated(ReportKey("OutputTimeTitleKey")));
    report.Append("\r\t");
    Str255 elapsed;
    FormatElapsedTime(job.reportStartStamp, job.reportEndStamp, elapsed, true);
    PMString elapsedText;
    PMStringFromPStr(elapsedText, elapsed, false);
    report.Append(elapsedText);
    report.Append("\r\r");
    if (job.jobCancelled)
        report.Append(Translated(ReportKey("SessionCancelledKey")));

    AppendSection(report, job.errorsList, "ErrorsTitleKey", "ErrorsNoErrorsKey");
    AppendSection(report, job.warningsList, "WarningsTitleKey", "WarningsNoWarningsKey");

    const bool printer = GetDriverSettings().Int32(kFamilyC.current + kPDFDestination) == kDestinationPrinter;
    PMString title = Translated(ReportKey(printer ? "FilesPrinterTitleKey" : "FilesDiskTitleKey"));
    int32 first = job.jobFirstRecord, last = job.jobEndRecord - 1, a = 0, b = 0;
    int16 useThem = 0;
    if (RequestPagesOfRecordRange(&first, &last, &a, &b, &useThem) != 0) {
        first = job.jobFirstRecord;
        last = job.jobEndRecord - 1;
    } else if (useThem) {
        first = a;
        last = b;
    }
    PMStringReplaceAll(title, PMString("^1"), PMString(std::to_string(job.outputFilesWritten).c_str()));
    PMStringReplaceAll(title, PMString("^2"), PMString(std::to_string(first).c_str()));
    PMStringReplaceAll(title, PMString("^3"), PMString(std::to_string(last).c_str()));
    report.Append(title);
    report.Append("\r");
    if (job.filesList) {
        if (GetHandleSize(job.filesList) == 0) {
            report.Append(Translated(ReportKey("FilesNoFilesKey")));
            report.Append("\r");
        } else {
            AppendListLines(report, job.filesList);
        }
        report.Append("\r");
    }
    if (job.jobCancelled)
        report.Append(Translated(ReportKey("FileSessionCancelledKey")));
    const std::string bytes = report.GetUTF8String();
    RequestAppendErrorLog(bytes.data(), int32(bytes.size()));
}

void RunReportStep()
{
    // A server shows no dialogs: an attended job gets the written report too.
    WriteJobReport();
    GetOutputJob().jobState = kDriverStateEndJob;
}

void GetJobDocumentName()
{
    OutputJobState& job = GetOutputJob();
    job.jobDocumentName[0] = 0;
    if (!job.jobDocument.db)
        return;
    InterfacePtr<IDocument> document(job.jobDocument, IID_IDOCUMENT);
    if (!document)
        return;
    const std::string name = document->GetName().GetUTF8String();
    const size_t length = std::min<size_t>(name.size(), 255);
    job.jobDocumentName[0] = uint8(length);
    std::memcpy(job.jobDocumentName + 1, name.data(), length);
}

// ---- Progress -----------------------------------------------------------------------------

int32 ShowJobProgress(int32, const char*, int32, int32, uint8, int32, uint8*, int32 last) { return last; }
int32 ShowJobProgressQuiet(int32, const char*, int32, int32, uint8, int32, uint8*, int32 last) { return last; }
