// Senders of the engine's requests to the rules, copy-fitting, scripting,
// URL-service, 2D bar-code and output-driver plug-ins and the label module,
// and vdpcore's router. Each sender zeroes its areas on its own stack, so
// senders can nest (a receiver may call back into the engine, which may send
// again); the rule evaluation alone keeps its large item description and
// match list in one shared area.
#include "engine/requests/RequestWrappers.h"

#include <cstring>

#include "common/StringHelpers.h"
#include "engine/shell/Alerts.h"
#include "engine/shell/EngineGlobals.h"
#include "engine/pages/PageLocation.h"
#include "engine/fetch/RuleStep.h"
#include "engine/tags/LinkRecords.h"
#include "engine/run/MergeJobState.h"
#include "engine/run/RecordSequence.h"
#include "platform/sdk/IDFile.h"
#include "platform/sdk/UIDRef.h"

int32 SendModuleMessage(uint32 moduleCode, int32 reserved, ModuleMessage* message)
{
    return RouteModuleMessage(kVdpcoreRoutingCodes, moduleCode, reserved, message);
}

namespace {

// The rules plug-in's argument record, sent where other receivers take the
// ModuleReply. Offsets are the rules plug-in's wire format.
struct RulesMessageParams : ModuleAreaAccess {
    uint8 bytes[208];
};
static_assert(sizeof(RulesMessageParams) == 208);
constexpr size_t kRulesStreamPointer = 0;   // address of the stream pointer
constexpr size_t kRulesStreamLength = 8;    // address of its int32 length
constexpr size_t kRulesLibraryName = 48;    // Pascal library name

enum : int32 {
    kReadRuleLibraryMsg = 2015,
    kSetRulesChangedMsg = 2031,
    kGetFrameRulesTagMsg = 2001,
    kGetPageRulesTagMsg = 2002,
    kRequestTextrimSettingNameMsg = 906,
    kRequestTextrimSettingOfFrameMsg = 909,
    kUseTextrimSettingOfFrameMsg = 913,
    kRequestTextrimFitFramesMsg = 900,
    kRunScriptFileMsg = 1201,
    kPlaceMontageMsg = 56,
    kPlaceMontageFromPathMsg = 57,
    kFetchURLTextMsg = 1319,
    kMake2DBarCodeEPSMsg = 1330,
    kOutputJobEventMsg = 402,
};

// The copy-fitting plug-in's request record, also sent in place of the reply.
struct TextrimRequestRec : ModuleAreaAccess {
    uint8 bytes[360];
};
static_assert(sizeof(TextrimRequestRec) == 360);
constexpr size_t kTextrimResult = 0;         // int16
constexpr size_t kTextrimSettingIndex = 4;   // int16
constexpr size_t kTextrimSettingName = 32;   // Pascal string
constexpr size_t kTextrimFrameRef = 16;      // UIDRef* of the frame (request 909)
constexpr size_t kTextrimFrameDatabase = 344;  // database and UID of the frame (requests 913 and 900)
constexpr size_t kTextrimFrameUID = 352;

// The pending driver step: the driver's code and the reply area of its job
// event, whose first fields are the result (+0), the step code (+4) and the
// extra byte (+8).
constexpr size_t kPendingReplySize = 16104;
constexpr size_t kJobEventResult = 0;
constexpr size_t kJobEventStepCode = 4;
constexpr size_t kJobEventExtra = 8;
uint32 gPendingDriverCode = 0;
alignas(8) uint8 gPendingReply[kPendingReplySize];

}  // namespace

// ---- Rules ---------------------------------------------------------------------

int16 SendRuleLibraryStream(ConstStr255Param definitionName, Ptr library, int32 size)
{
    Str255 name = {0};
    if (definitionName)
        PStrCopy(name, definitionName);
    Ptr stream = size > 0 ? library : nullptr;
    int32 length = stream ? size : 0;

    RulesMessageParams record{};
    // Without a library no stream is given at all; the length still is (0).
    record.Set<void*>(kRulesStreamPointer, stream ? &stream : nullptr);
    record.Set<void*>(kRulesStreamLength, &length);
    record.Set<void*>(kRulesLibraryName, name);

    ModuleRequest request(kReadRuleLibraryMsg, kModuleUnknownRequest);
    request.UseRecord(&record);
    request.WithoutParams();
    request.Send(SendModuleMessage, kRulesModuleCode);
    return request.StatusResult();
}

int16 SendRulesModeChanged()
{
    RulesMessageParams record{};
    ModuleRequest request(kSetRulesChangedMsg, kModuleUnknownRequest);
    request.UseRecord(&record);
    request.WithoutParams();
    request.Send(SendModuleMessage, kRulesModuleCode);
    return request.StatusResult();
}

namespace {

int16 RequestRulesTag(int32 code, const UIDRef& object, const int32* pageNumber, uint8* rulesTag,
                      std::vector<int32>* kinds)
{
    int32 found[kRuleActionKindRoom] = {0};
    int32 count = 0;
    ModuleRequest request(code, kModuleUnknownRequest);
    request.WithoutReply();
    request.SetArg(0, &object);
    request.SetArg(1, pageNumber);
    request.SetArg(2, rulesTag);
    request.SetArg(3, found);
    request.SetArg(4, &count);
    request.Send(SendModuleMessage, kRulesModuleCode);
    const int16 result = request.StatusResult();
    if (result == 0 && kinds)
        for (int32 i = 0; i < count && i < kRuleActionKindRoom; ++i)
            kinds->push_back(found[i]);
    return result;
}

}  // namespace

int16 RequestFrameRuleTag(IDataBase* db, UID frame, uint8* rulesTag, std::vector<int32>* kinds)
{
    return RequestRulesTag(kGetFrameRulesTagMsg, UIDRef(db, frame), nullptr, rulesTag, kinds);
}

int16 RequestPageRuleTag(const UIDRef& document, int32 pageNumber, uint8* rulesTag, std::vector<int32>* kinds)
{
    return RequestRulesTag(kGetPageRulesTagMsg, document, &pageNumber, rulesTag, kinds);
}

// ---- Copy fitting ---------------------------------------------------------------

int16 RequestTextrimSettingName(StringPtr name, int16 settingIndex)
{
    TextrimRequestRec record{};
    record.Set<int16>(kTextrimSettingIndex, settingIndex);

    ModuleRequest request(kRequestTextrimSettingNameMsg);
    request.UseRecord(&record);
    request.WithoutParams();
    if (request.Send(SendModuleMessage, kTextrimModuleCode) != 0 || request.StatusResult() != 0)
        return -1;
    if (name)
        PStrCopy(name, record.Bytes(kTextrimSettingName));
    return record.Get<int16>(kTextrimResult);
}

int16 RequestTextrimSettingOfFrame(IDataBase* db, UID frame)
{
    const UIDRef ref(db, frame);
    TextrimRequestRec record{};
    record.Set<const UIDRef*>(kTextrimFrameRef, &ref);

    ModuleRequest request(kRequestTextrimSettingOfFrameMsg);
    request.UseRecord(&record);
    request.WithoutParams();
    if (request.Send(SendModuleMessage, kTextrimModuleCode) != 0 || request.StatusResult() != 0)
        return 0;
    return record.Get<int16>(kTextrimResult);
}

namespace {

int16 SendTextrimFrameRequest(int32 code, IDataBase* db, UID frame)
{
    if (!db || frame == kInvalidUID)
        return -1;
    TextrimRequestRec record{};
    record.Set<IDataBase*>(kTextrimFrameDatabase, db);
    record.Set<int32>(kTextrimFrameUID, int32(frame));

    ModuleRequest request(code);
    request.UseRecord(&record);
    request.WithoutParams();
    if (request.Send(SendModuleMessage, kTextrimModuleCode) != 0 || request.StatusResult() != 0)
        return -1;
    return record.Get<int16>(kTextrimResult);
}

}  // namespace

int16 UseTextrimSettingOfFrame(IDataBase* db, UID frame)
{
    return SendTextrimFrameRequest(kUseTextrimSettingOfFrameMsg, db, frame);
}

int16 RequestTextrimFitFrames(IDataBase* db, UID frame, int16)
{
    return SendTextrimFrameRequest(kRequestTextrimFitFramesMsg, db, frame);
}

// ---- Scripting ------------------------------------------------------------------

int16 RunScriptThroughScripting(ConstStr255Param scriptName, const IDFile* folder, char** answer,
                                int32* answerLength)
{
    // A caller that asks for the answer frees it, so it must never find
    // an old pointer there when the scripting plug-in answers nothing.
    if (answer)
        *answer = nullptr;
    if (answerLength)
        *answerLength = 0;
    Str255 name = {0};
    if (scriptName)
        PStrCopy(name, scriptName);

    ModuleRequest request(kRunScriptFileMsg);
    request.SetArg(0, name);
    request.SetArg(1, answer);
    request.SetArg(2, answerLength);
    request.SetArg(3, folder);
    request.Send(SendModuleMessage, kScriptingModuleCode);
    return request.StatusResult();
}

// ---- Group pictures ---------------------------------------------------------------

namespace {

int16 SendPlaceMontage(int32 code, const UIDRef& document, const UIDRef& frame, int16 option1, int16 option2,
                       const void* source, const int16 placementValues[3])
{
    const int16 values[3] = {placementValues ? placementValues[0] : int16(0),
                             placementValues ? placementValues[1] : int16(0),
                             placementValues ? placementValues[2] : int16(0)};
    ModuleRequest request(code, kModuleUnknownRequest);
    request.SetArg(0, &document);
    request.SetArg(1, &frame);
    request.SetArg(2, &option1);
    request.SetArg(3, &option2);
    request.SetArg(4, source);
    request.SetArg(5, &values[0]);
    request.SetArg(6, &values[1]);
    request.SetArg(7, &values[2]);
    request.Send(SendModuleMessage, kMontageModuleCode);
    return request.StatusResult();
}

}  // namespace

int16 RequestPlaceMontageFile(const UIDRef& document, const UIDRef& frame, int16 option1, int16 option2,
                              const IDFile& file, const int16 placementValues[3])
{
    return SendPlaceMontage(kPlaceMontageMsg, document, frame, option1, option2, &file, placementValues);
}

int16 RequestPlaceMontagePath(const UIDRef& document, const UIDRef& frame, int16 option1, int16 option2,
                              ConstStr255Param path, const int16 placementValues[3])
{
    Str255 copy = {0};
    if (path)
        PStrCopy(copy, path);
    return SendPlaceMontage(kPlaceMontageFromPathMsg, document, frame, option1, option2, copy, placementValues);
}

// ---- URL service -----------------------------------------------------------------

int16 RequestURLText(const std::string& url, std::string* text, int32* code)
{
    if (code)
        *code = 0;
    ModuleRequest request(kFetchURLTextMsg);
    request.SetSenderCode(kEngineSenderCode);
    request.SetArg(0, &url);
    request.SetArg(1, text);
    request.SetArg(2, code);
    // An absent service leaves the preset as much as a failed fetch does.
    if (request.Send(SendModuleMessage, kURLServiceModuleCode) != 0 || request.Status() != 0)
        return kModuleNoAnswer;
    return request.Reply().Result();
}

// ---- 2D bar-code plug-in ---------------------------------------------------------

int16 RequestMake2DBarCodeEPS(const UIDRef& frame, uint8 makeEPS, uint8 writeBack, const char* data,
                              const int32* length, uint8* hasSettings, IDFile* epsFile, int32* settingsVersion,
                              uint8* secondFlag)
{
    ModuleRequest request(kMake2DBarCodeEPSMsg);
    request.SetSenderCode(kEngineSenderCode);
    request.SetArg(0, &frame);
    request.SetArg(1, &makeEPS);
    request.SetArg(2, &writeBack);
    request.SetArg(3, data);
    request.SetArg(4, length);
    request.SetArg(5, hasSettings);
    request.SetArg(6, epsFile);
    request.SetArg(7, settingsVersion);
    request.SetArg(8, secondFlag);
    if (request.Send(SendModuleMessage, kBarcode2DModuleCode) != 0 || request.Status() != 0)
        return kModuleNoAnswer;
    return request.Reply().Result();
}

// ---- Output drivers ---------------------------------------------------------------

void RecordPendingDriverStep(uint32 driverCode, int32 stepRequestCode)
{
    std::memset(gPendingReply, 0, sizeof gPendingReply);
    std::memcpy(gPendingReply + kJobEventStepCode, &stepRequestCode, sizeof stepRequestCode);
    gPendingDriverCode = driverCode;
}

uint32 GetPendingDriverCode() { return gPendingDriverCode; }

void SendDriverJobEvent(int32 result, int32 subCode)
{
    if (gPendingDriverCode == 0)
        return;
    const uint32 driver = gPendingDriverCode;
    std::memcpy(gPendingReply + kJobEventResult, &result, sizeof result);
    gPendingReply[kJobEventExtra] = uint8(subCode);
    // The driver may send its next step from inside the event, which records
    // a new pending step: it must find none pending, and must not have the
    // area it is reading zeroed under it.
    alignas(8) uint8 event[kPendingReplySize];
    std::memcpy(event, gPendingReply, sizeof event);
    gPendingDriverCode = 0;

    ModuleMessage message{};
    message.status = kModuleStatusPreset;
    message.requestCode = kOutputJobEventMsg;
    message.reply = event;
    message.params = nullptr;
    SendModuleMessage(driver, 0, &message);
}

// ---- Rules request 2005 ---------------------------------------------------------

namespace {

constexpr int32 kApplyRuleSetMsg = 2005;

// The rules plug-in's argument record of an evaluation, sent in place of the reply.
struct rulesArgsRec : ModuleAreaAccess {
    uint8 bytes[208];
};
constexpr size_t kArgsData = 0;        // address of the data pointer
constexpr size_t kArgsLength = 8;      // address of its int32 length
constexpr size_t kArgsEncoding = 16;   // address of the int16 text encoding
constexpr size_t kArgsRequest = 136;
constexpr size_t kArgsMatches = 144;
constexpr size_t kArgsDeferred = 152;
constexpr size_t kArgsPreflight = 160;

// The description of the item being merged (VXCVRuleRequest).
struct ruleRequestRec : ModuleAreaAccess {
    uint8 bytes[1608];
};
constexpr size_t kReqRecord = 0;
constexpr size_t kReqPage = 4;
constexpr size_t kReqSpread = 8;
constexpr size_t kReqItemDatabase = 16;
constexpr size_t kReqItemUID = 24;
constexpr size_t kReqLibraryName = 48;
constexpr size_t kReqRuleSetName = 304;
constexpr size_t kReqRulesRecord = 560;
constexpr size_t kReqRulesPage = 564;
constexpr size_t kReqRulesSpread = 568;
constexpr size_t kReqKeyValue = 576;
constexpr size_t kReqExtractionName = 580;
constexpr size_t kReqKey = 836;
constexpr size_t kReqCriteriaName = 1092;
constexpr size_t kReqStyleName = 1348;

// Room for 33 matched rules (int16 count, entries of 2,054 bytes).
constexpr size_t kMatchListSize = 2 + 33 * 2054;
alignas(8) uint8 gMatchList[kMatchListSize];
ruleRequestRec gRuleRequest;

void PutPStr(ruleRequestRec& r, size_t offset, ConstStringPtr text)
{
    if (text)
        std::memcpy(r.bytes + offset, text, size_t(text[0]) + 1);
}

}  // namespace

int16 EvaluateLinkRules(IDataBase* database, UID item, ConstStringPtr ruleName, Ptr* data, int32* length,
                        int16 formatFlag, const dbLinkRec* link, int32 pageNumber, int32 recordNumber)
{
    return EvaluateLinkRulesWithActions(database, item, ruleName, data, length, formatFlag, link, pageNumber,
                                        recordNumber, nullptr, 0);
}

int16 EvaluateLinkRulesWithActions(IDataBase* database, UID item, ConstStringPtr ruleName, Ptr* data,
                                   int32* length, int16 formatFlag, const dbLinkRec* link, int32 pageNumber,
                                   int32 recordNumber, uint8* deferredActions, int16 preflightActive)
{
    std::memset(&gRuleRequest, 0, sizeof gRuleRequest);
    std::memset(gMatchList, 0, sizeof gMatchList);
    // Page and spread of the item, counted from 1 (1 without an item).
    int32 page = pageNumber > 0 ? pageNumber : 1;
    int32 spread = 1;
    if (database && item != kInvalidUID) {
        int32 pageIndex = -1, spreadIndex = -1;
        GetItemPageInfo(database, item, &pageIndex, &spreadIndex, nullptr, nullptr, 1, 1, 1, nullptr);
        page = pageIndex + 1 > 0 ? pageIndex + 1 : 1;
        spread = spreadIndex + 1 > 0 ? spreadIndex + 1 : 1;
    }
    gRuleRequest.Set<int32>(kReqRecord, recordNumber);
    gRuleRequest.Set<int32>(kReqRulesRecord, recordNumber);
    gRuleRequest.Set<int32>(kReqPage, page);
    gRuleRequest.Set<int32>(kReqRulesPage, page);
    gRuleRequest.Set<int32>(kReqSpread, spread);
    gRuleRequest.Set<int32>(kReqRulesSpread, spread);
    gRuleRequest.Set<void*>(kReqItemDatabase, database);
    gRuleRequest.Set<int32>(kReqItemUID, int32(item));
    PutPStr(gRuleRequest, kReqLibraryName, GetCurrentDefinitionName());
    PutPStr(gRuleRequest, kReqRuleSetName, ruleName);
    if (link) {
        int32 keyValue = 0;
        PStrToNum(link->key, &keyValue);
        gRuleRequest.Set<int32>(kReqKeyValue, keyValue);
        PutPStr(gRuleRequest, kReqExtractionName, link->extractionRecord);
        PutPStr(gRuleRequest, kReqKey, link->key);
        PutPStr(gRuleRequest, kReqCriteriaName, link->searchCriteria);
        PutPStr(gRuleRequest, kReqStyleName, link->styleRecord);
    }

    int16 encoding = formatFlag;
    int16 preflight = preflightActive ? 1 : 0;
    rulesArgsRec args{};
    args.Set<void*>(kArgsData, data);
    args.Set<void*>(kArgsLength, length);
    args.Set<void*>(kArgsEncoding, &encoding);
    args.Set<void*>(kArgsRequest, &gRuleRequest);
    args.Set<void*>(kArgsMatches, gMatchList);
    args.Set<void*>(kArgsDeferred, deferredActions);
    args.Set<void*>(kArgsPreflight, &preflight);

    ModuleRequest request(kApplyRuleSetMsg, kModuleUnknownRequest);
    request.UseRecord(&args);
    request.SetArg(0, GetModuleDrivenRunFlagAddress());
    request.SetArg(1, GetAlertsForcedOnFlagAddress());
    request.Send(SendModuleMessage, kRulesModuleCode);
    const int16 result = request.StatusResult();
    if (result == kModuleUnknownRequest)
        return 0;
    // An undefined rule is the caller's to report (it marks the link).
    if (result < 0 && result != kRuleNotDefined) {
        PMString rule;
        rule.SetPString(ruleName);
        PMString number;
        number.AppendNumber(result);
        ShowErrorKeyArgs("0x1B9E00kVXCVRuleError", &rule, &number);
    }
    return result;
}

namespace {

// Requests 2022, 2023 and 2037: the argument record with the text model
// (112), the range's start (120) and end (124), the action text (80), the
// record number (36) and the link's rule name (64).
constexpr size_t kArgsDeferredRecord = 36;
constexpr size_t kArgsDeferredRuleName = 64;
constexpr size_t kArgsDeferredText = 80;
constexpr size_t kArgsDeferredModel = 112;
constexpr size_t kArgsDeferredStart = 120;
constexpr size_t kArgsDeferredEnd = 124;

int16 SendDeferredTextAction(int32 code, ITextModel* model, int32 start, int32 length, const char* text,
                             int32 recordNumber, ConstStringPtr ruleName)
{
    Str255 rule = {0};
    if (ruleName)
        PStrCopy(rule, ruleName);
    rulesArgsRec args{};
    args.Set<int32>(kArgsDeferredRecord, recordNumber);
    args.Set<const void*>(kArgsDeferredRuleName, rule);
    args.Set<const char*>(kArgsDeferredText, text ? text : "");
    args.Set<void*>(kArgsDeferredModel, model);
    args.Set<int32>(kArgsDeferredStart, start);
    args.Set<int32>(kArgsDeferredEnd, start + length);

    ModuleRequest request(code, kModuleUnknownRequest);
    request.UseRecord(&args);
    request.SetArg(0, GetModuleDrivenRunFlagAddress());
    request.SetArg(1, GetAlertsForcedOnFlagAddress());
    request.Send(SendModuleMessage, kRulesModuleCode);
    return request.StatusResult();
}

}  // namespace

int16 RequestDeferredCharStyle(ITextModel* model, int32 start, int32 length, const char* text, int32 recordNumber,
                               ConstStringPtr ruleName)
{
    return SendDeferredTextAction(2022, model, start, length, text, recordNumber, ruleName);
}

int16 RequestDeferredParaStyle(ITextModel* model, int32 start, int32 length, const char* text, int32 recordNumber,
                               ConstStringPtr ruleName)
{
    return SendDeferredTextAction(2023, model, start, length, text, recordNumber, ruleName);
}

int16 RequestDeferredChangeCase(ITextModel* model, int32 start, int32 length, const char* text, int32 recordNumber,
                                ConstStringPtr ruleName)
{
    return SendDeferredTextAction(2037, model, start, length, text, recordNumber, ruleName);
}

// ---- Label module ('WzkG') --------------------------------------------------------

int16 RequestModuleG1353(IDataBase* db, UID item, int16 flag, Ptr* block, int32* size)
{
    constexpr int32 kItemPairsMsg = 1353;
    if (block)
        *block = nullptr;
    if (size)
        *size = 0;
    ModuleRequest request(kItemPairsMsg, kModuleUnknownRequest);
    request.SetArg(0, db);
    request.SetArg(1, &item);
    request.SetArg(2, &flag);
    request.SetArg(3, block);
    request.SetArg(4, size);
    request.Send(SendModuleMessage, kLabelModuleCode);
    return request.StatusResult();
}

// ---- 2D bar codes in text frames ('Wzk6') ------------------------------------------

int16 RequestCreate2DBarCode(const UIDRef& frame, const char* data, int32 length, uint8 flag1, uint8 interactive,
                             int16* stopFlag)
{
    constexpr int32 kCreate2DBarCodeTextMsg = 1334;
    struct {
        int16* stopFlag;
        void* reserved;
    } value{stopFlag, nullptr};
    static_assert(sizeof value == 16);
    ModuleRequest request(kCreate2DBarCodeTextMsg);
    request.SetSenderCode(kEngineSenderCode);
    request.SetArg(0, &frame);
    request.SetArg(1, data);
    request.SetArg(2, &length);
    request.SetArg(3, &flag1);
    request.SetArg(4, &interactive);
    request.SetArg(5, &value);
    request.SetArg(6, value.reserved);
    if (request.Send(SendModuleMessage, kBarcode2DModuleCode) != 0 || request.Status() != 0)
        return kModuleNoAnswer;
    return request.Reply().Result();
}

// ---- Link-data module ('WZKp') ------------------------------------------------------

int16 RequestLinkDataParts(const UIDRef& item, int32 record, Ptr parts[3], int32 lengths[3])
{
    constexpr int32 kLinkDataPartsMsg = 1320;
    for (int32 k = 0; k < 3; ++k) {
        parts[k] = nullptr;
        lengths[k] = 0;
    }
    ModuleRequest request(kLinkDataPartsMsg, kModuleUnknownRequest);
    request.SetArg(0, &item);
    request.SetArg(1, &record);
    for (int32 k = 0; k < 3; ++k) {
        request.SetArg(2 + 2 * k, &parts[k]);
        request.SetArg(3 + 2 * k, &lengths[k]);
    }
    request.Send(SendModuleMessage, kLinkDataModuleCode);
    return request.StatusResult();
}

// ---- Frame rules ----------------------------------------------------------------

namespace {

constexpr int32 kApplyItemRulesMsg = 2006;
constexpr int16 kNoFrameRule = -1004;
constexpr int16 kRuleErrorShown = -2000;
// The rules tag: the rule-set name at 5 and the key text at 261 (Pascal).
constexpr size_t kTagRuleSetName = 5;
constexpr size_t kTagKey = 261;
// The deferred text actions that a frame's own rules answer.
alignas(8) uint8 gItemDeferredActions[kRuleActionListSize];

void ShowFrameRuleError(ConstStringPtr ruleSetName, int16 code)
{
    PMString rule;
    rule.SetPString(ruleSetName);
    PMString number;
    number.AppendNumber(code);
    ShowErrorKeyArgs("0x1B9E00kVXCVRuleError", &rule, &number);
}

}  // namespace

int16 RequestApplyItemRules(IDataBase* database, UID frame, int32 pageNumber, int32 spreadNumber,
                            int32 recordNumber, int32 sequenceNumber, ConstStringPtr ruleSetName, uint8* actions,
                            int16 preflightActive)
{
    std::memset(&gRuleRequest, 0, sizeof gRuleRequest);
    std::memset(gItemDeferredActions, 0, sizeof gItemDeferredActions);
    gRuleRequest.Set<int32>(kReqRecord, recordNumber);
    gRuleRequest.Set<int32>(kReqRulesRecord, recordNumber);
    gRuleRequest.Set<int32>(kReqPage, pageNumber);
    gRuleRequest.Set<int32>(kReqRulesPage, pageNumber);
    gRuleRequest.Set<int32>(kReqSpread, spreadNumber);
    gRuleRequest.Set<int32>(kReqRulesSpread, spreadNumber);
    gRuleRequest.Set<void*>(kReqItemDatabase, database);
    gRuleRequest.Set<int32>(kReqItemUID, int32(frame));
    gRuleRequest.Set<int32>(kReqKeyValue, sequenceNumber);
    PutPStr(gRuleRequest, kReqLibraryName, GetCurrentDefinitionName());
    PutPStr(gRuleRequest, kReqRuleSetName, ruleSetName);

    int16 preflight = preflightActive ? 1 : 0;
    rulesArgsRec args{};
    args.Set<void*>(kArgsRequest, &gRuleRequest);
    args.Set<void*>(kArgsMatches, actions);
    args.Set<void*>(kArgsDeferred, gItemDeferredActions);
    args.Set<void*>(kArgsPreflight, &preflight);

    ModuleRequest request(kApplyItemRulesMsg, kModuleUnknownRequest);
    request.UseRecord(&args);
    request.Send(SendModuleMessage, kRulesModuleCode);
    return request.StatusResult();
}

int16 EvaluatePageRules(const UIDRef& item, int32 sessionKind, ddfRec*, databaseRec*, uint8* actions,
                        int16 preflightActive)
{
    if (sessionKind == kSessionKindLineTest || !item.db || item.uid == kInvalidUID)
        return 0;
    uint8 tag[kRulesTagSize] = {};
    const int16 tagStatus = RequestFrameRuleTag(item.db, item.uid, tag, nullptr);
    if (tagStatus == kModuleUnknownRequest || tagStatus == kNoFrameRule)
        return 0;
    if (tagStatus != 0) {
        if (tagStatus > 0)
            return tagStatus;
        ShowFrameRuleError(nullptr, tagStatus);
        return kRuleErrorShown;
    }
    int32 sequence = 0;
    PStrToNum(tag + kTagKey, &sequence);
    if (sequence < 1)
        sequence = 1;
    int32 pageIndex = -1, spreadIndex = -1;
    GetItemPageInfo(item.db, item.uid, &pageIndex, &spreadIndex, nullptr, nullptr, 1, 1, 1, nullptr);
    const int32 page = pageIndex >= 0 ? pageIndex + 1 : 1;
    const int32 spread = spreadIndex >= 0 ? spreadIndex + 1 : 1;
    // In a merge the record is the one the item's page takes for this sequence.
    int32 record = 0;
    if (sessionKind == kSessionKindMerge)
        record = GetLinkRecordNumber(pageIndex >= 0 ? pageIndex : 0) + SequenceToRecordOffset(sequence);
    const int16 result = RequestApplyItemRules(item.db, item.uid, page, spread, record, sequence,
                                               tag + kTagRuleSetName, actions, preflightActive);
    if (result == kModuleUnknownRequest)
        return 0;
    if (result < 0 && result != kRuleErrorShown) {
        ShowFrameRuleError(tag + kTagRuleSetName, result);
        return kRuleErrorShown;
    }
    return result;
}

// ---- 2D bar-code plug-in ('Wzk6'): temporary files ---------------------------------

int16 RequestClear2DBarCodeTempFiles()
{
    constexpr int32 kDelete2DTempFilesMsg = 1331;
    ModuleRequest request(kDelete2DTempFilesMsg);
    request.SetSenderCode(kEngineSenderCode);
    if (request.Send(SendModuleMessage, kBarcode2DModuleCode) != 0 || request.Status() != 0)
        return kModuleNoAnswer;
    return request.Reply().Result();
}
