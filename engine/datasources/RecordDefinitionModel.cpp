// Record definitions in memory (see RecordDefinitionModel.h): sets and their
// sorted lists, definitions with their defaults, sub-records and look-ups.
#include "engine/datasources/RecordDefinitionModel.h"

#include <cstring>

#include "common/StringHelpers.h"
#include "platform/mac/MacMemory.h"

namespace {

bool IsEmptyName(ConstStringPtr name) { return name == nullptr || name[0] == 0; }

// Byte-wise order of two names as zero-terminated texts.
bool NameSortsAfter(ConstStringPtr existing, ConstStringPtr added) { return PStrCompare(existing, added) > 0; }

// bufferSize covers the whole destination with its length byte, so callers pass sizeof(Str31). A
// null source gives an empty name.
void CopyName(StringPtr destination, ConstStringPtr source, int32 bufferSize)
{
    if (source == nullptr) {
        destination[0] = 0;
        return;
    }
    PStrCopyMax(destination, source, bufferSize);
}

// Sorted insertion into a circular list of nodes that have next, previous
// and a name reachable through nameOf.
template <typename T, typename NameOf>
void InsertSorted(T** head, T* element, NameOf nameOf)
{
    // A lone element is its own neighbour on both sides. The ring therefore has no null links, and
    // walks end when they are back at the head.
    if (*head == nullptr) {
        element->next = element;
        element->previous = element;
        *head = element;
        return;
    }
    T* before = *head;
    // Tells apart the two ways in which `before` can be the head: the new element sorts before
    // everything, or the walk went all the way round. Both link it in front of the head, but only
    // the first makes it the new head.
    bool atEnd = true;
    do {
        // The test is strict, so an element goes behind those with an equal name. In the ring A,
        // C, adding B stops at C; adding D comes round to A and is linked as the last element.
        if (NameSortsAfter(nameOf(before), nameOf(element))) {
            atEnd = false;
            break;
        }
        before = before->next;
    } while (before != *head);
    // Walking back to the head means the element goes last, before the head.
    element->next = before;
    // The order matters: before->previous is read twice to reach the old neighbour and may be
    // overwritten only after that.
    element->previous = before->previous;
    before->previous->next = element;
    before->previous = element;
    if (!atEnd && before == *head)
        *head = element;
}

// The element must be a member of this list. A lone element empties the list, and removing the
// head passes that role to its successor.
template <typename T>
void Unlink(T** head, T* element)
{
    if (element->next == element) {
        *head = nullptr;
    } else {
        element->previous->next = element->next;
        element->next->previous = element->previous;
        if (*head == element)
            *head = element->next;
    }
    // Null links mark the element as not linked; the dispose functions test next for this before
    // they unlink.
    element->next = element->previous = nullptr;
}

// Sorted insertion into a null-terminated table of record pointers whose
// records start with their Str31 name.
template <typename R>
void InsertRecordSorted(R** table, int32 capacity, R* record)
{
    int32 used = 0;
    while (used < capacity && table[used] != nullptr)
        ++used;
    // A full table is left unchanged and the caller is not told. The record then stays in the
    // set's pool without being reachable from the definition.
    if (used >= capacity)
        return;
    int32 place = 0;
    while (place < used && !NameSortsAfter(table[place]->name, record->name))
        ++place;
    // Shifts from the end downwards so that no pointer is overwritten before it has moved. For [A,
    // C, null] and B, C goes to slot 2 and B to slot 1.
    for (int32 i = used; i > place; --i)
        table[i] = table[i - 1];
    table[place] = record;
}

// Counts up to the first null slot, which is the number of records as long as the table has no
// gaps.
template <typename R>
int32 CountRecords(R* const* table, int32 capacity)
{
    int32 used = 0;
    while (used < capacity && table[used] != nullptr)
        ++used;
    return used;
}

template <typename R>
R* FindRecordByName(R* const* table, int32 capacity, ConstStringPtr name)
{
    if (IsEmptyName(name))
        return nullptr;
    // The names are sorted byte-wise but matched without regard to case, so the order cannot be
    // used to shorten the search; the first match wins.
    for (int32 i = 0; i < capacity && table[i] != nullptr; ++i) {
        if (PStrEqualNoCase(table[i]->name, name) == 0)
            return table[i];
    }
    return nullptr;
}

template <typename R>
R* RecordAt(R* const* table, int32 capacity, int32 index)
{
    // The range check is against the capacity, not the number in use. An index between the two
    // answers null because unused slots hold null.
    if (index < 0 || index >= capacity)
        return nullptr;
    return table[index];
}

// Compares addresses, not names, so a copy of a record is not found even if its name is the same.
template <typename R>
int32 IndexOfRecord(R* const* table, int32 capacity, const R* record)
{
    if (record == nullptr)
        return -1;
    for (int32 i = 0; i < capacity && table[i] != nullptr; ++i) {
        if (table[i] == record)
            return i;
    }
    return -1;
}

// The sub-record look-ups of a definition, one table each. The answer is
// cleared first, and the table is read only while the chain is clean.
template <typename R, int32 N>
int16 FindSubRecord(ddfRec* definition, R* (ddfRec::*table)[N], ConstStringPtr name, R** out, int16 status)
{
    // The pointer to member carries the array length, so N is always the capacity of the table
    // passed and cannot be given wrongly.
    if (out != nullptr)
        *out = nullptr;
    // A missing definition is not an error: the status passes through and the cleared answer tells
    // the caller that nothing was found.
    if (status != 0 || out == nullptr || definition == nullptr)
        return status;
    *out = FindRecordByName(definition->*table, N, name);
    return status;
}

template <typename R, int32 N>
int16 GetSubRecord(ddfRec* definition, R* (ddfRec::*table)[N], int32 index, R** out, int16 status)
{
    if (out != nullptr)
        *out = nullptr;
    if (status != 0 || out == nullptr || definition == nullptr)
        return status;
    *out = RecordAt(definition->*table, N, index);
    return status;
}

template <typename R, int32 N>
int16 GetSubRecordIndex(ddfRec* definition, R* (ddfRec::*table)[N], const R* record, int32* index, int16 status)
{
    if (index != nullptr)
        *index = -1;
    if (status != 0 || index == nullptr || definition == nullptr)
        return status;
    *index = IndexOfRecord(definition->*table, N, record);
    return status;
}

template <typename R>
void DisposeRecords(rdsRec* set, R** table, int32 capacity)
{
    // Covers the whole capacity instead of stopping at the first null, so records behind a gap
    // would be freed too. Each slot is cleared so that it does not keep a freed pointer.
    for (int32 i = 0; i < capacity; ++i) {
        if (table[i] != nullptr)
            PtrPoolDispose(reinterpret_cast<Ptr>(table[i]), &set->pool);
        table[i] = nullptr;
    }
}

// A new definition node and record from the pool, defaults set, not linked.
int16 AllocateDefinition(rdsRec* set, ConstStringPtr name, ddfNode** outNode, int16 status)
{
    *outNode = nullptr;
    auto* node = reinterpret_cast<ddfNode*>(PtrPoolNew(sizeof(ddfNode), &set->pool));
    if (node == nullptr)
        return kRdsNoMemoryForDefinition;
    auto* definition = reinterpret_cast<ddfRec*>(PtrPoolNew(sizeof(ddfRec), &set->pool));
    if (definition == nullptr) {
        // The node is not linked anywhere yet, so it has to be given back here when its record
        // cannot be had.
        PtrPoolDispose(reinterpret_cast<Ptr>(node), &set->pool);
        return kRdsNoMemoryForDefinition;
    }
    // The defaults wipe the whole record, so they must come before the name is copied in.
    SetDefinitionDefaults(definition);
    CopyName(definition->name, name, sizeof(Str31));
    node->definition = definition;
    // The node's name points into the record instead of being a copy. Whoever overwrites the
    // record's name changes the list's sort key as well, which is why the flat copies save and
    // restore it.
    node->name = definition->name;
    *outNode = node;
    return status;
}

void LinkDefinition(rdsRec* set, ddfNode* node)
{
    InsertSorted(&set->definitions, node, [](const ddfNode* n) { return n->name; });
}

}   // namespace

// ---- Sets -----------------------------------------------------------------------

int16 NewDefinitionSet(ConstStringPtr name, rdsRec** list, rdsRec** out, int16 status)
{
    if (out != nullptr)
        *out = nullptr;
    if (status != 0)
        return status;
    // The cleared block gives the set an empty pool, no definitions and a null name, which
    // SetPooledPString and the list functions rely on.
    auto* set = reinterpret_cast<rdsRec*>(NewPtrClear(sizeof(rdsRec)));
    if (set == nullptr)
        return kRdsNoMemoryForSet;
    // Any failure to store the name is reported as a lack of memory for the set, not with the
    // signature code that SetPooledPString answers.
    if (SetPooledPString(set, &set->name, name, 0) != 0) {
        PtrPoolDisposeAll(&set->pool);
        DisposePtr(reinterpret_cast<Ptr>(set));
        return kRdsNoMemoryForSet;
    }
    // The name must already be set, since it decides the place in the list. Without a list the set
    // forms a ring of its own.
    if (list != nullptr)
        InsertSorted(list, set, [](const rdsRec* s) { return static_cast<ConstStringPtr>(s->name); });
    else
        set->next = set->previous = set;
    if (out != nullptr)
        *out = set;
    return 0;
}

void DisposeDefinitionSet(rdsRec* set, rdsRec** list)
{
    if (set == nullptr)
        return;
    // Unlinking a lone element sets the list head to null. For a set that was made without a list,
    // this would lose every set in the list passed here, hence the comparison with the head.
    if (list != nullptr && set->next != nullptr) {
        // A set alone in its ring may still not be the list's (made without one).
        if (set->next != set || *list == set)
            Unlink(list, set);
    }
    // Definitions, sub-records and texts all come from the pool and go with it in one step. The
    // pool is a member of the set, so the set's own block must be freed last.
    PtrPoolDisposeAll(&set->pool);
    DisposePtr(reinterpret_cast<Ptr>(set));
}

void DisposeAllDefinitionSets(rdsRec** list)
{
    if (list == nullptr)
        return;
    // Each pass unlinks the head, which moves *list to the next set or to null, so the loop ends.
    while (*list != nullptr)
        DisposeDefinitionSet(*list, list);
}

// ---- Definitions ----------------------------------------------------------------

void SetDefinitionDefaults(ddfRec* definition)
{
    // Meant for a fresh record: block pointers already stored in it would be overwritten with null
    // and not freed.
    std::memset(definition, 0, sizeof(ddfRec));
    CStrToPStr(definition->httpDataSourceName, "URL");
    definition->useKeyfieldCase = 1;
    CStrToPStr(definition->fDelimiter, ",");
    definition->useTextQualifier = 1;
    CStrToPStr(definition->textQualifier, "\"");
}

// Makes a definition with defaults and an empty rule block, but without a signature or
// sub-records. It is linked and handed out before the rule block is allocated, so when that fails
// the caller gets an error while the definition is already in the set.
int16 NewRecordDefinition(rdsRec* set, ConstStringPtr name, ddfRec** out, int16 status)
{
    if (out != nullptr)
        *out = nullptr;
    if (status != 0)
        return status;
    if (set == nullptr)
        return 0;
    ddfNode* node = nullptr;
    status = AllocateDefinition(set, name, &node, status);
    if (status != 0)
        return status;
    LinkDefinition(set, node);
    if (out != nullptr)
        *out = node->definition;
    // A block of zero bytes stands for an empty rule library; a null pointer after this call means
    // that memory ran out.
    node->definition->ruleSetData2 = PtrPoolNew(0, &set->pool);
    if (node->definition->ruleSetData2 == nullptr)
        return kRdsNoMemoryForRuleSet;
    return 0;
}

int16 NewDefinitionWithParts(rdsRec* set, ConstStringPtr name, ConstStringPtr signature,
                             ConstStringPtr searchCriteriaName, ConstStringPtr firstExtractionName,
                             ConstStringPtr secondExtractionName, ConstStringPtr styleName, ddfNode** out,
                             int16 status)
{
    // On a later failure *out still holds the unfinished node, so that the caller can remove it
    // with DisposeDefinitionNode, as PutDefinitionFromCopy does.
    if (out != nullptr)
        *out = nullptr;
    if (status != 0)
        return status;
    if (set == nullptr)
        return 0;
    ddfNode* node = nullptr;
    status = AllocateDefinition(set, name, &node, status);
    if (status != 0)
        return status;
    ddfRec* definition = node->definition;
    // Linked first, so that whatever a later failure leaves is still owned
    // by the set's list as well as by its pool.
    LinkDefinition(set, node);
    if (out != nullptr)
        *out = node;
    definition->ruleSetData2 = PtrPoolNew(0, &set->pool);
    if (definition->ruleSetData2 == nullptr)
        return kRdsNoMemoryForRuleSet;
    // A null signature is stored as an empty string, so the pointer is not null once this
    // succeeds.
    status = SetPooledPString(set, &definition->signature, signature, status);

    // An empty or null part name leaves that part out. CopyDefinitionAs passes null for all of
    // them to get a definition without sub-records.
    if (status == 0 && !IsEmptyName(searchCriteriaName)) {
        searchCriteriaRec* criteria = nullptr;
        status = NewSearchCriteriaRecord(set, &criteria, status);
        if (criteria != nullptr) {
            // The name goes in before the insertion, because it determines the record's place in
            // the table.
            CopyName(criteria->name, searchCriteriaName, sizeof(Str31));
            InsertSearchCriteria(definition, criteria);
        }
    }
    const ConstStringPtr extractionNames[2] = {firstExtractionName, secondExtractionName};
    // The position of the name also gives the type: the first extraction record gets type 0, the
    // second type 1. After an error the remaining rounds do nothing.
    for (int16 kind = 0; kind < 2; ++kind) {
        if (status != 0 || IsEmptyName(extractionNames[kind]))
            continue;
        extractionRec* extraction = nullptr;
        status = NewExtractionRecord(set, &extraction, status);
        if (extraction != nullptr) {
            CopyName(extraction->name, extractionNames[kind], sizeof(Str31));
            extraction->type = kind;
            InsertExtractionRecord(definition, extraction);
        }
    }
    if (status == 0 && !IsEmptyName(styleName)) {
        styleRec* style = nullptr;
        status = NewStyleRecord(set, &style, status);
        if (style != nullptr) {
            CopyName(style->name, styleName, sizeof(Str31));
            style->checkPrice = 1;
            InsertStyleRecord(definition, style);
        }
    }
    return status;
}

// Makes a new definition under the given name and signature, then copies everything else from the
// source, with its own copies of the records and blocks. The new definition is linked from the
// start and may have the same name as the source for a while; a caller that replaces a definition
// disposes of the old one afterwards.
int16 CopyDefinitionAs(rdsRec* set, const ddfNode* source, ConstStringPtr name, ConstStringPtr signature,
                       ddfNode** out, int16 status)
{
    if (out != nullptr)
        *out = nullptr;
    if (status != 0)
        return status;
    if (set == nullptr || source == nullptr || source->definition == nullptr)
        return 0;
    ddfNode* node = nullptr;
    status = NewDefinitionWithParts(set, name, signature, nullptr, nullptr, nullptr, nullptr, &node, status);
    // Set before the status is tested, so that the caller can also reach a half-made copy and
    // dispose of it.
    if (out != nullptr)
        *out = node;
    if (status != 0)
        return status;
    const ddfRec* from = source->definition;
    ddfRec* to = node->definition;

    // The flat part, keeping the copy's own name, signature and blocks.
    Str31 keptName;
    PStrCopy(keptName, to->name);
    StringPtr keptSignature = to->signature;
    Ptr keptBlock = to->ruleSetData2;
    // The size is that of the base part, so the sub-record tables of the copy stay empty. Copying
    // their pointers would make two definitions own the same records.
    std::memcpy(static_cast<ddfFlatRec*>(to), static_cast<const ddfFlatRec*>(from), sizeof(ddfFlatRec));
    PStrCopy(to->name, keptName);
    to->signature = keptSignature;
    to->ruleSetData2 = keptBlock;

    // NewDefinitionWithParts has put an empty block here. It is freed first, as CopyPooledBlock
    // overwrites the pointer without disposing of what it refers to.
    PtrPoolDispose(to->ruleSetData2, &set->pool);
    to->ruleSetData2 = nullptr;
    status = CopyPooledBlock(set, from->ruleSetData2, &to->ruleSetData2, status);
    if (status != 0)
        return status;

    // Records keep the slot they have in the source. Its table is already sorted, so no insertion
    // by name is needed. The loop ends at the first null slot or at the first failure.
    for (int32 i = 0; status == 0 && i < kMaxSearchCriteria && from->searchCriteria[i] != nullptr; ++i) {
        searchCriteriaRec* criteria = nullptr;
        status = NewSearchCriteriaRecord(set, &criteria, status);
        if (criteria != nullptr) {
            *criteria = *from->searchCriteria[i];
            to->searchCriteria[i] = criteria;
        }
    }
    for (int32 i = 0; status == 0 && i < kMaxExtractionRecords && from->extractionRecords[i] != nullptr; ++i) {
        extractionRec* extraction = nullptr;
        status = NewExtractionRecord(set, &extraction, status);
        if (extraction != nullptr) {
            *extraction = *from->extractionRecords[i];
            to->extractionRecords[i] = extraction;
        }
    }
    // The assignment replaces the currency defaults that NewStyleRecord has set with the source's
    // values.
    for (int32 i = 0; status == 0 && i < kMaxStyleRecords && from->styleRecords[i] != nullptr; ++i) {
        styleRec* style = nullptr;
        status = NewStyleRecord(set, &style, status);
        if (style != nullptr) {
            *style = *from->styleRecords[i];
            to->styleRecords[i] = style;
        }
    }
    // An error from one of the loops passes straight through, because CopyPooledBlock does nothing
    // when the status is not 0.
    return CopyPooledBlock(set, from->ruleSetData, &to->ruleSetData, status);
}

// Gives back one definition with all it owns to the pool while the set lives on. A null node is
// accepted, so callers may pass the result of a failed creation.
void DisposeDefinitionNode(rdsRec* set, ddfNode* node)
{
    if (set == nullptr || node == nullptr)
        return;
    ddfRec* definition = node->definition;
    if (definition != nullptr) {
        // What the record points to goes before the record itself, since the pointers can no
        // longer be read once it is freed.
        DisposeRecords(set, definition->searchCriteria, kMaxSearchCriteria);
        DisposeRecords(set, definition->extractionRecords, kMaxExtractionRecords);
        DisposeRecords(set, definition->styleRecords, kMaxStyleRecords);
        PtrPoolDispose(definition->ruleSetData2, &set->pool);
        PtrPoolDispose(definition->ruleSetData, &set->pool);
        PtrPoolDispose(reinterpret_cast<Ptr>(definition->signature), &set->pool);
        PtrPoolDispose(reinterpret_cast<Ptr>(definition), &set->pool);
    }
    // Unlink reads only the node's links, so it works although the record holding the node's name
    // is already gone. A null next means that the node is in no list.
    if (node->next != nullptr)
        Unlink(&set->definitions, node);
    PtrPoolDispose(reinterpret_cast<Ptr>(node), &set->pool);
}

int16 SetPooledPString(rdsRec* set, StringPtr* text, ConstStringPtr value, int16 status)
{
    if (status != 0)
        return status;
    uint8 length = value != nullptr ? value[0] : 0;
    // One byte more for the length: a text of 255 characters needs 256 bytes.
    auto copy = reinterpret_cast<StringPtr>(PtrPoolNew(int32(length) + 1, &set->pool));
    if (copy == nullptr)
        return kRdsNoMemoryForSignature;
    copy[0] = length;
    if (length > 0)
        std::memcpy(copy + 1, value + 1, length);
    // The old text is freed only after the new one is complete. A failed allocation therefore
    // leaves it in place, and value may even be the same text as *text.
    PtrPoolDispose(reinterpret_cast<Ptr>(*text), &set->pool);
    *text = copy;
    return 0;
}

// Copies a block into the set's pool, taking the length from GetPtrSize, so the source must be the
// start of an allocated block. A null source gives a null copy, while an empty block gives an
// empty block. What *copy held before is not freed, and an incoming error leaves it untouched.
int16 CopyPooledBlock(rdsRec* set, Ptr block, Ptr* copy, int16 status)
{
    if (status != 0)
        return status;
    *copy = nullptr;
    if (block == nullptr)
        return 0;
    int32 size = int32(GetPtrSize(block));
    Ptr fresh = PtrPoolNew(size, &set->pool);
    if (fresh == nullptr)
        return kRdsNoMemoryForRuleSet;
    if (size > 0)
        std::memcpy(fresh, block, size_t(size));
    *copy = fresh;
    return 0;
}

// The record is neither named nor entered in a table; the caller does both. Unlike the look-ups,
// this needs a non-null out. The extraction and style versions below work the same way.
int16 NewSearchCriteriaRecord(rdsRec* set, searchCriteriaRec** out, int16 status)
{
    *out = nullptr;
    if (status != 0)
        return status;
    *out = reinterpret_cast<searchCriteriaRec*>(PtrPoolNew(sizeof(searchCriteriaRec), &set->pool));
    return *out != nullptr ? 0 : kRdsNoMemoryForSearchCriteria;
}

int16 NewExtractionRecord(rdsRec* set, extractionRec** out, int16 status)
{
    *out = nullptr;
    if (status != 0)
        return status;
    *out = reinterpret_cast<extractionRec*>(PtrPoolNew(sizeof(extractionRec), &set->pool));
    return *out != nullptr ? 0 : kRdsNoMemoryForExtraction;
}

int16 NewStyleRecord(rdsRec* set, styleRec** out, int16 status)
{
    *out = nullptr;
    if (status != 0)
        return status;
    *out = reinterpret_cast<styleRec*>(PtrPoolNew(sizeof(styleRec), &set->pool));
    if (*out == nullptr)
        return kRdsNoMemoryForStyle;
    // These defaults last only if the caller fills in single fields; assigning a whole record
    // replaces them.
    SetStyleCurrencyDefaults(*out);
    return 0;
}

void SetStyleCurrencyDefaults(styleRec* style)
{
    for (priceSlotRec& slot : style->slots) {
        slot.currency.sizeSymbol = 1;
        slot.currency.sizeSymbolValue1 = 65536;   // 1.0 in 16.16 fixed point
        slot.currency.sizeSymbolValue2 = 0;
    }
}

// ---- Sorted tables --------------------------------------------------------------

int32 CountFieldNames(const fieldNameEntry* table)
{
    int32 used = 0;
    // The first empty name ends the table, so an entry behind a gap would not be counted.
    // Insertion keeps the table packed for this reason.
    while (used < kMaxFieldNames && table[used].name[0] != 0)
        ++used;
    return used;
}

void InsertFieldNameEntry(fieldNameEntry* table, int16 column, ConstStringPtr name)
{
    if (IsEmptyName(name))
        return;
    int32 used = CountFieldNames(table);
    // A full table drops the new entry without a report.
    if (used >= kMaxFieldNames)
        return;
    int32 place = 0;
    // Entries are held by value and sorted by name, not by column. A name equal to an existing one
    // is kept as a further entry behind it.
    while (place < used && !NameSortsAfter(table[place].name, name))
        ++place;
    for (int32 i = used; i > place; --i)
        table[i] = table[i - 1];
    table[place].column = column;
    CopyName(table[place].name, name, sizeof(Str31));
}

void InsertSearchCriteria(ddfRec* definition, searchCriteriaRec* record)
{
    // Here and in the next two functions the record's name must be set beforehand, and a full
    // table leaves the record out.
    InsertRecordSorted(definition->searchCriteria, kMaxSearchCriteria, record);
}

void InsertExtractionRecord(ddfRec* definition, extractionRec* record)
{
    InsertRecordSorted(definition->extractionRecords, kMaxExtractionRecords, record);
}

void InsertStyleRecord(ddfRec* definition, styleRec* record)
{
    InsertRecordSorted(definition->styleRecords, kMaxStyleRecords, record);
}

int32 CountSearchCriteria(const ddfRec* definition)
{
    return CountRecords(definition->searchCriteria, kMaxSearchCriteria);
}

int32 CountExtractionRecords(const ddfRec* definition)
{
    return CountRecords(definition->extractionRecords, kMaxExtractionRecords);
}

int32 CountStyleRecords(const ddfRec* definition) { return CountRecords(definition->styleRecords, kMaxStyleRecords); }

// ---- Look-ups -------------------------------------------------------------------

int16 FindDefinitionNode(ddfNode* head, ConstStringPtr name, ddfNode** out, int16 status)
{
    if (out != nullptr)
        *out = nullptr;
    // An empty list or name counts as not found and does not change the status.
    if (status != 0 || out == nullptr || head == nullptr || IsEmptyName(name))
        return status;
    ddfNode* node = head;
    // The head is also the end mark, so it has to be visited before it is tested. If several
    // definitions share the name, the first from the head is the answer.
    do {
        if (PStrEqualNoCase(node->name, name) == 0) {
            *out = node;
            break;
        }
        node = node->next;
    } while (node != head);
    return status;
}

int16 FindDefinitionInList(ddfNode* head, ConstStringPtr name, ddfRec** out, int16 status)
{
    if (out != nullptr)
        *out = nullptr;
    if (status != 0 || out == nullptr)
        return status;
    ddfNode* node = nullptr;
    FindDefinitionNode(head, name, &node, status);
    if (node != nullptr)
        *out = node->definition;
    return status;
}

int32 CountDefinitionsNamed(ddfNode* head, ConstStringPtr name)
{
    if (head == nullptr || IsEmptyName(name))
        return 0;
    int32 count = 0;
    ddfNode* node = head;
    do {
        // Ignores case like the look-up, so "Main" and "MAIN" count as two definitions of one
        // name.
        count += PStrEqualNoCase(node->name, name) == 0 ? 1 : 0;
        node = node->next;
    } while (node != head);
    return count;
}

int16 GetDefinitionInList(ddfNode* head, int32 position, ddfRec** out, int16 status)
{
    if (out != nullptr)
        *out = nullptr;
    if (status != 0 || out == nullptr || head == nullptr)
        return status;
    ddfNode* node = head;
    // Position 0 is the head. In a list of three, position 2 takes two steps to the last node,
    // while position 3 arrives back at the head on its third step and leaves the answer null.
    for (int32 i = 0; i < position; ++i) {
        node = node->next;
        if (node == head)
            return status;
    }
    *out = node->definition;
    return status;
}

// The reverse of GetDefinitionInList. It compares addresses, so definitions with equal names are
// told apart; -1 means that the record is not in this list.
int16 GetDefinitionIndexInList(ddfNode* head, const ddfRec* definition, int32* position, int16 status)
{
    if (position != nullptr)
        *position = -1;
    if (status != 0 || position == nullptr || head == nullptr || definition == nullptr)
        return status;
    ddfNode* node = head;
    int32 i = 0;
    do {
        if (node->definition == definition) {
            *position = i;
            break;
        }
        node = node->next;
        ++i;
    } while (node != head);
    return status;
}

// Leads from a record back to its node, which is what DisposeDefinitionNode needs. It goes by
// address because names may occur more than once.
ddfNode* FindNodeOfDefinition(ddfNode* head, const ddfRec* definition)
{
    if (head == nullptr || definition == nullptr)
        return nullptr;
    ddfNode* node = head;
    do {
        if (node->definition == definition)
            return node;
        node = node->next;
    } while (node != head);
    return nullptr;
}

int16 FindSearchCriteria(ddfRec* definition, ConstStringPtr name, searchCriteriaRec** out, int16* named,
                         int16 status)
{
    // Set whatever the status or the result of the search, so that a caller can tell "no name
    // given" from "name given but not found".
    if (named != nullptr)
        *named = IsEmptyName(name) ? 0 : 1;
    return FindSubRecord(definition, &ddfRec::searchCriteria, name, out, status);
}

int16 GetSearchCriteria(ddfRec* definition, int32 index, searchCriteriaRec** out, int16 status)
{
    // The index counts in name order, so it can change with each put or delete. An index outside
    // the table or on an unused slot gives null, with the status unchanged.
    return GetSubRecord(definition, &ddfRec::searchCriteria, index, out, status);
}

int16 GetSearchCriteriaIndex(ddfRec* definition, const searchCriteriaRec* record, int32* index, int16 status)
{
    return GetSubRecordIndex(definition, &ddfRec::searchCriteria, record, index, status);
}

int16 FindExtractionRecord(ddfRec* definition, ConstStringPtr name, extractionRec** out, int16 status)
{
    return FindSubRecord(definition, &ddfRec::extractionRecords, name, out, status);
}

int16 GetExtractionRecord(ddfRec* definition, int32 index, extractionRec** out, int16 status)
{
    return GetSubRecord(definition, &ddfRec::extractionRecords, index, out, status);
}

int16 GetExtractionRecordIndex(ddfRec* definition, const extractionRec* record, int32* index, int16 status)
{
    // Takes the address of the record held in the table; for a copy obtained by a fetch the index
    // is -1.
    return GetSubRecordIndex(definition, &ddfRec::extractionRecords, record, index, status);
}

int16 FindStyleRecord(ddfRec* definition, ConstStringPtr name, styleRec** out, int16 status)
{
    return FindSubRecord(definition, &ddfRec::styleRecords, name, out, status);
}

int16 GetStyleRecord(ddfRec* definition, int32 index, styleRec** out, int16 status)
{
    return GetSubRecord(definition, &ddfRec::styleRecords, index, out, status);
}
