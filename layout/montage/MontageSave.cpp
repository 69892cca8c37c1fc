// Saving page items as a group picture: a one-page group-picture file (a
// host document of its own, made without user interface, saved and closed)
// or a named master spread of the items' document. The page of a file is
// the items' bounds with a margin of 0.3 of their smaller side on each side;
// the copies (grouped when more than one) are centred on the page. Before
// copying, every item is marked with its source, so the copies carry it.
// MontageSaveCommand runs the master form inside the caller's sequence.
#include "layout/montage/MontageShell.h"
#include "common/HostApplication.h"
#include "platform/sdk/CmdUtils.h"
#include "platform/sdk/Command.h"
#include "platform/sdk/ErrorUtils.h"
#include "platform/sdk/HostIDs.h"
#include "platform/sdk/IApplication.h"
#include "platform/sdk/IImportFileCmdData.h"
#include "platform/sdk/IDataBase.h"
#include "platform/sdk/IDocFileHandler.h"
#include "platform/sdk/IDocument.h"
#include "platform/sdk/IDocumentInfo.h"
#include "platform/sdk/ILockPosition.h"
#include "platform/sdk/IMasterSpread.h"
#include "platform/sdk/IMasterSpreadList.h"
#include "platform/sdk/IMasterSpreadUtils.h"
#include "platform/sdk/ISpread.h"
#include "platform/sdk/ISpreadLayer.h"
#include "platform/sdk/ISpreadList.h"
#include "platform/sdk/InterfacePtr.h"
#include "platform/sdk/SDKLayoutHelper.h"
#include "platform/sdk/Utils.h"

namespace {

using namespace montage_ids;

void SetError(ErrorCode code) { ErrorUtils::PMSetGlobalErrorCode(code); }

// The master spread of that name, emptied; else a new one after the last.
UID TargetMaster(IDataBase* db, const PMString& name)
{
    InterfacePtr<IMasterSpreadList> masters(db, db->GetRootUID(), IID_IMASTERSPREADLIST);
    if (!masters)
        return kInvalidUID;
    // The first exact match on the name wins. That master is emptied and reused, so it keeps its
    // UID; only its page 0 is cleared, the page on which CopyOntoSpread later centres the copy.
    for (int32 i = 0; i < masters->GetMasterSpreadCount(); ++i) {
        const UID uid = masters->GetNthMasterSpreadUID(i);
        InterfacePtr<IMasterSpread> m(db, uid, IID_IMASTERSPREAD);
        if (!m || m->GetName() != name)
            continue;
        DeleteMontageItems(ItemsOnSpreadPage(db, uid, 0));
        return uid;
    }
    InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kNewMasterSpreadCmdBoss));
    InterfacePtr<INewMasterCmdData> data(cmd, IID_INEWMASTERCMDDATA);
    if (!cmd || !data)
        return kInvalidUID;
    PMString prefix(montage_keys::kMasterPrefix);
    prefix.Translate();
    data->Set(UIDRef(db, db->GetRootUID()), name, prefix, 1);
    // The new master is taken from the command's item list, so an empty list counts as failure
    // even after kSuccess; the test also guards the [0] below.
    if (CmdUtils::ProcessCommand(cmd) != kSuccess || cmd->GetItemList()->IsEmpty())
        return kInvalidUID;
    return (*cmd->GetItemList())[0];
}

ErrorCode SetLocked(const UIDRef& item, bool locked)
{
    InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kSetLockPositionCmdBoss));
    InterfacePtr<IBoolData> value(cmd, IID_IBOOLDATA);
    if (!cmd || !value) {
        SetError(kFailure);
        return kFailure;
    }
    value->Set(locked ? 1 : 0);
    cmd->SetItemList(UIDList(item));
    return CmdUtils::ProcessCommand(cmd);
}

// Copies the items onto the spread's first page, grouped and centred.
ErrorCode CopyOntoSpread(const UIDList& items, const UIDRef& spread)
{
    Utils<IMontageUtils> utils;
    // The document is built from the spread's database, not the items': for a file the spread lies
    // in the new document while the items stay in the source.
    const UIDRef document(spread.GetDataBase(), spread.GetDataBase()->GetRootUID());
    InterfacePtr<ISpreadLayer> layer(utils ? utils->QueryMontageSpreadLayer(&document, spread.GetUID()) : nullptr);
    if (!layer) {
        SetError(kFailure);
        return kFailure;
    }
    const UIDList copies = CopyItemsToLayer(items, UIDRef(spread.GetDataBase(), ::GetUID(layer)));
    // Failure shows only as an empty list, so the code comes from the global error; kFailure
    // stands in when none is set, so that a failure is not returned as kSuccess.
    if (copies.IsEmpty())
        return ErrorUtils::PMGetGlobalErrorCode() != kSuccess ? ErrorUtils::PMGetGlobalErrorCode() : kFailure;
    UID copy = copies[0];
    // Several copies become one group so that a single move keeps their places relative to each
    // other; a lone copy is moved as it is.
    if (copies.Length() > 1) {
        copy = GroupMontageItems(copies);
        if (copy == kInvalidUID)
            return ErrorUtils::PMGetGlobalErrorCode() != kSuccess ? ErrorUtils::PMGetGlobalErrorCode() : kFailure;
    }
    InterfacePtr<ISpread> s(spread, IID_ISPREAD);
    PMRect box, page;
    // The page count is tested before GetNthPageUID(0) is asked. Both boxes are in pasteboard
    // coordinates, so they can be compared and their difference handed to MoveItem.
    if (!s || s->GetNumPages() < 1 || !PasteboardBounds(UIDRef(spread.GetDataBase(), copy), &box) ||
        !PasteboardBounds(UIDRef(spread.GetDataBase(), s->GetNthPageUID(0)), &page)) {
        SetError(kFailure);
        return kFailure;
    }
    const PMReal cx = (page.left + page.right) / 2, cy = (page.top + page.bottom) / 2;
    const UIDRef moved(spread.GetDataBase(), copy);
    // A locked item is still saved: its copy is unlocked for the move to the
    // page's centre and locked again, as the source was.
    InterfacePtr<ILockPosition> lock(moved, IID_ILOCKPOSITION);
    const bool locked = lock && lock->IsLocked();
    if (locked && SetLocked(moved, false) != kSuccess)
        return ErrorUtils::PMGetGlobalErrorCode() != kSuccess ? ErrorUtils::PMGetGlobalErrorCode() : kFailure;
    // Shifts the box so that its top left corner lies half the box size before the centre. On a
    // page of 0..260 by 0..160 the centre is (130, 80); a box from (10, 20) to (210, 120) moves by
    // 130 - 100 - 10 = 20 and 80 - 50 - 20 = 10, to (30, 30).
    const ErrorCode status =
        MoveItem(moved, cx - (box.right - box.left) / 2 - box.left, cy - (box.bottom - box.top) / 2 - box.top);
    // The lock is put back even after a failed move; its own failure is reported only when the
    // move succeeded, so the earlier error is the one returned.
    if (locked && SetLocked(moved, true) != kSuccess && status == kSuccess)
        return ErrorUtils::PMGetGlobalErrorCode() != kSuccess ? ErrorUtils::PMGetGlobalErrorCode() : kFailure;
    return status;
}

// The source's descriptive record, set on the new document by the host's
// command, all four fields given.
void CopyDocumentInfo(const UIDRef& from, const UIDRef& to)
{
    InterfacePtr<IDocumentInfo> source(from, IID_IDOCUMENTINFO);
    // Both documents must carry the interface. A missing part just ends the copying: the caller
    // gets no status and goes on with the save.
    if (!source || !InterfacePtr<IDocumentInfo>(to, IID_IDOCUMENTINFO))
        return;
    InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kSetDocumentInfoCmdBoss));
    InterfacePtr<IDocumentInfoCmdData> data(cmd, IID_IDOCUMENTINFOCMDDATA);
    if (!cmd || !data)
        return;
    for (int32 i : {IDocumentInfo::kTitle, IDocumentInfo::kAuthor})
        data->SetText(i, source->GetText(i));
    for (int32 i : {IDocumentInfo::kKeywords, IDocumentInfo::kCategories})
        data->SetList(i, source->GetList(i));
    cmd->SetItemList(UIDList(to));
    CmdUtils::ProcessCommand(cmd);
}

InterfacePtr<IWorkspaceReals> WorkspaceReals(const UIDRef& document)
{
    InterfacePtr<IDocument> doc(document, IID_IDOCUMENT);
    return InterfacePtr<IWorkspaceReals>(doc ? doc->GetDocWorkSpace() : UIDRef(), IID_IWORKSPACEREALS);
}

// Takes its items from the command's item list and its target from two data interfaces on the same
// boss, then leaves the work to SaveMontageDocument. When both a path and a name are set, the path
// wins there. An empty item list ends it without an error.
class MontageSaveCommand : public Command {
public:
    explicit MontageSaveCommand(IPMUnknown* boss) : Command(boss) {}
    ~MontageSaveCommand() override = default;

protected:
    bool16 LowMemIsOK() const override { return 0; }
    void DoExecute() override
    {
        if (fItemList.IsEmpty())
            return;
        InterfacePtr<IMontageFileData> file(this, kFileDataIID);
        InterfacePtr<IMontageNameData> name(this, kNameDataIID);
        const IDFile target = file ? file->Get() : IDFile();
        const PMString masterName = name ? name->Get() : PMString();
        if (target.GetPath().empty() && masterName.IsEmpty())
            return SetError(kFailure);
        const ErrorCode err = SaveMontageDocument(fItemList, target, masterName);
        // A global code that is already set is kept; err goes in only while that code is still
        // kSuccess, so a failure without one is not lost.
        if (err != kSuccess && ErrorUtils::PMGetGlobalErrorCode() == kSuccess)
            SetError(err);
    }
    void DoNotify() override {}
    PMString* CreateName() override
    {
        auto* text = new PMString(montage_keys::kSaveCommand);
        text->SetTranslatable(true);
        return text;
    }
};

}  // namespace

// The path decides the form: with one, a new document is created, filled, saved and closed;
// without one, the name picks a master in the items' own document and no file is written. Both
// forms share the bounds loop and CopyOntoSpread.
ErrorCode SaveMontageDocument(const UIDList& items, const IDFile& file, const PMString& name)
{
    if (items.IsEmpty())
        return kFailure;
    IDataBase* db = items.GetDataBase();
    const bool toFile = !file.GetPath().empty();
    if (!toFile && name.IsEmpty()) {
        SetError(kFailure);
        return kFailure;
    }
    PMRect all;
    // False until the first box arrives, so the default rectangle does not enter the union. Items
    // without bounds add nothing but are still marked. Boxes (10, 20, 110, 70) and (60, 40, 210,
    // 120), as left, top, right, bottom, give (10, 20, 210, 120), thus w = 200 and h = 100.
    bool any = false;
    for (int32 i = 0; i < items.Length(); ++i) {
        const UIDRef item = items.GetRef(i);
        PMRect b;
        if (PasteboardBounds(item, &b)) {
            all = any ? PMRect(std::min(all.left, b.left), std::min(all.top, b.top), std::max(all.right, b.right),
                               std::max(all.bottom, b.bottom))
                      : b;
            any = true;
        }
        // The save actions in MontageSuites.cpp read these marks from the first selected item to
        // offer the same file or master name again.
        if (toFile) {
            if (InterfacePtr<IMontageFileData> mark{item, kFileDataIID})
                mark->Set(file);
        } else if (InterfacePtr<IMontageNameData> mark{item, kNameDataIID}) {
            mark->Set(name);
        }
    }
    const PMReal w = all.right - all.left, h = all.bottom - all.top;

    if (!toFile) {
        const UID master = TargetMaster(db, name);
        if (master == kInvalidUID) {
            SetError(kFailure);
            return kFailure;
        }
        return CopyOntoSpread(items, UIDRef(db, master));
    }

    // m is the smaller side; the 1e-8 lets nearly equal sides count as equal. For 200 by 100 it is
    // 100, so the page becomes 200 + 60 = 260 by 100 + 60 = 160, landscape; 100 by 200 gives 160
    // by 260, portrait. A square page is landscape.
    const PMReal m = w + 1e-8 >= h ? h : w;
    const PMReal width = w + 0.6 * m, height = h + 0.6 * m;
    SDKLayoutHelper helper;
    const UIDRef doc = helper.CreateDocument(0, width, height, 1, 1,
                                             height - 1e-8 <= width ? SDKLayoutHelper::kLandscape
                                                                    : SDKLayoutHelper::kPortrait);
    const UIDRef source(db, db->GetRootUID());
    if (doc.GetDataBase() && GetMontagePrefs().copyDocumentInfo)
        CopyDocumentInfo(source, doc);
    if (doc.GetDataBase())
        if (InterfacePtr<IWorkspaceReals> from = WorkspaceReals(source), to = WorkspaceReals(doc); from && to) {
            PMReal first = 0, second = 0;
            from->Get(&first, &second);
            to->Set(first, second);
        }
    InterfacePtr<ISpreadList> spreads(doc, IID_ISPREADLIST);
    ErrorCode result = kSuccess;
    // The failure is kept in result instead of returned at once, because a document that was
    // created still has to reach Close below.
    if (!doc.GetDataBase() || !spreads || spreads->GetSpreadCount() < 1) {
        SetError(kFailure);
        result = kFailure;
    } else {
        result = CopyOntoSpread(items, UIDRef(doc.GetDataBase(), spreads->GetNthSpreadUID(0)));
    }
    if (!doc.GetDataBase())
        return result;
    InterfacePtr<IApplication> app = QueryHostApplication();
    InterfacePtr<IDocFileHandler> handler(app, IID_IDOCFILEHANDLER);
    if (!handler)
        return kFailure;
    if (result == kSuccess)
        result = handler->SaveAs(doc, file);
    // Type and creator are set on the file itself, so this waits until SaveAs has written it.
    FileTypeInfo type;
    if (result == kSuccess)
        if (Utils<IFileTypeRegistry> registry; registry && registry->GetFileTypeInfo(kDocumentFileType, &type))
            FileTypeUtils::SetMacTypeAndCreator(file, type.macType, type.creator);
    // Runs after a failed copy or save too; the earlier failure is then returned, and the status
    // of Close counts only when copying and saving succeeded.
    const ErrorCode closed = handler->Close(doc);
    return result != kSuccess ? result : closed;
}

CREATE_PMINTERFACE(MontageSaveCommand, montage_ids::kSaveCmdImpl);
