// A text frame's column settings (IID_ITEXTFRAMEOPTIONS on its column item,
// kMultiColumnItemBoss): how many columns, the gutter between them and the
// insets from the frame's edges, in points. Change them with
// kSetTextFrameOptionsCmdBoss (its data is this interface); the setters note
// the change and belong inside a command.
#pragma once

#include "HostIDs.h"
#include "IPMUnknown.h"
#include "PMRect.h"

class ITextFrameOptions : public IPMUnknown {
public:
    virtual int32 GetColumnCount() const = 0;   // 1 or more
    virtual void SetColumnCount(int32 count) = 0;
    virtual PMReal GetGutter() const = 0;       // 12 by default
    virtual void SetGutter(PMReal gutter) = 0;
    // left, top, right and bottom insets (each 0 or more).
    virtual PMRect GetInsets() const = 0;
    virtual void SetInsets(const PMRect& insets) = 0;
};
