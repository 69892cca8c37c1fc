// Bounds of pages, spreads and page items (IID_IGEOMETRY), in points.
// GetBounds answers the bounds in the coordinates of the spread that holds
// the object (a spread's own bounds are its pasteboard area): the inner
// bounds under the inner-to-spread matrix (ITransform.h), a bounding box
// when the item is rotated. GetPathBoundingBox answers the inner bounds.
// For frames, groups and text columns the two are the same.
#pragma once

#include "HostIDs.h"
#include "IPMUnknown.h"
#include "PMRect.h"

class IGeometry : public IPMUnknown {
public:
    enum { kDefaultIID = IID_IGEOMETRY.v };
    virtual PMRect GetBounds() const = 0;
    // Moves and sizes the object so that GetBounds answers `bounds`: a page
    // keeps its inner origin at its top-left corner, a placed graphic keeps
    // its inner bounds and is scaled, anything else takes the bounds as its
    // inner bounds. Inside a command.
    virtual void SetBounds(const PMRect& bounds) = 0;
    virtual PMRect GetPathBoundingBox() const = 0;
};
