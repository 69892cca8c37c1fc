// The fill and stroke of a spline item (IID_IGRAPHICSTYLEDATA): swatches of
// the document (ISwatch), kInvalidUID for none (the default), and the stroke
// weight in points, centred on the item's path.
#pragma once

#include "HostIDs.h"
#include "IPMUnknown.h"

class IGraphicStyleData : public IPMUnknown {
public:
    enum { kDefaultIID = IID_IGRAPHICSTYLEDATA.v };
    virtual UID GetFillSwatch() const = 0;
    virtual UID GetStrokeSwatch() const = 0;
    virtual PMReal GetStrokeWeight() const = 0;
    // 1 when the item is marked non-printing.
    virtual int16 GetNonprinting() const = 0;
    // Inside a command (or while a document is built).
    virtual void Set(UID fill, UID stroke, PMReal weight) = 0;
    virtual void SetNonprinting(int16 nonprinting) = 0;
};
