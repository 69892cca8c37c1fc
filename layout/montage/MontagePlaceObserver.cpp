// After the host's Place of a group-picture file: the place observer on the
// document follows the place gun, and once the item the provider made has
// been put into a frame, it schedules the cleanup command, which replaces
// that item with a proper import into the frame (the frame's mark, its
// earlier picture replaced, the frame action of the settings).
//
//   not watching --provider's import--> watching (the made item's UID)
//   watching --the item placed into a frame--> cleanup scheduled, not watching
//   watching --the gun loaded while a frame is noted--> cleanup into that
//                                                     frame scheduled, not watching
//   watching --the gun cleared--> not watching
//
// The cleanup runs when the Place's command sequence has ended and joins its
// undo step, so one undo takes the whole Place back.
#include "layout/montage/MontageShell.h"
#include "platform/sdk/CPMUnknown.h"
#include "platform/sdk/CmdUtils.h"
#include "platform/sdk/Command.h"
#include "platform/sdk/ErrorUtils.h"
#include "platform/sdk/HostIDs.h"
#include "platform/sdk/IDataBase.h"
#include "platform/sdk/IDocument.h"
#include "platform/sdk/IHierarchy.h"
#include "platform/sdk/IObserver.h"
#include "platform/sdk/ISubject.h"
#include "platform/sdk/InterfacePtr.h"
#include "platform/sdk/Utils.h"

namespace {

using namespace montage_ids;

class MontagePlaceObserver : public CObserver {
public:
    explicit MontagePlaceObserver(IPMUnknown* boss) : CObserver(boss, kPlaceObserverIID) {}

    void AutoAttach() override
    {
        InterfacePtr<ISubject> subject(this, IID_ISUBJECT);
        if (subject && !subject->IsAttached(this, IID_IPLACEGUN, kPlaceObserverIID))
            subject->AttachObserver(this, IID_IPLACEGUN, kPlaceObserverIID);
    }
    void AutoDetach() override
    {
        InterfacePtr<ISubject> subject(this, IID_ISUBJECT);
        if (subject && subject->IsAttached(this, IID_IPLACEGUN, kPlaceObserverIID))
            subject->DetachObserver(this, IID_IPLACEGUN, kPlaceObserverIID);
    }

    void Watch(UID made)
    {
        AutoAttach();
        fMade = made;
    }

    void Update(ClassID change, ISubject*, PMIID protocol, void* by) override
    {
        if (protocol != IID_IPLACEGUN || fMade == kInvalidUID || !by)
            return;
        if (change == kClearPlaceGunCmdBoss) {
            fMade = kInvalidUID;
            return;
        }
        auto* cmd = static_cast<ICommand*>(static_cast<Command*>(by));
        const UIDList* items = cmd->GetItemList();
        if (!items || items->IsEmpty() || (*items)[0] != fMade)
            return;
        IDataBase* db = items->GetDataBase();
        if (change == kLoadPlaceGunCmdBoss) {
            // A frame noted beforehand takes the picture at once.
            const UID noted = TakeNotedFrame(db);
            if (noted != kInvalidUID) {
                const UID made = fMade;
                fMade = kInvalidUID;
                ScheduleCleanup(db, made, noted);
            }
            return;
        }
        if (change != kUnloadPlaceGunCmdBoss)
            return;
        InterfacePtr<IHierarchy> placed(db, fMade, IID_IHIERARCHY);
        const UID target = placed ? placed->GetParentUID() : kInvalidUID;
        const UID made = fMade;
        fMade = kInvalidUID;
        ScheduleCleanup(db, made, target);
    }

private:
    // The workspace's noted frame when it is still there, forgotten.
    static UID TakeNotedFrame(IDataBase* db)
    {
        InterfacePtr<IDocument> document(db, db->GetRootUID(), IID_IDOCUMENT);
        InterfacePtr<IMontageItemData> noted(document ? document->GetDocWorkSpace() : UIDRef(), kItemDataIID);
        if (!noted)
            return kInvalidUID;
        const UIDRef frame = noted->Get();
        noted->Set(UIDRef());
        return frame.GetDataBase() == db && frame.GetUID() != kInvalidUID && db->IsValidUID(frame.GetUID())
                   ? frame.GetUID()
                   : kInvalidUID;
    }

    // The item list is [placed, target], or [target, target] when the placed
    // item is gone.
    static void ScheduleCleanup(IDataBase* db, UID placed, UID target)
    {
        if (!db || target == kInvalidUID)
            return;
        InterfacePtr<ICommand> cleanup(CmdUtils::CreateCommand(kImportCleanupCmdBoss));
        InterfacePtr<IMontageFileData> file(cleanup, kFileDataIID);
        InterfacePtr<IDocument> document(db, db->GetRootUID(), IID_IDOCUMENT);
        InterfacePtr<IMontageFileData> read(document ? document->GetDocWorkSpace() : UIDRef(), kFileDataIID);
        if (!cleanup || !file || !read)
            return;
        file->Set(read->Get());
        UIDList list(db);
        list.Append(db->IsValidUID(placed) ? placed : target);
        list.Append(target);
        cleanup->SetItemList(list);
        CmdUtils::ScheduleCommand(cleanup);
    }

    UID fMade = kInvalidUID;
};

class MontageImportCleanupCommand : public Command {
public:
    explicit MontageImportCleanupCommand(IPMUnknown* boss) : Command(boss) { SetUndoability(kAutoUndo); }
    ~MontageImportCleanupCommand() override = default;

protected:
    bool16 LowMemIsOK() const override { return 0; }
    void DoNotify() override {}
    PMString* CreateName() override
    {
        auto* name = new PMString(montage_keys::kCleanupCommand);
        name->SetTranslatable(true);
        return name;
    }
    void DoExecute() override
    {
        if (fItemList.IsEmpty())
            return ErrorUtils::PMSetGlobalErrorCode(kFailure);
        IDataBase* db = fItemList.GetDataBase();
        const UID a = fItemList[0];
        const UID b = fItemList.Length() > 1 ? fItemList[1] : kInvalidUID;
        Utils<IMontageUtils> utils;
        if (!db || a == kInvalidUID || !db->IsValidUID(a) || !utils || !utils->IsMontageSource(UIDRef(db, a)))
            return;
        PMRect bounds;
        const bool measured = PasteboardBounds(UIDRef(db, a), &bounds);
        InterfacePtr<IHierarchy> ah(db, a, IID_IHIERARCHY);
        const UID aChild = ah && ah->GetChildCount() > 0 ? ah->GetChildUID(0) : kInvalidUID;
        if (b != a && b != aChild) {
            // Still in the place gun when a noted frame took the picture.
            if (InterfacePtr<ICommand> unload{CmdUtils::CreateCommand(kClearPlaceGunCmdBoss)}) {
                unload->SetItemList(UIDList(UIDRef(db, a)));
                CmdUtils::ProcessCommand(unload);
                ErrorUtils::PMSetGlobalErrorCode(kSuccess);
            }
            if (db->IsValidUID(a))
                DeleteMontageItems(UIDList(UIDRef(db, a)));
        }
        InterfacePtr<IMontageFileData> file(this, kFileDataIID);
        if (!file)
            return;
        const IDFile source = file->Get();
        const MontagePrefs prefs = GetMontagePrefs();
        const UIDRef document(db, db->GetRootUID());
        UIDRef frame(db, b);
        const PMReal x = bounds.left, y = bounds.top;
        const bool point = b == kInvalidUID && measured;
        utils->PlaceMontageInFrame(&document, b == kInvalidUID ? nullptr : &frame, point ? &x : nullptr,
                                   point ? &y : nullptr, &source, prefs.defaultFrameAction,
                                   prefs.defaultGroupWithFrame, -1, -2, 0, 0);
    }
};

}  // namespace

CREATE_PMINTERFACE(MontagePlaceObserver, kPlaceObserverImpl);

void WatchPlacedMontage(IDataBase* db, UID made)
{
    InterfacePtr<IObserver> observer(db, db ? db->GetRootUID() : kInvalidUID, kPlaceObserverIID);
    if (observer)
        static_cast<MontagePlaceObserver*>(observer.get())->Watch(made);
}
CREATE_PMINTERFACE(MontageImportCleanupCommand, kImportCleanupCmdImpl);
