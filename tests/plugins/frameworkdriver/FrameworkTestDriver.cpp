// The test plug-in frameworkdriver: the output-driver framework of
// drivers/framework/ under the PPML driver's identity (format 11001, prefix
// 0x101E00, module code 'WZKf'), whose job set-up, page output and file step
// only record what they were given, so that the batch states 28 to 37 run
// against the engine without a job-file writer. Never load it together with
// testdriver (the same module code) or with pdfwriter.
//
// Tests reach the record, the job record and a few framework helpers through
// the C functions at the end.
#include <cstring>
#include <string>

#include "common/Delay.h"
#include "common/ModuleBus.h"
#include "common/StringHelpers.h"
#include "drivers/framework/DriverDialogs.h"
#include "drivers/framework/DriverFolders.h"
#include "drivers/framework/DriverIdentity.h"
#include "drivers/framework/DriverJob.h"
#include "drivers/framework/DriverPaths.h"
#include "drivers/framework/DriverReport.h"
#include "drivers/framework/DriverSettings.h"
#include "drivers/framework/DriverShell.h"
#include "platform/mac/MacMemory.h"
#include "platform/sdk/IPlugIn.h"
#include "platform/sdk/PMString.h"

namespace {

std::string gJournal;

void RecordSetUp()
{
    OutputJobState& job = GetOutputJob();
    job.useTempFolder = 0;
    job.defaultExtensionPdf = 1;
    const uint8 bytes[5] = {0, 1, job.engineProgress, 1, 0};
    std::memcpy(job.mergedDocumentBytes, bytes, sizeof bytes);
    gJournal += "setup " + std::string(job.outputFolder ? job.outputFolder : "-") + "\n";
}

void RecordPages()
{
    OutputJobState& job = GetOutputJob();
    const int32 pages = job.batchPagePositions ? int32(GetPtrSize(job.batchPagePositions) / 4) : 0;
    gJournal += "pages " + std::to_string(job.batchCursor) + " " + std::to_string(job.batchEntryCount) + " " +
                std::to_string(pages) + " range " + std::to_string(job.rangeStartMarker) + " " +
                std::to_string(job.rangeEndRecord) + " list " + std::to_string(job.recordListCount) + " perFile " +
                std::to_string(job.pageSetsPerFile) + "\n";
    job.batchPageSetsOutput += job.batchPageSets;
    job.jobState = job.pendingState;
}

void RecordFile(Ptr* path)
{
    OutputJobState& job = GetOutputJob();
    gJournal += "file " + std::to_string(job.fileNumber) + " " + std::to_string(job.pageSetsInFile) + "\n";
    (void)path;
}

}  // namespace

constinit const DriverIdentity kDriverIdentity{
    .prefix = 0x101E00,
    .prefixText = "0x101E00",
    .plugInName = "frameworkdriver",
    .moduleCode = kPPMLDriverModuleCode,
    .outputFormatId = 11001,
    .recordName = "Corvane PPML Driver",
    .settingsFileName = "ZPX CV PPML Driver.prf",
    .driverNameKey = "0x101E00kCVPDPPMLDriverNameStringKey",
    .driverName = "Corvane PPML Driver",
    .versionText = "19.114",
    .ownMessages = {},
    .operations = {.setUpJob = &RecordSetUp,
                   .afterWorkingCopyClosed = kDriverStateNextPageSet,
                   .outputPages = &RecordPages,
                   .finishFile = &RecordFile},
    .reportKeyStem = "0x101E00kCVPDPPMLReport",
    .setUpDialog = {0x101E12, 0x101E7D, 0x101E01, 0x101E8C},
};

namespace {

class FrameworkTestDriverPlugIn : public IPlugIn {
public:
    FrameworkTestDriverPlugIn() { DefineDriverPlugIn(fInfo); }
    const PlugInInfo& GetInfo() const override { return fInfo; }

private:
    PlugInInfo fInfo;
};

std::string gText;

}  // namespace

extern "C" {

IPlugIn* GetPlugIn()
{
    static FrameworkTestDriverPlugIn plugIn;
    return &plugIn;
}

// What the driver's own operations were given, one line each.
const char* FrameworkDriverJournal() { return gJournal.c_str(); }
void FrameworkDriverClearJournal() { gJournal.clear(); }
OutputJobState* FrameworkDriverJob() { return &GetOutputJob(); }
const DriverJobOptions* FrameworkDriverJobOptions() { return &GetJobOptions(); }
uint32 FrameworkDriverIdleStep() { return RunDriverIdleStep(); }

// The page-set mode and its n as the driver's dialog would set them (no
// script message sets mode 4).
void FrameworkDriverSetPageSetMode(int32 mode, int32 n)
{
    GetDriverSettings().SetInt32(kSetPageSetMode, mode);
    GetDriverSettings().SetInt32(kSetPageSetCount, n);
}

int16 FrameworkDriverOpenDialog(uint32 dialogClass, uint32 switcher, uint32 service, uint32 panel, int16 wait)
{
    return OpenDriverDialog(dialogClass, switcher, service, panel, wait);
}

const char* FrameworkDriverElapsed(uint32 seconds, bool useKeys)
{
    Str255 text;
    FormatElapsedTime(0, seconds, text, useKeys);
    gText.assign(reinterpret_cast<const char*>(text + 1), text[0]);
    return gText.c_str();
}

// The next output file's name (without its folder), or null.
const char* FrameworkDriverOutputName(const char* jobName, uint32 time, int32 counter, int32 kind,
                                      const char* extension)
{
    OutputJobState& job = GetOutputJob();
    CStrToPStr(job.jobName, jobName);
    job.jobStartTime = time;
    job.useTempFolder = 0;
    job.defaultExtensionPdf = 1;
    SetHeapPath(&job.outputFolder, "/tmp/");
    SetOutputFileCounter(counter);
    Ptr path = nullptr;
    const int16 result = MakeOutputFileName(&path, kind, extension);
    FreeHeapPath(&job.outputFolder);
    if (result != 0)
        return nullptr;
    gText = path + std::strlen("/tmp/");
    DisposePtr(path);
    return gText.c_str();
}

// The files list after `count` files named "f1" ... as its text.
const char* FrameworkDriverFilesList(int32 count)
{
    Handle list = NewHandle(0);
    for (int32 i = 1; i <= count; ++i)
        AppendFileLine(list, ("f" + std::to_string(i)).c_str());
    gText.assign(*list, size_t(GetHandleSize(list)));
    DisposeHandle(list);
    return gText.c_str();
}

const char* FrameworkDriverCaret(const char* source, const char* p0, const char* p1)
{
    Str255 s, a, b, out;
    CStrToPStr(s, source);
    if (p0)
        CStrToPStr(a, p0);
    if (p1)
        CStrToPStr(b, p1);
    ReplaceCaretParams(s, out, p0 ? a : nullptr, p1 ? b : nullptr);
    gText.assign(reinterpret_cast<const char*>(out + 1), out[0]);
    return gText.c_str();
}

int16 FrameworkDriverCopy(const char* from, const char* to, uint8* same) { return CopyFile(from, to, same, nullptr, 0); }
int16 FrameworkDriverProbe(const char* folder, int16* code) { return ProbeFolderWritable(folder, code); }

int16 FrameworkDriverRun(const char* const* argv, const char** output, int32* length)
{
    std::vector<std::string> command;
    for (; *argv; ++argv)
        command.emplace_back(*argv);
    Ptr out = nullptr;
    const int16 result = RunShellCommand(command, &out);
    gText = out ? std::string(out) : std::string();
    if (out)
        DisposePtr(out);
    *output = gText.c_str();
    *length = int32(gText.size());
    return result;
}

const char* FrameworkDriverFileName(const char* path)
{
    char buffer[1024];
    GetFileNameCStr(buffer, path);
    gText = buffer;
    return gText.c_str();
}
bool FrameworkDriverSameFolder(const char* a, const char* b) { return IsSameFolderPath(a, b); }
const char* FrameworkDriverNonASCII(const char* utf8)
{
    PMString s = PMString::FromUTF8(utf8);
    ReplaceNonASCII(s);
    gText = s.GetUTF8String();
    return gText.c_str();
}
int32 FrameworkDriverPStrInPlace(int32 length)
{
    char buffer[400];
    std::memset(buffer, 'x', sizeof buffer);
    buffer[length] = 0;
    CStrToPStrInPlace(buffer);
    return uint8(buffer[0]);
}
}

VDP_EXPORT_DELAY()
