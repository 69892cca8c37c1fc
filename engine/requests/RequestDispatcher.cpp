// The request dispatcher of the main plug-in (see RequestDispatcher.h for the
// status protocol). The table below is the one index of every request code
// the engine answers; a new request is one row here and one handler.
#include "engine/requests/RequestDispatcher.h"

#include <algorithm>

#include "engine/shell/Alerts.h"
#include "engine/shell/EngineGlobals.h"
#include "engine/requests/RequestHandlers.h"
#include "engine/requests/RequestWrappers.h"

namespace {

// Sorted by code.
constexpr EngineRequestEntry kEngineRequests[] = {
    {kFilterItemsByRangeMsg, "kFilterItemsByRangeMsg", &HandleFilterItemsByRangeRequest},
    {kSetLogFileMsg, "kSetLogFileMsg", &HandleSetLogFile},
    {kSetAlertDisplayMsg, "kSetAlertDisplayMsg", &HandleSetAlertDisplay},
    {kAppendErrorLogMsg, "kAppendErrorLogMsg", &HandleAppendErrorLog},
};

constexpr bool CodeBefore(const EngineRequestEntry& a, const EngineRequestEntry& b) { return a.code < b.code; }
static_assert(std::is_sorted(std::begin(kEngineRequests), std::end(kEngineRequests), CodeBefore),
              "the request table is searched by halves");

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
        if (IsDriverStepRequest(code))
            RecordPendingDriverStep(reply.senderCode, code);
        EngineRequest request{*message, reply, message->params};
        if (const std::optional<int16> result = entry->handler(request))
            reply.SetResult(*result);
        message->status = 0;
    }

    // Errors a handler left are the engine's to show (or log), not the
    // sender's to read; the next request starts clean.
    ShowPendingEngineStatus();
    if (code == kSetDataFileMsg)
        SetModuleDrivenRun(false);
}
