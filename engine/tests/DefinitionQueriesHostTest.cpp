// The variable-link query (590 in Tarifex mode, 594 in Corvane mode) on a
// loaded record definition: the count of extraction records without an
// index or a name, a record by name or index with its settings, its field's
// number in the field table (-1 for a field the table lacks), and a record
// that is not there; whole record definitions (593, 599) and the search
// keys of the front document (568).
#include <cstring>
#include <iterator>
#include <string>
#include <utility>

#include "common/ModuleBus.h"
#include "engine/datasources/RecordDefinitionModel.h"
#include "platform/mac/MacMemory.h"
#include "tests/plugins/BusStubs.h"
#include "tests/support/DataSourceHost.h"
#include "tests/support/PascalStrings.h"

namespace {

using namespace engine_host_test;
using test_support::SetP;
using test_support::Text;

// The "Rows" fields A to D, and one record over a field the table lacks.
std::string QueryDefinitions()
{
    // Indexes in these tests count from zero, so the record appended here comes fifth, at index 4,
    // after A to D at 0 to 3. Adding a record before it would shift the expected indexes and the
    // count of 5.
    std::string text = RowsDefinitions();
    text += "\t\"Orphan\" extractionRecord;\r"
            "\t\t\"Z\" field;\r"
            "\t\t1 type;\r"
            "\t\t2 deleteline;\r"
            "\t\t3 nodata;\r"
            "\t\t\"none here\" nodatastring;\r"
            "\t\t\"check me\" notes;\r"
            "\t\tlocked;\r"
            "\t\t4 picturePosition;\r"
            "\r";
    return text;
}

// The answer of one query: the result and the outputs P4 to P24.
struct LinkAnswer {
    // The presets are values that no test here expects back, so a 0 or an empty name in an answer
    // proves that the query wrote the output.
    int32 result = -99;
    int32 index = 55, field = 55, type = 55, count = 55, noData = 55, picturePosition = 55;
    uint8 deleteLine = 55, locked = 55;
    // A Str255 keeps its length in the first byte, so each of these starts out as the
    // three-character text "old".
    Str255 name = {3, 'o', 'l', 'd'}, noDataText = {3, 'o', 'l', 'd'}, notes = {3, 'o', 'l', 'd'};
};

class DefinitionQueriesHost : public DataSourceHost {
protected:
    void SetUp() override
    {
        DataSourceHost::SetUp();
        // The asserts stop SetUp on failure and googletest then skips the test body, so the tests
        // can rely on "Rows" being the current definition.
        ASSERT_NE(StartWithDefinition(QueryDefinitions(), "Rows"), nullptr);
        ASSERT_EQ(SelectDefinition("Rows"), 0);
    }

    // Sends the query with the name (when given) and the index (when given).
    LinkAnswer Query(int32 code, const char* name, const int32* index)
    {
        LinkAnswer a;
        Str255 nameArg;
        // The buffer is filled even when it is not sent, because SetP needs a valid C string and a
        // null name would not be one.
        SetP(nameArg, name ? name : "");
        ModuleRequest request(code);
        if (index)
            request.SetArg(1, index);
        if (name)
            request.SetArg(2, nameArg);
        request.SetArg(4, &a.index);
        request.SetArg(5, a.name);
        request.SetArg(6, &a.field);
        request.SetArg(7, &a.type);
        request.SetArg(8, &a.count);
        request.SetArg(9, &a.deleteLine);
        request.SetArg(10, &a.noData);
        request.SetArg(11, a.noDataText);
        request.SetArg(12, &a.picturePosition);
        request.SetArg(15, a.notes);
        request.SetArg(16, &a.locked);
        // Send and Status report whether the request was delivered and handled. Whether the record
        // was found is the separate result in the reply, so "not there" still passes these two
        // checks. They are EXPECTs because ASSERT macros cannot be used in a function that returns
        // a value.
        EXPECT_EQ(request.Send(kScriptlinkRoutingCodes, code == 590 ? kTarifexModuleCode : kCorvaneModuleCode), 0);
        EXPECT_EQ(request.Status(), 0);
        a.result = request.Reply().result;
        return a;
    }
};

}  // namespace

TEST_F(DefinitionQueriesHost, VariableLinksByCountNameAndIndex)
{
    const int32 one = 1, four = 4, minus = -1, beyond = 99;
    for (const int32 code : {594, 590}) {
        SCOPED_TRACE(code);
        {
            SCOPED_TRACE("no index and no name: the number of extraction records");
            // A missing index and -1 must both mean "no index". The cast gives both list elements
            // the same pointer type, without which the loop's list type could not be deduced.
            for (const int32* index : {static_cast<const int32*>(nullptr), &minus}) {
                const LinkAnswer a = Query(code, nullptr, index);
                EXPECT_EQ(a.result, 0);
                EXPECT_EQ(a.count, 5);
                EXPECT_EQ(a.index, 0) << "the other outputs are cleared";
                EXPECT_EQ(a.field, 0);
                EXPECT_EQ(Text(a.name), "");
            }
        }
        {
            SCOPED_TRACE("by name, ignoring case, over a field the table lacks");
            // The index of B is sent along with the name, yet record 4 is expected: a name that is
            // given wins over the index.
            const LinkAnswer a = Query(code, "orphan", &one);
            EXPECT_EQ(a.result, 0);
            EXPECT_EQ(a.index, 4);
            EXPECT_EQ(Text(a.name), "Orphan");
            EXPECT_EQ(a.field, -1);
            EXPECT_EQ(a.type, 1);
            EXPECT_EQ(a.count, 0) << "no document to count its uses in";
            // The definition says 2 for deleteline, but this query reports it as a plain on or off
            // value, so 2 becomes 1. Query 512 further down hands back the 2 itself.
            EXPECT_EQ(a.deleteLine, 1);
            EXPECT_EQ(a.noData, 3);
            EXPECT_EQ(Text(a.noDataText), "none here");
            EXPECT_EQ(a.picturePosition, 4);
            EXPECT_EQ(Text(a.notes), "check me");
            EXPECT_EQ(a.locked, 1);
        }
        {
            SCOPED_TRACE("by index: its field's number in the table");
            // An empty name counts as no name, so the index decides.
            const LinkAnswer a = Query(code, "", &one);
            EXPECT_EQ(a.result, 0);
            EXPECT_EQ(a.index, 1);
            EXPECT_EQ(Text(a.name), "B");
            // Field numbers count from one while record indexes count from zero: B is record 1 but
            // field 2.
            EXPECT_EQ(a.field, 2);
            EXPECT_EQ(a.type, 0);
            EXPECT_EQ(a.deleteLine, 0);
            EXPECT_EQ(a.locked, 0);
            EXPECT_EQ(Text(a.notes), "");
            EXPECT_EQ(Query(code, nullptr, &four).index, 4);
        }
        // One pair fails by name and the other by index, so both lookups are covered separately.
        // The first pair spells out its type so that the second can be a bare brace list.
        for (const auto& [name, index] : {std::pair<const char*, const int32*>{"Nope", nullptr}, {nullptr, &beyond}}) {
            SCOPED_TRACE("not there: 1, the outputs cleared");
            const LinkAnswer a = Query(code, name, index);
            // A missing record is answered with a positive 1, not with a negative error code as in
            // the field queries 595 and 1237.
            EXPECT_EQ(a.result, 1);
            EXPECT_EQ(a.index, 0);
            EXPECT_EQ(a.field, 0);
            EXPECT_EQ(a.count, 0);
            EXPECT_EQ(Text(a.name), "");
        }
    }
}

namespace {

// 595 and 1237: a field by name (which wins over a number) or by number.
TEST_F(DefinitionQueriesHost, FieldsByNameOrNumber)
{
    struct Case {
        const char* what;
        const char* name;
        int16 number;
        // A separate flag is needed because the number 0 could not tell "sent as zero" from "not
        // sent".
        bool withNumber;
        int32 result, numberOut;
        // A lookup by name gives back the spelling that was asked for, so "c" returns 3 and "c",
        // while number 4 returns the table's own "D". An unknown name does not fall back to the
        // number: "Z" with the valid number 1 still fails with -6049.
        const char* nameOut;
    } cases[] = {
        {"by name, case ignored", "c", 0, false, 0, 3, "c"},
        {"the name wins over the number", "B", 4, true, 0, 2, "B"},
        {"by number", "", 4, true, 0, 4, "D"},
        {"an unknown name", "Z", 1, true, -6049, 0, ""},
        {"an unknown number", "", 9, true, -6048, 0, ""},
        {"neither", "", 0, false, 0, 0, ""},
    };
    for (const int32 code : {595, 1237})
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << code << " " << c.what);
            Str255 name, out = {3, 'o', 'l', 'd'};
            SetP(name, c.name);
            // With neither a name nor a number the result is 0, so the change from 77 to 0 is what
            // shows that the output was cleared.
            int32 number = 77;
            ModuleRequest request(code);
            // The number goes in as a pointer to 16 bits and comes back through a pointer to 32
            // bits. Keep both widths when editing, since the pointers carry no size.
            if (c.withNumber)
                request.SetArg(0, &c.number);
            request.SetArg(1, name);
            request.SetArg(2, &number);
            request.SetArg(3, out);
            ASSERT_EQ(request.Send(kScriptlinkRoutingCodes, kCorvaneModuleCode), 0);
            EXPECT_EQ(request.Reply().result, c.result);
            EXPECT_EQ(number, c.numberOut);
            EXPECT_EQ(Text(out), c.nameOut);
        }
}

// 512 (direct): the extraction record at an index of the current
// definition, with its field's number, delete-line and no-data values.
TEST_F(DefinitionQueriesHost, DefinitionFieldByIndexInTheReply)
{
    // Index 5 is the first one past the five records. Its row expects the 99s back, because a
    // failed lookup leaves the numeric fields alone and empties just the name.
    struct Case {
        int32 index;
        int32 result;
        const char* name;
        int32 field;
        uint8 deleteLine;
        int32 noData;
    } cases[] = {{1, 0, "B", 2, 0, 0}, {4, 0, "Orphan", -1, 2, 3}, {5, -6006, "", 99, 99, 99}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        ModuleRequest request(512);
        // This request has no argument slots: the reply block carries the index in at offset 32
        // and the answers out at 36, 49, 52 and 56. The offsets are bytes, and the type given to
        // Set and Get must match the width of the field.
        request.Reply().Set<int32>(32, c.index);
        request.Reply().Set<int32>(36, 99);
        request.Reply().Set<uint8>(49, 99);
        request.Reply().Set<int32>(52, 99);
        // Setting the length byte alone makes the old name three characters long, so an empty name
        // afterwards shows that the length was reset, also in the failing case.
        request.Reply().Bytes(56)[0] = 3;
        ASSERT_EQ(request.Send(kScriptlinkRoutingCodes, kCorvaneModuleCode), 0);
        EXPECT_EQ(request.Reply().result, c.result);
        EXPECT_EQ(Text(request.Reply().Bytes(56)), c.name);
        EXPECT_EQ(request.Reply().Get<int32>(36), c.field);
        EXPECT_EQ(request.Reply().Get<uint8>(49), c.deleteLine);
        EXPECT_EQ(request.Reply().Get<int32>(52), c.noData);
    }
}

// 596 without the rules plug-in: -6050, the index and type outputs -1.
TEST_F(DefinitionQueriesHost, RuleQueryWithoutTheRulesPlugInAnswersItsAbsence)
{
    // This fixture starts the host without a plug-in list, so the rule query has no rules module
    // to ask. Both codes must then give the same answer.
    for (const int32 code : {596, 1268}) {
        SCOPED_TRACE(code);
        Str255 name, out = {3, 'o', 'l', 'd'};
        SetP(name, "Prices");
        int32 index = 7, type = 7;
        ModuleRequest request(code);
        request.SetArg(1, name);
        request.SetArg(2, &index);
        request.SetArg(3, out);
        request.SetArg(4, &type);
        ASSERT_EQ(request.Send(kScriptlinkRoutingCodes, kCorvaneModuleCode), 0);
        EXPECT_EQ(request.Reply().result, -6050);
        EXPECT_EQ(index, -1);
        EXPECT_EQ(type, -1);
        // The name output is emptied as well, so a caller that ignores the result does not go on
        // with an old name.
        EXPECT_EQ(Text(out), "");
    }
}

// 622 without an index or a name counts the search criteria; an unknown
// one answers 1.
TEST_F(DefinitionQueriesHost, SearchCriteriaCountAndAnUnknownOne)
{
    int32 count = 55;
    Str255 name;
    SetP(name, "NoSuchCriteria");
    // Leaving arguments 0 to 5 unset is what makes this a counting request; setting the name in
    // argument 2 below turns the same code into a lookup.
    ModuleRequest counting(622);
    counting.SetArg(6, &count);
    ASSERT_EQ(counting.Send(kScriptlinkRoutingCodes, kTarifexModuleCode), 0);
    EXPECT_EQ(counting.Reply().result, 0);
    EXPECT_EQ(count, 0) << "Rows defines none";
    ModuleRequest unknown(622);
    unknown.SetArg(2, name);
    unknown.SetArg(6, &count);
    ASSERT_EQ(unknown.Send(kScriptlinkRoutingCodes, kTarifexModuleCode), 0);
    // As with the variable links, an unknown name answers 1 and not a negative code.
    EXPECT_EQ(unknown.Reply().result, 1);
}

// With the rules plug-in: a name found whatever its case, answered in the
// set's own spelling; an index past the last set -6046.
class RuleQueriesHost : public DataSourceHost {
protected:
    void SetUp() override
    {
        DataSourceHost::SetUp();
        // The stub plug-in has to be loaded at start-up, because the symbol lookup below needs it
        // in place.
        ASSERT_NE(StartWithDefinition(QueryDefinitions(), "Rows", {"busstubs.so"}), nullptr);
        ASSERT_EQ(SelectDefinition("Rows"), 0);
        auto answer = reinterpret_cast<BusStubsSetAnswerFn>(Symbol("busstubs.so", "BusStubsSetAnswer"));
        ASSERT_TRUE(answer);
        // The canned reply lists the rule sets as name=type, and the position in the list is the
        // index: "Prices=2" is index 1 with type 2, "Headers=1" is index 0 with type 1.
        answer(kRulesModuleCode, 2017, {0, 0, "Headers=1;Prices=2"});
    }
};

TEST_F(RuleQueriesHost, RuleSetsByNameIgnoringCaseOrByIndex)
{
    struct Case {
        const char* name;
        int32 index;
        int32 result, indexOut, typeOut;
        // "Nope" comes with the valid index 0 and still fails, so a name that is given is not
        // replaced by the index. With an empty name and index -1 nothing was asked for, which
        // answers 1 instead of -6046.
        const char* nameOut;
    } cases[] = {
        {"prices", -1, 0, 1, 2, "Prices"}, {"", 0, 0, 0, 1, "Headers"}, {"Nope", 0, -6046, -1, -1, ""},
        {"", 2, -6046, -1, -1, ""},        {"", -1, 1, -1, -1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << " " << c.index);
        Str255 name, out = {3, 'o', 'l', 'd'};
        SetP(name, c.name);
        int32 index = 7, type = 7;
        ModuleRequest request(596);
        // The index is sent in every case here, and -1 stands for "none".
        request.SetArg(0, &c.index);
        request.SetArg(1, name);
        request.SetArg(2, &index);
        request.SetArg(3, out);
        request.SetArg(4, &type);
        ASSERT_EQ(request.Send(kScriptlinkRoutingCodes, kCorvaneModuleCode), 0);
        EXPECT_EQ(request.Reply().result, c.result);
        EXPECT_EQ(index, c.indexOut);
        EXPECT_EQ(type, c.typeOut);
        EXPECT_EQ(Text(out), c.nameOut);
    }
}

}  // namespace

namespace {

// The outputs P2 to P25 of 593 and 599, each preset so that a write shows.
struct DefinitionAnswer {
    int32 result = -99;
    int32 index = 55, access = 55, fieldDelimiter = 55, recordDelimiter = 55, dataType = 55;
    uint8 keyCase = 55, subDirs = 55, searchOn = 55;
    Str255 name = {3, 'o', 'l', 'd'}, keyField = {3, 'o', 'l', 'd'}, delimiter = {3, 'o', 'l', 'd'},
           qualifier = {3, 'o', 'l', 'd'}, sqlName = {3, 'o', 'l', 'd'}, httpName = {3, 'o', 'l', 'd'};
    // P11-P13, P15-P18, P23-P25.
    Ptr blocks[10] = {};
    // The blocks are read as C strings and so must end in a zero byte. A null block shows as
    // "<null>", which keeps "nothing allocated" apart from an allocated empty text.
    std::string Block(int k) const { return blocks[k] ? std::string(blocks[k]) : std::string("<null>"); }
    // The query allocates the blocks and the caller owns them afterwards, so they are released
    // here. A copy of this struct would dispose of the same blocks twice, which is why
    // QueryDefinition fills one by reference.
    ~DefinitionAnswer()
    {
        for (Ptr b : blocks)
            if (b)
                DisposePtr(b);
    }
};

void QueryDefinition(int32 code, const char* name, const int32* index, DefinitionAnswer& a)
{
    Str255 nameArg;
    SetP(nameArg, name ? name : "");
    ModuleRequest request(code);
    if (index)
        request.SetArg(0, index);
    if (name)
        request.SetArg(1, nameArg);
    // The order is the contract: entry k goes to argument 2 + k, so blocks[0], the tenth entry,
    // lands in argument 11 and the last entry in 25. Strings are passed as buffers, while for a
    // block the address of the pointer is passed, so that the query can store a new block in it.
    const void* outs[] = {&a.index,       a.name,          &a.access,    a.keyField,   &a.keyCase,
                          &a.fieldDelimiter, a.delimiter,  a.qualifier,  &a.recordDelimiter,
                          &a.blocks[0],   &a.blocks[1],    &a.blocks[2], a.sqlName,    &a.blocks[3],
                          &a.blocks[4],   &a.blocks[5],    &a.blocks[6], &a.subDirs,   &a.searchOn,
                          &a.dataType,    a.httpName,      &a.blocks[7], &a.blocks[8], &a.blocks[9]};
    for (int32 k = 0; k < int32(std::size(outs)); ++k)
        request.SetArg(2 + k, outs[k]);
    EXPECT_EQ(request.Send(kScriptlinkRoutingCodes, code == 599 ? kTarifexModuleCode : kCorvaneModuleCode), 0);
    EXPECT_EQ(request.Status(), 0);
    a.result = request.Reply().result;
}

}  // namespace

// 593 and 599: a definition by name (case ignored), by position or the
// current one, with its data source; switched-off texts come back empty,
// and one that is not there answers 1 with every output cleared.
TEST_F(DefinitionQueriesHost, RecordDefinitionsByNamePositionOrTheCurrentOne)
{
    const fs::path data = WriteDataFile("rows.csv", "r1,b,c,d\n");
    {
        // Request 1209 attaches the data file to the current definition. It has to succeed first,
        // because the path is later expected in block 2.
        int32 count = 0;
        ModuleRequest request(1209);
        request.SetArg(0, data.c_str());
        request.SetArg(1, &count);
        ASSERT_EQ(request.Send(kScriptlinkRoutingCodes, kCorvaneModuleCode), 0);
        ASSERT_EQ(request.Reply().result, 0);
    }
    // The pointer leads to the loaded definition itself, so the settings changed below are what
    // the following queries report, with no reload in between.
    ddfRec* d = FindDefinition("Rows");
    ASSERT_NE(d, nullptr);
    // Kind 5 takes its delimiter from the text stored in the definition, here "|". Kinds 0 to 4
    // have fixed texts and ignore it, as the last loop shows.
    d->fieldDelimiter = 5;
    SetP(d->fDelimiter, "|", sizeof d->fDelimiter);
    d->useTextQualifier = 1;
    SetP(d->textQualifier, "'", sizeof d->textQualifier);
    d->useSqlPrologue = 1;
    SetP(d->sqlPrologue, "SET names");
    // The text is stored but its switch is not turned on here, so block 4 must come back empty.
    // The prologue above has its switch set and comes back in full.
    SetP(d->sqlEpilogue, "switched off");
    d->useReqRowCount = 1;
    SetP(d->reqRowCount, "count=1");
    d->pictureSearch.enable = 1;
    // The search path is a C string, unlike the Pascal strings around it, hence strcpy and not
    // SetP.
    std::strcpy(d->pictureSearch.searchPath, "/srv/pictures");

    // The set holds the start-up's "Default" before "Rows".
    const int32 current = -1, second = 1, past = 2, below = -2;
    struct Case {
        const char* what;
        int32 code;
        const char* name;
        const int32* index;
        // Leaving out both name and index is not the same as index -1: it answers 1 and does not
        // pick the current definition. An unknown name fails even when -1 comes with it.
        int32 result;
    } cases[] = {
        {"the current one", 593, nullptr, &current, 0},
        {"by name, case ignored", 599, "rOWS", nullptr, 0},
        {"the name wins over the index", 593, "Rows", &past, 0},
        {"by position", 599, nullptr, &second, 0},
        {"past the set", 593, nullptr, &past, 1},
        {"below -1", 593, nullptr, &below, 1},
        {"an unknown name", 593, "Nowhere", &current, 1},
        {"neither", 599, nullptr, nullptr, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new answer in each round brings back the presets and releases the blocks of the round
        // before.
        DefinitionAnswer a;
        QueryDefinition(c.code, c.name, c.index, a);
        EXPECT_EQ(a.result, c.result);
        if (c.result != 0) {
            EXPECT_EQ(a.index, 0);
            EXPECT_EQ(Text(a.name), "");
            // A failed query hands out no block, so a caller has nothing to release.
            EXPECT_EQ(a.Block(2), "<null>");
            continue;
        }
        EXPECT_EQ(a.index, 1);
        EXPECT_EQ(Text(a.name), "Rows");
        EXPECT_EQ(a.access, 0);
        EXPECT_EQ(Text(a.keyField), "A");
        EXPECT_EQ(a.fieldDelimiter, 5);
        EXPECT_EQ(Text(a.delimiter), "|");
        EXPECT_EQ(Text(a.qualifier), "'");
        // On success a text that is absent or switched off is an allocated empty block, not a null
        // one, so callers can read it without a null check.
        EXPECT_EQ(a.Block(0), "") << "no translation table";
        EXPECT_EQ(a.Block(2), data.string());
        EXPECT_EQ(a.Block(3), "SET names");
        EXPECT_EQ(a.Block(4), "") << "a switched-off text";
        EXPECT_EQ(a.Block(6), "/srv/pictures");
        EXPECT_EQ(a.searchOn, 1);
        EXPECT_EQ(a.subDirs, 0);
        // The test does not set this value, so it is compared with the live definition and not
        // with a fixed number.
        EXPECT_EQ(a.dataType, d->dataType);
        EXPECT_EQ(a.Block(8), "");
        EXPECT_EQ(a.Block(9), "count=1");
    }

    // Each delimiter kind as its text; the qualifier only while it is on.
    const std::pair<int16, std::string> delimiters[] = {{0, "\t"}, {1, ","}, {2, " "}, {3, ";"}, {4, "^"}};
    // The quote stays stored in textQualifier. Turning off the switch alone must be enough to
    // empty the answer.
    d->useTextQualifier = 0;
    for (const auto& [kind, text] : delimiters) {
        // The stored "|" is still there while the kind runs from 0 to 4, so a query that used it
        // for these kinds would fail here.
        d->fieldDelimiter = kind;
        DefinitionAnswer a;
        QueryDefinition(593, "Rows", nullptr, a);
        EXPECT_EQ(Text(a.delimiter), text) << kind;
        EXPECT_EQ(Text(a.qualifier), "") << kind;
    }
}

// 568 walks the front document, which a server never has: 0, the text as it
// was; without its duplicates switch nothing is done.
TEST_F(DefinitionQueriesHost, SearchKeysOfTheFrontDocumentOnAServer)
{
    PMString keys("kept"), separator(",");
    const int16 duplicates = 1;
    for (const bool withSwitch : {true, false}) {
        ModuleRequest request(568);
        request.SetArg(0, &keys);
        request.SetArg(1, &separator);
        if (withSwitch)
            request.SetArg(2, &duplicates);
        // The preset tells the two cases apart: with the switch the result is set to 0, without it
        // the 77 must survive untouched.
        request.Reply().result = 77;
        ASSERT_EQ(request.Send(kScriptlinkRoutingCodes, kTarifexModuleCode), 0);
        EXPECT_EQ(request.Reply().result, withSwitch ? 0 : 77);
        EXPECT_EQ(keys, PMString("kept"));
    }
}

// 2024, from the rules plug-in after its library changed: the current
// definition takes the library's stream with its rule set switched on and
// keeps its other settings; a
// library the plug-in cannot give leaves the stored one as it was.
TEST_F(RuleQueriesHost, SaveMergeSetupStoresTheRulesLibraryWithTheCurrentDefinition)
{
    auto answer = reinterpret_cast<BusStubsSetAnswerFn>(Symbol("busstubs.so", "BusStubsSetAnswer"));
    ASSERT_TRUE(answer);
    // Besides returning the stored library, this checks on each call that the key field is still
    // "A" and that the rule set is switched on. The definition is looked up anew each time, so no
    // pointer is held across a save.
    auto library = [this] {
        ddfRec* d = FindDefinition("Rows");
        EXPECT_NE(d, nullptr);
        // EXPECT does not stop the lambda, so the null check must follow it before d is used.
        if (!d || !d->ruleSetData2)
            return std::string("<none>");
        EXPECT_EQ(Text(d->keyField), "A");
        EXPECT_EQ(d->useRuleSet, 1);
        // The length comes from the block's size because the library is a byte stream and need not
        // end in a zero byte.
        return std::string(d->ruleSetData2, size_t(GetPtrSize(d->ruleSetData2)));
    };
    // ASSERT inside this lambda leaves just the lambda, so the checks after a failed save still
    // run.
    auto save = [] {
        ModuleRequest request(2024);
        ASSERT_EQ(request.Send(kScriptlinkRoutingCodes, kCorvaneModuleCode), 0);
        EXPECT_EQ(request.Status(), 0);
    };
    // The stub's answer to 2014 must be in place before save(), since the save takes the library
    // from it.
    answer(kRulesModuleCode, 2014, {0, 0, "LIB4"});
    save();
    EXPECT_EQ(library(), "LIB4");
    // Now the plug-in answers with an error and no data. The save must not overwrite "LIB4" with
    // nothing, and must not turn the rule set off.
    answer(kRulesModuleCode, 2014, {-1018, 0, nullptr});
    save();
    EXPECT_EQ(library(), "LIB4") << "nothing to store: the library is kept";
    // The plug-in's -1018 must not stay behind as the engine's own status.
    EXPECT_EQ(*EngineStatus(), 0);
}
