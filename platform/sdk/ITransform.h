// The transformation of a page item, page or spread (IID_ITRANSFORM).
//
// Coordinate spaces: an item's inner coordinates are those of its geometry
// (IGeometry::GetPathBoundingBox); its inner-to-parent matrix maps them into
// its parent's inner coordinates. Spread layers add nothing, so the parent
// space of a top-level item is its spread's. A spread's matrix maps spread
// coordinates onto the pasteboard, where the spreads lie one below another.
// A page's inner coordinates start at its top-left corner (its matrix is a
// translation). Frames, groups and text columns start with the identity, so
// that their inner coordinates are spread coordinates until they are
// transformed; placed graphics carry the scale, rotation and position of
// their content inside the frame.
//
// The matrix helpers (InnerToParentMatrix ...) are in TransformUtils.h;
// changes go through the host's transform command (ITransformUtils).
#pragma once

#include "HostIDs.h"
#include "IPMUnknown.h"
#include "PMMatrix.h"

class ITransform : public IPMUnknown {
public:
    enum { kDefaultIID = IID_ITRANSFORM.v };
    virtual PMMatrix GetInnerToParentMatrix() const = 0;
    // The host's: inside a command (notes the change).
    virtual void SetInnerToParentMatrix(const PMMatrix& m) = 0;

    // The item's transform values, from its inner-to-pasteboard matrix (see
    // PMMatrix): rotation and skew in degrees, scales as factors (1 = 100%).
    virtual PMReal GetItemRotationAngle() const = 0;
    virtual PMReal GetItemSkewAngle() const = 0;
    virtual PMReal GetItemScaleX() const = 0;
    virtual PMReal GetItemScaleY() const = 0;
};
