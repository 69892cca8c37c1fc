// The keyed blob store: every piece of data that the engine keeps on one page
// item or one document is one tagged item of a keyedBlob, a block that the
// model plug-in holds and persists (a page item's frame tag data, a
// document's preferences). This file has the page-item and document stores that read and write one item
// through the model plug-in's objects in either product mode, and the two
// document items of the engine's own: the job slug and the record-definition
// text.
//
// The container and its design notes are in common/KeyedBlob.h.
//
// Design notes of the stores:
//  - A page item's or document's block is replaced only after the edit of a
//    copy succeeded, so a failure leaves the stored block as it was.
//
// Ownership: a get hands out a new Memory Manager pointer that the caller
// disposes of; the set operations of the stores take the data over and
// dispose of it on every path (PutBlobItem copies and leaves it to the
// caller).
#pragma once

#include "common/KeyedBlob.h"
#include "platform/mac/MacTypes.h"
#include "platform/sdk/K2Types.h"
#include "platform/sdk/UIDRef.h"

class IDataBase;

// Item tags of the engine, by what they hold.
constexpr uint32 kBlobDefinitionText = FourCC("WZKg");   // document: record-definition text
constexpr uint32 kBlobLinkRecord = FourCC("WZKp");       // page item: link record of a tagged frame
constexpr uint32 kBlobChartTag = FourCC("WZKq");         // page item: chart tag record
constexpr uint32 kBlobJobSlug = FourCC("WZKs");          // document: job slug
constexpr uint32 kBlobFrameMarker = FourCC("WZKc");      // page item: empty frame marker
constexpr uint32 kBlobControlFrame = FourCC("wzkG");     // page item: control-frame record
constexpr uint32 kBlobVariableContent = FourCC("wzkH");  // page item: counts as variable content
constexpr uint32 kBlobReuseInfo = FourCC("wzkI");        // page item: registry index and new-entry flag
constexpr uint32 kBlobObjectName = FourCC("wzkJ");       // page item: object-name record
constexpr uint32 kBlobThreadMark = FourCC("wzkK");       // page item: thread mark
constexpr uint32 kBlobPassThrough = FourCC("wzkL");      // page item: pass-through image mark
constexpr uint32 kBlobPdfPageNumber = FourCC("wzkM");    // page item: older place options of a PDF page
constexpr uint32 kBlobLabelLayout = FourCC("wzkN");      // document: label layout record
constexpr uint32 kBlobPreflightResults = FourCC("wzkO"); // document: preflight results (JSON)
constexpr uint32 kBlobActionFrame = FourCC("wzkP");      // page item: action-frame record (JSON)
constexpr uint32 kBlobPdfPlaceOptions = FourCC("wzkQ");  // page item: place options of a PDF page (JSON)

// Store kinds of GetBlobItem and SetBlobItem.
constexpr int16 kBlobStoreDocument = 0;
constexpr int16 kBlobStorePageItem = 1;

// ---- The stores -----------------------------------------------------------------
// The product mode (0 Corvane, 1 Tarifex) chooses the model plug-in's objects.

// Set *data to null and *length to 0, then find the item in the page item's
// (or the document's) block. The document store falls back on the mode's
// second document preferences when its own block has no such item or only an
// empty one.
int16 GetPageItemBlob(IDataBase* db, UID uid, uint32 tag, Ptr* data, int32* length, int16 mode);
int16 GetDocBlob(IDataBase* db, UID uid, uint32 tag, Ptr* data, int32* length, int16 mode);
// Write the item (null data deletes it). Both take data over. A page item's
// block is written by the model plug-in's set-data command, processed at
// once inside whatever command sequence is open.
int16 SetPageItemBlob(IDataBase* db, UID uid, uint32 tag, Ptr data, int32 length, int16 mode);
int16 SetDocBlob(IDataBase* db, UID uid, uint32 tag, Ptr data, int32 length);

// The entry points of the rest of the engine: store 1 the page item, store 0
// the document; any other store answers 0 (and SetBlobItem then leaves data
// to the caller).
int16 GetBlobItem(IDataBase* db, UID uid, int16 store, uint32 tag, Ptr* data, int32* length, int16 mode);
int16 SetBlobItem(IDataBase* db, UID uid, int16 store, uint32 tag, Ptr data, int32 length, int16 mode);

// ---- Document items -------------------------------------------------------------

// The document's merge setup (item WZKs): 620 bytes, integers big-endian in
// the item and in host order here. Only the definition name means something
// to this system; the reserved fields are zero in every slug it makes and
// are carried unchanged otherwise.
struct jobSlugRec {
    int16 reserved1;
    int16 reserved2;
    int16 reserved3;
    int16 reserved4;
    int32 reserved5;
    uint8 reserved6[48];
    uint8 definitionName[48];   // Pascal string of up to 47 characters
    uint8 reserved7[256];
    uint8 reserved8[256];
};
static_assert(sizeof(jobSlugRec) == 620);
constexpr int32 kJobSlugRecSize = 620;
constexpr int32 kJobSlugNameOffset = 60;
constexpr int32 kJobSlugNameMax = 47;

// The slug's stored form and back. Decoding an item shorter than 620 bytes
// fails and leaves the record as it was; a longer one gives its first 620.
void EncodeJobSlug(const jobSlugRec& slug, uint8* bytes620);
int16 DecodeJobSlug(const uint8* bytes, int32 length, jobSlugRec* slug);

constexpr int16 kAccessRead = 1;
constexpr int16 kAccessWrite = 2;

// Operation 1 reads the document's job slug into the record (the mode chooses
// the fallback preferences), operation 2 writes the record into the
// document. 0 when the document or record is missing, the operation is
// another, the item is absent or damaged, or the store fails.
int16 AccessJobSlug(const UIDRef& document, int16 operation, jobSlugRec* slug, int16 mode);
// Operation 1 sets *text to a new handle holding the document's
// record-definition text (null when there is none or memory is short) and
// answers 1 when the item exists. Operation 2 replaces the item by a copy of
// the bytes of *text, or removes it when there is no handle; it answers 0,
// and leaves the document's item as it was, when that fails.
int16 AccessDocDefinition(const UIDRef& document, int16 operation, Handle* text, int16 mode);
