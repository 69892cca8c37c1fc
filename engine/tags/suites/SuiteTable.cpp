// The table selection suite: links on the text of the selected cells (data
// tags, as on any text run), block tagging of the cell area, the merge, key
// change and proof of the cells' tags, the table's variable-table record,
// and, at the text focus inside the table, stepping from tag to tag and
// inserting a tag's text. VXCVSuiteTableASB sits on the abstract selection
// and combines the concrete parts (SuiteCombine.h); VXCVSuiteTableCSB works
// through its own object's table target.
//
// A cell is visited at its anchor, so a merged cell once. On this host each
// cell's text is a story of its own: a cell's range is [0, length) of that
// story, the last position its end marker, which is never tagged.
// MergeCells makes one first-occurrence tracker per cell (SuiteSupport.h).
#include <algorithm>
#include <functional>

#include "engine/merge/ChangeKeys.h"
#include "engine/merge/ItemRecords.h"
#include "engine/merge/ProofVisitors.h"
#include "engine/merge/PullStory.h"
#include "engine/merge/VariableTables.h"
#include "engine/shell/Alerts.h"
#include "engine/shell/AppPrefs.h"
#include "engine/shell/EngineStatus.h"
#include "engine/shell/TextTrimming.h"
#include "engine/tags/AttributeRecords.h"
#include "engine/tags/SequenceTaggers.h"
#include "engine/tags/suites/SuiteCombine.h"
#include "engine/tags/suites/SuiteInterfaces.h"
#include "engine/tags/suites/SuiteSupport.h"
#include "engine/tags/suites/SuiteTextParts.h"
#include "platform/mac/MacMemory.h"
#include "platform/sdk/CPMUnknown.h"
#include "platform/sdk/ITableModel.h"
#include "platform/sdk/ITextModel.h"
#include "platform/sdk/Utils.h"

using suites::IsOwnProduct;
using suites::TagContext;

namespace {

// Runs link, merge, key-change and proof work over a cell area in two layers: the ASB class
// forwards each call, and the CSB class does the work on its own table target. The cell-by-cell
// operations share one walk, VisitCells, which hands a lambda one cell's story and a tag context;
// results gather in captured locals. Merge, key change and proof first sum the text lengths for
// the progress decision, then build a visitor, check its status, and only then walk. The merge
// also depends on shared run state that has to be reset before its walk.
constexpr const char* kTableProgressKey = "0x1B9B00kVXCVProcessingTableSelectionMessageStringKey";
constexpr const char* kPriceTableKey = "0x1B9B00kVXCVPriceTableStringKey";
constexpr const char* kProofRangeKey = "0x1B9B00kVXCVProofRangeStringKey";
constexpr int32 kProgressAboveLength = 1023;

// ---- Abstract part -----------------------------------------------------------------

class VXCVSuiteTableASB : public CPMUnknown<IVXCVSuiteTable> {
public:
    explicit VXCVSuiteTableASB(IPMUnknown* boss) : CPMUnknown<IVXCVSuiteTable>(boss) {}

    // R defaults to int16, so calls whose interface method returns int32 have to name it;
    // otherwise the answer would be narrowed and 70000 would come back as 4464.
    template <class R = int16, class F>
    R Process(F f) const
    {
        return suites::Process<IVXCVSuiteTable, R>(this, IID_IVXCVSUITETABLE, f);
    }

    int16 CanApply() const override
    {
        return suites::Any<IVXCVSuiteTable, int16>(this, IID_IVXCVSUITETABLE,
                                                  [](IVXCVSuiteTable* s) { return s->CanApply(); });
    }
    int32 GetSelectedCells(GridArea& area) override
    {
        return Process<int32>([&](IVXCVSuiteTable* s) { return s->GetSelectedCells(area); });
    }
    // The lambda captures by reference, so start and length are the caller's own variables and a
    // concrete part writes straight into them.
    int16 ApplyLink(GridArea area, int16 redraw, const dbLinkRec* link, int32& start, int32& length,
                    int16 status) override
    {
        return Process([&](IVXCVSuiteTable* s) { return s->ApplyLink(area, redraw, link, start, length, status); });
    }
    int16 TagCells(GridArea area, int16 redraw, const dbLinkRec* link, int32 kind, int32 first, int32 second,
                   int16 status) override
    {
        return Process(
            [&](IVXCVSuiteTable* s) { return s->TagCells(area, redraw, link, kind, first, second, status); });
    }
    int16 GetLink(GridArea area, int16 redraw, dbLinkRec* link, int32& tagStart, int32& tagLength,
                  int16 status) override
    {
        return Process(
            [&](IVXCVSuiteTable* s) { return s->GetLink(area, redraw, link, tagStart, tagLength, status); });
    }
    int32 GetNextTagData(tagDataRec& tag, int32 position, int32 length, int16 select, Ptr* data, int32& foundStart,
                         int32& foundLength) override
    {
        return Process<int32>([&](IVXCVSuiteTable* s) {
            return s->GetNextTagData(tag, position, length, select, data, foundStart, foundLength);
        });
    }
    int32 GetPrevTagData(tagDataRec& tag, int32 position, int32 length, int16 select, Ptr* data, int32& foundStart,
                         int32& foundLength) override
    {
        return Process<int32>([&](IVXCVSuiteTable* s) {
            return s->GetPrevTagData(tag, position, length, select, data, foundStart, foundLength);
        });
    }
    int16 ClearLinks(GridArea area, int16 redraw, int16 status) override
    {
        return Process([&](IVXCVSuiteTable* s) { return s->ClearLinks(area, redraw, status); });
    }
    int16 MergeCells(GridArea area, int16 redraw, int16 status) override
    {
        return Process([&](IVXCVSuiteTable* s) { return s->MergeCells(area, redraw, status); });
    }
    int16 SetVarTableAttr(GridArea area, int16 redraw, VarTableAttrRec* attr, int16 status) override
    {
        return Process([&](IVXCVSuiteTable* s) { return s->SetVarTableAttr(area, redraw, attr, status); });
    }
    int16 GetVarTableAttr(GridArea area, int16 redraw, VarTableAttrRec* attr, int16 status) override
    {
        return Process([&](IVXCVSuiteTable* s) { return s->GetVarTableAttr(area, redraw, attr, status); });
    }
    int16 ClearVarTableAttr(GridArea area, int16 redraw, int16 status) override
    {
        return Process([&](IVXCVSuiteTable* s) { return s->ClearVarTableAttr(area, redraw, status); });
    }
    int16 ChangeKeys(GridArea area, int16 redraw, ConstStringPtr newKey, int16 status, int32* changed) override
    {
        return Process([&](IVXCVSuiteTable* s) { return s->ChangeKeys(area, redraw, newKey, status, changed); });
    }
    int16 ProofCells(GridArea area, int16 redraw, int16 status) override
    {
        return Process([&](IVXCVSuiteTable* s) { return s->ProofCells(area, redraw, status); });
    }
    int32 ApplyTagData(tagDataRec& tag, Ptr data) override
    {
        return Process<int32>([&](IVXCVSuiteTable* s) { return s->ApplyTagData(tag, data); });
    }
    int32 GetPanelMode(IPanelControlData* panel) override
    {
        return Process<int32>([&](IVXCVSuiteTable* s) { return s->GetPanelMode(panel); });
    }
};
// Binds the class to the implementation ID by which the host creates it.
CREATE_PMINTERFACE(VXCVSuiteTableASB, kVXCVSuiteTableASBImpl);

// ---- Concrete part -----------------------------------------------------------------

// One visited cell: its story and its own text (the end marker left out).
struct CellText {
    // Borrowed: VisitCells holds its reference only while the visit runs, so a visit must not keep
    // this pointer.
    ITextModel* story;
    int32 start;
    // A story of 12 characters gives 11, and one that holds only its end marker gives 0.
    int32 length;
};

class VXCVSuiteTableCSB : public CPMUnknown<IVXCVSuiteTable> {
public:
    explicit VXCVSuiteTableCSB(IPMUnknown* boss) : CPMUnknown<IVXCVSuiteTable>(boss) {}

    // Answers yes without looking for a target; the area operations look for it themselves and
    // answer 0 when there is none.
    int16 CanApply() const override { return 1; }

    int32 GetSelectedCells(GridArea& area) override
    {
        if (InterfacePtr<ITableTarget> target = Target())
            area = target->GetRange();
        return 0;
    }

    // Encodes and applies the link cell by cell. An encoding error ends the walk and becomes the
    // answer, while a failed ApplyDataTag only raises an alert: if the second of three cells fails
    // that way, the first and third are still tagged and the answer is 0. The redraw follows in
    // either case, because earlier cells may already carry the tag.
    int16 ApplyLink(GridArea area, int16 redraw, const dbLinkRec* link, int32& start, int32& length,
                    int16 status) override
    {
        if (status != 0)
            return status;
        if (!link)
            return 0;
        const bool trim = GetAppPrefs().GetByte(kPrefsTrimTagRanges) != 0;
        bool tagged = false;
        int32 firstStart = 0, firstLength = 0;
        VisitCells(area, true, [&](const CellText& cell, TagContext& tags) {
            uint32 s = uint32(cell.start), l = uint32(cell.length);
            if (trim && l > 0)
                TrimPriceSelection(PMString::FromUTF16(cell.story->GetText(cell.start, cell.length)), &s, &l, 1);
            // Covers an empty cell as well as one that trimming reduced to nothing; the walk goes
            // on with the next cell.
            if (l == 0)
                return true;
            Ptr blob = nullptr;
            // status is the captured parameter, so an error stored here is what ApplyLink answers
            // after the walk.
            status = EncodeLinkRecord(link, &blob, status);
            if (status != 0)
                return false;
            if (tags.manager->ApplyDataTag(cell.story, tags.info, blob, int32(s), int32(l)) != 0) {
                ShowErrorKey(kApplySequenceFailedKey);
            } else if (!tagged) {
                // Only the first tagged cell is remembered. Its positions count within that cell's
                // own story, so the ranges of several cells could not be joined into one.
                tagged = true;
                firstStart = int32(s);
                firstLength = int32(l);
            }
            return true;
        });
        InvalidateCells(area, redraw);
        if (tagged) {
            start = firstStart;
            length = firstLength;
        }
        return status;
    }

    int16 TagCells(GridArea area, int16 redraw, const dbLinkRec* link, int32 kind, int32 first, int32 second,
                   int16 status) override
    {
        if (status != 0)
            return status;
        if (!link)
            return 0;
        InterfacePtr<ITableModel> table = Table();
        if (!table)
            return 0;
        // rightCol is exclusive: leftCol 2 and rightCol 5 give last = 2, which is table column 4.
        // An area without columns gives -1, and a column argument of -1 is then refused below.
        const int32 last = area.rightCol - area.leftCol - 1;
        const int32 firstColumn = first == -1 ? last : first;
        const int32 secondColumn = second == -1 ? last : second;
        // The upper bound is the table's width, not the area's: with leftCol 2 in a table of 6
        // columns, 0 to 3 are accepted.
        auto accepted = [&](int32 c) { return c >= 0 && area.leftCol + c < table->GetColumnCount(); };
        if (!accepted(firstColumn) || !accepted(secondColumn))
            return 0;
        tagGridRec* grid = nullptr;
        // The grid is owned here and has to be disposed of on both ways out below. Its build
        // status is handed on to the tagger, or is the answer when there is no story.
        const int16 gridStatus = BuildTableTagGrid(table, area, &grid, 0);
        IDataBase* db = GetDataBase(table);
        InterfacePtr<ITextModel> story(db, table->GetStoryUID(), IID_ITEXTMODEL);
        if (!story) {
            ShowErrorKey(kInsertSequenceFailedKey);
            DisposeTagGrid(grid);
            return gridStatus;
        }
        const int16 answer = RunSequenceTagger(story, grid, link, kind, firstColumn, secondColumn, gridStatus);
        DisposeTagGrid(grid);
        InvalidateCells(area, redraw);
        return answer;
    }

    int16 GetLink(GridArea area, int16, dbLinkRec* link, int32& tagStart, int32& tagLength, int16 status) override
    {
        if (status != 0)
            return status;
        if (!link)
            return 0;
        // Set before the walk so that a caller can tell "nothing found" (answer 0, readStatus -1)
        // from a decoded link (answer 0, readStatus 0).
        link->readStatus = -1;
        int16 answer = 0;
        VisitCells(area, true, [&](const CellText& cell, TagContext& tags) {
            if (cell.length <= 0)
                return true;
            int32 s = cell.start, l = cell.length;
            Ptr blob = nullptr;
            tags.manager->GetDataTagAt(cell.story, tags.info, &s, &l, &blob, &tagStart, &tagLength);
            if (!blob)
                return true;
            // A tag of another owner does not end the search: its blob is freed here and the next
            // cell is tried.
            if (!IsOwnProduct(tags.info[0])) {
                DisposePtr(blob);
                return true;
            }
            answer = DecodeLinkRecord(blob, 1, link, 0);
            if (answer == 0)
                link->readStatus = 0;
            // Ends the walk at the first own tag, even if it could not be decoded; later cells are
            // not tried in its place.
            return false;
        });
        return answer;
    }

    int32 GetNextTagData(tagDataRec& tag, int32 position, int32 length, int16 select, Ptr* data, int32& foundStart,
                         int32& foundLength) override
    {
        // Next and previous share StepToTag and differ only in the manager method passed as a
        // member pointer.
        return StepToTag(&IVXCVDataTagManager::GetNextDataTag, tag, position, length, select, data, foundStart,
                         foundLength);
    }
    int32 GetPrevTagData(tagDataRec& tag, int32 position, int32 length, int16 select, Ptr* data, int32& foundStart,
                         int32& foundLength) override
    {
        return StepToTag(&IVXCVDataTagManager::GetPrevDataTag, tag, position, length, select, data, foundStart,
                         foundLength);
    }

    int16 ClearLinks(GridArea area, int16 redraw, int16 status) override
    {
        if (status != 0)
            return status;
        VisitCells(area, true, [&](const CellText& cell, TagContext& tags) {
            // Copies, because RemoveDataTag takes the range by address and cell is const.
            int32 s = cell.start, l = cell.length;
            if (l > 0)
                tags.manager->RemoveDataTag(cell.story, tags.info, &s, &l);
            return true;
        });
        InvalidateCells(area, redraw);
        return status;
    }

    int16 MergeCells(GridArea area, int16 redraw, int16 status) override
    {
        if (status != 0)
            return status;
        InterfacePtr<ITableModel> table = Table();
        if (!table)
            return 0;
        IDataBase* db = GetDataBase(table);
        // The flag outlives a merge, and the visits below test it: a value left from an earlier
        // run would end this walk after its first merged cell and suppress the redraw.
        GetTableStructureChanged() = 0;
        const int32 total = TotalLength(area);
        VXCVPullStoryCallback visitor(Progress(total), total, PMString(kTableProgressKey), nullptr, nullptr, nullptr,
                                      nullptr, nullptr, nullptr, 0, nullptr, 0);
        // No cell has been touched yet, so leaving here needs no redraw and no recompose.
        if (visitor.GetStatus() != 0)
            return VXCVEngineStatus;
        mergeRunState& run = GetMergeRunState();
        // Reset so that the test after the walk sees only what this merge asked for.
        run.recomposeNeeded = 0;
        VisitCells(area, true, [&](const CellText& cell, TagContext& tags) {
            if (cell.length <= 0)
                return true;
            // The scope has to be inside the visit because it clears firstOnSecondPass. With one
            // scope for the whole area, the first cell that took a second pass would leave the
            // flag set and deny one to the cells after it.
            suites::FirstOnScope firstOn(db);
            bool again = true;
            // Runs at most twice: with 3 links put off, NeedsSecondPass sets the count to 0 and
            // the flag to 1 and answers true; after the second pass it sees the flag and answers
            // false.
            while (again) {
                // Set again for each pass, because the manager takes the addresses of s and l and
                // can change them.
                int32 s = cell.start, l = cell.length;
                tags.Refill();
                tags.manager->MergeDataTags(cell.story, tags.info, &visitor, kPriceTableKey, &s, &l);
                again = suites::FirstOnScope::NeedsSecondPass();
            }
            // A variable-table action may have removed the rest of the table.
            return GetTableStructureChanged() == 0;
        });
        // After a structure change the area may name cells that are gone, so it is not redrawn.
        if (redraw != 0 && GetTableStructureChanged() == 0)
            InvalidateCells(area, redraw);
        // Done once after the walk, for the whole document from its root, instead of once per
        // cell.
        if (run.recomposeNeeded && db) {
            RecomposeDocumentByRef(db, db->GetRootUID(), 1);
            run.recomposeNeeded = 0;
        }
        return 0;
    }

    // The record belongs to the table as a whole, so area and redraw are ignored. A null attr or a
    // missing table stores nothing and answers 0 without an alert; any error of the encoder is
    // answered as the one code kVarTableStoreFailed.
    int16 SetVarTableAttr(GridArea, int16, VarTableAttrRec* attr, int16 status) override
    {
        if (status != 0)
            return status;
        InterfacePtr<ITableModel> table = attr ? TableQuietly() : InterfacePtr<ITableModel>();
        if (!table)
            return 0;
        return EncodeVarTableAttrRec(table, attr) != 0 ? kVarTableStoreFailed : 0;
    }
    int16 GetVarTableAttr(GridArea, int16, VarTableAttrRec* attr, int16 status) override
    {
        if (status != 0)
            return status;
        // Without a table, attr keeps what the caller put in it although the answer is 0.
        InterfacePtr<ITableModel> table = attr ? TableQuietly() : InterfacePtr<ITableModel>();
        if (!table)
            return 0;
        return DecodeVarTableAttrRec(table, attr) != 0 ? kVarTableReadFailed : 0;
    }
    int16 ClearVarTableAttr(GridArea, int16, int16 status) override
    {
        if (status != 0)
            return status;
        InterfacePtr<ITableModel> table = TableQuietly();
        if (!table)
            return 0;
        return ClearVarTableAttrRec(table) != 0 ? kVarTableClearFailed : 0;
    }

    int16 ChangeKeys(GridArea area, int16 redraw, ConstStringPtr newKey, int16 status, int32* changed) override
    {
        if (status != 0)
            return status;
        // Tested ahead of the walks because each of them calls Table() again: without this, a
        // missing model would raise one alert for the length sum and another for the run.
        if (!Table())
            return 0;
        const int32 total = TotalLength(area);
        VXCVChangeKeysTextCallback visitor(Progress(total), total, PMString(kTableProgressKey), changed);
        if (visitor.GetStatus() != 0)
            return VXCVEngineStatus;
        // Has to come before RunOverCells, which hands the manager the visitor and no key.
        visitor.SetNewKey(newKey);
        RunOverCells(area, visitor, suites::ChangeKeysSequenceName());
        InvalidateCells(area, redraw);
        return 0;
    }

    // Keeps the order of ChangeKeys, with no key to set. Once the visitor has started, the answer
    // is 0 whatever the manager answered for single cells.
    int16 ProofCells(GridArea area, int16 redraw, int16 status) override
    {
        if (status != 0)
            return status;
        if (!Table())
            return 0;
        const int32 total = TotalLength(area);
        VXCVProofStoryCallback visitor(Progress(total), total, PMString(kTableProgressKey));
        if (visitor.GetStatus() != 0)
            return VXCVEngineStatus;
        RunOverCells(area, visitor, kProofRangeKey);
        InvalidateCells(area, redraw);
        return 0;
    }

    int32 ApplyTagData(tagDataRec& tag, Ptr data) override { return suites::InsertTagText(this, tag, data); }

    // A constant for this suite; the panel is not consulted.
    int32 GetPanelMode(IPanelControlData*) override { return 2; }

private:
    InterfacePtr<ITableTarget> Target() const
    {
        // QueryInterface returns a counted reference, which the InterfacePtr takes over and
        // releases; another AddRef here would leak it.
        return InterfacePtr<ITableTarget>(static_cast<ITableTarget*>(QueryInterface(IID_ITABLETARGET)));
    }
    InterfacePtr<ITableModel> TableQuietly() const
    {
        // Used by the variable-table calls in place of Table(), so a missing table model passes
        // without an alert.
        InterfacePtr<ITableTarget> target = Target();
        return InterfacePtr<ITableModel>(target ? target->QueryModel() : nullptr);
    }
    // Null without a target (quietly) or without a table model (alerted).
    InterfacePtr<ITableModel> Table() const
    {
        InterfacePtr<ITableTarget> target = Target();
        if (!target)
            return {};
        InterfacePtr<ITableModel> table(target->QueryModel());
        if (!table)
            ShowErrorKey(kInsertSequenceFailedKey);
        return table;
    }

    // Visits the anchors of the area, row by row; a cell without text ends
    // its row, and so does a missing manager (withTags). The visit answers
    // false to end the whole walk.
    void VisitCells(const GridArea& area, bool withTags,
                    const std::function<bool(const CellText&, TagContext&)>& visit) const
    {
        InterfacePtr<ITableModel> table = Table();
        if (!table)
            return;
        IDataBase* db = GetDataBase(table);
        // bottomRow is exclusive, as is rightCol: topRow 1 and bottomRow 3 visit rows 1 and 2.
        // Positions outside the table are skipped one by one, so an area that reaches past the
        // edge still has its inner part visited.
        for (int32 r = area.topRow; r < area.bottomRow; ++r) {
            if (r < 0 || r >= table->GetBodyRowCount())
                continue;
            for (int32 c = area.leftCol; c < area.rightCol; ++c) {
                if (c < 0 || c >= table->GetColumnCount() || !table->IsAnchor(r, c))
                    continue;
                InterfacePtr<ITableCell> cell(db, table->GetCellUID(r, c), IID_ITABLECELL);
                // A missing cell passes a null database and the invalid UID, so story is null as
                // well and the one test below covers both cases.
                InterfacePtr<ITextModel> story(cell ? db : nullptr, cell ? cell->GetTextStoryUID() : kInvalidUID,
                                               IID_ITEXTMODEL);
                if (!story)
                    break;
                // New for each cell, so that texts changed by a manager call for one cell do not
                // reach the next. With withTags false, Ready is not called and info stays
                // unfilled, so such a visit must not use it.
                TagContext tags;
                if (withTags && !tags.Ready())
                    break;
                // Here return leaves both loops, while the breaks above leave only the current
                // row.
                if (!visit(CellText{story, 0, story->TotalLength() - 1}, tags))
                    return;
            }
        }
    }

    int32 TotalLength(const GridArea& area) const
    {
        int32 total = 0;
        VisitCells(area, false, [&](const CellText& cell, TagContext&) {
            // A story of length 0 would count as -1; the clamp keeps it from lowering the sum, so
            // 11, -1 and 5 give 16.
            total += std::max(0, cell.length);
            return true;
        });
        return total;
    }

    void RunOverCells(const GridArea& area, IStoryCallback& visitor, const char* sequenceName) const
    {
        // One visitor serves all cells, so what it gathers carries over from cell to cell.
        // MergeCells has its own loop instead, because it may have to repeat a cell.
        VisitCells(area, true, [&](const CellText& cell, TagContext& tags) {
            int32 s = cell.start, l = cell.length;
            if (l > 0)
                tags.manager->MergeDataTags(cell.story, tags.info, &visitor, sequenceName, &s, &l);
            return true;
        });
    }

    void InvalidateCells(const GridArea& area, int16 redraw) const
    {
        if (redraw == 0)
            return;
        Utils<IInvalUtils> utils;
        InterfacePtr<ICellInvalidator> inval(utils ? utils->QueryCellInvalidator() : nullptr);
        // Asks for the target directly instead of through Table(), so a table that is gone by now
        // means no redraw and no alert.
        InterfacePtr<ITableTarget> target = Target();
        InterfacePtr<ITableModel> table(target ? target->QueryModel() : nullptr);
        if (inval && table)
            inval->Invalidate(table, area, 0, 0);
    }

    static int16 Progress(int32 total)
    {
        // The comparison is strict: with the preference on, a total of 1023 gives 0 and 1024 gives
        // 1.
        return GetAppPrefs().GetByte(kPrefsShowProgress) != 0 && total > kProgressAboveLength ? 1 : 0;
    }

    using StepTag = int16 (IVXCVDataTagManager::*)(ITextModel*, tagDataRec&, int32*, int32*, Ptr*, int32*, int32*);

    int32 StepToTag(StepTag step, tagDataRec& tag, int32 position, int32 length, int16 select, Ptr* data,
                    int32& foundStart, int32& foundLength)
    {
        // Cleared before anything can fail, so a null *data is the caller's sign that no tag was
        // found; the answer is 0 in every case, and tag, foundStart and foundLength then keep
        // their old values.
        if (data)
            *data = nullptr;
        suites::TextFocus focus(this, true);
        TagContext tags;
        if (!focus.Ready() || !tags.Ready())
            return 0;
        Ptr blob = nullptr;
        // s and l go in as the position to search from and are read back as the found range. The
        // second pair, so and lo, is only there to fill the manager's parameters.
        int32 s = position, l = length, so = -1, lo = -1;
        (tags.manager.get()->*step)(focus.model, tags.info, &s, &l, &blob, &so, &lo);
        if (!blob)
            return 0;
        for (int i = 0; i < 4; ++i)
            tag[i] = tags.info[i];
        // Ownership of the blob passes to the caller here; without a data pointer nobody could
        // free it later, so it is disposed of at once.
        if (data)
            *data = blob;
        else
            DisposePtr(blob);
        // Comes after the blob has been dealt with and uses the found range, not the position
        // passed in.
        suites::SelectText(this, focus.model, s, l, select);
        foundStart = s;
        foundLength = l;
        return 0;
    }
};
CREATE_PMINTERFACE(VXCVSuiteTableCSB, kVXCVSuiteTableCSBImpl);

}  // namespace
