// Edits of a set of record definitions: fetch a copy of a definition's own
// fields, put a changed copy back (replacing, renaming or duplicating the
// definition), delete a definition; fetch, put or delete one search criteria,
// extraction record or style record of a definition. The store applies them
// to the loaded set and its current definition; the reader uses the
// sub-record puts to complete a set's first definition.
//
// Design notes:
//  - Every change marks the set dirty, so the idle task writes its file.
//  - Tables stay sorted by name and within their limits: a put into a full
//    table changes nothing and reports success.
//  - A text that holds CR or LF is refused (kRdsLineBreakInText): no
//    record-definitions text could carry it, so a save would change it.
//  - A put or delete may free the definition the caller holds as current;
//    the caller selects its current definition again afterwards.
#pragma once

#include "engine/datasources/RecordDefinitionModel.h"
#include "platform/sdk/K2Types.h"

// Kinds of a definition edit.
enum : int16 {
    kDefinitionFetch = 1,
    kDefinitionPutRename = 2,
    kDefinitionDelete = 3,
    kDefinitionPutKeep = 4,
};
// Kinds of a sub-record edit.
enum : int16 {
    kSubRecordFetch = 1,
    kSubRecordPut = 2,
    kSubRecordDelete = 3,
};

// A definition edit. In record.ruleSetData2 the caller puts the address of
// its own block reference (a Ptr*), not a block: a fetch stores there a new
// block (the caller's to dispose of) with a copy of the rule library, or
// null; a put takes the bytes of a non-null block from there.
struct ddfEditRec {
    Str31 name;          // the definition the request is about
    ddfFlatRec record;   // its own fields
    int16 kind;
    int16 result;        // out: 0, or -1 when a fetch found nothing
};

inline Ptr* GetEditBlockReference(const ddfFlatRec& record) { return reinterpret_cast<Ptr*>(record.ruleSetData2); }
inline void SetEditBlockReference(ddfFlatRec& record, Ptr* reference)
{
    record.ruleSetData2 = reinterpret_cast<Ptr>(reference);
}

struct searchCriteriaEditRec {
    Str31 name;
    searchCriteriaRec record;
    int16 kind;
    int16 result;
};

struct extractionEditRec {
    Str31 name;
    extractionRec record;
    int16 kind;
    int16 result;
};

struct styleEditRec {
    Str31 name;
    styleRec record;
    int16 kind;
    int16 result;
};

// ---- Definitions ----------------------------------------------------------------

// Performs a definition edit on the set. A fetch does not make the set
// dirty; a successful put or delete does. A put of kind 2 with an empty
// request or record name does nothing.
int16 ApplyDefinitionEdit(rdsRec* set, ddfEditRec* edit, int16 status);
// Looks the current definition up again by its name (*current receives it,
// or null) and performs the edit when it exists.
int16 ApplyEditToCurrentDefinition(rdsRec* set, ConstStringPtr currentName, ddfRec** current, ddfEditRec* edit,
                                   int16 status);
// Copies the flat part of the definition of that name into record, keeping
// record's block reference in its place; *found is 1 when there was one.
// 316 when the copy of the rule library cannot be had.
int16 GetDefinitionCopy(rdsRec* set, ConstStringPtr name, ddfFlatRec* record, int16* found, int16 status);
// Makes the definition named `name` from the record: a copy of the
// definition that record names (keeping its sub-records), or with the
// default parts when there is none; then replaces the old definition of that
// name and, with rename, the one that record names.
int16 PutDefinitionFromCopy(rdsRec* set, ConstStringPtr name, const ddfFlatRec* record, int16 rename, int16 status);
// Frees the first definition of that name; the default definition is then
// restored when it was the one deleted.
int16 DeleteRecordDefinition(rdsRec* set, ConstStringPtr name, int16 status);

// ---- Sub-records of a definition --------------------------------------------------

int16 EditSearchCriteria(rdsRec* set, ddfRec* definition, searchCriteriaEditRec* edit, int16 status);
int16 EditExtractionRecord(rdsRec* set, ddfRec* definition, extractionEditRec* edit, int16 status);
int16 EditStyleRecord(rdsRec* set, ddfRec* definition, styleEditRec* edit, int16 status);

// Overwrites the record of that name, or adds one in name order; the record
// takes the given name.
int16 PutSearchCriteria(rdsRec* set, ddfRec* definition, ConstStringPtr name, const searchCriteriaRec* record,
                        int16 status);
int16 PutExtractionRecord(rdsRec* set, ddfRec* definition, ConstStringPtr name, const extractionRec* record,
                          int16 status);
int16 PutStyleRecord(rdsRec* set, ddfRec* definition, ConstStringPtr name, const styleRec* record, int16 status);
// Frees the first record of the request's name and closes the gap.
int16 DeleteSearchCriteria(rdsRec* set, ddfRec* definition, searchCriteriaEditRec* edit, int16 status);
int16 DeleteExtractionRecord(rdsRec* set, ddfRec* definition, extractionEditRec* edit, int16 status);
int16 DeleteStyleRecord(rdsRec* set, ddfRec* definition, styleEditRec* edit, int16 status);

// ---- Text checks ------------------------------------------------------------------

// True when a text field of the record holds CR or LF.
bool DefinitionHasLineBreak(const ddfFlatRec* record);
bool SearchCriteriaHasLineBreak(const searchCriteriaRec* record);
bool ExtractionHasLineBreak(const extractionRec* record);
bool StyleHasLineBreak(const styleRec* record);
