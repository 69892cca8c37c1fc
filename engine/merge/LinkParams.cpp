// The link-parameter visitors of the document scan (see LinkParams.h).
#include "engine/merge/LinkParams.h"

#include "common/StringHelpers.h"
#include "engine/datasources/RecordDefinitionModel.h"
#include "engine/datasources/RecordDefinitionsStore.h"
#include "engine/merge/DocumentWalkers.h"
#include "engine/pages/PagePreparation.h"
#include "engine/reports/BarcodeFrames.h"
#include "engine/run/MergeCommandNames.h"
#include "engine/run/MergeJobState.h"
#include "engine/shell/EngineGlobals.h"
#include "engine/shell/EngineStatus.h"
#include "engine/shell/ProductMode.h"
#include "engine/tags/ActionFrames.h"
#include "engine/tags/KeyedBlob.h"
#include "platform/mac/MacMemory.h"
#include "platform/sdk/HostIDs.h"
#include "platform/sdk/IDataBase.h"
#include "platform/sdk/IFrameList.h"
#include "platform/sdk/IHierarchy.h"
#include "platform/sdk/IPageItemTypeUtils.h"
#include "platform/sdk/ITextFrameColumn.h"
#include "platform/sdk/ITextModel.h"
#include "platform/sdk/ITextStrands.h"
#include "platform/sdk/InterfacePtr.h"
#include "platform/sdk/ObjectModel.h"
#include "platform/sdk/Utils.h"

namespace {

// Two visitors gather facts about the links of a document, one from links stored on frames, the
// other from tags in text runs. For each link the accept method decodes the data into linkRec, and
// the process method then relies on that decoded record, so accept has to come first. Processing
// looks up the link's extraction record in the definition in use and reports through pointers
// given by the caller. Most of these may be null, which skips the test behind them. The helpers
// here hold the tests that both visitors share.
constexpr int16 kExtractionText = 0;
constexpr int16 kExtractionPicture = 1;
constexpr int16 kExtractionArticle = 2;
constexpr int16 kExtractionMontage = 3;

PMString Translated(const char* key)
{
    PMString text(key);
    text.Translate();
    return text;
}

PMString FromPStr(ConstStringPtr p)
{
    PMString text;
    text.SetPString(p);
    return text;
}

// The number starts at 0, and callers take 0 to mean that the key gives no number.
int32 KeyNumber(const dbLinkRec& link)
{
    int32 n = 0;
    PStrToNum(link.key, &n);
    return n;
}

// The highest number is only ever raised, so the caller's starting value acts as a floor: starting
// at 5, the keys 3, 8 and 6 leave 8 and add 3 to the link count.
void CountKey(const dbLinkRec& link, int32* linkCount, int32* highestKeyNumber)
{
    const int32 n = KeyNumber(link);
    if (linkCount)
        ++*linkCount;
    if (highestKeyNumber && n > *highestKeyNumber)
        *highestKeyNumber = n;
}

// Answers null both without a definition and when the lookup fails, so callers need a single null
// test.
extractionRec* FindLinkExtraction(ddfRec* definition, const dbLinkRec& link)
{
    extractionRec* extraction = nullptr;
    if (!definition || FindExtractionRecord(definition, link.extractionRecord, &extraction, 0) != 0)
        return nullptr;
    return extraction;
}

// The keyword can stand in two places: as the record name in the link itself, or as the data
// function of a text extraction. The comparison is with the translated keyword, not with its
// string key.
bool UsesConsecutiveNumber(const dbLinkRec& link, const extractionRec& extraction)
{
    const PMString keyword = Translated("0x1B9D00kVXCVKeywordLinksConsecutiveNumberKeywordStringKey");
    if (FromPStr(link.extractionRecord).IsEqual(keyword, true))
        return true;
    return extraction.type == kExtractionText && extraction.dataFunction[0] != 0 &&
           FromPStr(extraction.dataFunction).IsEqual(keyword, true);
}

// A linear or 2D bar code; the postal codes are keywords of their own.
bool UsesBarCode(const dbLinkRec& link, const extractionRec& extraction)
{
    // A data format, when there is one, decides alone; the link's record name is read only when
    // the format's length byte is 0.
    const std::string text =
        (extraction.dataFormat[0] != 0 ? FromPStr(extraction.dataFormat) : FromPStr(link.extractionRecord))
            .GetUTF8String();
    // Searching backwards from position 0 tests for a prefix only: "_BARCODE_A" passes, while
    // "X_BARCODE_A" does not.
    if (text.rfind("_BARCODE_", 0) != 0 && text.rfind("_ZPX_BARCODE_", 0) != 0)
        return false;
    return text != Translated("0x1B9D00kVXCVKeywordLinksBarcodePostnetKeywordStringKey").GetUTF8String() &&
           text != Translated("0x1B9D00kVXCVKeywordLinksBarcodeUSPSIMKeywordStringKey").GetUTF8String();
}

bool IsTextFrame(const UIDRef& item)
{
    // Without the type utilities the answer is false, so the item is then handled as a frame that
    // is not a text frame.
    Utils<IPageItemTypeUtils> types;
    return types && types->IsTextFrame(item);
}

// An item anchored in text whose anchor character no frame shows (it is in
// overset text): it lies on no page, so output has nowhere to put it.
bool IsUnresolvedItem(const UIDRef& item)
{
    InterfacePtr<IHierarchy> hierarchy(item.db, item.uid, IID_IHIERARCHY);
    InterfacePtr<IOwnedItemHolder> holder(item.db, hierarchy ? hierarchy->GetParentUID() : kInvalidUID,
                                          IID_IOWNEDITEMHOLDER);
    // No holder above the item means it is not anchored in text, so it cannot be unresolved. Past
    // this point a missing frame list counts as unresolved, just like an anchor that no column
    // contains.
    if (!holder)
        return false;
    InterfacePtr<IFrameList> frames(item.db, holder->GetStoryUID(), IID_IFRAMELIST);
    InterfacePtr<ITextFrameColumn> shown(frames ? frames->QueryFrameContaining(holder->GetTextIndex(), nullptr)
                                                : nullptr);
    return !shown;
}

// Flags are set but never cleared here, so the caller must zero them before the scan.
void Raise(int16* flag)
{
    if (flag)
        *flag = 1;
}

void Add(int32* counter)
{
    if (counter)
        ++*counter;
}

}  // namespace

// ---- Frame links ------------------------------------------------------------------

VXCVGetCvFrameParamsCallback::VXCVGetCvFrameParamsCallback(int16 show, int32* linkCountOut,
                                                           int32* highestKeyNumberOut, const PMString& title,
                                                           int32 modeIn, const frameParamOutputs& outputs)
    : linkCount(linkCountOut), highestKeyNumber(highestKeyNumberOut), out(outputs)
{
    // The status stays 1 unless a definition is found, and progress starts only after that.
    status = 1;
    mode = modeIn;
    recordDefinition = DefinitionInUse();
    if (!recordDefinition)
        return;
    StartProgress(show, title);
    status = 0;
}

VXCVGetCvFrameParamsCallback::~VXCVGetCvFrameParamsCallback()
{
    // Decoding may leave a key handle in linkRec; the visitor owns it until it is destroyed.
    if (linkRec.auxKeyData)
        DisposeHandle(linkRec.auxKeyData);
}

int16 VXCVGetCvFrameParamsCallback::AcceptItem(const UIDRef& item, void*)
{
    const bool textFrame = IsTextFrame(item);
    // Text-frame mode accepts only text frames, and any other mode accepts only the rest. For a
    // picture frame in text-frame mode this compares true with false and answers 0.
    return (mode == kParamsTextFrames) == textFrame ? 1 : 0;
}

int16 VXCVGetCvFrameParamsCallback::AcceptData(Ptr data)
{
    if (!data)
        return 0;
    if (DecodeLinkRecord(data, 0, &linkRec, 0) != 0)
        return 0;
    // Clears the previous link's record, so that it cannot be taken for the one of the link just
    // decoded.
    linkExtraction = nullptr;
    return 1;
}

int32 VXCVGetCvFrameParamsCallback::ProcessData()
{
    // Counted before the lookup, so a link whose extraction record is not found still adds to the
    // count and the highest number.
    CountKey(linkRec, linkCount, highestKeyNumber);
    if (const int32 n = KeyNumber(linkRec); n != 0)
        AddVariablePageNumber(n);
    linkExtraction = FindLinkExtraction(recordDefinition, linkRec);
    if (!linkExtraction)
        return 0;
    const extractionRec& x = *linkExtraction;
    if (out.consecutiveNumberFlag && UsesConsecutiveNumber(linkRec, x))
        Raise(out.consecutiveNumberFlag);
    if (x.type == kExtractionArticle)
        Add(out.articleLinkCount);
    if (out.barCodeFlag && UsesBarCode(linkRec, x))
        Raise(out.barCodeFlag);
    if (x.type == kExtractionMontage)
        Raise(out.montageFlag);
    if (out.moveToLayerCount && FrameHasMoveToLayerRule(itemRef.db, itemRef.uid))
        Add(out.moveToLayerCount);
    // The first link that reads a 2D bar code into a frame that is none.
    if (out.read2DBarcodeRecordName && out.read2DBarcodeRecordName->IsEmpty() && x.type == kExtractionText &&
        x.dataFunction[0] != 0 &&
        FromPStr(x.dataFunction).IsEqual(Translated("0x1B9D00kVXCVKeywordLinksRead2DBarcodeDataKeywordStringKey"),
                                         true) &&
        !Query2DBarCodeOfFrame(itemRef.db, itemRef.uid, nullptr, nullptr))
        *out.read2DBarcodeRecordName = FromPStr(x.name);
    // A frame is nested when its direct parent is a spline item, that is, when it sits inside
    // another frame.
    if (out.nestedFrameFlag) {
        InterfacePtr<IHierarchy> hierarchy(itemRef.db, itemRef.uid, IID_IHIERARCHY);
        const UID parent = hierarchy ? hierarchy->GetParentUID() : kInvalidUID;
        if (parent != kInvalidUID && itemRef.db->GetClass(parent) == kSplineItemBoss)
            Raise(out.nestedFrameFlag);
    }
    if (out.graphicRuleFlag && FrameHasGraphicRule(itemRef.db, itemRef.uid))
        Raise(out.graphicRuleFlag);
    if (out.unresolvedItemFlag && IsUnresolvedItem(itemRef))
        Raise(out.unresolvedItemFlag);
    // Counts links on a layer that is not visible. A picture link counts only outside a text
    // frame, whereas article and montage links count on any frame; a text link never does.
    if (out.hiddenPictureLinkCount && GetWalkRunState().currentLayerVisible == 0) {
        const bool picture = x.type == kExtractionPicture && !IsTextFrame(itemRef);
        if (picture || x.type == kExtractionArticle || x.type == kExtractionMontage)
            Add(out.hiddenPictureLinkCount);
    }
    return 0;
}

// ---- Text links -------------------------------------------------------------------

VXCVGetCvTextParamsCallback::VXCVGetCvTextParamsCallback(int16 show, int32* linkCountOut,
                                                         int32* highestKeyNumberOut, int16* consecutive,
                                                         int16* barCode, const PMString& title, int32* articles,
                                                         int32* actionFrames)
    : ownerName(GetProductName()),
      linkCount(linkCountOut),
      highestKeyNumber(highestKeyNumberOut),
      consecutiveNumberFlag(consecutive),
      barCodeFlag(barCode),
      articleLinkCount(articles),
      actionFrameCount(actionFrames)
{
    status = 1;
    // The product name is literal text and not a string key, so it is marked as such before it is
    // compared with tag owners.
    ownerName.SetTranslatable(false);
    recordDefinition = DefinitionInUse();
    if (!recordDefinition)
        return;
    StartProgress(show, title);
    status = 0;
}

VXCVGetCvTextParamsCallback::~VXCVGetCvTextParamsCallback()
{
    if (linkRec.auxKeyData)
        DisposeHandle(linkRec.auxKeyData);
}

int16 VXCVGetCvTextParamsCallback::AcceptRun(ITextModel* model, IVXCVDataTagTextAttr* tag)
{
    // Tags whose owner name differs from this product's name are passed over before anything is
    // decoded.
    if (!model || !tag || tag->GetOwnerName() != ownerName)
        return 0;
    // The story's closing character alone is no run of its own.
    int32 threadStart = 0, threadLength = 0;
    // With a thread starting at 100 and 20 long, a run of 1 at position 119 ends at 120 and is
    // refused, while a run of 2 at 118 goes on to decoding. If no thread range is found, the test
    // is skipped.
    if (model->GetStoryThreadRange(position, &threadStart, &threadLength) && runLength <= 1 &&
        position + runLength == threadStart + threadLength)
        return 0;
    if (DecodeLinkRecord(tag->GetBlobPtr(), 0, &linkRec, 0) != 0)
        return 0;
    extractionRecord = nullptr;
    return 1;
}

int32 VXCVGetCvTextParamsCallback::ProcessRun(ITextModel*)
{
    CountKey(linkRec, linkCount, highestKeyNumber);
    extractionRecord = FindLinkExtraction(recordDefinition, linkRec);
    if (!extractionRecord)
        return 1;
    if (consecutiveNumberFlag && UsesConsecutiveNumber(linkRec, *extractionRecord))
        Raise(consecutiveNumberFlag);
    if (barCodeFlag && UsesBarCode(linkRec, *extractionRecord))
        Raise(barCodeFlag);
    if (const int32 n = KeyNumber(linkRec); n != 0)
        AddVariablePageNumber(n);
    if (extractionRecord->type == kExtractionArticle)
        Add(articleLinkCount);
    // Moves on to the end of the whole tag run: a start of 40 and a length of 12 give 52.
    // AcceptRun measures from this same position.
    position = tagRunStart + tagRunLength;
    return 0;
}

int32 VXCVGetCvTextParamsCallback::FinishStory(ITextModel* model)
{
    // Action frames are collected from the story as a whole, not from its runs, and only when the
    // caller asked for their count.
    if (actionFrameCount && model)
        CollectStoryActionFrames(model, 0, actionFrameCount);
    return 0;
}

// Gives the count for one story without a visitor, using the same collector and arguments as
// FinishStory. The local count starts at 0, so a story that adds nothing answers 0.
int32 CountStoryActionFrames(ITextModel* model)
{
    int32 count = 0;
    CollectStoryActionFrames(model, 0, &count);
    return count;
}
