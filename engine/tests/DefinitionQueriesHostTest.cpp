// The variable-link query (590 in Tarifex mode, 594 in Corvane mode) on a
// loaded record definition: the count of extraction records without an
// index or a name, a record by name or index with its settings, its field's
// number in the field table (-1 for a field the table lacks), and a record
// that is not there.
#include <string>

#include "common/ModuleBus.h"
#include "tests/support/DataSourceHost.h"
#include "tests/support/PascalStrings.h"

namespace {

using namespace engine_host_test;
using test_support::SetP;
using test_support::Text;

// The "Rows" fields A to D, and one record over a field the table lacks.
std::string QueryDefinitions()
{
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
    int32 result = -99;
    int32 index = 55, field = 55, type = 55, count = 55, noData = 55, picturePosition = 55;
    uint8 deleteLine = 55, locked = 55;
    Str255 name = {3, 'o', 'l', 'd'}, noDataText = {3, 'o', 'l', 'd'}, notes = {3, 'o', 'l', 'd'};
};

class DefinitionQueriesHost : public DataSourceHost {
protected:
    void SetUp() override
    {
        DataSourceHost::SetUp();
        ASSERT_NE(StartWithDefinition(QueryDefinitions(), "Rows"), nullptr);
        ASSERT_EQ(SelectDefinition("Rows"), 0);
    }

    // Sends the query with the name (when given) and the index (when given).
    LinkAnswer Query(int32 code, const char* name, const int32* index)
    {
        LinkAnswer a;
        Str255 nameArg;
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
            const LinkAnswer a = Query(code, "orphan", &one);
            EXPECT_EQ(a.result, 0);
            EXPECT_EQ(a.index, 4);
            EXPECT_EQ(Text(a.name), "Orphan");
            EXPECT_EQ(a.field, -1);
            EXPECT_EQ(a.type, 1);
            EXPECT_EQ(a.count, 0) << "no document to count its uses in";
            EXPECT_EQ(a.deleteLine, 1);
            EXPECT_EQ(a.noData, 3);
            EXPECT_EQ(Text(a.noDataText), "none here");
            EXPECT_EQ(a.picturePosition, 4);
            EXPECT_EQ(Text(a.notes), "check me");
            EXPECT_EQ(a.locked, 1);
        }
        {
            SCOPED_TRACE("by index: its field's number in the table");
            const LinkAnswer a = Query(code, "", &one);
            EXPECT_EQ(a.result, 0);
            EXPECT_EQ(a.index, 1);
            EXPECT_EQ(Text(a.name), "B");
            EXPECT_EQ(a.field, 2);
            EXPECT_EQ(a.type, 0);
            EXPECT_EQ(a.deleteLine, 0);
            EXPECT_EQ(a.locked, 0);
            EXPECT_EQ(Text(a.notes), "");
            EXPECT_EQ(Query(code, nullptr, &four).index, 4);
        }
        for (const auto& [name, index] : {std::pair<const char*, const int32*>{"Nope", nullptr}, {nullptr, &beyond}}) {
            SCOPED_TRACE("not there: 1, the outputs cleared");
            const LinkAnswer a = Query(code, name, index);
            EXPECT_EQ(a.result, 1);
            EXPECT_EQ(a.index, 0);
            EXPECT_EQ(a.field, 0);
            EXPECT_EQ(a.count, 0);
            EXPECT_EQ(Text(a.name), "");
        }
    }
}
