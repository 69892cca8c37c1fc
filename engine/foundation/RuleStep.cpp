// The rule step of a data fetch (see RuleStep.h).
#include "engine/foundation/RuleStep.h"

#include <cstring>

#include "common/ModuleBus.h"
#include "common/StringHelpers.h"
#include "engine/datasources/RecordDefinitionModel.h"
#include "engine/datasources/RecordLookup.h"
#include "engine/foundation/Alerts.h"
#include "engine/foundation/AppPrefs.h"
#include "engine/foundation/EngineGlobals.h"
#include "engine/foundation/MessageKeys.h"
#include "engine/foundation/PageLocation.h"
#include "engine/requests/RequestWrappers.h"
#include "engine/tags/LinkRecords.h"
#include "platform/mac/MacMemory.h"
#include "platform/sdk/CAlert.h"
#include "platform/sdk/IGraphicFrameData.h"
#include "platform/sdk/IHierarchy.h"
#include "platform/sdk/InterfacePtr.h"
#include "platform/sdk/PMString.h"

namespace {

constexpr int32 kApplyRuleSetMsg = 2005;

// The rules plug-in's argument record, sent in place of the reply.
struct rulesArgsRec : ModuleAreaAccess {
    // The record goes to the plug-in as raw bytes, so its size and the offsets below are a layout
    // shared with the plug-in; moving one here alone would make the plug-in read the wrong field.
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
    // A name field takes 256 bytes, a length byte and up to 255 characters: the last one starts at
    // 1348 and ends at 1604, inside the 1608.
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
// 67,784 bytes. The list and the request record are static and reused by each evaluation, so
// evaluations must run one at a time; a nested one would overwrite the data of the outer one.
alignas(8) uint8 gMatchList[kMatchListSize];
ruleRequestRec gRuleRequest;

// Copies the length byte and the text, at most 256 bytes, which just fills a name field. A null
// text leaves the field as it is, which after the zeroing below means an empty string.
void PutPStr(ruleRequestRec& r, size_t offset, ConstStringPtr text)
{
    if (text)
        std::memcpy(r.bytes + offset, text, size_t(text[0]) + 1);
}

// Rules request 2005 for one link: the rules plug-in may replace *data and
// *length with a new block (the old one stays the caller's). Answers the
// plug-in's result, -1018 (no rules plug-in) read as 0. Kept here until the
// request wrappers carry the evaluation senders.
int16 EvaluateLinkRules(IDataBase* database, UID item, ConstStringPtr ruleName, Ptr* data, int32* length,
                        int16 formatFlag, const dbLinkRec* link, int32 pageNumber, int32 recordNumber)
{
    // Names are copied only up to their length and the link fields are skipped without a link, so
    // remains of the previous link would otherwise reach the plug-in.
    std::memset(&gRuleRequest, 0, sizeof gRuleRequest);
    std::memset(gMatchList, 0, sizeof gMatchList);
    // Page and spread of the item, counted from 1 (1 without an item).
    int32 page = pageNumber > 0 ? pageNumber : 1;
    int32 spread = 1;
    if (database && item != kInvalidUID) {
        // An item's own location takes precedence over pageNumber. Index 2 gives page 3; an index
        // left at -1 gives 0, which is raised to 1.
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

    // The plug-in gets the address of this copy, so a change to the encoding does not reach the
    // caller's formatFlag.
    int16 encoding = formatFlag;
    int16 preflight = 0;
    // Several of these addresses point to locals, so they hold only until this function returns.
    rulesArgsRec args{};
    args.Set<void*>(kArgsData, data);
    args.Set<void*>(kArgsLength, length);
    args.Set<void*>(kArgsEncoding, &encoding);
    args.Set<void*>(kArgsRequest, &gRuleRequest);
    args.Set<void*>(kArgsMatches, gMatchList);
    args.Set<void*>(kArgsDeferred, nullptr);
    args.Set<void*>(kArgsPreflight, &preflight);

    // The request starts out with the status for an unknown request. If no module answers, that
    // status is still there afterwards, and the data passes through as if there were no rule.
    ModuleRequest request(kApplyRuleSetMsg, kModuleUnknownRequest);
    request.UseRecord(&args);
    request.SetArg(0, GetModuleDrivenRunFlagAddress());
    request.SetArg(1, GetAlertsForcedOnFlagAddress());
    request.Send(SendModuleMessage, kRulesModuleCode);
    const int16 result = request.StatusResult();
    return result == kModuleUnknownRequest ? 0 : result;
}

}  // namespace

// Runs the link's rule on the fetched data and settles which block the context owns afterwards.
// Rule outcomes are told through dataState and ruleFailed; the return value is non-zero only for a
// status already in the context or when making the substitute text fails.
int16 ApplyLinkRulesToData(int32 recordIndex, const dbLinkRec* link, IDataBase* database, UID item, int32 page,
                           linkFetchContext* context)
{
    if (!context)
        return 0;
    if (context->status != 0)
        return context->status;
    // kRuleUndefined is also set further down, so once a rule has proved undefined, a repeated
    // call with the same context stops here.
    if (!GetAppPrefs().GetByte(kPrefsEvaluateRules) || !link || link->ruleName[0] == 0 ||
        context->dataState == kRuleUndefined || context->dataState == kRuleSkip)
        return 0;

    // In the no-data state the rule sees a null block, even if the context holds one. That can be
    // substitute text made by an earlier call, which the rule must not take for real data.
    const bool noData = context->dataState == kRuleNoData;
    // The plug-in works on local copies of pointer and length, so the context keeps its own values
    // until the result has been judged.
    Ptr rulesData = noData ? nullptr : context->data;
    int32 rulesLength = noData ? 0 : context->length;
    const int16 result = EvaluateLinkRules(database, item, link->ruleName, &rulesData, &rulesLength,
                                           context->formatFlag, link, page, recordIndex + 1);
    // A block the rules handed back is a new one; ours stays ours.
    const bool newBlock = rulesData != nullptr && rulesData != context->data;
    // An undefined rule is no error: the fetched data stays as it was and the state records the
    // reason.
    if (result == kRuleNotDefined) {
        if (newBlock)
            DisposePtr(rulesData);
        context->dataState = kRuleUndefined;
        return 0;
    }
    // Other failures also leave the data alone and return 0, so the fetch goes on; the caller
    // learns of them through ruleFailed.
    if (result != 0) {
        if (newBlock)
            DisposePtr(rulesData);
        if (context->ruleFailed)
            *context->ruleFailed = 1;
        return 0;
    }
    if (noData) {
        // It takes both a block and a length other than 0 to turn no data into data. Otherwise the
        // state stays kRuleNoData and the context keeps what it had.
        if (rulesData && rulesLength != 0) {
            if (context->data && context->data != rulesData)
                DisposePtr(context->data);
            context->data = rulesData;
            context->length = rulesLength;
            context->dataState = kRuleDataPresent;
        }
        return 0;
    }
    // Length 0 means that the rule emptied the data. Both blocks are released, and newBlock makes
    // sure that a block handed back unchanged is not disposed of twice.
    if (rulesLength == 0) {
        if (newBlock)
            DisposePtr(rulesData);
        if (context->data)
            DisposePtr(context->data);
        context->data = nullptr;
        context->length = 0;
        context->dataState = kRuleNoData;
        // The extraction record's own text comes first when its nodata is 3, and if that text is
        // empty the result stays empty without trying the general default. The default counts only
        // if its flag byte is set; its text starts one byte after the flag. With nodata 3 and
        // "none" the context gets "none", but its state remains kRuleNoData.
        ConstStringPtr substitute = nullptr;
        if (context->extraction && context->extraction->nodata == 3)
            substitute = context->extraction->nodatastring;
        else if (GetAppPrefs().GetByte(kPrefsTextDefaults))
            substitute = GetAppPrefs().PStr(kPrefsTextDefaults + 1);
        if (!substitute || substitute[0] == 0)
            return 0;
        return NewPtrFromPString(substitute, context->formatFlag == 1, &context->data, &context->length, 0);
    }
    // A rule may hand back a new block or keep the old one with another length, so the length is
    // taken over in both cases and the old block is released only when it is replaced.
    if (newBlock) {
        if (context->data)
            DisposePtr(context->data);
        context->data = rulesData;
    }
    context->length = rulesLength;
    return 0;
}

// Builds one warning from numbered messages and asks whether to go on. Answers 0 for the first
// button, continue, and 1 for the second, abort.
int16 AskOutputWarnings(uint32 driverCode, bool condition1, bool condition2, bool condition3, bool driverFlag1,
                        bool driverFlag2)
{
    PMString text;
    // Each part is translated before it is appended, because keys joined together would no longer
    // match an entry in the string table.
    auto append = [&text](int32 number) {
        PMString part(GetMsgKey(number));
        part.Translate();
        text.Append(part);
    };
    append(212);
    if (condition1)
        append(213);
    if (condition2)
        append(214);
    if (condition3)
        append(215);
    if (driverFlag1 && driverCode == ModuleCode("WzkD"))
        append(235);
    if (driverFlag2 && (driverCode == ModuleCode("WZKh") || driverCode == ModuleCode("WZKf")))
        append(234);
    append(216);
    // Marks the joined text as already translated, so that it is not looked up again as a key.
    text.SetTranslated();
    PMString goOn("0x1B9B00kVXCVContinueButtonTitleKey");
    goOn.Translate();
    PMString abort("0x1B9B00kVXCVAbortButtonTitleKey");
    abort.Translate();
    const int16 button = CAlert::ModalAlert(text, goOn, abort, PMString(), 1, CAlert::eWarningIcon);
    return int16(button - 1);
}

// Items other than graphic frames take only records of type 0, and nothing without a record.
// Graphic frames take every type except 2 and 3; without a record they fit only if barcode is off.
bool ItemFitsExtractionKind(IDataBase* database, UID item, const extractionRec* extraction, bool barcode)
{
    if (!database || item == kInvalidUID)
        return false;
    InterfacePtr<IHierarchy> hierarchy(database, item, IID_IHIERARCHY);
    if (!hierarchy)
        return false;
    InterfacePtr<IGraphicFrameData> frame(database, item, IID_IGRAPHICFRAMEDATA);
    // An item without frame data, such as a group, leaves this pointer null and is handled like a
    // text frame.
    const bool graphicFrame = frame && frame->IsGraphicFrame() && !frame->IsTextFrame();
    if (!graphicFrame)
        return extraction && extraction->type == 0;
    // No 2D bar-code plug-in answers here, so no frame counts as one of its
    // bar-code frames.
    if (!extraction)
        return !barcode;
    return extraction->type != 2 && extraction->type != 3;
}
