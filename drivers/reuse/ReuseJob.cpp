// Set-up, cancel and end of a PPML or VPS job (ReuseJob.h).
#include "drivers/reuse/ReuseJob.h"

#include <cstring>
#include <filesystem>
#include <string>

#include "common/StringHelpers.h"
#include "drivers/framework/DriverJob.h"
#include "drivers/framework/DriverJobSteps.h"
#include "drivers/framework/DriverPaths.h"
#include "drivers/framework/DriverReport.h"
#include "drivers/framework/DriverRequests.h"
#include "drivers/framework/DriverSettings.h"
#include "drivers/framework/DriverStrings.h"
#include "drivers/framework/OutputCommands.h"
#include "drivers/reuse/JobFileText.h"
#include "drivers/reuse/ReuseDriver.h"
#include "drivers/reuse/PageObjects.h"
#include "platform/mac/MacMemory.h"

// Popup and size items take 260 bytes each, so a field put in between shifts the later ones. The
// optimizer flags are six single bytes, 2872 to 2877, and zip follows at 2878.
constexpr ReuseOptionLayout kPPMLOptionLayout{
    .family = kFamilyA.current, .presetName = kFamilyA.presetName,
    .paperSelection = 0, .paperHeight = 260, .paperWidth = 520, .bleed = 1040,
    .createBooklets = 1300, .duplexMode = -1,
    .downloadFonts = 1301, .downloadPPD = 1303,
    .elementType = 1304, .elementOPI = 1564, .elementFormat = 1824, .lineFeedType = 2084,
    .epsOption1 = 2344, .epsOption2 = 2348, .resolutionPreset = 2352,
    .enableOptimizer = 2608, .printOptimization = 2609, .optimizerMode = 2612, .optimizerFlags = 2872,
    .zip = 2878, .destination = 2880, .printerName = 3140, .destinationFolder = 3396,
    .imageObjectsDestination = 4420, .imageObjectsFolder = 4680, .saveBackup = 5704, .passThroughImages = 5705,
    .clipOption = 5706,
};

// The duplex item stands where PPML has its one-byte booklets option, so from elementType to
// destinationFolder each offset is 260 higher, as with zip at 3138 against 2878. The ReuseOption
// functions read a -1 option as 0 or empty; code that calls At itself has to test for -1 first.
constexpr ReuseOptionLayout kVPSOptionLayout{
    .family = kFamilyB.current, .presetName = kFamilyB.presetName,
    .paperSelection = 0, .paperHeight = 260, .paperWidth = 520, .bleed = 1040,
    .createBooklets = -1, .duplexMode = 1300,
    .downloadFonts = 1560, .downloadPPD = 1562,
    .elementType = 1564, .elementOPI = 1824, .elementFormat = 2084, .lineFeedType = 2344,
    .epsOption1 = 2604, .epsOption2 = 2608, .resolutionPreset = 2612,
    .enableOptimizer = 2868, .printOptimization = 2869, .optimizerMode = 2872, .optimizerFlags = 3132,
    .zip = 3138, .destination = 3140, .printerName = 3400, .destinationFolder = 3656,
    .imageObjectsDestination = -1, .imageObjectsFolder = -1, .saveBackup = -1, .passThroughImages = -1,
    .clipOption = -1,
};

namespace {

ReuseJobValues gValues;

int32 At(int32 offset) { return gValues.layout->family + offset; }

// The folder the PPML save dialog offers: the one chosen last, for later
// jobs of the plug-in's life; empty until then.
std::string gSaveFolder;

// The texts the job file's settings list prints: the paper size the job
// takes from the page, and every item whose text was never set (the
// defaults carry values only).
void StoreOptionTexts(const ReuseOptionLayout& layout, const ReuseJobValues& v)
{
    DriverSettings& s = GetDriverSettings();
    // A length byte of zero means the text was never stored; a text already there is kept. A
    // missing option comes in as -1 and is passed over, which lets one list serve both drivers.
    auto fill = [&](int32 offset, const char* stem) {
        if (offset >= 0 && s.Byte(At(offset) + kItemText) == 0)
            StorePopupItem(s, At(offset), s.Int32(At(offset)), stem);
    };
    // These selections take the size from the document, so the texts are rewritten for each job,
    // not only when empty. StorePoints gets points: 40108032 / 65536.0 is 612.
    const int32 selection = ReuseOptionInt(layout.paperSelection);
    if (selection == 1 || selection == 2) {
        StorePoints(s, At(layout.paperWidth), v.paperWidth / 65536.0);
        StorePoints(s, At(layout.paperHeight), v.paperHeight / 65536.0);
    }
    if (s.Byte(At(layout.bleed) + kItemText) == 0)
        StorePoints(s, At(layout.bleed), v.bleed / 65536.0);
    fill(layout.paperSelection, "kCVPDPPMLDialogSetupPanelPaperSelectionSizePopupItem");
    fill(layout.elementType, "kCVPDPPMLDialogOutputPanelPPMLElementsFormatPopupItem");
    fill(layout.elementFormat, "kCVPDPPMLDialogOutputPanelPPMLElementsFormatPopupItem");
    fill(layout.elementOPI, "kCVPDPPMLDialogOutputPanelPPMLElementsOPIPopupItem");
    fill(layout.lineFeedType, "kCVPDPPMLDialogOutputPanelPPMLLineFeedPopupItem");
    fill(layout.destination, "kCVPDPPMLDialogZipPanelDestinationPopupItem");
    fill(layout.imageObjectsDestination, "kCVPDPPMLDialogZipPanelReusableObjectsDestinationPopupItem");
    fill(layout.duplexMode, "kCVPDVPSDialogSetupPanelDuplexModePopupItem");
    SaveDriverSettings();
}

}  // namespace

ReuseJobValues& GetReuseJob() { return gValues; }

// False stands for a cancelled dialog and also for a missing temporary folder. The proposed path
// replaces *path before the dialog opens, so after a cancel it no longer holds what came in.
bool ShowSaveJobFileDialog(std::string* path)
{
    if (!JobShowsDialogs())
        return true;
    const OutputJobState& job = GetOutputJob();
    const std::string name(reinterpret_cast<const char*>(job.jobName + 1), job.jobName[0]);
    const ReuseOptionLayout& layout = *gValues.layout;
    if (ReuseOptionInt(layout.destination) != 1 && !ReuseOptionByte(layout.saveBackup)) {
        // Sent elsewhere, the job file is made among the temporary files.
        Ptr temp = nullptr;
        std::string folder;
        if (RequestTempFilesPath(&temp) == 0 && temp)
            folder = std::string(temp, strnlen(temp, size_t(GetPtrSize(temp))));
        if (temp)
            DisposePtr(temp);
        if (folder.empty())
            return false;
        *path = (folder.back() == '/' ? folder : folder + "/") + name;
        return true;
    }
    if (gSaveFolder.empty())
        GetJobDocumentFolder(&gSaveFolder);
    *path = gSaveFolder + name;
    if (!ShowSavePDFDialog(path, DriverKey("kCVPDSavePPMLFileDialogTitleKey").c_str()))
        return false;
    const std::string chosen = std::filesystem::path(*path).parent_path().string();
    // Reached only when the dialog was confirmed, so a cancel keeps the earlier folder.
    // "/Jobs/a.ppml" is stored as "/Jobs/", ready for a name to be appended; the parent of
    // "/a.ppml" is "/" and gets no second separator.
    gSaveFolder = chosen.empty() || chosen.back() == '/' ? chosen : chosen + "/";
    return true;
}

bool ShowSaveVPSFileDialog(std::string* path)
{
    return ShowSavePDFDialog(path, DriverKey("kCVPDSaveVPSFileDialogTitleKey").c_str());
}

int32 ReuseOptionInt(int32 offset) { return offset < 0 ? 0 : GetDriverSettings().Int32(At(offset)); }
uint8 ReuseOptionByte(int32 offset) { return offset < 0 ? 0 : GetDriverSettings().Byte(At(offset)); }
std::string ReuseOptionText(int32 offset)
{
    return offset < 0 ? std::string() : PascalToUTF8(GetDriverSettings().PStr(At(offset + kItemText)));
}

// A refused path or an unwritable folder does not end this function early: the object folder is
// still set and the tables are still emptied.
void SetUpReuseJob(const ReuseOptionLayout& layout, bool ppml)
{
    OutputJobState& job = GetOutputJob();
    ReuseJobValues& v = gValues;
    // The reset keeps the last job's values out, such as an imageObjectsFolder that a VPS job does
    // not set. The layout must be set before the first option is read, because At finds the block
    // through it.
    v = ReuseJobValues{};
    v.ppml = ppml;
    v.layout = &layout;
    SaveUserExportPrefs();

    const DriverSettings& s = GetDriverSettings();
    GetDocumentPageSize(&v.pageWidth, &v.pageHeight);
    v.bleed = ReuseOptionInt(layout.bleed);
    // Paper Selection 1 is the page, 2 the page and its bleed; other values
    // keep the stored size.
    switch (ReuseOptionInt(layout.paperSelection)) {
    case 1:
        v.paperWidth = v.pageWidth;
        v.paperHeight = v.pageHeight;
        break;
    case 2:
        v.paperWidth = v.pageWidth + v.bleed;
        v.paperHeight = v.pageHeight + v.bleed;
        break;
    default:
        v.paperWidth = ReuseOptionInt(layout.paperWidth);
        v.paperHeight = ReuseOptionInt(layout.paperHeight);
        break;
    }
    StoreOptionTexts(layout, v);
    // This points into the settings and is no copy. Bytes 0 to 5 are used below: 1 counts for PPML
    // only, 4 and 5 only with print optimization on.
    const uint8* flags = s.bytes + At(layout.optimizerFlags);
    v.printOptimization = ReuseOptionByte(layout.printOptimization) != 0;
    v.keepTogether = flags[2] != 0;
    v.matchBySize = flags[3] != 0;
    v.xeikon = ppml && flags[1] != 0;
    v.objectsPdf = ReuseOptionInt(layout.elementFormat) == 2;
    v.opi = ReuseOptionInt(layout.elementOPI);
    v.epsOption1 = ReuseOptionInt(layout.epsOption1);
    v.epsOption2 = ReuseOptionInt(layout.epsOption2);
    v.flattenerPreset = PascalToUTF8(s.PStr(At(layout.resolutionPreset)));
    v.lineEnd = LineEndOfType(ReuseOptionInt(layout.lineFeedType));
    v.createBooklets = ppml && ReuseOptionByte(layout.createBooklets) != 0;
    v.duplexMode = ReuseOptionInt(layout.duplexMode);
    v.elementType = ReuseOptionInt(layout.elementType);
    v.zip = ReuseOptionByte(layout.zip) != 0;
    v.passThroughImages = ReuseOptionByte(layout.passThroughImages) != 0;
    v.clip = ReuseOptionByte(layout.clipOption) != 0;
    v.saveBackup = ReuseOptionByte(layout.saveBackup) != 0;
    v.destination = ReuseOptionInt(layout.destination);
    // A driver without this option gets 1, the struct's default, where ReuseOptionInt would give
    // 0.
    v.imageObjectsDestination = layout.imageObjectsDestination < 0 ? 1 : ReuseOptionInt(layout.imageObjectsDestination);
    v.printerName = PascalToUTF8(s.PStr(At(layout.printerName)));
    v.destinationFolder = s.CStr(At(layout.destinationFolder));
    if (layout.imageObjectsFolder >= 0)
        v.imageObjectsFolder = s.CStr(At(layout.imageObjectsFolder));
    // In both cases the object files are only a step on the way to the archive or, for element
    // type 2, to data inside the job file. EndReuseJob passes the same flag on when it frees the
    // objects.
    v.useTempFolder = v.zip || v.elementType == 2;

    // The framework's job values: request 504 carries the bleeds and the paper.
    job.optimizerMode = ReuseOptionByte(layout.enableOptimizer) ? std::max(ReuseOptionInt(layout.optimizerMode) - 1, 0) : 0;
    for (int32& offset : job.optimizerOffsets)
        offset = v.bleed;
    job.optimizerFlag = flags[0];
    job.mergeOptions[0] = uint8(v.printOptimization && flags[4]);
    job.mergeOptions[1] = uint8(v.printOptimization && v.matchBySize);
    job.pdfJobValues[0] = v.paperWidth;
    job.pdfJobValues[1] = v.paperHeight;
    const uint8 bytes[5] = {uint8(v.printOptimization && flags[5]), 1, job.engineProgress, 1, 0};
    std::memcpy(job.mergedDocumentBytes, bytes, sizeof bytes);
    CStrToPStr(job.flattenerPreset, v.flattenerPreset.c_str());
    // The fonts travel inside the object files: the host's EPS export embeds
    // every font it draws.
    job.fontBoxWanted = job.fontBoxPerBatch = 0;
    job.defaultExtensionPdf = v.objectsPdf ? 1 : 0;
    job.useTempFolder = v.useTempFolder;
    job.writeDirectly = 0;
    job.showProgress = 0;
    PStrCopy(job.printerName, s.PStr(At(layout.printerName)));

    std::string path = std::string(job.outputFolder ? job.outputFolder : "") +
                       std::string(reinterpret_cast<const char*>(job.jobName + 1), job.jobName[0]);
    // The folder test waits for the dialog, which may change the path, and then reads
    // job.outputFolder anew. Without a confirmed path and an accepted name it is left out.
    if (ConfirmOutputPath(&path, ppml ? &ShowSaveJobFileDialog : &ShowSaveVPSFileDialog) && CheckJobName()) {
        int16 code = 0;
        if (!job.outputFolder || !ProbeFolderWritable(job.outputFolder, &code))
            StopJobForFolder(job.outputFolder, code);
    }

    // Objects go where the job's files are made first.
    std::string folder = job.outputFolder ? job.outputFolder : "";
    // If no temporary path comes back, the output folder taken above stays in use.
    if (v.useTempFolder) {
        Ptr temp = nullptr;
        if (RequestTempFilesPath(&temp) == 0 && temp && temp[0])
            folder = temp;
        if (temp)
            DisposePtr(temp);
    }
    // An empty folder stays empty, since a lone "/" would mean the root folder.
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    v.objectFolder = folder;
    // False leaves the object files on disk. Emptying the tables here keeps an earlier job's
    // entries out of this one, even if that job did not reach its end step.
    FreeReusableObjects(false);
    FreeObjectFileEntries(false);
    ClearPageTable();
}

void CancelReuseJob()
{
    FreeObjectFileEntries(false);
    // The counts belong to the placements just freed. Left standing, they could lift an object to
    // the two uses at which the VPS writer makes it a global element.
    ResetObjectUseCounts();
    ClearPageTable();
    CancelJob();
}

void EndReuseJob()
{
    // The flag is still this job's, because only the next set-up resets gValues.
    FreeReusableObjects(gValues.useTempFolder != 0);
    FreeObjectFileEntries(gValues.useTempFolder != 0);
    ClearPageTable();
    RestoreUserExportPrefs();
    EndJob();
}

void DeliverJobFile(Ptr* path, const std::string& delivered)
{
    // The old path is released in either case, so a new one does not leak the block it replaces.
    FreeHeapPath(path);
    if (!delivered.empty())
        SetHeapPath(path, delivered.c_str());
}
