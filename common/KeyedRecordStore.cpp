// The keyed-record store (see KeyedRecordStore.h).
#include "common/KeyedRecordStore.h"

#include <limits>

#include "common/KeyedBlob.h"
#include "common/PluginFamilies.h"
#include "platform/mac/MacMemory.h"
#include "platform/sdk/CmdUtils.h"
#include "platform/sdk/IDocument.h"

namespace {

// Accepts null, so the callers can hand over a block that was never made, or one they have given
// away and set to null, without testing it first.
void Dispose(Ptr p)
{
    if (p)
        DisposePtr(p);
}

// Goes from the document to its workspace and asks that object for the plug-in's preferences. An
// empty result stands for a failure at any step, so callers test only the returned pointer.
InterfacePtr<IPluginDocPrefs> QueryDocPrefs(const KeyedRecordStoreIDs& ids, IDataBase* db, UID document)
{
    if (!db)
        return {};
    InterfacePtr<IDocument> doc(db, document, IID_IDOCUMENT);
    if (!doc)
        return {};
    const UIDRef workspace = doc->GetDocWorkSpace();
    if (!workspace.db)
        return {};
    return InterfacePtr<IPluginDocPrefs>(workspace, ids.documentIID);
}

// Calls `use` with the page item's block. Its own block is used in place
// (the searches only read it); a block whose size is not the item's length
// is used through a copy of that length, as the searches check the size.
template <class Use>
int16 WithItemBlock(IPluginFrameTagData* tagData, Use use)
{
    // The block is lent here and must not be disposed of; only the copy made further down belongs
    // to this function. A null block goes to `use` as well, where the lookup answers 0.
    Ptr own = tagData->GetData();
    if (!own || GetPtrSize(own) == Size(tagData->GetDataSize()))
        return use(own);
    // For example, one item of 5 data bytes gives a total of 13 and a length of 21. In a block of
    // 24 bytes the check 13 + 8 = 24 fails and the item would seem missing; in a copy of 21 bytes
    // it is found.
    Ptr copy = tagData->CopyData();
    const int16 found = use(copy);
    Dispose(copy);
    return found;
}

}  // namespace

// Looks the tag up twice: first for the length alone, then for the copy. The length is therefore
// already set when the answer is 0 because no copy was asked for or none could be made. A missing
// tag leaves both outputs untouched.
int16 FindKeyedBlobItem(Ptr blob, uint32 tag, Ptr* outData, int32* outLength)
{
    int32 length = 0;
    if (!FindBlobItem(blob, tag, nullptr, &length))
        return 0;
    if (outLength)
        *outLength = length;
    if (!outData)
        return 0;
    return FindBlobItem(blob, tag, outData, nullptr);
}

int16 ReplaceKeyedBlobItem(Ptr* blob, uint32 tag, Ptr data, uint32 length)
{
    // Tested before the cast, which would turn a length such as 3,000,000,000 into a negative
    // int32. A deletion (null data) skips the test, as its length is not used.
    if (data && length > uint32(std::numeric_limits<int32>::max()))
        return 0;
    return PutBlobItem(blob, tag, data, int32(length));
}

int16 GetPageItemBlobItem(const KeyedRecordStoreIDs& ids, IDataBase* db, UID item, uint32 tag, Ptr* outData,
                          int32* outLength)
{
    // Cleared first, so that the early returns below and a missing tag leave null and 0 rather
    // than the caller's old values.
    if (outData)
        *outData = nullptr;
    if (outLength)
        *outLength = 0;
    if (!db)
        return 0;
    InterfacePtr<IPluginFrameTagData> tagData(db, item, ids.pageItemIID);
    if (!tagData)
        return 0;
    return WithItemBlock(tagData, [&](Ptr block) { return FindKeyedBlobItem(block, tag, outData, outLength); });
}

int16 ReadPageItemBlobItem(const KeyedRecordStoreIDs& ids, IDataBase* db, UID item, uint32 tag,
                           const std::function<void(const uint8* data, int32 length)>& read)
{
    if (!db)
        return 0;
    InterfacePtr<IPluginFrameTagData> tagData(db, item, ids.pageItemIID);
    if (!tagData)
        return 0;
    return WithItemBlock(tagData, [&](Ptr block) -> int16 {
        const uint8* data = nullptr;
        int32 length = 0;
        if (!LocateBlobItem(block, tag, &data, &length))
            return 0;
        // The data may lie in the temporary copy that WithItemBlock disposes of right after this
        // call, so `read` must not keep the pointer.
        read(data, length);
        return 1;
    });
}

int16 SetPageItemBlobItem(const KeyedRecordStoreIDs& ids, IDataBase* db, UID item, uint32 tag, Ptr data,
                          uint32 length)
{
    int16 result = 0;
    InterfacePtr<IPluginFrameTagData> tagData(db, item, ids.pageItemIID);
    if (db && tagData) {
        // The edit works on a copy, so the stored block stays as it was if the edit or the command
        // fails. Null with nothing stored is a valid start: the replacement then creates a new
        // block.
        Ptr blob = tagData->CopyData();
        // A copy that failed must not stand for "no blob": writing over the
        // stored one would drop its other items.
        const bool copyFailed = !blob && tagData->GetData();
        if (!copyFailed && ReplaceKeyedBlobItem(&blob, tag, data, length)) {
            InterfacePtr<ICommand> command(CmdUtils::CreateCommand(ids.setDataCommand));
            InterfacePtr<IPluginFrameTagData> commandData(command, ids.pageItemIID);
            if (command && commandData) {
                PMString owner(ids.ownerName);
                owner.SetTranslatable(false);
                // The command copies the four strings and the blob onto the
                // item; the owner name is the first string.
                commandData->SetAll(owner, PMString(), PMString(), PMString(), 0, blob);
                // SetAll has taken the block over. Without this the Dispose below would free it a
                // second time.
                blob = nullptr;
                command->SetItemList(UIDList(UIDRef(db, item)));
                result = CmdUtils::ProcessCommand(command) == kSuccess ? 1 : 0;
            }
        }
        Dispose(blob);
    }
    // Reached on every path, even with no database or no tag data, because the store owns data
    // from the call on. The blob holds its own copy of the bytes.
    Dispose(data);
    return result;
}

int16 GetDocumentBlobItem(const KeyedRecordStoreIDs& ids, IDataBase* db, UID document, uint32 tag, Ptr* outData,
                          int32* outLength)
{
    if (outData)
        *outData = nullptr;
    if (outLength)
        *outLength = 0;
    InterfacePtr<IPluginDocPrefs> prefs = QueryDocPrefs(ids, db, document);
    if (!prefs)
        return 0;
    Ptr copy = prefs->GetSettingsData();
    // The item handed out is a second copy, so the settings block can be disposed of right after
    // the search.
    const int16 found = FindKeyedBlobItem(copy, tag, outData, outLength);
    Dispose(copy);
    return found;
}

int16 SetDocumentBlobItem(const KeyedRecordStoreIDs& ids, IDataBase* db, UID document, uint32 tag, Ptr data,
                          uint32 length)
{
    int16 result = 0;
    InterfacePtr<IPluginDocPrefs> prefs = QueryDocPrefs(ids, db, document);
    if (prefs) {
        Ptr blob = prefs->GetSettingsData();
        if (ReplaceKeyedBlobItem(&blob, tag, data, length)) {
            prefs->SetSettingsData(blob);   // copies
            result = 1;
        }
        // Unlike SetAll for a page item, SetSettingsData leaves the block with the caller, so it
        // is freed here whether or not the edit succeeded.
        Dispose(blob);
    }
    Dispose(data);
    return result;
}

int16 GetObjectBlobItem(const KeyedRecordStoreIDs& ids, IDataBase* db, UID object, int32 kind, uint32 tag,
                        Ptr* outData, int32* outLength)
{
    if (kind == kKeyedRecordPageItem)
        return GetPageItemBlobItem(ids, db, object, tag, outData, outLength);
    if (kind == kKeyedRecordDocument)
        return GetDocumentBlobItem(ids, db, object, tag, outData, outLength);
    return 0;
}

int16 SetObjectBlobItem(const KeyedRecordStoreIDs& ids, IDataBase* db, UID object, int32 kind, uint32 tag, Ptr data,
                        uint32 length)
{
    if (kind == kKeyedRecordPageItem)
        return SetPageItemBlobItem(ids, db, object, tag, data, length);
    if (kind == kKeyedRecordDocument)
        return SetDocumentBlobItem(ids, db, object, tag, data, length);
    // The two setters above dispose of data themselves; with an unknown kind neither runs, so it
    // is done here.
    Dispose(data);
    return 0;
}
