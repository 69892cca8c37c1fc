// Record definitions in memory: one definition (ddfRec) per data source, with
// its field names, search criteria, extraction records, style records and
// picture-search block, and sets of definitions (rdsRec), one per
// record-definitions text. The reader builds sets, the writer turns them back
// into text, the store keeps the loaded set and the edits change it; all of
// them work through the primitives declared here.
//
// Design notes (invariants kept by every function of this file):
//  - A set owns a pointer pool; every block reachable from the set (nodes,
//    definitions, sub-records, signatures, rule-set blocks, the set's name) is
//    allocated from it and freed with it. Look-ups hand out records that the
//    set still owns.
//  - The list of sets and a set's list of definitions are circular and sorted
//    by name; each table of sub-record pointers is filled from the front (the
//    first null ends it). Sorted insertion puts a new element before the first
//    one whose name compares greater byte by byte (as zero-terminated texts),
//    so equal names keep their order of arrival.
//  - Look-ups by name ignore ASCII case and answer the first match; an empty
//    name finds nothing. Names need not be unique.
//  - ddfRec is also a memory image inside every index header, so its layout
//    is fixed (checked below and in the tests).
//
// Every function takes the engine status last and answers it at once when it
// is not 0.
#pragma once

#include <cstddef>

#include "engine/reports/PtrPool.h"
#include "platform/sdk/K2Types.h"

// ---- Limits -------------------------------------------------------------------

constexpr int32 kMaxFieldNames = 1500;
constexpr int32 kMaxSearchCriteria = 500;
constexpr int32 kMaxFieldSearches = 3;
constexpr int32 kMaxExtractionRecords = 1500;
constexpr int32 kMaxStyleRecords = 100;
constexpr int32 kStyleSlots = 3;
// A path text: at most 1023 bytes and a terminator.
constexpr int32 kDefinitionPathSize = 1024;

// ---- Status numbers -----------------------------------------------------------

constexpr int16 kRdsNoMemoryForSet = 38;
constexpr int16 kRdsNoMemoryForDefinition = 41;
constexpr int16 kRdsNoMemoryForSignature = 42;
constexpr int16 kRdsNoMemoryForSearchCriteria = 43;
constexpr int16 kRdsNoMemoryForExtraction = 44;
constexpr int16 kRdsNoMemoryForStyle = 98;
constexpr int16 kRdsNoMemoryForRuleSet = 317;

// ---- Sub-records ----------------------------------------------------------------

struct fieldNameEntry {
    int16 column;   // the field's position in a record, as the file writes it
    Str31 name;
};
static_assert(sizeof(fieldNameEntry) == 34);

struct pictureSearchRec {
    uint8 enable;
    char searchPath[kDefinitionPathSize];
    uint8 subDirs;
};
static_assert(sizeof(pictureSearchRec) == 1026);

// A field search whose field is empty is free.
struct fieldSearchRec {
    uint8 enable;
    Str31 field;
    Str31 string;
};

struct searchCriteriaRec {
    Str31 name;
    uint8 usePrefix;
    Str31 prefix;
    uint8 useSuffix;
    Str31 suffix;
    fieldSearchRec fieldSearch[kMaxFieldSearches];
    uint8 useSqlFragment;
    Str255 sqlFragment;
    uint8 useReqFragment;
    Str255 reqFragment;
    int16 context;   // 0 none, 1 and, 2 or
    uint8 caseSense;
};

struct extractionRec {
    Str31 name;
    uint8 useColorAttr;
    uint16 colorAttr[3];
    Str31 field;
    uint8 useSqlFragment;
    Str255 sqlFragment;
    uint8 useReqFragment;
    Str255 reqFragment;
    uint8 locked;
    uint8 associateMe;
    uint8 shared;
    uint8 mailMerge;
    uint8 ignoreLink;
    int16 type;   // 0 text; other kinds of placed content belong to the merge
    int16 pdfExportType;
    Str255 notes;
    int16 nodata;
    Str31 nodatastring;
    int16 deleteline;
    uint8 usePrefix;
    Str255 prefix;
    uint8 useSuffix;
    Str255 suffix;
    int16 magicKeyParams[3];
    Str255 magicKey;
    int16 missingasset;
    char missingassetstring[kDefinitionPathSize];
    int16 importFilter;
    int16 articleImportFilter;
    uint8 resetStyles;
    uint8 isafile;
    Str31 dataFunction;
    int16 dataFunctionParams[2];
    Str255 dataFunctionArg;
    Str31 dataFormat;
    uint8 useDataFormat;
    int16 dataFormatParam;
    int16 picturePosition;
    int16 hAlign;
    int16 vAlign;
    int16 pictureBoxAction;
    uint8 addPicBoxToGroup;
    int16 importPosition;
};

struct priceFormatRec {
    int16 format;   // 0 none, 1 dollars, 2 cents, 3 all
    int16 useRadix;
    uint8 underline;
    uint8 specialCents;
    int32 specialCentsValue1;
    int32 specialCentsValue2;
    uint8 kernCents;
    int32 kernCentsAmount;
    Str255 xpressTagString;
};

struct currencyRec {
    uint8 enable;
    Str255 string;   // the currency symbol
    uint8 insAfter;
    uint8 superior;
    uint8 sizeSymbol;
    int32 sizeSymbolValue1;
    int32 sizeSymbolValue2;
    uint8 kernSymbol;
    int32 kernSymbolAmount;
};

struct priceSlotRec {
    priceFormatRec priceFormat;
    currencyRec currency;
};

struct styleRec {
    Str31 name;
    uint8 checkPrice;
    priceSlotRec slots[kStyleSlots];
};

// ---- Definitions ----------------------------------------------------------------

// The flat part of a definition: everything before its tables of sub-record
// pointers. Copies of a definition and edit requests carry it whole.
struct ddfFlatRec {
    StringPtr signature;   // pooled Pascal string, or null
    int32 lastUpdate;
    char databasePath[kDefinitionPathSize];       // the index file
    char databaseFullPath[kDefinitionPathSize];   // the data file
    // The SQL and HTTP blocks are three consecutive Str255 each; the data
    // sources copy them whole.
    Str255 odbcDataSourceName;
    Str255 odbcUserId;
    Str255 odbcPassword;
    Str255 httpDataSourceName;
    Str255 httpUserId;
    Str255 httpPassword;
    Str31 name;
    fieldNameEntry fieldNames[kMaxFieldNames];   // used entries first, sorted by name
    Str31 keyField;
    uint8 useKeyfieldCase;
    int16 dataAccessMode;   // 0 data file, 1 SQL, 2 HTTP
    int16 dataType;         // 0 8-bit text, 1 UTF-8, 2 detect
    int16 fieldDelimiter;   // 0 tab, 1 comma, 2 space, 3 semicolon, 4 caret, 5 fDelimiter; -1 detected
    Str31 fDelimiter;
    uint8 useTextQualifier;
    Str31 textQualifier;
    uint8 autoDetectTextQualifier;
    uint8 vtTranslation;
    Str31 vtTranslationString;
    uint8 useTransTable;
    Str255 transTable;
    uint8 useTransTable2;
    Str255 transTable2;
    uint8 useBsrSet;
    Str31 bsrSet;
    uint8 useBsrSet2;
    Str31 bsrSet2;
    uint8 useRuleSet;
    Str31 ruleSet;
    Ptr ruleSetData2;         // pooled block: the rule library handed to the rules plug-in
    int16 recordDelimiter;    // 0 CR, 1 CR LF, 2 LF, 3 detect
    uint8 useSqlPrologue;
    Str255 sqlPrologue;
    uint8 useSqlEpilogue;
    Str255 sqlEpilogue;
    uint8 useSqlRowCount;
    Str255 sqlRowCount;
    uint8 useReqPrologue;
    Str255 reqPrologue;
    uint8 useReqEpilogue;
    Str255 reqEpilogue;
    uint8 useReqRowCount;
    Str255 reqRowCount;
    pictureSearchRec pictureSearch;
};

struct ddfRec : ddfFlatRec {
    searchCriteriaRec* searchCriteria[kMaxSearchCriteria];
    extractionRec* extractionRecords[kMaxExtractionRecords];
    styleRec* styleRecords[kMaxStyleRecords];
    Ptr ruleSetData;   // older form of the rule library, or null
};

// The binary form that index headers store.
static_assert(offsetof(ddfFlatRec, lastUpdate) == 8);
static_assert(offsetof(ddfFlatRec, odbcDataSourceName) == 2060);
static_assert(offsetof(ddfFlatRec, name) == 3596);
static_assert(offsetof(ddfFlatRec, keyField) == 54628);
static_assert(offsetof(ddfFlatRec, dataAccessMode) == 54662);
static_assert(offsetof(ddfFlatRec, useTextQualifier) == 54700);
static_assert(offsetof(ddfFlatRec, ruleSet) == 55348);
static_assert(offsetof(ddfFlatRec, ruleSetData2) == 55384);
static_assert(offsetof(ddfFlatRec, recordDelimiter) == 55392);
static_assert(offsetof(ddfFlatRec, pictureSearch) == 56936);
static_assert(sizeof(ddfFlatRec) == 57968);
static_assert(sizeof(ddfRec) == 74776);
constexpr int32 kDefinitionFlatSize = int32(sizeof(ddfFlatRec));

struct ddfNode {
    ddfNode* next;
    ddfNode* previous;
    StringPtr name;   // the name inside the definition
    ddfRec* definition;
};

struct rdsRec {
    rdsRec* next;
    rdsRec* previous;
    StringPtr name;   // pooled: the text file's name, or "Temporary RDS"
    ptrPoolPage* pool;
    char path[kDefinitionPathSize];   // the text file the set is read from and saved to
    uint8 dirty;
    ddfNode* definitions;   // head of the sorted circular list, or null
    // What reading its text met that no engine-written text holds (kRdsDamage
    // flags of the reader): 0 for a clean text, and once the store has kept a
    // copy of the file.
    uint16 damage;
};

// ---- Sets -----------------------------------------------------------------------

// A zeroed set holding a pooled copy of the name, inserted into *list by
// name. 38 when an allocation fails (nothing is then left behind).
int16 NewDefinitionSet(ConstStringPtr name, rdsRec** list, rdsRec** out, int16 status);
// Frees the set's pool and the set and unlinks it; *list moves on when it was
// the head and becomes null with the last set. Acts whatever the status.
void DisposeDefinitionSet(rdsRec* set, rdsRec** list);
void DisposeAllDefinitionSets(rdsRec** list);

// ---- Definitions ----------------------------------------------------------------

// Fills a definition with the defaults of a new one (no rule-set blocks, no
// sub-records).
void SetDefinitionDefaults(ddfRec* definition);

// A new definition with the defaults and an empty ruleSetData2 block, linked
// into the set by name; *out (when given) receives it. 41 when the node or
// the record cannot be had, 317 for the empty block.
int16 NewRecordDefinition(rdsRec* set, ConstStringPtr name, ddfRec** out, int16 status);
// A new definition with the defaults, a pooled copy of the signature and one
// sub-record for each part name that is given and not empty: a search
// criteria (43), a first extraction record of type 0 and a second of type 1
// (44), a style record with checkPrice 1 and the currency defaults (98).
// Linked into the set by name; the set is not marked dirty.
int16 NewDefinitionWithParts(rdsRec* set, ConstStringPtr name, ConstStringPtr signature,
                             ConstStringPtr searchCriteriaName, ConstStringPtr firstExtractionName,
                             ConstStringPtr secondExtractionName, ConstStringPtr styleName, ddfNode** out,
                             int16 status);
// A copy of the source's flat part under a new name and signature, with its
// own copies of both rule-set blocks and of every sub-record. When the
// ruleSetData2 copy cannot be had, nothing else is copied and the answer is
// 317; sub-record copies stop at the first failure (43, 44, 98).
int16 CopyDefinitionAs(rdsRec* set, const ddfNode* source, ConstStringPtr name, ConstStringPtr signature,
                       ddfNode** out, int16 status);
// Frees the definition with everything it holds and unlinks its node. A
// null node does nothing. Acts whatever the status.
void DisposeDefinitionNode(rdsRec* set, ddfNode* node);

// Replaces *text by a pooled Pascal copy of value (empty when value is null);
// the old block goes back to the pool. 42 when the copy cannot be had.
int16 SetPooledPString(rdsRec* set, StringPtr* text, ConstStringPtr value, int16 status);
// A pooled copy of block (of GetPtrSize bytes) in *copy, or null for a null
// block. 317 when it cannot be had.
int16 CopyPooledBlock(rdsRec* set, Ptr block, Ptr* copy, int16 status);
// New zeroed sub-records from the set's pool (43, 44, 98). A new style record
// has the currency defaults and checkPrice 0.
int16 NewSearchCriteriaRecord(rdsRec* set, searchCriteriaRec** out, int16 status);
int16 NewExtractionRecord(rdsRec* set, extractionRec** out, int16 status);
int16 NewStyleRecord(rdsRec* set, styleRec** out, int16 status);
// The currency defaults of a new style record: sizeSymbol 1, 1.0 and 0.
void SetStyleCurrencyDefaults(styleRec* style);

// ---- Sorted tables --------------------------------------------------------------

// Inserts an entry by name; a full table takes nothing (and reports nothing).
void InsertFieldNameEntry(fieldNameEntry* table, int16 column, ConstStringPtr name);
void InsertSearchCriteria(ddfRec* definition, searchCriteriaRec* record);
void InsertExtractionRecord(ddfRec* definition, extractionRec* record);
void InsertStyleRecord(ddfRec* definition, styleRec* record);
// Entries in use, counted up to the first free one.
int32 CountFieldNames(const fieldNameEntry* table);
int32 CountSearchCriteria(const ddfRec* definition);
int32 CountExtractionRecords(const ddfRec* definition);
int32 CountStyleRecords(const ddfRec* definition);

// ---- Look-ups -------------------------------------------------------------------
// Each sets its out pointer to null (or -1) first and changes nothing.

int16 FindDefinitionInList(ddfNode* head, ConstStringPtr name, ddfRec** out, int16 status);
// How many definitions of the list answer to the name (ignoring ASCII case,
// as the look-ups compare): more than one, and a look-up finds only the
// first of them.
int32 CountDefinitionsNamed(ddfNode* head, ConstStringPtr name);
int16 FindDefinitionNode(ddfNode* head, ConstStringPtr name, ddfNode** out, int16 status);
// Position 0 or less gives the first; beyond the end gives null.
int16 GetDefinitionInList(ddfNode* head, int32 position, ddfRec** out, int16 status);
// The 0-based position of that very record, -1 when absent.
int16 GetDefinitionIndexInList(ddfNode* head, const ddfRec* definition, int32* position, int16 status);
// The node that holds that very record, or null.
ddfNode* FindNodeOfDefinition(ddfNode* head, const ddfRec* definition);

// *named tells whether a non-empty name was given.
int16 FindSearchCriteria(ddfRec* definition, ConstStringPtr name, searchCriteriaRec** out, int16* named,
                         int16 status);
int16 GetSearchCriteria(ddfRec* definition, int32 index, searchCriteriaRec** out, int16 status);
int16 GetSearchCriteriaIndex(ddfRec* definition, const searchCriteriaRec* record, int32* index, int16 status);
int16 FindExtractionRecord(ddfRec* definition, ConstStringPtr name, extractionRec** out, int16 status);
int16 GetExtractionRecord(ddfRec* definition, int32 index, extractionRec** out, int16 status);
int16 GetExtractionRecordIndex(ddfRec* definition, const extractionRec* record, int32* index, int16 status);
int16 FindStyleRecord(ddfRec* definition, ConstStringPtr name, styleRec** out, int16 status);
int16 GetStyleRecord(ddfRec* definition, int32 index, styleRec** out, int16 status);
