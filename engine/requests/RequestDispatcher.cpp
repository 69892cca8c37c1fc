// The request dispatcher of the main plug-in (see RequestDispatcher.h for the
// status protocol). The table below is the one index of every request code
// the engine answers; a new request is one row here and one handler.
#include "engine/requests/RequestDispatcher.h"

#include <algorithm>

#include "engine/shell/Alerts.h"
#include "engine/shell/EngineGlobals.h"
#include "engine/shell/ProductMode.h"
#include "engine/requests/DriverJob.h"
#include "engine/requests/DriverTable.h"
#include "engine/requests/RequestHandlers.h"
#include "engine/requests/RequestWrappers.h"

namespace {

// Sorted by code.
constexpr EngineRequestEntry kEngineRequests[] = {
    {kAddOutputDriverMsg, "kAddOutputDriverMsg", &HandleRegisterDriverRequest},
    {kRegisterOutputDriverMsg, "kRegisterOutputDriverMsg", &HandleRegisterDriverRequest},
    {kProbeModuleMsg, "kProbeModuleMsg", &HandleProbeModule},
    {kOpenOutputDocumentMsg, "kOpenOutputDocumentMsg", &HandleDriverOpenOutputDocument},
    {kCloseOutputDocumentMsg, "kCloseOutputDocumentMsg", &HandleDriverCloseOutputDocument},
    {kHasDataLinksMsg, "kHasDataLinksMsg", &HandleHasDataLinks},
    {kSetJobRecordRangeMsg, "kSetJobRecordRangeMsg", &HandleSetJobRecordRange},
    {kTagItemsWithLinkMsg, "kTagItemsWithLinkMsg", &HandleTagItemsRequest},
    {kClearItemLinksMsg, "kClearItemLinksMsg", &HandleClearItemTagsRequest},
    {kHasLinkListMsg, "kHasLinkListMsg", &HandleHasLinkList},
    {kFilterItemsByRangeMsg, "kFilterItemsByRangeMsg", &HandleFilterItemsByRangeRequest},
    {kSetLogFileMsg, "kSetLogFileMsg", &HandleSetLogFile},
    {kSetAlertDisplayMsg, "kSetAlertDisplayMsg", &HandleSetAlertDisplay},
    {kAppendErrorLogMsg, "kAppendErrorLogMsg", &HandleAppendErrorLog},
    {kSetPDFPageNumbersMsg, "kSetPDFPageNumbersMsg", &HandleSetPDFPageNumbers},
    {kGetControlFrameKindMsg, "kGetControlFrameKindMsg", &HandleGetControlFrameKind},
};

constexpr bool CodeBefore(const EngineRequestEntry& a, const EngineRequestEntry& b) { return a.code < b.code; }
static_assert(std::is_sorted(std::begin(kEngineRequests), std::end(kEngineRequests), CodeBefore),
              "the request table is searched by halves");

// The requests of each product, sorted. 1215, 1245 and 1247 are driver
// parameter codes that never reach the engine; they are listed all the same.
constexpr int32 kCorvaneCodes[] = {
    506,  508,  541,  579,  593,  594,  596,  597,  598,  610,  611,  613,  626,  627,  628,  1203, 1204,
    1205, 1206, 1207, 1208, 1209, 1210, 1211, 1212, 1213, 1215, 1216, 1220, 1221, 1222, 1229, 1230, 1231,
    1232, 1235, 1240, 1241, 1245, 1246, 1247, 1248, 1250, 1251, 1255, 1257, 1258, 1261, 1270, 1271, 1293, 1294,
};
constexpr int32 kTarifexCodes[] = {
    550,  553,  557,  558,  559,  560,  561,  562,  566,  567,  590,  591,  592,  599,  624,
    625,  1233, 1238, 1242, 1244, 1254, 1264, 1265, 1266, 1267, 1268, 1269, 1272, 1273,
};
static_assert(std::is_sorted(std::begin(kCorvaneCodes), std::end(kCorvaneCodes)));
static_assert(std::is_sorted(std::begin(kTarifexCodes), std::end(kTarifexCodes)));

// Output-driver steps are answered later by a job event to their sender.
bool IsDriverStepRequest(int32 code)
{
    return (code >= 530 && code <= 534) || code == 570 || code == 572;
}

}  // namespace

const EngineRequestEntry* FindEngineRequest(int32 code)
{
    const EngineRequestEntry key{code, nullptr, nullptr};
    const EngineRequestEntry* it =
        std::lower_bound(std::begin(kEngineRequests), std::end(kEngineRequests), key, CodeBefore);
    return it != std::end(kEngineRequests) && it->code == code ? it : nullptr;
}

int16 SwitchModeForMessage(int32 code)
{
    if (std::binary_search(std::begin(kCorvaneCodes), std::end(kCorvaneCodes), code))
        return SetProductMode(kCorvaneMode, 1);
    if (std::binary_search(std::begin(kTarifexCodes), std::end(kTarifexCodes), code))
        return SetProductMode(kTarifexMode, 1);
    return 0;
}

void DispatchEngineMessage(ModuleMessage* message)
{
    if (!message)
        return;
    const int32 code = message->requestCode;
    const EngineRequestEntry* entry = FindEngineRequest(code);
    if (!entry) {
        message->status = kModuleUnknownRequest;
    } else if (!message->reply) {
        message->status = kModuleStatusPreset;
    } else {
        message->status = kModuleStatusPreset;
        ModuleReply& reply = *static_cast<ModuleReply*>(message->reply);
        // R+0 keeps what the sender put there unless the switch fails, so a
        // handler that does nothing still leaves it as sent.
        if (const int16 switched = SwitchModeForMessage(code); switched != 0) {
            reply.SetResult(switched);
        } else {
            if (IsDriverStepRequest(code))
                RecordPendingDriverStep(reply.senderCode, code);
            EngineRequest request{*message, reply, message->params};
            if (const std::optional<int16> result = entry->handler(request))
                reply.SetResult(*result);
        }
        message->status = 0;
    }

    // Errors a handler left are the engine's to show (or log), not the
    // sender's to read; the next request starts clean.
    ShowPendingEngineStatus();
    if (code == kSetDataFileMsg)
        SetModuleDrivenRun(false);
}
