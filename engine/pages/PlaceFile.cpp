// Placing files into frames and looking after their links (see PlaceFile.h).
//
// PlaceFileInFrame, inside its own command sequence:
//   unlock -> clear the old content's clipping -> PDF-place preferences
//   -> import -> place into the frame -> delete the old content -> fit
//   -> align -> preferences back -> clipping onto the new content -> lock
//   -> clear the place gun -> update the link -> which PDF page?
// Any step that fails aborts the sequence (the document goes back to where
// it was) and puts the preferences back; the place gun is cleared of the
// imported item whichever way the call ends.
#include "engine/pages/PlaceFile.h"

#include <cstring>
#include <vector>

#include "common/HostStrings.h"
#include "engine/pages/ClippingPath.h"
#include "engine/pages/ItemGeometry.h"
#include "engine/reports/PlacementPrefs.h"
#include "platform/sdk/CmdUtils.h"
#include "platform/sdk/ErrorUtils.h"
#include "platform/sdk/IDataBase.h"
#include "platform/sdk/IFrameContentUtils.h"
#include "platform/sdk/IGraphicFrameData.h"
#include "platform/sdk/IHierarchy.h"
#include "platform/sdk/IImportFileCmdData.h"
#include "platform/sdk/ILink.h"
#include "platform/sdk/ILockPosition.h"
#include "platform/sdk/IPageItemTypeUtils.h"
#include "platform/sdk/IPlaceGun.h"
#include "platform/sdk/IPlacedVectorItem.h"
#include "platform/sdk/IScrapItem.h"
#include "platform/sdk/ITextFrameColumn.h"
#include "platform/sdk/IUIDData.h"
#include "platform/sdk/InterfacePtr.h"
#include "platform/sdk/SnpGraphicHelper.h"
#include "platform/sdk/TransformUtils.h"
#include "platform/sdk/URI.h"
#include "platform/sdk/Utils.h"

namespace {

// Puts an imported file into a frame and looks after the link of what the frame shows.
// PlaceFileInFrame hands its arguments to Place, whose Placement object holds the command
// sequence, the saved PDF preferences and the imported item, so that leaving through Fail, Succeed
// or the destructor settles all three together. Place passes the imported item from the import
// command to the place command, then fits, aligns and clips what was placed. The link functions
// work without that object: they find a link through the item's first child and run the host's
// relink or update inside a database transaction.
UID FirstChild(IDataBase* db, UID item)
{
    InterfacePtr<IHierarchy> hierarchy(db, item, IID_IHIERARCHY);
    return hierarchy && hierarchy->GetChildCount() > 0 ? hierarchy->GetChildUID(0) : kInvalidUID;
}

// Copies the child UIDs out in hierarchy order, so the list stays usable while the children
// themselves are being deleted. An item without a hierarchy gives an empty list.
std::vector<UID> Children(IDataBase* db, UID item)
{
    std::vector<UID> out;
    InterfacePtr<IHierarchy> hierarchy(db, item, IID_IHIERARCHY);
    for (int32 i = 0; hierarchy && i < hierarchy->GetChildCount(); ++i)
        out.push_back(hierarchy->GetChildUID(i));
    return out;
}

// The import and place commands report their result in their item list, so this is read after
// processing. A null command, a missing list and an empty list all come back as kInvalidUID.
UID FirstOf(const ICommand* command)
{
    const UIDList* items = command ? command->GetItemList() : nullptr;
    return items && !items->IsEmpty() ? items->At(0) : kInvalidUID;
}

// The command's bool data carries the wanted state. A command that cannot be created or lacks that
// data counts as a failure, which Place answers by aborting its sequence.
ErrorCode ProcessLock(IDataBase* db, UID frame, bool16 locked)
{
    InterfacePtr<ICommand> command(CmdUtils::CreateCommand(kSetLockPositionCmdBoss));
    InterfacePtr<IBoolData> data(command, IID_IBOOLDATA);
    if (!command || !data)
        return kFailure;
    data->Set(locked ? 1 : 0);
    command->SetItemList(UIDList(UIDRef(db, frame)));
    return CmdUtils::ProcessCommand(command);
}

// An item without the lock interface counts as unlocked, so Place neither unlocks it nor locks it
// at the end.
bool IsLocked(IDataBase* db, UID frame)
{
    InterfacePtr<ILockPosition> lock(db, frame, IID_ILOCKPOSITION);
    return lock && lock->IsLocked() == 1;
}

bool IsGraphic(IDataBase* db, UID item)
{
    Utils<IPageItemTypeUtils> types;
    return types && types->IsGraphic(UIDRef(db, item));
}

// Deletes one child: through the delete command its scrap interface builds,
// else the generic delete command.
ErrorCode DeleteChild(IDataBase* db, UID child)
{
    InterfacePtr<ICommand> command;
    if (InterfacePtr<IScrapItem> scrap{db, child, IID_ISCRAPITEM})
        command = InterfacePtr<ICommand>(scrap->GetDeleteCmd());
    // Reached with a null command both when the scrap interface is missing and when it builds no
    // command.
    if (!command) {
        command = InterfacePtr<ICommand>(CmdUtils::CreateCommand(kDeleteCmdBoss));
        if (command)
            command->SetItemList(UIDList(UIDRef(db, child)));
    }
    return command ? CmdUtils::ProcessCommand(command) : kFailure;
}

// The import options that the frame's current content was imported with:
// for a text frame those of its story, else those of its first child.
void TakeCurrentImportOptions(IDataBase* db, UID frame, int16* option1, int16* option2)
{
    // For a text frame the first child leads to the story through its column interface, and the
    // settings are read from the story. If that interface is missing, the first child itself is
    // asked.
    UID holder = FirstChild(db, frame);
    Utils<IPageItemTypeUtils> types;
    if (types && types->IsTextFrame(UIDRef(db, frame)))
        if (InterfacePtr<ITextFrameColumn> column{db, holder, IID_ITEXTFRAMECOLUMN})
            holder = column->GetStoryUID();
    InterfacePtr<IImportSettings> settings(db, holder, IID_IIMPORTSETTINGS);
    // Without import settings both outputs keep their values, so the options given to
    // PlaceFileInFrame stay in force.
    if (!settings)
        return;
    *option1 = settings->GetRetainFormat();
    *option2 = settings->GetConvertQuotes();
}

// A null gun or kInvalidUID answers false, because the loop condition tests both before an item is
// read.
bool GunHolds(IPlaceGun* gun, UID item)
{
    for (int32 i = 0; gun && item != kInvalidUID && i < gun->GetItemCount(); ++i)
        if (gun->GetNthItemUID(i) == item)
            return true;
    return false;
}

// Acts only while the gun still holds this item. Place, Succeed and Release can therefore all call
// it for the same import, and a gun loaded with something else is left alone.
void ClearPlaceGunItem(IDataBase* db, UID item)
{
    InterfacePtr<IPlaceGun> gun(db, db->GetRootUID(), IID_IPLACEGUN);
    if (!GunHolds(gun.get(), item))
        return;
    InterfacePtr<ICommand> command(CmdUtils::CreateCommand(kClearPlaceGunCmdBoss));
    InterfacePtr<IUIDData> data(command, IID_IUIDDATA);
    if (!command || !data)
        return;
    data->Set(UIDRef(db, db->GetRootUID()));
    command->SetItemList(UIDList(UIDRef(db, item)));
    CmdUtils::ProcessCommand(command);
}

// Step 8: the fitting of the kind over the graphic frame of the placed item
// (or the item itself). False when the fitting could not be done.
bool FitPlacedItem(IDataBase* db, UID placed, int16 kind)
{
    const UIDList one(UIDRef(db, placed));
    if (Utils<ITransformUtils> transforms; transforms) {
        // The placed item starts without a scale, skew or rotation of its own.
        if (transforms->TransformDiffers(one, ITransformUtils::kItemTransform, PMMatrix()) &&
            transforms->SetTransform(one, ITransformUtils::kItemTransform, PMMatrix()) != kSuccess)
            return false;
    }
    // The fitting works on the frame around the graphic; the placed item stands in when no such
    // frame is found.
    const UIDRef frame = SnpGraphicHelper::GetGraphicFrame(UIDRef(db, placed));
    const UIDList items(frame.uid != kInvalidUID ? frame : UIDRef(db, placed));

    auto runCommand = [&](ClassID cls) {
        InterfacePtr<ICommand> command(CmdUtils::CreateCommand(cls));
        if (!command)
            return ErrorCode(kFailure);
        command->SetItemList(items);
        return CmdUtils::ProcessCommand(command);
    };
    Utils<IFrameContentUtils> fit;
    // Kind 0 is done by a command alone and does not need the fitting utility.
    if (kind != 0 && !fit)
        return false;
    ErrorCode err = kSuccess;
    switch (kind) {
    case 0: {
        InterfacePtr<ICommand> command(CmdUtils::CreateCommand(kPositionContentCmdBoss));
        InterfacePtr<IPositionContentCmdData> data(command, IID_IPOSITIONCONTENTCMDDATA);
        if (!command || !data)
            return false;
        // The default point is (0, 0), so the content gets no offset from the frame's corner.
        data->Set(0, PMPoint());
        command->SetItemList(items);
        err = CmdUtils::ProcessCommand(command);
        break;
    }
    case 1:
        err = fit->FillFrameProp(items);
        break;
    case 2:
        // Proportional fitting can leave room along one axis, hence the centring afterwards. A 200
        // x 100 picture in a 100 x 100 frame becomes 100 x 50, and centring leaves 25 above and 25
        // below.
        err = fit->FitContentProp(items);
        if (err == kSuccess)
            err = runCommand(kCenterContentInFrameCmdBoss);
        break;
    case 3:
        err = fit->FitFrameToContent(items);
        break;
    case 5:
    case 6:
    case 7:
        err = fit->CenterContentInFrame(items);
        if (err == kSuccess)
            err = runCommand(kCenterContentInFrameCmdBoss);
        break;
    case 8:
        err = fit->FitContentToFrame(items);
        break;
    default:
        break;
    }
    return err == kSuccess;
}

// What one call changed and must put back or clear.
class Placement {
public:
    // Opens the sequence at once, so the changes Place makes from here on belong to it. If the
    // host gives none, fSequence stays null and Open() tells Place to stop before it changes
    // anything.
    explicit Placement(IDataBase* db) : fDB(db)
    {
        fSequence = CmdUtils::BeginCommandSequence();
        if (fSequence)
            fSequence->SetName(PMString("Place"));
    }
    // Covers an exit that reached neither Fail nor Succeed, such as an exception. After either of
    // them fSequence is null and fImported is invalid, so this second Fail finds nothing to roll
    // back or clear.
    ~Placement() { Fail(kPlaceFileRefused); }

    bool Open() const { return fSequence != nullptr; }

    // Sets the asked PDF-place preferences when they differ from the
    // application's, remembering the application's exactly.
    void SetPDFPreferences(int32 page, int32 crop, int16 transparent)
    {
        int32 currentPage = 0, currentCrop = 0;
        int16 currentTransparent = 0;
        // When the current values cannot be read there is nothing to compare with, so the
        // preferences are left alone and the placement goes on with them.
        if (GetPlacementPreference(&currentPage, &currentCrop, &currentTransparent) != 0)
            return;
        // A crop of 0 agrees with whatever is set, and transparency is compared as yes or no.
        // Asking for page 3, crop 0, transparent 1 while page 3, crop 2, transparent 1 is set
        // changes nothing, so nothing has to be restored.
        if (page == currentPage && (crop == 0 || crop == currentCrop) &&
            (transparent != 0) == (currentTransparent != 0))
            return;
        // Preferences that could not be saved could not be put back either, so they are not
        // changed.
        if (!SaveHostPlacementPrefs(&fSavedPrefs))
            return;
        // Set before the change itself, so that a change which succeeds in part is restored too.
        fPrefsChanged = true;
        SetPlacementPreference(page, crop, transparent);
    }
    // Clearing the flag makes a repeated call do nothing. Place calls this after fitting, and
    // Release calls it again however the placement ends.
    void RestorePDFPreferences()
    {
        if (fPrefsChanged)
            RestoreHostPlacementPrefs(fSavedPrefs);
        fPrefsChanged = false;
    }

    // From this call on, Release also takes the item out of the place gun.
    void SetImported(UID item) { fImported = item; }

    // Everything back as it was: the document by the sequence's roll-back.
    int16 Fail(int16 code)
    {
        // The roll-back comes before Release. Undoing the import can remove the item, which is why
        // Release checks the UID before looking for it in the gun.
        if (fSequence)
            CmdUtils::AbortCommandSequence(fSequence);
        fSequence = nullptr;
        Release();
        return code;
    }

    // The changes kept. A sequence that cannot end leaves the document as it
    // was, and the call failed.
    int16 Succeed(int16 code)
    {
        if (!fSequence)
            return Fail(kPlaceFileRefused);
        // Done before the sequence ends, so that clearing the gun belongs to the same sequence as
        // the placement.
        if (fImported != kInvalidUID)
            ClearPlaceGunItem(fDB, fImported);
        // Steps that are allowed to fail may have left a global error code behind; it is reset so
        // that the sequence ends without a pending error.
        ErrorUtils::PMResetGlobalErrorCode();
        const ErrorCode ended = CmdUtils::EndCommandSequence(fSequence);
        fSequence = nullptr;
        Release();
        return ended == kSuccess ? code : kPlaceFileRefused;
    }

private:
    void Release()
    {
        RestorePDFPreferences();
        if (fDB && fImported != kInvalidUID && fDB->IsValidUID(fImported))
            ClearPlaceGunItem(fDB, fImported);
        fImported = kInvalidUID;
        // Comes last so that it also covers errors raised by the restoring and clearing above.
        ErrorUtils::PMResetGlobalErrorCode();
    }

    IDataBase* fDB;
    ICommandSequence* fSequence = nullptr;
    bool fPrefsChanged = false;
    hostPlacementPrefs fSavedPrefs;
    UID fImported = kInvalidUID;
};

// Runs the numbered steps against one Placement. Each return goes through Fail or Succeed, which
// undo or keep the document changes as a whole, and a new step has to do the same. `frame` may be
// kInvalidUID; the lock, clipping and old-content steps are then skipped.
int16 Place(IDataBase* db, const IDFile& file, UID frame, const UID* placeIntoItem, const UIDList& itemList,
            uint32 uiFlags, int16 option1, int16 option2, int16 option3, int16 fittingKind, int16 updateLink,
            int32 pdfPageNumber, int32 pdfCropKind, int16 pdfTransparentBackground, int16 horizontalAlignment,
            int16 verticalAlignment)
{
    Placement placement(db);
    if (!placement.Open())
        return placement.Fail(kPlaceFileNoImportCommand);

    // 1. Lock.
    const bool relock = frame != kInvalidUID && IsLocked(db, frame);
    if (relock && ProcessLock(db, frame, 0) != kSuccess)
        return placement.Fail(kPlaceFileRefused);

    // 2. Clipping of the old content, carried over to the new.
    contentClipSettings oldClip;
    // Clipping type 0 is treated as nothing to carry over. Otherwise default settings are written
    // to the frame, so the old clipping is out of the way during the exchange, and step 11 writes
    // oldClip back.
    const bool carryClip =
        frame != kInvalidUID && ReadContentClipSettings(db, frame, &oldClip) && oldClip.clippingType != 0;
    if (carryClip && WriteContentClipSettings(db, frame, contentClipSettings()) != kSuccess)
        return placement.Fail(kPlaceFileRefused);

    // 3. PDF-place preferences.
    placement.SetPDFPreferences(pdfPageNumber, pdfCropKind, pdfTransparentBackground);

    // 4. Import.
    InterfacePtr<ICommand> import(CmdUtils::CreateCommand(kImportFileCmdBoss));
    InterfacePtr<IImportFileCmdData> importData(import, IID_IIMPORTFILECMDDATA);
    if (!import || !importData)
        return placement.Fail(kPlaceFileNoImportCommand);
    // An empty frame has no earlier import to follow, so the caller's options go through
    // unchanged.
    if (frame != kInvalidUID && FirstChild(db, frame) != kInvalidUID)
        TakeCurrentImportOptions(db, frame, &option1, &option2);
    importData->Set(db, URIUtils::FileToURI(file), uiFlags, option1, option2, option3, 0);
    if (CmdUtils::ProcessCommand(import) != kSuccess)
        return placement.Fail(kPlaceFileImportFailed);

    // 5. The imported item, loaded into the place gun.
    UID imported = FirstOf(import);
    // If the command's item list is empty, the first item in the place gun is taken as the import.
    if (imported == kInvalidUID)
        if (InterfacePtr<IPlaceGun> gun{db, db->GetRootUID(), IID_IPLACEGUN})
            imported = gun->GetFirstPlaceGunItemUID();
    if (imported == kInvalidUID)
        return placement.Fail(kPlaceFileImportFailed);
    // Recorded before a later step can fail, so that Fail is able to clear the item from the gun.
    placement.SetImported(imported);

    UID target = frame;
    if (target == kInvalidUID) {
        // This early exit still goes through Succeed, which ends the sequence, puts the
        // preferences back and clears the gun. No step that depends on a frame has run by then.
        if (!placeIntoItem || *placeIntoItem == kInvalidUID || itemList.Length() <= 1)
            return placement.Succeed(kPlaceFileDone);   // the import alone
        target = *placeIntoItem;
    }

    // 6. The old content goes once the new item is in the frame.
    std::vector<UID> oldContent;
    // Collected before placing, because afterwards the new item can be among the children. Frames
    // with text and the kind kFitNone leave the list empty, so nothing is deleted for them.
    if (frame != kInvalidUID && IsGraphicFrameWithoutText(db, frame) && fittingKind != kFitNone)
        oldContent = Children(db, frame);

    // 7. Place.
    InterfacePtr<ICommand> place(CmdUtils::CreateCommand(kPlaceIntoFrameCmdBoss));
    InterfacePtr<IPlaceIntoFrameCmdData> placeData(place, IID_IPLACEINTOFRAMECMDDATA);
    if (!place || !placeData)
        return placement.Fail(kPlaceFileNoImportCommand);
    // The flag is read from the finished import command and passed on to the place command; a
    // missing interface counts as 0.
    InterfacePtr<IBoolData> itemIsFrame(import, IID_IBOOLDATA);
    placeData->Set(db, target, imported, itemIsFrame ? itemIsFrame->Get() : 0);
    if (CmdUtils::ProcessCommand(place) != kSuccess)
        return placement.Fail(kPlaceFileRefused);
    // Taken from the place command rather than assumed to equal `imported`. Fitting, alignment and
    // the PDF page check all work on this UID.
    const UID placed = FirstOf(place);
    if (placed == kInvalidUID)
        return placement.Fail(kPlaceFileRefused);
    // Goes from the last child to the first, so a deletion does not shift the positions of those
    // still to go. The placed item is spared, and children that no longer exist are passed over.
    for (auto it = oldContent.rbegin(); it != oldContent.rend(); ++it)
        if (*it != placed && db->IsValidUID(*it) && DeleteChild(db, *it) != kSuccess)
            return placement.Fail(kPlaceFileRefused);

    // 8 and 9. Fit and align; a fitting that cannot be done leaves the
    // content where the placement put it.
    const bool graphic = IsGraphic(db, placed);
    bool fitted = true;
    // Kinds outside 0 to 8 leave `fitted` true, so kind 9 is reported as done and not as
    // kPlaceFileNotFitted.
    if (graphic && fittingKind >= 0 && fittingKind <= 8 && fittingKind != kFitNone)
        fitted = FitPlacedItem(db, placed, fittingKind);
    // Alignment moves the content at its fitted size, so it has to follow the fitting, and it is
    // skipped when the fitting failed.
    if (fitted && AlignContentInFrame(db, target, db, placed, horizontalAlignment, verticalAlignment) != 0)
        fitted = false;
    if (!fitted)
        ErrorUtils::PMResetGlobalErrorCode();

    // 10. Preferences back.
    placement.RestorePDFPreferences();

    // 11. The old clipping onto the content, its path built from it.
    if (graphic && carryClip) {
        if (WriteContentClipSettings(db, target, oldClip) != kSuccess)
            return placement.Fail(kPlaceFileRefused);
        // The outcome of rebuilding the path is not checked; the error code is reset so that the
        // placement goes on.
        ReapplyContentClipping(db, FirstChild(db, target));
        ErrorUtils::PMResetGlobalErrorCode();
    }

    // 12. Lock again.
    if (relock && ProcessLock(db, frame, 1) != kSuccess)
        return placement.Fail(kPlaceFileRefused);

    // 13. The place gun no longer holds the item; a leftover is cleared.
    ClearPlaceGunItem(db, imported);

    // 14. Link.
    if (updateLink) {
        // A failed link update does not undo the placement: its result is dropped and the error
        // code reset.
        UpdateFrameContentLink(db, target);
        ErrorUtils::PMResetGlobalErrorCode();
    }

    // 15. Which page of a PDF was placed.
    int16 result = fitted ? kPlaceFileDone : kPlaceFileNotFitted;
    // GetPageNumber counts from 0 and pdfPageNumber from 1, so index 2 answers a request for page
    // 3. A mismatch replaces kPlaceFileNotFitted in the result. Content without PDF attributes
    // skips the check.
    if (InterfacePtr<IPDFAttributes> pdf{db, placed, IID_IPDFATTRIBUTES})
        if (pdf->GetPageNumber() + 1 != pdfPageNumber)
            result = kPlaceFileOtherPDFPage;
    return placement.Succeed(result);
}

}  // namespace

// A null `frame` pointer means the same as one that holds kInvalidUID.
int16 PlaceFileInFrame(IDataBase* db, const IDFile& file, const UID* frame, const UID* placeIntoItem,
                       const UIDList& itemList, uint32 uiFlags, int16 importOption1, int16 importOption2,
                       int16 importOption3, int16 fittingKind, int16 updateLink, int32 pdfPageNumber,
                       int32 pdfCropKind, int16 pdfTransparentBackground, int16 horizontalAlignment,
                       int16 verticalAlignment)
{
    if (!db)
        return kPlaceFileNoImportCommand;
    try {
        return Place(db, file, frame ? *frame : kInvalidUID, placeIntoItem, itemList, uiFlags, importOption1,
                     importOption2, importOption3, fittingKind, updateLink, pdfPageNumber, pdfCropKind,
                     pdfTransparentBackground, horizontalAlignment, verticalAlignment);
    } catch (...) {
        // The placement's destructor has rolled its sequence back.
        ErrorUtils::PMResetGlobalErrorCode();
        return kPlaceFileRefused;
    }
}

// The command's result is dropped, so a caller that depends on the lock has to check it
// separately.
void SetFrameLocked(IDataBase* db, UID frame, bool16 locked)
{
    if (db)
        ProcessLock(db, frame, locked);
}

bool IsGraphicFrameWithoutText(IDataBase* db, UID item)
{
    if (!db)
        return false;
    InterfacePtr<IGraphicFrameData> frame(db, item, IID_IGRAPHICFRAMEDATA);
    return frame && frame->IsGraphicFrame() == 1 && frame->GetTextContentUID() == kInvalidUID;
}

// Works out a new top-left corner from both bounding boxes in spread coordinates. For a frame from
// 10 to 110 and content 40 wide, codes 1, 2 and 3 give a left edge of 10, (110 - 10 - 40) * 0.5 +
// 10 = 40, and 110 - 40 = 70. Content wider than the frame overhangs evenly when centred: a width
// of 140 starts at -10.
int16 AlignContentInFrame(IDataBase* db, UID frame, IDataBase* contentDB, UID content, int16 horizontalAlignment,
                          int16 verticalAlignment)
{
    if (horizontalAlignment == 0 && verticalAlignment == 0)
        return 0;
    PMRect outer, inner;
    if (!GetItemBoundsInSpread(db, frame, &outer) || !GetItemBoundsInSpread(contentDB, content, &inner))
        return 1;
    const PMReal w = inner.Width();
    const PMReal h = inner.Height();
    // Starting from the current corner leaves an axis where it is for code 0 or an unlisted code.
    PMReal left = inner.left;
    PMReal top = inner.top;
    switch (horizontalAlignment) {
    case 1: left = outer.left; break;
    case 2: left = (outer.right - outer.left - w) * 0.5 + outer.left; break;
    case 3: left = outer.right - w; break;
    default: break;
    }
    switch (verticalAlignment) {
    case 1: top = outer.top; break;
    case 2: top = (outer.bottom - outer.top - h) * 0.5 + outer.top; break;
    case 3: top = outer.bottom - h; break;
    default: break;
    }
    return SetItemBoundsInSpread(contentDB, content, PMRect(left, top, left + w, top + h)) ? 0 : 1;
}

namespace {

// The first link of the item's first child and the document's link utility.
UIDRef FirstContentLink(IDataBase* db, UID item)
{
    const UID content = FirstChild(db, item);
    InterfacePtr<ILinkManager> links(db, db->GetRootUID(), IID_ILINKMANAGER);
    if (content == kInvalidUID || !links)
        return UIDRef();
    UIDList found(db);
    links->QueryLinksByObjectUID(content, &found);
    return found.IsEmpty() ? UIDRef() : found.GetRef(0);
}

// Lets the relink and update functions tell an item they cannot work on (answer 1) from one that
// has no link (answer 0).
bool HasHierarchy(IDataBase* db, UID item)
{
    InterfacePtr<IHierarchy> hierarchy(db, item, IID_IHIERARCHY);
    return bool(hierarchy);
}

}  // namespace

int16 GetFrameContentName(IDataBase* db, UID item, int32* linkState, StringPtr name)
{
    if (linkState)
        *linkState = kLinkInOrder;
    if (name)
        name[0] = 0;
    if (!db)
        return 1;
    const UIDRef linkRef = FirstContentLink(db, item);
    InterfacePtr<ILink> link(linkRef, IID_ILINK);
    InterfacePtr<ILinkResource> resource(db, link ? link->GetResource() : kInvalidUID, IID_ILINKRESOURCE);
    if (!link || !resource)
        return 1;
    if (linkState) {
        // The first state that applies wins, so a missing file is reported as missing even when
        // its link is out of date as well.
        if (resource->IsMissing())
            *linkState = kLinkMissing;
        else if (!link->IsUpToDate())
            *linkState = kLinkOutOfDate;
        else if (resource->GetState() == ILinkResource::kInaccessible)
            *linkState = kLinkInaccessible;
    }
    const PMString resourceName = resource->GetLongName();
    // The state is already written here, so an answer of 1 can still come with a state other than
    // kLinkInOrder.
    if (resourceName.IsEmpty())
        return 1;
    // `name` needs room for 256 bytes: the length byte and up to 255 bytes of text.
    if (name)
        PMStringToUTF8PString(resourceName, name, 256);
    return 0;
}

int32 RelinkItemToFile(IDataBase* db, UID item, const char* path)
{
    if (!db || !HasHierarchy(db, item))
        return 1;
    const UIDRef link = FirstContentLink(db, item);
    Utils<ILinkUtils> utils;
    if (link.uid == kInvalidUID || !utils || !path)
        return 0;
    const URI uri = URIUtils::FileToURI(IDFile(std::string(path)));
    // Asked before the transaction opens, so a target the host refuses leaves the database
    // untouched.
    if (!utils->CanRelinkLink(link, uri))
        return 0;
    ErrorCode err = kSuccess;
    db->BeginTransaction();
    const UID relinked = utils->RelinkLink(link, uri, &err);
    db->EndTransaction();
    // No link returned and no error set would read as success, so it is turned into a failure.
    if (relinked == kInvalidUID && err == kSuccess)
        err = kFailure;
    ErrorUtils::PMResetGlobalErrorCode();
    return err;
}

int32 UpdateFrameContentLink(IDataBase* db, UID frame)
{
    if (!db || !HasHierarchy(db, frame))
        return 1;
    const UIDRef link = FirstContentLink(db, frame);
    Utils<ILinkUtils> utils;
    if (link.uid == kInvalidUID || !utils || !utils->CanUpdateLink(link))
        return 0;
    ErrorCode err = kSuccess;
    db->BeginTransaction();
    const UID updated = utils->UpdateLink(link, &err);
    db->EndTransaction();
    if (updated == kInvalidUID && err == kSuccess)
        err = kFailure;
    // `err` already holds the outcome, so the global code can be cleared without losing it.
    ErrorUtils::PMResetGlobalErrorCode();
    return err;
}
