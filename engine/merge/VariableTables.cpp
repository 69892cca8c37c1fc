// Variable tables (see VariableTables.h).
#include "engine/merge/VariableTables.h"

#include "platform/sdk/IDataBase.h"
#include "platform/sdk/ITableModel.h"
#include "platform/sdk/ITextModel.h"
#include "platform/sdk/InterfacePtr.h"
#include "platform/sdk/ObjectModel.h"

namespace {

int16 tableStructureChanged = 0;

// One row's flags while its cells are tested.
struct rowTest {
    int16 everyHeld = 1;
    int16 someHeld = 0;
    bool positive = false;

    bool Matches() const { return positive ? everyHeld == 1 : someHeld == 1; }
    void Next()
    {
        everyHeld = 1;
        someHeld = 0;
    }
    void Take(bool held)
    {
        if (held)
            someHeld = 1;
        else
            everyHeld = 0;
    }
};

// The run of matching rows, first and last as row numbers.
struct pendingRun {
    int32 first = -1, last = -1, top = -1;
    void Extend(int32 row)
    {
        if (top == -1)
            top = row;
        first = row;
        last = top;
    }
    void Reset() { first = last = top = -1; }
};

void TestCell(const std::vector<attrRecEntry>& criteria, const std::u16string& text, rowTest& row)
{
    for (const attrRecEntry& c : criteria) {
        switch (c.item) {
        case 0:
            row.everyHeld = 0;
            row.positive = false;
            break;
        case 1:
        case 2:
            row.Take(IsBlankText(text));
            row.positive = c.item == 1;
            break;
        case 3:
        case 4:
            row.Take(PMString::FromUTF16(text).Contains(c.arg));
            row.positive = c.item == 3;
            break;
        case 5:
        case 6:
            row.everyHeld = 0;
            row.Take(IsBlankText(text));
            row.positive = false;
            break;
        default:
            break;
        }
    }
}

// The text of the cell's story thread less its closing character; false
// when the cell has no text.
bool CellText(IDataBase* db, UID cell, std::u16string* text)
{
    InterfacePtr<ITableCell> c(db, cell, IID_ITABLECELL);
    InterfacePtr<ITextModel> story(db, c ? c->GetTextStoryUID() : kInvalidUID, IID_ITEXTMODEL);
    if (!story)
        return false;
    int32 start = 0, length = 0;
    if (!story->GetStoryThreadRange(0, &start, &length))
        return false;
    *text = story->GetText(start, std::max(length - 1, int32(0)));
    return true;
}

bool ActionHolds(int32 action, int32 first, int32 last, int32 bodyStart, int32 bodyCount)
{
    const bool atTop = first == bodyStart;
    const bool atBottom = last + 1 == bodyStart + bodyCount;
    switch (action) {
    case kTableActionAtTop:
        return atTop;
    case kTableActionAtBottom:
        return atBottom;
    case kTableActionAtEither:
        return atTop || atBottom;
    case kTableActionAlways:
        return true;
    default:
        return false;
    }
}

}  // namespace

int16& GetTableStructureChanged() { return tableStructureChanged; }

int32 ListStoryTables(ITextModel* story, UIDList* tables)
{
    IDataBase* db = story ? ::GetDataBase(story) : nullptr;
    if (!db || !tables)
        return 1;
    for (int32 i = 0; i < story->GetTableCount(); ++i) {
        const UID table = story->GetNthTableUID(i);
        if (!db->IsValidUID(table))
            return 1;
        if (InterfacePtr<ITableModel>(db, table, IID_ITABLEMODEL))
            tables->Append(UIDRef(db, table));
    }
    return 0;
}

int32 ApplyTableRowAction(ITableModel* table, int32 first, int32 last, const std::vector<attrRecEntry>& actions,
                          int16* tableDeleted)
{
    if (first < 0 && last < 0)
        return 0;
    if (actions.empty() || !table)
        return 0;
    int32 bodyStart = 0, bodyCount = 0;
    table->GetBodyRowRange(&bodyStart, &bodyCount);
    if (!ActionHolds(actions.front().item, first, last, bodyStart, bodyCount))
        return 0;
    InterfacePtr<ITableCommands> commands(table, IID_ITABLECOMMANDS);
    if (!commands)
        return 1;
    const bool whole = first == bodyStart && last - first + 1 == bodyCount;
    const ErrorCode err = whole ? commands->DeleteTable() : commands->DeleteRows(first, last - first + 1);
    if (err != kSuccess)
        return int32(err);
    tableStructureChanged = 1;
    if (whole && tableDeleted)
        *tableDeleted = 1;
    return 0;
}

int32 ProcessVariableTable(IDataBase* db, UID tableUID)
{
    InterfacePtr<ITableModel> table(db, tableUID, IID_ITABLEMODEL);
    if (!db || !table)
        return 1;
    VarTableAttrRec record;
    if (const int16 err = DecodeVarTableAttrRec(table, &record); err != 0)
        return err;
    if (record.status != 0)
        return 0;

    int32 currentRow = -1;
    pendingRun run;
    rowTest row;
    int16 deleted = 0;
    bool endedEarly = false;
    for (UID cellUID : table->GetCellsInReverse()) {
        InterfacePtr<ITableCell> cell(db, cellUID, IID_ITABLECELL);
        if (!cell) {
            endedEarly = true;
            break;
        }
        const int32 r = cell->GetRow();
        if (currentRow == -1)
            currentRow = r;
        if (r != currentRow) {
            if (row.Matches()) {
                run.Extend(currentRow);
            } else {
                const int32 err = ApplyTableRowAction(table, run.first, run.last, record.actions, &deleted);
                if (deleted)
                    return err;   // the table is gone: none of its cells may be read again
                if (err != 0) {
                    // The run stays pending and is offered once more below.
                    endedEarly = true;
                    break;
                }
                run.Reset();
            }
            row.Next();
        }
        currentRow = r;
        std::u16string text;
        if (!CellText(db, cellUID, &text)) {
            endedEarly = true;
            break;
        }
        TestCell(record.criteria, text, row);
    }
    if (currentRow != -1 && row.Matches())
        run.Extend(currentRow);
    const int32 err = ApplyTableRowAction(table, run.first, run.last, record.actions, &deleted);
    return err != 0 || endedEarly ? 1 : 0;
}

int32 ProcessVariableTables(ITextModel* story)
{
    UIDList tables;
    if (const int32 err = ListStoryTables(story, &tables); err != 0)
        return err;
    int32 result = 0;
    for (int32 i = tables.Length() - 1; i >= 0 && result == 0; --i)
        result = ProcessVariableTable(tables.GetDataBase(), tables[i]);
    return result;
}

UID TableEndingWithCellStory(ITextModel* story, UID cellStory)
{
    IDataBase* db = story ? ::GetDataBase(story) : nullptr;
    if (!db || cellStory == kInvalidUID)
        return kInvalidUID;
    for (int32 i = 0; i < story->GetTableCount(); ++i) {
        InterfacePtr<ITableModel> table(db, story->GetNthTableUID(i), IID_ITABLEMODEL);
        if (!table || table->GetBodyRowCount() < 1 || table->GetColumnCount() < 1)
            continue;
        InterfacePtr<ITableCell> last(
            db, table->GetCellUID(table->GetBodyRowCount() - 1, table->GetColumnCount() - 1), IID_ITABLECELL);
        if (last && last->GetTextStoryUID() == cellStory)
            return story->GetNthTableUID(i);
    }
    return kInvalidUID;
}
