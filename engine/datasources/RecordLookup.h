// Record lookup and field data: the merge asks an open data source
// (DataSources.h) for one field of one record. A file source answers from
// its open index, which holds the index tables and the whole data file in
// memory: the record is found by its number (two table reads) or by its key
// (a bisection of the key table, then the first of the key's records that
// passes the search criteria), the field is cut out of the record's bytes,
// its text qualifier removed, and the text handed back in a new block. When
// there is no such record or field, the default text that the settings name
// for the case is handed back instead.
//
// Fetch status handed back beside the data:
//    0  field data found (or no fetch took place)
//   -1  bad tag: no extraction record, or a search criteria was named and
//       not found                                       -> bad-tag text
//   -2  no match: no record for the number or key       -> no-match text
//   -3  no data: no such field, or the field is empty   -> the extraction
//       record's nodatastring when its nodata is 3, else the no-data text
//   -6  an SQL or HTTP source answered with its error status
// A default text of the settings is used only when its entry is enabled; it
// is handed back like field data, in UTF-8 when the caller asks for UTF-8.
//
// Lookups make no file access and never read outside the index's tables or
// its data file, whatever the index file holds.
//
// Every operation takes the engine status last and answers it at once when
// it is not 0.
#pragma once

#include "platform/sdk/K2Types.h"

struct databaseRec;
struct dbIndexRec;
struct ddfRec;
struct extractionRec;
struct searchCriteriaRec;

// Fetch statuses.
constexpr int16 kFetchData = 0;
constexpr int16 kFetchBadTag = -1;
constexpr int16 kFetchNoMatch = -2;
constexpr int16 kFetchNoData = -3;
constexpr int16 kFetchSourceError = -6;

// Which default texts of the settings apply.
constexpr int16 kTextDefaults = 0;
constexpr int16 kPictureDefaults = 1;

// Entries of a default-text set.
enum : int32 {
    kDefaultNoData = 0,
    kDefaultNoMatch = 1,
    kDefaultBadTag = 2,
    kDefaultMissing = 3,
    kDefaultEndOfData = 4,
    kDefaultStackPad = 5,
};

// No memory for a result block.
constexpr int16 kNoMemoryForFieldData = 33;

// A key buffer: a Pascal string of at most 64 bytes.
constexpr int32 kKeyBufferSize = 65;

// The request of one field fetch.
struct fieldDataReq {
    int32 recordNumber;                  // -1: find the record by key; on return the record found
    StringPtr key;                       // kKeyBufferSize buffer; read by number, it receives the key
    extractionRec* extraction;           // names the field and the no-data rule
    uint8 criteriaNamed;                 // a search-criteria name was given
    searchCriteriaRec* searchCriteria;   // applied to the candidates of a key, or null
    int16 textSet;                       // kTextDefaults or kPictureDefaults
    // Used by SQL and HTTP sources only.
    ConstStringPtr definitionName;
    ConstStringPtr extractionName;
    ConstStringPtr searchCriteriaName;
    ConstStringPtr styleName;
    ConstStringPtr documentName;
    ConstStringPtr pageName;
    ConstStringPtr pageNumber;
    ConstStringPtr notes[3];
    Handle labelPairs;
};

// One record of an open index: its record entry (in the index's tables) and
// its bytes (in the index's copy of the data file).
struct recordRef {
    const uint8* entry;
    const uint8* bytes;
};

// True when a fetch from the database reads the request's document, page
// and page number (only SQL and HTTP sources fill placeholders with them),
// so that a caller works them out only then.
bool FetchReadsItemPlace(const databaseRec* database);

// The field fetch. *block is new and belongs to the caller; it is null with
// length 0 when nothing was found and no default text applies.
int16 ReadRecordFieldData(databaseRec* database, fieldDataReq* request, bool utf8, Ptr* block, int32* length,
                          int16* fetchStatus, int16 status);

// Finds one record by number (*recordNumber 0 or more; the search criteria do
// not apply and key, when given, receives the record's key) or by key
// (*recordNumber negative). On a find *recordNumber becomes the record's
// number; *record is {null, null} when none is found.
int16 LookupRecord(const dbIndexRec* index, int32* recordNumber, StringPtr key, const searchCriteriaRec* criteria,
                   recordRef* record, int16 status);
// Bisects the key table for prefix + key + suffix (each may be null; at most
// 255 bytes joined). A hit gives the key's record entries (offset from the
// start of the record entries, and length); else length 0.
int16 FindKeyRange(const dbIndexRec* index, ConstStringPtr key, ConstStringPtr prefix, ConstStringPtr suffix,
                   int32* first, int32* length, int16 status);
// One step of the bisection over [*low, *high): on a hit *found is set and
// first and length are the key's range; else the bounds close in.
void BisectKeyTable(const dbIndexRec* index, ConstStringPtr searchKey, int32* low, int32* high, bool* found,
                    int32* first, int32* length);
// The record-entry range of record n's key, the record's position within
// it, and its key (into key when given). Length 0 when the number is not in
// the record-offset table or the index has none.
int16 LocateRecordByNumber(const dbIndexRec* index, int32 recordNumber, int32* first, int32* length,
                           int32* position, StringPtr key, int16 status);
// Walks the record entries of the range in order; *record is the first that
// MatchSearchCriteria accepts ({null, null} for none). mode 0 takes the first
// entry; mode -1 applies the criteria.
int16 FilterCandidates(const dbIndexRec* index, int32 first, int32 length, int16 mode,
                       const searchCriteriaRec* criteria, recordRef* record, int16 status);
// Whether one candidate passes: mode 0 accepts the first candidate of a walk
// (*counter counts them), mode -1 without criteria accepts all, with criteria
// the enabled field searches decide (all must match, any for context 2).
int16 MatchSearchCriteria(const dbIndexRec* index, const searchCriteriaRec* criteria, int32* counter, int16 mode,
                          recordRef record, uint8* accepted, int16 status);
// Compares a field's text (qualifiers read as CopyFieldText reads them when
// the flag is set and the qualifier is one character) with a text, ASCII
// case folded unless caseSensitive: 0 equal, -1 the field orders first, 1
// after.
int16 CompareFieldText(bool caseSensitive, const uint8* field, int32 fieldLength, const uint8* text,
                       int32 textLength, bool useQualifier, ConstStringPtr qualifier);
// Cuts the extraction record's field out of the record (see the fetch
// statuses above); record may be {null, null} for none.
int16 ExtractFieldData(const dbIndexRec* index, recordRef record, int16 textSet, const extractionRec* extraction,
                       bool utf8, Ptr* block, int32* length, int16* fetchStatus, int16 status);
// Copies a field's text to destination (at least length bytes): qualifiers
// removed (a leading one dropped, a doubled one kept once), with the
// vertical-tab flag byte 11 replaced as the setting says ("\n" by 13, "\r" by
// 10), then the first translation table applied. Answers the final length.
int32 CopyFieldText(uint8* destination, const uint8* field, bool useQualifier, ConstStringPtr qualifier,
                    bool vtTranslation, ConstStringPtr vtSetting, int32 length);
// A new block holding the text, as its bytes or (utf8) in UTF-8, the text
// taken in the platform encoding. 33 when memory runs out.
int16 NewPtrFromPString(ConstStringPtr text, bool utf8, Ptr* block, int32* length, int16 status);

// The number of the record that LookupRecord finds by key; -1 and not found
// when none, or when the database has no index.
int16 FindRecord(databaseRec* database, ConstStringPtr key, const searchCriteriaRec* criteria, int32* recordNumber,
                 bool* found, int16 status);
// The key of the n-th entry of the key table (0-based, in key order).
int16 GetRecordKey(databaseRec* database, int32 n, StringPtr key, bool* found, int16 status);
// The number of records: the record-offset table's entries; with skipEmpty,
// records at the end that hold no data byte do not count.
int16 GetRecordCount(databaseRec* database, bool skipEmpty, int32* count, int16 status);
// The column of the first field name equal to name (ASCII case ignored),
// -1 when absent.
int16 GetFieldNumber(const ddfRec* definition, ConstStringPtr name);
