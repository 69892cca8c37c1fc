// The engine's request dispatcher: every module message that reaches either
// of the main plug-in's module interfaces lands in DispatchEngineMessage,
// which looks the request code up in one table, runs its handler with the
// message's areas, writes the handler's result into the reply, and finally
// shows and clears any error the handler left in the engine status.
//
// Status protocol of the message:
//   unknown code                    -> -1018, reply untouched
//   known code, no ModuleReply      -> -1, no handler runs
//   known code, mode switch failed  -> 0; R+0 the switch's status, no handler runs
//   known code                      -> 0; the request's own outcome is in R+0
// A handler answers its int16 result (written sign-extended to R+0), or
// nothing when it lacked a required area or argument (R+0 stays as sent).
#pragma once

#include <optional>

#include "common/ModuleBus.h"

// One request as a handler sees it. The reply is never null on the handler
// path; the parameter area may be: every argument is then null and every
// inline value 0.
struct EngineRequest {
    ModuleMessage& message;
    ModuleReply& reply;
    ModuleParams* params;

    int32 Code() const { return message.requestCode; }
    void* Arg(int32 k) const { return params ? params->Arg(k) : nullptr; }
    template <class T>
    T* ArgAs(int32 k) const { return static_cast<T*>(Arg(k)); }
    template <class T>
    T Inline(size_t offset) const { return params ? params->Get<T>(offset) : T{}; }
};

using EngineRequestHandler = std::optional<int16> (*)(EngineRequest& request);

struct EngineRequestEntry {
    int32 code;
    const char* name;
    EngineRequestHandler handler;
};

// Slot 3 of both module interfaces.
void DispatchEngineMessage(ModuleMessage* message);

// The table entry of a request code, or null when the engine does not answer it.
const EngineRequestEntry* FindEngineRequest(int32 code);

// The product a request belongs to decides the mode, not the interface it
// came by: the codes of one product switch to its mode (only when it
// changes) before their handler runs. Answers the switch's status (0 when
// switched or already there); 0, with the mode left alone, for a code of
// neither product. A non-zero answer goes to R+0 and the handler is not
// called.
int16 SwitchModeForMessage(int32 code);

// Request codes answered so far.
enum : int32 {
    kHasDataLinksMsg = 548,
    kTagItemsWithLinkMsg = 582,
    kClearItemLinksMsg = 583,
    kHasLinkListMsg = 587,
    kFilterItemsByRangeMsg = 589,
    kSetLogFileMsg = 1204,
    kSetDataFileMsg = 1209,
    kSetAlertDisplayMsg = 1213,
    kAppendErrorLogMsg = 1214,
    kSetPDFPageNumbersMsg = 1279,
    kGetControlFrameKindMsg = 1406,
};
