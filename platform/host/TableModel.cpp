// Tables: the table and cell objects, their attribute overrides, and the
// commands that make a table and apply overrides.
//
//   story --tables--> table (kTableModelBoss) --cells, row-major--> cell (kTableCellBoss)
//                                                                     `--> the cell's own story
//
// A table's overrides and each cell's are lists of attributes stored as
// their class and streamed bytes, at most one per class, in the order they
// were first applied.
#include <algorithm>

#include "HostCommands.h"
#include "ModelSupport.h"
#include "platform/sdk/CmdUtils.h"
#include "platform/sdk/Command.h"
#include "platform/sdk/HostObject.h"
#include "platform/sdk/ErrorUtils.h"
#include "platform/sdk/ISubject.h"
#include "platform/sdk/ITableModel.h"
#include "platform/sdk/ITextModel.h"

namespace host {
// Stores a table as a grid of cell UIDs over separate cell objects, each with a text story of its
// own, and changes structure and attributes through commands. The host::cmds functions and
// TableCommandsImpl build a command, set its fields and process it; DoExecute checks them and
// works on the grid and the cell objects, and DoNotify tells the subjects. A merged cell is one
// UID repeated over its rectangle, so code that walks the grid has to expect repeats. A cell's
// position is held twice, by its place in the grid and by the row and column in the cell, so both
// must be kept in step.
void DefineTableClasses();
}

namespace {

using host::FieldIO;
using host::PersistentImpl;

// rows counts header rows too, and cells holds rows * columns UIDs, row by row. Slots covered by a
// merge repeat the UID of its top-left cell.
struct TableState {
    UID story = kInvalidUID;
    int32 rows = 0;
    int32 columns = 0;
    std::vector<UID> cells;
    // Counted from the top: the header is rows 0 to headerRows - 1.
    int32 headerRows = 0;
    void Fields(FieldIO& io)
    {
        io.Ref("story", story);
        io.Int32("rows", rows);
        io.Int32("columns", columns);
        io.RefList("cells", cells);
        io.Int32("headerRows", headerRows);
    }
};

class TableModelImpl : public PersistentImpl<ITableModel, TableState> {
public:
    using PersistentImpl::PersistentImpl;
    // Counts all rows, headers included, unlike GetBodyRowRange. The commands check their row
    // indexes against this number.
    int32 GetBodyRowCount() const override { return fState.rows; }
    int32 GetColumnCount() const override { return fState.columns; }
    // In a table of 3 columns, row 2 and column 1 give index 2 * 3 + 1 = 7. Indexes outside the
    // grid give kInvalidUID, so callers may probe without checking first.
    UID GetCellUID(int32 row, int32 column) const override
    {
        if (row < 0 || column < 0 || row >= fState.rows || column >= fState.columns)
            return kInvalidUID;
        const size_t i = size_t(row) * size_t(fState.columns) + size_t(column);
        // Covers a list that is shorter than rows * columns.
        return i < fState.cells.size() ? fState.cells[i] : kInvalidUID;
    }
    UID GetStoryUID() const override { return fState.story; }
    // Limited on reading as well as in SetHeaderRowCount, since Fields puts no range on the stored
    // number.
    int32 GetHeaderRowCount() const override { return std::clamp(fState.headerRows, int32(0), fState.rows); }
    // Describes the rows below the header: 5 rows with 1 header row give start 1 and count 4,
    // while GetBodyRowCount gives 5. Either pointer may be null.
    void GetBodyRowRange(int32* start, int32* count) const override
    {
        if (start)
            *start = GetHeaderRowCount();
        if (count)
            *count = fState.rows - GetHeaderRowCount();
    }
    // Goes from the bottom right to the top left and takes anchors only, so a merged cell is
    // listed once.
    std::vector<UID> GetCellsInReverse() const override
    {
        std::vector<UID> cells;
        for (int32 r = fState.rows - 1; r >= 0; --r)
            for (int32 c = fState.columns - 1; c >= 0; --c)
                if (IsAnchor(r, c))
                    cells.push_back(GetCellUID(r, c));
        return cells;
    }
    // True for the top-left slot of a cell, found by comparing with the slots above and to the
    // left. After a merge of rows 0-1 and columns 0-1, slot (0,0) is the anchor; (0,1) matches its
    // left neighbour and (1,0) the one above, so neither is.
    bool16 IsAnchor(int32 row, int32 column) const override
    {
        const UID cell = GetCellUID(row, column);
        return cell != kInvalidUID && (row == 0 || GetCellUID(row - 1, column) != cell) &&
               (column == 0 || GetCellUID(row, column - 1) != cell);
    }
    // bottom and right are exclusive: 0, 0, 2, 2 covers four slots. Only the grid changes here;
    // the cells that drop out of it are left for MergeTableCellsCmd to delete.
    void Merge(int32 top, int32 left, int32 bottom, int32 right) override
    {
        const UID anchor = GetCellUID(top, left);
        if (anchor == kInvalidUID || bottom > fState.rows || right > fState.columns)
            return;
        PreDirty();
        // Writes straight into cells without GetCellUID's size test, so the list must hold the
        // full rows * columns entries, as NewTableCmd supplies.
        for (int32 r = top; r < bottom; ++r)
            for (int32 c = left; c < right; ++c)
                fState.cells[size_t(r) * size_t(fState.columns) + size_t(c)] = anchor;
    }
    void Init(UID story, int32 rows, int32 columns, const std::vector<UID>& cells) override
    {
        PreDirty();
        // Also sets the header rows to 0, so SetHeaderRowCount has to follow Init.
        fState = TableState{story, rows, columns, cells, 0};
    }
    void SetHeaderRowCount(int32 rows) override
    {
        PreDirty();
        fState.headerRows = std::clamp(rows, int32(0), fState.rows);
    }
    // Takes the rows out of the grid and leaves the cell objects alone; DeleteTableRowsCmd deletes
    // those and renumbers the rest. A range that is empty or not inside the table changes nothing.
    void RemoveRows(int32 start, int32 count) override
    {
        if (start < 0 || count < 1 || start + count > fState.rows)
            return;
        PreDirty();
        // Rows lie one after another, so a range of rows is one block: with 3 columns, start 1 and
        // count 2 erase entries 3 to 8.
        const auto first = fState.cells.begin() + ptrdiff_t(start) * fState.columns;
        fState.cells.erase(first, first + ptrdiff_t(count) * fState.columns);
        fState.rows -= count;
        // Header rows deleted with the range are no header rows any more.
        const int32 headersGone = std::max(int32(0), std::min(fState.headerRows, start + count) - start);
        // With 3 header rows, deleting 5 rows from row 1 takes min(3, 6) - 1 = 2 of them and
        // leaves 1. Deleting one row from row 4 gives min(3, 5) - 4 = -1, which the max turns into
        // 0.
        fState.headerRows -= headersGone;
    }
};
CREATE_PERSIST_PMINTERFACE(TableModelImpl, kTableModelImpl);
host::FieldCodecRegistration gTableCodec(kTableModelImpl, host::MakeFieldCodec<TableState>("table"));

struct CellState {
    UID table = kInvalidUID;
    int32 row = 0;
    int32 column = 0;
    UID story = kInvalidUID;
    void Fields(FieldIO& io)
    {
        io.Ref("table", table);
        io.Int32("row", row);
        io.Int32("column", column);
        io.Ref("story", story);
    }
};

class TableCellImpl : public PersistentImpl<ITableCell, CellState> {
public:
    using PersistentImpl::PersistentImpl;
    UID GetTableUID() const override { return fState.table; }
    int32 GetRow() const override { return fState.row; }
    int32 GetColumn() const override { return fState.column; }
    UID GetTextStoryUID() const override { return fState.story; }
    // Serves for moving a cell too: DeleteTableRowsCmd passes the cell's own table and story back
    // in with a new row and column.
    void Init(UID table, int32 row, int32 column, UID story) override
    {
        PreDirty();
        fState = CellState{table, row, column, story};
    }
};
CREATE_PERSIST_PMINTERFACE(TableCellImpl, kTableCellImpl);
host::FieldCodecRegistration gCellCodec(kTableCellImpl, host::MakeFieldCodec<CellState>("cell"));

struct OverrideState {
    // The class ID's 32 bits as a signed number; comparisons cast it back to uint32 first.
    int32 cls = 0;
    std::vector<uchar> data;
    void Fields(FieldIO& io)
    {
        io.Int32("class", cls);
        io.Bytes("data", data);
    }
};

struct OverridesState {
    std::vector<OverrideState> overrides;
    void Fields(FieldIO& io) { io.Records("overrides", overrides); }
};

// Keeps the overrides twice: fState is the stored form, fCache the same list as TextAttribute for
// the getters. Each change to fState made here must end with Rebuild, or the getters go on giving
// the old values.
class TableAttrOverridesImpl : public PersistentImpl<ITableAttrModifier, OverridesState> {
public:
    using PersistentImpl::PersistentImpl;

    // Reading replaces fState behind the cache, so the cache is rebuilt afterwards; writing leaves
    // it as it is.
    void ReadWrite(IPMStream* s, ImplementationID id)
    {
        PersistentImpl::ReadWrite(s, id);
        if (s->IsReading())
            Rebuild();
    }

    int32 CountOverrides() const override { return int32(fCache.size()); }
    TextAttribute GetNthOverride(int32 n) const override
    {
        return n >= 0 && n < CountOverrides() ? fCache[size_t(n)] : TextAttribute{};
    }
    // The pointer leads into fCache and is good only until the next Rebuild, so callers must not
    // keep it across a change of overrides.
    const TextAttribute* FindOverride(ClassID cls) const override
    {
        for (const TextAttribute& a : fCache)
            if (a.cls == cls)
                return &a;
        return nullptr;
    }
    // A class already present keeps its place and gets the new bytes; a new one goes to the end.
    // Applying B and C to the list A, B gives A, B, C with B's data replaced. An empty list
    // returns before PreDirty.
    void ApplyOverrides(const AttributeBossList& list) override
    {
        const std::vector<TextAttribute> added = list.Streamed();
        if (added.empty())
            return;
        PreDirty();
        for (const TextAttribute& a : added) {
            auto it = std::find_if(fState.overrides.begin(), fState.overrides.end(),
                                   [&](const OverrideState& o) { return uint32(o.cls) == a.cls.v; });
            if (it == fState.overrides.end())
                fState.overrides.push_back(OverrideState{int32(a.cls.v), a.data});
            else
                it->data = a.data;
        }
        Rebuild();
    }
    void ClearOverrides(const AttributeBossList& list) override
    {
        auto named = [&](const OverrideState& o) { return list.ContainsClass(ClassID(uint32(o.cls))); };
        // Looks for a match first, so that clearing classes which are not set does not reach
        // PreDirty.
        if (std::none_of(fState.overrides.begin(), fState.overrides.end(), named))
            return;
        PreDirty();
        fState.overrides.erase(std::remove_if(fState.overrides.begin(), fState.overrides.end(), named),
                               fState.overrides.end());
        Rebuild();
    }

private:
    void Rebuild()
    {
        fCache.clear();
        for (const OverrideState& o : fState.overrides)
            fCache.push_back(TextAttribute{ClassID(uint32(o.cls)), o.data});
    }
    std::vector<TextAttribute> fCache;
};
CREATE_PERSIST_PMINTERFACE(TableAttrOverridesImpl, kTableAttrOverridesImpl);
host::FieldCodecRegistration gOverridesCodec(kTableAttrOverridesImpl,
                                             host::MakeFieldCodec<OverridesState>("attributeOverrides"));

class TableAttributesImpl : public CPMUnknown<ITableAttributes> {
public:
    explicit TableAttributesImpl(IPMUnknown* boss) : CPMUnknown<ITableAttributes>(boss) {}
    // Gives null when this object has no override of the class; no default and no value from the
    // table is looked up for a cell.
    IPMUnknown* QueryAttribute(ClassID cls, PMIID iid) const override
    {
        InterfacePtr<ITableAttrModifier> overrides(this, IID_ITABLEATTRMODIFIER);
        const TextAttribute* a = overrides ? overrides->FindOverride(cls) : nullptr;
        return a ? hostsdk::CreateAttribute(*a, iid) : nullptr;
    }
    // Goes through a command on this object's own UID instead of calling the modifier beside it,
    // so the change is also announced by ApplyTableAttrCmd.
    ErrorCode ApplyOverrides(const AttributeBossList& list) override
    {
        return host::cmds::ApplyTableAttributes(UIDList(UIDRef(hostsdk::GetDataBase(this), hostsdk::GetUID(this))),
                                                list);
    }
};
CREATE_PMINTERFACE(TableAttributesImpl, kTableAttributesImpl);

void Fail() { ErrorUtils::PMSetGlobalErrorCode(kFailure); }

// An object without a subject is passed over silently.
void Announce(IDataBase* db, UID uid, ClassID change, PMIID protocol, void* by)
{
    if (InterfacePtr<ISubject> s{db, uid, IID_ISUBJECT})
        s->Change(change, protocol, by);
}

// Creates the table, its cells and a story for each cell, then links the table to the given story.
// table is set during DoExecute, and host::cmds::NewTable reads it after processing.
class NewTableCmd : public Command {
public:
    explicit NewTableCmd(IPMUnknown* boss) : Command(boss) {}
    IDataBase* db = nullptr;
    UID story = kInvalidUID;
    int32 rows = 0, columns = 0, headerRows = 0;
    UID table = kInvalidUID;

protected:
    void DoExecute() override
    {
        InterfacePtr<ITextModel> text(db, story, IID_ITEXTMODEL);
        // Checked before anything is allocated. The product is formed in 64 bits because 100000 *
        // 100000 would not fit in 32. A table of 100 by 100 just passes, 101 by 100 does not.
        if (!text || rows < 1 || columns < 1 || int64(rows) * columns > kMaxCells)
            return Fail();
        table = db->NewUID(kTableModelBoss);
        std::vector<UID> cells;
        // Rows outside and columns inside: the list must come out in the row-major order that
        // GetCellUID computes with.
        for (int32 r = 0; r < rows; ++r)
            for (int32 c = 0; c < columns; ++c) {
                const UID cell = db->NewUID(kTableCellBoss);
                const UID cellStory = db->NewUID(kTextStoryBoss);
                InterfacePtr<ITableCell> tc(db, cell, IID_ITABLECELL);
                if (!tc)
                    return Fail();
                tc->Init(table, r, c, cellStory);
                cells.push_back(cell);
            }
        InterfacePtr<ITableModel> tm(db, table, IID_ITABLEMODEL);
        if (!tm)
            return Fail();
        tm->Init(story, rows, columns, cells);
        // Must come after Init, which resets the header rows. Too large a number is cut to the row
        // count.
        tm->SetHeaderRowCount(headerRows);
        // The story learns of the table only when its grid is complete.
        text->AddTable(table);
        fItemList = UIDList(UIDRef(db, table));
    }
    void DoNotify() override
    {
        // Told twice so that observers of the story and observers of the whole document both hear
        // of it; each must be attached under IID_ITEXTMODEL.
        Announce(db, story, kNewTableCmdBoss, IID_ITEXTMODEL, this);
        Announce(db, db->GetRootUID(), kNewTableCmdBoss, IID_ITEXTMODEL, this);
    }
    PMString* CreateName() override { return new PMString("Insert Table"); }

private:
    static constexpr int64 kMaxCells = 10000;
};
CREATE_PMINTERFACE(NewTableCmd, kNewTableCmdImpl);

// The item list may name tables and cells alike, since both classes carry the modifier.
class ApplyTableAttrCmd : public Command {
public:
    explicit ApplyTableAttrCmd(IPMUnknown* boss) : Command(boss) {}
    AttributeBossList list;

protected:
    void DoExecute() override
    {
        IDataBase* db = fItemList.GetDataBase();
        // An empty attribute list is an error here, while the modifier's own ApplyOverrides just
        // ignores it.
        if (fItemList.IsEmpty() || list.CountBosses() == 0)
            return Fail();
        for (UID uid : fItemList) {
            InterfacePtr<ITableAttrModifier> m(db, uid, IID_ITABLEATTRMODIFIER);
            if (!m)
                return Fail();
            m->ApplyOverrides(list);
        }
    }
    void DoNotify() override
    {
        IDataBase* db = fItemList.GetDataBase();
        // Sent once for the whole item list and only to the document root, not to each table.
        Announce(db, db->GetRootUID(), kApplyTableAttrCmdBoss, IID_ITABLEATTRIBUTES, this);
    }
    PMString* CreateName() override { return new PMString("Table Attributes"); }
};
CREATE_PMINTERFACE(ApplyTableAttrCmd, kApplyTableAttrCmdImpl);

// The cast is unchecked, so cls must be a command class implemented by C. The pointer in *impl is
// good only while the returned command is held.
template <class C>
InterfacePtr<ICommand> Make(ClassID cls, C** impl)
{
    InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(cls));
    *impl = cmd ? static_cast<C*>(cmd.get()) : nullptr;
    return cmd;
}

// A merged cell may be named more than once.
void DeleteCellsAndText(IDataBase* db, std::vector<UID> cells)
{
    // Sorting brings equal UIDs together, which std::unique needs to remove repeats; a UID would
    // otherwise be deleted twice. The vector is a copy, so the caller's order is unaffected.
    std::sort(cells.begin(), cells.end());
    cells.erase(std::unique(cells.begin(), cells.end()), cells.end());
    for (UID cell : cells) {
        InterfacePtr<ITableCell> c(db, cell, IID_ITABLECELL);
        // The story's UID has to be read from the cell before the cell itself is deleted.
        const UID story = c ? c->GetTextStoryUID() : kInvalidUID;
        if (story != kInvalidUID && db->IsValidUID(story))
            db->DeleteUID(story);
        db->DeleteUID(cell);
    }
}

class DeleteTableRowsCmd : public Command {
public:
    explicit DeleteTableRowsCmd(IPMUnknown* boss) : Command(boss) {}
    int32 start = 0, count = 0;

protected:
    void DoExecute() override
    {
        IDataBase* db = fItemList.GetDataBase();
        InterfacePtr<ITableModel> tm(db, fItemList.IsEmpty() ? kInvalidUID : fItemList.At(0), IID_ITABLEMODEL);
        if (!tm || start < 0 || count < 1 || start + count > tm->GetBodyRowCount())
            return Fail();
        // Collected before RemoveRows, because afterwards the same indexes name the rows that
        // moved up.
        std::vector<UID> gone;
        for (int32 r = start; r < start + count; ++r)
            for (int32 c = 0; c < tm->GetColumnCount(); ++c)
                gone.push_back(tm->GetCellUID(r, c));
        // With 5 rows, deleting 2 from row 1 turns old row 3 into row 1. The loop below therefore
        // begins at start and gives the cells their new position, taking anchors only so that a
        // merged cell gets its top-left slot.
        tm->RemoveRows(start, count);
        DeleteCellsAndText(db, gone);
        // The cells below move up.
        for (int32 r = start; r < tm->GetBodyRowCount(); ++r)
            for (int32 c = 0; c < tm->GetColumnCount(); ++c)
                if (InterfacePtr<ITableCell> cell{db, tm->IsAnchor(r, c) ? tm->GetCellUID(r, c) : kInvalidUID,
                                                  IID_ITABLECELL})
                    cell->Init(cell->GetTableUID(), r, c, cell->GetTextStoryUID());
    }
    void DoNotify() override
    {
        IDataBase* db = fItemList.GetDataBase();
        Announce(db, db->GetRootUID(), kDeleteTableRowsCmdBoss, IID_ITABLEMODEL, this);
    }
    PMString* CreateName() override { return new PMString("Delete Rows"); }
};
CREATE_PMINTERFACE(DeleteTableRowsCmd, kDeleteTableRowsCmdImpl);

class DeleteTableCmd : public Command {
public:
    explicit DeleteTableCmd(IPMUnknown* boss) : Command(boss) {}

protected:
    void DoExecute() override
    {
        IDataBase* db = fItemList.GetDataBase();
        const UID table = fItemList.IsEmpty() ? kInvalidUID : fItemList.At(0);
        InterfacePtr<ITableModel> tm(db, table, IID_ITABLEMODEL);
        // Without a table a null database is passed along, so one test below covers a missing
        // table and a missing story.
        InterfacePtr<ITextModel> text(tm ? db : nullptr, tm ? tm->GetStoryUID() : kInvalidUID, IID_ITEXTMODEL);
        if (!tm || !text)
            return Fail();
        // Kept in the command because DoNotify still needs the story when the table that knew it
        // is gone.
        story = tm->GetStoryUID();
        // The cells are listed while the grid can still be read.
        std::vector<UID> cells = tm->GetCellsInReverse();
        // The table leaves its story before its objects are deleted, so the story does not keep a
        // UID that no longer exists.
        text->RemoveTable(table);
        // Lets go of the table's interface before its object is deleted.
        tm.reset();
        DeleteCellsAndText(db, cells);
        db->DeleteUID(table);
    }
    void DoNotify() override
    {
        IDataBase* db = fItemList.GetDataBase();
        Announce(db, story, kDeleteTableCmdBoss, IID_ITEXTMODEL, this);
        Announce(db, db->GetRootUID(), kDeleteTableCmdBoss, IID_ITEXTMODEL, this);
    }
    PMString* CreateName() override { return new PMString("Delete Table"); }

private:
    UID story = kInvalidUID;
};
CREATE_PMINTERFACE(DeleteTableCmd, kDeleteTableCmdImpl);

// Merges a rectangle of cells into its top-left cell; the text of the others
// is dropped with them.
class MergeTableCellsCmd : public Command {
public:
    explicit MergeTableCellsCmd(IPMUnknown* boss) : Command(boss) {}
    // Rows top to bottom - 1 and columns left to right - 1; a rectangle without any slot is
    // refused.
    int32 top = 0, left = 0, bottom = 0, right = 0;

protected:
    void DoExecute() override
    {
        IDataBase* db = fItemList.GetDataBase();
        InterfacePtr<ITableModel> tm(db, fItemList.IsEmpty() ? kInvalidUID : fItemList.At(0), IID_ITABLEMODEL);
        if (!tm || top < 0 || left < 0 || bottom <= top || right <= left || bottom > tm->GetBodyRowCount() ||
            right > tm->GetColumnCount())
            return Fail();
        // Slots that already hold the anchor's UID are left out of the list, or the cell that is
        // to remain would be deleted with the others.
        const UID anchor = tm->GetCellUID(top, left);
        std::vector<UID> gone;
        for (int32 r = top; r < bottom; ++r)
            for (int32 c = left; c < right; ++c)
                if (tm->GetCellUID(r, c) != anchor)
                    gone.push_back(tm->GetCellUID(r, c));
        // Overwrites the UIDs of the absorbed cells in the grid, so they had to be collected
        // first.
        tm->Merge(top, left, bottom, right);
        DeleteCellsAndText(db, gone);
    }
    void DoNotify() override
    {
        IDataBase* db = fItemList.GetDataBase();
        Announce(db, db->GetRootUID(), kMergeTableCellsCmdBoss, IID_ITABLEMODEL, this);
    }
    PMString* CreateName() override { return new PMString("Merge Cells"); }
};
CREATE_PMINTERFACE(MergeTableCellsCmd, kMergeTableCellsCmdImpl);

class TableCommandsImpl : public CPMUnknown<ITableCommands> {
public:
    explicit TableCommandsImpl(IPMUnknown* boss) : CPMUnknown<ITableCommands>(boss) {}
    // The range is not checked here; DeleteTableRowsCmd refuses a bad one and the error code comes
    // back from ProcessCommand.
    ErrorCode DeleteRows(int32 start, int32 count) override
    {
        DeleteTableRowsCmd* c = nullptr;
        InterfacePtr<ICommand> cmd = Make(kDeleteTableRowsCmdBoss, &c);
        if (!c)
            return kFailure;
        cmd->SetItemList(UIDList(Self()));
        c->start = start;
        c->count = count;
        return CmdUtils::ProcessCommand(cmd);
    }
    // Processing deletes the very table this interface belongs to, so nothing of this object is
    // used afterwards.
    ErrorCode DeleteTable() override
    {
        DeleteTableCmd* c = nullptr;
        InterfacePtr<ICommand> cmd = Make(kDeleteTableCmdBoss, &c);
        if (!c)
            return kFailure;
        cmd->SetItemList(UIDList(Self()));
        return CmdUtils::ProcessCommand(cmd);
    }

private:
    UIDRef Self() const { return UIDRef(hostsdk::GetDataBase(this), hostsdk::GetUID(this)); }
};
CREATE_PMINTERFACE(TableCommandsImpl, kTableCommandsImpl);

}  // namespace

namespace host::cmds {

// Builds, fills and processes the command in one call. cmd must stay in scope until the result is
// read, as c points into it.
ErrorCode NewTable(IDataBase* db, UID story, int32 rows, int32 columns, UID* table, int32 headerRows)
{
    NewTableCmd* c = nullptr;
    InterfacePtr<ICommand> cmd = Make(kNewTableCmdBoss, &c);
    if (!c)
        return kFailure;
    c->db = db;
    c->story = story;
    c->rows = rows;
    c->columns = columns;
    c->headerRows = headerRows;
    const ErrorCode err = CmdUtils::ProcessCommand(cmd);
    // The command may have allocated a table before it failed, so its UID is handed out only on
    // success.
    if (table)
        *table = err == kSuccess ? c->table : kInvalidUID;
    return err;
}

// bottom and right are exclusive; the command checks the rectangle against the table.
ErrorCode MergeTableCells(const UIDRef& table, int32 top, int32 left, int32 bottom, int32 right)
{
    MergeTableCellsCmd* c = nullptr;
    InterfacePtr<ICommand> cmd = Make(kMergeTableCellsCmdBoss, &c);
    if (!c)
        return kFailure;
    cmd->SetItemList(UIDList(table));
    c->top = top;
    c->left = left;
    c->bottom = bottom;
    c->right = right;
    return CmdUtils::ProcessCommand(cmd);
}

// Copies the attribute list into the command, which applies it to each object in items.
ErrorCode ApplyTableAttributes(const UIDList& items, const AttributeBossList& list)
{
    ApplyTableAttrCmd* c = nullptr;
    InterfacePtr<ICommand> cmd = Make(kApplyTableAttrCmdBoss, &c);
    if (!c)
        return kFailure;
    cmd->SetItemList(items);
    c->list = list;
    return CmdUtils::ProcessCommand(cmd);
}

}  // namespace host::cmds

namespace host {

void DefineTableClasses()
{
    using hostsdk::DefineClass;
    // TableAttributesImpl finds its overrides by asking its own object for IID_ITABLEATTRMODIFIER,
    // so the two interfaces must stay together on tables and on cells.
    DefineClass({kTableModelBoss, kInvalidClass,
                 {{IID_ITABLEMODEL, kTableModelImpl},
                  {IID_ITABLEATTRIBUTES, kTableAttributesImpl},
                  {IID_ITABLEATTRMODIFIER, kTableAttrOverridesImpl},
                  {IID_ITABLECOMMANDS, kTableCommandsImpl},
                  {IID_ISUBJECT, kSubjectImpl}}});
    // Cells have no subject here; the commands announce changes to them at the document root.
    DefineClass({kTableCellBoss, kInvalidClass,
                 {{IID_ITABLECELL, kTableCellImpl},
                  {IID_ITABLEATTRIBUTES, kTableAttributesImpl},
                  {IID_ITABLEATTRMODIFIER, kTableAttrOverridesImpl}}});
    hostsdk::DefineClass({kNewTableCmdBoss, kInvalidClass, {{IID_ICOMMAND, kNewTableCmdImpl}}});
    hostsdk::DefineClass({kApplyTableAttrCmdBoss, kInvalidClass, {{IID_ICOMMAND, kApplyTableAttrCmdImpl}}});
    hostsdk::DefineClass({kDeleteTableRowsCmdBoss, kInvalidClass, {{IID_ICOMMAND, kDeleteTableRowsCmdImpl}}});
    hostsdk::DefineClass({kDeleteTableCmdBoss, kInvalidClass, {{IID_ICOMMAND, kDeleteTableCmdImpl}}});
    hostsdk::DefineClass({kMergeTableCellsCmdBoss, kInvalidClass, {{IID_ICOMMAND, kMergeTableCellsCmdImpl}}});
}

}  // namespace host
