// The pull story visitor (see PullStory.h).
#include "engine/merge/PullStory.h"

#include "engine/merge/RuleActions.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "common/StringHelpers.h"
#include "engine/datasources/DataSources.h"
#include "engine/datasources/RecordDefinitionModel.h"
#include "engine/datasources/RecordDefinitionsStore.h"
#include "engine/datasources/RecordLookup.h"
#include "engine/fetch/DataSourceQueries.h"
#include "engine/fetch/FieldPlaceholders.h"
#include "engine/fetch/LinkDataFetch.h"
#include "engine/fetch/RuleStep.h"
#include "engine/merge/DocumentWalkers.h"
#include "engine/merge/ItemRecords.h"
#include "engine/merge/TextPlacement.h"
#include "engine/merge/VariableTables.h"
#include "engine/pages/PageLocation.h"
#include "engine/pages/TextFrames.h"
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
#include "engine/shell/TextTrimming.h"
#include "engine/shell/TranslationTables.h"
#include "engine/tags/ActionFrames.h"
#include "engine/tags/DataTagAttributes.h"
#include "engine/tags/DataTagManager.h"
#include "platform/mac/MacMemory.h"
#include "platform/sdk/AttributeBossList.h"
#include "platform/sdk/ErrorUtils.h"
#include "platform/sdk/IHierarchy.h"
#include "platform/sdk/IPageItemTypeUtils.h"
#include "platform/sdk/ITextModel.h"
#include "platform/sdk/ITextStrands.h"
#include "platform/sdk/ObjectModel.h"
#include "platform/sdk/InterfacePtr.h"
#include "platform/sdk/TextIterator.h"
#include "platform/sdk/Utils.h"

namespace {

// Kinds of an extraction record's magic key.
constexpr int16 kMagicNone = 0;
// Kinds 1 and 2 are answered by the first-occurrence tracker, the higher ones by a search of the
// tags at or around the run. The numeric order counts: ResolveNeighbourKey turns away whatever
// lies above kMagicLinkKeyAfter.
constexpr int16 kMagicFirstOnPage = 1;
constexpr int16 kMagicFirstOnSpread = 2;
constexpr int16 kMagicKeyBefore = 3;
constexpr int16 kMagicKeyAfter = 4;
constexpr int16 kMagicKeyAtRun = 5;
// The two link-key kinds copy the key out of the neighbour's link record, while kinds 3 to 5 take
// the text the found tag covers as the key.
constexpr int16 kMagicLinkKeyBefore = 6;
constexpr int16 kMagicLinkKeyAfter = 7;

// No-data actions of an extraction record.
constexpr int16 kNoDataCount = 0;
// Clears placeData in SetRunFlags, so the template text stays in the document.
constexpr int16 kNoDataKeepText = 1;
constexpr int16 kNoDataRemove = 2;
constexpr int16 kNoDataText = 3;
constexpr int16 kNoDataRemoveBlankAfter = 4;
constexpr int16 kNoDataRemoveBlankBefore = 5;
constexpr int16 kNoDataRemoveBlanks = 6;


// An extraction record of type 2 names a text file: an asset.
constexpr int16 kExtractionTextFile = 2;
// A filter import the user cancelled leaves this global error.
constexpr ErrorCode kImportCancelled = 2;

constexpr int32 kKeyRoom = 64;

bool IsLineBreak(textchar c) { return c == u'\r' || c == u'\n'; }

// Gives 0 when the model returns no text at the index. Since 0 is not a line break, the tests in
// DeletePendingLines then treat the place as having none.
textchar CharAt(ITextModel* model, int32 index)
{
    const std::u16string c = model->GetText(index, 1);
    return c.empty() ? textchar(0) : c[0];
}

// The frame item that holds a text column (the column itself when it has no
// parent frame).
UIDRef FrameItemOf(const UIDRef& column)
{
    if (!column.db || column.uid == kInvalidUID)
        return UIDRef();
    InterfacePtr<IHierarchy> hierarchy(column, IID_IHIERARCHY);
    const UID parent = hierarchy ? hierarchy->GetParentUID() : kInvalidUID;
    return parent != kInvalidUID ? UIDRef(column.db, parent) : column;
}

int32 PageIndexOf(const UIDRef& item)
{
    // Stays -1 for an invalid reference. Callers that need an index for a page's record clamp it
    // with std::max, so -1 counts as page 0 there.
    int32 page = -1;
    if (item.db && item.uid != kInvalidUID)
        GetItemPageInfo(item.db, item.uid, &page, nullptr, nullptr, nullptr, 1, 1, 1, nullptr);
    return page;
}

AttributeBossList ListOf(const IPMUnknown* attribute)
{
    AttributeBossList list;
    list.ApplyAttribute(attribute);
    return list;
}

// An action list begins with an int16 count. Writing 0 there empties the list without freeing it,
// which lets one block serve each run in turn.
void SetActionCount(uint8* actions, int16 count) { std::memcpy(actions, &count, sizeof count); }

}  // namespace

// ---- Construction ------------------------------------------------------------------

VXCVPullStoryCallback::VXCVPullStoryCallback(int16 showProgressIn, int32 itemCountIn, const PMString& title,
                                             int16* mergedOutIn, int16* picturePromptFlagIn,
                                             int16* articlePromptFlagIn, int16* furtherFlagIn,
                                             ddfRec* definitionIn, databaseRec* databaseIn, int16 prologueStatusIn,
                                             ConstStringPtr prologueMessageIn, int16 dataIsUTF8In)
    : ownerName(GetProductName()),
      definition(definitionIn),
      database(databaseIn),
      prologueStatus(prologueStatusIn),
      dataIsUTF8(dataIsUTF8In),
      sessionOpen(GetEngineRunState().mergeSessionOpen),
      preflightActive(IsPreflightListActive() ? 1 : 0),
      sessionKind(GetMergeRunState().sessionKind),
      mergedOut(mergedOutIn),
      articlePromptFlag(articlePromptFlagIn),
      picturePromptFlag(picturePromptFlagIn),
      furtherFlag(furtherFlagIn)
{
    // The visitor counts as unusable until the last line of the constructor sets 0. Each early
    // return below therefore leaves 1 behind, also where the engine status was not touched.
    status = 1;
    // Has to come before the first return: the destructor tests auxKeyData, and a constructor that
    // stops early must leave a null there.
    std::memset(&linkRec, 0, sizeof linkRec);
    if (prologueMessageIn)
        PStrCopy(prologueMessage, prologueMessageIn);

    // One missing pointer is enough to go this way, and then both the definition and the database
    // are obtained here.
    if (!definition || !database) {
        StringPtr name = GetActiveDefinitionName();
        const int16 found = FindRecordDefinition(name, &definition, 0);
        if (found != 0) {
            VXCVEngineStatus = found;
            return;
        }
        if (!definition)
            return;
        // Only an open session may make the visitor open a source.
        if (!GetEngineRunState().mergeSessionOpen)
            return;
        int16 encoding = 0;
        const int16 opened = OpenDatabase(definition, false, true, false, &database, &prologueStatus, &encoding,
                                          prologueMessage, 0, nullptr);
        // The encoding reported by the opened source replaces the flag the caller passed; from
        // here on it decides how the data bytes are read.
        dataIsUTF8 = encoding;
        if (opened != 0 || !database) {
            if (opened != 0)
                VXCVEngineStatus = opened;
            return;
        }
        // The definition pointer goes in by address, so the translation tables below must be read
        // from it after this call and not before.
        const int16 updated = UpdateDefinitionFromDataSource(name, database, &definition, 0);
        if (updated != 0) {
            VXCVEngineStatus = updated;
            return;
        }
        if (LoadTransTable1(definition->useTransTable ? definition->transTable : nullptr) != 0) {
            VXCVEngineStatus = kTransTable1LoadFailed;
            return;
        }
        if (LoadTransTable2(definition->useTransTable2 ? definition->transTable2 : nullptr) != 0) {
            VXCVEngineStatus = kTransTable2LoadFailed;
            return;
        }
    }

    // Made once and kept for the visitor's life. AcceptRun decodes each link into this same
    // linkRec and resets just the count of the action list.
    linkRec.auxKeyData = NewHandle(0);
    linkRuleActions = reinterpret_cast<uint8*>(NewActionList());
    if (!linkRec.auxKeyData || !linkRuleActions)
        return;

    itemCount = itemCountIn;
    // Progress starts once nothing can fail any more, so a visitor that never became usable does
    // not open it.
    StartProgress(showProgressIn, title);
    status = 0;
}

VXCVPullStoryCallback::~VXCVPullStoryCallback()
{
    DisposeData();
    if (linkRec.auxKeyData)
        DisposeHandle(linkRec.auxKeyData);
    if (linkRuleActions)
        DisposePtr(reinterpret_cast<Ptr>(linkRuleActions));
}

// Turns the Pascal string into a C string. A message of 5 characters has the length byte 5: bytes
// 1 to 5 are copied to 0 to 4 and the zero goes to index 5. The buffer needs room for 255
// characters and the zero.
void VXCVPullStoryCallback::GetPrologueStatus(int16* statusOut, char* messageOut)
{
    if (statusOut)
        *statusOut = prologueStatus;
    if (messageOut) {
        std::memcpy(messageOut, prologueMessage + 1, prologueMessage[0]);
        messageOut[prologueMessage[0]] = 0;
    }
}

// ---- Small helpers -------------------------------------------------------------------

void VXCVPullStoryCallback::StopWalk()
{
    // The flag belongs to the walker and may be absent. Bit 0 is ORed in so that other bits kept
    // there survive.
    if (stopFlag)
        *stopFlag |= 1;
}

// Frees the block and forgets it, so a second call does nothing. AcceptRun, ProcessRun, the rule
// step and the destructor can each call it without knowing who was there first.
void VXCVPullStoryCallback::DisposeData()
{
    if (data)
        DisposePtr(data);
    data = nullptr;
    dataLength = 0;
}

void VXCVPullStoryCallback::CopyRunText(ITextModel* model, WideString& out)
{
    out.Clear();
    AppendTextBetween(TextIterator(model, tagRunStart), TextIterator(model, tagRunStart + RunTextLength()), out);
}

// Keeps the walk's bounds in step with deleted text. With itemCount 100, rangeStart 95 and
// rangeEnd 100, removing 10 characters gives 90 and 90, and rangeStart is pulled back to 90 so
// that it cannot pass the end.
void VXCVPullStoryCallback::ShrinkRange(int32 removed)
{
    itemCount -= removed;
    rangeEnd -= removed;
    rangeStart = std::min(rangeStart, rangeEnd);
}

// Hands the run's current state to the price functions, which work on the `price` record and not
// on the visitor. It must be called again after any step that changes these fields, for example
// after PlaceRunText sets a new length.
void VXCVPullStoryCallback::PriceIn()
{
    price.styleRecord = styleRecord;
    price.fieldStatus = fieldStatus;
    price.notPlaced = notPlaced;
    price.barcodeResult = barcodeResult;
    price.currentTag = currentTag;
    price.tagRunStart = tagRunStart;
    price.tagRunLength = tagRunLength;
    price.runEndsThread = runEndsThread;
    price.itemCount = itemCount;
    price.rangeEnd = rangeEnd;
    price.dataLength = dataLength;
}

// Takes back the lengths and bounds the price steps may have changed. Left out after a rewrite,
// the walk would go on with the old run length and land at the wrong position.
void VXCVPullStoryCallback::PriceOut()
{
    tagRunLength = price.tagRunLength;
    itemCount = price.itemCount;
    rangeEnd = price.rangeEnd;
    rangeStart = std::min(rangeStart, rangeEnd);
    dataLength = price.dataLength;
}

// ---- Stories and runs ------------------------------------------------------------------

int16 VXCVPullStoryCallback::AcceptStory(ITextModel* model, int32*, int32*, IDataBase*, UID)
{
    // A story whose walk ended with an error never reached FinishStory:
    // its lines are not this story's to delete.
    if (mergedOut)
        *mergedOut |= runMerged;
    // Lines still listed here are positions in another story's text, and deleting by them would
    // hit unrelated paragraphs.
    pendingLines.clear();
    runMerged = 0;
    if (model && model->GetTableCount() > 0) {
        // Remembered beyond this story, because the cell stories that follow need the holder in
        // FinishStory. It stays until another story with tables replaces it.
        tableStory = UIDRef(::GetDataBase(model), ::GetUID(model));
        tableGroupMerged = 0;
    }
    // Only the first of the text pass's two walks keeps action frames: the
    // pass runs them after that walk. A walk outside such a pass (a price
    // pass, a selection merge) keeps none, since nothing would run them
    // before the next document's pass. A record that cannot be read keeps
    // the story out of the merge.
    const int32 passesLeft = GetTextPassesLeft();
    if (passesLeft == 0)
        return 1;
    int32 actionFrames = 0;
    if (model && CollectStoryActionFrames(model, passesLeft == 2 ? 1 : 0, &actionFrames) != 0)
        return 0;
    // Splits the stories between the two walks. A story with 3 action frames is taken while 2
    // passes are left and refused when 1 is left; a story without any is refused first and taken
    // in the second walk. Each one is thus merged once.
    return (actionFrames != 0 && passesLeft == 2) || (actionFrames == 0 && passesLeft == 1) ? 1 : 0;
}

int16 VXCVPullStoryCallback::AcceptRun(ITextModel* model, IVXCVDataTagTextAttr* tag)
{
    // Tags that carry another owner name are not this product's links and are left alone.
    if (!model || !tag || tag->GetOwnerName() != ownerName)
        return 0;
    int32 threadStart = 0, threadLength = 0;
    // Skips a run of at most one character that ends exactly where its thread ends. In a thread
    // from 0 with length 10, a run at 9 of length 1 gives 10 == 10: that is the closing character,
    // which holds no replaceable text. The same run at 4 passes.
    if (model->GetStoryThreadRange(position, &threadStart, &threadLength) && runLength <= 1 &&
        position + runLength == threadStart + threadLength)
        return 0;
    InterfacePtr<IOwnedItemStrand> owned(
        static_cast<IOwnedItemStrand*>(model->QueryStrand(kOwnedItemStrandBoss, IID_IOWNEDITEMSTRAND)));
    // Owned items such as inline objects are anchored to characters of the text, so replacing the
    // run would take them out with it.
    if (owned && owned->CountOwnedItems(position, runLength) > 0)
        return 0;

    // A record that fails to decode does not refuse the run. The error goes into the engine
    // status, and ResolveRunLink then hands it on with `process` still false, so the run's text
    // stays as it is.
    VXCVEngineStatus = DecodeLinkRecord(tag->GetBlobPtr(), 0, &linkRec, VXCVEngineStatus);

    // From here to the end nothing of the previous run may survive: an old field status, flag or
    // style record would steer this run's placement.
    removeSpaceBefore = removeSpaceAfter = 0;
    fieldStatus = 0;
    placeData = removeRun = lockedRun = associatedRun = notPlaced = 0;
    SetActionCount(linkRuleActions, 0);
    DisposeData();
    extraction = nullptr;
    styleRecord = nullptr;
    articleState = assetStatusRec();
    assetIndex = -1;
    // CaptureRunText fills this text when it finds it empty, so a leftover would be reported as
    // this run's old text.
    price.oldText.Clear();
    return 1;
}

// Runs the steps in a fixed order, each given the status of the one before. The template text and
// its attributes are captured before PlaceRunText because they are gone afterwards, and the
// bar-code value is computed before it because it replaces the data to be placed. Failures travel
// in VXCVEngineStatus; the return value is 0 in either case.
int32 VXCVPullStoryCallback::ProcessRun(ITextModel* model)
{
    runMerged = 1;
    bool process = false;
    int16 result = ResolveRunLink(model, VXCVEngineStatus, &process);
    VXCVEngineStatus = result;
    if (process) {
        VXCVEngineStatus = result = FetchRunData(result);
        VXCVEngineStatus = result = ApplyRunExtraction(result);
        VXCVEngineStatus = result = ApplyRunRules(result);
        if (result == 0)
            SetRunFlags();
        CaptureRunText(model, result);
        ComputeBarcodeValue(result);
        VXCVEngineStatus = result = PlaceRunText(model, result);
        PriceIn();
        // Rewriting comes before styling, since the styles are applied by position to the final
        // text. The state is copied out and in again between the two, as the rewrite can change
        // the run's length.
        RewritePriceText(model, price, result);
        PriceOut();
        PriceIn();
        StylePriceText(model, price, result);
        PriceOut();
        ApplyDeferredRunRules(model, result);
        VXCVEngineStatus = result = ReportRunMerge(result);
        DisposeData();
        isBarcodeLink = 0;
    }
    // Moves on behind the run at its new length. A run at 20 that grew from 5 to 12 characters
    // continues at 32, so the text just placed is not visited as another run.
    position = tagRunStart + tagRunLength;
    return 0;
}

// ---- Step 2: the link's key ---------------------------------------------------------------

int16 VXCVPullStoryCallback::ResolveRunLink(ITextModel* model, int16 result, bool* process)
{
    *process = false;
    if (result != 0)
        return result;
    if (GetAppPrefs().GetByte(kPrefsTrimTagRanges) && !GetMergeRunState().smartTagsConverted) {
        PMString scratch;
        // Trimming moves tagRunStart and tagRunLength themselves, and the later steps work on the
        // trimmed range. If nothing but breaks was tagged, `process` stays false and the run is
        // left alone.
        TrimTextRangeBreaks(model, &tagRunStart, &tagRunLength, runEndsThread, &scratch, ListOf(currentTag));
        if (RunTextLength() <= 0)
            return result;
    }
    *process = true;
    // `process` is already true here, so a failed lookup still passes through the later steps,
    // which hand the error on. A record that is simply not found leaves `extraction` null, and the
    // field is fetched without it.
    result = FindExtractionRecord(definition, linkRec.extractionRecord, &extraction, result);
    if (result != 0 || !extraction)
        return result;

    if (sessionKind == kSessionKindMerge) {
        // In a graphics-only preflight a text run matters just when its extraction record names a
        // text file, since that file is an asset to be listed.
        if (preflightActive && GetAppPrefs().GetByte(kPrefsPreflightGraphicsOnly))
            *process = extraction->type == kExtractionTextFile;
        return result;
    }
    if (sessionKind != kSessionKindPrice)
        return result;

    mergeRunState& run = GetMergeRunState();
    const int16 kind = extraction->magicKeyParams[0];
    if (kind == kMagicFirstOnPage || kind == kMagicFirstOnSpread) {
        // First-occurrence links are counted in either pass but left for the second one. In that
        // second pass the other links with or without a neighbour key are skipped below, so no run
        // is merged twice.
        ++run.firstOnLinkCount;
        if (!run.firstOnSecondPass) {
            *process = false;
            return result;
        }
        return ResolveFirstOccurrence(model, kind);
    }
    // The first-occurrence pass merges only first-occurrence runs.
    if (run.firstOnSecondPass) {
        *process = false;
        return result;
    }
    if (kind == kMagicNone)
        return result;
    ResolveNeighbourKey(model, kind);
    return RetagRun(model);
}

int16 VXCVPullStoryCallback::ResolveFirstOccurrence(ITextModel* model, int16 kind)
{
    // Set before the search, so a failed search leaves the no-link key in place and not the key
    // the template carried.
    CStrToPStr(linkRec.key, kNoLinkKey);
    FirstOnLinkTracker* tracker = GetMergeRunState().currentFirstOnTracker;
    if (tracker && frameRef.db) {
        dbLinkRec first{};
        const int16 corner = extraction->magicKeyParams[1];
        const int16 axis = extraction->magicKeyParams[2];
        // The page search takes a page index, the spread search a page UID. The two numbers are
        // not interchangeable.
        const bool found =
            kind == kMagicFirstOnPage
                ? tracker->FindFirstOnPage(PageIndexOf(frameRef), corner, axis, extraction->magicKey, &first)
                : tracker->FindFirstOnSpread(int32(GetItemPageUID(frameRef.db, frameRef.uid)), corner, axis,
                                             extraction->magicKey, &first);
        if (found)
            PStrCopy(linkRec.key, first.key);
    }
    // Done whether or not a first link was found: the text has to carry the key it was merged
    // with, the no-link key included.
    return RetagRun(model);
}

void VXCVPullStoryCallback::ResolveNeighbourKey(ITextModel* model, int16 kind)
{
    CStrToPStr(linkRec.key, kNoLinkKey);
    // An unknown kind ends with the no-link key, which ResolveRunLink then writes into the tag.
    if (kind > kMagicLinkKeyAfter)
        return;
    dbLinkRec neighbour{};
    int32 start = -1, length = 0;
    // Kinds 4 and 7 search forward, 3 and 6 backward, and 5 looks at the run's own position
    // without moving. The wanted name narrows just the two searches.
    const bool found = kind == kMagicKeyAtRun
                           ? FindLinkAtRun(model, &neighbour, &start, &length)
                           : FindNeighbourLink(model, kind == kMagicKeyAfter || kind == kMagicLinkKeyAfter,
                                               extraction->magicKey, &neighbour, &start, &length);
    if (!found)
        return;
    if (kind == kMagicLinkKeyBefore || kind == kMagicLinkKeyAfter) {
        PStrCopy(linkRec.key, neighbour.key);
        return;
    }
    WideString text;
    GetTextRangeString(model, start, start + length, text);
    Str255 key = {0};
    // The covered text becomes the key. If the found tag covers "4711", the link's key is 4711
    // afterwards; short tags inside the text are taken out first, as they are not part of the
    // value.
    PMStringToPStr(text.GetPMString(), key, kKeyRoom);
    PStrRemoveShortTags(key);
    PStrCopy(linkRec.key, key);
}

// Steps from tag to tag in one direction until a link fits. The manager gets `start` and `length`
// by address, so each round continues from where the last one ended. A tag of another owner or an
// unknown extraction record ends the search; it is not skipped.
bool VXCVPullStoryCallback::FindNeighbourLink(ITextModel* model, bool forward, ConstStringPtr wanted,
                                              dbLinkRec* found, int32* foundStart, int32* foundLength)
{
    InterfacePtr<IVXCVDataTagManager> manager(QueryDataTagManager());
    if (!manager)
        return false;
    int32 start = tagRunStart, length = RunTextLength();
    for (;;) {
        tagDataRec info;
        InitDataTagInfo(info, GetCurrentProductMode());
        Ptr blob = nullptr;
        int32 atStart = -1, atLength = -1;
        const int32 before = start;
        if (forward)
            manager->GetNextDataTag(model, info, &start, &length, &blob, &atStart, &atLength);
        else
            manager->GetPrevDataTag(model, info, &start, &length, &blob, &atStart, &atLength);
        if (!blob)
            return false;
        // `atStart == before` means the manager made no progress. Without this test the loop could
        // find the same tag for ever.
        if (info[0] != ownerName || atStart < 0 || atStart == before) {
            DisposePtr(blob);
            return false;
        }
        std::memset(found, 0, sizeof *found);
        // The blob is not disposed after this call, unlike on the path above where it was never
        // decoded.
        if (DecodeLinkRecord(blob, 1, found, 0) != 0)
            return false;
        extractionRec* named = nullptr;
        FindExtractionRecord(definition, found->extractionRecord, &named, 0);
        if (!named)
            return false;
        const bool otherName = wanted && wanted[0] != 0 && PStrCompare(wanted, found->extractionRecord) != 0;
        // Passes over links of another extraction record when a name is wanted. Going forward it
        // also passes over links that need a key search themselves: the walk has not reached them
        // yet, so their key is not resolved.
        if (otherName || (forward && named->magicKeyParams[0] != kMagicNone))
            continue;
        *foundStart = atStart;
        *foundLength = atLength;
        return true;
    }
}

bool VXCVPullStoryCallback::FindLinkAtRun(ITextModel* model, dbLinkRec* found, int32* foundStart,
                                          int32* foundLength)
{
    InterfacePtr<IVXCVDataTagManager> manager(QueryDataTagManager());
    if (!manager)
        return false;
    tagDataRec info;
    InitDataTagInfo(info, GetCurrentProductMode());
    int32 start = tagRunStart, length = RunTextLength();
    Ptr blob = nullptr;
    manager->GetDataTagAt(model, info, &start, &length, &blob, foundStart, foundLength);
    if (!blob)
        return false;
    if (info[0] != ownerName) {
        DisposePtr(blob);
        return false;
    }
    std::memset(found, 0, sizeof *found);
    return DecodeLinkRecord(blob, 1, found, 0) == 0;
}

// Writes the resolved link back into the text as a new tag. The owner and the other texts are
// copied from the current tag, so the link record is what changes.
int16 VXCVPullStoryCallback::RetagRun(ITextModel* model)
{
    Ptr blob = nullptr;
    const int16 encoded = EncodeLinkRecord(&linkRec, &blob, 0);
    // Without a blob or a current tag the text keeps its old tag, while linkRec already holds the
    // resolved key for the fetch.
    if (encoded != 0 || !blob || !currentTag)
        return encoded;
    IVXCVDataTagTextAttr* tag =
        CreateDataTagTextAttr(currentTag->GetOwnerName(), currentTag->GetSecondText(), currentTag->GetThirdText(),
                              currentTag->GetFourthText(), blob, GetCurrentProductMode());
    if (!tag)
        return 0;
    ApplyCharAttributesBeforeStoryEnd(model, tagRunStart, RunTextLength(), ListOf(tag));
    // The run now carries the resolved link: every later re-tagging of its
    // text applies that one.
    currentTag->Release();
    // The old tag had to live until now, because its texts were read for the new one. The visitor
    // holds the new tag from here, and PlaceRunText applies it to imported text.
    currentTag = tag;
    return 0;
}

// ---- Step 3: the field ----------------------------------------------------------------------

int16 VXCVPullStoryCallback::FetchRunData(int16 result)
{
    if (result != 0)
        return result;
    // A record of -1 means none was chosen. A price run leaves it so, and the fetch gets the
    // variable by address.
    int32 record = -1;
    if (sessionKind == kSessionKindMerge) {
        const int32 page = std::max(PageIndexOf(frameRef), int32(0));
        int32 sequence = 0;
        PStrToNum(linkRec.key, &sequence);
        // The page's record number and the key's offset are added, then lowered by one to a
        // zero-based record: number 12 with offset 0 gives record 11. The rule step adds the one
        // again when it passes recordUsed + 1.
        record = GetLinkRecordNumber(page) + SequenceToRecordOffset(sequence) - 1;
        result = NoteLinkRecord(page, record, &data, &dataLength, &fieldStatus, result);
    } else if (sessionKind == kSessionKindLineTest) {
        record = LookupSequenceNumber(linkRec.extractionRecord);
    }
    bool mergeable = false;
    result = FetchLinkData(definition, database, &linkRec, dataIsUTF8 != 0, 0, nullptr, &data, &dataLength,
                           &fieldStatus, &mergeable, &extraction, &styleRecord, &record, &frameRef, result);
    placeData = mergeable ? 1 : 0;
    // Unless the preference keeps it, a missing record becomes status 0. The run is then treated
    // like one with ordinary data: its rules are evaluated and SetRunFlags does not count it as
    // unmatched.
    if (fieldStatus == kFetchNoMatch && !GetAppPrefs().GetByte(kPrefsKeepNoMatchStatus))
        fieldStatus = 0;
    // Read after the fetch, which was given `record` by address and may have set it.
    recordUsed = record;
    return result;
}

// ---- Step 4: the extraction record -----------------------------------------------------------

int16 VXCVPullStoryCallback::ApplyRunExtraction(int16 result)
{
    if (result != 0 || !data)
        return result;
    if (extraction) {
        TrimDataSpaces(data, &dataLength);
        // A field of blanks alone shrinks to length 0 and counts as no data, so the extraction
        // record's no-data action applies to it as to a missing value.
        if (dataLength == 0)
            fieldStatus = kFetchNoData;
    }
    // Keyword value, then prefix and suffix (status 0 only; in UTF-8 when
    // the data is), into a new block.
    result = FormatExtractedData(extraction, styleRecord, dataIsUTF8 != 0, &fieldStatus, &data, &dataLength,
                                 &frameRef, nullptr, nullptr, recordUsed, result);
    if (result != 0)
        return result;
    // Comes after the formatting, so placeholders in a prefix or suffix are expanded together with
    // those in the data.
    ExpandFieldPlaceholdersInBuffer(&data, &dataLength, recordUsed, &frameRef);
    return result;
}

// ---- Step 5: the link's rules ---------------------------------------------------------------

int16 VXCVPullStoryCallback::ApplyRunRules(int16 result)
{
    // Rules need an open session and a named rule. A bad tag or a missing record has no value to
    // judge, and a line test shows the field without rules.
    if (result != 0 || !sessionOpen || !GetAppPrefs().GetByte(kPrefsEvaluateRules) || linkRec.ruleName[0] == 0 ||
        fieldStatus == kFetchBadTag || fieldStatus == kFetchNoMatch || sessionKind == kSessionKindLineTest)
        return result;
    const bool noData = fieldStatus == kFetchNoData;
    // For an empty field the rules get null and length 0, even if `data` already holds a no-data
    // text, so that they see the field as empty and not the substitute.
    Ptr given = noData ? nullptr : data;
    Ptr out = given;
    int32 outLength = noData ? 0 : dataLength;
    const int16 evaluated =
        EvaluateLinkRulesWithActions(frameRef.db, frameRef.uid, linkRec.ruleName, &out, &outLength, dataIsUTF8, &linkRec,
                          0, recordUsed + 1, linkRuleActions, preflightActive);
    // A new block from the rules replaces the one handed in.
    auto take = [&]() {
        // The rules may hand back the same block or a new one. Disposing the old block without
        // this test would free the very data being kept.
        if (out != data) {
            DisposeData();
            data = out;
        }
        dataLength = outLength;
    };
    if (evaluated == kRuleNotDefined) {
        // An undefined rule is treated like a bad tag; SetRunFlags then reports and counts it.
        fieldStatus = kFetchBadTag;
        if (out != given && out)
            DisposePtr(out);
    } else if (evaluated != 0) {
        // Any other rule failure ends the walk after this run. The engine status is not changed,
        // so this run still goes on with the data it had.
        StopWalk();
        if (out != given && out)
            DisposePtr(out);
    } else if (noData) {
        if (out && outLength > 0) {
            take();
            // A rule can supply a value for an empty field. Status 0 then keeps SetRunFlags from
            // applying the no-data action to it.
            fieldStatus = 0;
        } else if (out && out != given) {
            DisposePtr(out);
        }
    } else if (outLength == 0) {
        if (out != data && out)
            DisposePtr(out);
        DisposeData();
        // A rule that returns nothing turns a filled field into an empty one. The extraction
        // record's own no-data text comes first; otherwise the default text from the preferences
        // is used, where byte 0 switches it on and the Pascal string starts at byte 1.
        fieldStatus = kFetchNoData;
        const uint8* defaults = GetAppPrefs().bytes + kPrefsTextDefaults;
        if (extraction && extraction->nodata == kNoDataText)
            result = NewPtrFromPString(extraction->nodatastring, dataIsUTF8 != 0, &data, &dataLength, 0);
        else if (defaults[0])
            result = NewPtrFromPString(defaults + 1, dataIsUTF8 != 0, &data, &dataLength, 0);
    } else {
        take();
    }
    // Needed a second time, because a rule's result or a no-data text can bring placeholders that
    // were not there when the extraction step expanded them.
    ExpandFieldPlaceholdersInBuffer(&data, &dataLength, recordUsed, &frameRef);
    return result;
}

// ---- Step 6: what the field status asks for ----------------------------------------------------

void VXCVPullStoryCallback::SetRunFlags()
{
    removeRun = removeSpaceBefore = removeSpaceAfter = 0;
    // Replaces the fetch's answer: by now the formatting and the rules may have created or removed
    // the block.
    placeData = data ? 1 : 0;
    if (fieldStatus == kFetchNoMatch)
        IncrementMergeCounter1();
    if (extraction && fieldStatus == kFetchNoData) {
        switch (extraction->nodata) {
        case kNoDataCount:
            IncrementMergeCounter2();
            break;
        case kNoDataKeepText:
            placeData = 0;
            break;
        case kNoDataRemove:
        case kNoDataRemoveBlankAfter:
        case kNoDataRemoveBlankBefore:
        case kNoDataRemoveBlanks:
            // The four removal actions differ in the blanks they take along: 2 takes none, 4 the
            // one after, 5 the one before, and 6 both sides.
            removeRun = 1;
            removeSpaceBefore = extraction->nodata == kNoDataRemoveBlankBefore ||
                                extraction->nodata == kNoDataRemoveBlanks;
            removeSpaceAfter = extraction->nodata == kNoDataRemoveBlankAfter ||
                               extraction->nodata == kNoDataRemoveBlanks;
            break;
        default:
            break;
        }
    }
    // A removal needs no data: the run goes also when no no-data text was
    // handed out.
    if (removeRun)
        placeData = 1;
    deleteLine = extraction ? extraction->deleteline : 0;
    // The link or its extraction record can lock the run; either one is enough. PlaceRunText then
    // leaves the text untouched.
    lockedRun = linkRec.locked || (extraction && extraction->locked) ? 1 : 0;
    associatedRun = linkRec.associateMe || (extraction && extraction->associateMe) ? 1 : 0;
    if (fieldStatus == kFetchBadTag) {
        // In this mode a bad link is just noted for the run and the walk goes on. In the others it
        // is shown at once, becomes the job's error and stops the walk. The counter rises in both
        // cases.
        if (GetCurrentProductMode() == kTarifexMode) {
            GetMergeRunState().badLinkFound = 1;
        } else {
            ShowErrorNumber(nullptr, kBadTagErrorNumber);
            SetJobErrorCode(kBadTagJobError);
            StopWalk();
        }
        IncrementMergeCounter3();
    }
    if (fieldStatus == kFetchSourceError)
        StopWalk();
}

// ---- Steps 7 and 8: the template text and bar codes -------------------------------------------

void VXCVPullStoryCallback::CaptureRunText(ITextModel* model, int16 result)
{
    if (result != 0)
        return;
    // Emptied for each run, so that a run without a style record cannot pass on the sizes and
    // shifts of the one before.
    price.savedPointSize.reset();
    price.savedBaselineShift.reset();
    price.savedKerning.reset();
    // The copy is made just when a report or a styled price will compare it, and it must be made
    // now, while the template text still stands.
    if ((HasReportEntries() || styleRecord) && price.oldText.IsEmpty())
        CopyRunText(model, price.oldText);
    if (styleRecord) {
        PriceIn();
        CaptureTemplateAttributes(model, price);
    }
}

void VXCVPullStoryCallback::ComputeBarcodeValue(int16 result)
{
    barcodeResult = 0;
    if (result != 0 || !extraction || !data)
        return;
    // Data and length go in by address, so from here the block can hold the bar-code value.
    // isBarcodeLink tells PlaceRunText not to read that value as UTF-8.
    barcodeResult = GetBarcodeLinkValue(extraction, &data, &dataLength, &workStatus, fieldStatus, 1, dataIsUTF8,
                                        &isBarcodeLink, 0);
}

// ---- Step 9: the run's new text -----------------------------------------------------------------

void VXCVPullStoryCallback::ReplaceRunDirectly(ITextModel* model, const PMString& text)
{
    // Keeps the first character and replaces it last, so the new text takes over its attributes
    // and its tag. For a run of 5 characters at 20, the characters 21 to 24 go first, then the one
    // at 20 is replaced. Deleting the whole run would leave nothing to inherit from.
    if (RunTextLength() >= 2)
        DeleteTextRange(model, tagRunStart + 1, RunTextLength() - 1);
    ReplaceTextRange(model, tagRunStart, 1, text, workStatus);
}

int16 VXCVPullStoryCallback::PlaceRunText(ITextModel* model, int16 result)
{
    if (result != 0)
        return result;
    // Stays 1 when the run is locked, has nothing to place, is only preflighted or fails on the
    // way. The price steps read it through PriceIn.
    notPlaced = 1;
    if (sessionOpen && placeData && !lockedRun) {
        if (removeRun) {
            if (!preflightActive) {
                const ClassID tagClass = GetDataTagAttrClassID();
                // A deletion that fails here or below gives up on this run without raising the
                // engine status, so the walk goes on to the next one.
                if (ClearTextAttribute(model, tagRunStart, RunTextLength(), &tagClass) != 0)
                    return 0;
                ExtendRangeOverTaggedSpaces(model, &tagRunStart, &tagRunLength, runEndsThread, removeSpaceBefore,
                                            removeSpaceAfter, &runLength);
                // Measured after the range was extended, so that ShrinkRange also counts the
                // blanks taken along.
                const int32 removed = RunTextLength();
                if (DeleteTextRange(model, tagRunStart, removed) != 0)
                    return 0;
                if (deleteLine != 0) {
                    int32 paragraph = -1, paragraphLength = 0;
                    if (GetParagraphRangeAt(model, tagRunStart, &paragraph, &paragraphLength, nullptr, nullptr) ==
                            0 &&
                        paragraph >= 0) {
                        // Several removed runs of one paragraph make one entry; comparing with the
                        // last entry is enough because the runs come in text order. A deleteline
                        // of 2 marks the entry as forced, even if an earlier run of the paragraph
                        // did not.
                        if (pendingLines.empty() || pendingLines.back().position != paragraph)
                            pendingLines.push_back({paragraph, 0});
                        if (deleteLine == 2)
                            pendingLines.back().force = 1;
                    }
                }
                ShrinkRange(removed);
                // What is left of the run is at most the thread's closing character, which was
                // never part of the deleted text.
                tagRunLength = runEndsThread;
                notPlaced = 0;
            }
        } else {
            PMString text;
            text.SetTranslatable(0);
            if (dataIsUTF8 == 1 && !isBarcodeLink)
                text.SetUTF8String(std::string(data ? data : "", size_t(std::max(dataLength, int32(0)))));
            else
                text.SetXString(data ? data : "", std::max(dataLength, int32(0)));
            // Counted in UTF-16 units, as the text model counts. The word "für" is 4 bytes in
            // UTF-8 but 3 units here; using dataLength would shift the positions of the rest of
            // the story.
            int32 newLength = int32(text.GetUTF16().size());
            if (styleRecord && !preflightActive) {
                PriceIn();
                ResetPriceAttributes(model, price);
            }
            int32 filter = extraction ? extraction->importFilter : 0;
            const bool isFile = extraction && extraction->isafile;
            bool keepText = false;
            if (isFile && sessionKind == kSessionKindLineTest) {
                // A line test does not read the file. The template text stays, and its own length
                // goes into the bookkeeping below.
                newLength = RunTextLength();
                keepText = true;
            } else if (isFile) {
                // The data is a file name here, so the filter for the file's content replaces the
                // one meant for field text.
                filter = extraction->articleImportFilter;
                uint32 asset = uint32(assetIndex);
                // `text` goes in as the file name and comes back as the file's content.
                const int16 read =
                    ReadArticleFile(text, ::GetDataBase(model), dataIsUTF8, preflightActive, definition, extraction,
                                    articlePromptFlag, &articleState, &asset, stopFlag, text, nullptr);
                assetIndex = int32(asset);
                if (read != 0 || (stopFlag && *stopFlag))
                    return 0;
                ExpandFieldPlaceholders(text, recordUsed, 1, nullptr, nullptr);
                // The earlier length was that of the file name, and expanding the placeholders can
                // change the length again.
                newLength = int32(text.GetUTF16().size());
            }
            if (!keepText && !preflightActive) {
                bool placed = false;
                // The filter is meant for real data. A no-data text has another field status and
                // goes in directly as plain text.
                if (filter != 0 && fieldStatus == 0) {
                    int16 placedFlag = 0;
                    int32 kindUsed = 0;
                    // A copy, because the call gets it by address and tagRunStart must keep
                    // pointing at the run.
                    int32 start = tagRunStart;
                    const int32 failed = PlaceTextByKind(model, &start, RunTextLength(), text, dataIsUTF8, 1,
                                                         &placedFlag, &newLength, filter, &kindUsed, 1);
                    if (failed != 0) {
                        // Cancelling the import is the user's choice: the walk stops without an
                        // engine error. Any other failure is reported as a failed filter import.
                        if (ErrorUtils::PMGetGlobalErrorCode() == kImportCancelled) {
                            StopWalk();
                            return 0;
                        }
                        return kFilterImportFailed;
                    }
                    placed = placedFlag != 0;
                    // PlaceTextByKind already took out the paragraph end its
                    // tagged-text header brought, and the host's provider
                    // adds none: what is left is the data, every character.
                    if (placed && newLength != 0)
                        ApplyCharAttributesBeforeStoryEnd(model, tagRunStart, newLength, ListOf(currentTag));
                }
                if (!placed) {
                    // Used when there is no filter for this text or when the filter import placed
                    // nothing, so the run is replaced in either case.
                    ReplaceRunDirectly(model, text);
                    newLength = int32(text.GetUTF16().size());
                }
            }
            if (!preflightActive) {
                // The difference between the new and the old run length. A run of 8 that receives
                // 12 characters moves itemCount and rangeEnd by 4. If the run also holds the
                // thread's closing character, its old length is 9 and its new one 13, again 4.
                const int32 change = newLength + runEndsThread - tagRunLength;
                itemCount += change;
                rangeEnd += change;
                rangeStart = std::min(rangeStart, rangeEnd);
                tagRunLength = newLength + runEndsThread;
                notPlaced = 0;
            }
        }
    }
    // Also done when nothing was placed; old and new text are then equal and the report shows no
    // change.
    if (HasReportEntries() || styleRecord)
        CopyRunText(model, price.newText);
    return result;
}

// ---- Step 12: deferred rule actions --------------------------------------------------------------

void VXCVPullStoryCallback::ApplyDeferredRunRules(ITextModel* model, int16 result)
{
    if (result != 0 || !sessionOpen || preflightActive)
        return;
    // Carries out the actions the rules put into the list in step 5. They had to wait for the
    // final text, since they apply to the run's start and length after placement and styling.
    ApplyDeferredTextRules(model, tagRunStart, tagRunLength, linkRuleActions, recordUsed, linkRec.ruleName, stopFlag);
}

// ---- Step 13: assets and the report ----------------------------------------------------------------

int16 VXCVPullStoryCallback::ReportRunMerge(int16 result)
{
    if (result != 0)
        return result;
    // The name bytes are in the data's own encoding.
    result = AddPreflightAsset(extraction, 0, data, dataLength, dataIsUTF8, assetIndex, nullptr, result);
    if (result != 0 || !HasReportEntries() || !definition)
        return result;

    // A removed run is reported as such without comparing texts; otherwise 1 means the text
    // changed and 0 that it is the same.
    const int16 change = removeRun ? kReportPlaceholderRemoved : price.newText != price.oldText ? 1 : 0;
    int32 page = -1;
    Str255 pageName = {0};
    if (frameRef.db && frameRef.uid != kInvalidUID) {
        GetItemPageInfo(frameRef.db, frameRef.uid, &page, nullptr, pageName, nullptr, 1, 1, 1, nullptr);
        // A negative page means the frame lies on no page, so the name of the pasteboard side
        // takes the place of the page name.
        if (page < 0)
            page = GetPasteboardSideName(frameRef.db, frameRef.uid, pageName);
    }
    Handle pairs = nullptr;
    const int16 pairStatus = GetItemPairs(nullptr, frameRef.db, frameRef.uid, &pairs, 0);

    std::string oldBytes, newBytes;
    // Access modes 1 and 2 report the texts in UTF-8, mode 0 in the platform's encoding. With any
    // other mode both texts stay empty.
    if (definition->dataAccessMode == 1 || definition->dataAccessMode == 2) {
        oldBytes = price.oldText.GetUTF8String();
        newBytes = price.newText.GetUTF8String();
    } else if (definition->dataAccessMode == 0) {
        oldBytes = price.oldText.GetPMString().GetPlatformString();
        newBytes = price.newText.GetPMString().GetPlatformString();
    }
    const uint8 itemTag[8] = {0};
    const uint8 itemRef[16] = {0};
    result = ReportTextLinkMerge(&linkRec, change, reinterpret_cast<const uint8*>(oldBytes.c_str()),
                                 int32(oldBytes.size()), reinterpret_cast<const uint8*>(newBytes.c_str()),
                                 int32(newBytes.size()), fieldStatus, itemTag, pageName, sessionOpen, lockedRun,
                                 associatedRun, pairs, 0, tagRunStart, itemRef, definition->useKeyfieldCase,
                                 pairStatus);
    // The report has read the pairs by now. The handle is freed here whatever the report returned.
    if (pairs)
        DisposeHandle(pairs);
    return result;
}

// ---- The story's end -----------------------------------------------------------------------

int32 VXCVPullStoryCallback::DeletePendingLines(ITextModel* model)
{
    const bool trimBreaks = GetAppPrefs().GetByte(kPrefsTrimTagRanges) != 0;
    while (!pendingLines.empty()) {
        // Works from the last line to the first. Entries were added in text order, so a deletion
        // never moves a paragraph that is still on the list.
        const pendingLineRec line = pendingLines.back();
        pendingLines.pop_back();
        int32 start = -1, length = 0, threadStart = 0, threadLength = 0;
        const int32 found = GetParagraphRangeAt(model, line.position, &start, &length, &threadStart, &threadLength);
        if (found != 0)
            return found;
        // Two characters must lie before the paragraph within its thread, as both are read below.
        // The reads come before the deletion, because afterwards these positions hold other text.
        const bool noted = trimBreaks && start - threadStart >= 2;
        const bool hasLast = noted && length > 0;
        const textchar last = hasLast ? CharAt(model, start + length - 1) : textchar(0);
        const textchar before1 = noted ? CharAt(model, start - 1) : textchar(0);
        const textchar before2 = noted ? CharAt(model, start - 2) : textchar(0);

        bool deleted = false;
        if (length > 0) {
            bool blank = true;
            const std::u16string text = model->GetText(start, length);
            for (char16_t c : text)
                blank = blank && IsWhiteSpaceChar(c);
            // A paragraph that still shows text survives the removal of one of its runs, unless
            // its entry is forced.
            if (blank || line.force) {
                const int32 removed = DeleteTextRange(model, start, length);
                if (removed != 0)
                    return removed;
                ShrinkRange(length);
                deleted = true;
            }
        }
        if ((deleted || length == 0) && noted) {
            const bool endsThread = start + length == threadStart + threadLength - 1;
            // Takes out the break that would leave an empty last line. In a thread of 20
            // characters from 0, a paragraph at 15 with length 4 gives 19 == 19: just the closing
            // character follows. If 14 is a break and 13 is not, 14 is deleted. Two breaks in a
            // row mean a blank line that was there before, and it stays.
            if (endsThread && (!hasLast || !IsLineBreak(last)) && IsLineBreak(before1) && !IsLineBreak(before2)) {
                const int32 removed = DeleteTextRange(model, start - 1, 1);
                if (removed != 0)
                    return removed;
                ShrinkRange(1);
            }
        }
    }
    return 0;
}

void VXCVPullStoryCallback::FitMergedFrame()
{
    const appPrefsRec& prefs = GetAppPrefs();
    // Both preferences have to be set; otherwise merged frames keep their size.
    if (!prefs.GetByte(kPrefsCopyFitAnswered) || !prefs.GetByte(kPrefsFitAfterMerge))
        return;
    const UIDRef frame = FrameItemOf(frameRef);
    if (!frame.db)
        return;
    if (prefs.GetInt16(kPrefsFitSettingIndex) == kFitOwnSetting) {
        // With each frame's own setting in use, a request that returns 0 leaves the frame
        // unfitted.
        if (RequestTextrimSettingOfFrame(frame.db, frame.uid) == 0)
            return;
        UseTextrimSettingOfFrame(frame.db, frame.uid);
    }
    RequestTextrimFitFrames(frame.db, frame.uid, 0);
}

// Completes a story in an order that matters: pending lines go first, then a finished table is
// tested, then the frame is fitted, and the recomposition comes last so that overset is measured
// on the final text and frame. The first failure skips the remaining steps and is returned.
int32 VXCVPullStoryCallback::FinishStory(ITextModel* model)
{
    if (mergedOut)
        *mergedOut |= runMerged;
    int32 result = 0;
    if (sessionOpen && !preflightActive && model) {
        result = DeletePendingLines(model);
        // The caller's flag gathers the result over the stories, so with it an earlier merged
        // story counts too. Without it just this story's own runs decide.
        const bool merged = mergedOut ? *mergedOut == 1 : runMerged == 1;
        if (merged)
            tableGroupMerged = 1;
        // A table's cells are stories of their own, walked after the story
        // that holds the table: its rows are tested once its last cell is
        // merged, when anything of the story or its cells was.
        if (result == 0 && tableGroupMerged && tableStory.db) {
            InterfacePtr<ITextModel> holder(tableStory, IID_ITEXTMODEL);
            const UID table = TableEndingWithCellStory(holder, ::GetUID(model));
            if (table != kInvalidUID)
                result = ProcessVariableTable(tableStory.db, table);
        }
        if (result == 0 && merged) {
            const UIDRef frame = FrameItemOf(frameRef);
            if (frame.db && Utils<IPageItemTypeUtils>() && Utils<IPageItemTypeUtils>()->IsTextFrame(frame) &&
                FrameNeedsRecompose(frameRef.db, frameRef.uid))
                GetMergeRunState().recomposeNeeded = 1;
            FitMergedFrame();
            int16 overset = 0;
            result = RecomposeStory(model, 1, &overset);
            if (result == 0 && overset) {
                // A merge run counts overset per page, with a frame on no page counted under page
                // 0. The other sessions log the frame with the last record used.
                if (sessionKind == kSessionKindMerge)
                    CountLinkOversetFrame(std::max(PageIndexOf(frameRef), int32(0)), frameRef.db, frameRef.uid,
                                      recordUsed, 0);
                else
                    LogOversetFrame(frameRef.db, frameRef.uid, recordUsed);
            }
            // The story's list is this story's only in the walk that collected
            // with keep; another walk's would hand on an earlier story's frames.
            if (result == 0 && GetTextPassesLeft() == 2)
                KeepCollectedActionFrames();
        }
    }
    // Nothing of this story may reach the next one, whichever way it ended.
    pendingLines.clear();
    runMerged = 0;
    return result;
}
