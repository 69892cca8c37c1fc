// The driver's strings (see DriverStrings.h). The texts are the framework's
// own; a key is the driver's prefix text followed by the suffix below.
#include "drivers/framework/DriverStrings.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>

#include "drivers/framework/DriverIdentity.h"
#include "platform/sdk/IPlugIn.h"
#include "platform/sdk/PMString.h"

namespace {

struct SuffixText {
    const char* suffix;
    const char* text;
};

constexpr SuffixText kTexts[] = {
    {"kCVPDOKButtonTitleKey", "OK"},
    // The key is spelt so by every driver and the job scripts that name it.
    {"kCVPDContinueButtonTitleKeyy", "Continue"},
    {"kCVPDAbortButtonTitleKey", "Abort"},
    {"kCVPDYesButtonTitleKey", "Yes"},
    {"kCVPDNoButtonTitleKey", "No"},
    {"kCVPDCancelButtonTitleKey", "Cancel"},
    {"kCVPDServerRunning", "The output driver is running."},
    {"kCVPDIdleTaskKey", "Output Driver Idle Task"},
    {"kCVPDFrameTagSetDataCmdKey", "Set Driver Frame Tag Data"},
    {"kCVPDPDFNullUIDRefErrorMessageKey", "The PDF export sent a page before it started: no document is exported."},
    {"kCVPDOptPSExportErrorMsgKey", "The PostScript output of the job document could not be written."},
    {"kCVPDSavePDFFileDialogTitleKey", "Save the PDF file as"},
    {"kCVPDSavePPMLFileDialogTitleKey", "Save the PPML file as"},
    {"kCVPDSaveVPSFileDialogTitleKey", "Save the VPS file as"},
    // Driver messages: the ones the job machine and the PDF export show.
    {"kCVPDMsgStr9Key", "The output file could not be sent to the printer \"^1\"."},
    {"kCVPDMsgStr15Key", "Merging records "},
    {"kCVPDMsgStr16Key", " to "},
    {"kCVPDMsgStr17Key", "Preparing the job document..."},
    {"kCVPDMsgStr18Key", "Writing the output file..."},
    {"kCVPDMsgStr20Key", "The job name contains the character \"^1\", which file names cannot hold."},
    {"kCVPDMsgStr34Key", "Writing pages..."},
    {"kCVPDMsgStr35Key", "The output file name would be too long: the job name may have ^1 characters."},
    {"kCVPDMsgStr47Key", "The VDP optimiser could not prepare the job document."},
    {"kCVPDMsgStr49Key", "Saving the job document..."},
    {"kCVPDMsgStr57Key", "The job was cancelled."},
    {"kCVPDMsgStr58Key", "The merge was stopped."},
    {"kCVPDMsgStr62Key", "The folder \"^0\" cannot be written (error ^1)."},
    {"kCVPDMsgStr21Key", "Default"},
    {"kCVPDMsgStr22Key", "Default with Bleed"},
    {"kCVPDMsgStr23Key", "Booklets"},
    {"kCVPDMsgStr24Key", "Fonts Included"},
    {"kCVPDMsgStr25Key", "Optimized Objects"},
    {"kCVPDMsgStr42Key",
     "The settings file of the ^1 was made by another driver or version. The default settings are used."},
    {"kCVPDMsgStr52Key", "Default, Unzipped"},
    {"kCVPDMsgStr53Key", "Booklets, Unzipped"},
    {"kCVPDMsgStr54Key", "Fonts Included, Unzipped"},
    {"kCVPDMsgStr55Key", "Optimized Objects, Unzipped"},
    {"kCVPDMsgStr64Key", "PDF/VT"},
    {"kCVPDMsgStr65Key", "PDF/VT with Metadata"},
    {"kCVPDMsgStr66Key", "PDF, Pages Kept"},
    {"kCVPDMsgStr67Key", "PDF, No Preflight Check"},
    // Popup items that the script-set options store, translated.
    {"kCVPDPPMLDialogSetupPanelPaperSelectionSizePopupItem1Key", "Document Size"},
    {"kCVPDPPMLDialogSetupPanelPaperSelectionSizePopupItem2Key", "Document Size with Bleed"},
    {"kCVPDPPMLDialogSetupPanelPaperSelectionSizePopupItem18Key", "Custom"},
    {"kCVPDPPMLDialogOutputPanelPPMLElementsFormatPopupItem1Key", "EPS"},
    {"kCVPDPPMLDialogOutputPanelPPMLElementsFormatPopupItem2Key", "PDF"},
    {"kCVPDPPMLDialogOutputPanelPPMLElementsOPIPopupItem1Key", "None"},
    {"kCVPDPPMLDialogOutputPanelPPMLElementsOPIPopupItem2Key", "OPI Comments"},
    {"kCVPDPPMLDialogOutputPanelPPMLElementsOPIPopupItem3Key", "OPI Images Omitted"},
    {"kCVPDPPMLDialogOptionsPanelPerformanceVDPOptimizerPopupItem1Key", "Off"},
    {"kCVPDPPMLDialogOptionsPanelPerformanceVDPOptimizerPopupItem2Key", "Standard"},
    {"kCVPDPPMLDialogOptionsPanelPerformanceVDPOptimizerPopupItem3Key", "Maximum"},
    {"kCVPDPPMLDialogZipPanelReusableObjectsDestinationPopupItem1Key", "In the Job File"},
    {"kCVPDPPMLDialogZipPanelReusableObjectsDestinationPopupItem2Key", "Folder"},
    {"kCVPDPPMLDialogOutputPanelPPMLLineFeedPopupItem1Key", "CR"},
    {"kCVPDPPMLDialogOutputPanelPPMLLineFeedPopupItem2Key", "CR LF"},
    {"kCVPDPPMLDialogOutputPanelPPMLLineFeedPopupItem3Key", "LF"},
    {"kCVPDPPMLDialogZipPanelDestinationPopupItem1Key", "None"},
    {"kCVPDPPMLDialogZipPanelDestinationPopupItem2Key", "Folder"},
    {"kCVPDPPMLDialogZipPanelDestinationPopupItem3Key", "Printer"},
    {"kCVPDVPSDialogSetupPanelDuplexModePopupItem1Key", "None"},
    {"kCVPDVPSDialogSetupPanelDuplexModePopupItem2Key", "Head to Toe"},
    {"kCVPDVPSDialogSetupPanelDuplexModePopupItem3Key", "Head to Head"},
};

// After the driver's report stem.
constexpr SuffixText kReportTexts[] = {
    {"OutputTimeTitleKey", "Output time:"},
    {"SessionCancelledKey", "The job was cancelled.\r\r"},
    {"ErrorsTitleKey", "Errors:"},
    {"ErrorsNoErrorsKey", "\tNo errors."},
    {"WarningsTitleKey", "Warnings:"},
    {"WarningsNoWarningsKey", "\tNo warnings."},
    {"FilesPrinterTitleKey", "^1 files sent to the printer, records ^2 to ^3:"},
    {"FilesDiskTitleKey", "^1 files written to disk, records ^2 to ^3:"},
    {"FilesNoFilesKey", "\tNo files."},
    {"FileSessionCancelledKey", "The output of files was cancelled."},
};

// After the prefix plus 0x100 and "kCVPD".
constexpr SuffixText kUnitTexts[] = {
    {"HourStringKey", "hour"},     {"HoursStringKey", "hours"},     {"MinuteStringKey", "minute"},
    {"MinutesStringKey", "minutes"}, {"SecondStringKey", "second"}, {"SecondsStringKey", "seconds"},
};

// The built keys live as long as the library: the host keeps pointers.
std::deque<std::string>& Keys()
{
    static std::deque<std::string> keys;
    return keys;
}

}  // namespace

std::string DriverKey(const char* suffix) { return std::string(kDriverIdentity.prefixText) + suffix; }

// Message 8 is spelt with a doubled y by every driver.
std::string MessageKey(int32 n)
{
    return DriverKey(("kCVPDMsgStr" + std::to_string(n) + (n == 8 ? "Keyy" : "Key")).c_str());
}

void GetDriverMessageText(StringPtr buffer, int32 n)
{
    buffer[0] = 0;
    if (n < 1 || n > kDriverMessageCount)
        return;
    PMString text(MessageKey(n).c_str());
    text.Translate();
    const std::string utf8 = text.GetUTF8String();
    const size_t length = std::min<size_t>(utf8.size(), 255);
    buffer[0] = uint8(length);
    std::memcpy(buffer + 1, utf8.data(), length);
}

void AddDriverStrings(PlugInInfo& info)
{
    std::deque<std::string>& keys = Keys();
    keys.clear();
    std::vector<StringTableEntry> entries;
    for (const SuffixText& t : kTexts) {
        keys.push_back(DriverKey(t.suffix));
        entries.push_back({keys.back().c_str(), t.text});
    }
    for (const SuffixText& t : kReportTexts) {
        keys.push_back(std::string(kDriverIdentity.reportKeyStem) + t.suffix);
        entries.push_back({keys.back().c_str(), t.text});
    }
    char unitPrefix[16];
    std::snprintf(unitPrefix, sizeof unitPrefix, "0x%06X", unsigned(kDriverIdentity.prefix + 0x100));
    for (const SuffixText& t : kUnitTexts) {
        keys.push_back(std::string(unitPrefix) + "kCVPD" + t.suffix);
        entries.push_back({keys.back().c_str(), t.text});
    }
    keys.push_back(kDriverIdentity.driverNameKey);
    entries.push_back({keys.back().c_str(), kDriverIdentity.driverName});
    info.AddStrings(entries.data(), entries.size());
}
