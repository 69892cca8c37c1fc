// The composed lines of a story (IID_ICOMPOSESCANNER on kTextStoryBoss).
// The host composes a story with Pango into the columns of its frames, in
// thread order; composition is deterministic and runs again whenever the
// text, its attributes, the frames' bounds or column settings changed since
// the last one, so every answer is current.
//
// A line holds [TextStart, TextStart + TextSpan) of the story; its position
// is the left end of its baseline in the coordinates of the spread that holds
// its frame. Text that no column can take is overset: it has no lines.
#pragma once

#include <vector>

#include "HostIDs.h"
#include "IPMUnknown.h"
#include "PMRect.h"

struct ComposedLine {
    int32 textStart = 0;
    int32 textSpan = 0;
    UID column = kInvalidUID;   // the column item (frame of the frame list)
    int32 columnIndex = 0;      // which column of that frame, from 0
    PMReal x = 0, y = 0;        // baseline origin, spread coordinates
    PMReal width = 0;           // advance of the line's text
    PMReal ascent = 0, descent = 0;   // above and below the baseline (both >= 0)
    // The line's box in spread coordinates.
    PMRect Bounds() const { return PMRect(x, y - ascent, x + width, y + descent); }
};

class IComposeScanner : public IPMUnknown {
public:
    virtual int32 GetLineCount() const = 0;
    // False outside the lines.
    virtual bool16 GetLine(int32 index, ComposedLine* line) const = 0;
    // The line that holds the character at textIndex; -1 when it is overset
    // or outside the story.
    virtual int32 FindLineOfIndex(int32 textIndex) const = 0;
    // The selection shapes of [start, end) within the line (clamped to it),
    // each relative to the line's position (x, y): one rectangle per run of
    // the range, from ascent above to descent below the baseline. Empty when
    // the range misses the line.
    virtual void GetSelectionShapes(int32 lineIndex, int32 start, int32 end, std::vector<PMRect>* shapes) const = 0;
    // True when some of the story's text (the closing character aside) does
    // not fit its frames; a story without frames is overset when it has text.
    virtual bool16 IsOverset() const = 0;
};
