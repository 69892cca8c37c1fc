// Variable tables: a table with a variable-table record (criteria and
// actions, AttributeRecords.h) loses the rows whose cells meet the criteria
// after a record was merged, or the whole table when every body row does,
// subject to where the run of matching rows lies (the action). The text
// merge runs the step for each table once its cells were merged.
//
// Design notes.
//  - Cells are walked from the last to the first, so every deletion lies
//    below the rows still to be visited; runs of matching rows are deleted
//    as one row deletion each, the lower run first.
//  - A whole-table deletion ends that table's cell walk at once: no cell of
//    the removed table is read afterwards.
//  - tableStructureChanged is raised whenever rows or a table were deleted;
//    the table and text suites clear it before their merge and read it after.
#pragma once

#include <vector>

#include "engine/tags/AttributeRecords.h"
#include "platform/sdk/K2Types.h"
#include "platform/sdk/UIDRef.h"

class ITableModel;
class ITextModel;

// Action types: the run [first, last] is acted on when it begins at the
// first body row (1), ends at the last (2), either (3), always (4).
constexpr int32 kTableActionAtTop = 1;
constexpr int32 kTableActionAtBottom = 2;
constexpr int32 kTableActionAtEither = 3;
constexpr int32 kTableActionAlways = 4;

// Every table of the story, from the last to the first. 0 when all were
// handled; 1 when a table could not be read or a deletion failed; else the
// record decoder's error.
int32 ProcessVariableTables(ITextModel* story);
// One table; the same answers.
int32 ProcessVariableTable(IDataBase* db, UID table);
// The story's tables. 1 without a database.
int32 ListStoryTables(ITextModel* story, UIDList* tables);
// Applies the first action to the run of rows; *tableDeleted (may be null)
// is set when the whole table went. 0 when nothing was to be done or the
// deletion succeeded; 1 without table commands; else the command's error.
int32 ApplyTableRowAction(ITableModel* table, int32 first, int32 last, const std::vector<attrRecEntry>& actions,
                          int16* tableDeleted = nullptr);
// The table of `story` whose last cell (in the walkers' row order) has the
// text `cellStory`; kInvalidUID when none.
UID TableEndingWithCellStory(ITextModel* story, UID cellStory);

int16& GetTableStructureChanged();
