// Matrices between an object's inner coordinates and its parent's, its
// spread's and the pasteboard (see ITransform.h), and the host's transform
// utility (ITransformUtils on kUtilsBoss, through Utils<ITransformUtils>()).
#pragma once

#include "HostIDs.h"
#include "IPMUnknown.h"
#include "PMMatrix.h"
#include "UIDRef.h"

// Any interface of the object. Objects without a transformation answer the
// identity.
PMMatrix InnerToParentMatrix(const IPMUnknown* obj);
// Up to (not including) the spread that holds the object; for a spread, the
// identity.
PMMatrix InnerToSpreadMatrix(const IPMUnknown* obj);
// Up to and including the spread's own matrix.
PMMatrix InnerToPasteboardMatrix(const IPMUnknown* obj);
PMMatrix InnerToParentMatrix(const UIDRef& ref);
PMMatrix InnerToSpreadMatrix(const UIDRef& ref);
PMMatrix InnerToPasteboardMatrix(const UIDRef& ref);

class ITransformUtils : public IPMUnknown {
public:
    enum { kDefaultIID = IID_ITRANSFORMUTILS.v };
    // Which transformation the two calls below look at.
    enum TransformSpace : int32 {
        kInnerToParent = 0,   // the whole inner-to-parent matrix
        kInnerToSpread = 1,   // the whole inner-to-spread matrix
        kItemTransform = 2,   // the item's own scale, skew and rotation; its position (top-left of its bounds in spread coordinates) stays
    };
    // Whether any item's transformation in that space differs from `m`.
    virtual bool16 TransformDiffers(const UIDList& items, int32 space, const PMMatrix& m) const = 0;
    // Sets it, one command (kSetTransformCmdBoss) over the items.
    virtual ErrorCode SetTransform(const UIDList& items, int32 space, const PMMatrix& m) const = 0;
};

// Data of kSetTransformCmdBoss (what ITransformUtils::SetTransform processes).
class ISetTransformCmdData : public IPMUnknown {
public:
    enum { kDefaultIID = IID_ISETTRANSFORMCMDDATA.v };
    virtual void Set(int32 space, const PMMatrix& m) = 0;
};
