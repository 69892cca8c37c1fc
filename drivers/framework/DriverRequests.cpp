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

uint32 gOwnModuleCode = 0;
uint8 gRegistered = 0;

constexpr int32 kRegisterDriverMsg = 305;
constexpr int32 kProbeMsg = 401;
constexpr int32 kAppendErrorLogMsg = 1214;
constexpr int32 kTempFilesPathMsg = 537;
constexpr size_t kProbeMajor = 180;
constexpr size_t kProbeMinor = 184;
// The add-driver record in the reply area.
constexpr size_t kRecordFormatId = 12;
constexpr size_t kRecordExtra = 16;
constexpr size_t kRecordName = 28;
constexpr size_t kRecordModuleCode = 160;

void RegistrationAlert(const PMString& name, const std::string& before, const std::string& after)
{
    const std::string text = before + name.GetPlatformString() + after;
    Str255 p;
    CStrToPStr(p, text.c_str());
    ShowDriverAlert(p, kAlertOK);
}

}  // namespace

int32 SendModuleMessage(uint32 code, int32 reserved, ModuleMessage* message)
{
    return RouteModuleMessage(kDriverRoutingCodes, code, reserved, message);
}

void SetOwnModuleCode() { gOwnModuleCode = kDriverIdentity.moduleCode; }
void ClearOwnModuleCode() { gOwnModuleCode = 0; }
uint32 GetOwnModuleCode() { return gOwnModuleCode; }

int16 DriverRequest::Send(uint32 receiver)
{
    ModuleRequest::Send(&SendModuleMessage, receiver);
    return Status() != 0 ? kModuleNoAnswer : Reply().Result();
}

int16 RequestAppendErrorLog(const char* text, int32 length)
{
    DriverRequest request(kAppendErrorLogMsg);
    request.SetArg(0, text);
    request.SetArg(1, &length);
    return request.Send();
}

int16 RequestTempFilesPath(Ptr* out)
{
    if (!out)
        return kModuleNoAnswer;
    *out = nullptr;
    DriverRequest request(kTempFilesPathMsg);
    request.SetArg(0, out);
    const int16 result = request.Send();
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
    gRegistered = 1;
    RegisterDriverWithMain(GetDriverName(), kDriverIdentity.outputFormatId, 0);
}

int16 RegisterDriverWithMain(const PMString& name, int32 formatId, int32 extra)
{
    const std::string notRunning = " driver. Corvane Pro may not be running.";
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
    if (major > kMainVersionMajor || (major == kMainVersionMajor && minor >= kMainVersionMinor)) {
        // The record is the reply area's first 224 bytes, the rest stays 0.
        ModuleRequest add(kRegisterDriverMsg);
        add.WithoutParams();
        ModuleReply& record = add.Reply();
        record.Set<int32>(kRecordFormatId, formatId);
        record.Set<int32>(kRecordExtra, extra);
        PMStringToPStr(name, record.Bytes(kRecordName), 255);
        record.Set<uint32>(kRecordModuleCode, GetOwnModuleCode());
        add.Send(&SendModuleMessage, kCorvaneModuleCode);
        result = add.Status() != 0 ? kModuleNoAnswer : record.Get<int16>(0);
    }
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
    const OutputJobState& job = GetOutputJob();
    int16 chosen = 0;
    if (text && (!job.busDriven || job.alertsOn)) {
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
            chosen = CAlert::ModalAlert(message, buttons[0], buttons[1], buttons[2], 1, CAlert::eWarningIcon);
        }
    }
    if (text)
        RequestAppendErrorLog(reinterpret_cast<const char*>(text + 1), text[0]);
    return chosen;
}
