// Edits of a set: fetch, put, rename and delete of definitions, and fetch,
// put and delete of the sub-records of a definition.
#include "engine/datasources/RecordDefinitionEdits.h"
#include "engine/datasources/RecordDefinitionsFormat.h"
#include "engine/datasources/tests/RecordDefinitionsTestSupport.h"

namespace rds_test {
namespace {

// Checks edits made through request records: the caller fills in a name and a kind, and reads back
// a status, a result and, for a fetch, the record. Each test starts from a set parsed from this
// text, in which A has one part of each kind while B and Default have only a signature. Fetch and
// Put wrap the definition requests, so a typical test fetches a copy, changes it, puts it back and
// looks at the set. The set's dirty mark and the allocation failures show whether a refused edit
// left anything behind.
const char* const kText = "\"A\" recordDefinition; SIG signature; \"KeyA\" keyField; \"0102\" ruleSetData2; "
                          "\"s1\" searchCriteria; \"e1\" extractionRecord; \"st1\" styleRecord; "
                          "\"B\" recordDefinition; SIGB signature; "
                          "\"Default\" recordDefinition; TARNELLDEF signature;";

class RecordDefinitionEditsTest : public RdsTest {
protected:
    void SetUp() override
    {
        RdsTest::SetUp();
        // A fatal failure in SetUp keeps the test body from running, so the tests use the set
        // without checking it.
        ASSERT_EQ(ParseText(kText, &list, &set), 0);
    }
    // A fetched copy of a definition, with its rule library in *library.
    ddfEditRec Fetch(const std::string& name, Ptr* library)
    {
        ddfEditRec edit{};
        PStrCopy(edit.name, P(name));
        // The record carries the address of the caller's pointer, not the library itself. That
        // variable must therefore outlive the edit, and a later Put reads whatever it holds by
        // then.
        SetEditBlockReference(edit.record, library);
        edit.kind = kDefinitionFetch;
        // This has to be EXPECT, because ASSERT works only in functions that return void.
        EXPECT_EQ(ApplyDefinitionEdit(set, &edit, 0), 0);
        return edit;
    }
    // The target name goes into edit.name, while edit.record.name still says which definition the
    // copy was fetched from. The difference between the two is what makes a put a rename or a
    // copy.
    int16 Put(ddfEditRec& edit, const std::string& name, int16 kind)
    {
        PStrCopy(edit.name, P(name));
        edit.kind = kind;
        return ApplyDefinitionEdit(set, &edit, 0);
    }

    rdsRec* set = nullptr;
};

TEST_F(RecordDefinitionEditsTest, FetchCopiesTheOwnFieldsAndTheRuleLibrary)
{
    // A non-null start value shows that the fetch really wrote the pointer; further down the same
    // trick proves that null is written for a definition without a library.
    Ptr library = reinterpret_cast<Ptr>(1);
    ddfEditRec edit = Fetch("a", &library);
    EXPECT_EQ(edit.result, 0);
    EXPECT_EQ(S(edit.record.keyField), "KeyA");
    EXPECT_EQ(GetEditBlockReference(edit.record), &library);
    ASSERT_NE(library, nullptr);
    // The text "0102" is read as hexadecimal, giving two bytes. They have no terminator, so the
    // length comes from the block.
    EXPECT_EQ(std::string(library, size_t(GetPtrSize(library))), "\x01\x02");
    EXPECT_NE(library, Definition(set, "A")->ruleSetData2);
    // The fetched library is a block of its own, and the caller has to dispose of it.
    DisposePtr(library);
    EXPECT_EQ(set->dirty, 0);

    Ptr none = reinterpret_cast<Ptr>(1);
    Definition(set, "B")->ruleSetData2 = nullptr;   // a definition without a library
    Fetch("B", &none);
    EXPECT_EQ(none, nullptr);

    ddfEditRec missing = Fetch("Nobody", nullptr);
    // A missing name is reported in the result field; the call itself still answers 0, as it does
    // without a set.
    EXPECT_EQ(missing.result, -1);
    ddfEditRec noSet{};
    PStrCopy(noSet.name, P("A"));
    noSet.kind = kDefinitionFetch;
    EXPECT_EQ(ApplyDefinitionEdit(nullptr, &noSet, 0), 0);
    EXPECT_EQ(noSet.result, -1);
}

TEST_F(RecordDefinitionEditsTest, PutUnderTheSameNameKeepsThePartsAndSortsTheFieldNames)
{
    // With no library reference the put leaves the stored library alone, which is why its size is
    // still 2 below.
    ddfEditRec edit = Fetch("A", nullptr);
    CStrToPStr(edit.record.keyField, "NewKey");
    edit.record.fieldNames[0].column = 1;
    CStrToPStr(edit.record.fieldNames[0].name, "zeta");
    edit.record.fieldNames[2].column = 3;   // after a gap: still taken
    CStrToPStr(edit.record.fieldNames[2].name, "alpha");
    ASSERT_EQ(Put(edit, "A", kDefinitionPutRename), 0);
    EXPECT_EQ(set->dirty, 1);
    ddfRec* a = Definition(set, "A");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(S(a->keyField), "NewKey");
    EXPECT_EQ(S(a->signature), "SIG");
    EXPECT_EQ(CountSearchCriteria(a) + CountExtractionRecords(a) + CountStyleRecords(a), 3);
    EXPECT_EQ(GetPtrSize(a->ruleSetData2), 2);
    // Slots 0 and 2 were filled and slot 1 left empty. The put closes the gap and sorts by name,
    // and each column number moves with its name.
    EXPECT_EQ(S(a->fieldNames[0].name), "alpha");
    EXPECT_EQ(a->fieldNames[0].column, 3);
    EXPECT_EQ(S(a->fieldNames[1].name), "zeta");
    EXPECT_EQ(CountDefinitions(set), 3);
}

TEST_F(RecordDefinitionEditsTest, RenameMovesAndKeepCopies)
{
    ddfEditRec edit = Fetch("A", nullptr);
    ASSERT_EQ(Put(edit, "Moved", kDefinitionPutRename), 0);
    EXPECT_EQ(Definition(set, "A"), nullptr);
    ddfRec* moved = Definition(set, "Moved");
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(CountSearchCriteria(moved), 1);

    edit = Fetch("Moved", nullptr);
    // Keeping the source brings the count from 3 to 4; the rename onto B then removes both Twin
    // and the old B and adds one, which gives 3 again.
    ASSERT_EQ(Put(edit, "Twin", kDefinitionPutKeep), 0);
    EXPECT_NE(Definition(set, "Moved"), nullptr);
    EXPECT_NE(Definition(set, "Twin"), nullptr);

    // Renaming onto an existing name replaces that definition.
    edit = Fetch("Twin", nullptr);
    ASSERT_EQ(Put(edit, "B", kDefinitionPutRename), 0);
    EXPECT_EQ(Definition(set, "Twin"), nullptr);
    // B had no search criteria of its own, so the one found here came from Twin.
    EXPECT_EQ(CountSearchCriteria(Definition(set, "B")), 1);
    EXPECT_EQ(CountDefinitions(set), 3);   // Moved, B, Default
}

TEST_F(RecordDefinitionEditsTest, PutWithoutARecordName)
{
    ddfEditRec edit{};
    ASSERT_EQ(Put(edit, "Fresh", kDefinitionPutRename), 0);
    // A rename with no source name succeeds without adding anything, whereas the keeping put below
    // creates the definition and gives it default parts.
    EXPECT_EQ(Definition(set, "Fresh"), nullptr);
    EXPECT_EQ(set->dirty, 0);

    edit.record.fieldDelimiter = 3;
    ASSERT_EQ(Put(edit, "Fresh", kDefinitionPutKeep), 0);
    ddfRec* fresh = Definition(set, "Fresh");
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->fieldDelimiter, 3);
    ASSERT_EQ(CountSearchCriteria(fresh), 1);
    EXPECT_EQ(S(fresh->searchCriteria[0]->name), "Default Search");
    EXPECT_EQ(S(fresh->extractionRecords[0]->name), "Default Extraction");
    EXPECT_EQ(S(fresh->styleRecords[0]->name), "Default Style");
}

TEST_F(RecordDefinitionEditsTest, PutTakesTheCallersRuleLibrary)
{
    Ptr library = nullptr;
    ddfEditRec edit = Fetch("B", &library);
    DisposePtr(library);
    Ptr bytes = NewPtr(3);
    std::memcpy(bytes, "xyz", 3);
    // The edit still holds the address of this variable, so assigning to it is enough to hand over
    // the new bytes.
    library = bytes;
    ASSERT_EQ(Put(edit, "B", kDefinitionPutRename), 0);
    ddfRec* b = Definition(set, "B");
    ASSERT_EQ(GetPtrSize(b->ruleSetData2), 3);
    EXPECT_EQ(std::string(b->ruleSetData2, 3), "xyz");
    // The put copies the bytes, so the caller still owns its block and frees it.
    EXPECT_NE(b->ruleSetData2, bytes);
    DisposePtr(bytes);
}

TEST_F(RecordDefinitionEditsTest, FailedPutsLeaveTheSetAsItWas)
{
    ddfEditRec edit = Fetch("A", nullptr);
    CStrToPStr(edit.record.keyField, "Line\rBreak");
    EXPECT_EQ(Put(edit, "A", kDefinitionPutRename), kRdsLineBreakInText);
    EXPECT_EQ(S(Definition(set, "A")->keyField), "KeyA");
    EXPECT_EQ(set->dirty, 0);

    edit = Fetch("A", nullptr);
    const std::string before = WriteSet(set);
    // Each round fails one allocation later than the round before, until the put gets through. If
    // twelve rounds were not enough, Copy would be missing at the end and the last check would
    // fail.
    for (long skip = 0; skip < 12; ++skip) {
        macmem::FailAllocations(skip, 1);
        int16 status = Put(edit, "Copy", kDefinitionPutKeep);
        // Switched off before the checks, so that a failure still pending cannot strike while the
        // set is written out.
        macmem::FailAllocations(0, 0);
        if (status == 0)
            break;
        EXPECT_EQ(CountDefinitions(set), 3) << skip;
        EXPECT_EQ(WriteSet(set), before) << skip;
    }
    EXPECT_NE(Definition(set, "Copy"), nullptr);
}

TEST_F(RecordDefinitionEditsTest, DeletingTheDefaultBringsBackAFreshOne)
{
    ASSERT_EQ(DeleteRecordDefinition(set, P("default"), 0), 0);
    ddfRec* fresh = Definition(set, "Default");
    ASSERT_NE(fresh, nullptr);
    // The parsed Default had no search criteria, so finding one proves that this is a new
    // definition and not the old one.
    EXPECT_EQ(CountSearchCriteria(fresh), 1);
    EXPECT_EQ(S(fresh->signature), "TARNELLDEF");

    ddfEditRec edit{};
    PStrCopy(edit.name, P("B"));
    edit.kind = kDefinitionDelete;
    ASSERT_EQ(ApplyDefinitionEdit(set, &edit, 0), 0);
    EXPECT_EQ(Definition(set, "B"), nullptr);
    EXPECT_EQ(set->dirty, 1);
}

TEST_F(RecordDefinitionEditsTest, EditOfTheCurrentDefinitionLooksItUpAgain)
{
    ddfRec* current = nullptr;
    ddfEditRec edit{};
    PStrCopy(edit.name, P("B"));
    edit.kind = kDefinitionFetch;
    // The name passed here selects the current definition, and the name in the edit selects the
    // one to work on; the two need not match.
    ASSERT_EQ(ApplyEditToCurrentDefinition(set, P("a"), &current, &edit, 0), 0);
    EXPECT_EQ(current, Definition(set, "A"));
    EXPECT_EQ(S(edit.record.name), "B");
    ASSERT_EQ(ApplyEditToCurrentDefinition(set, P("Gone"), &current, &edit, 0), 0);
    // An unknown name clears the pointer left by the earlier call, yet the status stays 0.
    EXPECT_EQ(current, nullptr);
}

TEST_F(RecordDefinitionEditsTest, SubRecordEditsKeepTablesSorted)
{
    ddfRec* a = Definition(set, "A");
    // The names arrive out of order, so simply appending them would fail the checks below.
    for (const char* name : {"s0", "s9", "s5"}) {
        styleEditRec st{};
        PStrCopy(st.name, P(name));
        st.kind = kSubRecordPut;
        ASSERT_EQ(EditStyleRecord(set, a, &st, 0), 0);
        extractionEditRec ex{};
        PStrCopy(ex.name, P(std::string("e") + name));
        ex.kind = kSubRecordPut;
        ASSERT_EQ(EditExtractionRecord(set, a, &ex, 0), 0);
        searchCriteriaEditRec sc{};
        PStrCopy(sc.name, P(name));
        sc.kind = kSubRecordPut;
        ASSERT_EQ(EditSearchCriteria(set, a, &sc, 0), 0);
    }
    auto names = [](auto* const* table, int n) {
        std::string s;
        // Tables are filled from the front, so the first null ends them; the bound covers a full
        // table, which has no null.
        for (int i = 0; i < n && table[i]; ++i)
            s += S(table[i]->name) + ",";
        return s;
    };
    EXPECT_EQ(names(a->styleRecords, kMaxStyleRecords), "s0,s5,s9,st1,");
    EXPECT_EQ(names(a->extractionRecords, kMaxExtractionRecords), "e1,es0,es5,es9,");
    EXPECT_EQ(names(a->searchCriteria, kMaxSearchCriteria), "s0,s1,s5,s9,");
    EXPECT_EQ(set->dirty, 1);

    // Overwriting takes the request's name and keeps the order.
    styleEditRec st{};
    PStrCopy(st.name, P("S9"));
    CStrToPStr(st.record.name, "zzz");
    st.record.checkPrice = 1;
    st.kind = kSubRecordPut;
    ASSERT_EQ(EditStyleRecord(set, a, &st, 0), 0);
    // "S9" finds s9 because case is ignored, and the entry then moves to the front because 'S'
    // sorts before 's'. The name "zzz" in the record is not used.
    EXPECT_EQ(names(a->styleRecords, kMaxStyleRecords), "S9,s0,s5,st1,");
    EXPECT_EQ(a->styleRecords[0]->checkPrice, 1);

    // Fetch and delete.
    styleEditRec fetch{};
    PStrCopy(fetch.name, P("s5"));
    fetch.kind = kSubRecordFetch;
    ASSERT_EQ(EditStyleRecord(set, a, &fetch, 0), 0);
    EXPECT_EQ(fetch.result, 0);
    EXPECT_EQ(S(fetch.record.name), "s5");
    styleEditRec miss{};
    PStrCopy(miss.name, P("nothing"));
    CStrToPStr(miss.record.name, "kept");
    miss.kind = kSubRecordFetch;
    ASSERT_EQ(EditStyleRecord(set, a, &miss, 0), 0);
    EXPECT_EQ(miss.result, -1);
    // A fetch that finds nothing leaves the caller's record untouched.
    EXPECT_EQ(S(miss.record.name), "kept");
    styleEditRec del{};
    PStrCopy(del.name, P("S0"));
    del.kind = kSubRecordDelete;
    ASSERT_EQ(EditStyleRecord(set, a, &del, 0), 0);
    EXPECT_EQ(names(a->styleRecords, kMaxStyleRecords), "S9,s5,st1,");
    // Deleting closes the gap and clears the slot that was last, so the table still ends at a
    // null.
    EXPECT_EQ(a->styleRecords[3], nullptr);
}

TEST_F(RecordDefinitionEditsTest, SubRecordPutsRespectLimitsAndRefuseLineBreaks)
{
    ddfRec* b = Definition(set, "B");
    for (int i = 0; i < kMaxStyleRecords + 3; ++i) {
        styleRec record{};
        char name[8];
        // Zero padding makes byte order equal to number order, so n100 is the first name past the
        // limit. The puts beyond it still answer 0.
        std::snprintf(name, sizeof name, "n%03d", i);
        ASSERT_EQ(PutStyleRecord(set, b, P(name), &record, 0), 0);
    }
    EXPECT_EQ(CountStyleRecords(b), kMaxStyleRecords);
    styleRec* last = nullptr;
    FindStyleRecord(b, P("n100"), &last, 0);
    EXPECT_EQ(last, nullptr);

    // Cleared so that a mark set by either refused edit would show.
    set->dirty = 0;
    searchCriteriaEditRec sc{};
    PStrCopy(sc.name, P("S"));
    // The break sits in the third search field, not in a name, and is a line feed, so the check
    // must cover nested strings and both kinds of line break.
    CStrToPStr(sc.record.fieldSearch[2].string, "two\nlines");
    sc.kind = kSubRecordPut;
    EXPECT_EQ(EditSearchCriteria(set, b, &sc, 0), kRdsLineBreakInText);
    EXPECT_EQ(CountSearchCriteria(b), 0);
    EXPECT_EQ(set->dirty, 0);

    extractionEditRec ex{};
    PStrCopy(ex.name, P("E"));
    ex.kind = kSubRecordPut;
    macmem::FailAllocations(0, 1);
    EXPECT_EQ(EditExtractionRecord(set, b, &ex, 0), kRdsNoMemoryForExtraction);
    macmem::FailAllocations(0, 0);
    EXPECT_EQ(CountExtractionRecords(b), 0);
    EXPECT_EQ(set->dirty, 0);
}

}   // namespace
}   // namespace rds_test
