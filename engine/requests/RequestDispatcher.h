// The engine's request dispatcher: every module message that reaches either
// of the main plug-in's module interfaces lands in DispatchEngineMessage,
// which looks the request code up in one table, switches to the product mode
// the request belongs to, runs its handler with the message's areas, writes
// the handler's result into the reply, and finally shows and clears any
// error the handler left in the engine status.
//
// Each row of the table names a request, its product mode and its path:
//   direct          the case reads and writes the reply itself; status 0,
//                   and without a reply nothing is done;
//   mode-dependent  the mode is switched first, then the handler runs.
// Status protocol of the message:
//   unknown code, or a row without its handler yet
//                                   -> 0, reply and mode untouched;
//                                      the host's log names the code (once)
//   mode-dependent, no ModuleReply  -> -1, no handler runs, mode unchanged
//   mode switch failed              -> 0; R+0 the switch's status, no handler
//   otherwise                       -> 0; the request's own outcome is in R+0
// A handler answers its int16 result (written sign-extended to R+0), or
// nothing when it lacked a required area or argument: R+0 then stays as sent
// and no output is touched.
#pragma once

#include <optional>

#include "common/ModuleBus.h"
#include "engine/requests/RequestCodes.h"

// One request as a handler sees it. The parameter area may be null: every
// argument is then null and every inline value 0. The reply is always
// there; for a direct case sent without one it is a scratch area, and
// HasReply() is false.
struct EngineRequest {
    ModuleMessage& message;
    ModuleReply& reply;
    ModuleParams* params;

    int32 Code() const { return message.requestCode; }
    bool HasReply() const { return message.reply == &reply; }
    void* Arg(int32 k) const { return params ? params->Arg(k) : nullptr; }
    template <class T>
    T* ArgAs(int32 k) const { return static_cast<T*>(Arg(k)); }
    template <class T>
    T Inline(size_t offset) const { return params ? params->Get<T>(offset) : T{}; }
};

using EngineRequestHandler = std::optional<int16> (*)(EngineRequest& request);

// The mode a row switches to: kCorvaneMode, kTarifexMode or this.
constexpr int16 kAnyProductMode = -1;

enum class EngineRequestPath : uint8 { kModeDependent, kDirect };

struct EngineRequestEntry {
    int32 code;
    const char* name;
    int16 mode;
    EngineRequestPath path;
    EngineRequestHandler handler;   // null until the request is built
};

// Slot 3 of both module interfaces.
void DispatchEngineMessage(ModuleMessage* message);

// The table row of a request code, or null when the engine does not know it.
// A row's handler may still be null.
const EngineRequestEntry* FindEngineRequest(int32 code);
// The whole table, sorted by code.
int32 CountEngineRequests();
const EngineRequestEntry* GetEngineRequest(int32 index);

// The product a request belongs to decides the mode, not the interface it
// came by: the codes of one product switch to its mode (only when it
// changes) before their handler runs. Answers the switch's status (0 when
// switched or already there); 0, with the mode left alone, for a code of
// neither product. A non-zero answer goes to R+0 and the handler is not
// called.
int16 SwitchModeForMessage(int32 code);
