// Link records: where the data of a tagged frame, text run or table cell
// comes from. In memory a dbLinkRec; stored, a linkRecordBlob kept as item
// WZKp of a frame's keyed blob or as the blob of a data tag on a text run.
// This file has the writer and reader of the stored form and the access to
// frame links and text links; the merge, the suites and the requests call them.
//
// Design notes. A linkRecordBlob (integers big-endian):
//
//     +0  uint32 total      the whole blob, header included
//     +4  uint16 version    1
//     +6  uint16 kind code  2 x linkKind + locked
//     +8  items, back to back:
//         uint16 item length (the whole item) | Pascal tag of 5 characters |
//         value: a Pascal string, or raw bytes for "ak.r1"
//
//  - A blob is at most 16,384 bytes; the writer refuses a record whose
//    auxiliary key would not leave room for it.
//  - The reader reads nothing outside the blob: a total past the block, an
//    item shorter than its own header, an item reaching past the total or a
//    string running past its item is damaged and stops the reading (95), as
//    an item tag outside the table does. Fields read before it stay filled.
//  - The kind code is not read back into the record: linkKind reads as 0.
#pragma once

#include "platform/mac/MacTypes.h"
#include "platform/sdk/K2Types.h"

class IDataBase;
class ITextModel;

constexpr int32 kLinkRecordMaxSize = 16384;
constexpr int32 kLinkRecordHeaderSize = 8;
constexpr uint16 kLinkRecordVersion = 1;
constexpr int32 kLinkItemHeaderSize = 8;   // item length and tag

// Statuses of the link functions.
constexpr int16 kLinkNoMemory = 129;
constexpr int16 kLinkUnknownItem = 95;

// Link kinds: the tagging operations make kind 0; a smart-tag link may name
// kind 1 (stores its flags only) or 2.
constexpr int16 kLinkKindData = 0;
constexpr int16 kLinkKindFlagsOnly = 1;
constexpr int16 kLinkKindSmart = 2;

// Item codes of the tag table.
enum : int16 {
    kLinkItemKey = 1,               // "ky.r1"
    kLinkItemSearchCriteria = 2,    // "sc.r1"
    kLinkItemExtractionRecord = 3,  // "er.r1"
    kLinkItemMs = 4,                // "ms.r1", read over
    kLinkItemMp = 5,                // "mp.r1", read over
    kLinkItemLocked = 6,            // "lk.r1"
    kLinkItemNote1 = 7,             // "m1.r1"
    kLinkItemNote2 = 8,             // "m2.r1"
    kLinkItemNote3 = 9,             // "m3.r1"
    kLinkItemStyleRecord = 10,      // "sr.r1"
    kLinkItemAuxKey = 11,           // "ak.r1"
    kLinkItemCn = 12,               // "cn.r1", read over
    kLinkItemAssociateMe = 13,      // "am.r1"
    kLinkItemRuleName = 14,         // "rl.r1"
};

// Whoever fills a dbLinkRec clears it to zero first and puts a null
// auxKeyData when there is no auxiliary key; the record's owner creates and
// disposes of that handle.
struct dbLinkRec {
    int16 reserved;
    int16 readStatus;          // -1 no link was read, 0 the record holds one; also the fetch status
    int16 linkKind;
    uint8 locked;
    uint8 associateMe;
    uint8 key[65];             // Pascal, up to 64
    Str31 searchCriteria;
    Str31 extractionRecord;
    Str31 styleRecord;
    Str255 note1;
    Str255 note2;
    Str255 note3;
    Str31 ruleName;
    // Handed unchanged to the group-picture requests; not part of the
    // stored form, so the reader leaves them as they are.
    int16 groupPictureValues[3];
    Handle auxKeyData;
};

// Every function with a status argument answers it unchanged, doing nothing,
// when it is not 0; otherwise 0 or an error number.

// A new linkRecordBlob pointer for the record (the caller disposes of it).
// No record or no out argument: 0, nothing built. 129 when the blob cannot be
// allocated or the auxiliary key leaves no room for it within 16,384 bytes.
int16 EncodeLinkRecord(const dbLinkRec* record, Ptr* blobOut, int16 status);
// Fills the record from a blob (a Memory Manager pointer, bounded by its
// size); totalOut and kindCodeOut are optional. 95 for a damaged blob or an
// unknown item tag, 129 when the auxiliary key cannot be copied.
int16 DecodeLinkRecordBlob(Ptr blob, dbLinkRec* record, int32* totalOut, int16* kindCodeOut, int16 status);
// DecodeLinkRecordBlob without the out arguments; disposes of the blob when
// disposeBlob is set, whatever the outcome.
int16 DecodeLinkRecord(Ptr blob, int16 disposeBlob, dbLinkRec* record, int16 status);
// The code of the item's tag (its six bytes at item + 2); a tag not in the
// table answers 95 with code and found 0.
int16 GetLinkItemCode(const uint8* item, int16* codeOut, int16* foundOut, int16 status);
// Writes a raw item: length, the tag (a C string of five characters), then
// the first *byteCount bytes of the handle (all of them when byteCount is
// null; never more than it holds). Answers the item's length; 0 without a
// handle or a tag of five characters. The buffer must hold 8 + the bytes.
uint16 LinkHandleToItem(const char* tag, Handle handle, const int32* byteCount, uint8* item);
// Sizes the handle to the item's data and copies it; *statusOut becomes 129
// when the handle cannot be resized. Answers the item's length. The item's
// length field must lie within the caller's block.
uint16 LinkItemToHandle(const uint8* item, Handle handle, int32* byteCountOut, int16* statusOut);

// Frame links: item WZKp of the page item, in the current product mode.
// 0 when the record was stored, -1 otherwise.
int16 SetFrameLinkRecord(IDataBase* db, UID uid, const dbLinkRec* record);
// Sets readStatus to -1 and reads and decodes the item; readStatus 0 and the
// result 0 on success; a page item without the item answers 0 with readStatus
// -1; a damaged item answers the reader's status with readStatus -1.
int16 GetFrameLinkRecord(IDataBase* db, UID uid, dbLinkRec* record);

// Text links: the link of a data tag of the current product, found through
// the session's data-tag manager. Each sets readStatus to -1 first; with a
// tag, its start and reported length go to the outs (may be null); when its
// blob decodes, readStatus is 0 and the answer 0; a decoding error is
// answered as it is. Without a tag (or without the manager) the record is
// otherwise left as it was and the outs are -1.
// The tag that covers the window [position, position + length) (the
// position alone for length 0); no tag answers 0.
int16 GetTextLinkAt(ITextModel* model, int32 position, int32 length, dbLinkRec* record, int32* startOut,
                    int32* lengthOut, int16 status);
// The first tag after, or the last before, the window; no tag answers -1.
int16 GetTextLinkAfter(ITextModel* model, int32 position, int32 length, dbLinkRec* record, int32* startOut,
                       int32* lengthOut);
int16 GetTextLinkBefore(ITextModel* model, int32 position, int32 length, dbLinkRec* record, int32* startOut,
                        int32* lengthOut);
