// MontageImportCommand: places one group picture (a group-picture file's page
// or a master spread of the target document) into a frame, at a point or on
// the page. Request 56 and 57 of the merge end here.
//
//   1. the source's items are copied into the frame's spread layer (the
//      current spread's active layer without a frame) and grouped when more
//      than one: that copy or group is the picture;
//   2. the picture carries its source (the file or the master name) and the
//      owner record naming itself and the frame;
//   3. it goes with its unturned top-left corner onto the frame's unturned
//      top-left corner (a frame turned by A is turned back first, and frame
//      and picture are turned by A about the frame's centre afterwards), onto
//      the point, or centred on the page; it is never scaled;
//   4. it is arranged, and the frame is deleted, resized, grouped with it, or
//      remembers it ('WZKf') for the next record's import to replace.
// An import that made no picture answers 0x129A01 and leaves the item list
// on the document; failures after the picture exists are cleared and the
// picture stays as it is. A file the command opened is closed again.
#include <cmath>

#include "common/HostApplication.h"
#include "layout/montage/MontageShell.h"
#include "platform/sdk/CPMUnknown.h"
#include "platform/sdk/CmdUtils.h"
#include "platform/sdk/Command.h"
#include "platform/sdk/ErrorUtils.h"
#include "platform/sdk/FileUtils.h"
#include "platform/sdk/HostIDs.h"
#include "platform/sdk/IAnchoredObject.h"
#include "platform/sdk/IApplication.h"
#include "platform/sdk/IDataBase.h"
#include "platform/sdk/IDocFileHandler.h"
#include "platform/sdk/IDocument.h"
#include "platform/sdk/IDocumentLayer.h"
#include "platform/sdk/IDocumentList.h"
#include "platform/sdk/IGeometry.h"
#include "platform/sdk/IGraphicFrameData.h"
#include "platform/sdk/IHierarchy.h"
#include "platform/sdk/ILayerUtils.h"
#include "platform/sdk/ILockPosition.h"
#include "platform/sdk/IMasterSpread.h"
#include "platform/sdk/IMasterSpreadList.h"
#include "platform/sdk/IMasterSpreadUtils.h"
#include "platform/sdk/IPageList.h"
#include "platform/sdk/ISpread.h"
#include "platform/sdk/ISpreadLayer.h"
#include "platform/sdk/ISpreadList.h"
#include "platform/sdk/ITextFrameColumn.h"
#include "platform/sdk/ITextModel.h"
#include "platform/sdk/ITextModelCmds.h"
#include "platform/sdk/ITransform.h"
#include "platform/sdk/TransformUtils.h"
#include "platform/sdk/InterfacePtr.h"
#include "platform/sdk/Utils.h"
#include "platform/sdk/WideString.h"

namespace {

using namespace montage_ids;

void SetError(ErrorCode code) { ErrorUtils::PMSetGlobalErrorCode(code); }
void ClearError() { ErrorUtils::PMSetGlobalErrorCode(kSuccess); }

int32 IntOf(const IPMUnknown* cmd, PMIID iid, int32 absent = 0)
{
    InterfacePtr<IMontageIntData> data(cmd, iid);
    return data ? data->Get() : absent;
}

InterfacePtr<IDocFileHandler> FileHandler()
{
    InterfacePtr<IApplication> app = QueryHostApplication();
    return app ? InterfacePtr<IDocFileHandler>(app, IID_IDOCFILEHANDLER) : InterfacePtr<IDocFileHandler>();
}

bool IsOpenFile(const IDFile& file)
{
    InterfacePtr<IApplication> app = QueryHostApplication();
    InterfacePtr<IDocumentList> docs(app, IID_IDOCUMENTLIST);
    return docs && docs->FindDoc(file) != nullptr;
}

PMPoint CentreOf(const PMRect& r) { return PMPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2); }

// The lock and visibility tests of the items' layers and the items.
bool Passes(const UIDRef& item, bool includeLocked, bool includeHidden)
{
    InterfacePtr<IHierarchy> h(item, IID_IHIERARCHY);
    InterfacePtr<ISpreadLayer> layer(item.GetDataBase(), h ? h->GetLayerUID() : kInvalidUID, IID_ISPREADLAYER);
    InterfacePtr<IDocumentLayer> docLayer(item.GetDataBase(), layer ? layer->GetDocLayerUID() : kInvalidUID,
                                          IID_IDOCUMENTLAYER);
    if (!includeLocked) {
        if (!docLayer || docLayer->IsLocked())
            return false;
        if (InterfacePtr<ILockPosition> lock{item, IID_ILOCKPOSITION}; lock && lock->IsLocked())
            return false;
    }
    if (!includeHidden && docLayer && !docLayer->IsVisible())
        return false;
    return true;
}

UIDList FilterMontageItems(const UIDList& items, bool includeLocked, bool includeHidden)
{
    UIDList kept(items.GetDataBase());
    for (int32 i = 0; i < items.Length(); ++i)
        if (Passes(items.GetRef(i), includeLocked, includeHidden))
            kept.Append(items[i]);
    return kept;
}

// The opened file's master items become items of its pages, which then use
// no master: the picture carries what its page showed. Hidden items stay
// behind unless asked for; locked ones are left to the item filter.
void FlattenMasterItems(const UIDRef& document, bool includeHidden)
{
    InterfacePtr<IPageList> pageList(document, IID_IPAGELIST);
    Utils<IMasterSpreadUtils> masters;
    if (!pageList || !masters || pageList->GetPageCount() == 0)
        return;
    UIDList pages(document.GetDataBase());
    for (int32 i = 0; i < pageList->GetPageCount(); ++i)
        pages.Append(pageList->GetNthPageUID(i));
    const int32 option = 2 | (includeHidden ? 0 : 4);
    if (InterfacePtr<ICommand> flatten{masters->QueryOverrideMasterItemsCmd(pages, kInvalidUID, option)})
        CmdUtils::ProcessCommand(flatten);
    if (InterfacePtr<ICommand> none{masters->QueryApplyMasterCmd(pages, UIDRef(document.GetDataBase(), kInvalidUID))})
        CmdUtils::ProcessCommand(none);
    ErrorUtils::PMSetGlobalErrorCode(kSuccess);
}

// The story of a text frame, when it is one.
UIDRef StoryOfFrame(const UIDRef& frame)
{
    InterfacePtr<IGraphicFrameData> f(frame, IID_IGRAPHICFRAMEDATA);
    if (!f || !f->IsTextFrame())
        return UIDRef();
    InterfacePtr<ITextFrameColumn> column(frame.GetDataBase(), f->GetTextContentUID(), IID_ITEXTFRAMECOLUMN);
    return column ? UIDRef(frame.GetDataBase(), column->GetStoryUID()) : UIDRef();
}

ErrorCode Run(ICommand* cmd)
{
    if (!cmd)
        return kFailure;
    const ErrorCode err = CmdUtils::ProcessCommand(cmd);
    InterfacePtr<ICommand> done(cmd);
    return err;
}

// The picture becomes the inline object of one U+FFFC at the offset, which
// replaces [offset, offset + length) of the frame's story.
bool InsertMontageInline(const UIDRef& picture, const UIDRef& frame, int32 offset, int32 length)
{
    const UIDRef story = StoryOfFrame(frame);
    InterfacePtr<ITextModel> model(story, IID_ITEXTMODEL);
    InterfacePtr<ITextModelCmds> cmds(story, IID_ITEXTMODELCMDS);
    if (!model || !cmds)
        return false;
    if (offset == -1)
        offset = model->TotalLength() - 1;
    if (offset < 0 || offset > model->TotalLength() - 1)
        return false;
    if (length > 0 && Run(cmds->DeleteCmd(offset, length)) != kSuccess)
        return false;
    if (Run(cmds->InsertCmd(offset, WideString(u"\uFFFC"))) != kSuccess)
        return false;
    InterfacePtr<ICommand> place(CmdUtils::CreateCommand(kPlaceInlineCmdBoss));
    InterfacePtr<IPlaceInlineCmdData> data(place, IID_IPLACEINLINECMDDATA);
    if (!place || !data)
        return false;
    data->Set(story, offset, offset, picture.GetUID());
    return CmdUtils::ProcessCommand(place) == kSuccess;
}

class MontageImportCommand : public Command {
public:
    explicit MontageImportCommand(IPMUnknown* boss) : Command(boss) {}
    ~MontageImportCommand() override = default;

protected:
    bool16 LowMemIsOK() const override { return 0; }
    void DoNotify() override {}
    PMString* CreateName() override
    {
        auto* name = new PMString(montage_keys::kImportCommand);
        name->SetTranslatable(true);
        return name;
    }

    void DoExecute() override
    {
        if (fItemList.IsEmpty())
            return;
        IDataBase* db = fItemList.GetDataBase();
        const UIDRef document(db, db->GetRootUID());
        Utils<IMontageUtils> utils;
        if (!utils)
            return SetError(kFailure);
        InterfacePtr<IMontageFileData> fileData(this, kFileDataIID);
        InterfacePtr<IMontageNameData> nameData(this, kNameDataIID);
        const IDFile file = fileData ? fileData->Get() : IDFile();
        const PMString name = nameData ? nameData->Get() : PMString();
        if (const IDFile* own = db->GetSysFile(); own && !file.GetPath().empty() && own->GetPath() == file.GetPath())
            return SetError(montage_status::kOwnFile);
        const bool fileRoute = !file.GetPath().empty() && FileUtils::DoesFileExist(file);
        const bool wasOpen = fileRoute && IsOpenFile(file);
        if (!fileRoute && name.IsEmpty())
            return SetError(kFailure);

        InterfacePtr<IMontageItemData> frameData(this, kItemDataIID);
        const UIDRef given = frameData ? frameData->Get() : UIDRef();
        const UIDRef frame = given.GetDataBase() == db && given.GetUID() != kInvalidUID ? given : UIDRef();
        const bool hasFrame = frame.GetDataBase() != nullptr;
        PMReal turn = 0;   // the frame's rotation, in the host's sense
        if (hasFrame)
            if (InterfacePtr<ITransform> t{frame, IID_ITRANSFORM})
                turn = t->GetItemRotationAngle();
        const bool hasPoint = IntOf(this, kHasPointDataIID) != 0;
        PMPoint point(0, 0);
        if (hasPoint)
            if (InterfacePtr<IMontagePointData> p{this, kPointDataIID})
                point = p->Get();

        const MontagePrefs prefs = GetMontagePrefs();
        const int32 arrangement = IntOf(this, kArrangeDataIID);
        const int32 arrange = arrangement == 0 || arrangement == 1 ? arrangement
                              : prefs.defaultArrangement == 0 || prefs.defaultArrangement == 1
                                  ? prefs.defaultArrangement
                                  : -1;
        const int32 frameAction = int16(IntOf(this, kFrameActionDataIID));
        const bool groupWithFrame = IntOf(this, kGroupWithFrameDataIID) != 0;
        const int32 textOffset = IntOf(this, kTextOffsetDataIID);
        const int32 textLength = IntOf(this, kTextLengthDataIID);
        const int32 page = IntOf(this, kPageDataIID);

        // The frame's earlier picture goes first.
        if (hasFrame && prefs.replacePlacedMontage) {
            const UID earlier = utils->GetPlacedMontageUID(frame);
            if (earlier != kInvalidUID && db->IsValidUID(earlier) && utils->IsMontageSource(UIDRef(db, earlier)) &&
                utils->IsMontageOwnedBy(UIDRef(db, earlier), frame.GetUID()))
                DeleteMontageItems(UIDList(UIDRef(db, earlier)));
        }

        // The source's items.
        UIDRef source;   // the opened file's document
        UIDList items(db);
        if (fileRoute) {
            InterfacePtr<IDocFileHandler> handler = FileHandler();
            if (!handler || handler->OpenDocument(file, &source) != kSuccess || !source.GetDataBase()) {
                ClearError();
                return SetError(kFailure);
            }
            // Only a file opened here: an open document is the user's to keep.
            if (prefs.flattenMasterItems && !wasOpen)
                FlattenMasterItems(source, prefs.includeHiddenItems);
            int32 spreadIndex = -1, pageInSpread = 0;
            InterfacePtr<ISpreadList> spreads(source, IID_ISPREADLIST);
            if (!FindPageInSpreads(source, page, &spreadIndex, &pageInSpread) || !spreads) {
                CloseSource(source, wasOpen);
                return SetError(kFailure);
            }
            items = ItemsOnSpreadPage(source.GetDataBase(), spreads->GetNthSpreadUID(spreadIndex), pageInSpread);
        } else {
            InterfacePtr<IMasterSpreadList> masters(document, IID_IMASTERSPREADLIST);
            UID master = kInvalidUID;
            for (int32 i = 0; masters && i < masters->GetMasterSpreadCount() && master == kInvalidUID; ++i)
                if (InterfacePtr<IMasterSpread> m{db, masters->GetNthMasterSpreadUID(i), IID_IMASTERSPREAD};
                    m && m->GetName() == name)
                    master = masters->GetNthMasterSpreadUID(i);
            if (master == kInvalidUID)
                return SetError(montage_status::kNoSuchMaster);
            items = ItemsOnSpreadPage(db, master, 0);
        }
        items = FilterMontageItems(items, prefs.includeLockedItems, prefs.includeHiddenItems);

        // The parent layer: the frame's, else the first spread's active layer.
        UIDRef parent;
        if (hasFrame) {
            InterfacePtr<IHierarchy> h(frame, IID_IHIERARCHY);
            Utils<ILayerUtils> layers;
            if (h && layers)
                parent = layers->GetSpreadLayerOfItem(h);
        }
        if (!parent.GetDataBase() || parent.GetUID() == kInvalidUID) {
            InterfacePtr<ISpreadLayer> layer(utils->QueryMontageSpreadLayer(&document, kInvalidUID));
            parent = layer ? UIDRef(db, ::GetUID(layer)) : UIDRef();
        }

        UID picture = kInvalidUID;
        if (!items.IsEmpty() && parent.GetDataBase()) {
            const UIDList copies = CopyItemsToLayer(items, parent);
            ClearError();
            if (copies.Length() == 1)
                picture = copies[0];
            else if (copies.Length() > 1) {
                picture = GroupMontageItems(copies);
                ClearError();
                if (picture == kInvalidUID)
                    picture = copies[0];
            }
        }
        if (fileRoute)
            CloseSource(source, wasOpen);
        if (picture == kInvalidUID)
            return SetError(!items.IsEmpty() && !parent.GetDataBase() ? kFailure : montage_status::kNoItems);
        const UIDRef pic(db, picture);
        fItemList = UIDList(pic);
        if (fileRoute) {
            if (InterfacePtr<IMontageFileData> mark{pic, kFileDataIID})
                mark->Set(file);
        } else if (InterfacePtr<IMontageNameData> mark{pic, kNameDataIID}) {
            mark->Set(name);
        }
        utils->SetMontageOwner(pic, hasFrame ? frame.GetUID() : kInvalidUID);

        if (hasFrame && textOffset != -2 && StoryOfFrame(frame).GetDataBase() &&
            InsertMontageInline(pic, frame, textOffset, textLength))
            return;
        ClearError();
        Position(pic, frame, hasPoint, point, prefs.followFrameRotation, turn);
        if (ErrorUtils::PMGetGlobalErrorCode() != kSuccess)
            return;

        if (arrange == 0 || arrange == 1) {
            InterfacePtr<ICommand> order(CmdUtils::CreateCommand(arrange == 0 ? kBringToFrontCmdBoss
                                                                              : kSendToBackCmdBoss));
            if (order) {
                order->SetItemList(UIDList(pic));
                CmdUtils::ProcessCommand(order);
            }
            ClearError();
        }

        if (!hasFrame)
            return;
        if (frameAction == 1) {
            DeleteMontageItems(UIDList(frame));
        } else {
            if (prefs.replacePlacedMontage)
                utils->SetPlacedMontageUID(frame, picture);
            if (frameAction == 2)
                ResizeFrameTo(frame, pic);
            if (groupWithFrame) {
                UIDList both(db);
                both.Append(frame.GetUID());
                both.Append(picture);
                GroupMontageItems(both);
            }
        }
        ClearError();
    }

private:
    void CloseSource(const UIDRef& source, bool wasOpen)
    {
        if (wasOpen || !source.GetDataBase())
            return;
        const ErrorCode before = ErrorUtils::PMGetGlobalErrorCode();
        if (InterfacePtr<IDocFileHandler> handler = FileHandler())
            handler->Close(source);
        ErrorUtils::PMSetGlobalErrorCode(before);
    }

    // Moves the picture to the point, the frame or the page's centre; 1 as
    // the global error when there is nowhere to put it.
    void Position(const UIDRef& pic, const UIDRef& frame, bool hasPoint, const PMPoint& point, bool follow,
                  PMReal turn)
    {
        PMRect bounds;
        if (!PasteboardBounds(pic, &bounds))
            return SetError(kFailure);
        const bool hasFrame = frame.GetDataBase() != nullptr;
        if (hasFrame)
            EmptyFrame(frame);
        const bool turned = hasFrame && !hasPoint && follow && std::fabs(turn) > 1e-8;
        PMPoint target;
        if (hasPoint) {
            target = point;
        } else if (hasFrame) {
            PMRect frameBounds;
            if (!PasteboardBounds(frame, &frameBounds))
                return SetError(kFailure);
            if (turned) {
                TurnItem(frame, -turn, CentreOf(frameBounds));
                PasteboardBounds(frame, &frameBounds);
            }
            target = PMPoint(frameBounds.left, frameBounds.top);
        } else {
            PMRect page;
            if (!CurrentPageBounds(pic, &page))
                return SetError(kFailure);
            const PMPoint c = CentreOf(page);
            target = PMPoint(c.x - (bounds.right - bounds.left) / 2, c.y - (bounds.bottom - bounds.top) / 2);
        }
        MoveItem(pic, target.x - bounds.left, target.y - bounds.top);
        ClearError();
        if (turned) {
            PMRect frameBounds;
            PasteboardBounds(frame, &frameBounds);
            const PMPoint centre = CentreOf(frameBounds);
            TurnItem(frame, turn, centre);
            TurnItem(pic, turn, centre);
            ClearError();
        }
    }

    // A graphic frame's placed content goes; a text frame keeps its story.
    static void EmptyFrame(const UIDRef& frame)
    {
        InterfacePtr<IGraphicFrameData> f(frame, IID_IGRAPHICFRAMEDATA);
        InterfacePtr<IHierarchy> h(frame, IID_IHIERARCHY);
        if (!f || f->IsTextFrame() || !h)
            return;
        UIDList children(frame.GetDataBase());
        for (int32 i = 0; i < h->GetChildCount(); ++i)
            children.Append(h->GetChildUID(i));
        DeleteMontageItems(children);
        ClearError();
    }

    // The page the picture landed on (its spread's first page).
    static bool CurrentPageBounds(const UIDRef& pic, PMRect* bounds)
    {
        InterfacePtr<IHierarchy> h(pic, IID_IHIERARCHY);
        InterfacePtr<ISpread> spread(pic.GetDataBase(), h ? h->GetSpreadUID() : kInvalidUID, IID_ISPREAD);
        if (!spread || spread->GetNumPages() < 1)
            return false;
        return PasteboardBounds(UIDRef(pic.GetDataBase(), spread->GetNthPageUID(0)), bounds);
    }

    static void ResizeFrameTo(const UIDRef& frame, const UIDRef& pic)
    {
        PMRect target;
        InterfacePtr<IGeometry> g(frame, IID_IGEOMETRY);
        if (!g || !PasteboardBounds(pic, &target))
            return;
        // The frame's geometry is in its inner coordinates.
        g->SetBounds(InnerToPasteboardMatrix(frame).Inverse().TransformRect(target));
    }
};

}  // namespace

CREATE_PMINTERFACE(MontageImportCommand, kImportCmdImpl);
