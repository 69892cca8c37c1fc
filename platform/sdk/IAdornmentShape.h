// A plug-in's drawing with a page item (IID_IADORNMENTSHAPE on the item's
// class). The host asks each page item it draws, after the item itself, in
// the pass of draw order kAdornmentDrawOrderAfterItem, and for the area the
// drawing paints so that a redraw covers it.
#pragma once

#include "HostIDs.h"
#include "IGraphicsPort.h"
#include "IPMUnknown.h"
#include "PMMatrix.h"
#include "PMRect.h"

// The draw orders the host draws with; GetDrawOrderBits names those taken part in.
constexpr int32 kAdornmentDrawOrderAfterItem = 0x100;

// Draw flags of a drawing pass.
constexpr int32 kDrawFlagPrintOrExport = 0x200;   // PDF, EPS export and print; absent on screen
constexpr int32 kDrawFlagPreviewOnly = 0x1000;    // a pass adornments never take part in
constexpr int32 kDrawFlagLayoutView = 0x800;      // a layout view's pass (the screen)

class IAdornmentShape : public IPMUnknown {
public:
    virtual int32 GetDrawOrderBits() const = 0;
    // shape: the page item; port in the item's spread coordinates.
    virtual void Draw(IPMUnknown* shape, int32 drawOrder, IGraphicsPort* port, int32 drawFlags) = 0;
    // The item's bounds (in the transform's outer space) grown by what the
    // adornment paints; `unused` is kept for callers.
    virtual PMRect GetPaintedBounds(IPMUnknown* shape, int32 unused, const PMRect& bounds,
                                    const PMMatrix& innerToOuter) = 0;
};
