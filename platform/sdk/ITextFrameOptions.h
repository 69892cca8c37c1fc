// A text frame's column settings (IID_ITEXTFRAMEOPTIONS on its column item,
// kMultiColumnItemBoss): how many columns, the gutter between them and the
// insets from the frame's edges, in points, and where the lines sit in the
// height of each column. Change columns, gutter and insets with
// kSetTextFrameOptionsCmdBoss (its data is this interface), the vertical
// justification with kSetFrameVerticalJustificationCmdBoss (its data an
// IIntData); the setters note the change and belong inside a command.
#pragma once

#include "HostIDs.h"
#include "IPMUnknown.h"
#include "PMRect.h"

class ITextFrameOptions : public IPMUnknown {
public:
    // Top: the first line at the column's top; centre and bottom move the
    // column's lines down by half or all of the height they leave free.
    enum VerticalJustification : int32 { kTopAlign = 0, kCenterAlign = 1, kBottomAlign = 2 };

    virtual int32 GetColumnCount() const = 0;   // 1 or more
    virtual void SetColumnCount(int32 count) = 0;
    virtual PMReal GetGutter() const = 0;       // 12 by default
    virtual void SetGutter(PMReal gutter) = 0;
    // left, top, right and bottom insets (each 0 or more).
    virtual PMRect GetInsets() const = 0;
    virtual void SetInsets(const PMRect& insets) = 0;
    virtual int32 GetVerticalJustification() const = 0;   // kTopAlign by default
    // Values other than the three are refused (the setting stays).
    virtual void SetVerticalJustification(int32 justification) = 0;
};
