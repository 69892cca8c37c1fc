// The keyed-record store: small records that a plug-in keeps on page items
// and documents as items of one keyedBlob (KeyedBlob.h), held by the
// plug-in's own skeleton families: the frame tag data on a page item, the
// document preferences on a document's workspace (PluginFamilies.h). One
// implementation, compiled into each plug-in that keeps such records and
// given that plug-in's IDs.
//
// Invariants: a read works on a copy of the stored blob; a write edits a copy
// and stores it only when the edit succeeded, a page item's through the
// plug-in's set-data command (so it is undoable), a document's directly. A
// damaged blob reads as empty and the next write replaces it.
//
// Ownership: a block a get hands out is the caller's; a data block handed to
// a set is the store's from then on, whether the write succeeds or not.
// Every operation answers 1 for success and 0 for failure.
#pragma once

#include <functional>

#include "platform/mac/MacTypes.h"
#include "platform/sdk/K2Types.h"

class IDataBase;

struct KeyedRecordStoreIDs {
    PMIID pageItemIID;        // the plug-in's frame tag data, on page items and the command
    ClassID setDataCommand;   // its set-data command
    const char* ownerName;    // given to the command, not translated
    PMIID documentIID;        // its document preferences, on the document's workspace
};

// Kinds of GetObjectBlobItem and SetObjectBlobItem.
constexpr int32 kKeyedRecordDocument = 0;
constexpr int32 kKeyedRecordPageItem = 1;

// The item's data in a new block and its length; with no outData only the
// length (the answer is then 0, as no copy was made).
int16 FindKeyedBlobItem(Ptr blob, uint32 tag, Ptr* outData, int32* outLength);
// Removes the tag's item and, with data, appends {length, tag, data}; *blob
// may become a new block. The caller keeps data.
int16 ReplaceKeyedBlobItem(Ptr* blob, uint32 tag, Ptr data, uint32 length);

int16 GetPageItemBlobItem(const KeyedRecordStoreIDs& ids, IDataBase* db, UID item, uint32 tag, Ptr* outData,
                          int32* outLength);
// Hands the page item's item to `read` where it lies, without a copy (for
// readers that look at a few fields of a large record); 0, and no call,
// when the item is not there. `read` must not change the page item.
int16 ReadPageItemBlobItem(const KeyedRecordStoreIDs& ids, IDataBase* db, UID item, uint32 tag,
                           const std::function<void(const uint8* data, int32 length)>& read);
int16 SetPageItemBlobItem(const KeyedRecordStoreIDs& ids, IDataBase* db, UID item, uint32 tag, Ptr data,
                          uint32 length);
int16 GetDocumentBlobItem(const KeyedRecordStoreIDs& ids, IDataBase* db, UID document, uint32 tag, Ptr* outData,
                          int32* outLength);
int16 SetDocumentBlobItem(const KeyedRecordStoreIDs& ids, IDataBase* db, UID document, uint32 tag, Ptr data,
                          uint32 length);
// kind 1 the page item, kind 0 the document; any other kind answers 0 (and
// the set disposes of data).
int16 GetObjectBlobItem(const KeyedRecordStoreIDs& ids, IDataBase* db, UID object, int32 kind, uint32 tag,
                        Ptr* outData, int32* outLength);
int16 SetObjectBlobItem(const KeyedRecordStoreIDs& ids, IDataBase* db, UID object, int32 kind, uint32 tag, Ptr data,
                        uint32 length);
