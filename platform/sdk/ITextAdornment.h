// A text attribute's drawing under the runs that carry it
// (IID_ITEXTADORNMENT on the attribute's class). The host hands each
// composed run of a line that holds the attribute as a local override.
#pragma once

#include <vector>

#include "HostIDs.h"
#include "IGraphicsPort.h"
#include "IPMUnknown.h"
#include "PMRect.h"

class ITextModel;

// One run of one line. Coordinates are the port's: the run's baseline
// origin at (x, y).
struct TextAdornmentRun {
    ITextModel* model = nullptr;   // the story
    int32 textIndex = 0;           // the run's first character
    int32 span = 0;
    PMReal x = 0, y = 0;
    std::vector<PMReal> glyphWidths;   // one per character
    std::vector<int32> glyphIDs;       // -1 for an empty glyph (a paragraph or story end)
    PMRect lineBox;                    // the whole line's box
};

class ITextAdornment : public IPMUnknown {
public:
    // Lower draws first.
    virtual PMReal GetDrawPriority() const = 0;
    // The area the run's drawing paints; *bounds is not written when there
    // is nothing to say.
    virtual void GetInkBounds(const TextAdornmentRun& run, PMRect* bounds) const = 0;
    virtual void DrawRun(const TextAdornmentRun& run, IGraphicsPort* port, int32 drawFlags) = 0;
};
