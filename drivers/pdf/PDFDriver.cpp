// The PDF driver (pdfwriter): its identity and the operations it adds to the
// output-driver framework, which drivers/framework/ compiles in. GetPlugIn
// hands the host the framework's class table under this identity.
#include "common/Delay.h"
#include "common/ModuleBus.h"
#include "drivers/framework/DriverIdentity.h"
#include "drivers/framework/DriverJob.h"
#include "drivers/framework/DriverPaths.h"
#include "drivers/framework/DriverSettings.h"
#include "drivers/framework/DriverShell.h"
#include "drivers/framework/OutputCommands.h"
#include "drivers/pdf/PDFExportProvider.h"
#include "drivers/pdf/PDFFormXObjects.h"
#include "drivers/pdf/PDFPostProcess.h"
#include "drivers/pdf/PDFPrintSetup.h"
#include "drivers/pdf/PDFTextStamp.h"
#include "platform/sdk/IPlugIn.h"

#include <iterator>

namespace {

// The file step of state 21: the exported file is named, split or cleared of
// omitted pages, imposed, delivered and reported; *path becomes the file the
// job lists (null when none was delivered).
void FinishPDFFile(Ptr* path)
{
    OutputJobState& job = GetOutputJob();
    OutputFileJob file;
    file.exportFilePath = job.exportFilePath;
    file.outputPath = &job.outputPath;
    file.outputFolder = job.outputFolder;
    file.writeDirectly = job.writeDirectly != 0;
    file.jobName = job.jobName;
    file.recordNameText = job.recordNameText;
    file.firstRecord = job.rangeStartMarker;
    file.nextFirstRecord = job.batchStartMarker;
    file.pagesExported = job.keptPagesInFile;
    file.pageList = &GetExportPageList();
    file.keepAllPages = GetDriverSettings().Byte(kFamilyC.current + kPDFKeepAllPages) != 0;
    file.printerName = job.printerName;
    file.errorsList = job.errorsList;
    file.warningsList = job.warningsList;
    file.filesList = job.filesList;
    file.outputFilesWritten = &job.outputFilesWritten;
    file.lastActivity = &job.reportEndStamp;
    Ptr named = nullptr;
    if (BuildOutputFilePath(file, &named) != 0 || !named) {
        FreeHeapPath(path);
        return;
    }
    SetHeapPath(&job.outputPath, named);
    const int16 result = PostProcessOutputFile(file, named);
    if (file.exportFileKept)
        FreeHeapPath(&job.exportFilePath);
    FreeHeapPath(path);
    if (result == 0 && job.outputPath)
        SetHeapPath(path, job.outputPath);
    FreeHeapPath(&named);
}

// The requests only the PDF driver answers.
constexpr DriverMessageRow kPDFDriverMessages[] = {
    {kStampPDFMsg, &HandleStampPDFMessage},
};

// The texts of the messages only the PDF driver's output steps show: the
// file's final name, the zip container and the delivery.
constexpr StringTableEntry kPDFDriverStrings[] = {
    {"0x178C00kCVPDMsgStr5Key", "The output file could not be completed under its final name."},
    {"0x178C00kCVPDMsgStr12Key", "Writing "},
    {"0x178C00kCVPDMsgStr30Key", "Building the zip container..."},
    {"0x178C00kCVPDMsgStr31Key", "Sending the zip container to the printer..."},
    {"0x178C00kCVPDMsgStr32Key", "Copying the zip container to the destination folder..."},
    {"0x178C00kCVPDMsgStr33Key", "The zip container could not be copied to the destination folder."},
    {"0x178C00kCVPDMsgStr44Key", "Sending the output file to the printer..."},
    {"0x178C00kCVPDMsgStr45Key", "Copying the output file to the destination folder..."},
    {"0x178C00kCVPDMsgStr46Key", "The output file could not be copied to the destination folder."},
    {"0x178C00kCVPDErrorMovingFile", "The file \"^0\" could not be moved into the folder \"^1\"."},
};

}  // namespace

constinit const DriverIdentity kDriverIdentity{
    .prefix = 0x178C00,
    .prefixText = "0x178C00",
    .plugInName = "pdfwriter",
    .moduleCode = kPDFDriverModuleCode,
    .outputFormatId = 11007,
    .recordName = "Corvane PDF Driver",
    .settingsFileName = "ZPX CV PDF Driver.prf",
    .driverNameKey = "0x178C00kCVPDPDFDriverNameStringKey",
    .driverName = "Corvane PDF Driver",
    .versionText = "19.017",
    .ownMessages = kPDFDriverMessages,
    // State 19 exports one file, and the export provider merges its records.
    .operations = {.exportFile = &ExportPDFFile, .exportPostScript = &ExportPostScriptFile, .finishFile = &FinishPDFFile},
    .reportKeyStem = "0x178D00kCVPDPDFReport",
};

namespace {

class PDFDriverPlugIn : public IPlugIn {
public:
    PDFDriverPlugIn()
    {
        DefineDriverPlugIn(fInfo);
        DefinePDFPrintSetupClasses(fInfo);
        DefinePDFFormXObjectClasses(fInfo);
        DefinePDFExportProvider(fInfo);
        SetFormXObjectRegistryReset(&ResetXObjectRegistry);
        fInfo.AddStrings(kPDFDriverStrings, std::size(kPDFDriverStrings));
    }
    const PlugInInfo& GetInfo() const override { return fInfo; }

private:
    PlugInInfo fInfo;
};

}  // namespace

extern "C" IPlugIn* GetPlugIn()
{
    static PDFDriverPlugIn plugIn;
    return &plugIn;
}

VDP_EXPORT_DELAY()
