// The comment block of the job files and their names (JobFileHeader.h).
#include "drivers/reuse/JobFileHeader.h"

#include <cstring>
#include <ctime>
#include <strings.h>

#include "common/StringHelpers.h"
#include "drivers/framework/DriverJob.h"
#include "drivers/framework/DriverRequests.h"
#include "drivers/framework/DriverSettings.h"
#include "drivers/framework/PostRequests.h"
#include "drivers/reuse/PageObjects.h"
#include "drivers/reuse/ReuseJob.h"
#include "platform/mac/MacMemory.h"

namespace {

// Builds the comment lines for a job file and the path it is written to. Both line builders only
// fill a vector, so indentation and line end are left to whoever writes the lines. Their figures
// come straight from the shared job state, the reuse job values and the driver settings, so they
// have to be called while the counters still describe the output file just finished. Names, option
// texts and report lines pass through the caller's `escape`; `creator` and `jobNameTitle` go in as
// given and must already fit the format.
constexpr int32 kReportLineLimit = 50;

std::string Dashes() { return "%%" + std::string(69, '-'); }
std::string YesNo(uint8 b) { return b ? "Yes" : "No"; }

// The report list's CR-ended lines, at most 50 and the "More than" line.
void ReportLines(Handle list, const char* none, const char* more, std::string (*escape)(const std::string&),
                 std::vector<std::string>* out)
{
    // A null handle counts as an empty list, so a job without messages gets the `none` line either
    // way.
    const size_t size = list ? size_t(GetHandleSize(list)) : 0;
    if (size == 0) {
        out->push_back(std::string("%%\t") + none);
        return;
    }
    // Copied by length, since the handle's bytes need not end in a zero.
    const std::string text(*list, size);
    size_t start = 0;
    int32 lines = 0;
    // A line is what a CR closes; characters after the last CR are not reported.
    for (size_t cr = text.find('\r'); cr != std::string::npos; cr = text.find('\r', start)) {
        // Counted before the test: with exactly 50 lines no extra line appears, while the 51st CR
        // adds the `more` line and ends the report.
        if (++lines > kReportLineLimit) {
            out->push_back(std::string("%% \t") + more);
            return;
        }
        out->push_back("%% " + escape(text.substr(start, cr - start)));
        start = cr + 1;
    }
}

}  // namespace

std::vector<std::string> StatisticsCommentLines(const std::string& creator, const std::string& jobNameTitle,
                                                const std::string& jobFilePath,
                                                std::string (*escape)(const std::string&))
{
    const OutputJobState& job = GetOutputJob();
    const ReuseJobValues& v = GetReuseJob();
    const uint32 now = uint32(std::time(nullptr));
    const std::string fileName = escape(PathFileName(jobFilePath));
    const std::string document = UTF8PascalText(job.jobDocumentName);
    // The page index counts omitted pages too: 12 pages processed with 2 omitted give 10 output.
    const int32 output = job.pageIndexInFile - job.omittedPagesInFile;
    std::vector<std::string> l;
    l.push_back(Dashes());
    l.push_back("%%Creator:\t\t\t\t" + creator + " v" + escape(PascalToUTF8(job.versionText)));
    l.push_back("%%CreationDate:\t\t" + FormatDateText(now, 1) + ", " + FormatTimeText(now));
    // The layout holds offsets into the driver settings, not values, so the preset name is fetched
    // through PStr.
    l.push_back("%%Optimization:\t\t" + escape(PascalToUTF8(GetDriverSettings().PStr(v.layout->presetName))));
    l.push_back("%%Title:\t\t\t" + fileName);
    // The extension is split off first because SafeFileNameText turns dots into '-': "My.Job.indd"
    // becomes "My-Job.indd".
    l.push_back("%%Source Document:\t\t" + escape(SafeFileNameText(PathBaseName(document)) + PathExtension(document)));
    // batchStartMarker is one past the last record: markers 1 and 101 print "From 1 to 100".
    l.push_back("%%Records Processed:\tFrom " + std::to_string(job.rangeStartMarker) + " to " +
                std::to_string(job.batchStartMarker - 1));
    // The file being described is not yet in outputFilesWritten, hence the 1 added: 0 written of 3
    // prints "1 of 3".
    l.push_back("%%Job Number:\t\t\t" + std::to_string(job.outputFilesWritten + 1) + " of " +
                std::to_string(job.fileCount));
    l.push_back("%%Pages Processed:\t\t" + std::to_string(job.pageIndexInFile));
    l.push_back("%%Pages Output:\t\t" + std::to_string(output));
    l.push_back("%%Pages Skipped:\t\t" + std::to_string(job.omittedPagesInFile));
    l.push_back("%%");
    // Has to stay the same text as kOutputTimeTitle, by which the completion finds this place
    // again.
    l.push_back("%% Output Time");
    // Room held for the output time, which can be filled in only after the file has been written.
    l.push_back("%%" + std::string(53, ' '));
    l.push_back("%%");
    l.push_back("%% Error Report");
    ReportLines(job.errorsList, "No Errors", "More than 50 errors - Choose \"Save Report\" to view the full list",
                escape, &l);
    l.push_back("%%");
    l.push_back("%% Warning Report");
    ReportLines(job.warningsList, "No Warnings",
                "More than 50 warnings - Choose \"Save Report\" to view the full list", escape, &l);
    l.push_back("%%");
    l.push_back(jobNameTitle);
    l.push_back("%%\t" + fileName + ", " + std::to_string(output) + " pages");
    l.push_back("%%");
    // The fonts travel inside the object files (the job's font list is empty).
    l.push_back("%%Fonts (Count: 0)");
    l.push_back("%%");
    // The table can hold objects that this output file does not use; a use count of 0 leaves them
    // out.
    int32 objects = 0;
    for (const ReusableObject& o : ReusableObjectTable())
        objects += o.useCount > 0 ? 1 : 0;
    l.push_back("%%Picture Objects (Count: " + std::to_string(objects) + ")");
    l.push_back("%%");
    return l;
}

std::vector<std::string> SettingsCommentLines(std::string (*escape)(const std::string&))
{
    const OutputJobState& job = GetOutputJob();
    const ReuseJobValues& v = GetReuseJob();
    const ReuseOptionLayout& o = *v.layout;
    const DriverSettings& s = GetDriverSettings();
    auto text = [&](int32 offset) { return escape(ReuseOptionText(offset)); };
    std::string pageSets;
    switch (s.Int32(kSetPageSetMode)) {
    case kPageSetModeSpecify:
        pageSets = "Specify, " + std::to_string(s.Int32(kSetPageSetCount));
        break;
    case kPageSetModeSubset:
        pageSets = "Subset, " + std::to_string(s.Int32(kSetPageSetCount));
        break;
    case kPageSetModeAdjust:
        pageSets = "Adjust Automatically";
        break;
    default:
        pageSets = "All";
    }
    const std::string kind = v.ppml ? "PPML " : "VPS ";
    std::vector<std::string> l;
    l.push_back("%%Dialog Settings");
    l.push_back("%%\tBase Job Name: " + escape(UTF8PascalText(job.jobName)));
    l.push_back("%%\tPage Sets per Job: " + pageSets);
    l.push_back("%%\tPreset: " + escape(PascalToUTF8(s.PStr(o.presetName))));
    l.push_back("%%\tPaper Selection: " + text(o.paperSelection) + ", " + text(o.paperWidth) + " X " +
                text(o.paperHeight));
    if (!v.ppml)
        l.push_back("%%\tDuplex Mode: " + text(o.duplexMode));
    l.push_back("%%\tBleed: " + text(o.bleed));
    if (v.ppml)
        l.push_back("%%\tCreate Booklets: " + YesNo(ReuseOptionByte(o.createBooklets)));
    l.push_back("%%\tDownload Fonts: " + YesNo(ReuseOptionByte(o.downloadFonts)));
    l.push_back("%%\tDownload PPD: " + YesNo(ReuseOptionByte(o.downloadPPD)));
    if (v.ppml)
        l.push_back("%%\tInclude Pass-Thru Images: " + YesNo(ReuseOptionByte(o.passThroughImages)));
    l.push_back("%%\t" + kind + "Element Type: " + text(o.elementType));
    l.push_back("%%\t" + kind + "Element Format: " + text(o.elementFormat));
    l.push_back("%%\t" + kind + "Element OPI: " + text(o.elementOPI));
    l.push_back("%%\t" + kind + "Line Feed Type: " + text(o.lineFeedType));
    l.push_back("%%\tPrint Optimization: " + YesNo(ReuseOptionByte(o.printOptimization)));
    l.push_back("%%\tEnable VDP Optimizer: " + YesNo(ReuseOptionByte(o.enableOptimizer)));
    l.push_back("%%\tCreate Zip File Container: " + YesNo(ReuseOptionByte(o.zip)));
    l.push_back(std::string("%%\t") + (v.ppml ? "PPML " : "") + "Destination: " + text(o.destination));
    if (v.destination == 3)
        l.push_back("%%\tPrinter: " + escape(v.printerName));
    if (v.destination == 2)
        l.push_back("%%\tFolder: " + escape(v.destinationFolder));
    if (v.ppml) {
        l.push_back("%%\tImage Objects Destination: " + text(o.imageObjectsDestination));
        if (v.imageObjectsDestination == 2)
            l.push_back("%%\tImage Objects Folder: " + escape(v.imageObjectsFolder));
        l.push_back("%%\tSave A Backup Copy: " + YesNo(ReuseOptionByte(o.saveBackup)));
    }
    l.push_back("%%" + std::string(69, '-'));
    return l;
}

std::string BuildJobFilePath(const char* format, const char* extension)
{
    const OutputJobState& job = GetOutputJob();
    // Both ends go in by address, and the name request below uses what the call leaves in them.
    int32 first = job.rangeStartMarker, last = job.batchStartMarker - 1;
    RequestPagesOfRecordRange(&first, &last);
    Str255 formatName, generated;
    CStrToPStr(formatName, format);
    // An empty string to start with, so a request that fills in nothing leads to the job name
    // below.
    generated[0] = 0;
    RequestOutputFileName(formatName, first, last, job.jobName, generated);
    std::string name = UTF8PascalText(generated);
    // A record name takes precedence over the generated one. It is made file-name safe first, so a
    // '/' in it cannot point into another folder.
    if (job.recordNameText && job.recordNameText[0])
        name = SafeFileNameText(job.recordNameText);
    if (name.empty())
        name = UTF8PascalText(job.jobName);
    const size_t n = std::strlen(extension);
    // Compared without case, so "Job.PPML" stays while "Job" becomes "Job.ppml". The length test
    // comes first to keep the pointer inside the name.
    if (name.size() < n || strcasecmp(name.c_str() + name.size() - n, extension) != 0)
        name += extension;
    std::string folder = job.outputFolder ? job.outputFolder : "";
    // An empty folder gets no slash, which would turn the bare name into a path at the root.
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    return folder + name;
}
