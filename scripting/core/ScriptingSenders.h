// The scripting plug-in's client side of the module bus: its router
// (SendModuleMessage, with its own table) and the senders through which the
// script methods reach the other plug-ins. Every sender has one shape:
//
//   zero the reply, the message and the parameter area -> copy each by-value
//   argument into the sender's frame and store its address (a pointer
//   argument as it is; nullptr leaves the slot zero) in slot k, in order ->
//   'WZKS' at reply offset 360 -> status -1, the code -> hand the message to
//   the receiver's session interface -> -1708 when the status is not 0,
//   else the reply's int16 result.
//
// SendRequest does all of that for any argument list; a sender is one call
// of it with the receiver, the code and the slots in order. Arguments that
// are pointers (int32*, Str255 buffers, PMString*, UIDRef*, char*, IDFile*)
// go as they are; values (int32, int16, bool8 as uint8, PMReal, UIDRef) are
// copied first. Outputs are valid only when the answer is 0.
#pragma once

#include <cstring>
#include <tuple>
#include <type_traits>

#include "common/ModuleBus.h"
#include "platform/mac/MacTypes.h"
#include "platform/sdk/UIDRef.h"

class PMString;
class IDFile;

// The receivers of the senders: a module code, reached by its interface.
struct ScriptingReceiver {
    uint32 code;
};
inline constexpr ScriptingReceiver kToCorvane{kCorvaneModuleCode};
inline constexpr ScriptingReceiver kToTarifex{kTarifexModuleCode};
inline constexpr ScriptingReceiver kToScripting{kScriptingModuleCode};
inline constexpr ScriptingReceiver kToPDFDriver{kPDFDriverModuleCode};
inline constexpr ScriptingReceiver kToPPMLDriver{kPPMLDriverModuleCode};
inline constexpr ScriptingReceiver kToMontage{kMontageModuleCode};
inline constexpr ScriptingReceiver kToTextrim{kTextrimModuleCode};
inline constexpr ScriptingReceiver kToQueue{kQueueModuleCode};
inline constexpr ScriptingReceiver kToURLService{kURLServiceModuleCode};
inline constexpr ScriptingReceiver kToSQLSource{kSQLSourceModuleCode};
inline constexpr ScriptingReceiver kToHTTPSource{kHTTPSourceModuleCode};
inline constexpr ScriptingReceiver kToItemFields{kLabelModuleCode};

// The router: 0 when delivered, -1 when the code is not in the table or no
// plug-in offers its interface (the message is then untouched).
int32 SendModuleMessage(uint32 moduleCode, int32 ignored, ModuleMessage* message);

// Hands an assembled message to the receiver's session interface (not
// through the router's table) and forms the answer.
int16 DeliverScriptingRequest(uint32 moduleCode, ModuleRequest& request);

namespace scripting_send {
template <class T>
void Store(ModuleRequest& request, int32 k, T& value)
{
    using V = std::remove_cvref_t<T>;
    if constexpr (std::is_same_v<V, std::nullptr_t>)
        return;
    else if constexpr (std::is_pointer_v<V>)
        request.SetArg(k, value);
    else
        request.SetArg(k, &value);
}
}  // namespace scripting_send

template <class... Args>
int16 SendRequest(ScriptingReceiver to, int32 code, Args... args)
{
    ModuleRequest request(code);
    request.SetSenderCode(kScriptingModuleCode);
    std::tuple<Args...> copies(args...);   // the by-value arguments live here for the call
    int32 k = 0;
    std::apply([&](auto&... a) { (scripting_send::Store(request, k++, a), ...); }, copies);
    return DeliverScriptingRequest(to.code, request);
}

using bool8 = uint8;

// ---- Senders of the scripting plug-in's own requests and the routed ones ------

int16 SendGetScriptFileName(int32 index, char** name, int32* length);
// 1249: to the optimised-PostScript driver ('WzkD') when it is loaded, else
// to the PDF driver.
int16 SendSetOptPSPrintParams(ConstStringPtr printerUTF8, int32 a, bool8 b, bool8 c, ConstStringPtr d,
                              ConstStringPtr e, const char* f, bool8 g, int32 h, int32 i);
int16 SendSetPDFPrintParams(ConstStringPtr printerUTF8, int32 a, bool8 b, bool8 c, int32 d, ConstStringPtr e,
                            bool8 f, ConstStringPtr g, const char* h, bool8 i, bool8 j, bool8 k, const char* l);
int16 SendSetPSPrintParams(ConstStringPtr printerUTF8, int32 a, bool8 b, bool8 c, ConstStringPtr d, ConstStringPtr e,
                           const char* f);
// Page numbers and flag inline in the parameter area.
int16 SendSetOmitPage(UIDRef document, int32 page, bool8 omit);
int16 SendDeletePage(UIDRef document, int32 page);
// The copy-fitting record in place of the reply: 902 with taggedOnly, else 901.
int16 SendTextrimDocument(UIDRef document, bool8 taggedOnly, int32 value, int32 firstPage, int32 lastPage, bool8 flagA,
                          bool8 flagB, int32* out1, int32* out2, int32* out3);
// 1276 through the router to the module whose code (host byte order, the
// bytes swapped before routing) the caller gives.
int16 SendSendMessageToModule(const uint32* code, PMString* text, PMString* answer);

int16 SendStartPDFPrintSession();
int16 SendStartOptPSPrintSession();
int16 SendStartMergeSession();
int16 SendSetRecordRange(int32 first, int32 last, bool8 flag);
int16 SendSetLogFile(const char* path);
int16 SendSetAlertDisplay(bool8 show);
int16 SendGetSessionDocumentPath(PMString* path);
