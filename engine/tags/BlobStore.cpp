// The page-item and document stores of the keyed blob (see KeyedBlob.h), the
// job slug and the record-definition text of a document. The blocks belong
// to the model plug-in's objects, reached by class and interface ID: a page
// item's frame tag data of the mode, written only through the mode's
// set-data command, and the document preferences on the document's
// workspace. Every read copies the block; every write edits a copy and hands
// it back, so the stored block changes only after the edit succeeded.
#include <cstring>

#include "common/ModelInterfaces.h"
#include "engine/tags/KeyedBlob.h"
#include "platform/mac/MacMemory.h"
#include "platform/sdk/CmdUtils.h"
#include "platform/sdk/ErrorUtils.h"
#include "platform/sdk/IDocument.h"

namespace {

// The model's copy of a block is null both when there is none and when the
// copy could not be made. Writing an edit of "none" over a block that exists
// would drop its other items, so a store tells the two apart before it
// writes: through the lent block where the object offers it, else through
// the Memory Manager's answer to the copy.
void ClearMemError()
{
    Ptr probe = NewPtr(0);
    if (probe)
        DisposePtr(probe);
}

bool CopyFailed(Ptr copy) { return !copy && MemError() != noErr; }

PMIID ModeDocPrefsIID(int16 mode)
{
    return mode == kModelModeCorvane ? IID_IVXCVDOCPREFS_CORVANE_OLD : IID_IVXCVDOCPREFS_TARIFEX_OLD;
}

// The document preferences of the document (db, uid) under iid; null when the
// document, its workspace or the preferences are missing.
InterfacePtr<IVXCVDocPrefs> QueryDocPrefs(IDataBase* db, UID uid, PMIID iid)
{
    if (!db)
        return {};
    InterfacePtr<IDocument> document(db, uid, IID_IDOCUMENT);
    if (!document)
        return {};
    const UIDRef workspace = document->GetDocWorkSpace();
    if (!workspace.db)
        return {};
    return InterfacePtr<IVXCVDocPrefs>(workspace, iid);
}

void Dispose(Ptr p)
{
    if (p)
        DisposePtr(p);
}

// Find on a copy of the preferences' block; 0 without preferences.
int16 FindInDocPrefs(IVXCVDocPrefs* prefs, uint32 tag, Ptr* data, int32* length)
{
    if (!prefs)
        return 0;
    Ptr copy = prefs->GetDocBlob();
    const int16 found = FindBlobItem(copy, tag, data, length);
    Dispose(copy);
    return found;
}

}  // namespace

int16 GetPageItemBlob(IDataBase* db, UID uid, uint32 tag, Ptr* data, int32* length, int16 mode)
{
    if (data)
        *data = nullptr;
    if (length)
        *length = 0;
    if (!db)
        return 0;
    InterfacePtr<IVXCVFrameTagData> tagData(db, uid, FrameTagDataIID(mode));
    if (!tagData)
        return 0;
    Ptr copy = tagData->CopyBlob();
    const int16 found = FindBlobItem(copy, tag, data, length);
    Dispose(copy);
    return found;
}

int16 SetPageItemBlob(IDataBase* db, UID uid, uint32 tag, Ptr data, int32 length, int16 mode)
{
    int16 result = 0;
    InterfacePtr<IVXCVFrameTagData> tagData(db, uid, FrameTagDataIID(mode));
    if (db && tagData) {
        Ptr block = tagData->CopyBlob();
        const bool copyFailed = !block && tagData->GetBlobPtr();
        InterfacePtr<ICommand> command(CmdUtils::CreateCommand(FrameTagSetDataCmdClass(mode)));
        InterfacePtr<IVXCVFrameTagData> commandData(command, IID_IVXCVFRAMETAGDATA);
        if (!copyFailed && command && commandData && PutBlobItem(&block, tag, data, length)) {
            PMString owner(ModelOwnerName(mode));
            owner.SetTranslatable(false);
            commandData->SetOwnerName(owner);
            commandData->SetBlob(block);
            block = nullptr;
            command->SetItemList(UIDList(UIDRef(db, uid)));
            result = CmdUtils::ProcessCommand(command) == kSuccess ? 1 : 0;
        }
        Dispose(block);
    }
    Dispose(data);
    return result;
}

int16 GetDocBlob(IDataBase* db, UID uid, uint32 tag, Ptr* data, int32* length, int16 mode)
{
    if (data)
        *data = nullptr;
    if (length)
        *length = 0;
    InterfacePtr<IVXCVDocPrefs> prefs = QueryDocPrefs(db, uid, IID_IVXCVDOCPREFS);
    int32 found = 0;
    const int16 result = FindInDocPrefs(prefs, tag, data, &found);
    if (result && found > 0) {
        if (length)
            *length = found;
        return 1;
    }

    // No item, or an empty one: the mode's second preferences answer, when the
    // document has them.
    InterfacePtr<IVXCVDocPrefs> modePrefs = QueryDocPrefs(db, uid, ModeDocPrefsIID(mode));
    if (!modePrefs)
        return result;
    if (data && *data) {
        DisposePtr(*data);
        *data = nullptr;
    }
    return FindInDocPrefs(modePrefs, tag, data, length);
}

int16 SetDocBlob(IDataBase* db, UID uid, uint32 tag, Ptr data, int32 length)
{
    int16 result = 0;
    InterfacePtr<IVXCVDocPrefs> prefs = QueryDocPrefs(db, uid, IID_IVXCVDOCPREFS);
    if (prefs) {
        ClearMemError();
        Ptr block = prefs->GetDocBlob();
        if (!CopyFailed(block) && PutBlobItem(&block, tag, data, length)) {
            const bool errorBefore = ErrorUtils::PMGetGlobalErrorCode() != kSuccess;
            prefs->SetDocBlob(block);
            result = errorBefore || ErrorUtils::PMGetGlobalErrorCode() == kSuccess ? 1 : 0;
        }
        Dispose(block);
    }
    Dispose(data);
    return result;
}

int16 GetBlobItem(IDataBase* db, UID uid, int16 store, uint32 tag, Ptr* data, int32* length, int16 mode)
{
    switch (store) {
    case kBlobStorePageItem:
        return GetPageItemBlob(db, uid, tag, data, length, mode);
    case kBlobStoreDocument:
        return GetDocBlob(db, uid, tag, data, length, mode);
    default:
        return 0;
    }
}

int16 SetBlobItem(IDataBase* db, UID uid, int16 store, uint32 tag, Ptr data, int32 length, int16 mode)
{
    switch (store) {
    case kBlobStorePageItem:
        return SetPageItemBlob(db, uid, tag, data, length, mode);
    case kBlobStoreDocument:
        return SetDocBlob(db, uid, tag, data, length);
    default:
        return 0;
    }
}

// ---- Document items -------------------------------------------------------------

int16 AccessJobSlug(const UIDRef& document, int16 operation, jobSlugRec* slug, int16 mode)
{
    if (!document.db || !slug)
        return 0;
    if (operation == kAccessWrite) {
        Ptr bytes = NewPtr(kJobSlugRecSize);
        if (!bytes)
            return 0;
        EncodeJobSlug(*slug, reinterpret_cast<uint8*>(bytes));
        return SetDocBlob(document.db, document.uid, kBlobJobSlug, bytes, kJobSlugRecSize);
    }
    if (operation != kAccessRead)
        return 0;
    Ptr bytes = nullptr;
    int32 length = 0;
    if (!GetDocBlob(document.db, document.uid, kBlobJobSlug, &bytes, &length, mode))
        return 0;
    const int16 result = DecodeJobSlug(reinterpret_cast<const uint8*>(bytes), length, slug);
    Dispose(bytes);
    return result;
}

int16 AccessDocDefinition(const UIDRef& document, int16 operation, Handle* text, int16 mode)
{
    if (!document.db)
        return 0;
    if (operation == kAccessWrite) {
        if (!text || !*text) {
            // Removing an item the document does not hold leaves it unchanged.
            InterfacePtr<IVXCVDocPrefs> prefs = QueryDocPrefs(document.db, document.uid, IID_IVXCVDOCPREFS);
            if (!prefs)
                return 0;
            if (!FindInDocPrefs(prefs, kBlobDefinitionText, nullptr, nullptr))
                return 1;
            return SetDocBlob(document.db, document.uid, kBlobDefinitionText, nullptr, 0);
        }
        const Size size = GetHandleSize(*text);
        Ptr bytes = NewPtr(size);
        if (!bytes)
            return 0;
        if (size > 0)
            std::memcpy(bytes, **text, size_t(size));
        return SetDocBlob(document.db, document.uid, kBlobDefinitionText, bytes, int32(size));
    }
    if (operation != kAccessRead)
        return 0;
    if (text)
        *text = nullptr;
    Ptr bytes = nullptr;
    int32 length = 0;
    if (!GetDocBlob(document.db, document.uid, kBlobDefinitionText, text ? &bytes : nullptr, &length, mode))
        return 0;
    if (text) {
        Handle copy = NewHandleClear(length);
        if (copy && length > 0)
            std::memcpy(*copy, bytes, size_t(length));
        *text = copy;
    }
    Dispose(bytes);
    return 1;
}
