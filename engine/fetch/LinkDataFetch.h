// Record and link data fetch: turns a link record and a record number into
// data. Resolves the link's names against a record definition, maps the
// record number through the job's selected-record list, asks the open data
// source for the field (RecordLookup.h), falls back to the default texts of
// the settings, and formats the result with the extraction record's prefix
// and suffix and the link's rules. Also keeps the current definition in step
// with the open data source and counts records. Called by the merge, the
// field placeholders, the module requests and the reports.
//
// Record numbers count the data file's records from 0; with the
// header-record setting on, the numbers callers pass count the header
// record too, while the selected-record list holds data-record numbers
// counted without it (or -2 for a pad record).
//
// Every operation with a status argument answers it at once when it is not 0.
#pragma once

#include <string>
#include <vector>

#include "platform/sdk/K2Types.h"
#include "platform/sdk/PMString.h"
#include "platform/sdk/UIDRef.h"

struct databaseRec;
struct dbLinkRec;
struct ddfRec;
struct extractionRec;
struct styleRec;

// No memory for formatted data.
constexpr int16 kNoMemoryForFormattedData = 113;

// The core fetch. *fetchStatus must be 0 on entry, else nothing is fetched.
// *extraction and *style (when given and not null) are the caller's cached
// records and are handed back after the look-up. *recordNumber of -1 finds
// the record by the link's key and receives the number found.
int16 FetchLinkData(ddfRec* definition, databaseRec* database, dbLinkRec* link, bool utf8, int16 textSet,
                    Handle labelPairs, Ptr* data, int32* length, int16* fetchStatus, bool* mergeable,
                    extractionRec** extraction, styleRec** style, int32* recordNumber, const UIDRef* pageItem,
                    int16 status);
// Opens the current definition's source and fetches the link's data,
// formatted and passed through the link's rules; link->readStatus receives
// the fetch status (or the open outcome when the source cannot be opened).
int16 FetchFormattedLinkData(dbLinkRec* link, int32* recordNumber, int32* length, Ptr* data, uint8* area48,
                             int16* textEncoding, const UIDRef* itemA, const UIDRef* itemB);
// Prefix, data, suffix into a new block; the extraction record's import
// filter into *importFilter (when given).
int16 FormatExtractedData(const extractionRec* extraction, const styleRec* style, bool utf8, int16* fetchStatus,
                          Ptr* data, int32* length, const UIDRef* itemA, const UIDRef* itemB, int16* importFilter,
                          int32 recordNumber, int16 status);
// FetchLinkData for a link naming only the extraction record.
int16 FetchFieldData(ddfRec* definition, databaseRec* database, ConstStringPtr extractionName, int32 recordNumber,
                     bool utf8, Ptr* data, int32* length, int16* fetchStatus, int16 status);
// The field read as a copy count: false with *count set when it reads as a
// whole number of at least 1; true (one copy) otherwise.
bool FetchFieldCount(ddfRec* definition, databaseRec* database, const PMString& extractionName, int32 recordNumber,
                     bool headerFlag, int32* count, int16* fetchStatus);

// The record count of the current definition's source (trailing empty
// records not counted).
int16 GetCurrentRecordCount(bool noCreate, int32* count, int16* outcome, int16* textEncoding);
// total: the source's records less headerRecords; selected: the size of the
// job's selected-record list, or the total when the list is empty.
int16 GetSelectedRecordCount(databaseRec* database, int32 headerRecords, int32* selected, int32* total,
                             int16 status);
// The record behind a job position (offset 1 with the header setting on).
int32 MapSelectedRecordIndex(int32 recordNumber, int32 offset);
// 1 when the header-record setting is on, else 0.
int32 HeaderRecordOffset();

// Brings the named definition in step with the open source (index path,
// data-file path and qualifier; SQL and HTTP source strings) and hands out
// the definition record as it is afterwards. A put replaces the record, so
// callers use the one handed out (the engine's current definition is
// refreshed too).
int16 UpdateDefinitionFromDataSource(ConstStr255Param name, databaseRec* database, ddfRec** out, int16 status);

// The server has no front document: both do nothing.
int16 StoreDefinitionsInFrontDocument(int16 status);
int16 LoadFrontDocumentJobSlug(int16* flags);

// Splits at the last path separator; the folder keeps it. A separator only
// at the start counts as none.
void PStrSplitPath(ConstStringPtr path, StringPtr folder, StringPtr name);
// The same for C strings; the folder ends before the separator. separator 0
// means the host's.
void CStrSplitPath(const char* path, char* folder, char* name, char separator);
bool PStrDiffers(ConstStringPtr a, ConstStringPtr b);
// The ratio that bar-code keyword values hand to the bar-code module.
double GetBarcodeRatio(int16 kind);

// Sets the recordDelimiter (0 CR, 1 CR LF, 2 LF, 3 detect) of the named
// definition (empty: the current one).
int16 SetRecordDelimiter(ConstStr255Param definitionName, int16 delimiter, int16 status);
// The name of the definition at a 0-based position of a definitions text
// (empty when there is none). 134 when the text cannot be copied.
int16 GetDefinitionNameInSet(Handle text, int32 index, StringPtr name, int16 status);

// One item of a link list: an extraction record name and a rule name.
struct recordLinkItem {
    PMString extraction;
    PMString rule;
};
using recordLinkList = std::vector<recordLinkItem>;
// A record's collected text.
struct recordLinkText {
    int32 recordNumber;
    std::string text;
};
// Fetches the items of the list in order for the record and joins their
// data; stops after the first item whose link status is neither 0 nor -3,
// which is the hit (else 0). The record and its text go to *results.
int16 CollectRecordLinkText(const recordLinkList& links, int32 recordNumber, std::vector<recordLinkText>* results,
                            int16* hit, int16 status);
// CollectRecordLinkText for each record of [first, end) and each list,
// stopping after the first hit.
int16 ScanRecordRangeForLinks(const std::vector<recordLinkList>& lists, int32 first, int32 end,
                              std::vector<recordLinkText>* results, int16* hit, int16 status);
