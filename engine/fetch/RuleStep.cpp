// The rule step of a data fetch (see RuleStep.h).
#include "engine/fetch/RuleStep.h"

#include <cstring>

#include "common/ModuleBus.h"
#include "common/StringHelpers.h"
#include "engine/datasources/RecordDefinitionModel.h"
#include "engine/datasources/RecordLookup.h"
#include "engine/shell/Alerts.h"
#include "engine/shell/AppPrefs.h"
#include "engine/shell/EngineGlobals.h"
#include "engine/shell/MessageKeys.h"
#include "engine/pages/PageLocation.h"
#include "engine/pages/PlaceFile.h"
#include "engine/reports/BarcodeFrames.h"
#include "engine/requests/RequestWrappers.h"
#include "engine/tags/LinkRecords.h"
#include "platform/mac/MacMemory.h"
#include "platform/sdk/CAlert.h"
#include "platform/sdk/IGraphicFrameData.h"
#include "platform/sdk/IHierarchy.h"
#include "platform/sdk/InterfacePtr.h"
#include "platform/sdk/PMString.h"

// Hands the fetched data to the rules and sorts their answer into unknown rule, failure, data
// supplied for an empty fetch, data emptied, or data changed. Rule trouble does not come back as
// the return value: it shows in dataState or *ruleFailed, so callers must look there too.
int16 ApplyLinkRulesToData(int32 recordIndex, const dbLinkRec* link, IDataBase* database, UID item, int32 page,
                           linkFetchContext* context)
{
    if (!context)
        return 0;
    if (context->status != 0)
        return context->status;
    if (!GetAppPrefs().GetByte(kPrefsEvaluateRules) || !link || link->ruleName[0] == 0 ||
        context->dataState == kRuleUndefined || context->dataState == kRuleSkip)
        return 0;

    const bool noData = context->dataState == kRuleNoData;
    // In the no-data state the rules see a null block of length 0, even if the context still holds
    // a block. That block stays in place until the rules supply a replacement.
    Ptr rulesData = noData ? nullptr : context->data;
    int32 rulesLength = noData ? 0 : context->length;
    // The rules get a one-based record number: index 0 is passed as 1.
    const int16 result = EvaluateLinkRules(database, item, link->ruleName, &rulesData, &rulesLength,
                                           context->formatFlag, link, page, recordIndex + 1);
    // A block the rules handed back is a new one; ours stays ours.
    const bool newBlock = rulesData != nullptr && rulesData != context->data;
    // The fetched data stays in the context unchanged; only the state tells the caller that the
    // rule is unknown.
    if (result == kRuleNotDefined) {
        if (newBlock)
            DisposePtr(rulesData);
        context->dataState = kRuleUndefined;
        return 0;
    }
    // A failed rule also leaves the fetched data and its state as they were.
    if (result != 0) {
        if (newBlock)
            DisposePtr(rulesData);
        if (context->ruleFailed)
            *context->ruleFailed = 1;
        return 0;
    }
    if (noData) {
        // Rules can give data to a record that had none. Only then does the state turn to present;
        // otherwise it stays kRuleNoData.
        if (rulesData && rulesLength != 0) {
            if (context->data && context->data != rulesData)
                DisposePtr(context->data);
            context->data = rulesData;
            context->length = rulesLength;
            context->dataState = kRuleDataPresent;
        }
        return 0;
    }
    if (rulesLength == 0) {
        // The rules' block is released here only when it differs from the context's, which is
        // released next; otherwise the same block would be disposed twice.
        if (newBlock)
            DisposePtr(rulesData);
        if (context->data)
            DisposePtr(context->data);
        context->data = nullptr;
        context->length = 0;
        context->dataState = kRuleNoData;
        ConstStringPtr substitute = nullptr;
        // The extraction record's own text goes first. With no-data handling 3 an empty own text
        // means no substitute at all: the default of the settings is not tried. In the settings,
        // the byte at kPrefsTextDefaults is the switch and the text starts right after it.
        if (context->extraction && context->extraction->nodata == 3)
            substitute = context->extraction->nodatastring;
        else if (GetAppPrefs().GetByte(kPrefsTextDefaults))
            substitute = GetAppPrefs().PStr(kPrefsTextDefaults + 1);
        if (!substitute || substitute[0] == 0)
            return 0;
        // The state stays kRuleNoData although the context now holds the substitute, so a caller
        // can still tell it from fetched data.
        return NewPtrFromPString(substitute, context->formatFlag == 1, &context->data, &context->length, 0);
    }
    // Without a new block the context keeps its own and takes over just the length below.
    if (newBlock) {
        if (context->data)
            DisposePtr(context->data);
        context->data = rulesData;
    }
    context->length = rulesLength;
    return 0;
}

int16 AskOutputWarnings(uint32 driverCode, bool condition1, bool condition2, bool condition3, bool driverFlag1,
                        bool driverFlag2)
{
    PMString text;
    // Each part is translated on its own before it is joined, so the order of the calls below is
    // the order of the sentences in the alert.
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
    // A driver flag alone adds nothing; the driver code must match as well.
    if (driverFlag1 && driverCode == ModuleCode("WzkD"))
        append(235);
    if (driverFlag2 && (driverCode == ModuleCode("WZKh") || driverCode == ModuleCode("WZKf")))
        append(234);
    append(216);
    // The joined text is no longer a key, so it is marked to keep the alert from translating it
    // again.
    text.SetTranslated();
    PMString goOn("0x1B9B00kVXCVContinueButtonTitleKey");
    goOn.Translate();
    PMString abort("0x1B9B00kVXCVAbortButtonTitleKey");
    abort.Translate();
    const int16 button = CAlert::ModalAlert(text, goOn, abort, PMString(), 1, CAlert::eWarningIcon);
    // Alert buttons count from 1: continue gives 0 and abort gives 1.
    return int16(button - 1);
}

bool ItemFitsExtractionKind(IDataBase* database, UID item, const extractionRec* extraction, bool barcode)
{
    return ItemFitsExtractionKind(database, item, extraction, barcode, nullptr);
}

bool ItemFitsExtractionKind(IDataBase* database, UID item, const extractionRec* extraction, bool barcode,
                            frame2DAnswerRec* answer)
{
    if (!database || item == kInvalidUID)
        return false;
    InterfacePtr<IHierarchy> hierarchy(database, item, IID_IHIERARCHY);
    if (!hierarchy)
        return false;
    // A frame for graphics (empty or holding a picture) takes its data as a
    // graphic, never as text.
    if (IsGraphicFrameWithoutText(database, item))
        return false;
    InterfacePtr<IGraphicFrameData> frame(database, item, IID_IGRAPHICFRAMEDATA);
    // Without an extraction record an item that is no frame is refused too.
    if (!frame || !frame->IsGraphicFrame())
        return extraction && extraction->type == 0;
    // A text frame.
    if (barcode) {
        char flag = 0;
        const bool made = Query2DBarCodeOfFrame(database, item, nullptr, &flag);
        // Filled in only on this path. After any earlier return the caller's record is untouched,
        // so its asked member tells whether the other two mean anything.
        if (answer)
            *answer = {true, made, flag};
        if (made)
            return true;
    }
    // A bar-code frame gets here only when the plug-in holds no settings for it.
    if (!extraction)
        return !barcode;
    return extraction->type != 2 && extraction->type != 3;
}
