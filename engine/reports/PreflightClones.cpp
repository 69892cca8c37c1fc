// Preflight clones and their geometry (see PreflightClones.h).
#include "engine/reports/PreflightClones.h"

#include <cmath>
#include <string>

#include "engine/datasources/RecordDefinitionModel.h"
#include "engine/merge/GraphicPlacement.h"
#include "engine/merge/ItemRecords.h"
#include "engine/merge/TextPlacement.h"
#include "engine/pages/ItemGeometry.h"
#include "engine/pages/PageItemEditing.h"
#include "engine/pages/PageLocation.h"
#include "engine/pages/PagePreparation.h"
#include "engine/pages/PlaceFile.h"
#include "engine/pages/ReusablePictures.h"
#include "engine/pages/TextFrames.h"
#include "engine/reports/PreflightResults.h"
#include "engine/requests/LinkQueries.h"
#include "engine/requests/SessionErrors.h"
#include "engine/run/MergeJobState.h"
#include "engine/run/RecordSequence.h"
#include "engine/shell/Alerts.h"
#include "engine/shell/AppPrefs.h"
#include "engine/shell/EngineGlobals.h"
#include "engine/shell/ProductMode.h"
#include "engine/tags/KeyedBlob.h"
#include "platform/sdk/CmdUtils.h"
#include "platform/sdk/IDFile.h"
#include "platform/sdk/IDataBase.h"
#include "platform/sdk/IDocument.h"
#include "platform/sdk/IHierarchy.h"
#include "platform/sdk/ILayerUtils.h"
#include "platform/sdk/IPageItemTypeUtils.h"
#include "platform/sdk/IPageList.h"
#include "platform/sdk/IPathGeometry.h"
#include "platform/sdk/ISpreadLayer.h"
#include "platform/sdk/ITextAttributes.h"
#include "platform/sdk/IUIDData.h"
#include "platform/sdk/InterfacePtr.h"
#include "platform/sdk/TransformUtils.h"
#include "platform/sdk/Utils.h"

namespace {

// The host's second page-item test: a placed graphic, which is never ungrouped.
bool IsPlacedGraphicItem(IDataBase* db, UID item)
{
    Utils<IPageItemTypeUtils> types;
    return types && types->IsGraphic(UIDRef(db, item));
}

constexpr PMReal kSameValue = 1e-8;
constexpr int32 kCloneSessionError = 5;
constexpr const char* kCloneErrorKey = "0x1B9D00kVXCVPreflightInfoCloneErrorContinueKey";

bool Near(PMReal a, PMReal b) { return std::fabs(a - b) < kSameValue; }

PreflightAssetRecord* AssetAt(int32 index)
{
    std::vector<PreflightAssetRecord>& assets = GetPreflightAssetTable();
    return index >= 0 && size_t(index) < assets.size() ? &assets[size_t(index)] : nullptr;
}

void RemoveLinkRecord(IDataBase* db, UID item)
{
    SetBlobItem(db, item, kBlobStorePageItem, kBlobLinkRecord, nullptr, 0, GetCurrentProductMode());
}

// The second item of a group-picture placement is ungrouped later when it
// carries links, is no placed graphic and is not selected.
bool UngroupLater(IDataBase* db, UID second)
{
    uint8 links = 0;
    const UIDRef ref(db, second);
    DocumentHasLinks(&ref, &links);
    return links != 0 && !IsPlacedGraphicItem(db, second) && !ListContainsUID(db, second);
}

void TakeClone(PreflightObjectEntry& entry, IDataBase* db, uint32 clone, uint32 second)
{
    if (entry.clones.empty())
        entry.clones.emplace_back();
    entry.clones[0] = {clone, second};
    if (second != 0) {
        entry.hasSecondItem = 1;
        entry.ungroupSecondItem = UngroupLater(db, UID(second)) ? 1 : 0;
    }
}

// Moves the item's outline by (dx, dy) in spread coordinates. A frame's
// outline goes through the host's path-geometry command and its content stays
// where it is: a parked clone keeps its picture over its frame, cropped away,
// until its outline comes back. A group (a group picture's items) has no
// outline of its own and moves whole.
int16 MoveOutline(IDataBase* db, UID item, PMReal dx, PMReal dy)
{
    if (db->GetClass(item) != kSplineItemBoss) {
        PMRect bounds;
        if (!GetItemBoundsInSpread(db, item, &bounds))
            return 1;
        const PMRect moved(bounds.left + dx, bounds.top + dy, bounds.right + dx, bounds.bottom + dy);
        return SetItemBoundsInSpread(db, item, moved) ? 0 : 1;
    }
    InterfacePtr<IPathGeometry> outline(db, item, IID_IPATHGEOMETRY);
    InterfacePtr<ICommand> command(CmdUtils::CreateCommand(kSetPathGeometryCmdBoss));
    InterfacePtr<IPathGeometry> paths(command, IID_IPATHGEOMETRY);
    if (!outline || !paths)
        return 1;
    // The offset in the item's own coordinates.
    const PMMatrix toInner = InnerToSpreadMatrix(UIDRef(db, item)).Inverse();
    const PMPoint origin = toInner.Transform(PMPoint{0, 0});
    const PMPoint shifted = toInner.Transform(PMPoint{dx, dy});
    PMPathList moved = outline->GetPaths();
    for (PMPath& path : moved)
        for (PMPoint& p : path.points)
            p = PMPoint{p.x + shifted.x - origin.x, p.y + shifted.y - origin.y};
    paths->SetPaths(moved);
    command->SetItemList(UIDList(UIDRef(db, item)));
    return CmdUtils::ProcessCommand(command) == kSuccess ? 0 : 1;
}

// Moves what a frame holds (its picture or text column) by (dx, dy), its
// outline staying.
void MoveContent(IDataBase* db, UID frame, PMReal dx, PMReal dy)
{
    InterfacePtr<IHierarchy> tree(db, frame, IID_IHIERARCHY);
    for (int32 k = 0; tree && k < tree->GetChildCount(); ++k) {
        const UID child = tree->GetChildUID(k);
        PMRect bounds;
        if (GetItemBoundsInSpread(db, child, &bounds))
            SetItemBoundsInSpread(db, child,
                                  PMRect(bounds.left + dx, bounds.top + dy, bounds.right + dx, bounds.bottom + dy));
    }
}

// The copy of an inline or anchored frame lies free on the page until it
// takes the frame's anchor, where the text sets its place: it waits left of
// the page whole, picture and all, so that it shows on no page it was not
// swapped onto and comes into the text as it was made.
void ParkCopyOfAnchoredItem(IDataBase* db, UID copy)
{
    PMRect item, owner;
    const UID ownerUID = GetItemPageUID(db, copy);
    if (!GetItemBoundsInSpread(db, copy, &item) || ownerUID == kInvalidUID ||
        !GetItemBoundsInSpread(db, ownerUID, &owner))
        return;
    const PMReal dx = owner.left - item.Width() - item.left;
    SetItemBoundsInSpread(db, copy, PMRect(item.left + dx, item.top, item.right + dx, item.bottom));
}

void SessionRange(int32* first, int32* last)
{
    const recordRangeSettings& range = GetRecordRangeSettings();
    *first = range.first;
    *last = range.last;
    if (range.allRecords || *first <= 0) {
        *first = 1;
        *last = GetMergeJob().recordCount;
    }
}

// Answers whether to go on after a failed clone (yes when alerts are off).
bool ContinueAfterCloneError(const PMString& assetPath)
{
    AddSessionError(kCloneSessionError);
    if (!CanShowAlerts())
        return true;
    PMString text(kCloneErrorKey);
    text.Translate();
    std::string s = text.GetUTF8String();
    if (const size_t at = s.find("^0"); at != std::string::npos)
        s.replace(at, 2, assetPath.GetUTF8String());
    return AskString(PMString::FromUTF8(s), true, 0);
}

}  // namespace

bool SameItemGeometry(IDataBase* db1, UID item1, IDataBase* db2, UID item2)
{
    ClassID c1 = kInvalidClass, c2 = kInvalidClass;
    PMReal r1 = 0, s1 = 0, a1 = 0, b1 = 0, r2 = 0, s2 = 0, a2 = 0, b2 = 0;
    if (!GetItemGeometry(db1, item1, &c1, nullptr, &r1, &s1, &a1, &b1) ||
        !GetItemGeometry(db2, item2, &c2, nullptr, &r2, &s2, &a2, &b2))
        return false;
    return c1 == c2 && Near(r1, r2) && Near(s1, s2) && Near(a1, a2) && Near(b1, b2);
}

bool SameContentGeometry(IDataBase* db1, UID frame1, IDataBase* db2, UID frame2)
{
    struct Content {
        bool has = false;
        ClassID cls = kInvalidClass;
        PMRect bounds;
        PMReal r = 0, s = 0, a = 0, b = 0;
    } one, two;
    const auto read = [](IDataBase* db, UID frame, Content& c) {
        PMRect frameBounds;
        GetItemBoundsInSpread(db, frame, &frameBounds);
        c.has = GetFrameContentGeometry(db, frame, &c.cls, frameBounds, &c.bounds, &c.r, &c.s, &c.a, &c.b);
    };
    read(db1, frame1, one);
    read(db2, frame2, two);
    if (!one.has && !two.has)
        return true;
    return one.cls == two.cls && Near(one.r, two.r) && Near(one.s, two.s) && Near(one.a, two.a) &&
           Near(one.b, two.b) && Near(one.bounds.left, two.bounds.left) && Near(one.bounds.top, two.bounds.top);
}

bool PlacementMatches(IDataBase* db, uint32 frameUID, int32 page, int32 cropTo, int16 transparentBackground,
                      int32 assetIndex, int32 objectIndex)
{
    const PreflightAssetRecord* asset = AssetAt(assetIndex);
    if (!asset || objectIndex < 0 || size_t(objectIndex) >= asset->objects.size())
        return false;
    const PreflightObjectEntry& entry = asset->objects[size_t(objectIndex)];
    if (!GetAppPrefs().GetByte(kPrefsSharePreflightClones) || entry.page != page || entry.cropTo != cropTo ||
        entry.transparentBackground != transparentBackground)
        return false;
    if (!SameItemGeometry(db, UID(frameUID), db, UID(entry.uid)))
        return false;
    extractionRec* mine = nullptr;
    extractionRec* theirs = nullptr;
    if (GetFrameExtractionRecord(UIDRef(db, UID(frameUID)), &mine, nullptr) != 0 ||
        GetFrameExtractionRecord(UIDRef(db, UID(entry.uid)), &theirs, nullptr) != 0)
        return false;
    if (mine->picturePosition != theirs->picturePosition)
        return false;
    return mine->picturePosition != kFitNone || SameContentGeometry(db, UID(frameUID), db, UID(entry.uid));
}

int16 CreatePreflightClone(IDataBase* db, uint32 frameUID, int32 assetIndex, int32 page, int32 cropTo,
                           int16 transparentBackground, uint32* cloneUID, uint32* secondUID)
{
    *cloneUID = 0;
    *secondUID = 0;
    const PreflightAssetRecord* asset = AssetAt(assetIndex);
    UID copy = kInvalidUID;
    if (!asset || DuplicateItem(db, UID(frameUID), &copy) != kSuccess || copy == kInvalidUID)
        return kCloneMissing;
    int16 result = 0;
    UID second = kInvalidUID;
    extractionRec* extraction = nullptr;
    const IDFile file(asset->path.GetUTF8String());
    if (GetFrameExtractionRecord(UIDRef(db, UID(frameUID)), &extraction, nullptr) != 0) {
        result = kCloneMissing;
    } else if (extraction->type == kExtractionTypeArticle && extraction->articleImportFilter != kArticleAsPicture) {
        PMString text;
        if (ReadTextFileThroughFilter(file, db, text) != 0)
            result = kCloneTextFailed;
        else if (text.GetUTF8String().find("<$") != std::string::npos)
            result = kCloneSkipped;
        else if (SetFrameText(db, copy, text) != kSuccess)
            result = kCloneTextFailed;
    } else if (extraction->type == kExtractionTypeGroupPicture) {
        int32 added = 0;
        const PMString master = asset->fileType == 2 ? asset->path : PMString();
        if (PlaceMontageViaModule(db, copy, int16(asset->fileType), file, master, 0, 0, nullptr, &added, nullptr,
                                  &second) != 0)
            result = kCloneGroupPictureFailed;
        if (second == copy)
            second = kInvalidUID;
    } else {
        const UID target = copy;
        result = PlaceFileInFrame(db, file, &target, nullptr, UIDList(db), 0, 1, 0, 0, extraction->picturePosition,
                                  1, page, cropTo, transparentBackground, extraction->hAlign, extraction->vAlign);
    }
    if (result != 0) {
        DeletePageItem(db, copy);
        return result;
    }
    RemoveLinkRecord(db, copy);
    if (HasOwnedItemParent(UIDRef(db, UID(frameUID)))) {
        ParkCopyOfAnchoredItem(db, copy);
    } else {
        ParkItemBesidePage(db, uint32(copy), 0);
        if (second != kInvalidUID)
            ParkItemBesidePage(db, uint32(second), 1);
    }
    *cloneUID = uint32(copy);
    *secondUID = uint32(second);
    return 0;
}

int16 AddPreflightPlacement(IDataBase* db, uint32 frameUID, int32 assetIndex, int32 page, int32 cropTo,
                            int16 transparentBackground, int32 useCount, int32* objectIndex, int32* cloneIndex)
{
    PreflightAssetRecord* asset = AssetAt(assetIndex);
    if (!asset)
        return kCloneMissing;
    for (size_t k = 0; k < asset->objects.size(); ++k) {
        if (!PlacementMatches(db, frameUID, page, cropTo, transparentBackground, assetIndex, int32(k)))
            continue;
        PreflightObjectEntry& entry = asset->objects[k];
        *objectIndex = int32(k);
        entry.useCount += useCount;
        if (entry.useCount > 1 && (entry.clones.empty() || entry.clones[0].cloneUID == 0)) {
            uint32 clone = 0, second = 0;
            if (const int16 err = CreatePreflightClone(db, entry.uid, assetIndex, page, cropTo, transparentBackground,
                                                       &clone, &second))
                return err;
            TakeClone(entry, db, clone, second);
        }
        // One more copy of the first clone, over this frame.
        UID copy = kInvalidUID;
        if (entry.clones.empty() || entry.clones[0].cloneUID == 0 ||
            DuplicateItem(db, UID(entry.clones[0].cloneUID), &copy) != kSuccess)
            return kCloneMissing;
        // A group picture lies beside its clone, not in it: this frame gets
        // a group of its own, parked where the first one is.
        UID group = kInvalidUID;
        if (const UID firstGroup = UID(entry.clones[0].secondUID);
            firstGroup != kInvalidUID && DuplicateItem(db, firstGroup, &group) != kSuccess) {
            DeletePageItem(db, copy);
            return kCloneMissing;
        }
        // The copy's picture lies where clone 0's does, over the first
        // frame: it goes over this one, at the same place in it.
        PMRect first, mine;
        if (GetItemBoundsInSpread(db, UID(entry.uid), &first) && GetItemBoundsInSpread(db, UID(frameUID), &mine))
            MoveContent(db, copy, mine.left - first.left, mine.top - first.top);
        entry.clones.push_back({uint32(copy), uint32(group)});
        PlaceDuplicateAbove(uint32(copy), db, frameUID);
        *cloneIndex = int32(entry.clones.size() - 1);
        return 0;
    }
    PreflightObjectEntry entry;
    entry.uid = frameUID;
    entry.page = page;
    entry.cropTo = cropTo;
    entry.transparentBackground = transparentBackground;
    entry.useCount = useCount;
    entry.clones.reserve(4);
    entry.clones.emplace_back();
    if (useCount >= 2) {
        uint32 clone = 0, second = 0;
        if (const int16 err =
                CreatePreflightClone(db, frameUID, assetIndex, page, cropTo, transparentBackground, &clone, &second))
            return err;
        TakeClone(entry, db, clone, second);
    }
    asset->objects.push_back(std::move(entry));
    *objectIndex = int32(asset->objects.size() - 1);
    *cloneIndex = 0;
    return 0;
}

int16 HandleClonePreflightObjects(const UIDRef* document, bool* stopped)
{
    IDataBase* db = document ? document->GetDataBase() : nullptr;
    if (!db || document->GetUID() == kInvalidUID)
        return -1;
    PMString stored;
    if (GetDocumentPreflightResults(document, stored) != 0)
        return 0;
    int32 first = 0, last = 0;
    SessionRange(&first, &last);
    const int16 code = ReadPreflightResults(stored, &first, &last, nullptr);
    if (code == kPreflightResultsWrongVersion || code == kPreflightResultsMemberMissing ||
        code == kPreflightResultsNotJSON)
        return 0;
    std::vector<PreflightObjectRec>& objects = GetPreflightObjectList();
    for (PreflightObjectRec& object : objects) {
        if (stopped && *stopped)
            break;
        const UID frame = UID(uint32(object.uid));
        if (!db->IsValidUID(frame) || !IsUnthreadedPageItem(db, frame))
            continue;
        UID duplicate = kInvalidUID;
        if (DuplicateItem(db, frame, &duplicate) == kSuccess && duplicate != kInvalidUID) {
            if (HasOwnedItemParent(UIDRef(db, frame)))
                ParkCopyOfAnchoredItem(db, duplicate);
            else
                ParkItemBesidePage(db, uint32(duplicate), 0);
            RemoveLinkRecord(db, duplicate);
        }
        object.cloneUid = int32(duplicate);
        for (CloneRec& entry : object.clones) {
            const PreflightAssetRecord* asset = AssetAt(entry.index);
            if (!asset || asset->status.GetUTF8String() != "OK")
                continue;
            int32 objectIndex = -1, cloneIndex = -1;
            const int16 result = AddPreflightPlacement(db, uint32(frame), entry.index, entry.page, entry.cropTo,
                                                       entry.transparentBackground, entry.useCount, &objectIndex,
                                                       &cloneIndex);
            if (result == kCloneSkipped)
                continue;
            if (result == 0) {
                entry.objectIndex = objectIndex;
                entry.cloneIndex = cloneIndex;
                continue;
            }
            if (!ContinueAfterCloneError(asset->path)) {
                if (stopped)
                    *stopped = true;
                break;
            }
        }
    }
    return code;
}

int16 ParkItemBesidePage(IDataBase* db, uint32 itemUID, int16 rightSide)
{
    PMRect item, owner;
    if (!db || !GetItemBoundsInSpread(db, UID(itemUID), &item))
        return 1;
    const UID ownerUID = GetItemPageUID(db, UID(itemUID));
    if (ownerUID == kInvalidUID || !GetItemBoundsInSpread(db, ownerUID, &owner))
        return 1;
    const PMReal left = rightSide ? owner.right : owner.left - item.Width();
    return MoveOutline(db, UID(itemUID), left - item.left, 0);
}

int16 ApplyCropToFrame(IDataBase* db, uint32 itemUID, IDataBase* targetDB, uint32 targetUID)
{
    PMRect item, target;
    if (!db || !targetDB || !GetItemBoundsInSpread(db, UID(itemUID), &item) ||
        !GetItemBoundsInSpread(targetDB, UID(targetUID), &target))
        return 1;
    return MoveOutline(db, UID(itemUID), target.left - item.left, target.top - item.top);
}

int16 ClonePictureFrame(IDataBase* db, uint32 frameUID, int16 rightSide)
{
    return ParkItemBesidePage(db, frameUID, rightSide);
}

void PlaceDuplicateAbove(uint32 duplicateUID, IDataBase* db, uint32 frameUID)
{
    InterfacePtr<IHierarchy> copy(db, UID(duplicateUID), IID_IHIERARCHY);
    InterfacePtr<IHierarchy> frame(db, UID(frameUID), IID_IHIERARCHY);
    Utils<ILayerUtils> layers;
    if (!copy || !frame || !layers)
        return;
    // The frame's layer first, in the copy's own spread.
    InterfacePtr<ISpreadLayer> frameLayer(layers->GetSpreadLayerOfItem(frame), IID_ISPREADLAYER);
    InterfacePtr<ISpreadLayer> copyLayer(layers->GetSpreadLayerOfItem(copy), IID_ISPREADLAYER);
    if (frameLayer && copyLayer && frameLayer->GetDocLayerUID() != copyLayer->GetDocLayerUID() &&
        frameLayer->GetDocLayerUID() != kInvalidUID) {
        InterfacePtr<ICommand> move(CmdUtils::CreateCommand(kMoveToLayerCmdBoss));
        InterfacePtr<IUIDData> layer(move, IID_IUIDDATA);
        if (move && layer) {
            layer->Set(UIDRef(db, frameLayer->GetDocLayerUID()));
            move->SetItemList(UIDList(UIDRef(db, UID(duplicateUID))));
            CmdUtils::ProcessCommand(move);
        }
    }
    // Then right above the frame, or above the group that holds it, among
    // the copy's siblings. A frame of another spread has none of them.
    const UID parent = copy->GetParentUID();
    UID above = UID(frameUID);
    for (int guard = 0; guard < 256; ++guard) {
        InterfacePtr<IHierarchy> at(db, above, IID_IHIERARCHY);
        if (!at || at->GetParentUID() == kInvalidUID)
            return;
        if (at->GetParentUID() == parent)
            break;
        above = at->GetParentUID();
    }
    InterfacePtr<IHierarchy> siblings(db, parent, IID_IHIERARCHY);
    if (!siblings)
        return;
    const int32 frameAt = siblings->GetChildIndex(above);
    const int32 copyAt = siblings->GetChildIndex(UID(duplicateUID));
    if (frameAt < 0 || copyAt < 0 || copyAt == frameAt + 1)
        return;
    // The index counts after the copy left its place.
    const int32 to = copyAt < frameAt ? frameAt : frameAt + 1;
    InterfacePtr<ICommand> arrange(CmdUtils::CreateCommand(kMoveToChildIndexCmdBoss));
    InterfacePtr<IIntData> index(arrange, IID_IINTDATA);
    if (!arrange || !index)
        return;
    index->Set(to);
    arrange->SetItemList(UIDList(UIDRef(db, UID(duplicateUID))));
    CmdUtils::ProcessCommand(arrange);
}

UID GroupPictureOfClone(UID clone)
{
    if (clone == kInvalidUID)
        return kInvalidUID;
    for (const PreflightAssetRecord& asset : GetPreflightAssetTable())
        for (const PreflightObjectEntry& placement : asset.objects)
            for (const PreflightClone& pair : placement.clones)
                if (pair.cloneUID == uint32(clone))
                    return UID(pair.secondUID);
    return kInvalidUID;
}

bool IsPreflightCloneContent(UID item)
{
    if (item == kInvalidUID)
        return false;
    for (const PreflightObjectRec& object : GetPreflightObjectList())
        for (const CloneRec& entry : object.clones) {
            const PreflightAssetRecord* asset = AssetAt(entry.index);
            for (size_t k = 0; asset && k < asset->objects.size(); ++k)
                for (const PreflightClone& pair : asset->objects[k].clones)
                    if (pair.secondUID == uint32(item))
                        return !pair.inPlace;
        }
    return false;
}

void NoteCloneInPlace(UID clone)
{
    for (PreflightAssetRecord& asset : GetPreflightAssetTable())
        for (PreflightObjectEntry& placement : asset.objects)
            for (PreflightClone& pair : placement.clones)
                if (pair.cloneUID == uint32(clone))
                    pair.inPlace = 1;
}

void ClearPreflightClonesInPlace()
{
    for (PreflightAssetRecord& asset : GetPreflightAssetTable())
        for (PreflightObjectEntry& placement : asset.objects)
            for (PreflightClone& pair : placement.clones)
                pair.inPlace = 0;
}

bool AnyPageHasParentPageRule(const UIDRef* document)
{
    InterfacePtr<IDocument> doc(document ? document->GetDataBase() : nullptr,
                                document ? document->GetUID() : kInvalidUID, IID_IDOCUMENT);
    InterfacePtr<IPageList> pages(doc, IID_IPAGELIST);
    for (int32 p = 0; pages && p < pages->GetPageCount(); ++p)
        if (PageHasParentPageRule(doc, p))
            return true;
    return false;
}

int16 HandleAlignPreflightClones(const UIDRef* document, int16* noPageRules, const int32* mode,
                                 int16* hasParentPageRules)
{
    IDataBase* db = document ? document->GetDataBase() : nullptr;
    if (!db)
        return -1;
    for (const PreflightObjectRec& object : GetPreflightObjectList()) {
        // An anchored frame's clone takes its anchor in the merge; the text
        // sets its place, no outline over the frame.
        if (HasOwnedItemParent(UIDRef(db, UID(uint32(object.uid)))))
            continue;
        for (const CloneRec& entry : object.clones) {
            PreflightAssetRecord* asset = AssetAt(entry.index);
            if (!asset || entry.objectIndex < 0 || size_t(entry.objectIndex) >= asset->objects.size())
                continue;
            const PreflightObjectEntry& placement = asset->objects[size_t(entry.objectIndex)];
            if (entry.cloneIndex < 0 || size_t(entry.cloneIndex) >= placement.clones.size())
                continue;
            const PreflightClone& clone = placement.clones[size_t(entry.cloneIndex)];
            if (clone.cloneUID != 0)
                ApplyCropToFrame(db, clone.cloneUID, db, uint32(object.uid));
            if (clone.secondUID != 0) {
                ApplyCropToFrame(db, clone.secondUID, db, uint32(object.uid));
                if (placement.ungroupSecondItem && !IsPlacedGraphicItem(db, UID(clone.secondUID)) &&
                    !ListContainsUID(db, UID(clone.secondUID)))
                    UngroupItems(UIDList(UIDRef(db, UID(clone.secondUID))));
            }
        }
    }
    if (mode && *mode == 3) {
        if (hasParentPageRules)
            *hasParentPageRules = AnyPageHasParentPageRule(document) ? 1 : 0;
        if (noPageRules)
            *noPageRules = GetEngineRunState().pageRuleCount <= 0 ? 1 : 0;
    }
    return 0;
}
