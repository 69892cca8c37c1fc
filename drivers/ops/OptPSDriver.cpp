// The optimised-PostScript driver (opswriter): its identity and the
// operations it replaces in the output-driver framework, which
// drivers/framework/ compiles in. The job leaves state 16 for 23 and prints:
// its set-up runs the host's print once to take the print settings
// (RunPostScriptPrintCommand), every output file is then a host print of the
// working copy (state 24) during which the print hooks (OptPSPrintHooks.h)
// merge the records, and state 26 gives the printed file its final name.
#include <cmath>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <string>

#include "common/Delay.h"
#include "common/ModuleBus.h"
#include "common/StringHelpers.h"
#include "drivers/framework/DriverIdentity.h"
#include "drivers/framework/DriverJob.h"
#include "drivers/framework/DriverJobSteps.h"
#include "drivers/framework/DriverPaths.h"
#include "drivers/framework/DriverReport.h"
#include "drivers/framework/DriverRequests.h"
#include "drivers/framework/DriverSettings.h"
#include "drivers/framework/DriverShell.h"
#include "drivers/framework/DriverStrings.h"
#include "drivers/framework/OutputCommands.h"
#include "drivers/framework/PostRequests.h"
#include "drivers/ops/OptPSPrintHooks.h"
#include "platform/mac/MacMemory.h"
#include "platform/sdk/CmdUtils.h"
#include "platform/sdk/ErrorUtils.h"
#include "platform/sdk/HostIDs.h"
#include "platform/sdk/ICommand.h"
#include "platform/sdk/IDataBase.h"
#include "platform/sdk/IDocument.h"
#include "platform/sdk/IPDFExportCmdData.h"
#include "platform/sdk/IPlugIn.h"
#include "platform/sdk/InterfacePtr.h"

namespace {

constexpr int32 kSettingsRunOption = 0;
constexpr int32 kMessageRenameFailed = 5, kMessageWritingFile = 12;

// The output goes to the output folder (the settings or the print say so).
bool gToFolder = false;

OutputJobState& Job() { return GetOutputJob(); }
const DriverSettings& Settings() { return GetDriverSettings(); }

int32 Fixed(PMReal points) { return int32(std::floor(double(points) * 65536.0 + 0.5)); }

// A driver message as an alert: ^1 is the parameter; kind as ShowDriverAlert.
void MessageAlert(const std::string& key, ConstStringPtr p0 = nullptr, ConstStringPtr p1 = nullptr)
{
    Str255 text, out;
    GetTranslatedPStr(key.c_str(), text);
    ReplaceCaretParams(text, out, p0, p1);
    ShowDriverAlert(out, kAlertOK);
}

// The job set-up's settings run: the host's print with option 0, whose hooks
// take the print settings into the print-options object and the printer
// record. *cancel is set when the hooks did not run.
void RunPostScriptPrintCommand(std::string* path, uint8* changedDestination, StringPtr printerName,
                               int32 offsets[4], uint8* cancel)
{
    OutputJobState& job = Job();
    OutputHookContext& c = GetOutputHookContext();
    IDFile& file = GetSettingsRunFile();
    file = IDFile(*path);
    c.outputRunning = 1;
    c.printToFile = 1;
    c.exportStopped = 1;
    c.outputFile = &file;
    c.pageList = nullptr;
    c.drawList = nullptr;
    GetOptPSPrinterRecord().deviceFlag = 0;
    InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kPrintCmdBoss));
    InterfacePtr<IPrintCmdData> data(cmd, IID_IPRINTCMDDATA);
    InterfacePtr<IDocument> doc(job.jobDocument.db, job.jobDocument.db ? job.jobDocument.db->GetRootUID() : kInvalidUID,
                                IID_IDOCUMENT);
    ErrorCode error = kFailure;
    if (cmd && data && doc) {
        data->SetDocument(UIDRef(job.jobDocument.db, job.jobDocument.db->GetRootUID()));
        data->SetOptions(kSettingsRunOption);
        error = CmdUtils::ProcessCommand(cmd);
        if (error != kSuccess)
            ErrorUtils::PMResetGlobalErrorCode();
    }
    if (error == kSuccess) {
        const OptPSPrinterRecord& printer = GetOptPSPrinterRecord();
        *changedDestination = uint8(printer.deviceFlag);
        PMStringToPStr(printer.printerName, printerName, 255);
        for (int32 k = 0; k < 4; ++k)
            offsets[k] = Fixed(printer.pageValues[k]);
        *cancel = uint8(*cancel | (c.exportStopped ? 1 : 0));
    } else {
        // The print did not run: nothing took its settings.
        *cancel = 1;
    }
    c.outputRunning = 0;
    c.printToFile = 0;
    c.outputFile = nullptr;
    if (!file.GetPath().empty())
        *path = file.GetPath();
}

bool ShowSavePostScriptDialog(std::string* path)
{
    return ShowSavePDFDialog(path, "0x183700kCVPDSavePostScriptFileDialogTitleKey");
}

void SetUpOptPSJob()
{
    OutputJobState& job = Job();
    const DriverSettings& s = Settings();
    job.optimizerMode = s.Byte(kSetOptPSUseOption) ? std::max(s.Int32(kSetOptPSOption) - 1, int32(0)) : 0;
    job.fontBoxWanted = 1;
    job.fontBoxPerBatch = 0;
    job.mergeOptions[0] = job.mergeOptions[1] = 0;
    job.optimizerFlag = 1;
    job.showProgress = s.Byte(kSetOptPSInvertedFlag) ? 0 : 1;
    job.preflightRan = 0;
    job.useTempFolder = 0;
    job.writeDirectly = 1;
    job.defaultExtensionPdf = 0;
    PStrCopy(job.flattenerPreset, s.PStr(kSetOptPSResolution));
    // Request 573: the build option, 1, the engine's progress and 1.
    const uint8 bytes[5] = {1, 1, job.engineProgress, 1, 0};
    std::memcpy(job.mergedDocumentBytes, bytes, sizeof bytes);

    const std::string proposed = std::string(job.outputFolder ? job.outputFolder : "") +
                                 std::string(reinterpret_cast<const char*>(job.jobName + 1), job.jobName[0]);
    std::string path = proposed;
    uint8 deviceFlag = 0;
    RunPostScriptPrintCommand(&path, &deviceFlag, job.printerName, job.optimizerOffsets, &job.jobCancelled);
    if (job.jobCancelled) {
        RefuseJob("The print settings of the job could not be read: the host's print of the job document did not run.");
        return;
    }

    TakeChosenOutputPath(proposed, path);
    gToFolder = s.Byte(kSetOptPSJob) != 0 || deviceFlag != 0;
    // The print goes to a printer, the output to a folder: the file is asked for.
    if (!deviceFlag && gToFolder && !ConfirmOutputPath(&path, &ShowSavePostScriptDialog))
        return;
    if (!CheckJobName())
        return;
    int16 code = 0;
    if (gToFolder && (!job.outputFolder || !ProbeFolderWritable(job.outputFolder, &code)))
        StopJobForFolder(job.outputFolder, code);
}

// State 24: the page counters start again with each file.
int16 ExportOptPSFile(int32 pageSets, const char* path)
{
    ResetPrintPageCounters();
    return ExportPostScriptFile(pageSets, path);
}

// The file step of state 26: the printed file gets its final name in the
// output folder; *path becomes it, or null when nothing is to be listed.
void FinishOptPSOutputFile(Ptr* path)
{
    OutputJobState& job = Job();
    std::string folder;
    if (gToFolder && job.outputFolder) {
        folder = job.outputFolder;
    } else {
        Ptr temp = nullptr;
        if (RequestTempFilesPath(&temp) == 0 && temp)
            folder = std::string(temp, strnlen(temp, size_t(GetPtrSize(temp))));
        if (temp)
            DisposePtr(temp);
    }
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    int32 first = job.rangeStartMarker, last = job.batchStartMarker - 1;
    RequestPagesOfRecordRange(&first, &first);
    RequestPagesOfRecordRange(&last, &last);
    static const uint8 kFormat[] = {10, 'P', 'o', 's', 't', 'S', 'c', 'r', 'i', 'p', 't'};
    Str255 name;
    if (RequestOutputFileName(kFormat, first, last, job.jobName, name) != 0 || name[0] == 0)
        PStrCopy(name, job.jobName);
    const std::string finalName(reinterpret_cast<const char*>(name + 1), name[0]);

    // PostProcessOptPSFile.
    const std::string progress = [] {
        Str255 t;
        GetDriverMessageText(t, kMessageWritingFile);
        return std::string(reinterpret_cast<const char*>(t + 1), t[0]);
    }() + finalName;
    ShowJobProgress(1, progress.c_str(), 0, 0, job.showProgress, 0, &job.jobCancelled, 0);
    Ptr finalPath = nullptr;
    SetHeapPath(&finalPath, (folder + finalName).c_str());
    if (!*path || std::strcmp(*path, finalPath) != 0)
        DeleteFileAtHeapPath(&finalPath);
    if (GetPagesKeptInFile() == 0) {
        // Nothing of the file was printed: it is not reported.
        FreeHeapPath(&finalPath);
    } else if (gToFolder && *path) {
        std::error_code ec;
        if (std::strcmp(*path, finalPath) != 0)
            std::filesystem::rename(*path, finalPath, ec);
        if (ec) {
            FreeHeapPath(&finalPath);
            // As the other drivers' files: not under its name, the job failed.
            StopJobWithMessage(kMessageRenameFailed);
        }
    } else if (*path) {
        // A print to a printer keeps the file's own name.
        SetHeapPath(&finalPath, *path);
    }
    ShowJobProgress(1, nullptr, -1, 0, job.showProgress, 0, &job.jobCancelled, 0);
    // A script lists the job's files through the session's output list, as
    // it does the other drivers' files.
    if (finalPath) {
        Str255 fileName;
        CStrToPStr(fileName, std::filesystem::path(finalPath).filename().string().c_str());
        RequestAddOutputListEntry(fileName, finalPath, nullptr, gToFolder ? nullptr : job.printerName);
    }
    FreeHeapPath(path);
    *path = finalPath;
}

// State 41: no job report; the end dialog cannot be shown on a server.
void OpenOptPSEndDialog() { Job().jobState = kDriverStateEndJob; }

// State 44: the framework's end of a job, without the form-XObject release.
void EndOptPSJob()
{
    OutputJobState& job = Job();
    EndCommandSequenceStep(true);
    ReleaseJobBlocks();
    ClearJobOptions();
    job.pageSetRanges.clear();
    job.pageSetRangeCursor = 0;
    job.copiesPageSet = 0;
}

}  // namespace

constinit const DriverIdentity kDriverIdentity{
    .prefix = 0x183700,
    .prefixText = "0x183700",
    .plugInName = "opswriter",
    .moduleCode = kOPSDriverModuleCode,
    .outputFormatId = 11011,
    .recordName = "Corvane OPS Driver",
    .settingsFileName = "ZPX CV OPS Driver.prf",
    .driverNameKey = "0x183700kCVPDOPSDriverNameStringKey",
    .driverName = "Corvane OPS Driver",
    .versionText = "19.019",
    .ownMessages = {},
    .operations = {.setUpJob = &SetUpOptPSJob,
                   .afterWorkingCopyClosed = kDriverStateOpenForPSExport,
                   .exportPostScript = &ExportOptPSFile,
                   .finishFile = &FinishOptPSOutputFile,
                   .endJob = &EndOptPSJob,
                   .jobReport = &OpenOptPSEndDialog,
                   .startUp = &CreatePrintOptionsObject,
                   .shutDown = &ReleasePrintOptionsObject},
    .reportKeyStem = "0x183800kCVPDPDFReport",
};

namespace {

// The texts only this driver shows.
constexpr StringTableEntry kOptPSStrings[] = {
    {"0x183700kCVPDMsgStr5Key", "The printed file could not be given its final name."},
    {"0x183700kCVPDMsgStr12Key", "Writing "},
    {"0x183700kCVPDSavePostScriptFileDialogTitleKey", "Save PostScript File"},
};

class OptPSDriverPlugIn : public IPlugIn {
public:
    OptPSDriverPlugIn()
    {
        DefineDriverPlugIn(fInfo);
        DefineOptPSPrintHooks(fInfo);
        fInfo.AddStrings(kOptPSStrings, std::size(kOptPSStrings));
    }
    const PlugInInfo& GetInfo() const override { return fInfo; }

private:
    PlugInInfo fInfo;
};

}  // namespace

extern "C" IPlugIn* GetPlugIn()
{
    static OptPSDriverPlugIn plugIn;
    return &plugIn;
}

VDP_EXPORT_DELAY()
