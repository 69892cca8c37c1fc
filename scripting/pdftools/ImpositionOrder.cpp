// Which source page goes into which frame: the page order of each set
// (natural, stacked by rows and columns, or booklet), and the choice of an
// entry by a frame's sequence, the sheet's side and the current sheet.
//
// Entries are source page indexes from 0, or -2 for a blank position.
#include <algorithm>
#include <climits>
#include <numeric>

#include "scripting/pdftools/ImpositionModel.h"

namespace {

// PrepareSetOrder stores this in pageOrder, and ChooseSourcePage reports it as -1, so a blank and
// a position outside the order look the same to its callers.
constexpr int32_t kBlank = -2;
constexpr int64_t kMaxSlots = INT32_MAX / 4;

}  // namespace

// Counts the span of sequences, not the frames: sequences 1, 1, 2 and 4 give 4 slots, since equal
// sequences share a slot and a gap still takes one. Type 3 needs one slot because ChooseSourcePage
// gives each of its frames slot 0.
int32_t SlotCount(const ImpositionModel& model, int32_t imposeType)
{
    if (imposeType == 3)
        return 1;
    int32_t lowest = INT32_MAX, highest = -1;
    for (const ImpositionPage& page : model.pages)
        for (const ImpositionFrame& frame : page.frames) {
            lowest = std::min(lowest, frame.sequence);
            highest = std::max(highest, frame.sequence);
        }
    // Both limits still hold their starting values when no page has a frame. A template whose
    // sequences are all negative also ends here with 0.
    if (highest < 0 || lowest == INT32_MAX)
        return 0;   // no frame: the caller refuses the template
    // Sequences far apart give more slots than pages per sheet and the
    // sheet counts can hold (times two sides, plus a set): refused too.
    const int64_t slots = int64_t(highest) - lowest + 1;
    return slots > kMaxSlots ? 0 : int32_t(slots);
}

// Treats each of the R by C positions as a stack h sheets deep and lists the pages sheet by sheet.
// With pages 0 to 3, one side, R = 1 and C = 2, sequencing 0 gives 0, 2, 1, 3 (each stack runs on
// through the sheets), while a nonzero value gives 0, 1, 2, 3.
void OrderStackedPages(const ImpositionModel& model, int32_t R, int32_t C, int32_t reverse, int32_t sequencing,
                       int32_t pad, InlineArray<int32_t, 8>* order, int32_t sides)
{
    if (order->Empty())
        return;
    // Taken before the backs are dropped, so emit knows where the set ends. Pages 0 to 4 on two
    // sides leave fronts 0, 2, 4, and 4 gets a blank back instead of page 5 of the next set.
    const int32_t last = (*order)[order->Count() - 1];
    // Only fronts are stacked; emit adds each back as front + 1. This relies on the order holding
    // consecutive page indexes, as PrepareSetOrder fills it.
    if (sides >= 2) {
        InlineArray<int32_t, 8> fronts;
        for (uint32_t i = 0; i < order->Count(); i += 2)
            fronts.Append((*order)[i]);
        *order = fronts;
    }
    if (R == 0)
        R = model.rows;
    if (C == 0)
        C = model.columns;
    if (R < 1 || C < 1)
        return;   // refused before any sheet (CreateImposedOutput)
    const int32_t n = int32_t(order->Count()), slots = R * C;
    // Sheets needed, rounded up: 10 fronts in 4 slots give h = 3.
    const int32_t h = n / slots + (n % slots ? 1 : 0);
    // Index in the padded order of row r, column c on sheet s. All the padding and output below
    // goes through this one mapping, so both agree on where a page lies.
    auto position = [&](int32_t r, int32_t s, int32_t c) {
        return sequencing ? (r * h + s) * C + c : (c * h + s) * R + r;
    };
    if (n % slots) {
        const int32_t b = h * slots - n;
        std::vector<int32_t> targets;
        auto take = [&](int32_t p) {
            if (int32_t(targets.size()) < b)
                targets.push_back(p);
        };
        // Pad 1 puts the blanks on the last sheet, from its far corner backwards. Otherwise they
        // go into the last row (sequencing set) or the last column, from the last sheet towards
        // the first. With 6 fronts, R = C = 2 and sequencing 0, pad 1 picks positions 7 and 3, and
        // pad 0 picks 7 and 6.
        if (pad == 1 && sequencing)
            for (int32_t c = C - 1; c >= 0; --c)
                for (int32_t r = R - 1; r >= 0; --r)
                    take(position(r, h - 1, c));
        else if (pad == 1)
            for (int32_t r = R - 1; r >= 0; --r)
                for (int32_t c = C - 1; c >= 0; --c)
                    take(position(r, h - 1, c));
        else if (sequencing)
            for (int32_t s = h - 1; s >= 0; --s)
                for (int32_t c = C - 1; c >= 0; --c)
                    take(position(R - 1, s, c));
        else
            for (int32_t s = h - 1; s >= 0; --s)
                for (int32_t r = R - 1; r >= 0; --r)
                    take(position(r, s, C - 1));
        // Ascending order matters: each insertion shifts the entries behind it, so a later, lower
        // insertion would move a blank already in place.
        std::sort(targets.begin(), targets.end());
        for (int32_t t : targets)
            order->Insert(uint32_t(std::min<int32_t>(t, int32_t(order->Count()))), kBlank);
    }
    InlineArray<int32_t, 8> result;
    // Front and back are written side by side, which is the layout ChooseSourcePage expects when
    // it adds the side to slot * sides.
    auto emit = [&](int32_t p) {
        const int32_t entry = (*order)[uint32_t(p)];
        result.Append(entry);
        if (sides >= 2)
            result.Append(entry == kBlank || entry == last ? kBlank : entry + 1);
    };
    // Reverse 1 starts from the last sheet and mirrors the inner direction only: columns when
    // sequencing is set, rows otherwise. Pages 0 to 3 with R = 1, C = 2 and sequencing 1 then come
    // out as 3, 2, 1, 0.
    for (int32_t k = 0; k < h; ++k) {
        const int32_t s = reverse == 1 ? h - 1 - k : k;
        if (sequencing)
            for (int32_t r = 0; r < R; ++r)
                for (int32_t j = 0; j < C; ++j)
                    emit(position(r, s, reverse == 1 ? C - 1 - j : j));
        else
            for (int32_t c = 0; c < C; ++c)
                for (int32_t j = 0; j < R; ++j)
                    emit(position(reverse == 1 ? R - 1 - j : j, s, c));
    }
    *order = result;
}

// Pairs entries from both ends of the set towards its middle: 8 pages become 0, 1, 6, 7, 2, 3, 4,
// 5.
void OrderBookletPages(int32_t c, int32_t t, InlineArray<int32_t, 8>* order, int32_t d)
{
    // A multiple of 4 and of the pages per sheet, so no entry is used twice.
    const int32_t unit = d > 0 ? std::lcm(4, d) : 4;
    if (c % unit != 0) {
        // Blanks go to the end (3), before the last page (1), after the first page (0) or to the
        // front (any other value). Six pages with t = 1 and a unit of 4 become 0 to 4, two blanks,
        // then 5.
        const int32_t at = t == 3 ? c : t == 1 ? c - 1 : t == 0 ? 1 : 0;
        const int32_t blanks = unit - c % unit;
        for (int32_t i = 0; i < blanks; ++i)
            order->Insert(uint32_t(std::clamp<int32_t>(at, 0, int32_t(order->Count()))), kBlank);
    }
    const int32_t m = int32_t(order->Count());
    InlineArray<int32_t, 8> result;
    for (int32_t k = 0; k < m / 2; k += 2) {
        result.Append((*order)[uint32_t(k)]);
        result.Append((*order)[uint32_t(k + 1)]);
        result.Append((*order)[uint32_t(m - k - 2)]);
        result.Append((*order)[uint32_t(m - k - 1)]);
    }
    *order = result;
}

// Does its work once per set: a filled pageOrder means the set is ready. It must be emptied when
// setIndex moves on, or the previous set's order stays in use. setStarts needs an entry after the
// last set to mark its end.
void PrepareSetOrder(const ImpositionModel& model, ImpositionRun* run)
{
    if (!run->pageOrder.Empty())
        return;
    const int32_t start = run->setStarts[uint32_t(run->setIndex)];
    const int32_t end = run->setStarts[uint32_t(run->setIndex + 1)];
    for (int32_t p = start; p < end; ++p)
        run->pageOrder.Append(p);
    if (run->imposeType == 2)
        OrderStackedPages(model, run->rows, run->columns, run->reverse, run->sequencing, run->pad, &run->pageOrder,
                          run->sides);
    else if (run->imposeType == 5)
        OrderBookletPages(end - start, run->bookletPadPosition, &run->pageOrder, run->pagesPerSheet);
    const int32_t pps = run->pagesPerSheet;
    // A padded booklet set has the sheets of its padded length.
    const int32_t length = run->imposeType == 5 ? int32_t(run->pageOrder.Count()) : end - start;
    // The padded length can need more sheets: a 5-page booklet at 6 pages per sheet is padded to
    // 12 entries and takes 2 sheets, not 1.
    run->sheetsInSet = (length + pps - 1) / pps;
    run->sheetIndexInSet = 0;
    // Scales the creep by the set's share of a full set's sheets. With 16 pages per set and 4 per
    // sheet, a set of 2 sheets gets half of creepAmount.
    run->creepStep = run->imposeType == 5
                         ? double(run->sheetsInSet) * run->creepAmount /
                               double((run->pagesPerSet + pps - 1) / pps)
                         : 0;
}

// A padded booklet can reach past the start of the next set, so the longer of the two ends counts.
// The padded length is known only after PrepareSetOrder has run.
int32_t SetEnd(const ImpositionRun& run)
{
    const int32_t start = run.setStarts[uint32_t(run.setIndex)];
    const int32_t end = run.setStarts[uint32_t(run.setIndex + 1)];
    if (run.imposeType == 5)
        return std::max(end, start + int32_t(run.pageOrder.Count()));
    return end;
}

// Adds the current page's offset in the set, the frame's slot times the sides, and the side. With
// a set starting at 0, currentPage 4, two sides, sequence 3 and templatePage 1, the index is 4 + 2
// * 2 + 1 = 9.
int32_t ChooseSourcePage(const ImpositionRun& run, int32_t templatePage, int32_t sequence)
{
    // In 64 bits: a sequence may be any int32, INT32_MIN too.
    int64_t slot = int64_t(sequence) - 1;
    // Type 3 shows the same entry in each frame. Type 1 sets the frames a whole share of the total
    // apart: total 8 on two sides gives sequence 2 slot 4, which is offset 8.
    if (run.imposeType == 3)
        slot = 0;
    else if (run.imposeType == 1)
        slot = int64_t(run.total / run.sides) * (int64_t(sequence) - 1);
    const int64_t index = int64_t(run.currentPage) - run.setStarts[uint32_t(run.setIndex)] +
                          slot * run.sides + (templatePage % run.sides);
    // Sequences below 1 can fall before the set, and the frames of a short last sheet can fall
    // behind it; both are left without a page.
    if (index < 0 || index >= int64_t(run.pageOrder.Count()))
        return -1;
    const int32_t entry = run.pageOrder[uint32_t(index)];
    return entry < 0 ? -1 : entry;
}
