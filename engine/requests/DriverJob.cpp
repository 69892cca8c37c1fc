// The start and poll of a driver's job and the job-protocol step handlers
// (see DriverJob.h).
#include "engine/requests/DriverJob.h"

#include "engine/requests/DriverTable.h"
#include "engine/requests/RequestWrappers.h"
#include "engine/run/MergeJobState.h"
#include "engine/shell/Alerts.h"
#include "engine/shell/AppPrefs.h"
#include "engine/shell/EngineGlobals.h"
#include "engine/shell/EngineState.h"
#include "platform/sdk/SDKLayoutHelper.h"

namespace {

constexpr int32 kPrefsJobOutputOption = 9033;   // byte, set by the output parameters
constexpr int32 kPrefsJobOutputValue = 9037;    // int16
constexpr int16 kOutputOpenFailedErr = 323;
constexpr int16 kOutputCloseFailedErr = 324;
constexpr int16 kNoDriverForFormat = -1;

struct JobBlockReply : ModuleAreaAccess {
    uint8 bytes[kJobBlockReplySize];
};

bool IsOpen(const UIDRef& document) { return document.db != nullptr && document.uid != kInvalidUID; }

// Sends 306 or 307 to the driver with the two areas as filled by the caller.
int16 SendToDriver(uint32 driver, int32 code, JobBlockReply& reply, ModuleParams& params)
{
    reply.Set<uint32>(kJobBlockDriverCode, driver);
    ModuleMessage message{};
    message.status = kModuleStatusPreset;
    message.requestCode = code;
    message.reply = &reply;
    message.params = &params;
    if (const int32 routed = SendModuleMessage(driver, 0, &message); routed != 0)
        return int16(routed);
    return int16(message.status);
}

// The engine answers the driver's pending step at once, with the engine
// status as the result; the status is the driver's to handle now, so no
// alert shows it afterwards.
void AnswerStepNow()
{
    SendDriverJobEvent(VXCVEngineStatus, 0);
    VXCVEngineStatus = 0;
}

}  // namespace

int16 StartDriverJob(int32 formatId)
{
    const uint32 driver = FindDriverModuleCode(formatId);
    if (driver == 0)
        return kNoDriverForFormat;

    const VXCVMergeJob& job = GetMergeJob();
    const appPrefsRec& prefs = GetAppPrefs();
    const UIDRef& document = GetEngineRunState().jobDocument;
    JobBlockReply reply{};
    ModuleParams params{};
    const int32 currentRecord = job.currentRecord + 1;
    reply.Set<IDataBase*>(kJobBlockDocument, document.db);
    reply.Set<int32>(kJobBlockDocumentUID, int32(document.uid));
    reply.Set<int32>(kJobBlockCurrentRecord, currentRecord);
    reply.Set<int32>(kJobBlockRunEnd, currentRecord + job.recordsToProcess);
    reply.Set<int32>(kJobBlockRecordsPerPass, job.recordsPerPass);
    reply.Set<int32>(kJobBlockSequencing, job.sequencing);
    reply.Set<int32>(kJobBlockSequenceBase, job.sequenceBase);
    reply.Set<int32>(kJobBlockRangeStart, job.rangeStart);
    reply.Set<int32>(kJobBlockRangeEnd, job.rangeEnd);
    reply.Set<int32>(kJobBlockPassCount, job.passCount);
    reply.Set<uint8>(kJobBlockOutputOption, prefs.GetByte(kPrefsJobOutputOption));
    reply.Set<uint8>(kJobBlockModuleDriven, *GetModuleDrivenRunFlagAddress());
    reply.Set<uint8>(kJobBlockAlertsForcedOn, *GetAlertsForcedOnFlagAddress());
    reply.Set<int16>(kJobBlockOutputValue, prefs.GetInt16(kPrefsJobOutputValue));
    params.Set<int32>(kJobBlockVariablePages, int32(CountVariablePages(nullptr)));
    return SendToDriver(driver, kStartOutputJobMsg, reply, params);
}

int16 PollDriverJobStatus(int32 formatId, const DriverPollArgs& args)
{
    const uint32 driver = FindDriverModuleCode(formatId);
    if (driver == 0)
        return kNoDriverForFormat;
    JobBlockReply reply{};
    ModuleParams params{};
    params.SetArg(0, args.running);
    params.SetArg(1, args.second);
    params.SetArg(2, args.percent);
    for (int32 k = 0; k < 3; ++k)
        params.SetArg(3 + k, args.counters[k]);
    params.SetArg(6, args.cancel);
    params.SetArg(7, args.display);
    return SendToDriver(driver, kGetOutputJobStatusMsg, reply, params);
}

// ---- The output document -------------------------------------------------------

int16 OpenOutputDocument(UIDRef* out, int16 status)
{
    if (status != 0)
        return status;
    VXCVMergeJob& job = GetMergeJob();
    SetTrackedDocumentFile(job.outputDocumentFile);
    SDKLayoutHelper helper;
    const UIDRef document = helper.OpenDocument(job.outputDocumentFile);
    if (!IsOpen(document)) {
        ClearTrackedDocumentFile();
        SendDriverJobEvent(-1, 0);
        return kOutputOpenFailedErr;
    }
    if (out)
        *out = document;
    job.outputDocument = document;
    return 0;
}

int16 CloseOutputDocument(UIDRef* ref, int16 status)
{
    VXCVMergeJob& job = GetMergeJob();
    SDKLayoutHelper helper;
    // Without its argument the step still fails to its driver, which would
    // otherwise wait for an answer that never comes.
    if (!ref || helper.CloseDocument(job.outputDocument) == kFailure) {
        SendDriverJobEvent(-1, 0);
        return kOutputCloseFailedErr;
    }
    job.outputDocument = UIDRef();
    *ref = UIDRef();
    return status;
}

// ---- Request handlers ----------------------------------------------------------

std::optional<int16> HandleDriverOpenOutputDocument(EngineRequest& request)
{
    if (!IsOpen(GetMergeJob().outputDocument))
        VXCVEngineStatus = OpenOutputDocument(request.ArgAs<UIDRef>(0), VXCVEngineStatus);
    else
        AnswerStepNow();
    return 0;
}

std::optional<int16> HandleDriverCloseOutputDocument(EngineRequest& request)
{
    UIDRef* ref = request.ArgAs<UIDRef>(0);
    if (IsOpen(GetMergeJob().outputDocument)) {
        VXCVEngineStatus = CloseOutputDocument(ref, VXCVEngineStatus);
    } else {
        if (ref)
            *ref = UIDRef();
        AnswerStepNow();
    }
    return 0;
}

std::optional<int16> HandleSetJobRecordRange(EngineRequest& request)
{
    VXCVMergeJob& job = GetMergeJob();
    job.rangeStart = request.Inline<int32>(100);
    job.rangeEnd = request.Inline<int32>(104);
    return 0;
}
