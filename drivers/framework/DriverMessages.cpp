// The driver's module receiver (see DriverMessages.h).
#include "drivers/framework/DriverMessages.h"

#include <cmath>
#include <cstring>

#include "common/FileLayer.h"
#include "common/StringHelpers.h"
#include "drivers/framework/DriverFolders.h"
#include "drivers/framework/DriverIdentity.h"
#include "drivers/framework/DriverJob.h"
#include "drivers/framework/DriverSettings.h"
#include "drivers/framework/DriverShell.h"
#include "drivers/framework/DriverStrings.h"
#include "platform/mac/MacMemory.h"
#include "platform/sdk/FileUtils.h"
#include "platform/sdk/PMString.h"

namespace {

// Routes numbered messages to their handlers and turns the option messages into driver settings
// and job options. DispatchDriverMessage looks up the row for a request code, and the handler it
// calls answers through the message's status, reply or parameter slots. Each option handler reads
// its slots through OptionSlots, where an absent slot leaves its value as it was, and saves the
// settings at the end. Status and event messages share the one job record: a status call can drive
// the job a step further, while an event releases the machine that waits for it into its pending
// state or its failure state.
constexpr double kZeroSize = 1e-8;
// Reported in the message's status for a code without a usable row; the dispatcher's return value
// is 0 even then.
constexpr int32 kUnknownDriverMessage = -1;

// ---- Reading the option slots -------------------------------------------------------

class OptionSlots {
public:
    // Keeps the pointer only, so the parameters must outlive this object. Null is accepted: every
    // slot then reads as absent.
    explicit OptionSlots(const ModuleParams* params) : fParams(params) {}
    template <class T>
    const T* At(int32 k) const
    {
        // The cast checks nothing, so T must be the type the sender put into slot k.
        return fParams ? static_cast<const T*>(fParams->Arg(k)) : nullptr;
    }
    ConstStringPtr PStr(int32 k) const { return At<uchar>(k); }
    // The C string of slot k when it ends within a path field; null for an
    // absent slot and for a text too long to be a path.
    const char* CStr(int32 k, bool* tooLong) const
    {
        // The scan stops after kPathFieldSize bytes, so a text without an end is not read further.
        // The longest text that passes has kPathFieldSize - 1 characters, which leaves room for
        // the closing zero.
        const char* s = At<char>(k);
        *tooLong = s && strnlen(s, kPathFieldSize) >= size_t(kPathFieldSize);
        return *tooLong ? nullptr : s;
    }

private:
    const ModuleParams* fParams;
};

// A folder path with a separator at its end into a path field; false (the
// field unchanged) when it would not fit.
bool StoreFolderPath(char* field, const char* path)
{
    const size_t length = std::strlen(path);
    const char separator = GetDirSeparator();
    // The length test comes first, so an empty path never reads the byte before its start. Such a
    // path would be stored as a lone separator; both callers test for empty text beforehand.
    const bool needsSeparator = length == 0 || path[length - 1] != separator;
    // The sum must stay below the field size to keep one byte for the closing zero. A path of
    // kPathFieldSize - 2 characters without a separator just fits; with one character more it is
    // refused.
    if (length + (needsSeparator ? 1 : 0) >= size_t(kPathFieldSize))
        return false;
    std::memcpy(field, path, length);
    size_t end = length;
    if (needsSeparator)
        field[end++] = separator;
    // Ends the string and wipes what a longer earlier path left behind. The check above guarantees
    // at least one byte here.
    std::memset(field + end, 0, size_t(kPathFieldSize) - end);
    return true;
}

// Slots 0-2 of every option message: the job's base name and the page-set
// mode with its count. A count below 1 is refused: the machine divides by it
// and fills files with that many page sets.
void ApplyCommonOptions(const OptionSlots& slots, bool perRecordAllowed)
{
    DriverSettings& s = GetDriverSettings();
    if (ConstStringPtr name = slots.PStr(0))
        PStrCopy(GetJobOptions().baseJobName, name);
    if (const int32* count = slots.At<int32>(1)) {
        // Zero selects all page sets and leaves the stored count untouched.
        if (*count == 0) {
            s.SetInt32(kSetPageSetMode, kPageSetModeAll);
        } else if (*count == -1 && perRecordAllowed) {
            // Of the option messages only the PDF one allows -1; for the others it changes neither
            // mode nor count.
            s.SetInt32(kSetPageSetMode, kPageSetModePerRecord);
            s.SetInt32(kSetPageSetCount, kPerRecordPageSets);
        } else if (*count >= 1) {
            s.SetInt32(kSetPageSetMode, kPageSetModeSpecify);
            s.SetInt32(kSetPageSetCount, *count);
        }
    }
    // Tested against the stored mode, so it must follow the count. A count of 5 with this flag set
    // ends as subset mode with count 5; a count of 0 has just set the mode to all, and the flag is
    // ignored. Without slot 1 the mode stored earlier decides.
    if (const uint8* subset = slots.At<uint8>(2))
        if (*subset && s.Int32(kSetPageSetMode) == kPageSetModeSpecify)
            s.SetInt32(kSetPageSetMode, kPageSetModeSubset);
}

// An absent, empty or overlong folder leaves the job's present one in place.
void ApplyJobFolder(const OptionSlots& slots, int32 k)
{
    bool tooLong = false;
    const char* folder = slots.CStr(k, &tooLong);
    if (folder && folder[0])
        StoreFolderPath(GetJobOptions().outputFolder, folder);
}

// Unlike the job's printer name, an empty preset is copied too and so replaces an earlier one.
void ApplyExportPreset(const OptionSlots& slots, int32 k)
{
    if (ConstStringPtr preset = slots.PStr(k))
        PStrCopy(GetJobOptions().exportPreset, preset);
}

// The printer name of 1247 and 1249, a job value: an empty name leaves the
// one a script gave before.
void ApplyJobPrinter(const OptionSlots& slots, int32 k)
{
    // In a Pascal string byte 0 is the length, so this test asks for a name that is not empty.
    if (ConstStringPtr name = slots.PStr(k); name && name[0] > 0)
        PStrCopy(GetJobOptions().printerName, name);
}

// The offset is absolute: callers add the start of their settings block themselves. The byte is
// stored as it comes, not reduced to 0 or 1.
void ApplyByte(const OptionSlots& slots, int32 k, int32 offset)
{
    if (const uint8* b = slots.At<uint8>(k))
        GetDriverSettings().SetByte(offset, *b);
}

// Printer name: a name sends the output to that printer, an empty one to no
// destination.
void ApplyPrinter(const OptionSlots& slots, int32 k, int32 block, int32 nameOffset, int32 destinationOffset)
{
    // An absent slot keeps both name and destination.
    ConstStringPtr name = slots.PStr(k);
    if (!name)
        return;
    DriverSettings& s = GetDriverSettings();
    if (name[0] > 0) {
        s.SetPStr(block + nameOffset, name);
        s.SetInt32(block + destinationOffset, kDestinationPrinter);
    } else {
        // Only the destination changes; the stored printer name stays.
        s.SetInt32(block + destinationOffset, kDestinationNone);
    }
}

// Null means no preset for this number. Callers test for it first, so a value outside 1 to 3 keeps
// the stored preset.
const char* ResolutionPreset(int32 v)
{
    switch (v) {
    case 1:
        return "[Low Resolution]";
    case 2:
        return "[Medium Resolution]";
    case 3:
        return "[High Resolution]";
    default:
        return nullptr;
    }
}

// The imposition template: empty, a path (it holds a separator) as it is, or
// a bare name in the Imposition folder.
void ApplyImpositionTemplate(const OptionSlots& slots, int32 k, int32 offset)
{
    bool tooLong = false;
    const char* value = slots.CStr(k, &tooLong);
    if (!value)
        return;
    DriverSettings& s = GetDriverSettings();
    // Empty text is stored as well, which is how a message clears the template.
    if (!value[0] || FindPathSeparator(value, nullptr)) {
        s.SetCStr(offset, value);
        return;
    }
    IDFile file;
    GetImpositionFolder(&file);
    FileUtils::AppendPath(&file, PMString::FromUTF8(value));
    s.SetCStr(offset, file.GetPath().c_str());
}

void AnswerZero(ModuleMessage* m)
{
    // Copying bytes puts no alignment demand on the reply buffer, which must hold at least four
    // bytes.
    if (m->reply)
        std::memcpy(m->reply, "\0\0\0\0", 4);
}

// ---- The rows of the table -----------------------------------------------------------

// The start answers only its own refusal: how the resource check went
// reaches the job by its event, never the main plug-in's start.
void HandleStartJob(ModuleMessage* m)
{
    bool refused = false;
    StartOutputJob(m->reply, m->params, &refused);
    if (refused)
        m->status = kDriverJobRefused;
}

void HandleStatus(ModuleMessage* m)
{
    // GetJobStatus uses the parameters without a test of its own, so the null check belongs here.
    if (m->params)
        GetJobStatus(m->params);
}

// Needs no body: the status 0 set by the dispatcher already tells the sender that the code is
// known.
void HandleProbe(ModuleMessage*) {}

// The reply pointer is input here and holds the event record. The result of HandleJobEvent is
// dropped, so an unknown event code still leaves status 0.
void HandleEvent(ModuleMessage* m)
{
    if (m->reply)
        HandleJobEvent(m->reply);
}

void HandlePPMLOptions(ModuleMessage* m)
{
    // Null parameters are fine: no slot changes anything, yet the settings are saved and the reply
    // is zeroed.
    ApplyPPMLPrintParams(m->params);
    AnswerZero(m);
}
void HandlePDFOptions(ModuleMessage* m)
{
    ApplyPDFPrintParams(m->params);
    AnswerZero(m);
}
void HandlePSOptions(ModuleMessage* m)
{
    ApplyPSPrintParams(m->params);
    AnswerZero(m);
}
void HandleOptPSOptions(ModuleMessage* m)
{
    ApplyOptPSPrintParams(m->params);
    AnswerZero(m);
}

constexpr DriverMessageRow kFrameworkMessages[] = {
    {306, &HandleStartJob},     {307, &HandleStatus},     {401, &HandleProbe},      {402, &HandleEvent},
    {1215, &HandlePPMLOptions}, {1245, &HandlePDFOptions}, {1247, &HandlePSOptions}, {1249, &HandleOptPSOptions},
};

// The driver's own rows come first, so a driver can replace a framework message by listing the
// same code. An own row with a null handler hides the framework's row, and the dispatcher then
// reports the code as unknown.
const DriverMessageRow* FindRow(int32 code)
{
    for (const DriverMessageRow& row : kDriverIdentity.ownMessages)
        if (row.code == code)
            return &row;
    for (const DriverMessageRow& row : kFrameworkMessages)
        if (row.code == code)
            return &row;
    return nullptr;
}

// The completion of a step by its job event. Once the cancel path has run,
// a failed step counts as done: entering 43 again would close and fail
// again for ever.
void CompleteStep(OutputJobState& job, bool failed)
{
    // An active sub-machine takes the event before the main machine, whose state stays as it is. A
    // failure there leads to the stop state, not directly to the cancel state.
    if (job.exportMachineActive)
        job.exportPageState = failed ? kExportPageStateStop : job.exportPendingState;
    else if (job.printMachineActive)
        job.printPageState = failed ? kExportPageStateStop : job.printPendingState;
    else if (job.jobState == kDriverStateIdle)
        return;   // a late event of a job that has ended
    else if (failed && job.cancelHandled)
        job.jobState = job.pendingState;
    else
        job.jobState = failed ? kDriverStateCancelJob : job.pendingState;
}

}  // namespace

// Returns 0 in every case; the outcome is in the message's status.
int32 DispatchDriverMessage(ModuleMessage* message)
{
    if (!message)
        return 0;
    // Cleared before the handler runs, because handlers write a status only when they have
    // something to refuse.
    message->status = 0;
    const DriverMessageRow* row = FindRow(message->requestCode);
    if (!row || !row->handle) {
        message->status = kUnknownDriverMessage;
        return 0;
    }
    row->handle(message);
    return 0;
}

// Slots 6 and 7 are inputs, slots 0 to 5 receive answers, and each may be absent. The parameters
// themselves must not be null.
void GetJobStatus(ModuleParams* params)
{
    OutputJobState& job = GetOutputJob();
    // Combined by OR, so a later call that passes 0 cannot take back a cancel.
    if (const uint8* cancel = static_cast<const uint8*>(params->Arg(6)))
        job.jobCancelled |= *cancel;
    if (const uint8* step = static_cast<const uint8*>(params->Arg(7)))
        SetStepOnStatus(*step);
    // Runs after the inputs are taken and before the answers are written: the step sees a new
    // cancel, and the caller gets the state after the step.
    if (GetStepOnStatus())
        RunDriverIdleStep();
    if (uint8* running = static_cast<uint8*>(params->Arg(0)))
        *running = job.jobState != kDriverStateIdle ? 1 : 0;
    // Slot k receives entry k - 1: slot 1 gets the constant 0, slot 2 the percentage, slot 5 the
    // pages omitted by rule.
    const int32 values[5] = {0, job.percentComplete, job.pageSetsOmitted, job.pageSetsPrinted,
                             job.pagesOmittedByRule};
    for (int32 k = 1; k <= 5; ++k)
        if (void* out = params->Arg(k))
            std::memcpy(out, &values[k - 1], sizeof(int32));
}

// Reads a packed record: the result at byte 0, the code at byte 4, the declined flag at byte 8.
// The event must not be null and needs nine readable bytes. Returns 0 for a known code and -1
// otherwise.
int16 HandleJobEvent(const void* event)
{
    int32 result = 0, code = 0;
    uint8 declined = 0;
    std::memcpy(&result, event, sizeof result);
    std::memcpy(&code, static_cast<const uint8*>(event) + 4, sizeof code);
    std::memcpy(&declined, static_cast<const uint8*>(event) + 8, sizeof declined);
    OutputJobState& job = GetOutputJob();
    const bool failed = result != 0;
    switch (code) {
    case 530:
        if (!failed) {
            job.noWorkingCopySaved = 0;
            job.workingCopyOpen = 1;
        }
        CompleteStep(job, failed);
        return 0;
    case 531:
        if (!failed)
            job.workingCopyOpen = 1;
        CompleteStep(job, failed);
        return 0;
    case 532:
        // After the cancel path has run, the copy counts as closed even when closing failed, in
        // line with CompleteStep, which then lets the main machine go on.
        if (!failed || job.cancelHandled)
            job.workingCopyOpen = 0;
        CompleteStep(job, failed);
        return 0;
    case 533:
    case 534:
    case 571:
    case 572:
    case 573:
        CompleteStep(job, failed);
        return 0;
    case 570: {
        // The lists are released whatever the result was. Clearing each pointer means a repeated
        // event finds nothing to dispose of twice.
        for (Ptr& list : job.resourceLists)
            if (list) {
                DisposePtr(list);
                list = nullptr;
            }
        // A declined check ends like a failed one: the waiting machine goes idle without passing
        // through the cancel state.
        const bool dropped = failed || declined != 0;
        if (job.exportMachineActive)
            job.exportPageState = dropped ? kExportPageStateIdle : job.exportPendingState;
        else if (job.printMachineActive)
            job.printPageState = dropped ? kExportPageStateIdle : job.printPendingState;
        // Only its own wait: a late or repeated check must not revive a job
        // that has gone on or ended.
        else if (job.jobState == kDriverStateWaitResourceCheck)
            job.jobState = dropped ? kDriverStateIdle : job.pendingState;
        return 0;
    }
    // Known codes that need no action; they differ from the default only in returning 0.
    case 502:
    case 504:
    case 505:
    case 200:
    case 201:
    case 203:
    case 204:
    case 650:
        return 0;
    default:
        return -1;
    }
}

// ---- The option messages ---------------------------------------------------------------

int32 ApplyPPMLPrintParams(const ModuleParams* params)
{
    const OptionSlots slots(params);
    DriverSettings& s = GetDriverSettings();
    // Start of this family's settings block; the kPPML offsets below are relative to it, while the
    // page-set mode and count lie outside it.
    const int32 b = kFamilyA.current;
    ApplyCommonOptions(slots, false);

    // Handled ahead of slots 3 and 4 because the paper selection below reads the stored bleed.
    if (const double* bleed = slots.At<double>(5))
        StorePoints(s, b + kPPMLBleed, *bleed);
    const double* width = slots.At<double>(3);
    const double* height = slots.At<double>(4);
    // Width and height count only as a pair; one alone is ignored.
    if (width && height) {
        constexpr const char* kPaperStem = "kCVPDPPMLDialogSetupPanelPaperSelectionSizePopupItem";
        // One dimension near zero is enough to drop the custom size. Width 0 with height 792
        // stores 0 for both.
        if (std::fabs(*width) < kZeroSize || std::fabs(*height) < kZeroSize) {
            StorePoints(s, b + kPPMLPaperWidth, 0);
            StorePoints(s, b + kPPMLPaperHeight, 0);
            // With a stored bleed other than 0 this picks item 2, otherwise item 1. If slot 5 was
            // absent, the bleed from earlier settings decides.
            StorePopupItem(s, b + kPPMLPaperSelection, s.Int32(b + kPPMLBleed) != 0 ? 2 : 1, kPaperStem);
        } else if (StorePoints(s, b + kPPMLPaperWidth, *width) && StorePoints(s, b + kPPMLPaperHeight, *height)) {
            // Reached only when both dimensions were accepted.
            StorePopupItem(s, b + kPPMLPaperSelection, 18, kPaperStem);
        }
    }
    ApplyByte(slots, 6, b + kPPMLCreateBooklets);
    ApplyByte(slots, 7, b + kPPMLDownloadFonts);
    ApplyByte(slots, 8, b + kPPMLZip);
    ApplyPrinter(slots, 9, b, kPPMLPrinterName, kPPMLDestination);
    ApplyJobFolder(slots, 10);

    bool tooLong = false;
    if (const char* folder = slots.CStr(11, &tooLong)) {
        constexpr const char* kObjectsStem = "kCVPDPPMLDialogZipPanelReusableObjectsDestinationPopupItem";
        if (folder[0]) {
            // The destination switches to the folder item only if the path was stored, so the item
            // never points at a folder that did not fit.
            if (StoreFolderPath(reinterpret_cast<char*>(s.bytes + b + kPPMLImageObjectsFolder), folder))
                StorePopupItem(s, b + kPPMLImageObjectsDestination, 2, kObjectsStem);
        } else {
            // Empty text selects item 1 and leaves the stored folder path alone.
            StorePopupItem(s, b + kPPMLImageObjectsDestination, 1, kObjectsStem);
        }
    }
    ApplyByte(slots, 12, b + kPPMLSaveBackup);
    ApplyByte(slots, 13, b + kPPMLPassThroughImages);
    // Numbers outside the item range are ignored here and below: a 3 in this slot keeps the
    // present item.
    if (const int32* v = slots.At<int32>(14); v && (*v == 1 || *v == 2))
        StorePopupItem(s, b + kPPMLElementType, *v, "kCVPDPPMLDialogOutputPanelPPMLElementsFormatPopupItem");
    if (const int32* v = slots.At<int32>(15); v && *v >= 1 && *v <= 3)
        StorePopupItem(s, b + kPPMLElementOPI, *v, "kCVPDPPMLDialogOutputPanelPPMLElementsOPIPopupItem");
    if (const int32* v = slots.At<int32>(16); v && (*v == 1 || *v == 2))
        s.SetInt32(b + kPPMLElementOption1, *v);
    if (const int32* v = slots.At<int32>(17); v && *v >= 1 && *v <= 3)
        s.SetInt32(b + kPPMLElementOption2, *v);
    if (const int32* v = slots.At<int32>(18); v && ResolutionPreset(*v))
        s.SetPStr(b + kPPMLResolutionPreset, ResolutionPreset(*v));
    ApplyByte(slots, 19, b + kPPMLPrintOptimization);
    if (const int32* v = slots.At<int32>(20); v && *v >= 1 && *v <= 3)
        StorePopupItem(s, b + kPPMLOptimizerMode, *v, "kCVPDPPMLDialogOptionsPanelPerformanceVDPOptimizerPopupItem");
    // Saved once, after the last slot, even when no slot was present.
    SaveDriverSettings();
    return 0;
}

int32 ApplyPDFPrintParams(const ModuleParams* params)
{
    const OptionSlots slots(params);
    DriverSettings& s = GetDriverSettings();
    const int32 b = kFamilyC.current;
    // Passing true lets a count of -1 choose one file per record.
    ApplyCommonOptions(slots, true);
    ApplyByte(slots, 3, b + kPDFVT);
    if (const int32* mode = slots.At<int32>(4))
        s.SetInt32(b + kPDFMode, *mode);
    ApplyExportPreset(slots, 5);
    ApplyByte(slots, 6, b + kPDFZip);
    ApplyPrinter(slots, 7, b, kPDFPrinterName, kPDFDestination);
    ApplyJobFolder(slots, 8);
    ApplyByte(slots, 9, b + kPDFMetadata);
    ApplyByte(slots, 10, b + kPDFIntermediateFile);
    ApplyByte(slots, 11, b + kPDFCheckPreflight);
    ApplyImpositionTemplate(slots, 12, b + kPDFImpositionTemplate);
    SaveDriverSettings();
    return 0;
}

// Preset, printer and folder go into the job options; the page-set mode and the flag go into the
// settings, at offsets that need no family block.
int32 ApplyPSPrintParams(const ModuleParams* params)
{
    const OptionSlots slots(params);
    ApplyCommonOptions(slots, false);
    ApplyByte(slots, 3, kSetPostScriptFlag);
    ApplyExportPreset(slots, 4);
    ApplyJobPrinter(slots, 5);
    ApplyJobFolder(slots, 6);
    SaveDriverSettings();
    return 0;
}

int32 ApplyOptPSPrintParams(const ModuleParams* params)
{
    const OptionSlots slots(params);
    DriverSettings& s = GetDriverSettings();
    ApplyCommonOptions(slots, false);
    // Slots 0 to 6 follow the order of the PostScript message, apart from the setting that slot 3
    // writes; slots 7 to 9 exist only here.
    ApplyByte(slots, 3, kSetOptPSJob);
    ApplyExportPreset(slots, 4);
    ApplyJobPrinter(slots, 5);
    ApplyJobFolder(slots, 6);
    ApplyByte(slots, 7, kSetOptPSCacheFlag);
    // A 2 stores the medium preset; a 0 or a 4 leaves the stored one.
    if (const int32* v = slots.At<int32>(8); v && ResolutionPreset(*v))
        s.SetPStr(kSetOptPSResolution, ResolutionPreset(*v));
    if (const int32* v = slots.At<int32>(9); v && *v >= 1 && *v <= 3)
        s.SetInt32(kSetOptPSOption, *v);
    SaveDriverSettings();
    return 0;
}
