// Sets, definitions, sorted lists and tables, look-ups and copies.
#include "engine/datasources/tests/RecordDefinitionsTestSupport.h"

namespace rds_test {
namespace {

// Checks the structures below the edits: sets in a sorted list, definitions in a circular list
// within a set, and the sorted tables of parts inside a definition. NewSet makes a set in the
// fixture's list, and the tests fill it through the creating and inserting calls, then read it
// back by name or position. The later tests cover copying, disposal and running out of memory,
// where the order in which blocks are allocated decides which status is expected.
class RecordDefinitionModelTest : public RdsTest {
protected:
    rdsRec* NewSet(const std::string& name = "Set")
    {
        rdsRec* set = nullptr;
        // This has to be EXPECT, because ASSERT works only in functions that return void.
        EXPECT_EQ(NewDefinitionSet(P(name), &list, &set, 0), 0);
        return set;
    }
    static std::string Names(const rdsRec* set)
    {
        std::string names;
        if (set->definitions == nullptr)
            return names;
        // The list is circular and has no null at its end, so the walk stops when it is back at
        // the first node. An empty set has a null head, which must be ruled out before the loop
        // reads it.
        const ddfNode* node = set->definitions;
        do {
            names += S(node->name) + ",";
            node = node->next;
        } while (node != set->definitions);
        return names;
    }
};

TEST_F(RecordDefinitionModelTest, IndexHeaderImageKeepsItsLayout)
{
    // The tables follow the flat part at the offsets index headers store.
    ddfRec d{};
    auto offset = [&](const void* field) { return reinterpret_cast<const char*>(field) - reinterpret_cast<const char*>(&d); };
    // The gaps between the offsets are the table sizes: with 8-byte pointers, 4000 bytes hold 500
    // search criteria, 12000 hold 1500 extraction records and 800 hold 100 style records. A field
    // added before the tables, or a changed limit, moves these numbers and breaks the match with
    // stored headers.
    EXPECT_EQ(offset(&d.searchCriteria), 57968);
    EXPECT_EQ(offset(&d.extractionRecords), 61968);
    EXPECT_EQ(offset(&d.styleRecords), 73968);
    EXPECT_EQ(offset(&d.ruleSetData), 74768);
}

TEST_F(RecordDefinitionModelTest, DefinitionsAreListedByByteOrderAndFoundIgnoringCase)
{
    rdsRec* set = NewSet();
    for (const char* name : {"b", "a", "B"})
        ASSERT_EQ(NewRecordDefinition(set, P(name), nullptr, 0), 0);
    EXPECT_EQ(Names(set), "B,a,b,");   // upper case sorts before lower case

    ddfRec* found = nullptr;
    FindDefinitionInList(set->definitions, P("b"), &found, 0);
    ASSERT_NE(found, nullptr);
    // The first match in list order wins, even though an exact "b" stands further down.
    EXPECT_EQ(S(found->name), "B");
    FindDefinitionInList(set->definitions, P(""), &found, 0);
    // An empty name finds nothing and clears the earlier answer.
    EXPECT_EQ(found, nullptr);

    // Equal names keep their order of arrival.
    ddfRec* second = nullptr;
    ASSERT_EQ(NewRecordDefinition(set, P("a"), &second, 0), 0);
    int32 position = 0;
    GetDefinitionIndexInList(set->definitions, second, &position, 0);
    // The list is now B, a, a, b and positions count from 0, so the newer "a" is at 2.
    EXPECT_EQ(position, 2);
}

TEST_F(RecordDefinitionModelTest, PositionsOutsideTheListAndTables)
{
    rdsRec* set = NewSet();
    for (const char* name : {"x", "y", "z"})
        ASSERT_EQ(NewRecordDefinition(set, P(name), nullptr, 0), 0);
    ddfRec* d = nullptr;
    GetDefinitionInList(set->definitions, 5, &d, 0);
    EXPECT_EQ(d, nullptr);
    // For the definition list a negative position gives the first entry, unlike the extraction
    // table below, where it gives null.
    GetDefinitionInList(set->definitions, -1, &d, 0);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(S(d->name), "x");
    // Starts at 7 so that the -1 has to be written by the call.
    int32 position = 7;
    ddfRec stranger{};
    GetDefinitionIndexInList(set->definitions, &stranger, &position, 0);
    EXPECT_EQ(position, -1);

    extractionRec* e = reinterpret_cast<extractionRec*>(1);
    GetExtractionRecord(d, -1, &e, 0);
    EXPECT_EQ(e, nullptr);
    // The table holds 1500 entries, so 1499 is the last valid position.
    GetExtractionRecord(d, 1500, &e, 0);
    EXPECT_EQ(e, nullptr);
}

TEST_F(RecordDefinitionModelTest, NewDefinitionHasTheDefaults)
{
    rdsRec* set = NewSet();
    ddfRec* d = nullptr;
    ASSERT_EQ(NewRecordDefinition(set, P("New"), &d, 0), 0);
    EXPECT_EQ(S(d->fDelimiter), ",");
    EXPECT_EQ(S(d->textQualifier), "\"");
    EXPECT_EQ(d->useTextQualifier, 1);
    EXPECT_EQ(d->useKeyfieldCase, 1);
    EXPECT_EQ(S(d->httpDataSourceName), "URL");
    // The two library fields start differently: this one is an empty block, so its size can be
    // asked for at once, while ruleSetData is null.
    ASSERT_NE(d->ruleSetData2, nullptr);
    EXPECT_EQ(GetPtrSize(d->ruleSetData2), 0);
    EXPECT_EQ(d->ruleSetData, nullptr);
    EXPECT_EQ(d->signature, nullptr);
}

TEST_F(RecordDefinitionModelTest, DefinitionWithPartsHoldsOneOfEachNamedPart)
{
    rdsRec* set = NewSet();
    ddfNode* node = nullptr;
    ASSERT_EQ(NewDefinitionWithParts(set, P("D"), P("SIG"), P("S"), P("E1"), P("E2"), P("St"), &node, 0), 0);
    ddfRec* d = node->definition;
    EXPECT_EQ(S(d->signature), "SIG");
    EXPECT_EQ(CountSearchCriteria(d), 1);
    ASSERT_EQ(CountExtractionRecords(d), 2);
    // The type follows from the argument's place: the first extraction name gives 0, the second 1.
    EXPECT_EQ(d->extractionRecords[0]->type, 0);
    EXPECT_EQ(d->extractionRecords[1]->type, 1);
    EXPECT_EQ(d->extractionRecords[0]->articleImportFilter, 0);
    ASSERT_EQ(CountStyleRecords(d), 1);
    const styleRec* style = d->styleRecords[0];
    EXPECT_EQ(style->checkPrice, 1);
    for (const priceSlotRec& slot : style->slots) {
        EXPECT_EQ(slot.currency.sizeSymbol, 1);
        EXPECT_EQ(slot.currency.sizeSymbolValue1, 65536);
        EXPECT_EQ(slot.currency.sizeSymbolValue2, 0);
    }
    // Building a definition does not mark the set as changed.
    EXPECT_EQ(set->dirty, 0);

    ddfNode* bare = nullptr;
    // An empty name leaves a part out just as a null one does.
    ASSERT_EQ(NewDefinitionWithParts(set, P("Bare"), P(""), P(""), nullptr, nullptr, nullptr, &bare, 0), 0);
    EXPECT_EQ(CountSearchCriteria(bare->definition) + CountExtractionRecords(bare->definition) +
                  CountStyleRecords(bare->definition),
              0);
}

TEST_F(RecordDefinitionModelTest, FullTablesTakeNoMoreEntries)
{
    rdsRec* set = NewSet();
    ddfRec* d = nullptr;
    ASSERT_EQ(NewRecordDefinition(set, P("D"), &d, 0), 0);
    for (int i = 0; i < kMaxStyleRecords + 1; ++i) {
        styleRec* style = nullptr;
        ASSERT_EQ(NewStyleRecord(set, &style, 0), 0);
        char name[8];
        std::snprintf(name, sizeof name, "s%03d", i);
        // The name must be set before the insert, which sorts by it.
        CStrToPStr(style->name, name);
        InsertStyleRecord(d, style);
    }
    EXPECT_EQ(CountStyleRecords(d), kMaxStyleRecords);
    styleRec* style = nullptr;
    FindStyleRecord(d, P("s100"), &style, 0);
    // s100 is the 101st record. The insert returns no status, so the only sign that it was dropped
    // is that it cannot be found.
    EXPECT_EQ(style, nullptr);
    GetStyleRecord(d, 100, &style, 0);
    EXPECT_EQ(style, nullptr);
    GetStyleRecord(d, 99, &style, 0);
    ASSERT_NE(style, nullptr);
    EXPECT_EQ(S(style->name), "s099");

    for (int i = 0; i < kMaxFieldNames + 5; ++i) {
        char name[8];
        // Names are inserted in falling order, so the last five, f0004 down to f0000, meet a full
        // table. They would sort first, but a full table refuses them and does not push out a
        // larger name.
        std::snprintf(name, sizeof name, "f%04d", kMaxFieldNames + 4 - i);
        InsertFieldNameEntry(d->fieldNames, int16(i), P(name));
    }
    EXPECT_EQ(CountFieldNames(d->fieldNames), kMaxFieldNames);
    EXPECT_EQ(S(d->fieldNames[0].name), "f0005");   // the first five did not fit
}

TEST_F(RecordDefinitionModelTest, CopyIsSeparateFromItsSource)
{
    rdsRec* set = NewSet();
    ddfNode* source = nullptr;
    ASSERT_EQ(NewDefinitionWithParts(set, P("Src"), P("S1"), P("a"), P("e"), nullptr, P("st"), &source, 0), 0);
    ddfRec* s = source->definition;
    // Two more criteria give the copy a table of several entries, so that it must copy more than
    // the first.
    for (const char* name : {"b", "c"}) {
        searchCriteriaRec* c = nullptr;
        ASSERT_EQ(NewSearchCriteriaRecord(set, &c, 0), 0);
        CStrToPStr(c->name, name);
        InsertSearchCriteria(s, c);
    }
    CStrToPStr(s->keyField, "Key");
    const char rules[] = {1, 2, 3};
    // A new definition has no block here, so the test adds one to check that both libraries are
    // copied.
    s->ruleSetData = PtrPoolNew(3, &set->pool);
    std::memcpy(s->ruleSetData, rules, 3);

    ddfNode* copy = nullptr;
    ASSERT_EQ(CopyDefinitionAs(set, source, P("Dst"), P("S2"), &copy, 0), 0);
    ddfRec* c = copy->definition;
    EXPECT_EQ(S(c->name), "Dst");
    EXPECT_EQ(S(c->signature), "S2");
    EXPECT_EQ(S(c->keyField), "Key");
    ASSERT_EQ(CountSearchCriteria(c), 3);
    EXPECT_NE(c->searchCriteria[0], s->searchCriteria[0]);
    // Writing into the copy and reading the source proves that they share no record, which
    // comparing the names alone would not show.
    CStrToPStr(c->searchCriteria[1]->prefix, "changed");
    EXPECT_EQ(S(s->searchCriteria[1]->prefix), "");
    ASSERT_NE(c->ruleSetData, nullptr);
    EXPECT_NE(c->ruleSetData, s->ruleSetData);
    EXPECT_EQ(std::memcmp(c->ruleSetData, rules, 3), 0);
    EXPECT_NE(c->ruleSetData2, s->ruleSetData2);
    EXPECT_EQ(S(s->name), "Src");
    EXPECT_EQ(S(s->signature), "S1");
}

TEST_F(RecordDefinitionModelTest, CopyWithoutMemoryForTheRuleLibraryCopiesNoPart)
{
    rdsRec* set = NewSet();
    ddfNode* source = nullptr;
    ASSERT_EQ(NewDefinitionWithParts(set, P("Src"), P("S"), P("a"), P("e"), nullptr, P("st"), &source, 0), 0);
    // The copy takes node, record, empty block and signature, then the
    // library copy is the fifth block.
    macmem::FailAllocations(4, 1);
    ddfNode* copy = nullptr;
    EXPECT_EQ(CopyDefinitionAs(set, source, P("Dst"), P("S2"), &copy, 0), kRdsNoMemoryForRuleSet);
    macmem::FailAllocations(0, 0);
    // The unfinished copy is handed back together with the error status, so a caller can receive
    // both.
    ASSERT_NE(copy, nullptr);
    // The field must be null and not the source's pointer, or two definitions would refer to one
    // block. The library is copied before the parts, so none of them has been copied yet.
    EXPECT_EQ(copy->definition->ruleSetData2, nullptr);
    EXPECT_EQ(CountSearchCriteria(copy->definition), 0);
    EXPECT_EQ(CountExtractionRecords(copy->definition), 0);
}

TEST_F(RecordDefinitionModelTest, DisposingDefinitionsAndSetsGivesEveryBlockBack)
{
    rdsRec* set = NewSet("Two");
    rdsRec* other = NewSet("One");
    EXPECT_EQ(list, other);   // sorted by name
    // Counted once both sets exist, so that only the blocks of the definition make a difference.
    long before = macmem::LiveBlocks();
    ddfNode* node = nullptr;
    ASSERT_EQ(NewDefinitionWithParts(set, P("D"), P("S"), P("a"), P("e"), P("f"), P("st"), &node, 0), 0);
    DisposeDefinitionNode(set, node);
    EXPECT_EQ(set->definitions, nullptr);
    EXPECT_EQ(macmem::LiveBlocks(), before);

    // The address of the list head is passed because the set being disposed of may be the head, as
    // it is here; the head then moves on to the next set.
    DisposeDefinitionSet(other, &list);
    EXPECT_EQ(list, set);
    DisposeDefinitionSet(set, &list);
    EXPECT_EQ(list, nullptr);
}

TEST_F(RecordDefinitionModelTest, AllocationFailuresAnswerTheirStatus)
{
    // The first number is how many allocations succeed before one fails. With 3, the node, record
    // and empty library are made and the signature fails. The node and the record share one
    // status, so the first two cases expect the same answer.
    struct Case {
        long skip;
        int16 status;
    };
    // Blocks in order: node, record, empty library, signature, search
    // criteria, extraction record, style record.
    const Case cases[] = {{0, kRdsNoMemoryForDefinition}, {1, kRdsNoMemoryForDefinition},
                          {2, kRdsNoMemoryForRuleSet},    {3, kRdsNoMemoryForSignature},
                          {4, kRdsNoMemoryForSearchCriteria}, {5, kRdsNoMemoryForExtraction},
                          {6, kRdsNoMemoryForStyle}};
    rdsRec* set = NewSet();
    for (const Case& c : cases) {
        macmem::FailAllocations(c.skip, 1);
        ddfNode* node = nullptr;
        EXPECT_EQ(NewDefinitionWithParts(set, P("D"), P("S"), P("a"), P("e"), nullptr, P("st"), &node, 0), c.status)
            << "failing block " << c.skip;
        macmem::FailAllocations(0, 0);
    }
    macmem::FailAllocations(0, 1);
    rdsRec* none = nullptr;
    EXPECT_EQ(NewDefinitionSet(P("X"), &list, &none, 0), kRdsNoMemoryForSet);
    // The caller's pointer stays null when the set cannot be made.
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(CountDefinitions(list), CountDefinitions(set));
}

TEST_F(RecordDefinitionModelTest, NonZeroStatusDoesNothing)
{
    rdsRec* set = NewSet();
    ddfRec* d = nullptr;
    // A status other than 0 comes straight back and no work is done, so calls can be chained and
    // the first error is kept. The 77 is an arbitrary value.
    EXPECT_EQ(NewRecordDefinition(set, P("D"), &d, 77), 77);
    EXPECT_EQ(set->definitions, nullptr);
    rdsRec* none = nullptr;
    EXPECT_EQ(NewDefinitionSet(P("X"), &list, &none, 77), 77);
    EXPECT_EQ(list, set);
}

}   // namespace
}   // namespace rds_test
