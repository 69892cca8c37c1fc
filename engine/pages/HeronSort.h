// Chart-frame sorting. Chart frames carry a chart tag record (item WZKq of
// their keyed blob, 268 bytes). Before a price run fills them, the engine
// brings the document's chart frames into a fixed order, by page and then
// top to bottom and left to right, kept in the run-wide chart-frame list;
// while the list holds frames the document counts as sorted.
#pragma once

#include "platform/sdk/K2Types.h"
#include "platform/sdk/UIDRef.h"

class IDocument;

constexpr int32 kHeronTagRecSize = 268;
struct heronTagRec {
    uint8 bytes[kHeronTagRecSize];
};

// Fills the chart-frame list from the document's pages (the run's page
// range); true when it ran, false when the list held frames already or the
// walk could not start. *stop (may be null) set non-zero ends the walk.
bool SortHeronFrames(IDocument* document, int16* stop);
// SortHeronFrames when enabled and the report form setting is 3; always 1.
int16 SortHeronFramesIfEnabled(IDocument* document, int16 enable, int16* stop);
// Empties the two chart name texts and the chart-frame list.
void ResetHeronSortState();
const UIDList& GetHeronFrameList();

// A new copy of the record (the caller disposes of it); 312 when it cannot
// be allocated; a non-zero status is answered unchanged.
int16 DuplicateHeronTagRec(const heronTagRec* source, heronTagRec** copy, int16 status);
// Copies the record when the status is 0 and both are given, disposing of
// the source afterwards when asked; answers the status.
int16 CopyHeronTagRec(heronTagRec* source, int16 disposeSource, heronTagRec* destination, int16 status);
// There is no layout selection on the server: *selection 0, answer 1.
int16 HasLayoutSelection(IPMUnknown* object, int16* selection);
