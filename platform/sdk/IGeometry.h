// Bounds of pages, spreads and page items (IID_IGEOMETRY): points, in the
// coordinates of the spread that holds them (a spread's own bounds are its
// pasteboard). There is no transform yet: inner and spread coordinates are
// the same.
#pragma once

#include "HostIDs.h"
#include "IPMUnknown.h"
#include "PMRect.h"

class IGeometry : public IPMUnknown {
public:
    virtual PMRect GetBounds() const = 0;
    virtual void SetBounds(const PMRect& bounds) = 0;
};
