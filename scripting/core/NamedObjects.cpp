// The object-name record and the search for a named page item (see
// NamedObjects.h).
#include "scripting/core/NamedObjects.h"

#include <cstring>

#include "common/BigEndian.h"
#include "common/KeyedRecordStore.h"
#include "common/StringHelpers.h"
#include "platform/mac/MacMemory.h"
#include "platform/sdk/CmdUtils.h"
#include "platform/sdk/IClassIDData.h"
#include "platform/sdk/ICommand.h"
#include "platform/sdk/IDataBase.h"
#include "platform/sdk/IDocument.h"
#include "platform/sdk/IPageItemListUtils.h"
#include "platform/sdk/InterfacePtr.h"
#include "platform/sdk/UIDRef.h"
#include "platform/sdk/Utils.h"
#include "scripting/core/ScriptDocumentWalk.h"
#include "scripting/core/ScriptingIDs.h"

namespace {

// Writes, reads and searches for the block that carries a page item's name. The writer builds the
// block in memory and hands it to the keyed record store under one tag. The reader fetches it by
// the same tag and checks the block's real size before it trusts any length stored inside. The
// search runs a visitor over the document walk, and the visitor compares each record's name in
// place and gathers matching UIDs in a list. All of them share the byte offsets below, so an
// offset changed here changes the stored format as well.
constexpr int32 kNameOffset = 4;
constexpr int32 kFlagOffset = 260;
constexpr int32 kValueAOffset = 264;
constexpr int32 kValueBOffset = 268;
constexpr int32 kValueCOffset = 272;
constexpr int32 kNoteLengthOffset = 276;
// The version number and a full Str255, 4 + 256 = 260 bytes, which is also where the flag starts
// in later versions.
constexpr int32 kVersion1Size = kNameOffset + 256;

// Copying byte by byte lets the value sit at any address, whatever the alignment of the block, and
// keeps the host's byte order.
int32 Get32(const uint8* b, int32 at)
{
    int32 v;
    std::memcpy(&v, b + at, sizeof v);
    return v;
}

void Put32(uint8* b, int32 at, int32 v) { std::memcpy(b + at, &v, sizeof v); }

// Equal as Pascal strings with A-Z folded onto a-z.
bool SameName(ConstStringPtr a, ConstStringPtr b)
{
    // Byte 0 is the length, so names of different length are told apart before any character is
    // read.
    if (a[0] != b[0])
        return false;
    for (int i = 1; i <= a[0]; ++i) {
        uint8 x = a[i], y = b[i];
        // Bytes outside A-Z stay as they are, so accented letters must match exactly. 'Q' (81)
        // becomes 113, the code of 'q'.
        if (x >= 'A' && x <= 'Z')
            x = uint8(x + 32);
        if (y >= 'A' && y <= 'Z')
            y = uint8(y + 32);
        if (x != y)
            return false;
    }
    return true;
}

// Goes through a command rather than setting the adornment directly. When the command or its data
// interface is missing, the item is left as it was and the caller is not told.
void AddAdornment(IDataBase* db, UID item, ClassID adornment)
{
    InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kAddPageItemAdornmentCmdBoss));
    InterfacePtr<IClassIDData> data(cmd, IID_ICLASSIDDATA);
    if (!cmd || !data)
        return;
    data->Set(adornment);
    cmd->SetItemList(UIDList(UIDRef(db, item)));
    CmdUtils::ProcessCommand(cmd);
}

// The item is drawn again with its name, in every view of its document.
void Redisplay(IDataBase* db, UID item)
{
    AddAdornment(db, item, scripting_ids::kObjectNameAdornmentBoss);
    AddAdornment(db, item, scripting_ids::kObjectNameLabelAdornmentBoss);
    InterfacePtr<IDocument> document(db, db->GetRootUID(), IID_IDOCUMENT);
    Utils<IOwnerPageUtils> layout;
    if (document && layout)
        layout->InvalidateViews(document);
}

}  // namespace

int16 WriteObjectNameRecord(IDataBase* db, UID item, ConstStringPtr name, const char* note, uint8 flag, int32 valueC,
                            int32 valueA, int32 valueB)
{
    if (!db || item == kInvalidUID)
        return 1;
    Ptr record = nullptr;
    uint32 size = 0;
    // A null or empty name skips this block, so the store below gets a null record of size 0,
    // which is the request to delete.
    if (name && name[0] > 0) {
        const size_t noteLength = note ? std::strlen(note) : 0;
        // The four spare bytes leave room for the closing NUL. A note "abc" gives 280 + 4 + 3 =
        // 287 bytes, where the reader needs at least 284.
        size = uint32(kObjectNameHeaderSize + 4 + noteLength);
        // The block must start zeroed: the bytes after the note are not written again, and the
        // first of them is the note's NUL.
        record = NewPtrClear(Size(size));
        if (!record)
            return 1;
        auto* b = reinterpret_cast<uint8*>(record);
        WriteBE32(b, uint32(kObjectNameRecordVersion));
        PStrCopy(b + kNameOffset, name);
        Put32(b, kFlagOffset, int32(flag));
        Put32(b, kValueAOffset, valueA);
        Put32(b, kValueBOffset, valueB);
        Put32(b, kValueCOffset, valueC);
        Put32(b, kNoteLengthOffset, int32(noteLength));
        if (noteLength)
            std::memcpy(b + kObjectNameHeaderSize, note, noteLength);
    }
    const bool stored =
        SetObjectBlobItem(kScriptingRecordIDs, db, item, kKeyedRecordPageItem, kObjectNameRecordTag, record, size) != 0;
    Redisplay(db, item);
    return stored ? 0 : 1;
}

int16 ReadObjectNameRecord(IDataBase* db, UID item, StringPtr outName, char** outNote, uint8* outFlag, int32* outValueC,
                           int32* outValueA, int32* outValueB)
{
    // Outputs are cleared before the first return, so a caller that ignores the result does not
    // see stale values in them.
    if (outName)
        outName[0] = 0;
    if (outNote)
        *outNote = nullptr;
    if (outFlag)
        *outFlag = 0;
    if (outValueC)
        *outValueC = 0;
    if (!db && item == kInvalidUID)
        return 1;
    Ptr record = nullptr;
    int32 size = 0;
    if (!GetObjectBlobItem(kScriptingRecordIDs, db, item, kKeyedRecordPageItem, kObjectNameRecordTag, &record, &size) ||
        !record)
        return 1;
    const auto* b = reinterpret_cast<const uint8*>(record);
    // A block shorter than four bytes counts as version 0, which matches no branch below and
    // leaves the result at 1.
    const int32 version = size >= 4 ? int32(ReadBE32(b)) : 0;
    int16 result = 1;
    if (version == 1 && size >= kVersion1Size) {
        if (outName)
            PStrCopy(outName, b + kNameOffset);
        result = 0;
    } else if ((version == 2 || version == 3) && size > kObjectNameHeaderSize) {
        const int32 noteLength = Get32(b, kNoteLengthOffset);
        // The note and its NUL must lie inside the block.
        if (noteLength >= 0 && int64(noteLength) <= int64(size) - kObjectNameHeaderSize - 1) {
            Ptr note = outNote ? NewPtr(Size(noteLength) + 1) : nullptr;
            // Results are handed out after the note has its memory. If that allocation fails,
            // nothing further is written and the answer stays 1.
            if (!outNote || note) {
                if (note) {
                    std::memcpy(note, b + kObjectNameHeaderSize, size_t(noteLength));
                    note[noteLength] = 0;
                    *outNote = note;
                }
                if (outName)
                    PStrCopy(outName, b + kNameOffset);
                if (outFlag)
                    *outFlag = b[kFlagOffset];
                if (outValueC)
                    *outValueC = Get32(b, kValueCOffset);
                if (version == 3) {
                    if (outValueA)
                        *outValueA = Get32(b, kValueAOffset);
                    if (outValueB)
                        *outValueB = Get32(b, kValueBOffset);
                }
                result = 0;
            }
        }
    }
    // Both the readable and the unreadable record come through here, so the fetched block is
    // released once on either path.
    DisposePtr(record);
    return result;
}

int16 FindNamedPageItem(IDataBase* db, UID document, ConstStringPtr name, int32 page, UIDRef* outItem)
{
    if (outItem)
        *outItem = UIDRef();
    if (!db || !name || name[0] == 0)
        return 1;
    InterfacePtr<IDocument> doc(db, document, IID_IDOCUMENT);
    if (!doc)
        return 1;
    UIDList found(db);
    ZPXScriptingNamedObjectCallback visitor(0, name, &found, nullptr);
    // The page is passed as both ends of the range, so 0 becomes 0 to 0, meaning every page. With
    // no stop flag the walk does not end at the first match; it gathers them all, and found[0] is
    // the earliest in walk order.
    const int32 result = WalkScriptDocumentItems(doc, &visitor, nullptr, page, page, kScriptWalkAllPages, 1, 1,
                                                 nullptr, nullptr, nullptr);
    if (result != 0)
        return int16(result);
    if (found.IsEmpty())
        return 1;
    if (outItem)
        *outItem = UIDRef(db, found[0]);
    return 0;
}

ZPXScriptingNamedObjectCallback::ZPXScriptingNamedObjectCallback(int16 showProgress, ConstStringPtr name,
                                                                 UIDList* results, PMString* title)
    : wantedName(name), results(results)
{
    // Must be the same tag and kind that WriteObjectNameRecord stores under, or the visitor would
    // look for a different record.
    SetRecordTag(kObjectNameRecordTag, kKeyedRecordPageItem);
    StartProgress(showProgress, title ? *title : PMString());
}

int16 ZPXScriptingNamedObjectCallback::TakeItemRecord(Ptr itemRecord)
{
    // Kept just until MatchItemRecord, which reads it and clears it again.
    record = itemRecord;
    return itemRecord ? 1 : 0;
}

int32 ZPXScriptingNamedObjectCallback::MatchItemRecord()
{
    const auto* b = reinterpret_cast<const uint8*>(record);
    // The name lies at the same place in every version; it must lie inside
    // the block.
    const bool whole = b && GetPtrSize(record) > kNameOffset && GetPtrSize(record) > kNameOffset + b[kNameOffset];
    if (whole && wantedName && results && (itemRef.db || itemRef.uid != kInvalidUID) &&
        SameName(b + kNameOffset, wantedName) && !results->Contains(itemRef.uid))
        results->Append(itemRef.uid);
    record = nullptr;
    // Zero whether or not the name matched, since a non-zero answer would end the walk.
    return 0;
}
