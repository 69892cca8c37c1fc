// Senders of the engine's requests to the rules, copy-fitting, scripting,
// URL-service, 2D bar-code and output-driver plug-ins and the label module,
// and vdpcore's router. Each sender zeroes its areas on its own stack, so
// senders can nest (a receiver may call back into the engine, which may send
// again); the rule evaluation alone keeps its large item description and
// match list in one shared area.
#include "engine/requests/RequestWrappers.h"

#include <algorithm>
#include <cstring>

#include "common/StringHelpers.h"
#include "platform/mac/MacMemory.h"
#include "engine/shell/Alerts.h"
#include "engine/shell/EngineGlobals.h"
#include "engine/shell/EngineState.h"
#include "engine/pages/PageLocation.h"
#include "engine/datasources/RecordDefinitionModel.h"
#include "engine/datasources/RecordLookup.h"
#include "engine/fetch/RuleStep.h"
#include "engine/tags/LinkRecords.h"
#include "engine/run/MergeJobState.h"
#include "engine/run/RecordSequence.h"
#include "engine/run/LinkRecordNotes.h"
#include "engine/shell/AppPrefs.h"
#include "engine/shell/EngineState.h"
#include "engine/reports/PreflightAssetList.h"
#include "platform/sdk/IDataBase.h"
#include "platform/sdk/IDocument.h"
#include "platform/sdk/IPageList.h"
#include "platform/sdk/ISpread.h"
#include "platform/sdk/ISpreadList.h"
#include "platform/sdk/InterfacePtr.h"
#include "platform/sdk/IDFile.h"
#include "platform/sdk/K2Vector.h"
#include "platform/sdk/IPageItemTypeUtils.h"
#include "platform/sdk/Utils.h"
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
constexpr size_t kRulesPageNumber = 32;     // int32, 1-based (2002, 2004)
constexpr size_t kRulesDocument = 88;       // the document's database (2002, 2004)
constexpr size_t kRulesItemDatabase = 96;   // database and UID of a page item (2001, 2003)
constexpr size_t kRulesItemUID = 104;
constexpr size_t kRulesTagRecord = 128;     // the 588-byte rules tag

constexpr int16 kNoFrameRuleTag = -1004;
constexpr int16 kNoPageRule = -1005;

enum : int32 {
    kReadRuleLibraryMsg = 2015,
    kSetRulesChangedMsg = 2031,
    kGetFrameRulesTagMsg = 2001,
    kGetPageRulesTagMsg = 2002,
    kSetFrameRulesTagMsg = 2003,
    kRequestTextrimSettingNameMsg = 906,
    kUseTextrimPresetMsg = 907,
    kRequestTextrimSettingOfFrameMsg = 909,
    kUseTextrimSettingOfFrameMsg = 913,
    kRequestTextrimFitFramesMsg = 900,
    kRunScriptFileMsg = 1201,
    kPlaceMontageMsg = 56,
    kPlaceMontageFromPathMsg = 57,
    kFetchURLTextMsg = 1319,
    kMake2DBarCodeEPSMsg = 1330,
    kDelete2DTempFilesMsg = 1331,
    kCreate2DBarCodeTextMsg = 1334,
    kGet2DSettingsTextMsg = 1338,
    kIsMontageItemMsg = 58,
    kDeleteMontageItemMsg = 59,
    kGetObjectNameMsg = 1236,
    kAssignObjectNameMsg = 1259,
    kEncodeBarCodeMsg = 1100,
    kBarCodeTextFromKeywordMsg = 1106,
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
constexpr size_t kTextrimFrameDatabase = 344;  // database and UID of the frame (909, 913 and 900)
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

// The tag of a page item (2001) or of a page (2002, with its number), in the
// argument record; p0 is the caller's pointer or the list (K2Vector<int16>)
// that receives the kinds of the tag's actions. An object without a tag
// answers 0 with -1 at the tag's offset 584: that is -1004 (frame) or -1005
// (page) here, as without a rule.
int16 RequestRulesTag(int32 code, const UIDRef& object, const int32* pageNumber, uint8* rulesTag,
                      std::vector<int32>* kinds, void* callerPointer)
{
    RulesMessageParams record{};
    if (pageNumber) {
        record.Set<void*>(kRulesDocument, object.db);
        record.Set<int32>(kRulesPageNumber, *pageNumber);
    } else {
        record.Set<void*>(kRulesItemDatabase, object.db);
        record.Set<int32>(kRulesItemUID, int32(object.uid));
    }
    uint8 scratch[kRulesTagSize] = {0};
    uint8* tag = rulesTag ? rulesTag : scratch;
    record.Set<void*>(kRulesTagRecord, tag);
    K2Vector<int16> found;
    ModuleRequest request(code, kModuleUnknownRequest);
    request.UseRecord(&record);
    request.SetArg(0, kinds ? static_cast<void*>(&found) : callerPointer);
    request.Send(SendModuleMessage, kRulesModuleCode);
    int16 result = request.StatusResult();
    int32 readStatus = 0;
    std::memcpy(&readStatus, tag + kRulesTagReadStatus, sizeof readStatus);
    if (result == 0 && readStatus == -1)
        result = pageNumber ? kNoPageRule : kNoFrameRuleTag;
    if (result == 0 && kinds)
        for (int16 kind : found)
            if (int32(kinds->size()) < kRuleActionKindRoom)
                kinds->push_back(kind);
    return result;
}

}  // namespace

int16 RequestSetPageRulesTag(const UIDRef& document, int32 pageNumber, const uint8* rulesTag)
{
    RulesMessageParams record{};
    record.Set<void*>(kRulesDocument, document.db);
    record.Set<int32>(kRulesPageNumber, pageNumber);
    record.Set<const void*>(kRulesTagRecord, rulesTag);
    ModuleRequest request(2004, kModuleUnknownRequest);
    request.UseRecord(&record);
    request.WithoutParams();
    request.Send(SendModuleMessage, kRulesModuleCode);
    return request.StatusResult();
}

int16 RequestRuleSetInfo(ConstStr255Param library, StringPtr name, int16* type, int32 index)
{
    RulesMessageParams record{};
    Str255 libraryName = {0};
    if (library)
        PStrCopy(libraryName, library);
    record.Set<const void*>(kRulesLibraryName, libraryName);
    record.Set<void*>(64, name);
    record.Set<void*>(40, type);
    record.Set<int32>(36, index);
    ModuleRequest request(2017, kModuleUnknownRequest);
    request.UseRecord(&record);
    request.WithoutParams();
    request.Send(SendModuleMessage, kRulesModuleCode);
    return request.StatusResult();
}

bool IsRulesModuleAvailable()
{
    Str255 name = {0};
    return RequestRuleSetInfo(GetCurrentDefinitionName(), name, nullptr, 0) != kModuleUnknownRequest;
}

bool HasRuleSetNamed(ConstStr255Param wanted)
{
    if (!wanted)
        return false;
    for (int32 index = 0;; ++index) {
        Str255 name = {0};
        if (RequestRuleSetInfo(GetCurrentDefinitionName(), name, nullptr, index) != 0 || name[0] == 0)
            return false;
        if (name[0] == wanted[0] && PStrEqualNoCase(name, wanted) == 0)
            return true;
    }
}

int16 RequestRuleLibraryStream(Ptr* stream, int32* length)
{
    if (stream)
        *stream = nullptr;
    if (length)
        *length = 0;
    RulesMessageParams record{};
    record.Set<void*>(kRulesStreamPointer, stream);
    record.Set<void*>(kRulesStreamLength, length);
    ModuleRequest request(2014, kModuleUnknownRequest);
    request.UseRecord(&record);
    request.WithoutParams();
    request.Send(SendModuleMessage, kRulesModuleCode);
    return request.StatusResult();
}

int16 RequestRuleSetReferences(ConstStr255Param library, ConstStr255Param ruleSet, K2Vector<rulesNameRec>* fieldNames,
                               K2Vector<rulesNameRec>* linkNames)
{
    Str255 libraryName = {0}, setName = {0};
    if (library)
        PStrCopy(libraryName, library);
    if (ruleSet)
        PStrCopy(setName, ruleSet);
    RulesMessageParams record{};
    record.Set<const void*>(kRulesLibraryName, libraryName);
    record.Set<const void*>(64, setName);
    record.Set<void*>(184, fieldNames);
    record.Set<void*>(192, linkNames);
    ModuleRequest request(2035, kModuleUnknownRequest);
    request.UseRecord(&record);
    request.WithoutParams();
    request.Send(SendModuleMessage, kRulesModuleCode);
    return request.StatusResult();
}

int16 RequestDocumentRuleStatus(const UIDRef& document, K2Vector<ruleStatusRec>* statusList)
{
    RulesMessageParams record{};
    record.Set<void*>(kRulesDocument, document.db);
    record.Set<void*>(200, statusList);
    ModuleRequest request(2036, kModuleUnknownRequest);
    request.UseRecord(&record);
    request.WithoutParams();
    request.Send(SendModuleMessage, kRulesModuleCode);
    return request.StatusResult();
}

int16 RequestFrameRuleTag(IDataBase* db, UID frame, uint8* rulesTag, std::vector<int32>* kinds)
{
    return RequestRulesTag(kGetFrameRulesTagMsg, UIDRef(db, frame), nullptr, rulesTag, kinds, nullptr);
}

int16 RequestPageRuleTag(const UIDRef& document, int32 pageNumber, uint8* rulesTag, std::vector<int32>* kinds)
{
    return RequestRulesTag(kGetPageRulesTagMsg, document, &pageNumber, rulesTag, kinds, nullptr);
}

int16 RequestItemRulesTag(IDataBase* db, UID item, uint8* rulesTag, void* callerPointer)
{
    return RequestRulesTag(kGetFrameRulesTagMsg, UIDRef(db, item), nullptr, rulesTag, nullptr, callerPointer);
}

int16 RequestSetItemRulesTag(IDataBase* db, UID item, const uint8* rulesTag)
{
    RulesMessageParams record{};
    record.Set<void*>(kRulesItemDatabase, db);
    record.Set<int32>(kRulesItemUID, int32(item));
    record.Set<const void*>(kRulesTagRecord, rulesTag);
    ModuleRequest request(kSetFrameRulesTagMsg, kModuleUnknownRequest);
    request.UseRecord(&record);
    request.WithoutParams();
    request.Send(SendModuleMessage, kRulesModuleCode);
    return request.StatusResult();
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

namespace {

// The copy-fitting reading: -1 when the router or the status reports a
// failure, else the record's result.
int16 SendTextrimRecord(int32 code, TextrimRequestRec* record)
{
    ModuleRequest request(code);
    request.UseRecord(record);
    request.WithoutParams();
    if (request.Send(SendModuleMessage, kTextrimModuleCode) != 0 || request.StatusResult() != 0)
        return -1;
    return record->Get<int16>(kTextrimResult);
}

}  // namespace

int16 SelectTextrimSetting(int16 settingIndex)
{
    TextrimRequestRec record{};
    record.Set<int16>(kTextrimSettingIndex, settingIndex);
    return SendTextrimRecord(kUseTextrimPresetMsg, &record);
}

bool RequestTextrimSettingOfFrame(IDataBase* db, UID frame)
{
    TextrimRequestRec record{};
    record.Set<IDataBase*>(kTextrimFrameDatabase, db);
    record.Set<int32>(kTextrimFrameUID, int32(frame));
    ModuleRequest request(kRequestTextrimSettingOfFrameMsg);
    request.UseRecord(&record);
    request.WithoutParams();
    if (request.Send(SendModuleMessage, kTextrimModuleCode) != 0 || request.StatusResult() != 0)
        return false;
    return record.Get<int16>(kTextrimResult) >= 0;
}

namespace {

int16 SendTextrimFrameRequest(int32 code, IDataBase* db, UID frame)
{
    if (!db || frame == kInvalidUID)
        return -1;
    TextrimRequestRec record{};
    record.Set<IDataBase*>(kTextrimFrameDatabase, db);
    record.Set<int32>(kTextrimFrameUID, int32(frame));
    return SendTextrimRecord(code, &record);
}

}  // namespace

int16 UseTextrimSettingOfFrame(IDataBase* db, UID frame)
{
    // Only a text frame has a copy-fit tag to make current.
    Utils<IPageItemTypeUtils> types;
    if (!db || frame == kInvalidUID || !types || !types->IsTextFrame(UIDRef(db, frame)))
        return -1;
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

int16 RequestObjectNameRecord(IDataBase* db, UID item, StringPtr name, char** text, uint8* flag, int32* valueC,
                              int32* valueA, int32* valueB)
{
    if (text)
        *text = nullptr;
    const UIDRef ref(db, item);
    ModuleRequest request(kGetObjectNameMsg, kModuleUnknownRequest);
    request.SetArg(0, &ref);
    request.SetArg(1, name);
    request.SetArg(2, text);
    request.SetArg(3, flag);
    request.SetArg(4, valueC);
    request.SetArg(5, valueA);
    request.SetArg(6, valueB);
    request.Send(SendModuleMessage, kScriptingModuleCode);
    return request.StatusResult();
}

int16 SendObjectNameRecord(IDataBase* db, UID item, ConstStr255Param name, const char* text, uint8 flag,
                           int32 valueC, int32 valueA, int32 valueB)
{
    const UIDRef ref(db, item);
    Str255 nameCopy = {0};
    if (name)
        PStrCopy(nameCopy, name);
    int32 flagValue = flag;
    // Values A and B travel as the two halves of one 16-byte value; a
    // receiver reading an int32 from either half finds the value.
    struct {
        int64 a;
        int64 b;
    } pair{valueA, valueB};
    static_assert(sizeof pair == 16);
    ModuleRequest request(kAssignObjectNameMsg, kModuleUnknownRequest);
    request.SetArg(0, &ref);
    request.SetArg(1, nameCopy);
    request.SetArg(2, text);
    request.SetArg(3, &flagValue);
    request.SetArg(4, &valueC);
    request.SetArg(5, &pair.a);
    request.SetArg(6, &pair.b);
    request.Send(SendModuleMessage, kScriptingModuleCode);
    return request.StatusResult();
}

// ---- Linear bar codes -------------------------------------------------------------

namespace {

// The linear bar-code plug-in's request record, in place of the reply.
struct BarCodeRequestRec : ModuleAreaAccess {
    uint8 bytes[2440];
};
static_assert(sizeof(BarCodeRequestRec) == 2440);
constexpr size_t kBarCodeUTF8Flag = 0;      // byte
constexpr size_t kBarCodeOption = 1;        // byte: the data-format option
constexpr size_t kBarCodeLength = 100;      // int32, in and out
constexpr size_t kBarCodeSize = 264;        // double: bar ratio and size
constexpr size_t kBarCodeBuffer = 584;      // Ptr*: the data block, replaced by the result
constexpr size_t kBarCodeFlagOut = 592;     // int16*: the keyword named a type
constexpr size_t kBarCodeDetails = 600;     // PMString*: details text
constexpr size_t kBarCodeName = 904;        // Pascal keyword name (1100)
constexpr size_t kBarCodeKeyword = 584;     // 1106: PMString* keyword
constexpr size_t kBarCodeText = 592;        // 1106: PMString* display text

int16 SendBarCodeRecord(int32 code, int32 preset, BarCodeRequestRec* record)
{
    ModuleRequest request(code, preset);
    request.UseRecord(record);
    request.WithoutParams();
    request.Send(SendModuleMessage, kBarcode1DModuleCode);
    return request.StatusResult();
}

}  // namespace

int16 RequestBarCodeTextOfKeyword(const PMString& keyword, PMString* text)
{
    BarCodeRequestRec record{};
    record.Set<const PMString*>(kBarCodeKeyword, &keyword);
    record.Set<PMString*>(kBarCodeText, text);
    return SendBarCodeRecord(kBarCodeTextFromKeywordMsg, kModuleUnknownRequest, &record);
}

int16 RequestBarCodeEncode(ConstStr255Param keyword, const char* data, Ptr* buffer, int32* length, uint8 option,
                           uint8 utf8Flag, uint8* isBarCode, double size, PMString* details)
{
    const int32 count = length ? *length : 0;
    if (count < 0 || (count > 0 && !data))
        return kBarCodeBadLength;
    // The plug-in replaces the block it is handed: a copy of the data.
    Ptr block = NewPtr(Size(count));
    if (!block)
        return kBarCodeNoMemory;
    if (count > 0)
        std::memcpy(block, data, size_t(count));
    int16 named = 0;
    BarCodeRequestRec record{};
    if (keyword)
        std::memcpy(record.Bytes(kBarCodeName), keyword, size_t(keyword[0]) + 1);
    record.Set<uint8>(kBarCodeOption, option);
    record.Set<uint8>(kBarCodeUTF8Flag, utf8Flag);
    record.Set<int32>(kBarCodeLength, count);
    record.Set<double>(kBarCodeSize, size);
    record.Set<Ptr*>(kBarCodeBuffer, &block);
    record.Set<int16*>(kBarCodeFlagOut, &named);
    record.Set<PMString*>(kBarCodeDetails, details);
    const int16 status = SendBarCodeRecord(kEncodeBarCodeMsg, kModuleStatusPreset, &record);
    // Also after an error: the caller's length is the plug-in's.
    if (length)
        *length = record.Get<int32>(kBarCodeLength);
    if (isBarCode && named)
        *isBarCode = 1;
    if (buffer)
        *buffer = block;
    else if (block)
        DisposePtr(block);
    return status;
}

// ---- Group pictures ---------------------------------------------------------------

namespace {

int16 SendPlaceMontage(int32 code, const UIDRef& document, const UIDRef& frame, const void* source,
                       const int16 placementValues[3], UIDRef* placed)
{
    // The link record's frame action, group-with-frame flag and arrangement.
    const int16 frameAction = placementValues ? placementValues[0] : int16(0);
    const uint8 groupWithFrame = placementValues && placementValues[1] ? 1 : 0;
    const int16 arrangement = placementValues ? placementValues[2] : int16(0);
    // The plug-in hands the picture back through the frame reference; the
    // caller's stays the frame and `placed` gets the picture.
    UIDRef frameInOut = frame;
    ModuleRequest request(code, kModuleUnknownRequest);
    request.SetArg(0, &document);
    request.SetArg(1, &frameInOut);
    // No point (p2, p3): the picture goes to the frame. No text offset,
    // length or page (p8 to p10): no inline placement, page 0.
    request.SetArg(4, source);
    request.SetArg(5, &frameAction);
    request.SetArg(6, &groupWithFrame);
    request.SetArg(7, &arrangement);
    request.Send(SendModuleMessage, kMontageModuleCode);
    if (placed)
        *placed = frameInOut;
    return request.StatusResult();
}

}  // namespace

int16 RequestPlaceMontageFile(const UIDRef& document, const UIDRef& frame, int16, int16, const IDFile& file,
                              const int16 placementValues[3], UIDRef* placed)
{
    return SendPlaceMontage(kPlaceMontageMsg, document, frame, &file, placementValues, placed);
}

int16 RequestPlaceMontagePath(const UIDRef& document, const UIDRef& frame, int16, int16, ConstStr255Param path,
                              const int16 placementValues[3], UIDRef* placed)
{
    Str255 copy = {0};
    if (path)
        PStrCopy(copy, path);
    return SendPlaceMontage(kPlaceMontageFromPathMsg, document, frame, copy, placementValues, placed);
}

int16 RequestMontageFrameState(const UIDRef& item, uint8* isMontage, uint8* ofFrame)
{
    ModuleRequest request(kIsMontageItemMsg, kModuleUnknownRequest);
    request.SetArg(0, &item);
    request.SetArg(1, isMontage);
    request.SetArg(2, ofFrame);
    request.Send(SendModuleMessage, kMontageModuleCode);
    return request.StatusResult();
}

int16 RequestDeleteMontageItem(const UIDRef& item)
{
    ModuleRequest request(kDeleteMontageItemMsg, kModuleUnknownRequest);
    request.SetArg(0, &item);
    request.Send(SendModuleMessage, kMontageModuleCode);
    return request.StatusResult();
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

namespace {

// The 2D bar-code plug-in answers in the status word and leaves the reply as
// it was sent: -1708 only when no plug-in took the request, else its answer
// (the reply's result when that answer is 0).
int16 Answer2DBarCodeRequest(ModuleRequest& request)
{
    request.SetSenderCode(kEngineSenderCode);
    if (request.Send(SendModuleMessage, kBarcode2DModuleCode) != 0)
        return kModuleNoAnswer;
    if (request.Status() != 0)
        return int16(request.Status());
    return request.Reply().Result();
}

}  // namespace

int16 RequestMake2DBarCodeEPS(const UIDRef& frame, uint8 makeEPS, uint8 writeBack, const char* data,
                              const int32* length, uint8* hasSettings, IDFile* epsFile, int32* settingsVersion,
                              uint8* secondFlag)
{
    // The length goes as a copy of the sender's own, like the flags.
    int32 dataLength = length ? *length : 0;
    ModuleRequest request(kMake2DBarCodeEPSMsg);
    request.SetArg(0, &frame);
    request.SetArg(1, &makeEPS);
    request.SetArg(2, &writeBack);
    request.SetArg(3, data);
    request.SetArg(4, &dataLength);
    request.SetArg(5, hasSettings);
    request.SetArg(6, epsFile);
    request.SetArg(7, settingsVersion);
    request.SetArg(8, secondFlag);
    return Answer2DBarCodeRequest(request);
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

// The rule evaluation contexts the session and build requests set.
constexpr int16 kRuleContextPrice = 1;
constexpr int16 kRuleContextMerge = 2;
constexpr int16 kRuleContextLineTest = 3;

// Page n of a built document stands for template page n mod count, 0 being
// the count.
int32 TemplatePageNumber(int32 number)
{
    const int32 count = GetMergeJob().templatePageCount;
    if (count <= 0 || number <= count)
        return number;
    const int32 folded = number % count;
    return folded == 0 ? count : folded;
}

// Link rules reckon pages within the template while a merge runs.
int32 FoldPageIntoTemplate(int32 page)
{
    return GetMergeRunState().sessionKind == kSessionKindMerge ? TemplatePageNumber(page) : page;
}

void LogRuleRequestRefused(ConstStringPtr ruleName, int32 code)
{
    PMString rule;
    rule.SetPString(ruleName);
    PMString number;
    number.AppendNumber(code);
    ShowErrorKeyArgs("0x1B9E00kVXCVRuleRequestRefusedKey", &rule, &number);
}

void PutPStr(ruleRequestRec& r, size_t offset, ConstStringPtr text)
{
    if (text)
        std::memcpy(r.bytes + offset, text, size_t(text[0]) + 1);
}

constexpr size_t kReqRulesMode = 572;

// The record number and the record as the rules count it: one less when
// the sequence numbers count the header record.
void PutRecordNumbers(ruleRequestRec& r, int32 record)
{
    r.Set<int32>(kReqRecord, record);
    r.Set<int32>(kReqRulesRecord, GetMergeJob().sequenceBase != 0 ? record - 1 : record);
}

// The spread of page (rules page - 1) of the database's document replaces
// the spread of offset 568 when it is found.
void PutRulesSpread(ruleRequestRec& r, IDataBase* db)
{
    if (!db)
        return;
    InterfacePtr<IDocument> document(db, db->GetRootUID(), IID_IDOCUMENT);
    int32 spreadIndex = -1;
    if (document && FindSpreadOfPage(document, r.Get<int32>(kReqRulesPage) - 1, &spreadIndex) && spreadIndex >= 0)
        r.Set<int32>(kReqRulesSpread, spreadIndex + 1);
}

// The rules mode travels in the request; a mode the rules plug-in changed
// becomes the preference (saved) unless the preference is off.
void PutRulesMode(ruleRequestRec& r) { r.Set<uint8>(kReqRulesMode, GetAppPrefs().GetByte(kPrefsRulesOption)); }

void WriteBackRulesMode(const ruleRequestRec& r)
{
    appPrefsRec& prefs = GetAppPrefs();
    const uint8 preference = prefs.GetByte(kPrefsRulesOption);
    const uint8 asked = r.Get<uint8>(kReqRulesMode);
    if (preference == 0 || preference == asked)
        return;
    prefs.SetByte(kPrefsRulesOption, asked);
    WritePreferences();
}

// The two engine flags that the rules copy so that their own alerts follow
// a module-driven run's rule.
void PassAlertFlags(ModuleRequest& request)
{
    request.SetArg(0, GetModuleDrivenRunFlagAddress());
    request.SetArg(1, GetAlertsForcedOnFlagAddress());
}

// Sends one evaluation (2005, 2006, 2007) of gRuleRequest with the alert
// flags, the page remembered as the target of the rules' actions meanwhile;
// the rules mode they changed is written back. *delivered: the router's
// answer (0 when a receiver took the message).
int16 SendRuleEvaluation(int32 code, rulesArgsRec& args, int32 page, IDataBase* db, UID uid,
                         int32* delivered = nullptr)
{
    args.Set<void*>(kArgsRequest, &gRuleRequest);
    ModuleRequest request(code, kModuleUnknownRequest);
    request.UseRecord(&args);
    PassAlertFlags(request);
    SetTargetPage(page, db, uid);
    const int32 sent = request.Send(SendModuleMessage, kRulesModuleCode);
    ClearTargetPage();
    WriteBackRulesMode(gRuleRequest);
    if (delivered)
        *delivered = sent;
    return request.StatusResult();
}

// Codes the rules answer that are the requester's to read, not an alert.
struct ruleJobError {
    int16 code;
    int32 jobError;
};
constexpr ruleJobError kRuleJobErrors[] = {
    {-1068, -6102}, {-1067, -6103}, {-1066, -6100}, {-1065, -6099}, {-1064, -6101}, {-1060, -6104},
};

const char* RuleErrorDetail(int16 code)
{
    if (code >= -1073 && code <= -1070)
        return "LaunchingExternalScript";
    static const char* const kDetails[] = {
        "VariableLinkNotDefined", "RecordNotFound", "EmptyField", "InternalError", "BoxRuleNotFound",
        "PageRuleNotFound", "DocRuleSetNotFound", "RuleSetNotDefined", "RuleSetsNotDefined", "RuleSetsFull",
        "RuleSetVerificationFailed", "RuleSetsReadError", "RuleSetsWriteError", "EvaluateRuleError",
        "UndefinedRule", "UndefinedAction", "ExecuteActionError", "DeleteDefaultRuleSetError",
        "CommandNotProcessed", "InvalidDocument", "InvalidPage", "InvalidBox", "InvalidType",
        "ScriptingModuleNotAvailable", "InvalidVersion",
    };
    if (code <= -1000 && code >= -1024)
        return kDetails[-1000 - code];
    return "Unknown";
}

}  // namespace

const uint8* GetRuleRequestRecord() { return gRuleRequest.bytes; }

int16 ShowRuleError(ConstStringPtr ruleSetName, int16 kind, int16 code)
{
    if (code == 0 || code == kRuleErrorShown)
        return code;
    for (const ruleJobError& e : kRuleJobErrors) {
        if (e.code == code) {
            SetJobErrorCode(e.jobError);
            return kRuleErrorShown;
        }
    }
    PMString text;
    if (ruleSetName && ruleSetName[0]) {
        static const char* const kHeadings[] = {
            "0x1B9E00kVXCVLinkTypeRuleErrorWithName", "0x1B9E00kVXCVBoxTypeRuleErrorWithName",
            "0x1B9E00kVXCVPageTypeRuleErrorWithName"};
        text = PMString(kind >= 1 && kind <= 3 ? kHeadings[kind - 1] : "0x1B9E00kVXCVUnknownTypeRuleErrorWithName");
        text.Translate();
        PMString name;
        name.SetPString(ruleSetName);
        ReplaceParams(text, &name);
    } else {
        text = PMString("0x1B9E00kVXCVGenericRuleManagerError");
        text.Translate();
    }
    PMString detail((std::string("0x1B9E00kVXCVRuleError") + RuleErrorDetail(code)).c_str());
    detail.Translate();
    text.Append(detail);
    ShowErrorString(text);
    return kRuleErrorShown;
}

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
    if (GetMergeRunState().sessionKind == kSessionKindLineTest)
        return 0;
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
    PutRecordNumbers(gRuleRequest, recordNumber);
    gRuleRequest.Set<int32>(kReqPage, page);
    gRuleRequest.Set<int32>(kReqRulesPage, FoldPageIntoTemplate(page));
    gRuleRequest.Set<int32>(kReqSpread, spread);
    gRuleRequest.Set<int32>(kReqRulesSpread, spread);
    if (database && item != kInvalidUID)
        PutRulesSpread(gRuleRequest, database);
    gRuleRequest.Set<void*>(kReqItemDatabase, database);
    gRuleRequest.Set<int32>(kReqItemUID, int32(item));
    PutRulesMode(gRuleRequest);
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
    args.Set<void*>(kArgsMatches, gMatchList);
    args.Set<void*>(kArgsDeferred, deferredActions);
    args.Set<void*>(kArgsPreflight, &preflight);
    int32 delivered = -1;
    const int16 result = SendRuleEvaluation(kApplyRuleSetMsg, args, page, database, item, &delivered);
    if (result == kModuleUnknownRequest) {
        // Only a message that reached no receiver means there is no rules
        // plug-in; one that it took and refused (it refuses while it
        // evaluates) left the rule unapplied, which is said.
        if (delivered == 0)
            LogRuleRequestRefused(ruleName, kApplyRuleSetMsg);
        return 0;
    }
    // An undefined rule is the caller's to report (it marks the link).
    if (result < 0 && result != kRuleNotDefined)
        return ShowRuleError(ruleName, 1, result);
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
    PassAlertFlags(request);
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
    UIDRef ref(db, item);
    int32 value = flag;
    ModuleRequest request(kItemPairsMsg, kModuleUnknownRequest);
    request.SetArg(0, &ref);
    request.SetArg(1, &value);
    request.SetArg(2, block);
    request.SetArg(3, size);
    request.Send(SendModuleMessage, kLabelModuleCode);
    return request.StatusResult();
}

// ---- 2D bar codes in text frames ('Wzk6') ------------------------------------------

int16 RequestCreate2DBarCode(const UIDRef& frame, const char* data, int32 length, uint8 flag1, uint8 interactive,
                             int16* /*stopFlag*/)
{
    // p5 is read as the third option byte (alerts) and p6 as the status word
    // the plug-in clears: the two halves of one 16-byte value. The walker's
    // stop flag is not sent: the plug-in never sets it and would take the
    // low byte of its address for the option.
    struct {
        uint8 alert;
        uint8 unused[7];
        uint16 statusWord;
        uint8 unused2[6];
    } value{};
    static_assert(sizeof value == 16);
    value.alert = interactive;
    ModuleRequest request(kCreate2DBarCodeTextMsg);
    request.SetArg(0, &frame);
    request.SetArg(1, data);
    request.SetArg(2, &length);
    request.SetArg(3, &flag1);
    request.SetArg(4, &interactive);
    request.SetArg(5, &value.alert);
    request.SetArg(6, &value.statusWord);
    return Answer2DBarCodeRequest(request);
}

int16 RequestUpdate2DBarCode(const UIDRef& frame, const PMString& text)
{
    // The plug-in takes the data as UTF-8, like the create form's.
    const std::string bytes = text.GetUTF8String();
    int32 length = int32(bytes.size());
    uint8 flag1 = 0, flag2 = 0, update = 1;
    ModuleRequest request(kCreate2DBarCodeTextMsg);
    request.SetArg(0, &frame);
    request.SetArg(1, bytes.c_str());
    request.SetArg(2, &length);
    request.SetArg(3, &flag1);
    request.SetArg(4, &flag2);
    request.SetArg(5, &update);
    return Answer2DBarCodeRequest(request);
}

int16 RequestClear2DBarCodeTempFiles()
{
    ModuleRequest request(kDelete2DTempFilesMsg);
    return Answer2DBarCodeRequest(request);
}

int16 Request2DBarCodeTagSettings(const UIDRef& frame, PMString* text)
{
    ModuleRequest request(kGet2DSettingsTextMsg);
    request.SetArg(0, &frame);
    request.SetArg(1, text);
    return Answer2DBarCodeRequest(request);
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

// ---- Frame and page rules -----------------------------------------------------------

namespace {

constexpr int32 kApplyItemRulesMsg = 2006;
constexpr int32 kApplyPageRulesMsg = 2007;
constexpr size_t kArgsDocument = 88;
constexpr size_t kArgsSeveralSets = 176;
constexpr size_t kReqPageDatabase = 32;
constexpr size_t kReqPageUID = 40;
// The deferred text actions that a frame's own rules answer.
alignas(8) uint8 gItemDeferredActions[kRuleActionListSize];
// Room for 33 deferred actions, as the engine's list of the link rules.
alignas(8) uint8 gPageDeferredActions[kMatchListSize];

// A tag's sequence number: the number in its key, at least 1.
int32 TagSequence(const uint8* tag)
{
    int32 sequence = 0;
    PStrToNum(tag + kRulesTagKey, &sequence);
    return std::max(sequence, int32(1));
}

// The record (from 1) whose key is the tag's key under the tag's search
// criteria; 0 when there is none, or when the criteria named are not in the
// definition.
int32 RecordOfTagKey(const uint8* tag, ddfRec* definition, databaseRec* database)
{
    searchCriteriaRec* criteria = nullptr;
    int16 named = 0;
    FindSearchCriteria(definition, tag + kRulesTagCriteria, &criteria, &named, 0);
    if (named && !criteria)
        return 0;
    int32 number = -1;
    bool found = false;
    FindRecord(database, tag + kRulesTagKey, criteria, &number, &found, 0);
    return found ? number + 1 : 0;
}

// Zeroes the request and fills what a tag's rules see of the record, the
// page and the set: in a price session the record found by the tag's key,
// in a merge the one that the page takes for the tag's sequence, with the
// page folded into the template; 0 otherwise.
void PutTagRequest(const uint8* tag, int16 ruleContext, int32 page, int32 spread, IDataBase* db,
                   ddfRec* definition, databaseRec* database)
{
    std::memset(&gRuleRequest, 0, sizeof gRuleRequest);
    const int32 sequence = TagSequence(tag);
    if (ruleContext == kRuleContextPrice) {
        const int32 record = RecordOfTagKey(tag, definition, database);
        gRuleRequest.Set<int32>(kReqRecord, record);
        gRuleRequest.Set<int32>(kReqRulesRecord, record);
        PutPStr(gRuleRequest, kReqKey, tag + kRulesTagKey);
        PutPStr(gRuleRequest, kReqCriteriaName, tag + kRulesTagCriteria);
    } else if (ruleContext == kRuleContextMerge) {
        PutRecordNumbers(gRuleRequest, GetLinkRecordNumber(page - 1) + SequenceToRecordOffset(sequence));
    }
    gRuleRequest.Set<int32>(kReqPage, page);
    gRuleRequest.Set<int32>(kReqRulesPage, ruleContext == kRuleContextMerge ? TemplatePageNumber(page) : page);
    gRuleRequest.Set<int32>(kReqSpread, spread);
    gRuleRequest.Set<int32>(kReqRulesSpread, spread);
    PutRulesSpread(gRuleRequest, db);
    PutRulesMode(gRuleRequest);
    PutPStr(gRuleRequest, kReqLibraryName, GetCurrentDefinitionName());
    PutPStr(gRuleRequest, kReqRuleSetName, tag + kRulesTagSetName);
    // The page uses the record of the tag's sequence, whatever the context.
    NoteLinkRecord(page - 1, GetLinkRecordNumber(page - 1) + SequenceToRecordOffset(sequence) - 1, nullptr, nullptr,
                   nullptr, 0);
}

}  // namespace

int16 RunFrameRules(const UIDRef& frame, int16 ruleContext, ddfRec* definition, databaseRec* database,
                    uint8* actions, int16 preflightActive)
{
    if (ruleContext == kRuleContextLineTest || !frame.db || frame.uid == kInvalidUID)
        return 0;
    uint8 tag[kRulesTagSize] = {};
    const int16 tagStatus = RequestFrameRuleTag(frame.db, frame.uid, tag, nullptr);
    if (tagStatus == kModuleUnknownRequest || tagStatus == kNoFrameRuleTag)
        return 0;
    if (tagStatus != 0)
        return tagStatus > 0 ? tagStatus : ShowRuleError(nullptr, 2, tagStatus);
    // Most frames carry no rules: their page is looked up only when they do.
    int32 pageIndex = -1, spreadIndex = -1;
    GetItemPageInfo(frame.db, frame.uid, &pageIndex, &spreadIndex, nullptr, nullptr, 1, 1, 1, nullptr);
    const int32 page = pageIndex >= 0 ? pageIndex + 1 : 1;
    const int32 spread = spreadIndex >= 0 ? spreadIndex + 1 : 1;

    PutTagRequest(tag, ruleContext, page, spread, frame.db, definition, database);
    gRuleRequest.Set<void*>(kReqItemDatabase, frame.db);
    gRuleRequest.Set<int32>(kReqItemUID, int32(frame.uid));
    gRuleRequest.Set<int32>(kReqKeyValue, TagSequence(tag));
    std::memset(gItemDeferredActions, 0, sizeof gItemDeferredActions);
    int16 preflight = preflightActive ? 1 : 0;
    rulesArgsRec args{};
    args.Set<void*>(kArgsMatches, actions);
    args.Set<void*>(kArgsDeferred, gItemDeferredActions);
    args.Set<void*>(kArgsPreflight, &preflight);
    const int16 result = SendRuleEvaluation(kApplyItemRulesMsg, args, page, frame.db, frame.uid);
    if (result == kModuleUnknownRequest)
        return 0;
    if (result < 0)
        return ShowRuleError(tag + kRulesTagSetName, 2, result);
    return result;
}

namespace {

// One page's rules; -2000 once an error was shown.
int16 ApplyRulesOfPage(const UIDRef& document, UID page, int32 number, int32 spread, int16 ruleContext,
                       ddfRec* definition, databaseRec* database, int32 severalSets)
{
    uint8 tag[kRulesTagSize] = {};
    int16 result = RequestPageRuleTag(document, number, tag, nullptr);
    if (result == kModuleUnknownRequest || result == kNoPageRule || result > 0)
        return 0;
    if (result == 0) {
        PutTagRequest(tag, ruleContext, number, spread, document.db, definition, database);
        gRuleRequest.Set<void*>(kReqPageDatabase, document.db);
        gRuleRequest.Set<int32>(kReqPageUID, int32(page));
        std::memset(gPageDeferredActions, 0, sizeof gPageDeferredActions);
        rulesArgsRec args{};
        args.Set<void*>(kArgsDocument, document.db);
        args.Set<void*>(kArgsMatches, gMatchList);
        args.Set<void*>(kArgsDeferred, gPageDeferredActions);
        args.Set<int32>(kArgsSeveralSets, severalSets);
        result = SendRuleEvaluation(kApplyPageRulesMsg, args, number, document.db, document.uid);
        if (result == kModuleUnknownRequest)
            return 0;
    }
    if (result < 0)
        return ShowRuleError(tag + kRulesTagSetName, 3, result);
    return result;
}

}  // namespace

int16 RunPageRules(const UIDRef& document, int32 firstSpread, int32 lastSpread, int32 firstPage, int32 lastPage,
                   int16 ruleContext, ddfRec* definition, databaseRec* database, int32 severalSets)
{
    if (ruleContext == kRuleContextLineTest || IsPreflightListActive())
        return 0;
    InterfacePtr<ISpreadList> spreads(document.db, document.uid, IID_ISPREADLIST);
    InterfacePtr<IPageList> pages(document.db, document.uid, IID_IPAGELIST);
    if (!spreads || !pages)
        return 0;
    int16 result = 0;
    const int32 last = std::min(lastSpread, spreads->GetSpreadCount());
    for (int32 s = std::max(firstSpread, int32(1)); s <= last; ++s) {
        InterfacePtr<ISpread> spread(document.db, spreads->GetNthSpreadUID(s - 1), IID_ISPREAD);
        for (int32 p = 0; spread && p < spread->GetNumPages(); ++p) {
            const UID page = spread->GetNthPageUID(p);
            const int32 number = pages->GetPageIndex(page) + 1;
            const bool all = firstPage == 0 && lastPage == 0;
            if (!all && number >= 1 && (number < firstPage || number > lastPage))
                continue;
            result = ApplyRulesOfPage(document, page, number, s, ruleContext, definition, database, severalSets);
            if (result == kRuleErrorShown)
                return result;
        }
    }
    return result;
}
