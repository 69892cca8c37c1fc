// The router and the senders of the scripting plug-in (see
// ScriptingSenders.h).
#include "scripting/core/ScriptingSenders.h"

#include "platform/sdk/ISession.h"
#include "platform/sdk/InterfacePtr.h"

namespace {

// The copy-fitting plug-in's request record: 360 bytes zeroed of it.
constexpr size_t kTextrimRecordSize = 368;
constexpr size_t kTextrimZeroed = 360;

InterfacePtr<IModuleInterface> QueryReceiver(uint32 code)
{
    ISession* session = GetExecutionContextSession();
    const PMIID iid = ModuleInterfaceID(code);
    if (!session || iid == kInvalidInterfaceID)
        return {};
    return InterfacePtr<IModuleInterface>(session, iid);
}

int16 Answer(const ModuleRequest& request)
{
    if (request.Status() != 0)
        return kModuleNoAnswer;
    return const_cast<ModuleRequest&>(request).Reply().Result();
}

}  // namespace

int32 SendModuleMessage(uint32 moduleCode, int32 ignored, ModuleMessage* message)
{
    return RouteModuleMessage(kScriptlinkRoutingCodes, moduleCode, ignored, message);
}

int16 DeliverScriptingRequest(uint32 moduleCode, ModuleRequest& request)
{
    if (InterfacePtr<IModuleInterface> receiver = QueryReceiver(moduleCode))
        receiver->HandleModuleMessage(&request.Message());
    return Answer(request);
}

int16 SendGetScriptFileName(int32 index, char** name, int32* length)
{
    return SendRequest(kToScripting, 1202, index, name, length);
}

int16 SendSetOptPSPrintParams(ConstStringPtr printerUTF8, int32 a, bool8 b, bool8 c, ConstStringPtr d,
                              ConstStringPtr e, const char* f, bool8 g, int32 h, int32 i)
{
    const ScriptingReceiver to = QueryReceiver(kOPSDriverModuleCode) ? ScriptingReceiver{kOPSDriverModuleCode}
                                                                     : kToPDFDriver;
    return SendRequest(to, 1249, printerUTF8, a, b, c, d, e, f, g, h, i);
}

int16 SendSetPDFPrintParams(ConstStringPtr printerUTF8, int32 a, bool8 b, bool8 c, int32 d, ConstStringPtr e,
                            bool8 f, ConstStringPtr g, const char* h, bool8 i, bool8 j, bool8 k, const char* l)
{
    return SendRequest(kToPDFDriver, 1245, printerUTF8, a, b, c, d, e, f, g, h, i, j, k, l);
}

int16 SendSetPSPrintParams(ConstStringPtr printerUTF8, int32 a, bool8 b, bool8 c, ConstStringPtr d, ConstStringPtr e,
                           const char* f)
{
    return SendRequest(kToPDFDriver, 1247, printerUTF8, a, b, c, d, e, f);
}

int16 SendSetOmitPage(UIDRef document, int32 page, bool8 omit)
{
    ModuleRequest request(541);
    request.SetSenderCode(kScriptingModuleCode);
    request.SetArg(0, &document);
    request.Params().Set<uint8>(0, 1);
    request.Params().Set<uint8>(1, omit);
    request.Params().Set<int32>(100, page);
    return DeliverScriptingRequest(kCorvaneModuleCode, request);
}

int16 SendDeletePage(UIDRef document, int32 page) { return SendRequest(kToCorvane, 579, document, page); }

int16 SendTextrimDocument(UIDRef document, bool8 taggedOnly, int32 value, int32 firstPage, int32 lastPage, bool8 flagA,
                          bool8 flagB, int32* out1, int32* out2, int32* out3)
{
    ModuleRequest request(taggedOnly ? 902 : 901);
    uint8 record[kTextrimRecordSize];
    std::memset(record, 0, kTextrimZeroed);
    std::memset(record + kTextrimZeroed, 0, kTextrimRecordSize - kTextrimZeroed);
    auto put16 = [&](size_t at, int16 v) { std::memcpy(record + at, &v, sizeof v); };
    put16(4, int16(value));
    put16(10, int16(firstPage));
    put16(12, int16(lastPage));
    record[15] = flagA;
    record[16] = flagB;
    const uint32 code = kScriptingModuleCode;
    std::memcpy(record + 336, &code, sizeof code);
    std::memcpy(record + 344, &document.db, sizeof document.db);
    std::memcpy(record + 352, &document.uid, sizeof document.uid);
    request.UseRecord(record);
    if (InterfacePtr<IModuleInterface> receiver = QueryReceiver(kTextrimModuleCode))
        receiver->HandleModuleMessage(&request.Message());
    if (request.Status() != 0)
        return kModuleNoAnswer;
    int32* outs[] = {out1, out2, out3};
    for (int i = 0; i < 3; ++i)
        if (outs[i])
            std::memcpy(outs[i], record + 20 + 4 * i, sizeof(int32));
    int16 result;
    std::memcpy(&result, record, sizeof result);
    return result;
}

int16 SendSendMessageToModule(const uint32* code, PMString* text, PMString* answer)
{
    if (!code)
        return kModuleNoAnswer;
    const uint32 c = *code;
    const uint32 swapped = (c >> 24) | ((c >> 8) & 0xFF00) | ((c << 8) & 0xFF0000) | (c << 24);
    ModuleRequest request(1276);
    request.SetSenderCode(kScriptingModuleCode);
    request.SetArg(0, text);
    request.SetArg(1, answer);
    SendModuleMessage(swapped, 0, &request.Message());
    return Answer(request);
}

int16 SendStartPDFPrintSession() { return SendRequest(kToCorvane, 1246); }
int16 SendStartOptPSPrintSession() { return SendRequest(kToCorvane, 1250); }
int16 SendStartMergeSession() { return SendRequest(kToCorvane, 1211); }
int16 SendSetRecordRange(int32 first, int32 last, bool8 flag) { return SendRequest(kToCorvane, 506, first, last, flag); }
int16 SendSetLogFile(const char* path) { return SendRequest(kToCorvane, 1204, path); }
int16 SendSetAlertDisplay(bool8 show) { return SendRequest(kToCorvane, 1213, show); }
int16 SendGetSessionDocumentPath(PMString* path) { return SendRequest(kToCorvane, 1277, path); }
