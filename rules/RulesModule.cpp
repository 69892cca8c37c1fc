// The rules plug-in's module receiver ('WZKw'): the dispatcher of every
// request code with its busy rule, and the senders of the requests the
// plug-in makes of the main plug-in.
//
// The busy rule. An evaluation (2005, 2006, 2007) or a check (2012, 2026)
// sends requests to other plug-ins, which may call back. While one runs:
//
//     idle --(2005|2006|2007|2012|2026)--> busy --(that handler returns)--> idle
//     busy: 401, 2001, 2002, 2013, 2014, 2016, 2017, 2028, 2029, 2030 run;
//           every other code answers -1018 and leaves the flag set.
//
// The flag is DispatchRulesMessage's alone; only the request that set it
// clears it.
#include <cstring>

#include "common/StringHelpers.h"
#include "platform/mac/MacMemory.h"
#include "platform/sdk/PMString.h"
#include "rules/RulesEngine.h"

namespace {

bool gBusy = false;

bool SetsBusy(int32 code) { return code == 2005 || code == 2006 || code == 2007 || code == 2012 || code == 2026; }

bool PassesWhileBusy(int32 code)
{
    switch (code) {
    case 401: case 2001: case 2002: case 2013: case 2014: case 2016: case 2017: case 2028: case 2029: case 2030:
        return true;
    default:
        return false;
    }
}

ConstStringPtr PStrArg(const void* args, size_t offset)
{
    static const uint8 kEmpty[1] = {0};
    const uint8* p = args ? RecordAt<const uint8*>(args, offset) : nullptr;
    return p ? p : kEmpty;
}

template <class T>
T* PtrArg(const void* args, size_t offset)
{
    return args ? RecordAt<T*>(args, offset) : nullptr;
}

int16 RunRequest(int32 code, void* args, ModuleParams* params)
{
    using namespace rules_args;
    switch (code) {
    case 401:
        return 0;
    case 2000: {
        const int16 rc = SelectRuleLibrary(PStrArg(args, kLibraryName), PStrArg(args, kSetName),
                                           PtrArg<const PMString>(args, kDocName));
        return rc;
    }
    case 2001:
        return GetFrameRuleTag(args, params);
    case 2002:
        return GetPageRuleTag(args, params);
    case 2003:
        return SetFrameRuleTag(args);
    case 2004:
        return SetPageRuleTag(args);
    case 2005:
        return ApplyRuleSet(args, false);
    case 2006:
        return ApplyRuleSet(args, true);
    case 2007:
        return ApplyPageRuleSet(args);
    case 2008:
        return AddRuleLibrary(PStrArg(args, kLibraryName));
    case 2009:
        return DeleteRuleLibrary(PStrArg(args, kLibraryName));
    case 2010:
        return CopyRuleLibrary(PStrArg(args, kLibraryName), PStrArg(args, kSecondName));
    case 2011:
        return RenameRuleLibrary(PStrArg(args, kLibraryName), PStrArg(args, kSecondName));
    case 2012:
        return CountUndefinedFieldConditions(args);
    case 2013:
        return FindRuleLibrary(PStrArg(args, kLibraryName));
    case 2014:
        return WriteRuleLibraryStream(PtrArg<Ptr>(args, kData), PtrArg<int32>(args, kLength));
    case 2015: {
        Ptr* stream = PtrArg<Ptr>(args, kData);
        const int32* length = PtrArg<const int32>(args, kLength);
        const int16 rc = ReadRuleLibraryStream(PStrArg(args, kLibraryName),
                                               stream ? reinterpret_cast<const uint8*>(*stream) : nullptr,
                                               length ? *length : 0);
        if (const PMString* name = PtrArg<const PMString>(args, kDocName))
            RememberDocumentName(*name);
        return rc;
    }
    case 2016:
        return GetRuleLibraryName(PtrArg<uint8>(args, kLibraryName), RecordAt<int32>(args, kIndex));
    case 2017:
        return GetRuleSetInfo(PStrArg(args, kLibraryName), PtrArg<uint8>(args, kSetName),
                              PtrArg<int16>(args, kUsage), RecordAt<int32>(args, kIndex));
    case 2022:
    case 2023:
    case 2037:
        return ApplyDeferredTextAction(code, args);
    case 2026:
        return CheckRuleSet(args);
    case 2028:
    case 2029:
    case 2031:
        return 0;
    case 2030:
        static_cast<uint8*>(args)[0] = 0;
        return 0;
    case 2032:
        return ClearFrameRuleTag(args);
    case 2033:
        return ClearPageRuleTag(args);
    case 2034:
        return ResetRulesPrefs();
    case 2035:
        return ListRuleSetReferences(args);
    case 2036:
        return ReportDocumentRuleStatus(args);
    default:
        return kRulesRefused;
    }
}

bool NeedsRecord(int32 code) { return code != 401 && code != 2028 && code != 2029 && code != 2031 && code != 2034; }

}  // namespace

int32 DispatchRulesMessage(ModuleMessage* message)
{
    const int32 code = message->requestCode;
    bool setBusy = false;
    if (!gBusy && SetsBusy(code)) {
        gBusy = true;
        setBusy = true;
    } else if (gBusy && !PassesWhileBusy(code)) {
        message->status = kRulesRefused;
        return 0;
    }
    int16 result;
    if (NeedsRecord(code) && !message->reply)
        result = kRulesRefused;
    else
        result = RunRequest(code, message->reply, message->params);
    message->status = int32(result);
    if (setBusy)
        gBusy = false;
    return 0;
}

// ---- Senders ----------------------------------------------------------------------

int32 SendModuleMessage(uint32 moduleCode, int32 reserved, ModuleMessage* message)
{
    return RouteModuleMessage(kRulebookRoutingCodes, moduleCode, reserved, message);
}

UIDRef RuleContext::Item() const
{
    if (!request)
        return UIDRef();
    return UIDRef(RecordAt<IDataBase*>(request, rule_request::kItemDatabase),
                  UID(RecordAt<int32>(request, rule_request::kItemUID)));
}

void RuleContext::SetName(StringPtr out) const
{
    out[0] = 0;
    if (request)
        PStrCopy(out, request + rule_request::kSetName);
}

namespace {
constexpr size_t kReplyName = 56;
constexpr size_t kParamsLength = 100;
constexpr size_t kParamsRecord = 104;
constexpr size_t kParamsFirstName = 904;
constexpr size_t kParamsSecondName = 1160;
}  // namespace

int16 LookupRecordText(ConstStringPtr field, const RuleContext& context, bool secondRefInvalid, Ptr* text,
                       int32* length)
{
    *text = nullptr;
    *length = 0;
    ModuleRequest request(525);
    PStrCopy(request.Reply().Bytes(kReplyName), field);
    request.Params().Set<int32>(kParamsRecord, context.Record());
    UIDRef item = context.Item();
    uint8 second[16] = {};
    if (context.request && !secondRefInvalid)
        std::memcpy(second, context.request + rule_request::kSecondRef, sizeof second);
    request.SetArg(0, &item);
    request.SetArg(1, second);
    if (context.request) {
        PStrCopy(request.Params().Bytes(kParamsFirstName), context.request + rule_request::kFirstName);
        PStrCopy(request.Params().Bytes(kParamsSecondName), context.request + rule_request::kSecondName);
    }
    request.Send(SendModuleMessage, kCorvaneModuleCode);
    if (!request.Answered() || request.Reply().Result() != 0)
        return -1000;
    *text = static_cast<Ptr>(request.Params().Arg(0));
    *length = request.Params().Get<int32>(kParamsLength);
    return 0;
}

bool IsRuleFieldDefined(ConstStringPtr field)
{
    ModuleRequest request(526);
    PStrCopy(request.Reply().Bytes(kReplyName), field);
    request.Send(SendModuleMessage, kCorvaneModuleCode);
    return request.Answered() && request.Reply().result == 0;
}

void GetCurrentDefinitionName(StringPtr out)
{
    out[0] = 0;
    ModuleRequest request(528);
    request.Send(SendModuleMessage, kCorvaneModuleCode);
    if (request.Answered()) {
        const uint8* name = request.Reply().Bytes(kReplyName);
        std::memcpy(out, name, size_t(name[0]) + 1);
    }
}

bool ExpandPlaceholders(std::string& text, int32 recordIndex, const UIDRef& item)
{
    PMString s;
    s.SetCString(text.c_str());
    UIDRef ref = item;
    ModuleRequest request(1275);
    request.SetArg(0, &s);
    request.SetArg(1, &recordIndex);
    request.SetArg(2, &ref);
    request.Send(SendModuleMessage, kCorvaneModuleCode);
    if (!request.Answered() || request.Reply().Result() != 0)
        return false;
    text = s.GrabCString();
    return true;
}

void ExpandRuleFieldPlaceholders(StringPtr text, int32 recordNumber, const UIDRef& item)
{
    std::string s(reinterpret_cast<const char*>(text + 1), text[0]);
    if (s.find("<$") == std::string::npos)
        return;
    if (!ExpandPlaceholders(s, recordNumber - 1, item))
        return;
    const size_t n = s.size() < 255 ? s.size() : 255;
    text[0] = uint8(n);
    std::memcpy(text + 1, s.data(), n);
}

int32 MapRecordNumber(int32 position)
{
    int32 number = position;
    ModuleRequest request(1293);
    request.SetArg(0, &number);
    request.SetArg(1, nullptr);
    request.Send(SendModuleMessage, kCorvaneModuleCode);
    return number;
}

int16 SendReloadRules()
{
    ModuleRequest request(2025);
    request.WithoutParams();
    request.Send(SendModuleMessage, kCorvaneModuleCode);
    return request.ReplyResult();
}
