// Tables. A table (kTableModelBoss) is anchored in a story and holds a grid
// of cells (kTableCellBoss, row-major); each cell's text is a story of its
// own. Tables and cells carry attribute overrides: attribute objects stored
// as their class and streamed bytes (AttributeData.h).
//
//   ITableModel         on tables: the grid
//   ITableCell          on cells: where the cell is and its text
//   ITableAttributes    on both (IID_ITABLEATTRIBUTES): read an override,
//                       apply a list of overrides as one command
//   ITableAttrModifier  on both (IID_ITABLEATTRMODIFIER): the overrides
//                       themselves; call its setters from a command
//   ITableCommands      on tables (IID_ITABLECOMMANDS): row and table
//                       deletion, each one host command
//
// The first GetHeaderRowCount rows are header rows; the rows below them are
// the body rows. A merged cell covers a rectangle of grid positions: each of
// them answers the merged cell, whose anchor is the rectangle's top-left
// position.
#pragma once

#include <vector>

#include "AttributeBossList.h"
#include "HostIDs.h"
#include "IPMUnknown.h"

class ITableModel : public IPMUnknown {
public:
    // Every row of the grid, header rows included (the callers walk all).
    virtual int32 GetBodyRowCount() const = 0;
    virtual int32 GetHeaderRowCount() const = 0;
    // The rows below the header rows: [*start, *start + *count).
    virtual void GetBodyRowRange(int32* start, int32* count) const = 0;
    // The cells from the last to the first (bottom row first, right to left),
    // a merged area once by its top-left cell.
    virtual std::vector<UID> GetCellsInReverse() const = 0;
    virtual int32 GetColumnCount() const = 0;
    virtual UID GetCellUID(int32 row, int32 column) const = 0;   // kInvalidUID outside the grid
    virtual UID GetStoryUID() const = 0;                         // the story it is anchored in
    // Host side, while a command builds the table.
    virtual void Init(UID story, int32 rows, int32 columns, const std::vector<UID>& cells) = 0;
    virtual void SetHeaderRowCount(int32 rows) = 0;
    // Takes the rows out of the grid (their cells stay for the caller).
    virtual void RemoveRows(int32 start, int32 count) = 0;
    // Whether the position is the top-left one of the cell that covers it.
    virtual bool16 IsAnchor(int32 row, int32 column) const = 0;
    // Host side: the rectangle [top, bottom) x [left, right) becomes one
    // cell, the top-left one; the caller deletes the others.
    virtual void Merge(int32 top, int32 left, int32 bottom, int32 right) = 0;
};

class ITableCommands : public IPMUnknown {
public:
    // Deletes rows [start, start + count) with their cells and cell text;
    // kFailure (nothing deleted) for a range outside the grid.
    virtual ErrorCode DeleteRows(int32 start, int32 count) = 0;
    // Deletes the table from its story, with its cells and cell text.
    virtual ErrorCode DeleteTable() = 0;
};

class ITableCell : public IPMUnknown {
public:
    virtual UID GetTableUID() const = 0;
    virtual int32 GetRow() const = 0;
    virtual int32 GetColumn() const = 0;
    virtual UID GetTextStoryUID() const = 0;
    virtual void Init(UID table, int32 row, int32 column, UID story) = 0;
};

class ITableAttributes : public IPMUnknown {
public:
    // The override of an attribute class as a new object (interface `iid`,
    // AddRef'd), or null when there is none.
    virtual IPMUnknown* QueryAttribute(ClassID cls, PMIID iid) const = 0;
    // Applies the list's attributes as overrides (replacing those of the same
    // classes) in one host command; its result.
    virtual ErrorCode ApplyOverrides(const AttributeBossList& list) = 0;
};

class ITableAttrModifier : public IPMUnknown {
public:
    virtual int32 CountOverrides() const = 0;
    virtual TextAttribute GetNthOverride(int32 n) const = 0;
    virtual const TextAttribute* FindOverride(ClassID cls) const = 0;
    // Inside a command.
    virtual void ApplyOverrides(const AttributeBossList& list) = 0;
    // Removes the overrides of the classes in the list.
    virtual void ClearOverrides(const AttributeBossList& list) = 0;
};
