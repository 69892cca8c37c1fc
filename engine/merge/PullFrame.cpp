// The frame merge (see PullFrame.h).
#include "engine/merge/PullFrame.h"

#include "engine/merge/RuleActions.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "common/StringHelpers.h"
#include "platform/sdk/HostIDs.h"
#include "engine/datasources/DataSources.h"
#include "engine/datasources/Progress.h"
#include "engine/datasources/RecordDefinitionModel.h"
#include "engine/datasources/RecordDefinitionsStore.h"
#include "engine/datasources/RecordLookup.h"
#include "engine/fetch/DataSourceQueries.h"
#include "engine/fetch/FieldPlaceholders.h"
#include "engine/fetch/LinkDataFetch.h"
#include "engine/fetch/RuleStep.h"
#include "engine/merge/DocumentWalkers.h"
#include "engine/merge/TextPlacement.h"
#include "engine/pages/PageLocation.h"
#include "engine/pages/TextFrames.h"
#include "engine/reports/BarcodeFrames.h"
#include "engine/reports/JoinedLinkData.h"
#include "engine/reports/PreflightAssetList.h"
#include "engine/reports/ReportEntries.h"
#include "engine/requests/RequestWrappers.h"
#include "engine/requests/SessionErrors.h"
#include "engine/run/BarcodeLinks.h"
#include "engine/run/FirstOnLinks.h"
#include "engine/run/LinkRecordNotes.h"
#include "engine/run/MergeCommandNames.h"
#include "engine/run/MergeJobState.h"
#include "engine/run/RecordSequence.h"
#include "engine/shell/Alerts.h"
#include "engine/shell/AppPrefs.h"
#include "engine/shell/EngineGlobals.h"
#include "engine/shell/EngineState.h"
#include "engine/shell/EngineStatus.h"
#include "engine/shell/ProductMode.h"
#include "engine/shell/TranslationTables.h"
#include "engine/tags/KeyedBlob.h"
#include "platform/mac/MacMemory.h"
#include "platform/sdk/CmdUtils.h"
#include "platform/sdk/ErrorUtils.h"
#include "platform/sdk/ICommand.h"
#include "platform/sdk/IDataBase.h"
#include "platform/sdk/IPageItemTypeUtils.h"
#include "platform/sdk/ITextAttributes.h"
#include "platform/sdk/ITextModel.h"
#include "platform/sdk/InterfacePtr.h"
#include "platform/sdk/ObjectModel.h"
#include "platform/sdk/TextAttrUtils.h"
#include "platform/sdk/Utils.h"

namespace {

// First-occurrence kinds of an extraction record (magicKeyParams[0]).
constexpr int16 kFirstOnPage = 1;
constexpr int16 kFirstOnSpread = 2;

// The host's global error code of a cancelled import.
constexpr ErrorCode kImportCancelled = 2;

constexpr char16_t kParagraphEnd = u'\r';

bool IsTextFrame(const UIDRef& item)
{
    Utils<IPageItemTypeUtils> types;
    return types && types->IsTextFrame(item);
}

int32 PageIndexOf(const UIDRef& item)
{
    int32 pageIndex = -1;
    GetItemPageInfo(item.db, item.uid, &pageIndex, nullptr, nullptr, nullptr, 1, 1, 1, nullptr);
    return pageIndex;
}

void SetPString(uint8* out, int32 room, const char* text)
{
    const size_t n = std::min(std::strlen(text), size_t(room - 1));
    out[0] = uint8(n);
    std::memcpy(out + 1, text, n);
}

// A real-valued attribute of the class in force at the position, or 0.
double RealAttributeAt(const AttributeBossList& list, ClassID cls)
{
    InterfacePtr<ITextAttrRealNumber> attr(
        static_cast<ITextAttrRealNumber*>(list.QueryByClassID(cls, IID_ITEXTATTRREALNUMBER)));
    return attr ? double(attr->GetRealNumber()) : 0.0;
}

void AddRealAttribute(AttributeBossList& list, ClassID cls, double value)
{
    InterfacePtr<ITextAttrRealNumber> attr(static_cast<ITextAttrRealNumber*>(CreateObject(cls, IID_ITEXTATTRREALNUMBER)));
    if (!attr)
        return;
    attr->SetRealNumber(value);
    list.ApplyAttribute(attr);
}

}  // namespace

// ---- Construction ------------------------------------------------------------------

VXCVPullFrameCallback::VXCVPullFrameCallback(int16 show, int32 count, const PMString& title, int32 passMode,
                                             int16* mergedFlag, int16* picturePrompt, int16* articlePrompt,
                                             int16* spareFlag, ddfRec* definitionIn, databaseRec* databaseIn,
                                             int16 prologue, ConstStringPtr prologueText, int16 utf8)
{
    status = 1;
    std::memset(&link, 0, sizeof link);
    productName = PMString(GetProductName());
    productName.SetTranslatable(false);
    sessionOpen = GetEngineRunState().mergeSessionOpen ? 1 : 0;
    preflightActive = IsPreflightListActive() ? 1 : 0;
    sessionKind = GetMergeRunState().sessionKind;
    mergedOut = mergedFlag;
    picturePromptFlag = picturePrompt;
    articlePromptFlag = articlePrompt;
    spare = spareFlag;
    definition = definitionIn;
    database = databaseIn;
    prologueStatus = uint16(prologue);
    dataIsUTF8 = utf8;
    if (prologueText)
        PStrCopyMax(prologueMessage, prologueText, sizeof prologueMessage);

    if (!definition || !database) {
        int16 engine = FindRecordDefinition(GetActiveDefinitionName(), &definition, VXCVEngineStatus);
        VXCVEngineStatus = engine;
        if (engine != 0 || !definition)
            return;
        if (sessionOpen) {
            int16 outcome = 0;
            int16 encoding = 0;
            prologueMessage[0] = 0;
            engine = OpenDatabase(definition, false, true, false, &database, &outcome, &encoding, prologueMessage, 0,
                                  nullptr);
            prologueStatus = uint16(outcome);
            dataIsUTF8 = encoding == 1 ? 1 : 0;
            VXCVEngineStatus = engine;
            if (engine != 0 || !database)
                return;
            engine = UpdateDefinitionFromDataSource(GetActiveDefinitionName(), database, &definition, 0);
            VXCVEngineStatus = engine;
            if (engine != 0 || !definition)
                return;
        }
        // A table file that does not exist is the identity, not a failure.
        const int16 first = LoadTransTable1(definition->transTable);
        if (first != 0 && first != -43) {
            VXCVEngineStatus = kPullTransTable1Failed;
            return;
        }
        const int16 second = LoadTransTable2(definition->transTable2);
        if (second != 0 && second != -43) {
            VXCVEngineStatus = kPullTransTable2Failed;
            return;
        }
    }

    link.auxKeyData = NewHandle(0);
    pageRuleActions = NewActionList();
    linkRuleActions = NewActionList();
    if (!link.auxKeyData || !pageRuleActions || !linkRuleActions)
        return;

    mode = passMode;
    itemCount = count;
    graphic.stop = nullptr;
    graphic.itemCount = &itemCount;
    graphic.articlePromptFlag = articlePromptFlag;
    graphic.picturePromptFlag = picturePromptFlag;
    StartProgress(show, title);
    status = 0;
}

VXCVPullFrameCallback::~VXCVPullFrameCallback()
{
    if (showProgress) {
        Str255 title = {0};
        progressTitle.GetPString(title, 255);
        UpdateProgress(title, kProgressClose, true, 0, 0, 0);
    }
    if (link.auxKeyData)
        DisposeHandle(link.auxKeyData);
    if (pageRuleActions)
        DisposePtr(pageRuleActions);
    if (linkRuleActions)
        DisposePtr(linkRuleActions);
    if (data)
        DisposePtr(data);
}

void VXCVPullFrameCallback::GetPrologueStatus(int16* statusOut, uint8* message)
{
    if (statusOut)
        *statusOut = int16(prologueStatus);
    if (message)
        std::memcpy(message, prologueMessage, size_t(prologueMessage[0]) + 1);
}

// ---- Small helpers -----------------------------------------------------------------

void VXCVPullFrameCallback::RaiseStop()
{
    if (int16* flag = StopFlag())
        *flag |= 1;
}

bool VXCVPullFrameCallback::IsTextFrameItem() const { return IsTextFrame(itemRef); }

bool VXCVPullFrameCallback::ItemExists() const { return itemRef.db && itemRef.db->IsValidUID(itemRef.uid); }

PMString VXCVPullFrameCallback::DataText() const
{
    PMString text;
    if (data && dataLength > 0) {
        if (dataIsUTF8 == 1)
            text.SetFromUTF8(data, dataLength);
        else
            text.SetXString(data, dataLength);
    }
    text.SetTranslatable(false);
    return text;
}

void VXCVPullFrameCallback::ReplaceData(Ptr block, int32 length)
{
    if (data && data != block)
        DisposePtr(data);
    data = block;
    dataLength = block ? length : 0;
}

// The no-data text of an item whose rules emptied its data: the extraction
// record's own for no-data action 3, else the settings' when enabled.
void VXCVPullFrameCallback::TakeNoDataText()
{
    ReplaceData(nullptr, 0);
    fieldStatus = kFetchNoData;
    const uint8* text = nullptr;
    if (extraction && extraction->nodata == 3)
        text = extraction->nodatastring;
    else if (GetAppPrefs().GetByte(kPrefsTextDefaults + kDefaultNoData * kPrefsDefaultEntrySize))
        text = GetAppPrefs().bytes + kPrefsTextDefaults + kDefaultNoData * kPrefsDefaultEntrySize + 1;
    if (!text || text[0] == 0)
        return;
    Ptr block = nullptr;
    int32 length = 0;
    if (NewPtrFromPString(text, dataIsUTF8 == 1, &block, &length, 0) == 0)
        ReplaceData(block, length);
}

void VXCVPullFrameCallback::ResetItem()
{
    placeData = 0;
    deleteFrame = 0;
    locked = 0;
    associateMe = 0;
    fieldStatus = 0;
    std::memset(linkRuleActions, 0, 8);
    ReplaceData(nullptr, 0);
    extraction = nullptr;
    style = nullptr;
    barcodeResult = 0;
    workStatus = 0;
    graphic.resolvedAsset = resolvedAssetRec();
    graphic.assetIndex = uint32(-1);
    graphic.assetFound = 0;
    graphic.is2DBarCodeEps = 0;
    graphic.placementResult = kGraphicPlaced;
    // A text frame reports neither name; nothing of the item before stays.
    graphic.dataText = PMString();
    graphic.placedFileName = PMString();
}

void VXCVPullFrameCallback::ReadPageRulePdfPage()
{
    if (!preflightActive)
        return;
    const uint8* list = reinterpret_cast<const uint8*>(pageRuleActions);
    const int16 count = ActionCount(list);
    for (int16 i = 0; i < count; ++i) {
        const uint8* entry = ActionEntry(list, i);
        if (ActionKind(entry) != kRuleActionPdfPage)
            continue;
        PMString text(ActionText(entry).c_str());
        int32 error = 0;
        const int32 page = text.GetAsNumber(&error);
        if (error == 0)
            graphic.pdfPage = page;
    }
}

// ---- Hooks -------------------------------------------------------------------------

int16 VXCVPullFrameCallback::AcceptItem(const UIDRef& item, void* walkContext)
{
    graphic.pdfPage = -1;
    if (mergedOut)
        *mergedOut = 0;
    const bool textFrame = IsTextFrame(item);
    if ((textFrame && mode == kPullOtherItems) || (!textFrame && mode == kPullTextFrames))
        return 0;
    if (!sessionOpen || !GetAppPrefs().GetByte(kPrefsEvaluateRules))
        return 1;
    std::memset(pageRuleActions, 0, 8);
    if (RunFrameRules(item, GetRecordRangeSettings().ruleContext, definition, database,
                      reinterpret_cast<uint8*>(pageRuleActions), preflightActive) < 0) {
        if (walkContext)
            *static_cast<int16*>(walkContext) |= 1;
    }
    if (!item.db || !item.db->IsValidUID(item.uid))
        return 0;
    ReadPageRulePdfPage();
    return 1;
}

int16 VXCVPullFrameCallback::AcceptData(Ptr blob)
{
    if (!blob)
        return 0;
    if (UIDList* changed = GetChangedKindItemList(); changed && changed->Contains(itemRef.uid))
        return 0;
    VXCVEngineStatus = DecodeLinkRecord(blob, 0, &link, VXCVEngineStatus);
    ResetItem();
    return 1;
}

int32 VXCVPullFrameCallback::ProcessData()
{
    merged = 1;
    graphic.stop = StopFlag();
    int16 status = VXCVEngineStatus;
    bool process = true;
    bool asText = false;
    status = VXCVEngineStatus = ResolveFrameLink(status, &process, &asText);
    if (status == 0 && !process)
        return 0;
    status = VXCVEngineStatus = FetchFrameFieldData(status);
    status = VXCVEngineStatus = ApplyExtractionRecord(status);
    status = VXCVEngineStatus = ApplyLinkRules(status);
    status = VXCVEngineStatus = CheckFieldStatus(status);

    barcodeResult = 0;
    if (status == 0 && extraction && data)
        barcodeResult = GetBarcodeLinkValue(extraction, &data, &dataLength, &workStatus, fieldStatus, 1, dataIsUTF8,
                                            &isBarcodeLink, 0);

    status = VXCVEngineStatus = asText ? PlaceFrameText(status) : PlaceFrameGraphicPath(status);
    status = VXCVEngineStatus = ReportFrameMerge(status);

    ReplaceData(nullptr, 0);
    isBarcodeLink = 0;
    return 0;
}

int32 VXCVPullFrameCallback::FinishItem()
{
    if (mergedOut)
        *mergedOut |= merged;
    if (merged) {
        const int16 result = graphic.placementResult;
        if (result == kGraphicMissing || result == kGraphicDamaged) {
            const std::string name = graphic.dataText.GetUTF8String();
            int32 pageIndex = PageIndexOf(itemRef);
            if (pageIndex < 0)
                pageIndex = 0;
            if (sessionKind == kSessionKindMerge) {
                if (GetAppPrefs().GetByte(kPrefsMarkMissingAssets)) {
                    if (result == kGraphicMissing)
                        CountLinkTextError(pageIndex, itemRef.db, itemRef.uid, recordUsed, name.c_str(),
                                           int32(name.size()), 0);
                    else
                        CountLinkPictureError(pageIndex, itemRef.db, itemRef.uid, recordUsed, name.c_str(),
                                              int32(name.size()), 0);
                }
            } else if (result == kGraphicMissing) {
                LogTextError(itemRef.db, itemRef.uid, recordUsed, name.c_str(), int32(name.size()));
            }
        }
    }
    merged = 0;
    int32 controlKind = -1;
    if (GetMergeRunState().usesControlFrames && ItemExists() &&
        GetControlFrameKind(itemRef.db, itemRef.uid, &controlKind))
        SetLinkEntryItem(PageIndexOf(itemRef), itemRef.db, itemRef.uid, int16(controlKind), 0);
    return 0;
}

// ---- The steps of ProcessData ------------------------------------------------------

int16 VXCVPullFrameCallback::ResolveFrameLink(int16 status, bool* process, bool* asText)
{
    frame2D = frame2DAnswerRec();
    if (status != 0)
        return status;
    status = FindExtractionRecord(definition, link.extractionRecord, &extraction, status);
    if (status != 0)
        return status;
    const appPrefsRec& prefs = GetAppPrefs();
    *asText = ItemFitsExtractionKind(itemRef.db, itemRef.uid, extraction, prefs.GetByte(kPrefs2DBarCodes) != 0,
                                     &frame2D);

    if (sessionKind == kSessionKindMerge) {
        if (preflightActive && prefs.GetByte(kPrefsPreflightGraphicsOnly))
            *process = !*asText;
    } else if (sessionKind == kSessionKindPrice) {
        mergeRunState& run = GetMergeRunState();
        const int16 kind = extraction ? extraction->magicKeyParams[0] : int16(0);
        if (kind == kFirstOnPage || kind == kFirstOnSpread) {
            ++run.firstOnLinkCount;
            if (run.firstOnSecondPass && run.currentFirstOnTracker) {
                dbLinkRec first;
                std::memset(&first, 0, sizeof first);
                const int16 corner = extraction->magicKeyParams[1];
                const int16 axis = extraction->magicKeyParams[2];
                const bool found =
                    kind == kFirstOnPage
                        ? run.currentFirstOnTracker->FindFirstOnPage(PageIndexOf(itemRef), corner, axis,
                                                                     extraction->magicKey, &first)
                        : run.currentFirstOnTracker->FindFirstOnSpread(
                              int32(GetItemPageUID(itemRef.db, itemRef.uid)), corner, axis, extraction->magicKey,
                              &first);
                if (found && first.key[0])
                    PStrCopyMax(link.key, first.key, sizeof link.key);
                else
                    SetPString(link.key, sizeof link.key, "<No Link>");
                Ptr blob = nullptr;
                status = EncodeLinkRecord(&link, &blob, status);
                if (status == 0 && blob)
                    status = SetBlobItem(itemRef.db, itemRef.uid, 1, kBlobLinkRecord, blob,
                                         int32(GetPtrSize(blob)), GetCurrentProductMode());
            } else {
                *process = false;
            }
        } else if (run.firstOnSecondPass) {
            *process = false;
        }
    }
    return status;
}

int16 VXCVPullFrameCallback::FetchFrameFieldData(int16 status)
{
    if (status != 0)
        return status;
    int32 record = -1;
    graphic.linkName[0] = 0;
    if (sessionKind == kSessionKindMerge) {
        int32 pageIndex = PageIndexOf(itemRef);
        if (pageIndex < 0)
            pageIndex = 0;
        int32 sequence = 0;
        PStrToNum(link.key, &sequence);
        PStrCopyMax(graphic.linkName, link.key, sizeof graphic.linkName);
        record = GetLinkRecordNumber(pageIndex) + SequenceToRecordOffset(sequence) - 1;
        status = NoteLinkRecord(pageIndex, record, &data, &dataLength, &fieldStatus, status);
    } else if (sessionKind == kSessionKindLineTest) {
        SetPString(graphic.linkName, sizeof graphic.linkName, "1");
        record = LookupSequenceNumber(link.extractionRecord);
    } else if (sessionKind == kSessionKindPrice) {
        PStrCopyMax(graphic.linkName, link.key, sizeof graphic.linkName);
    }
    bool mergeable = true;
    status = FetchLinkData(definition, database, &link, dataIsUTF8 == 1, kPictureDefaults, nullptr, &data,
                           &dataLength, &fieldStatus, &mergeable, &extraction, &style, &record, &itemRef, status);
    if (status != 0)
        return status;
    placeData = mergeable ? 1 : 0;
    if (fieldStatus == kFetchNoMatch && !GetAppPrefs().GetByte(kPrefsKeepNoMatchStatus))
        fieldStatus = kFetchData;
    if (extraction && extraction->type == 4) {
        fieldStatus = kFetchData;
        // A join that fails (no module, or nothing joined for the item) is
        // no data, with the no-data text an empty field would have had.
        if (GetJoinedLinkData(&itemRef, &record, &data, &dataLength) != 0)
            TakeNoDataText();
    }
    recordUsed = record;
    return status;
}

int16 VXCVPullFrameCallback::ApplyExtractionRecord(int16 status)
{
    if (status != 0 || !data)
        return status;
    if (extraction) {
        TrimDataSpaces(data, &dataLength);
        // Blanks only are no data, and get the no-data text an empty field
        // would have had.
        if (dataLength == 0) {
            TakeNoDataText();
            if (!data)
                return status;
        }
    }
    // The keyword step, then prefix and suffix (only onto data of status 0,
    // joined in the data's encoding) into a new block.
    status = FormatExtractedData(extraction, style, dataIsUTF8 == 1, &fieldStatus, &data, &dataLength, &itemRef,
                                 nullptr, nullptr, recordUsed, status);
    if (status != 0)
        return status;
    ExpandFieldPlaceholdersInBuffer(&data, &dataLength, recordUsed, &itemRef);
    return status;
}

int16 VXCVPullFrameCallback::ApplyLinkRules(int16 status)
{
    if (status != 0 || !sessionOpen || !GetAppPrefs().GetByte(kPrefsEvaluateRules) || link.ruleName[0] == 0 ||
        fieldStatus == kFetchBadTag || fieldStatus == kFetchNoMatch || sessionKind == kSessionKindLineTest)
        return status;
    Ptr given = fieldStatus == kFetchNoData ? nullptr : data;
    Ptr out = given;
    int32 length = given ? dataLength : 0;
    const int16 result = EvaluateLinkRulesWithActions(itemRef.db, itemRef.uid, link.ruleName, &out, &length,
                                                      dataIsUTF8, &link, 0, recordUsed + 1,
                                                      reinterpret_cast<uint8*>(linkRuleActions), preflightActive);
    if (result == kRuleNotDefined) {
        fieldStatus = kFetchBadTag;
        if (out != given && out)
            DisposePtr(out);
    } else if (result != 0) {
        RaiseStop();
        if (out != given && out)
            DisposePtr(out);
    } else if (out != given || length != (given ? dataLength : 0)) {
        // The rules answered data of their own.
        if (length > 0 && out) {
            if (out != given)
                ReplaceData(out, length);
            else
                dataLength = length;
            if (fieldStatus == kFetchNoData)
                fieldStatus = kFetchData;
        } else {
            if (out && out != given)
                DisposePtr(out);
            TakeNoDataText();
        }
    }
    if (data)
        ExpandFieldPlaceholdersInBuffer(&data, &dataLength, recordUsed, &itemRef);
    return status;
}

int16 VXCVPullFrameCallback::CheckFieldStatus(int16 status)
{
    if (status != 0)
        return status;
    deleteFrame = 0;
    placeData = data ? 1 : 0;
    if (fieldStatus == kFetchNoMatch)
        IncrementMergeCounter1();
    if (fieldStatus == kFetchNoData && extraction) {
        switch (extraction->nodata) {
        case 0:
            IncrementMergeCounter2();
            // The empty data is placed, also when the fetch gave no block.
            placeData = 1;
            break;
        case 1:
            placeData = 0;
            break;
        case 2:
        case 4:
        case 5:
        case 6:
            // The frame goes also when the fetch gave no block.
            deleteFrame = 1;
            placeData = 1;
            break;
        default:
            break;
        }
    }
    locked = link.locked || (extraction && extraction->locked) ? 1 : 0;
    associateMe = link.associateMe || (extraction && extraction->associateMe) ? 1 : 0;
    if (fieldStatus == kFetchBadTag) {
        if (GetCurrentProductMode() == kTarifexMode) {
            GetMergeRunState().badLinkFound = 1;
        } else {
            ShowErrorNumber(nullptr, kPullBadTagError);
            SetJobErrorCode(kJobErrorBadTag);
            RaiseStop();
        }
        IncrementMergeCounter3();
    }
    if (fieldStatus == kFetchSourceError)
        RaiseStop();
    return status;
}

int16 VXCVPullFrameCallback::PlaceFrameGraphicPath(int16 status)
{
    graphic.item = itemRef;
    graphic.stop = StopFlag();
    graphic.definition = definition;
    graphic.extraction = extraction;
    graphic.data = data;
    graphic.dataLength = dataLength;
    graphic.dataIsUTF8 = dataIsUTF8;
    graphic.fieldStatus = fieldStatus;
    graphic.sessionOpen = sessionOpen;
    graphic.preflightActive = preflightActive;
    graphic.placeData = placeData;
    graphic.locked = locked;
    graphic.sessionKind = sessionKind;
    graphic.recordUsed = recordUsed;
    status = LocateFrameAsset(graphic, status);
    status = PlaceFrameGraphic(graphic, status);
    fieldStatus = graphic.fieldStatus;
    return status;
}

int16 VXCVPullFrameCallback::PlaceFrameText(int16 status)
{
    if (status != 0 || !MayPlace())
        return status;
    textStart = 0;
    textTrailing = 0;
    // The plug-in's answer from resolving the link still holds for a text
    // frame that no rule of the link could change since: its settings live
    // on the frame, and only the rules run outside code in between.
    bool answered = frame2D.asked && link.ruleName[0] == 0;
    if (!IsTextFrameItem()) {
        answered = false;
        InterfacePtr<ICommand> convert(CmdUtils::CreateCommand(kConvertToTextFrameCmdBoss));
        if (!convert)
            return status;
        convert->SetItemList(UIDList(itemRef));
        if (CmdUtils::ProcessCommand(convert) != kSuccess)
            return status;
    }
    InterfacePtr<ITextModel> model(QueryFrameTextModel(itemRef.db, itemRef.uid));
    if (!model)
        return status;
    textLength = model->TotalLength() - 1;
    const ClassID tagClass = GetDataTagAttrClassID();
    ClearTextAttribute(model, 0, textLength, &tagClass);

    char is2D = answered ? frame2D.flag : 0;
    if (GetAppPrefs().GetByte(kPrefs2DBarCodes) &&
        (answered ? frame2D.made : Query2DBarCodeOfFrame(itemRef.db, itemRef.uid, nullptr, &is2D)) && is2D)
        PlaceFrame2DBarCode(model);
    else
        status = ReplaceFrameText(model, status);

    if (!ItemExists())
        return status;
    if (barcodeResult != 0)
        ApplyDefaultFontToText(model, textStart + 1, textStart + textLength - textTrailing);
    if (status == 0)
        ApplyDeferredTextRules(model, textStart, textLength, reinterpret_cast<const uint8*>(linkRuleActions),
                               recordUsed, link.ruleName, StopFlag());
    return status;
}

void VXCVPullFrameCallback::ApplyStyleReset(ITextModel* model)
{
    const AttributeBossList before =
        Utils<ITextAttributeUtils>() ? Utils<ITextAttributeUtils>()->GatherAttributes(UIDRef(::GetDataBase(model), ::GetUID(model)), textStart)
                                     : AttributeBossList();
    savedPointSize = RealAttributeAt(before, kTextAttrPointSizeBoss);
    savedAttr1B10 = RealAttributeAt(before, kTextAttrBaselineShiftBoss);
    savedAttr1B13 = RealAttributeAt(before, kTextAttrKerningBoss);
    const int32 length = textLength - textTrailing;
    auto apply = [&](AttributeBossList list) { ApplyCharAttributesBeforeStoryEnd(model, textStart, length, list); };
    auto real = [&](ClassID cls, double value) {
        AttributeBossList list;
        AddRealAttribute(list, cls, value);
        apply(list);
    };
    real(kTextAttrPointSizeBoss, savedPointSize);
    real(kTextAttrBaselineShiftBoss, savedAttr1B10);
    real(kTextAttrKerningBoss, savedAttr1B13);
    {
        AttributeBossList list;
        InterfacePtr<ITextAttrInt> position(
            static_cast<ITextAttrInt*>(CreateObject(kTextAttrPositionModeBoss, IID_ITEXTATTRPOSITIONMODE)));
        if (position) {
            position->SetInt(0);
            list.ApplyAttribute(position);
            apply(list);
        }
    }
    {
        AttributeBossList list;
        InterfacePtr<ITextAttrBoolean> underline(
            static_cast<ITextAttrBoolean*>(CreateObject(kTextAttrUnderlineBoss, IID_ITEXTATTRBOOLEAN)));
        if (underline) {
            underline->SetBoolean(0);
            list.ApplyAttribute(underline);
            apply(list);
        }
    }
}

int16 VXCVPullFrameCallback::ReplaceFrameText(ITextModel* model, int16 status)
{
    if (deleteFrame) {
        graphic.item = itemRef;
        graphic.extraction = extraction;
        DeleteFrameForNoData(graphic);
        return status;
    }
    // The data in its own encoding: read as platform bytes, UTF-8 data would
    // reach the filters as other characters.
    PMString text = DataText();
    if (style)
        ApplyStyleReset(model);

    if (extraction && extraction->importFilter != 0) {
        int32 start = textStart;
        int16 placed = 0;
        int32 placedLength = 0;
        int32 kindUsed = 0;
        const int32 result = PlaceTextByKind(model, &start, textLength - textTrailing, text, dataIsUTF8, 1, &placed,
                                             &placedLength, extraction->importFilter, &kindUsed, 1);
        if (result != 0) {
            if (ErrorUtils::PMGetGlobalErrorCode() == kImportCancelled)
                RaiseStop();
            else
                status = kPullFilterImportFailed;
            return status;
        }
        if (placed) {
            // Kind 1 already took back the paragraph end it appended. Text
            // that kind 4 gave the tagged-text provider brings its closing
            // line end as a paragraph end: that one goes, a character of the
            // data never does.
            if (placedLength > 0 && extraction->importFilter == 4 && kindUsed == 1 &&
                model->GetText(textStart + placedLength - 1, 1) == std::u16string(1, kParagraphEnd)) {
                --placedLength;
                DeleteTextRange(model, textStart + placedLength, 1);
            }
            textLength = placedLength + textTrailing;
            return status;
        }
    }

    int32 placedLength = text.CharCount();
    if (dataIsUTF8 == 1 && !isBarcodeLink) {
        std::vector<uint32> points;
        const uint8* bytes = reinterpret_cast<const uint8*>(data);
        DecodeUTF8ToCodePoints(bytes, bytes + (data ? dataLength : 0), points);
        std::u16string units;
        for (uint32 c : points) {
            if (c >= 0x10000 && c <= 0x10FFFF) {
                c -= 0x10000;
                units.push_back(char16_t(0xD800 + (c >> 10)));
                units.push_back(char16_t(0xDC00 + (c & 0x3FF)));
            } else {
                units.push_back(char16_t(c));
            }
        }
        text = PMString::FromUTF16(units);
        text.SetTranslatable(false);
        // Story positions count UTF-16 units.
        placedLength = int32(units.size());
    } else if (dataIsUTF8 == 1) {
        text.SetXString(data, dataLength);
        text.SetTranslatable(false);
        placedLength = text.CharCount();
    }
    const int32 rest = textLength - textTrailing - 1;
    if (rest >= 1)
        DeleteTextRange(model, textStart + 1, rest);
    ReplaceTextRange(model, textStart, 1, text, workStatus);
    textLength = placedLength + textTrailing;
    return status;
}

void VXCVPullFrameCallback::PlaceFrame2DBarCode(ITextModel* model)
{
    if (deleteFrame) {
        graphic.item = itemRef;
        graphic.extraction = extraction;
        DeleteFrameForNoData(graphic);
        return;
    }
    if (dataIsUTF8 != 1 && data)
        ConvertPtrToUTF8(&data, &dataLength);
    RemoveDataTagsFromFrameText(itemRef.db, itemRef.uid);
    bool interactive = sessionKind == kSessionKindPrice || sessionKind == kSessionKindLineTest;
    if (sessionKind == kSessionKindMerge) {
        const int32 command = GetEngineRunState().mergeCommand;
        interactive = command == kMergeBuildDocument || command == kMergeCurrentDocument ||
                      command == kMergePreview || command == kMergeTestItem8;
    }
    RequestCreate2DBarCode(itemRef, data, dataLength, 1, interactive ? 1 : 0, StopFlag());
    textLength = model->TotalLength() - 1;
}

int16 VXCVPullFrameCallback::ReportFrameMerge(int16 status)
{
    if (status != 0 || !HasReportEntries())
        return status;
    const int16 change = deleteFrame ? 2 : graphic.placedFileName != graphic.dataText ? 1 : 0;
    Str255 pageName = {0};
    int32 pageIndex = -1;
    GetItemPageInfo(itemRef.db, itemRef.uid, &pageIndex, nullptr, pageName, nullptr, 1, 1, 1, nullptr);
    if (pageIndex < 0)
        GetPasteboardSideName(itemRef.db, itemRef.uid, pageName);
    Handle pairs = nullptr;
    GetItemPairs(nullptr, itemRef.db, itemRef.uid, &pairs, 0);
    auto utf8Name = [](const PMString& text, uint8* out) {
        std::string bytes = text.GetUTF8String();
        size_t n = std::min(bytes.size(), size_t(255));
        while (n > 0 && n < bytes.size() && (uint8(bytes[n]) & 0xC0) == 0x80)
            --n;
        out[0] = uint8(n);
        std::memcpy(out + 1, bytes.data(), n);
    };
    Str255 oldName = {0}, newName = {0};
    utf8Name(graphic.placedFileName, oldName);
    utf8Name(graphic.dataText, newName);
    status = ReportFrameLinkMerge(&link, change, oldName, newName, fieldStatus, graphic.placementResult, nullptr,
                                  pageName, sessionOpen, locked, associateMe, pairs, nullptr,
                                  definition ? definition->useKeyfieldCase : uint8(0), status);
    if (pairs)
        DisposeHandle(pairs);
    return status;
}
