// Chart-frame sorting. Chart frames carry a chart tag record (item WZKq of
// their keyed blob, 268 bytes; its chart number is the Pascal string at
// offset 8). Before a price run fills them, the engine walks the document
// with the chart-sort visitor (FrameVisitors.h), which files every chart
// frame into one of two session-wide lists:
//   numberedCharts    (page index, chart number) pairs, ascending by page
//                     and then number, each pair once;
//   unnumberedCharts  the frames without a number, in reading order: page
//                     index, then top edge, then left edge (1e-8 apart);
//                     frames that tie keep the order of the walk.
// While unnumberedCharts holds frames the document counts as sorted and no
// second walk runs; ResetHeronSortState empties that list only.
#pragma once

#include <utility>
#include <vector>

#include "platform/sdk/K2Types.h"
#include "platform/sdk/UIDRef.h"

class IDocument;

constexpr int32 kHeronTagRecSize = 268;
struct heronTagRec {
    uint8 bytes[kHeronTagRecSize];
};

constexpr int32 kHeronChartNumberOffset = 8;

// Walks the document's pages (the run's page range) with the chart-sort
// visitor; true when it ran, false when unnumberedCharts held frames already
// or the visitor was not ready. *stop (may be null) set non-zero ends the
// walk.
bool SortHeronFrames(IDocument* document, int16* stop);
// SortHeronFrames when enabled and the report form setting is 3; always 1.
int16 SortHeronFramesIfEnabled(IDocument* document, int16 enable, int16* stop);
// Empties the two chart name texts and unnumberedCharts.
void ResetHeronSortState();
std::vector<std::pair<int32, int32>>& GetNumberedCharts();
std::vector<UIDRef>& GetUnnumberedCharts();

// A new copy of the record (the caller disposes of it); 312 when it cannot
// be allocated; a non-zero status is answered unchanged.
int16 DuplicateHeronTagRec(const heronTagRec* source, heronTagRec** copy, int16 status);
// Copies the record when the status is 0 and both are given, disposing of
// the source afterwards when asked; answers the status.
int16 CopyHeronTagRec(heronTagRec* source, int16 disposeSource, heronTagRec* destination, int16 status);
// There is no layout selection on the server: *selection 0, answer 1.
int16 HasLayoutSelection(IPMUnknown* object, int16* selection);
