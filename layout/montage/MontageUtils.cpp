// IMontageUtils: every placement, test, deletion and save of a group picture
// goes through here. Two records tie a placed picture to its frame:
//   'WZKf' on the frame (12 bytes: version 1, reserved, time placed, the
//          picture's UID) and
//   'WZKh' on the picture (24 bytes: version 1, reserved, its own UID, the
//          frame's UID, reserved),
// both in the machine's order. A record of any other length is not one:
// the frame has no picture, the picture no owner. A frame's picture counts
// only while both records agree and the picture still carries its source.
#include <cstring>
#include <ctime>

#include "common/KeyedRecordStore.h"
#include "layout/montage/MontageShell.h"
#include "platform/mac/MacMemory.h"
#include "platform/sdk/CPMUnknown.h"
#include "platform/sdk/CmdUtils.h"
#include "platform/sdk/ErrorUtils.h"
#include "platform/sdk/HostIDs.h"
#include "platform/sdk/IDataBase.h"
#include "platform/sdk/IMasterSpread.h"
#include "platform/sdk/IMasterSpreadList.h"
#include "platform/sdk/ISpread.h"
#include "platform/sdk/ISpreadLayer.h"
#include "platform/sdk/ISpreadList.h"
#include "platform/sdk/InterfacePtr.h"
#include "platform/sdk/SDKLayoutHelper.h"

namespace {

using namespace montage_ids;

// The first size is where the last field ends: the picture's UID starts at byte 8 and takes 4, so
// 8 + 4 = 12. In the owner record the two UIDs also end at byte 12, and the remaining 12 bytes
// stay zero.
constexpr int32 kPlacedRecSize = 12;
constexpr int32 kOwnerRecSize = 24;

// Callers name T outright because it fixes how many bytes are written: Put<int16>(rec, 0, 1)
// writes two, while a deduced int would write four and run into the reserved bytes. memcpy makes
// no demand on alignment. The caller must keep at + sizeof(T) within the block.
template <class T>
void Put(Ptr block, size_t at, T value)
{
    std::memcpy(block + at, &value, sizeof value);
}
template <class T>
T At(const char* block, size_t at)
{
    T value;
    std::memcpy(&value, block + at, sizeof value);
    return value;
}

// The record's bytes when it is there with exactly that length.
bool ReadRecord(const UIDRef& item, uint32 tag, int32 size, char* out)
{
    // Both start out empty, so the tests below have defined values to look at even if the store
    // fills in nothing.
    Ptr data = nullptr;
    int32 length = 0;
    if (!item.GetDataBase() ||
        !GetObjectBlobItem(kMontageRecordIDs, item.GetDataBase(), item.GetUID(), kKeyedRecordPageItem, tag, &data,
                           &length))
        return false;
    // The length must match exactly, since out has room for size bytes and no more. A 16-byte
    // 'WZKf' is turned down although its first 12 bytes could be read.
    const bool whole = data && length == size;
    if (whole)
        std::memcpy(out, data, size_t(size));
    // The block is released on both outcomes, also when the length was wrong and nothing was
    // copied.
    if (data)
        DisposePtr(data);
    return whole;
}

// The order matters: the database is asked about the UID after both the pointer and the UID have
// passed their own tests.
bool IsValidItem(IDataBase* db, UID uid) { return db && uid != kInvalidUID && db->IsValidUID(uid); }

class MontageUtils : public CPMUnknown<IMontageUtils> {
public:
    explicit MontageUtils(IPMUnknown* boss) : CPMUnknown<IMontageUtils>(boss) {}

    // Sets what is particular to a file import, the file and the page within it, and leaves the
    // common data, the processing and the handing back of the picture to Process. A null file is
    // not refused here: the command then runs with its file data as it was created.
    ErrorCode PlaceMontageInFrame(const UIDRef* document, UIDRef* frame, const PMReal* x, const PMReal* y,
                                  const IDFile* file, int16 frameAction, bool groupWithFrame, int16 arrangement,
                                  int32 textOffset, int32 textLength, int32 page) override
    {
        InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kImportCmdBoss));
        if (!cmd)
            return kFailure;
        if (InterfacePtr<IMontageFileData> data{cmd, kFileDataIID}; data && file)
            data->Set(*file);
        InterfacePtr<IMontageIntData> pageData(cmd, kPageDataIID);
        if (pageData)
            pageData->Set(page);
        return Process(cmd, document, frame, x, y, frameAction, groupWithFrame, arrangement, textOffset, textLength,
                       true);
    }

    // Runs the same import command as a file does, but names a master as the source and sets no
    // page.
    ErrorCode PlaceMontageFromMaster(const UIDRef* document, UIDRef* frame, const PMReal* x, const PMReal* y,
                                     const PMString* name, int16 frameAction, bool groupWithFrame, int16 arrangement,
                                     int32 textOffset, int32 textLength) override
    {
        InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kImportCmdBoss));
        if (!cmd)
            return kFailure;
        if (InterfacePtr<IMontageNameData> data{cmd, kNameDataIID}; data && name)
            data->Set(*name);
        return Process(cmd, document, frame, x, y, frameAction, groupWithFrame, arrangement, textOffset, textLength,
                       false);
    }

    // Either output may be null. The remove answer is a setting and does not depend on the frame,
    // so it is filled in even when no picture was found. Since the result is kSuccess in every
    // case, callers must look at placed.
    ErrorCode IsMontageItem(const UIDRef* frame, bool* placed, bool* remove) override
    {
        const bool has = frame && HasValidPicture(*frame);
        if (placed)
            *placed = has;
        if (remove)
            *remove = GetMontagePrefs().replacePlacedMontage;
        return kSuccess;
    }

    // Having nothing to delete counts as success, so a second call for the same frame also answers
    // kSuccess. The picture goes, not the frame, and this method does not itself touch the frame's
    // record: the UID left there fails the validity test from then on.
    ErrorCode DeleteMontageItem(const UIDRef* frame) override
    {
        if (!frame || !HasValidPicture(*frame))
            return kSuccess;
        return DeleteMontageItems(UIDList(UIDRef(frame->GetDataBase(), GetPlacedMontageUID(*frame))));
    }

    ErrorCode SaveMontageFile(const UIDList* items, const IDFile* file) override
    {
        return items && file ? SaveMontageDocument(*items, *file, PMString()) : kFailure;
    }

    // Null arguments are refused here, but an empty name goes on to the command and the command's
    // answer is returned. Unlike Process, this leaves the global error as the command set it.
    ErrorCode SaveMontageMaster(const UIDList* items, const PMString* name) override
    {
        if (!items || !name)
            return kFailure;
        InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kSaveCmdBoss));
        InterfacePtr<IMontageNameData> data(cmd, kNameDataIID);
        if (!cmd || !data)
            return kFailure;
        data->Set(*name);
        cmd->SetItemList(*items);
        return CmdUtils::ProcessCommand(cmd);
    }

    // Answers the UID as recorded, without asking whether that item still exists or names this
    // frame in return. HasValidPicture adds those tests.
    UID GetPlacedMontageUID(const UIDRef& frame) override
    {
        char rec[kPlacedRecSize];
        return ReadRecord(frame, kPlacedMontageItem, kPlacedRecSize, rec) ? UID(At<uint32>(rec, 8)) : kInvalidUID;
    }

    // Writes the frame's half of the tie. Until SetMontageOwner has put the matching pair on the
    // picture, HasValidPicture answers false for this frame. An answer of 0 can mean that no
    // memory was to be had.
    int16 SetPlacedMontageUID(const UIDRef& frame, UID picture) override
    {
        Ptr rec = NewPtrClear(kPlacedRecSize);
        if (!rec)
            return 0;
        Put<int16>(rec, 0, 1);
        // The time is cut to its low 32 bits and stored as signed, so a count of 2147483648 reads
        // back as -2147483648.
        Put<int32>(rec, 4, int32(uint32(std::time(nullptr))));
        Put<uint32>(rec, 8, uint32(picture));
        return SetObjectBlobItem(kMontageRecordIDs, frame.GetDataBase(), frame.GetUID(), kKeyedRecordPageItem,
                                 kPlacedMontageItem, rec, kPlacedRecSize);
    }

    // The layer returned carries a reference that the caller must release. Callers must also
    // expect null: for a missing document, for no active layer, and for a pages layer.
    ISpreadLayer* QueryMontageSpreadLayer(const UIDRef* document, UID spread) override
    {
        if (!document || !document->GetDataBase())
            return nullptr;
        IDataBase* db = document->GetDataBase();
        InterfacePtr<ISpreadList> spreads(db, db->GetRootUID(), IID_ISPREADLIST);
        if (!spreads)
            return nullptr;
        // Without a spread the document's first one is taken.
        if (spread == kInvalidUID)
            spread = spreads->GetNthSpreadUID(0);
        SDKLayoutHelper helper;
        const UIDRef layer = helper.GetActiveSpreadLayerRef(UIDRef(db, spread));
        if (!layer.GetDataBase() || layer.GetUID() == kInvalidUID)
            return nullptr;
        InterfacePtr<ISpreadLayer> sl(layer, IID_ISPREADLAYER);
        if (!sl || sl->IsPagesLayer())
            return nullptr;
        // forget gives up the pointer without releasing it. Returning sl itself would let its
        // destructor drop the reference that the caller is to own.
        return sl.forget();
    }

    bool HasMontageMaster(const UIDRef* document, const PMString* name) override
    {
        if (!document || !name || !document->GetDataBase())
            return false;
        IDataBase* db = document->GetDataBase();
        InterfacePtr<IMasterSpreadList> masters(db, db->GetRootUID(), IID_IMASTERSPREADLIST);
        // The list pointer is tested in the loop's condition, so a document without a master list
        // falls through to false.
        for (int32 i = 0; masters && i < masters->GetMasterSpreadCount(); ++i)
            if (InterfacePtr<IMasterSpread> m{db, masters->GetNthMasterSpreadUID(i), IID_IMASTERSPREAD};
                m && m->GetName() == *name)
                return true;
        return false;
    }

    // Writes the picture's half of the tie. The picture's own UID is stored too, so that a record
    // which ends up on another item gives itself away: one naming picture 500 but found on item
    // 620 is rejected by IsMontageOwnedBy.
    int16 SetMontageOwner(const UIDRef& picture, UID frame) override
    {
        Ptr rec = NewPtrClear(kOwnerRecSize);
        if (!rec)
            return 0;
        Put<int16>(rec, 0, 1);
        Put<uint32>(rec, 4, uint32(picture.GetUID()));
        Put<uint32>(rec, 8, uint32(frame));
        return SetObjectBlobItem(kMontageRecordIDs, picture.GetDataBase(), picture.GetUID(), kKeyedRecordPageItem,
                                 kMontageOwnerItem, rec, kOwnerRecSize);
    }

    // Asks whether the item has one of the two source interfaces. The path or name held in them is
    // not looked at.
    bool IsMontageSource(const UIDRef& item) override
    {
        if (!item.GetDataBase())
            return false;
        return InterfacePtr<IMontageFileData>(item, kFileDataIID) || InterfacePtr<IMontageNameData>(item, kNameDataIID);
    }

    bool IsMontageOwnedBy(const UIDRef& picture, UID frame) override
    {
        char rec[kOwnerRecSize];
        return ReadRecord(picture, kMontageOwnerItem, kOwnerRecSize, rec) &&
               At<uint32>(rec, 4) == uint32(picture.GetUID()) && At<uint32>(rec, 8) == uint32(frame);
    }

private:
    // Follows the tie both ways: from the frame's record to the picture, then from the picture's
    // record back to this frame. IsValidItem must come first, because the later tests open
    // interfaces on the picture.
    bool HasValidPicture(const UIDRef& frame)
    {
        IDataBase* db = frame.GetDataBase();
        const UID picture = GetPlacedMontageUID(frame);
        return IsValidItem(db, picture) && IsMontageSource(UIDRef(db, picture)) &&
               IsMontageOwnedBy(UIDRef(db, picture), frame.GetUID());
    }

    // Fills the common data, processes the import and hands the picture back
    // through the frame reference. A failure reaches the caller only as the
    // answer: the global error is cleared so that no alert follows.
    ErrorCode Process(ICommand* cmd, const UIDRef* document, UIDRef* frame, const PMReal* x, const PMReal* y,
                      int16 frameAction, bool groupWithFrame, int16 arrangement, int32 textOffset, int32 textLength,
                      bool checkList)
    {
        if (document)
            cmd->SetItemList(UIDList(*document));
        if (InterfacePtr<IMontageItemData> data{cmd, kItemDataIID}; data && frame)
            data->Set(*frame);
        // A point needs both coordinates; one alone is ignored. The separate flag lets the command
        // tell a point at (0, 0) from no point at all.
        if (x && y) {
            if (InterfacePtr<IMontagePointData> point{cmd, kPointDataIID})
                point->Set(PMPoint(*x, *y));
            if (InterfacePtr<IMontageIntData> has{cmd, kHasPointDataIID})
                has->Set(1);
        }
        const std::pair<PMIID, int32> values[] = {{kArrangeDataIID, arrangement},
                                                  {kFrameActionDataIID, frameAction},
                                                  {kGroupWithFrameDataIID, groupWithFrame ? 1 : 0},
                                                  {kTextOffsetDataIID, textOffset},
                                                  {kTextLengthDataIID, textLength}};
        // An integer interface that the command does not offer is passed over without an error.
        for (const auto& [iid, value] : values)
            if (InterfacePtr<IMontageIntData> data{cmd, iid})
                data->Set(value);
        const ErrorCode err = CmdUtils::ProcessCommand(cmd);
        if (err != kSuccess) {
            ErrorUtils::PMSetGlobalErrorCode(kSuccess);
            return err;
        }
        // The list holds the picture, or the document when none was made:
        // the frame reference changes only for a picture.
        const UIDList* list = cmd->GetItemList();
        if (frame && list && (!checkList || !list->IsEmpty()) && !list->IsEmpty()) {
            const UID first = (*list)[0];
            // Comparing with the root UID is what recognises the document, because a document's
            // own UID is the root of its database.
            if (first != list->GetDataBase()->GetRootUID())
                *frame = UIDRef(list->GetDataBase(), first);
        }
        return kSuccess;
    }
};

}  // namespace

// Ties the class to its implementation ID, under which the object model creates it.
CREATE_PMINTERFACE(MontageUtils, kUtilsImpl);
