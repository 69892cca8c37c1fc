// Edits of a set of record definitions (see RecordDefinitionEdits.h).
#include "engine/datasources/RecordDefinitionEdits.h"

#include <cstring>

#include "common/StringHelpers.h"
#include "engine/datasources/RecordDefinitionsFormat.h"
#include "engine/datasources/RecordDefinitionsReader.h"
#include "engine/shell/MessageKeys.h"
#include "platform/mac/MacMemory.h"

namespace {

// A null pointer and a zero-length name count alike as no name, so the puts, deletes and look-ups
// below need one test for both.
bool IsEmptyName(ConstStringPtr name) { return name == nullptr || name[0] == 0; }

bool HasBreak(ConstStringPtr text)
{
    // A definition's signature is a pointer that may be null; null counts as a text without
    // breaks.
    if (text == nullptr)
        return false;
    // The length byte can be 255. With a counter as narrow as that byte, i <= 255 would hold for
    // ever, so the counter is wider.
    for (uint32 i = 1; i <= text[0]; ++i) {
        if (text[i] == '\r' || text[i] == '\n')
            return true;
    }
    return false;
}

bool HasBreak(const char* text, size_t capacity)
{
    // The capacity bounds the scan, so a buffer filled to its last byte without a terminating zero
    // is not read past its end.
    for (size_t i = 0; i < capacity && text[i] != 0; ++i) {
        if (text[i] == '\r' || text[i] == '\n')
            return true;
    }
    return false;
}

// Runs the length-byte HasBreak over the arguments and stops at the first hit. The cast means that
// only Pascal strings may be passed here; zero-terminated buffers such as databasePath go to the
// overload that takes a capacity.
template <typename... Texts>
bool AnyBreak(Texts... texts)
{
    return (HasBreak(static_cast<ConstStringPtr>(texts)) || ...);
}

// The tables of sub-record pointers, seen alike.
template <typename R>
struct TableOf;
// Each specialization ties a record type to its table in ddfRec, the table's capacity and the
// allocator, so that one put, delete and fetch serve the three kinds. New passes status 0 because
// its caller has already returned on an earlier error.
template <>
struct TableOf<searchCriteriaRec> {
    static searchCriteriaRec** Of(ddfRec* d) { return d->searchCriteria; }
    static constexpr int32 kCapacity = kMaxSearchCriteria;
    static int16 New(rdsRec* s, searchCriteriaRec** out) { return NewSearchCriteriaRecord(s, out, 0); }
};
template <>
struct TableOf<extractionRec> {
    static extractionRec** Of(ddfRec* d) { return d->extractionRecords; }
    static constexpr int32 kCapacity = kMaxExtractionRecords;
    static int16 New(rdsRec* s, extractionRec** out) { return NewExtractionRecord(s, out, 0); }
};
template <>
struct TableOf<styleRec> {
    static styleRec** Of(ddfRec* d) { return d->styleRecords; }
    static constexpr int32 kCapacity = kMaxStyleRecords;
    static int16 New(rdsRec* s, styleRec** out) { return NewStyleRecord(s, out, 0); }
};

// Answers the index of the first record whose name matches without regard to case, or -1.
// PStrEqualNoCase answers 0 for a match. The scan ends at the first null slot, so it relies on the
// table being packed from the front.
template <typename R>
int32 FindIndex(R** table, int32 capacity, ConstStringPtr name)
{
    if (IsEmptyName(name))
        return -1;
    for (int32 i = 0; i < capacity && table[i] != nullptr; ++i) {
        if (PStrEqualNoCase(table[i]->name, name) == 0)
            return i;
    }
    return -1;
}

template <typename R>
void RemoveAt(R** table, int32 capacity, int32 index)
{
    // Closes the gap by moving later entries down one slot: with capacity 4, removing index 1 of
    // [A, B, C, null] gives [A, C, null, null]. The record itself is not freed; a caller that
    // drops it for good must dispose of it first, while the slot still holds the pointer.
    for (int32 i = index; i + 1 < capacity; ++i)
        table[i] = table[i + 1];
    table[capacity - 1] = nullptr;
}

// Puts the record at its place by name among the others.
template <typename R>
void PlaceSorted(R** table, int32 capacity, R* record)
{
    // The table must have a free slot on entry, as there is no test for a full one here. PutRecord
    // sees to that: it has either just removed the entry or found the last slot null.
    int32 used = 0;
    while (used < capacity && table[used] != nullptr)
        ++used;
    int32 place = 0;
    // Passing over equal names puts the new record after them. For [A, C, null] and a record B,
    // place is 1, C moves to slot 2 and B goes into slot 1.
    while (place < used && PStrCompare(table[place]->name, record->name) <= 0)
        ++place;
    for (int32 i = used; i > place; --i)
        table[i] = table[i - 1];
    table[place] = record;
}

// Overwrites the record that already has this name or adds a new one, then marks the set dirty.
// The caller works out hasBreak beforehand, since the check differs for each record type. An
// earlier error wins over everything, and missing arguments win over the line break.
template <typename R>
int16 PutRecord(rdsRec* set, ddfRec* definition, ConstStringPtr name, const R* record, bool hasBreak,
                int16 status)
{
    if (status != 0)
        return status;
    if (set == nullptr || definition == nullptr || IsEmptyName(name) || record == nullptr)
        return 0;
    if (hasBreak)
        return kRdsLineBreakInText;
    R** table = TableOf<R>::Of(definition);
    constexpr int32 capacity = TableOf<R>::kCapacity;
    int32 index = FindIndex(table, capacity, name);
    if (index >= 0) {
        // The record keeps its address when it is overwritten, so pointers to it held elsewhere
        // stay valid; only its index may change.
        R* entry = table[index];
        *entry = *record;
        // The assignment above also brought in the name stored in the record, which may differ
        // from the requested one. The requested name must be in place before PlaceSorted reads it.
        PStrCopyMax(entry->name, name, sizeof(Str31));
        // The name may differ in case from the old one: keep the order.
        RemoveAt(table, capacity, index);
        PlaceSorted(table, capacity, entry);
    } else if (table[capacity - 1] == nullptr) {
        // The table is packed, so a null last slot proves there is room. The new record comes from
        // the set's pool and is entered in the table only after its contents and name are
        // complete.
        R* entry = nullptr;
        status = TableOf<R>::New(set, &entry);
        if (status != 0)
            return status;
        *entry = *record;
        PStrCopyMax(entry->name, name, sizeof(Str31));
        PlaceSorted(table, capacity, entry);
    }
    set->dirty = 1;
    return 0;
}

// Removes the first record that matches the request's name. A name that is not found is no error:
// the answer is still 0 and edit->result is not touched here.
template <typename R, typename E>
int16 DeleteRecord(rdsRec* set, ddfRec* definition, E* edit, int16 status)
{
    if (status != 0)
        return status;
    if (set == nullptr || definition == nullptr || edit == nullptr)
        return 0;
    R** table = TableOf<R>::Of(definition);
    constexpr int32 capacity = TableOf<R>::kCapacity;
    int32 index = FindIndex(table, capacity, edit->name);
    if (index >= 0) {
        // The pointer must be given back to the pool before RemoveAt overwrites its slot;
        // afterwards the table would no longer lead to this record.
        PtrPoolDispose(reinterpret_cast<Ptr>(table[index]), &set->pool);
        RemoveAt(table, capacity, index);
    }
    set->dirty = 1;
    return 0;
}

// Sends one request to the fetch, put or delete path by its kind. R is named by the caller because
// it cannot be deduced from the edit record, while E is. On an incoming error edit->result keeps
// its old value.
template <typename R, typename E>
int16 EditRecord(rdsRec* set, ddfRec* definition, E* edit, bool (*hasBreak)(const R*), int16 status)
{
    if (status != 0)
        return status;
    if (set == nullptr || definition == nullptr || edit == nullptr)
        return 0;
    edit->result = 0;
    switch (edit->kind) {
    // A fetch copies the record by value into the request and does not mark the set dirty. A miss
    // shows only in edit->result as -1; the status stays 0.
    case kSubRecordFetch: {
        R** table = TableOf<R>::Of(definition);
        int32 index = FindIndex(table, TableOf<R>::kCapacity, edit->name);
        if (index >= 0)
            edit->record = *table[index];
        else
            edit->result = -1;
        return 0;
    }
    case kSubRecordPut:
        return PutRecord(set, definition, edit->name, &edit->record, hasBreak(&edit->record), status);
    case kSubRecordDelete:
        return DeleteRecord<R>(set, definition, edit, status);
    default:
        return 0;
    }
}

}   // namespace

// ---- Text checks ------------------------------------------------------------------

bool DefinitionHasLineBreak(const ddfFlatRec* r)
{
    if (r == nullptr)
        return false;
    // These path fields are zero-terminated buffers and are checked with their size, whereas the
    // signature is a Pascal string and the fields in the list below are taken as such.
    if (HasBreak(r->signature) || HasBreak(r->databasePath, sizeof r->databasePath) ||
        HasBreak(r->databaseFullPath, sizeof r->databaseFullPath) ||
        HasBreak(r->pictureSearch.searchPath, sizeof r->pictureSearch.searchPath))
        return true;
    if (AnyBreak(r->odbcDataSourceName, r->odbcUserId, r->odbcPassword, r->httpDataSourceName, r->httpUserId,
                 r->httpPassword, r->name, r->keyField, r->fDelimiter, r->textQualifier, r->vtTranslationString,
                 r->transTable, r->transTable2, r->bsrSet, r->bsrSet2, r->ruleSet, r->sqlPrologue, r->sqlEpilogue,
                 r->sqlRowCount, r->reqPrologue, r->reqEpilogue, r->reqRowCount))
        return true;
    // Goes through every slot and does not stop at an empty name, because a caller's record may
    // have gaps and PutDefinitionFromCopy takes names from behind them too.
    for (const fieldNameEntry& entry : r->fieldNames) {
        if (HasBreak(entry.name))
            return true;
    }
    return false;
}

bool SearchCriteriaHasLineBreak(const searchCriteriaRec* r)
{
    // The record must not be null; the put functions below test the pointer before they call this.
    if (AnyBreak(r->name, r->prefix, r->suffix, r->sqlFragment, r->reqFragment))
        return true;
    for (const fieldSearchRec& item : r->fieldSearch) {
        if (AnyBreak(item.field, item.string))
            return true;
    }
    return false;
}

bool ExtractionHasLineBreak(const extractionRec* r)
{
    // missingassetstring is a zero-terminated buffer, so it is checked apart from the Pascal
    // strings.
    return AnyBreak(r->name, r->field, r->sqlFragment, r->reqFragment, r->notes, r->nodatastring, r->prefix,
                    r->suffix, r->magicKey, r->dataFunction, r->dataFunctionArg, r->dataFormat) ||
           HasBreak(r->missingassetstring, sizeof r->missingassetstring);
}

bool StyleHasLineBreak(const styleRec* r)
{
    if (HasBreak(r->name))
        return true;
    // Both texts of every price slot are checked, whether or not the slot is in use.
    for (const priceSlotRec& slot : r->slots) {
        if (AnyBreak(slot.priceFormat.xpressTagString, slot.currency.string))
            return true;
    }
    return false;
}

// ---- Definitions ----------------------------------------------------------------

int16 ApplyDefinitionEdit(rdsRec* set, ddfEditRec* edit, int16 status)
{
    if (status != 0 || edit == nullptr)
        return status;
    edit->result = 0;
    switch (edit->kind) {
    // A fetch returns from inside its case and so skips the dirty mark at the end. When the rule
    // library cannot be copied, found stays 0 and the caller gets both the error status and a
    // result of -1.
    case kDefinitionFetch: {
        int16 found = 0;
        if (set != nullptr && set->definitions != nullptr)
            status = GetDefinitionCopy(set, edit->name, &edit->record, &found, status);
        // Nothing to fetch from is a miss too, never a found record.
        edit->result = found ? 0 : -1;
        return status;
    }
    case kDefinitionPutRename:
        // Returning here, rather than leaving the switch, keeps a request without names from
        // marking the set dirty.
        if (IsEmptyName(edit->name) || IsEmptyName(edit->record.name))
            return status;
        status = PutDefinitionFromCopy(set, edit->name, &edit->record, 1, status);
        break;
    case kDefinitionDelete:
        status = DeleteRecordDefinition(set, edit->name, status);
        break;
    case kDefinitionPutKeep:
        status = PutDefinitionFromCopy(set, edit->name, &edit->record, 0, status);
        break;
    default:
        return status;
    }
    // Shared by the puts and the delete. A status of 0 is enough, so a delete whose name was not
    // in the set marks it dirty as well.
    if (status == 0 && set != nullptr)
        set->dirty = 1;
    return status;
}

// Works from the name because an earlier edit may have freed the record that *current pointed to.
// *current is set before the edit runs, so a put or delete that frees this definition leaves it
// stale until the caller looks it up again. When the name is not found, the edit is not performed
// and edit->result is left as it was.
int16 ApplyEditToCurrentDefinition(rdsRec* set, ConstStringPtr currentName, ddfRec** current, ddfEditRec* edit,
                                   int16 status)
{
    if (status != 0)
        return status;
    ddfRec* found = nullptr;
    if (set != nullptr)
        status = FindDefinitionInList(set->definitions, currentName, &found, status);
    if (current != nullptr)
        *current = found;
    if (status != 0 || found == nullptr)
        return status;
    return ApplyDefinitionEdit(set, edit, status);
}

int16 GetDefinitionCopy(rdsRec* set, ConstStringPtr name, ddfFlatRec* record, int16* found, int16 status)
{
    if (found != nullptr)
        *found = 0;
    if (status != 0)
        return status;
    if (set == nullptr || record == nullptr || IsEmptyName(name))
        return 0;
    ddfRec* definition = nullptr;
    FindDefinitionInList(set->definitions, name, &definition, 0);
    if (definition == nullptr)
        return 0;
    // The caller's reference sits in the very field that the copy overwrites with the set's own
    // block pointer. It is saved first and put back afterwards, so the pooled block does not reach
    // the caller through this field. The signature, by contrast, is copied as a pointer and still
    // refers to the definition's text in the pool.
    Ptr* reference = GetEditBlockReference(*record);
    std::memcpy(record, static_cast<const ddfFlatRec*>(definition), sizeof(ddfFlatRec));
    SetEditBlockReference(*record, reference);
    if (reference != nullptr) {
        *reference = nullptr;
        // The copy comes from NewPtr and not from the set's pool, so it outlives the definition
        // and is the caller's to dispose of. Any block the reference held before is forgotten here
        // without being freed. On failure the flat fields have already been replaced, but *found
        // is still 0.
        if (definition->ruleSetData2 != nullptr) {
            Size size = GetPtrSize(definition->ruleSetData2);
            Ptr copy = NewPtr(size);
            if (copy == nullptr)
                return kRdsNoMemoryForRuleCopy;
            if (size > 0)
                std::memcpy(copy, definition->ruleSetData2, size_t(size));
            *reference = copy;
        }
    }
    if (found != nullptr)
        *found = 1;
    return 0;
}

int16 PutDefinitionFromCopy(rdsRec* set, ConstStringPtr name, const ddfFlatRec* record, int16 rename, int16 status)
{
    if (status != 0)
        return status;
    if (set == nullptr || record == nullptr || IsEmptyName(name))
        return 0;
    if (DefinitionHasLineBreak(record))
        return kRdsLineBreakInText;

    ddfNode* oldNode = nullptr;   // S: the definition named `name`
    ddfNode* sourceNode = nullptr;   // T: the definition the record names
    // Both look-ups come before the new definition is made, because that one is linked under
    // `name` and could otherwise be found in place of the old one.
    FindDefinitionNode(set->definitions, name, &oldNode, 0);
    FindDefinitionNode(set->definitions, record->name, &sourceNode, 0);

    ddfNode* made = nullptr;
    // Take name "A" and a record named "B". The new A gets B's sub-records and the old A is
    // replaced; with rename B goes too, without it B stays beside A. If both names are "A", the
    // definition is rebuilt from itself. If there is no B, the new A starts with default parts.
    if (sourceNode != nullptr) {
        status = CopyDefinitionAs(set, sourceNode, name, record->signature, &made, status);
    } else {
        Str255 text[3];
        GetMsgStr(text[0], 19);
        GetMsgStr(text[1], 20);
        GetMsgStr(text[2], 32);
        Str31 parts[3];
        // The message texts may be up to 255 bytes long while part names are Str31, so each is cut
        // to fit. They become the names of the search criteria, the first extraction record and
        // the style; the null argument leaves out the second extraction record.
        for (int i = 0; i < 3; ++i)
            PStrCopyMax(parts[i], text[i], sizeof(Str31));
        status = NewDefinitionWithParts(set, name, record->signature, parts[0], parts[1], nullptr, parts[2], &made,
                                        status);
    }
    if (status != 0) {
        // A half-made definition would be saved with the set: drop it.
        DisposeDefinitionNode(set, made);
        return status;
    }

    ddfRec* definition = made->definition;
    // The record's flat part carries another name, the caller's signature pointer and the block
    // reference. The new definition must keep its own three: the list is sorted by its name, and
    // the two pointers belong to the set's pool.
    Str31 keptName;
    PStrCopy(keptName, definition->name);
    StringPtr keptSignature = definition->signature;
    Ptr keptBlock = definition->ruleSetData2;
    std::memcpy(static_cast<ddfFlatRec*>(definition), record, sizeof(ddfFlatRec));
    PStrCopy(definition->name, keptName);
    definition->signature = keptSignature;
    definition->ruleSetData2 = keptBlock;

    Ptr* reference = GetEditBlockReference(*record);
    // Without a reference, or with a null block behind it, the rule library copied from the source
    // definition stays. Otherwise the caller's bytes replace it; the caller keeps its own block.
    if (reference != nullptr && *reference != nullptr) {
        PtrPoolDispose(definition->ruleSetData2, &set->pool);
        definition->ruleSetData2 = nullptr;
        status = CopyPooledBlock(set, *reference, &definition->ruleSetData2, status);
        // Nothing old has been freed yet, so dropping the new node leaves the set with the
        // definitions it had before the put.
        if (status != 0) {
            DisposeDefinitionNode(set, made);
            return status;
        }
    }

    // The caller may have edited names in place, leaving gaps or a wrong order. Inserting them
    // afresh from the record restores a packed, sorted table: "Price", an empty slot and "Art"
    // become "Art", "Price".
    std::memset(definition->fieldNames, 0, sizeof definition->fieldNames);
    for (const fieldNameEntry& entry : record->fieldNames) {
        if (entry.name[0] != 0)
            InsertFieldNameEntry(definition->fieldNames, entry.column, entry.name);
    }

    // The old definitions are freed last. Until here a failure could still fall back on them, and
    // record->signature of a fetched copy may point into one of them.
    if (oldNode != nullptr)
        DisposeDefinitionNode(set, oldNode);
    // When both names lead to the same node, it has just been freed above; the comparison prevents
    // a second disposal.
    if (rename && sourceNode != nullptr && sourceNode != oldNode)
        DisposeDefinitionNode(set, sourceNode);
    return 0;
}

int16 DeleteRecordDefinition(rdsRec* set, ConstStringPtr name, int16 status)
{
    if (status != 0)
        return status;
    if (set == nullptr || IsEmptyName(name))
        return 0;
    ddfNode* node = nullptr;
    FindDefinitionNode(set->definitions, name, &node, 0);
    // A name that is not in the set ends here with 0, without the check for the default
    // definition.
    if (node == nullptr)
        return 0;
    DisposeDefinitionNode(set, node);
    return EnsureDefaultDefinition(set, status);
}

// ---- Sub-records ------------------------------------------------------------------

int16 EditSearchCriteria(rdsRec* set, ddfRec* definition, searchCriteriaEditRec* edit, int16 status)
{
    // Only the record type and its line-break check differ among these three; EditRecord does the
    // work.
    return EditRecord<searchCriteriaRec>(set, definition, edit, SearchCriteriaHasLineBreak, status);
}

int16 EditExtractionRecord(rdsRec* set, ddfRec* definition, extractionEditRec* edit, int16 status)
{
    return EditRecord<extractionRec>(set, definition, edit, ExtractionHasLineBreak, status);
}

int16 EditStyleRecord(rdsRec* set, ddfRec* definition, styleEditRec* edit, int16 status)
{
    return EditRecord<styleRec>(set, definition, edit, StyleHasLineBreak, status);
}

int16 PutSearchCriteria(rdsRec* set, ddfRec* definition, ConstStringPtr name, const searchCriteriaRec* record,
                        int16 status)
{
    // The null test protects the check, which reads the record at once. A null record then counts
    // as having no break, and PutRecord answers 0 for it without a change.
    return PutRecord(set, definition, name, record, record != nullptr && SearchCriteriaHasLineBreak(record), status);
}

int16 PutExtractionRecord(rdsRec* set, ddfRec* definition, ConstStringPtr name, const extractionRec* record,
                          int16 status)
{
    return PutRecord(set, definition, name, record, record != nullptr && ExtractionHasLineBreak(record), status);
}

int16 PutStyleRecord(rdsRec* set, ddfRec* definition, ConstStringPtr name, const styleRec* record, int16 status)
{
    return PutRecord(set, definition, name, record, record != nullptr && StyleHasLineBreak(record), status);
}

int16 DeleteSearchCriteria(rdsRec* set, ddfRec* definition, searchCriteriaEditRec* edit, int16 status)
{
    // Callable directly as well as through EditSearchCriteria; on this path the request's kind is
    // not looked at and its result is not set.
    return DeleteRecord<searchCriteriaRec>(set, definition, edit, status);
}

int16 DeleteExtractionRecord(rdsRec* set, ddfRec* definition, extractionEditRec* edit, int16 status)
{
    return DeleteRecord<extractionRec>(set, definition, edit, status);
}

int16 DeleteStyleRecord(rdsRec* set, ddfRec* definition, styleEditRec* edit, int16 status)
{
    return DeleteRecord<styleRec>(set, definition, edit, status);
}
