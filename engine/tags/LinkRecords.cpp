// The link record's stored form (see LinkRecords.h): the writer, the reader,
// the raw-item helpers of the auxiliary key, frame links through the keyed
// blob store and text links through the data-tag manager.
#include "engine/tags/LinkRecords.h"

#include <cstring>

#include "engine/shell/EngineGlobals.h"
#include "engine/shell/ProductMode.h"
#include "common/BigEndian.h"
#include "engine/tags/DataTagAttributes.h"
#include "engine/tags/DataTagManager.h"
#include "engine/tags/KeyedBlob.h"
#include "platform/mac/MacMemory.h"

namespace {

struct LinkItemTag {
    const char* tag;
    int16 code;
};

constexpr LinkItemTag kLinkItemTags[] = {
    {"ky.r1", kLinkItemKey},       {"sc.r1", kLinkItemSearchCriteria}, {"er.r1", kLinkItemExtractionRecord},
    {"ms.r1", kLinkItemMs},        {"mp.r1", kLinkItemMp},             {"lk.r1", kLinkItemLocked},
    {"m1.r1", kLinkItemNote1},     {"m2.r1", kLinkItemNote2},          {"m3.r1", kLinkItemNote3},
    {"sr.r1", kLinkItemStyleRecord}, {"ak.r1", kLinkItemAuxKey},       {"cn.r1", kLinkItemCn},
    {"am.r1", kLinkItemAssociateMe}, {"rl.r1", kLinkItemRuleName},
};

constexpr int32 kTagLength = 5;
constexpr int32 kKeyWidth = 64;
constexpr int32 kNameWidth = 31;
constexpr int32 kNoteWidth = 255;

// Fields filled by the string items, with their widths.
struct StringField {
    uint8* text;
    int32 width;
};

StringField FieldOf(dbLinkRec* r, int16 code)
{
    switch (code) {
    case kLinkItemKey: return {r->key, kKeyWidth};
    case kLinkItemSearchCriteria: return {r->searchCriteria, kNameWidth};
    case kLinkItemExtractionRecord: return {r->extractionRecord, kNameWidth};
    case kLinkItemStyleRecord: return {r->styleRecord, kNameWidth};
    case kLinkItemNote1: return {r->note1, kNoteWidth};
    case kLinkItemNote2: return {r->note2, kNoteWidth};
    case kLinkItemNote3: return {r->note3, kNoteWidth};
    case kLinkItemRuleName: return {r->ruleName, kNameWidth};
    default: return {nullptr, 0};
    }
}

void WriteTag(uint8* item, const char* tag)
{
    item[2] = kTagLength;
    std::memcpy(item + 3, tag, kTagLength);
}

// Appends a string item (the text cut to its field's width); answers its size.
int32 PutStringItem(uint8* at, const char* tag, const uint8* text, int32 width)
{
    const int32 n = text[0] < width ? text[0] : width;
    const int32 size = kLinkItemHeaderSize + 1 + n;
    WriteBE16(at, uint16(size));
    WriteTag(at, tag);
    at[kLinkItemHeaderSize] = uint8(n);
    std::memcpy(at + kLinkItemHeaderSize + 1, text + 1, size_t(n));
    return size;
}

const uint8 kEmptyText[1] = {0};

void ClearRecord(dbLinkRec* r)
{
    r->linkKind = 0;
    r->locked = 0;
    r->associateMe = 0;
    r->key[0] = 0;
    r->searchCriteria[0] = 0;
    r->extractionRecord[0] = 0;
    r->styleRecord[0] = 0;
    r->note1[0] = 0;
    r->note2[0] = 0;
    r->note3[0] = 0;
    r->ruleName[0] = 0;
    if (r->auxKeyData)
        SetHandleSize(r->auxKeyData, 0);
}

}  // namespace

int16 EncodeLinkRecord(const dbLinkRec* record, Ptr* blobOut, int16 status)
{
    if (status != 0)
        return status;
    if (!record || !blobOut)
        return 0;

    // Kinds outside the three are written as kind 0.
    const int16 kind = record->linkKind == kLinkKindFlagsOnly || record->linkKind == kLinkKindSmart
                           ? record->linkKind
                           : kLinkKindData;
    const uint8 locked = record->locked ? 1 : 0;

    uint8 buffer[kLinkRecordMaxSize];
    WriteBE16(buffer + 4, kLinkRecordVersion);
    WriteBE16(buffer + 6, uint16(2 * kind + locked));
    int32 offset = kLinkRecordHeaderSize;

    if (locked)
        offset += PutStringItem(buffer + offset, "lk.r1", kEmptyText, 0);
    if (record->associateMe)
        offset += PutStringItem(buffer + offset, "am.r1", kEmptyText, 0);
    if (kind != kLinkKindFlagsOnly) {
        offset += PutStringItem(buffer + offset, "ky.r1", record->key, kKeyWidth);
        offset += PutStringItem(buffer + offset, "sc.r1", record->searchCriteria, kNameWidth);
        offset += PutStringItem(buffer + offset, "er.r1", record->extractionRecord, kNameWidth);
        offset += PutStringItem(buffer + offset, "rl.r1", record->ruleName, kNameWidth);
        offset += PutStringItem(buffer + offset, "sr.r1", record->styleRecord, kNameWidth);
        if (record->note1[0])
            offset += PutStringItem(buffer + offset, "m1.r1", record->note1, kNoteWidth);
        if (record->note2[0])
            offset += PutStringItem(buffer + offset, "m2.r1", record->note2, kNoteWidth);
        if (record->note3[0])
            offset += PutStringItem(buffer + offset, "m3.r1", record->note3, kNoteWidth);
        if (record->auxKeyData && GetHandleSize(record->auxKeyData) >= 2) {
            const Size aux = GetHandleSize(record->auxKeyData);
            if (aux > kLinkRecordMaxSize - offset - kLinkItemHeaderSize)
                return kLinkNoMemory;
            offset += LinkHandleToItem("ak.r1", record->auxKeyData, nullptr, buffer + offset);
        }
    }
    WriteBE32(buffer, uint32(offset));

    Ptr blob = NewPtr(offset);
    if (!blob)
        return kLinkNoMemory;
    std::memcpy(blob, buffer, size_t(offset));
    *blobOut = blob;
    return 0;
}

int16 GetLinkItemCode(const uint8* item, int16* codeOut, int16* foundOut, int16 status)
{
    if (status != 0)
        return status;
    if (codeOut)
        *codeOut = 0;
    if (foundOut)
        *foundOut = 0;
    if (!item || item[2] != kTagLength)
        return kLinkUnknownItem;
    for (const LinkItemTag& t : kLinkItemTags) {
        if (std::memcmp(item + 3, t.tag, kTagLength) == 0) {
            if (codeOut)
                *codeOut = t.code;
            if (foundOut)
                *foundOut = 1;
            return 0;
        }
    }
    return kLinkUnknownItem;
}

uint16 LinkHandleToItem(const char* tag, Handle handle, const int32* byteCount, uint8* item)
{
    if (!handle || !tag || !item || std::strlen(tag) != size_t(kTagLength))
        return 0;
    Size count = GetHandleSize(handle);
    if (byteCount && *byteCount >= 0 && *byteCount < count)
        count = *byteCount;
    if (count > 0xFFFF - kLinkItemHeaderSize)
        return 0;
    const uint16 size = uint16(kLinkItemHeaderSize + count);
    WriteBE16(item, size);
    WriteTag(item, tag);
    if (count > 0)
        std::memcpy(item + kLinkItemHeaderSize, *handle, size_t(count));
    return size;
}

uint16 LinkItemToHandle(const uint8* item, Handle handle, int32* byteCountOut, int16* statusOut)
{
    if (!item)
        return 0;
    const uint16 size = ReadBE16(item);
    const int32 count = size > kLinkItemHeaderSize ? size - kLinkItemHeaderSize : 0;
    if (byteCountOut)
        *byteCountOut = 0;
    if (!handle)
        return size;
    SetHandleSize(handle, count);
    if (MemError() != noErr || GetHandleSize(handle) != count) {
        if (statusOut)
            *statusOut = kLinkNoMemory;
        return size;
    }
    if (count > 0)
        std::memcpy(*handle, item + kLinkItemHeaderSize, size_t(count));
    if (byteCountOut)
        *byteCountOut = count;
    return size;
}

int16 DecodeLinkRecordBlob(Ptr blob, dbLinkRec* record, int32* totalOut, int16* kindCodeOut, int16 status)
{
    if (status != 0)
        return status;
    if (!record)
        return 0;
    ClearRecord(record);
    if (!blob || GetPtrSize(blob) < kLinkRecordHeaderSize)
        return kLinkUnknownItem;

    const uint8* bytes = reinterpret_cast<const uint8*>(blob);
    const uint32 total = ReadBE32(bytes);
    if (kindCodeOut)
        *kindCodeOut = int16(ReadBE16(bytes + 6));
    if (totalOut)
        *totalOut = int32(total);
    if (uint64(total) > uint64(GetPtrSize(blob)))
        return kLinkUnknownItem;

    uint32 offset = kLinkRecordHeaderSize;
    while (offset < total) {
        if (total - offset < uint32(kLinkItemHeaderSize))
            return kLinkUnknownItem;
        const uint8* item = bytes + offset;
        const uint32 size = ReadBE16(item);
        if (size < uint32(kLinkItemHeaderSize) || size > total - offset)
            return kLinkUnknownItem;

        int16 code = 0;
        status = GetLinkItemCode(item, &code, nullptr, 0);
        if (status != 0)
            return status;
        switch (code) {
        case kLinkItemLocked:
            record->locked = 1;
            break;
        case kLinkItemAssociateMe:
            record->associateMe = 1;
            break;
        case kLinkItemAuxKey:
            if (record->auxKeyData) {
                int32 count = 0;
                LinkItemToHandle(item, record->auxKeyData, &count, &status);
                if (status != 0)
                    return status;
                if (count == 1)
                    SetHandleSize(record->auxKeyData, 0);
            }
            break;
        case kLinkItemMs:
        case kLinkItemMp:
        case kLinkItemCn:
            break;
        default: {
            const StringField field = FieldOf(record, code);
            if (size < uint32(kLinkItemHeaderSize) + 1 || item[kLinkItemHeaderSize] > size - kLinkItemHeaderSize - 1)
                return kLinkUnknownItem;
            const int32 n = item[kLinkItemHeaderSize] < field.width ? item[kLinkItemHeaderSize] : field.width;
            field.text[0] = uint8(n);
            std::memcpy(field.text + 1, item + kLinkItemHeaderSize + 1, size_t(n));
            break;
        }
        }
        offset += size;
    }
    record->readStatus = 0;
    return 0;
}

int16 DecodeLinkRecord(Ptr blob, int16 disposeBlob, dbLinkRec* record, int16 status)
{
    status = DecodeLinkRecordBlob(blob, record, nullptr, nullptr, status);
    if (disposeBlob && blob)
        DisposePtr(blob);
    return status;
}

int16 SetFrameLinkRecord(IDataBase* db, UID uid, const dbLinkRec* record)
{
    if (!record)
        return -1;
    Ptr blob = nullptr;
    if (EncodeLinkRecord(record, &blob, 0) != 0 || !blob)
        return -1;
    const int32 length = int32(GetPtrSize(blob));
    return SetBlobItem(db, uid, kBlobStorePageItem, kBlobLinkRecord, blob, length, GetCurrentProductMode()) == 1
               ? 0
               : -1;
}

int16 GetFrameLinkRecord(IDataBase* db, UID uid, dbLinkRec* record)
{
    if (!record)
        return 0;
    record->readStatus = -1;
    Ptr blob = nullptr;
    int32 length = 0;
    if (!GetBlobItem(db, uid, kBlobStorePageItem, kBlobLinkRecord, &blob, &length, GetCurrentProductMode()))
        return 0;
    const int16 status = DecodeLinkRecord(blob, 1, record, 0);
    if (status != 0)
        record->readStatus = -1;
    return status;
}

namespace {

enum class TextLinkFind { At, After, Before };

int16 GetTextLink(TextLinkFind find, ITextModel* model, int32 position, int32 length, dbLinkRec* record,
                  int32* startOut, int32* lengthOut)
{
    const int16 none = find == TextLinkFind::At ? 0 : -1;
    if (startOut)
        *startOut = -1;
    if (lengthOut)
        *lengthOut = -1;
    if (!record)
        return none;
    record->readStatus = -1;
    InterfacePtr<IVXCVDataTagManager> manager(QueryDataTagManager());
    if (!manager)
        return none;
    tagDataRec info;
    InitDataTagInfo(info, GetCurrentProductMode());
    Ptr blob = nullptr;
    int32 start = position;
    int32 count = length;
    switch (find) {
    case TextLinkFind::At: manager->GetDataTagAt(model, info, &start, &count, &blob, startOut, lengthOut); break;
    case TextLinkFind::After: manager->GetNextDataTag(model, info, &start, &count, &blob, startOut, lengthOut); break;
    case TextLinkFind::Before: manager->GetPrevDataTag(model, info, &start, &count, &blob, startOut, lengthOut); break;
    }
    if (!blob)
        return none;
    if (info[0] != PMString(GetProductName())) {
        DisposePtr(blob);
        return none;
    }
    const int16 status = DecodeLinkRecord(blob, 1, record, 0);
    if (status != 0) {
        record->readStatus = -1;
        return status;
    }
    record->readStatus = 0;
    return 0;
}

}  // namespace

int16 GetTextLinkAt(ITextModel* model, int32 position, int32 length, dbLinkRec* record, int32* startOut,
                    int32* lengthOut, int16 status)
{
    if (status != 0)
        return status;
    return GetTextLink(TextLinkFind::At, model, position, length, record, startOut, lengthOut);
}

int16 GetTextLinkAfter(ITextModel* model, int32 position, int32 length, dbLinkRec* record, int32* startOut,
                       int32* lengthOut)
{
    return GetTextLink(TextLinkFind::After, model, position, length, record, startOut, lengthOut);
}

int16 GetTextLinkBefore(ITextModel* model, int32 position, int32 length, dbLinkRec* record, int32* startOut,
                        int32* lengthOut)
{
    return GetTextLink(TextLinkFind::Before, model, position, length, record, startOut, lengthOut);
}
