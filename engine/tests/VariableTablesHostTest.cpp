// Variable tables of the main plug-in in the host, with the model plug-in:
// tables whose record's criteria and action remove rows, or the whole
// table, after a merge. A table of cases over five body rows (which rows go,
// in how many row deletions, the lower run first), header rows that stay
// out of the body, a whole-table deletion that ends the walk of its cells,
// a failing deletion, and a merged record that leaves rows empty.
#include "tests/support/EngineHostFixture.h"

#include <cstring>

#include "common/ModelInterfaces.h"
#include "engine/merge/DocumentWalkers.h"
#include "engine/shell/VXCVIDs.h"
#include "engine/tags/AttributeRecords.h"
#include "engine/tags/DataTagManager.h"
#include "platform/host/Documents.h"
#include "platform/sdk/CPMUnknown.h"
#include "platform/sdk/CmdUtils.h"
#include "platform/sdk/ErrorUtils.h"
#include "platform/sdk/HostObject.h"
#include "platform/sdk/ICommandInterceptor.h"
#include "platform/sdk/ICommandProcessor.h"
#include "platform/sdk/IDataBase.h"
#include "platform/sdk/ISession.h"
#include "platform/sdk/ITableModel.h"
#include "platform/sdk/ITextModel.h"
#include "platform/sdk/ObjectModel.h"

namespace {

using namespace engine_host_test;

using TableCodecFn = int16 (*)(IPMUnknown*, attrRuleRec*);
using ProcessTableFn = int32 (*)(IDataBase*, UID);
using ProcessTablesFn = int32 (*)(ITextModel*);
using FlagFn = int16& (*)();

// Notes the row deletions and table deletions the host is asked for, and
// stops them when told to.
struct DeletionLog {
    std::vector<ClassID> commands;
    bool stop = false;
};
DeletionLog gDeletions;

class WatchTableDeletions : public CPMUnknown<ICommandInterceptor> {
public:
    explicit WatchTableDeletions(IPMUnknown* boss) : CPMUnknown<ICommandInterceptor>(boss) {}
    // A processed command passes more than one entry point: it is noted once.
    InterceptResult InterceptProcessCommand(ICommand* c) override { return Decide(c, true); }
    InterceptResult InterceptScheduleCommand(ICommand* c) override { return Decide(c, false); }
    InterceptResult InterceptExecuteDynamic(ICommand* c) override { return Decide(c, false); }
    InterceptResult InterceptExecuteImmediate(ICommand* c) override { return Decide(c, false); }
    void InstallSelf() override { CmdUtils::GetCommandProcessor()->InstallInterceptor(this); }
    void DeinstallSelf() override { CmdUtils::GetCommandProcessor()->RemoveInterceptor(this); }

private:
    static InterceptResult Decide(ICommand* c, bool note)
    {
        const ClassID cls = hostsdk::GetClass(c);
        if (cls != kDeleteTableRowsCmdBoss && cls != kDeleteTableCmdBoss)
            return kCmdNotHandled;
        if (note)
            gDeletions.commands.push_back(cls);
        return gDeletions.stop ? kCmdStopped : kCmdNotHandled;
    }
};
constexpr ImplementationID kWatchTableDeletionsImpl = 0x7E0121;
CREATE_PMINTERFACE(WatchTableDeletions, kWatchTableDeletionsImpl);
constexpr ClassID kWatchTableDeletionsBoss = 0x7E0122;

attrRuleRec Rule(std::vector<int32> criteria, std::vector<int32> actions, const char* arg = "")
{
    attrRuleRec r;
    for (int32 c : criteria)
        r.criteria.push_back({c, PMString(arg), 0});
    for (int32 a : actions)
        r.actions.push_back({a, PMString(""), 0});
    return r;
}

class VariableTablesHost : public EngineHost {
protected:
    void SetUp() override
    {
        EngineHost::SetUp();
        ErrorUtils::PMResetGlobalErrorCode();
        Start({"slugtags.so"});
        ASSERT_EQ(host.PlugIns().size(), 2u) << "slugtags.so is needed";
        encode = Engine<TableCodecFn>("_Z21EncodeVarTableAttrRecP10IPMUnknownP11attrRuleRec");
        processTable = Engine<ProcessTableFn>("_Z20ProcessVariableTableP9IDataBasej");
        processTables = Engine<ProcessTablesFn>("_Z21ProcessVariableTablesP10ITextModel");
        changed = Engine<FlagFn>("_Z24GetTableStructureChangedv");
        ASSERT_TRUE(encode && processTable && processTables && changed);
        ASSERT_EQ(host::NewDocument(&doc), kSuccess);
        hostsdk::DefineClass({kWatchTableDeletionsBoss, kInvalidClass,
                              {{IID_ICOMMANDINTERCEPTOR, kWatchTableDeletionsImpl}}});
        watch.reset(static_cast<ICommandInterceptor*>(
            hostsdk::CreateObject(kWatchTableDeletionsBoss, IID_ICOMMANDINTERCEPTOR)));
        ASSERT_TRUE(watch);
        watch->InstallSelf();
        gDeletions = DeletionLog{};
    }
    void TearDown() override
    {
        if (watch)
            watch->DeinstallSelf();
        watch.reset();
        host::CloseAllDocuments();
        EngineHost::TearDown();
    }

    // A table of rows written as "x" (every cell filled), "_" (every cell
    // blank) or "h" (one blank cell, one filled), two columns; a filled
    // cell holds "r" and its row number (from 1), a blank one a space.
    UID Table(const std::string& rows, int32 headerRows, const attrRuleRec& rule)
    {
        if (frame == kInvalidUID)
            frame = host::CreateTextFrame(doc, host::PageUID(doc, 0), PMRect(36, 36, 400, 400), u"T");
        const UID table = host::CreateTable(UIDRef(doc.db, frame), int32(rows.size()), 2, headerRows);
        EXPECT_NE(table, kInvalidUID);
        const std::vector<UID> cells = host::CellsOfTable(UIDRef(doc.db, table));
        for (size_t r = 0; r < rows.size(); ++r)
            for (size_t c = 0; c < 2; ++c) {
                const bool filled = rows[r] == 'x' || (rows[r] == 'h' && c == 0);
                const std::string label = "r" + std::to_string(r + 1);
                const UIDRef story(doc.db, host::CellStory(UIDRef(doc.db, cells[r * 2 + c])));
                EXPECT_EQ(host::ReplaceStoryText(story, 0, 0,
                                                 filled ? std::u16string(label.begin(), label.end()) : u" "),
                          kSuccess);
            }
        attrRuleRec r = rule;
        InterfacePtr<ITableModel> model(doc.db, table, IID_ITABLEMODEL);
        EXPECT_EQ(encode(model, &r), 0);
        return table;
    }
    // The rows left, by the number of the first filled cell in each ("-"
    // for a row without one); "gone" when the table was deleted.
    std::string Rows(UID table)
    {
        if (!doc.db->IsValidUID(table))
            return "gone";
        std::string out;
        const std::vector<UID> cells = host::CellsOfTable(UIDRef(doc.db, table));
        for (size_t i = 0; i < cells.size(); i += 2) {
            std::u16string a = host::StoryText(UIDRef(doc.db, host::CellStory(UIDRef(doc.db, cells[i]))));
            std::u16string b = host::StoryText(UIDRef(doc.db, host::CellStory(UIDRef(doc.db, cells[i + 1]))));
            const std::u16string t = a != u" " ? a : b;
            out += (out.empty() ? "" : " ") + (t == u" " ? std::string("-") : std::string(t.begin() + 1, t.end()));
        }
        return out;
    }

    UIDRef doc;
    UID frame = kInvalidUID;
    InterfacePtr<ICommandInterceptor> watch;
    TableCodecFn encode = nullptr;
    ProcessTableFn processTable = nullptr;
    ProcessTablesFn processTables = nullptr;
    FlagFn changed = nullptr;
};

TEST_F(VariableTablesHost, RowsGoByCriteriaAndWhereTheirRunLies)
{
    struct Case {
        const char* name;
        const char* rows;
        std::vector<int32> criteria;
        int32 action;
        const char* arg;
        const char* left;
        size_t rowDeletions;
    };
    const Case cases[] = {
        {"rows 3 and 4 blank, always", "xx__x", {1}, 4, "", "1 2 5", 1},
        {"rows 3 and 4 blank, at the bottom", "xx__x", {1}, 2, "", "1 2 - - 5", 0},
        {"rows 3 and 4 blank, at the top", "xx__x", {1}, 1, "", "1 2 - - 5", 0},
        {"rows 4 and 5 blank, at the bottom", "xxx__", {1}, 2, "", "1 2 3", 1},
        {"rows 1 and 2 blank, at the top", "__xxx", {1}, 1, "", "3 4 5", 1},
        {"rows 1 and 2 blank, either end", "__xxx", {1}, 3, "", "3 4 5", 1},
        {"two runs, lower first", "x_x__", {1}, 4, "", "1 3", 2},
        {"all blank deletes the table", "_____", {1}, 4, "", "gone", 0},
        {"one blank cell: not every cell", "xxhxx", {1}, 4, "", "1 2 3 4 5", 0},
        {"one blank cell: some cell", "xxhxx", {2}, 4, "", "1 2 4 5", 1},
        {"contains, every cell", "xxhxx", {3}, 4, "r3", "1 2 3 4 5", 0},
        {"contains, some cell", "xxhxx", {4}, 4, "r3", "1 2 4 5", 1},
        {"no actions", "xx__x", {1}, 0, "", "1 2 - - 5", 0},
        {"other action", "xx__x", {1}, 9, "", "1 2 - - 5", 0},
        {"criterion 0 never holds", "xx__x", {0}, 4, "", "1 2 - - 5", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gDeletions = DeletionLog{};
        changed() = 0;
        const UID table = Table(c.rows, 0, Rule(c.criteria, c.action ? std::vector<int32>{c.action}
                                                                      : std::vector<int32>{}, c.arg));
        EXPECT_EQ(processTable(doc.db, table), 0);
        EXPECT_EQ(Rows(table), c.left);
        const bool gone = std::string(c.left) == "gone";
        EXPECT_EQ(gDeletions.commands.size(), c.rowDeletions + (gone ? 1 : 0));
        EXPECT_EQ(changed(), gDeletions.commands.empty() ? 0 : 1);
    }
}

TEST_F(VariableTablesHost, HeaderRowsStayOutOfTheBodyAndAWholeTableEndsItsWalk)
{
    // All body rows blank under two header rows: the table goes when the
    // second header row (filled) is reached; the first header row, blank,
    // is never read from the removed table.
    const UID table = Table("_x___", 2, Rule({1}, {4}));
    EXPECT_EQ(processTable(doc.db, table), 0);
    EXPECT_EQ(Rows(table), "gone");
    ASSERT_EQ(gDeletions.commands.size(), 1u);
    EXPECT_EQ(gDeletions.commands[0], kDeleteTableCmdBoss);
    EXPECT_TRUE(host::TablesOfStory(UIDRef(doc.db, host::StoryOfFrame(UIDRef(doc.db, frame)))).empty());

    // With one header row, blank rows at the body's top count from it.
    gDeletions = DeletionLog{};
    const UID second = Table("x__xx", 1, Rule({1}, {1}));
    EXPECT_EQ(processTable(doc.db, second), 0);
    EXPECT_EQ(Rows(second), "1 4 5");
}

TEST_F(VariableTablesHost, AFailingDeletionEndsTheTablesWalkWithOne)
{
    gDeletions.stop = true;
    const UID table = Table("x_x__", 0, Rule({1}, {4}));
    EXPECT_EQ(processTable(doc.db, table), 1);
    EXPECT_EQ(Rows(table), "1 - 3 - -");
    // The lower run is tried, the walk ends, and the pending run is offered
    // once more at the end.
    EXPECT_EQ(gDeletions.commands.size(), 2u);
}

TEST_F(VariableTablesHost, EveryTableOfAStoryFromTheLastAndTablesWithoutRecords)
{
    const UID first = Table("x_x", 0, Rule({1}, {4}));
    const UID plain = host::CreateTable(UIDRef(doc.db, frame), 2, 2);   // no record: left alone
    const UID last = Table("__x", 0, Rule({1}, {1}));
    InterfacePtr<ITextModel> story(doc.db, host::StoryOfFrame(UIDRef(doc.db, frame)), IID_ITEXTMODEL);
    EXPECT_EQ(processTables(story), 0);
    EXPECT_EQ(Rows(first), "1 3");
    EXPECT_EQ(Rows(last), "3");
    EXPECT_EQ(host::CellsOfTable(UIDRef(doc.db, plain)).size(), 4u);
}

}  // namespace
