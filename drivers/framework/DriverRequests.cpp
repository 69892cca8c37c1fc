// The driver's router, its requests to the main plug-in, the registration and
// the driver alert (see DriverRequests.h).
#include "drivers/framework/DriverRequests.h"

#include <cstring>
#include <string>

#include "common/StringHelpers.h"
#include "drivers/framework/DriverIdentity.h"
#include "drivers/framework/DriverJob.h"
#include "drivers/framework/DriverStrings.h"
#include "platform/mac/MacMemory.h"
#include "platform/sdk/CAlert.h"
#include "platform/sdk/PMString.h"

namespace {

// Builds the messages an output driver sends to the main plug-in and to the optimiser, and turns
// each outcome into an int16 answer. A request is filled with values written straight into its
// parameter area and with addresses in numbered slots, then leaves through SendModuleMessage; many
// of those addresses point into the shared job record. Registration probes the main plug-in's
// version before it sends the add-driver record, and its failures end in ShowDriverAlert, which
// sends its text on as a log request. The own module code must be set before a DriverRequest is
// constructed, because the constructor copies it into the message.
uint32 gOwnModuleCode = 0;
// Records that a registration was attempted, not that it succeeded.
uint8 gRegistered = 0;

constexpr int32 kRegisterDriverMsg = 305;
constexpr int32 kProbeMsg = 401;
constexpr int32 kAppendErrorLogMsg = 1214;
constexpr int32 kTempFilesPathMsg = 537;
// Offsets in the probe's parameter area where the version is read after sending; the probe carries
// no reply area to hold it.
constexpr size_t kProbeMajor = 180;
constexpr size_t kProbeMinor = 184;
// The add-driver record in the reply area.
constexpr size_t kRecordFormatId = 12;
constexpr size_t kRecordExtra = 16;
constexpr size_t kRecordName = 28;
constexpr size_t kRecordModuleCode = 160;

// Joins the three parts as they stand, so callers supply the spaces around the name, as in "Error
// adding the " and " driver...".
void RegistrationAlert(const PMString& name, const std::string& before, const std::string& after)
{
    const std::string text = before + name.GetPlatformString() + after;
    Str255 p;
    CStrToPStr(p, text.c_str());
    ShowDriverAlert(p, kAlertOK);
}

}  // namespace

// Has the signature that ModuleRequest::Send expects of a sender function, so the plain
// ModuleRequest objects of the registration use the same routing table as every DriverRequest.
int32 SendModuleMessage(uint32 code, int32 reserved, ModuleMessage* message)
{
    return RouteModuleMessage(kDriverRoutingCodes, code, reserved, message);
}

void SetOwnModuleCode() { gOwnModuleCode = kDriverIdentity.moduleCode; }
void ClearOwnModuleCode() { gOwnModuleCode = 0; }
uint32 GetOwnModuleCode() { return gOwnModuleCode; }

// Calls the base Send by its qualified name because this overload hides it. The reply is read only
// when the status has become 0, since otherwise nobody has filled it in.
int16 DriverRequest::Send(uint32 receiver)
{
    ModuleRequest::Send(&SendModuleMessage, receiver);
    return Status() != 0 ? kModuleNoAnswer : Reply().Result();
}

// The length travels by address, and that address is this function's own parameter, so it is valid
// only until the return. The explicit length lets ShowDriverAlert pass the bytes of a Pascal
// string, which have no terminating zero.
int16 RequestAppendErrorLog(const char* text, int32 length)
{
    DriverRequest request(kAppendErrorLogMsg);
    request.SetArg(0, text);
    request.SetArg(1, &length);
    return request.Send();
}

// Clears *out before sending, so the caller never sees an old pointer after a failure; a null
// `out` is answered without sending.
int16 RequestTempFilesPath(Ptr* out)
{
    if (!out)
        return kModuleNoAnswer;
    *out = nullptr;
    DriverRequest request(kTempFilesPathMsg);
    request.SetArg(0, out);
    const int16 result = request.Send();
    // A non-zero result may still come with a block. It is released here, so a caller owns
    // something only when the answer is 0.
    if (result != 0 && *out) {
        DisposePtr(*out);
        *out = nullptr;
    }
    return result;
}

// ---- Registration --------------------------------------------------------------------

PMString GetDriverName()
{
    PMString name(kDriverIdentity.driverNameKey);
    name.Translate();
    return name;
}

void RegisterDriverOnce()
{
    if (gRegistered)
        return;
    // Set before the attempt, so a call that arrives while the attempt is still running, for
    // instance during its alert, returns at once.
    gRegistered = 1;
    RegisterDriverWithMain(GetDriverName(), kDriverIdentity.outputFormatId, 0);
}

// Works in three stages: probe, version check, add-driver request. The last two leave their
// outcome in `result`, and the switch below turns it into the alert and the answer.
int16 RegisterDriverWithMain(const PMString& name, int32 formatId, int32 extra)
{
    const std::string notRunning = " driver. Corvane Pro may not be running.";
    // The status starts at a preset value that only a receiver changes. Finding it unchanged after
    // the send means that nobody took the probe, so the version fields must not be read.
    ModuleRequest probe(kProbeMsg, kModuleProbeStatusPreset);
    probe.WithoutReply();
    probe.Send(&SendModuleMessage, kCorvaneModuleCode);
    if (probe.Status() == kModuleProbeStatusPreset) {
        RegistrationAlert(name, "Error adding the ", notRunning);
        return kModuleNoAnswer;
    }
    const int32 major = probe.Params().Get<int32>(kProbeMajor);
    const int32 minor = probe.Params().Get<int32>(kProbeMinor);
    int16 result = kDriverVersionRefused;
    // Compares the major number first, so 5.12, 5.13 and 6.0 pass while 5.11 and 4.20 keep the
    // refusal preset in `result`. A refused version never receives the add-driver request.
    if (major > kMainVersionMajor || (major == kMainVersionMajor && minor >= kMainVersionMinor)) {
        // The record is the reply area's first 224 bytes, the rest stays 0.
        ModuleRequest add(kRegisterDriverMsg);
        add.WithoutParams();
        ModuleReply& record = add.Reply();
        record.Set<int32>(kRecordFormatId, formatId);
        record.Set<int32>(kRecordExtra, extra);
        PMStringToPStr(name, record.Bytes(kRecordName), 255);
        // Read at this moment from the module's global, so SetOwnModuleCode has to run before the
        // registration or the record carries 0.
        record.Set<uint32>(kRecordModuleCode, GetOwnModuleCode());
        add.Send(&SendModuleMessage, kCorvaneModuleCode);
        // The answer overlays the start of the same record, at offset 0, and is meaningful only
        // with status 0.
        result = add.Status() != 0 ? kModuleNoAnswer : record.Get<int16>(0);
    }
    // The main plug-in's own answer passes through here too, so an answer equal to kModuleNoAnswer
    // or kDriverVersionRefused gets the same alert as the failure found locally.
    switch (result) {
    case 0:
        return 0;
    case kModuleNoAnswer:
        RegistrationAlert(name, "Error adding the ", notRunning);
        return kModuleNoAnswer;
    case kDriverVersionRefused:
        RegistrationAlert(name, "This version of the ", " driver works only with Corvane Pro 5.12 and above.");
        return kDriverVersionRefused;
    default:
        RegistrationAlert(name, "Error adding the ",
                          " driver. Corvane Pro reported error code: " + std::to_string(result));
        return result;
    }
}

// ---- The driver alert ----------------------------------------------------------------

int16 ShowDriverAlert(ConstStringPtr text, int16 kind)
{
    // Stays 0 when dialogs are off, the text is null or the kind is unknown, so a caller that asks
    // a question must treat 0 as "no choice made".
    int16 chosen = 0;
    if (text && JobShowsDialogs()) {
        // Key suffixes by button position. An entry left null gives an empty button string:
        // kAlertYesNo fills the first two and leaves the third empty.
        const char* suffixes[3] = {nullptr, nullptr, nullptr};
        switch (kind) {
        case kAlertOK:
            suffixes[0] = "kCVPDOKButtonTitleKey";
            break;
        case kAlertContinueAbort:
            suffixes[0] = "kCVPDContinueButtonTitleKeyy";
            suffixes[1] = "kCVPDAbortButtonTitleKey";
            break;
        case kAlertYesNo:
            suffixes[0] = "kCVPDYesButtonTitleKey";
            suffixes[1] = "kCVPDNoButtonTitleKey";
            break;
        case kAlertYesNoCancel:
            suffixes[0] = "kCVPDYesButtonTitleKey";
            suffixes[1] = "kCVPDNoButtonTitleKey";
            suffixes[2] = "kCVPDCancelButtonTitleKey";
            break;
        default:
            break;
        }
        if (suffixes[0]) {
            PMString message, buttons[3];
            PMStringFromPStr(message, text, false);
            for (int i = 0; i < 3; ++i)
                if (suffixes[i]) {
                    buttons[i] = PMString(DriverKey(suffixes[i]).c_str());
                    buttons[i].Translate();
                }
            // Button 1 is the default. The answer is the button's position, so with
            // kAlertYesNoCancel 1 is Yes, 2 is No and 3 is Cancel.
            chosen = CAlert::ModalAlert(message, buttons[0], buttons[1], buttons[2], 1, CAlert::eWarningIcon);
        }
    }
    // Outside the dialog branch, so the log also receives texts that were not shown. The Pascal
    // length byte is skipped and passed as the length.
    if (text)
        RequestAppendErrorLog(reinterpret_cast<const char*>(text + 1), text[0]);
    return chosen;
}

// ---- The job's requests ---------------------------------------------------------------

namespace {

// A request whose slot 0 is the job document.
class JobRequest : public DriverRequest {
public:
    // Passes the address of the job record's field, not its value, so the receiver works with the
    // field itself.
    explicit JobRequest(int32 code) : DriverRequest(code) { SetArg(0, &GetOutputJob().jobDocument); }
    template <class T>
    void Inline(size_t offset, T value)
    {
        // Writes the value into the parameter area itself, unlike SetArg, which stores an address.
        // In the requests below single bytes start at offset 0 and int32 values at offset 100.
        Params().Set<T>(offset, value);
    }
};

int16 SendJobRequest(int32 code)
{
    JobRequest request(code);
    return request.Send();
}

}  // namespace

int16 RequestSaveWorkingCopy(uint8 first)
{
    JobRequest request(530);
    request.Inline<uint8>(0, first);
    return request.Send();
}

int16 RequestOpenWorkingCopy() { return SendJobRequest(531); }
int16 RequestCloseWorkingCopy() { return SendJobRequest(532); }
int16 RequestSaveSourceDocument() { return SendJobRequest(533); }
int16 RequestRestoreSourceDocument() { return SendJobRequest(534); }

// Slots 1 to 9 hold addresses inside the job record, not of locals, so they stay valid after this
// function returns; that matters because the step completes later with a job event.
int16 RequestCheckDocumentResources()
{
    OutputJobState& job = GetOutputJob();
    JobRequest request(570);
    request.Inline<uint8>(0, JobShowsDialogs() ? 1 : 0);
    for (int32 k = 0; k < 3; ++k)
        request.SetArg(1 + k, &job.resourceLists[k]);
    request.SetArg(4, &job.engineProgress);
    request.SetArg(5, &job.resourceResults[0]);
    // The slots do not follow the array order: slot 6 takes element 4, and slots 7 to 9 take
    // elements 1 to 3.
    request.SetArg(6, &job.resourceResults[4]);
    request.SetArg(7, &job.resourceResults[1]);
    request.SetArg(8, &job.resourceResults[2]);
    request.SetArg(9, &job.resourceResults[3]);
    return request.Send();
}

int16 RequestBuildFontBox()
{
    OutputJobState& job = GetOutputJob();
    JobRequest request(572);
    request.SetArg(1, nullptr);
    request.SetArg(2, &job.fontBoxList);
    request.SetArg(3, &job.fontBoxCount);
    request.SetArg(4, &job.engineProgress);
    return request.Send();
}

int16 RequestBuildMergedDocument(int32 count)
{
    const OutputJobState& job = GetOutputJob();
    JobRequest request(573);
    // The count sits at offset 100, clear of the five option bytes at offsets 0 to 4.
    request.Inline<int32>(100, count);
    for (size_t i = 0; i < 5; ++i)
        request.Inline<uint8>(i, job.mergedDocumentBytes[i]);
    return request.Send();
}

// Takes the job's rangeEndRecord as the exclusive end.
int16 RequestMergeRecords(uint8 pass, int32* records)
{
    return RequestMergeRecords(pass, GetOutputJob().rangeEndRecord, records);
}

// The range is half open: with currentRecord 5 and batchEnd 9 it covers records 5 to 8.
int16 RequestMergeRecords(uint8 pass, int32 batchEnd, int32* records)
{
    OutputJobState& job = GetOutputJob();
    JobRequest request(504);
    request.Inline<int32>(100, job.currentRecord);
    request.Inline<int32>(104, batchEnd);
    request.Inline<int32>(108, job.recordsPerSet);
    request.Inline<int32>(112, job.recordSequencing);
    request.Inline<uint8>(0, pass);
    request.Inline<uint8>(1, job.mergeOptions[0]);
    request.Inline<uint8>(2, job.mergeOptions[1]);
    request.Inline<uint8>(3, job.engineProgress);
    request.SetArg(1, records);
    // Hands over the addresses of the four offsets that RequestOptimizeDocument later sends by
    // value, so this request has to come first if its results are to reach the optimiser.
    for (int32 k = 0; k < 4; ++k)
        request.SetArg(2 + k, &job.optimizerOffsets[k]);
    request.SetArg(6, &job.pdfJobValues[0]);
    request.SetArg(7, &job.pdfJobValues[1]);
    request.SetArg(8, &job.outputFilesWritten);
    request.SetArg(9, &job.fileNumber);
    request.SetArg(10, &job.fileCount);
    return request.Send();
}

int16 RequestOptimizeDocument(uint8* stop)
{
    OutputJobState& job = GetOutputJob();
    // Returns before `stop` is passed on, so *stop keeps whatever the caller put there; initialise
    // it before the call.
    if (job.optimizerMode == 0)
        return 0;
    JobRequest request(571);
    request.Inline<int32>(100, job.optimizerMode);
    // The four offsets land at 104, 108, 112 and 116, directly after the mode at 100.
    for (size_t k = 0; k < 4; ++k)
        request.Inline<int32>(104 + 4 * k, job.optimizerOffsets[k]);
    request.Inline<uint8>(0, job.fontBoxWanted);
    request.Inline<uint8>(1, job.optimizerFlag);
    request.Inline<uint8>(2, job.busDriven);
    request.Inline<uint8>(3, job.alertsOn);
    request.Inline<uint8>(4, job.engineProgress);
    // Copies the length byte and as many characters as it counts, so a preset of 5 characters
    // takes 6 bytes.
    std::memcpy(request.Params().Bytes(904), job.flattenerPreset, size_t(job.flattenerPreset[0]) + 1);
    // The optimiser needs the document it rewrites.
    request.SetArg(0, &job.jobDocument);
    request.SetArg(1, stop);
    return request.Send(kOptimizerModuleCode);
}

int16 RequestRecordListCounts(int32 index, int32 limit, int32* entries, int32* taken, int32* pageSets)
{
    JobRequest request(539);
    request.Inline<int32>(100, index);
    request.Inline<int32>(104, limit);
    request.SetArg(1, entries);
    request.SetArg(2, taken);
    request.SetArg(3, pageSets);
    return request.Send();
}

int16 RequestRecordListEntry(int32 index, uint8* skipped, int32 values[6])
{
    JobRequest request(542);
    request.Inline<int32>(100, index);
    request.SetArg(1, skipped);
    // Fills slots 2 to 7, one address for each element, so the caller's array must have six
    // elements.
    for (int32 k = 0; k < 6; ++k)
        request.SetArg(2 + k, &values[k]);
    return request.Send();
}

int16 RequestOutputPages(int32 index, int32 count, Ptr* positions, Ptr* flags)
{
    JobRequest request(540);
    request.Inline<int32>(100, index);
    request.Inline<int32>(104, count);
    request.SetArg(1, positions);
    request.SetArg(2, flags);
    return request.Send();
}

int16 RequestStoryRangeText(int32 page, int32 kind, Ptr* text, int16* error)
{
    JobRequest request(547);
    request.Inline<int32>(100, page);
    request.Inline<int32>(104, kind);
    request.SetArg(1, text);
    request.SetArg(2, error);
    return request.Send();
}

int16 RequestSetJobCounters(int32 first, int32 last)
{
    DriverRequest request(576);
    request.Params().Set<int32>(100, first);
    request.Params().Set<int32>(104, last);
    return request.Send();
}

int16 RequestPagesOfRecordRange(int32* first, int32* last, int32* a, int32* b, int16* useThem)
{
    DriverRequest request(1293);
    request.SetArg(0, first);
    request.SetArg(1, last);
    request.SetArg(2, a);
    request.SetArg(3, b);
    request.SetArg(4, useThem);
    return request.Send();
}

int16 RequestPagesOfRecordRange(int32* first, int32* last)
{
    // Null addresses for the last three outputs mark them as not wanted.
    return RequestPagesOfRecordRange(first, last, nullptr, nullptr, nullptr);
}

int16 RequestOutputDocumentRecord(void** record)
{
    DriverRequest request(1294);
    request.SetArg(0, record);
    return request.Send();
}

int16 RequestAddSessionError(int32 code, const char* reason)
{
    DriverRequest request(1223);
    request.SetArg(0, &code);
    // Without a reason slot 1 is left as the constructor zeroed it.
    if (reason)
        request.SetArg(1, reason);
    return request.Send();
}

int16 RequestClonePreflightObjects(uint8* cancel)
{
    JobRequest request(616);
    request.SetArg(1, cancel);
    return request.Send();
}

int16 RequestReadPreflightResults(uint8* cancel, uint8* problems)
{
    OutputJobState& job = GetOutputJob();
    // Turns the exclusive end into an inclusive one: a rangeEndRecord of 11 gives 10. The local is
    // passed by address, so it serves only while Send is running.
    int32 last = job.rangeEndRecord - 1;
    JobRequest request(618);
    request.SetArg(1, &job.currentRecord);
    request.SetArg(2, &last);
    request.SetArg(3, &job.recordsPerSet);
    request.SetArg(4, &job.recordSequencing);
    request.SetArg(5, cancel);
    request.SetArg(6, problems);
    return request.Send();
}

// This request and the next drop the answer, so callers cannot tell whether anyone took them.
void RequestRestoreJobLists() { SendJobRequest(586); }
void RequestResetJobCounter() { SendJobRequest(621); }
