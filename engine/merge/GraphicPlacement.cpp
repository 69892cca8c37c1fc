// Graphic placement of the frame merge (see GraphicPlacement.h).
#include "engine/merge/GraphicPlacement.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

#include "common/FileLayer.h"
#include "engine/datasources/RecordDefinitionModel.h"
#include "engine/fetch/FieldPlaceholders.h"
#include "engine/fetch/LinkDataFetch.h"
#include "engine/merge/DocumentWalkers.h"
#include "engine/merge/ItemRecords.h"
#include "engine/merge/TextPlacement.h"
#include "engine/pages/PageItemEditing.h"
#include "engine/pages/PlaceFile.h"
#include "engine/pages/ItemGeometry.h"
#include "engine/pages/ReusableItems.h"
#include "engine/pages/ReusablePictures.h"
#include "engine/pages/TextFrames.h"
#include "engine/reports/AssetLocation.h"
#include "engine/reports/BarcodeFrames.h"
#include "engine/reports/PreflightAssetList.h"
#include "engine/reports/PreflightClones.h"
#include "engine/run/MergeCommandNames.h"
#include "engine/run/MergeJobState.h"
#include "engine/shell/Alerts.h"
#include "engine/shell/AppPrefs.h"
#include "engine/shell/EngineGlobals.h"
#include "engine/shell/EngineState.h"
#include "engine/shell/TextFiles.h"
#include "engine/tags/LinkRecords.h"
#include "platform/mac/MacMemory.h"
#include "platform/sdk/IAnchoredObject.h"
#include "platform/sdk/IDataBase.h"
#include "platform/sdk/IFrameType.h"
#include "platform/sdk/IHierarchy.h"
#include "platform/sdk/ILink.h"
#include "platform/sdk/IPageItemTypeUtils.h"
#include "platform/sdk/ITextModel.h"
#include "platform/sdk/InterfacePtr.h"
#include "platform/sdk/Utils.h"

namespace {

// Entries of a set of default texts.
constexpr int32 kDefaultNoMatch = 1;
// HandleMissingFrameData picks entry 1 for field status -2 and entry 2 for -1.
constexpr int32 kDefaultBadTag = 2;

// Merge command of output through a driver.
constexpr int32 kMergeOutputThroughDriver = 1;

// The job's error code of a group picture that could not be imported.
constexpr int32 kJobErrorGroupPicture = -1006;

// These are string-table keys, not message texts; TranslatedKey or the alert that receives one
// looks up the wording.
constexpr const char* kMissingFilePromptKey = "0x1B9B00kVXCVMsgStr90Key";
constexpr const char* kMontageErrorPart1Key = "0x1B9B00kVXCVMontageImportErrPart1Key";
constexpr const char* kMontageErrorPart2Key = "0x1B9B00kVXCVMontageImportErrPart2Key";
constexpr const char* kPdfPlaceErrorKey = "0x1B9B00kVXCVPDFPlaceErrorStringKey";
constexpr const char* kFilePlaceErrorKey = "0x1B9E00kVXCVFilePlaceErrorContinuePromptMsgKey";
constexpr const char* kPdfPageImportErrorKey = "0x1B9B00kVXCVPDFPageImportErrorKey";

// One entry for each item uid, kept until ClearPreflightObjectList. The uid is stored without its
// database, so the entries of one document must be cleared before another's are noted.
std::vector<PreflightObjectRec> gPreflightObjects;

// Paths, names and data go through here so that the text is shown as it stands and not looked up
// as a string key.
PMString Untranslatable(const PMString& text)
{
    PMString copy = text;
    copy.SetTranslatable(false);
    return copy;
}

PMString TranslatedKey(const char* key)
{
    PMString text(key);
    text.Translate();
    return text;
}

// A name of the data as a C string in the data's encoding, whole: a name
// past the search's buffers is a missing asset there, never cut to the name
// of another file.
std::string DataNameBytes(const PMString& text, int16 dataIsUTF8)
{
    return dataIsUTF8 == 1 ? text.GetUTF8String() : text.GetPlatformString();
}

// The counterpart of DataNameBytes: the bytes are read in the encoding that dataIsUTF8 names. A
// null pointer or a length of 0 or less gives an empty text.
PMString TextOfBytes(const char* bytes, int32 length, int16 dataIsUTF8)
{
    PMString text;
    if (bytes && length > 0) {
        if (dataIsUTF8 == 1)
            text.SetFromUTF8(bytes, length);
        else
            text.SetXString(bytes, length);
    }
    text.SetTranslatable(false);
    return text;
}

// The extraction record may be null. Type and missing-asset action then read as 0, which the
// callers treat like any other value.
int16 ExtractionType(const graphicPlacementRec& g) { return g.extraction ? g.extraction->type : 0; }
int16 MissingAssetAction(const graphicPlacementRec& g) { return g.extraction ? g.extraction->missingasset : 0; }

bool MayChangeItem(const graphicPlacementRec& g)
{
    // An item is changed only in an open session with placing on, outside a preflight run and when
    // it is not locked. HandleMissingFrameData and FinishGraphicPlacement ask this before they
    // write to or delete a frame.
    return g.sessionOpen && g.placeData && !g.preflightActive && !g.locked;
}

bool IsLineLengthTest(const graphicPlacementRec& g) { return g.sessionKind == kSessionLineLengthTest; }

// The stop flag is the walker's int16: bit 0 asks the walk to end.
void StopWalk(graphicPlacementRec& g)
{
    // The flag is optional, and the OR leaves its other bits as they were.
    if (g.stop)
        *g.stop |= 1;
}

// Any bit that is set counts as stopped, not just bit 0.
bool IsStopped(const graphicPlacementRec& g) { return g.stop && *g.stop != 0; }

bool IsTextFrame(const UIDRef& item)
{
    Utils<IPageItemTypeUtils> types;
    return types && types->IsTextFrame(item);
}

// The frame holds a placed graphic.
bool HoldsGraphic(const UIDRef& item)
{
    Utils<IPageItemTypeUtils> types;
    return types && types->IsGraphicFrame(item);
}

// The frame's kind, or kUnassignedFrame for an item without one.
int32 FrameKindOf(const UIDRef& item)
{
    InterfacePtr<IFrameType> type(item, IID_IFRAMETYPE);
    return type ? int32(type->GetFrameKind()) : int32(IFrameType::kUnassignedFrame);
}

// An item whose kind the placement changed is not merged again in this run.
void NoteFrameKindChange(const UIDRef& item, int32 kindBefore)
{
    UIDList* changed = GetChangedKindItemList();
    // Placement may have replaced or removed the item, so its uid is checked before the kind is
    // read again. A frame that had no kind before is not noted.
    if (!changed || kindBefore == IFrameType::kUnassignedFrame || !item.db || !item.db->IsValidUID(item.uid))
        return;
    if (FrameKindOf(item) != kindBefore && !changed->Contains(item.uid))
        changed->Append(item.uid);
}

int16* PromptFlagOfKind(graphicPlacementRec& g)
{
    // Articles have a prompt flag of their own, and all other types share the picture flag. Either
    // pointer may be null.
    return ExtractionType(g) == kExtractionTypeArticle ? g.articlePromptFlag : g.picturePromptFlag;
}

bool DefaultEntryEnabled(int32 setOffset, int32 entry)
{
    // A set is a row of equal-sized entries whose first byte is the on switch, so entry 2 is read
    // at setOffset plus twice the entry size.
    return GetAppPrefs().GetByte(setOffset + entry * kPrefsDefaultEntrySize) != 0;
}

// A document-building run, in which made 2D bar-code files are linked.
bool IsDocumentBuildingRun(const graphicPlacementRec& g)
{
    if (g.sessionKind == kSessionPrice)
        return true;
    if (g.sessionKind != kSessionMerge)
        return false;
    const int32 command = GetEngineRunState().mergeCommand;
    return command == kMergeBuildDocument || command == kMergeCurrentDocument || command == kMergePreview ||
           command == kMergeTestItem8;
}

// The asset search of the item's definition, with the name in `encoding`.
int16 LocateName(graphicPlacementRec& g, std::string name, int16 encoding, int16 status)
{
    const ddfRec* definition = g.definition;
    const bool searchOn = definition && definition->pictureSearch.enable;
    // With the search off, or without a definition, an empty folder name is passed and not a null
    // pointer.
    const char* searchFolder = searchOn ? definition->pictureSearch.searchPath : "";
    const bool subfolders = definition && definition->pictureSearch.subDirs;
    const bool masterSpread =
        GetAppPrefs().GetByte(kPrefsAssetMayNameMasterSpread) && ExtractionType(g) == kExtractionTypeGroupPicture;
    char path[kAssetPathBufferSize] = {0};
    bool found = false;
    int32 kind = kAssetGenericFile;
    // uint32(-1) stands for no asset and becomes -1 again when it is cast to int32 for the lists.
    uint32 index = uint32(-1);
    // The extra byte is a terminating zero inside the string's size. That is why the length is
    // measured with strlen further down and not taken from size().
    name.resize(name.size() + 1);   // a mutable C string
    status = LocateAssetFile(g.item.db, name.data(), encoding, searchFolder, subfolders, masterSpread, true,
                             g.is2DBarCodeEps != 0, g.preflightActive ? 0 : 1, path, &found, &kind, &g.assetStatus,
                             &index, status);
    // The outcome is stored whether or not a file was found, so nothing of an earlier search of
    // this record stays behind. Callers read assetFound to learn the result.
    g.assetIndex = index;
    g.assetFound = found ? 1 : 0;
    g.assetKind = found ? uint32(kind) : uint32(kAssetGenericFile);
    if (found) {
        g.resolvedAsset.index = int32(index);
        g.resolvedAsset.name = Untranslatable(PMString::FromUTF8(path));
        g.resolvedAsset.file = IDFile(std::string(path));
    } else {
        g.resolvedAsset = resolvedAssetRec();
    }
    // During a preflight run the asset goes to the preflight asset list. The
    // name's encoding is the data's (dataIsUTF8), never the definition's
    // data-access mode.
    return AddPreflightAsset(g.extraction, 1, name.c_str(), int32(std::strlen(name.c_str())),
                             encoding == kAssetNameUTF8 ? 1 : 0, int32(g.assetIndex), nullptr, status);
}

// A text frame gets the mark as its text; another frame keeps its content
// and is recorded under the mark in the reusable-item registry.
void MarkFrame(graphicPlacementRec& g, const PMString& mark)
{
    if (IsTextFrame(g.item))
        SetFrameText(g.item.db, g.item.uid, mark);
    else
        RegisterReusablePicture(g.item.db, g.item.uid, mark, g.pdfPage);
}

// The file name part of the path in lower case.
std::string LowerFileName(const PMString& path)
{
    // The name is lowered byte by byte, for testing the extension and for the prompt:
    // "/Art/Page.PDF" gives "page.pdf". It is not used to open the file.
    std::string name = IDFile(path.GetUTF8String()).GetFileName().GetUTF8String();
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return name;
}

bool EndsWith(const std::string& text, const char* tail)
{
    const size_t n = std::strlen(tail);
    // The size test comes first, because the subtraction would wrap around for a text shorter than
    // the tail.
    return text.size() >= n && text.compare(text.size() - n, n, tail) == 0;
}

int16 PlaceAssetFile(graphicPlacementRec& g, int16 documentRun);

// The extraction record's replacement file for a missing or damaged asset.
uint8 UseMissingAssetReplacement(graphicPlacementRec& g)
{
    // Only action 3 names a replacement. Under other actions the result is assetFound as it
    // stands, so a caller that needs 0 must have it at 0 beforehand.
    if (MissingAssetAction(g) != 3)
        return g.assetFound;
    const char* replacement = g.extraction->missingassetstring;
    if (!replacement[0]) {
        g.dataText = Untranslatable(PMString("???"));
        return g.assetFound;
    }
    g.assetIndex = uint32(-1);
    // The replacement is a path of the record definition: UTF-8.
    LocateName(g, std::string(replacement, strnlen(replacement, sizeof g.extraction->missingassetstring)),
               kAssetNameUTF8, 0);
    NoteCloneUse(g, int32(g.item.uid), int32(g.assetIndex), g.pdfPage, g.cropTo, g.transparentBackground);
    // If the replacement is missing too, its own name becomes the text, so that a later mark names
    // the replacement and not the first file.
    g.dataText = g.assetFound ? g.resolvedAsset.name : Untranslatable(PMString::FromUTF8(replacement));
    return g.assetFound;
}

int16 PlaceArticleFile(graphicPlacementRec& g, const IDFile& file)
{
    // An item replaced by the clone of an earlier placement is done.
    if (CheckPreflightClone(&g.item, file, g.pdfPage, g.cropTo, g.transparentBackground, nullptr) || IsStopped(g))
        return kGraphicPlaced;
    PMString text;
    ReadTextFile(text, file);
    // A file that yields no text counts as damaged, so the frame is not emptied by it.
    if (text.IsEmpty())
        return kGraphicDamaged;
    text.SetTranslatable(false);
    // Placeholders are filled in before the two ways part, so plain text and imported text both
    // carry the record's values.
    ExpandFieldPlaceholders(text, g.recordUsed, 1, nullptr, nullptr);
    if (g.extraction->articleImportFilter == 0) {
        SetFrameText(g.item.db, g.item.uid, text);
        return kGraphicPlaced;
    }
    const UIDRef story = GetTextModelOfFrame(g.item.db, g.item.uid, 0, nullptr);
    if (!story.db)
        return kGraphicDamaged;
    InterfacePtr<ITextModel> model(story, IID_ITEXTMODEL);
    if (!model)
        return kGraphicDamaged;
    // The whole story is replaced through the article's import kind.
    int32 start = 0;
    int16 placed = 0;
    int32 placedLength = 0;
    int32 kindUsed = 0;
    // The story's final return is counted by TotalLength but must stay. A story of 11 characters
    // has 10 replaced, and an empty one of length 1 has none.
    const int32 result = PlaceTextByKind(model, &start, model->TotalLength() - 1, text, g.dataIsUTF8, 1, &placed,
                                         &placedLength, g.extraction->articleImportFilter, &kindUsed, 1);
    // Both signs are needed: no error, and text reported as placed.
    return result == 0 && placed ? kGraphicPlaced : kGraphicDamaged;
}

// The result of PlaceFileInFrame as a placement result: the import could not
// be made at all, or the host refused it, is a file that could not be placed;
// placed but not fitted is placed.
int16 PlacementResultOf(int16 placed)
{
    switch (placed) {
    case kPlaceFileDone:
    case kPlaceFileNotFitted:
        return kGraphicPlaced;
    case kPlaceFileOtherPDFPage:
        return kGraphicPdfPageFailed;
    default:
        return kGraphicDamaged;
    }
}

int16 PlaceFileIntoItem(graphicPlacementRec& g, const IDFile& file, int16 documentRun)
{
    // The call takes a list, but nothing here reads it afterwards.
    UIDList scratch(g.item.db);
    const UID frame = g.item.uid;
    // documentRun (a 2D bar-code file made for the item) asks for the link to
    // be brought up to date, as every placement here does.
    (void)documentRun;
    return PlacementResultOf(PlaceFileInFrame(g.item.db, file, &frame, nullptr, scratch, 0, 1, 0, 0,
                                              g.picturePosition, 1, g.pdfPage, g.cropTo, g.transparentBackground,
                                              g.hAlign, g.vAlign));
}

int16 PlaceGroupPicture(graphicPlacementRec& g, const IDFile& file)
{
    // An item replaced by the clone of an earlier placement takes its count.
    int32 added = 0;
    // The check may put the clone in place of g.item, so the key below is given to the item as it
    // is after the call.
    if (CheckPreflightClone(&g.item, file, g.pdfPage, g.cropTo, g.transparentBackground, &added)) {
        // The clone was made for no record in particular: its links are
        // this record's only from here on, as a placement's would be.
        GiveGroupPictureKey(g.item.db, g.item.uid, GroupPictureOfClone(g.item.uid), g.linkName);
    } else {
        // A stopped walk reports placed, which makes FinishGraphicPlacement return at once with no
        // prompt and no mark.
        if (IsStopped(g))
            return kGraphicPlaced;
        dbLinkRec values;
        // Only three values are filled in below, so the rest of the record must be zero and not
        // stack garbage.
        std::memset(&values, 0, sizeof values);
        values.groupPictureValues[0] = g.extraction->pictureBoxAction;
        values.groupPictureValues[1] = g.extraction->addPicBoxToGroup;
        values.groupPictureValues[2] = g.extraction->importPosition;
        // A master spread is passed as a source path, and other kinds of asset as source 1.
        const int16 source = g.assetKind == uint32(kAssetMasterSpread) ? kMontageSourcePath : int16(1);
        if (PlaceMontageViaModule(g.item.db, g.item.uid, source, file, g.dataText, 0, 0, g.linkName, &added,
                                  &values, nullptr) != 0) {
            PMString text = TranslatedKey(kMontageErrorPart1Key);
            text.Append(file.GetFileName());
            text.Append(TranslatedKey(kMontageErrorPart2Key));
            text.SetTranslatable(false);
            ShowErrorString(text);
            // This result has its own treatment in FinishGraphicPlacement: the walk stops and the
            // job gets an error code, since the message was already shown here.
            return kGraphicGroupFailed;
        }
    }
    // The walk steps over what the group picture brought.
    if (g.itemCount)
        *g.itemCount += added;
    // Items brought in under import position 1 are also counted in the walk's own state, in
    // addition to the caller's item count.
    if (g.extraction->importPosition == 1)
        GetWalkRunState().insertedChildCount += added;
    return kGraphicPlaced;
}

int16 PlaceAssetFile(graphicPlacementRec& g, int16 documentRun)
{
    // dataText must hold the full path by now. LocateFrameAsset, UseMissingAssetReplacement and
    // UseChosenAssetFile each put it there.
    const IDFile file(g.dataText.GetUTF8String());
    const int16 type = ExtractionType(g);
    // The kind has to be read before placing, because NoteFrameKindChange compares it with the
    // kind found afterwards.
    const int32 kindBefore = FrameKindOf(g.item);
    int16 result = kGraphicPlaced;
    // An article whose import filter is kArticleAsPicture skips this branch and is placed like a
    // picture.
    if (type == kExtractionTypeArticle && g.extraction->articleImportFilter != kArticleAsPicture) {
        result = PlaceArticleFile(g, file);
    } else if (GetReuseRunSettings().reuseAnalysis && !HasOwnedItemParent(g.item) &&
               type != kExtractionTypeGroupPicture) {
        uint32 index = 0;
        // When an equal placement is already registered, the frame only gets that entry's index
        // and the file is not imported again.
        if (FindReusableItem(g.item.db, g.item.uid, file, g.picturePosition, &index, g.pdfPage)) {
            SetItemReuseInfo(g.item.db, g.item.uid, int32(index), 0);
        } else {
            result = PlaceFileIntoItem(g, file, documentRun);
            bool16 flag = 0;
            // The frame is registered for reuse only if the file was placed and the frame now
            // holds a graphic, so a failed import does not become the model for later frames.
            if (result == kGraphicPlaced && HoldsGraphic(g.item) &&
                (GetFrameContentInfo(g.item.db, g.item.uid, &flag) == 0 || flag == 1)) {
                const int32 entry =
                    RegisterReusableItemFile(g.item.db, g.item.uid, file, g.picturePosition, g.pdfPage);
                // The last argument is 1 for the frame whose file was really placed and 0 above
                // for one that refers to an earlier entry. A negative entry means that nothing was
                // registered.
                if (entry >= 0)
                    SetItemReuseInfo(g.item.db, g.item.uid, entry, 1);
            }
        }
    } else if (type == kExtractionTypeGroupPicture) {
        result = PlaceGroupPicture(g, file);
    } else {
        if (CheckPreflightClone(&g.item, file, g.pdfPage, g.cropTo, g.transparentBackground, nullptr))
            result = kGraphicPlaced;
        else if (IsStopped(g))
            return kGraphicPlaced;
        else
            result = PlaceFileIntoItem(g, file, documentRun);
        NoteFrameKindChange(g.item, kindBefore);
    }
    // Links are given the new key only after a successful placement.
    if (result != kGraphicPlaced)
        return result;
    // An article's links take linkName (its smart tags, once converted by
    // ConvertSmartTagsInFrame, before this).
    if (type == kExtractionTypeArticle && g.linkName[0] != 0)
        ChangeKeysInFrame(g.item.db, g.item.uid, g.linkName);
    return kGraphicPlaced;
}

int16 PlaceFrameAsset(graphicPlacementRec& g, bool canPlace, bool preflight, bool mayPrompt, int16 documentRun)
{
    if (preflight) {
        // A preflight run places nothing, so the text goes back to the name of the file the frame
        // holds now.
        g.dataText = g.placedFileName;
        if (canPlace && !g.assetFound) {
            // The replacement is still looked up, because that search enters it in the preflight
            // lists. The result stays missing even when the replacement exists, since the asset
            // named by the data was not found.
            UseMissingAssetReplacement(g);
            return kGraphicMissing;
        }
        return kGraphicPlaced;
    }
    // A frame that may not be changed keeps its content and counts as placed, so no mark or prompt
    // follows.
    if (!canPlace) {
        g.dataText = g.placedFileName;
        return kGraphicPlaced;
    }
    if (!g.assetFound && !CanShowAlerts())
        return kGraphicMissing;
    if (g.assetFound)
        return PlaceAssetFile(g, documentRun);
    if (!mayPrompt)
        return UseMissingAssetReplacement(g) ? PlaceAssetFile(g, documentRun) : kGraphicMissing;
    // Text that is only a default filling is not worth a question to the user, so it counts as
    // missing at once unless the preference says otherwise.
    if (!GetAppPrefs().GetByte(kPrefsKeepNoMatchStatus) && IsDefaultFillText(g.dataText))
        return kGraphicMissing;
    const PMString message = TranslatedKey(kMissingFilePromptKey);
    const int16 answer = AskMissingFileAction(message, g.dataText, g.extraction ? g.extraction->name : nullptr,
                                              &g.resolvedAsset.name, g.resolvedAsset.index);
    // The chosen file is read only after the question has been answered, as the answer decides
    // whether there is one.
    return ActOnMissingFileAnswer(g, answer, GetChosenAssetFile());
}

void FinishGraphicPlacement(graphicPlacementRec& g, int16 promptOn, int16 documentRun)
{
    if (g.placementResult == kGraphicPlaced)
        return;
    if (g.placementResult == kGraphicGroupFailed) {
        StopWalk(g);
        SetJobErrorCode(kJobErrorGroupPicture);
        return;
    }
    if (g.sessionKind == kSessionMerge && GetEngineRunState().mergeCommand == kMergeOutputThroughDriver &&
        IsPassThroughImage(g.item.db, g.item.uid))
        TogglePassThroughImage(g.item.db, g.item.uid);

    const appPrefsRec& prefs = GetAppPrefs();
    if (g.placementResult == kGraphicDamaged) {
        // The user is asked only outside module-driven runs, with the preference on and the prompt
        // flag still set when this item's placement began.
        if (!IsModuleDrivenRun() && prefs.GetByte(kPrefsPromptForMissingFiles) && promptOn) {
            const PMString name = Untranslatable(PMString::FromUTF8(LowerFileName(g.dataText)));
            // The extension picks the wording of the question; the name was lowered first, so
            // ".PDF" and ".pdf" get the same one.
            const char* key = EndsWith(name.GetUTF8String(), ".pdf") ? kPdfPlaceErrorKey : kFilePlaceErrorKey;
            const int16 answer = AskContinueAbortNoPrompt(key, &name);
            if (answer == kPromptAbort) {
                StopWalk(g);
                return;
            }
            if (answer == kPromptNoPrompt && g.picturePromptFlag)
                *g.picturePromptFlag = 0;
            // The chosen file gets one attempt. If it fails as well, its result replaces the old
            // one and the steps below go on with that.
            if (answer == kPromptChooseFile && !GetChosenAssetFile().IsEmpty()) {
                g.dataText = Untranslatable(GetChosenAssetFile());
                g.placementResult = PlaceAssetFile(g, documentRun);
            }
            if (g.placementResult == kGraphicPlaced)
                return;
        }
        if (MissingAssetAction(g) == 3) {
            g.assetFound = 0;
            if (UseMissingAssetReplacement(g)) {
                g.placementResult = PlaceAssetFile(g, documentRun);
                if (g.placementResult == kGraphicPlaced)
                    return;
            }
        }
    }

    if (!MayChangeItem(g))
        return;
    // The preference governs missing assets only. A damaged file or a PDF page that could not be
    // imported is dealt with even when it is off.
    if (!prefs.GetByte(kPrefsMarkMissingAssets) && g.placementResult != kGraphicDamaged &&
        g.placementResult != kGraphicPdfPageFailed)
        return;
    const int16 action = MissingAssetAction(g);
    // Actions 0 and 3 mark the frame, 2 deletes it and any other leaves it alone. A failed PDF
    // page is marked under every action, so action 2 does not delete the frame then.
    if (action == 0 || action == 3 || g.placementResult == kGraphicPdfPageFailed) {
        PMString mark;
        if (g.placementResult == kGraphicPdfPageFailed) {
            mark = TranslatedKey(kPdfPageImportErrorKey);
            PMString page;
            page.AsNumber(g.pdfPage);
            // The page number fills the message's first parameter and the file the second.
            ReplaceParams(mark, &page, &g.dataText);
        } else {
            // A missing "logo.eps" gives "<MISSING!> logo.eps".
            mark = PMString(g.placementResult == kGraphicDamaged ? "<DAMAGED!> " : "<MISSING!> ");
            mark.Append(g.dataText);
        }
        mark.SetTranslatable(false);
        MarkFrame(g, mark);
    } else if (action == 2) {
        DeletePageItem(g.item.db, g.item.uid);
    }
}

void HandleMissingFrameData(graphicPlacementRec& g)
{
    // No data under action 1 clears placeData (the frame keeps its content),
    // yet may still bring back the frame's preflight clone.
    const bool restore = g.fieldStatus == -3 && g.extraction && g.extraction->nodata == 1;
    // These are the conditions of MayChangeItem without placeData, which is already cleared in
    // this case and would otherwise block the restoring.
    if (restore && g.sessionOpen && !g.preflightActive && !g.locked) {
        g.dataText = g.placedFileName;
        RestorePreflightClone(g.item);
        return;
    }
    if (!MayChangeItem(g)) {
        g.dataText = g.placedFileName;
        return;
    }
    const PMString text = g.dataText;
    const bool textFrame = IsTextFrame(g.item);
    switch (g.fieldStatus) {
    case -3:
        if (!g.extraction)
            return;
        switch (g.extraction->nodata) {
        // Codes 2, 4, 5 and 6 all delete the frame. They can differ only in the spaces around a
        // deleted anchor, for which the code is passed on.
        case 2:
        case 4:
        case 5:
        case 6:
            DeleteFrameForNoData(g);
            break;
        // Code 3 arrives here only with empty text, because LocateFrameAsset turns code 3 with
        // text into an ordinary file name.
        case 0:
        case 3:
            // Empty text is written even to a frame that is not a text frame; other text is only
            // registered for such a frame.
            if (textFrame || text.IsEmpty())
                SetFrameText(g.item.db, g.item.uid, text);
            else
                RegisterReusablePicture(g.item.db, g.item.uid, text, g.pdfPage);
            break;
        default:
            break;
        }
        return;
    case -2:
    case -1: {
        // Pictures and texts have separate sets of defaults. If the entry for this status is off
        // in the frame's set, the frame keeps its content.
        const int32 entry = g.fieldStatus == -2 ? kDefaultNoMatch : kDefaultBadTag;
        if (!textFrame && DefaultEntryEnabled(kPrefsPictureDefaults, entry))
            RegisterReusablePicture(g.item.db, g.item.uid, text, g.pdfPage);
        else if (textFrame && DefaultEntryEnabled(kPrefsTextDefaults, entry))
            SetFrameText(g.item.db, g.item.uid, text);
        return;
    }
    default:
        return;
    }
}

}  // namespace

// A 2D bar-code frame gets an EPS file made of its data, which the data then
// names (is2DBarCodeEps). No file is made in a preflight run.
static int16 Make2DBarCodeEPS(graphicPlacementRec& g)
{
    constexpr int32 kMergePreflightCommand = 0x20006;
    const int16 makeFile = GetEngineRunState().mergeCommand != kMergePreflightCommand ? 1 : 0;
    const int32 documentFlag =
        IsDocumentBuildingRun(g) && g.sessionOpen && g.placeData && !g.preflightActive && !g.locked ? 1 : 0;
    // The data is lent: the request works on a copy.
    Ptr block = NewPtr(Size(g.dataLength > 0 ? g.dataLength : 0) + 1);
    if (!block)
        return memFullErr;
    if (g.data && g.dataLength > 0)
        std::memcpy(block, g.data, size_t(g.dataLength));
    block[g.dataLength > 0 ? g.dataLength : 0] = 0;
    int32 length = g.dataLength > 0 ? g.dataLength : 0;
    bool made = false;
    // Block and length are passed by address, so both must be read again after the call and not
    // assumed to be what was passed in.
    const int16 status =
        Make2DBarCodeEPSForFrame(g.item.db, g.item.uid, makeFile, documentFlag, &block, &length, &made, nullptr, 0);
    g.is2DBarCodeEps = made ? 1 : 0;
    if (made && makeFile) {
        // The record keeps its own copy, since the block is freed below. g.data then points into
        // madeData, so it holds only while madeData is unchanged, and a copy of the record would
        // still point into the first one.
        g.madeData.assign(block ? block : "", block ? size_t(length) : 0);
        g.data = g.madeData.c_str();
        g.dataLength = int32(g.madeData.size());
        // The data is now the name of the made file in UTF-8, whatever encoding the field's data
        // had.
        g.dataIsUTF8 = 1;
    }
    if (block)
        DisposePtr(block);
    return status;
}

// ---- The two steps -------------------------------------------------------------

int16 LocateFrameAsset(graphicPlacementRec& g, int16 status)
{
    // The first of two steps: it finds the asset and fills in the fields that PlaceFrameGraphic
    // uses. An error passed in, or a line-length test, leaves the record as it is.
    if (status != 0 || IsLineLengthTest(g))
        return status;
    if (GetAppPrefs().GetByte(kPrefs2DBarCodes)) {
        // This comes before the text is read, because it may replace the data with the name of the
        // made EPS file.
        status = Make2DBarCodeEPS(g);
        if (status != 0)
            return status;
    }
    g.dataText = TextOfBytes(g.data, g.dataLength, g.dataIsUTF8);
    g.picturePosition = g.extraction ? g.extraction->picturePosition : int16(0);
    g.hAlign = g.extraction ? g.extraction->hAlign : int16(0);
    g.vAlign = g.extraction ? g.extraction->vAlign : int16(0);

    // A page chosen by the item's rules wins over the frame's stored page.
    const int32 rulesPage = g.pdfPage;
    GetPlacedPdfOptions(g.item.db, g.item.uid, &g.pdfPage, &g.cropTo, &g.transparentBackground, nullptr);
    if (rulesPage != -1)
        g.pdfPage = rulesPage;

    if (g.fieldStatus != 0) {
        // Under no-data code 3 a text that is present serves as the file name, so the status is
        // cleared and the search goes on.
        if (g.fieldStatus == -3 && g.extraction && g.extraction->nodata == 3 && !g.dataText.IsEmpty()) {
            g.fieldStatus = 0;
        } else {
            // An item without data is still noted, with asset index -1, so that a preflight run
            // knows of it.
            NoteCloneUse(g, int32(g.item.uid), -1, 0, 0, 1);
            return status;
        }
    }
    const int16 encoding = g.dataIsUTF8 == 1 ? kAssetNameUTF8 : kAssetNamePlatform;
    status = LocateName(g, DataNameBytes(g.dataText, g.dataIsUTF8), encoding, status);
    // Must follow LocateName, which sets the asset index being noted.
    NoteCloneUse(g, int32(g.item.uid), int32(g.assetIndex), g.pdfPage, g.cropTo, g.transparentBackground);
    // If nothing was found, the text keeps the name from the data, which the prompt and the mark
    // then show.
    if (g.assetFound)
        g.dataText = g.resolvedAsset.name;
    return status;
}

int16 PlaceFrameGraphic(graphicPlacementRec& g, int16 status)
{
    if (status != 0 || IsLineLengthTest(g))
        return status;
    // This also supplies placedFileName, which the steps below fall back on when the frame keeps
    // its content. A result of 0 means that the item cannot be read as a page item.
    if (GetPlacedFileName(g) == 0)
        return status;
    if (g.fieldStatus != 0) {
        HandleMissingFrameData(g);
        // The frame has been dealt with, so the result is set to placed and no missing-asset mark
        // follows.
        g.placementResult = kGraphicPlaced;
        return status;
    }
    const int16* flag = PromptFlagOfKind(g);
    // A copy taken before placing: an answer that clears the flag takes effect from the next item
    // on. Without a flag, prompts are on.
    const int16 promptOn = flag ? *flag : int16(1);
    const int16 documentRun = g.is2DBarCodeEps && IsDocumentBuildingRun(g) ? 1 : 0;
    // Preflight is left out here, unlike in MayChangeItem, because PlaceFrameAsset treats it as a
    // case of its own and still needs to know whether placing would be allowed.
    const bool canPlace = g.sessionOpen && g.placeData && !g.locked;
    const bool mayPrompt = GetAppPrefs().GetByte(kPrefsPromptForMissingFiles) && promptOn && CanShowAlerts();
    g.placementResult = PlaceFrameAsset(g, canPlace, g.preflightActive != 0, mayPrompt, documentRun);
    FinishGraphicPlacement(g, promptOn, documentRun);
    return status;
}

// ---- Parts ---------------------------------------------------------------------

int16 GetPlacedFileName(graphicPlacementRec& g)
{
    g.placedFileName = Untranslatable(PMString());
    IDataBase* db = g.item.db;
    if (!db)
        return 0;
    InterfacePtr<IHierarchy> hierarchy(g.item, IID_IHIERARCHY);
    if (!hierarchy)
        return 0;
    // An empty frame is a valid answer: the result is 1 and the name stays empty.
    if (hierarchy->GetChildCount() == 0)
        return 1;
    InterfacePtr<ILinkManager> links(db, db->GetRootUID(), IID_ILINKMANAGER);
    if (!links)
        return 1;
    UIDList found(db);
    // The link belongs to the graphic inside the frame, not to the frame, so the first child is
    // asked; of several links the first is used.
    links->QueryLinksByObjectUID(hierarchy->GetChildUID(0), &found);
    if (found.IsEmpty())
        return 1;
    InterfacePtr<ILink> link(found.GetRef(0), IID_ILINK);
    // A link that cannot be opened gives an invalid uid, which leaves the resource null and the
    // name empty.
    InterfacePtr<ILinkResource> resource(db, link ? link->GetResource() : kInvalidUID, IID_ILINKRESOURCE);
    if (resource)
        g.placedFileName = Untranslatable(resource->GetLongName());
    return 1;
}

int16 ActOnMissingFileAnswer(graphicPlacementRec& g, int16 answer, const PMString& chosenFile)
{
    const int16 documentRun = g.is2DBarCodeEps && IsDocumentBuildingRun(g) ? 1 : 0;
    switch (answer) {
    case kPromptAbort:
        StopWalk(g);
        // Reported as placed so that the item gets no mark or second question while the walk is
        // ending.
        return kGraphicPlaced;
    case kPromptNoPrompt:
        // Turns off later questions for this kind of item only; this item still goes on to the
        // replacement below.
        if (int16* flag = PromptFlagOfKind(g))
            *flag = 0;
        break;
    case kPromptChooseFile:
        // A chooser that was cancelled leaves the asset missing.
        if (chosenFile.IsEmpty())
            break;
        UseChosenAssetFile(g, chosenFile);
        return PlaceAssetFile(g, documentRun);
    default:
        // Continue, or no answer at all (no one to ask on a server).
        break;
    }
    return UseMissingAssetReplacement(g) ? PlaceAssetFile(g, documentRun) : kGraphicMissing;
}

void UseChosenAssetFile(graphicPlacementRec& g, const PMString& chosenFile)
{
    // The missing name must be taken before dataText is overwritten, since both the kind and the
    // registration below need it.
    const std::string missing = DataNameBytes(g.dataText, g.dataIsUTF8);
    g.dataText = Untranslatable(chosenFile);

    // The kind follows the missing name, whatever the chosen file is called.
    char folder[kPathBufferSize] = {0};
    char name[kPathBufferSize] = {0};
    // The copy is cut to fit the fixed path buffers. The registration below still gets the whole
    // name.
    const std::string missingPath = missing.substr(0, size_t(kPathBufferSize - 1));
    CStrSplitPath(missingPath.c_str(), folder, name, 0);
    char extension[kPathBufferSize] = {0};
    // If the split leaves no file name, the whole path is examined for an extension.
    GetFileExtension(name[0] ? name : missingPath.c_str(), extension);
    std::string ext(extension);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    // If "Cover.INDD" is missing and "new.pdf" is chosen, the asset is still a layout file.
    g.assetKind = (ext == ".indd" || ext == ".mt") ? uint32(kAssetLayoutFile) : uint32(kAssetGenericFile);

    const std::string chosen = chosenFile.GetUTF8String();
    uint32 index = uint32(-1);
    RegisterAssetText(missing.c_str(), chosen.c_str(), g.dataIsUTF8 == 1 ? kAssetNameUTF8 : kAssetNamePlatform,
                      int32(g.assetKind), nullptr, &index);
    g.assetIndex = index;
    g.assetFound = 1;
}

void DeleteFrameForNoData(graphicPlacementRec& g)
{
    // Where the frame is anchored must be read before it goes.
    UIDRef holdingFrame;
    int32 anchorIndex = -1;
    Utils<IAnchoredObjectUtils> anchors;
    const int16 anchored = anchors && anchors->GetAnchor(g.item, &holdingFrame, &anchorIndex) ? 1 : 0;
    DeletePageItem(g.item.db, g.item.uid);
    // This runs for frames that were not anchored as well, with anchored 0 and an index of -1.
    RemoveSpacesAroundDeletedAnchor(anchored, g.extraction ? g.extraction->nodata : int16(0), holdingFrame.db,
                                    holdingFrame.uid, anchorIndex);
}

// ---- Preflight object list -----------------------------------------------------------

std::vector<PreflightObjectRec>& GetPreflightObjectList() { return gPreflightObjects; }

void ClearPreflightObjectList() { gPreflightObjects.clear(); }

// Counts how often an item would show the same asset in the same way. Asset 7 on page 1 noted
// twice for item 40 gives one clone record with useCount 2; page 2 of it adds a second record to
// the same item.
void NoteCloneUse(const graphicPlacementRec& g, int32 uid, int32 assetIndex, int32 page, int32 cropTo,
                  int16 transparentBackground)
{
    if (!g.preflightActive)
        return;
    CloneRec use;
    use.index = assetIndex;
    use.useCount = 1;
    use.page = page;
    use.cropTo = cropTo;
    use.transparentBackground = transparentBackground;
    for (PreflightObjectRec& object : gPreflightObjects) {
        if (object.uid != uid)
            continue;
        for (CloneRec& clone : object.clones) {
            // All four values must agree, because a clone made with another page, crop or
            // transparency cannot stand in for this one.
            if (clone.index == assetIndex && clone.page == page && clone.cropTo == cropTo &&
                clone.transparentBackground == transparentBackground) {
                ++clone.useCount;
                return;
            }
        }
        object.clones.push_back(use);
        // An item has only one entry, so the search ends at the first with its uid.
        return;
    }
    gPreflightObjects.push_back(PreflightObjectRec{uid, 0, {use}});
}
