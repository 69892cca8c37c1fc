// Building clipping paths of placed graphics.
//
// kSetPathGeometryCmdBoss: its own IID_IPATHGEOMETRY (a scratch geometry on
// the command object) holds the new paths; processing copies them to the
// path geometry of the item in its item list.
//
// The path generator (IClipPathGenerator on kClipPathGeneratorBoss, made with
// CreateObject) traces a placed image: the pixels darker than the threshold
// (type 1, luminance 0-255 against white) or more opaque than it (alpha
// channel, index > 0) become the inside; the path is the outline of that
// area, in the graphic's inner coordinates. A PDF or EPS graphic gives its
// bounds.
#pragma once

#include "HostIDs.h"
#include "IPMUnknown.h"
#include "IPathGeometry.h"
#include "UIDRef.h"

class ICommand;

class IClipPathGenerator : public IPMUnknown {
public:
    enum { kDefaultIID = IID_ICLIPPATHGENERATOR.v };
    // index: 0 luminance, n > 0 the image's alpha channel n (1 its first);
    // resolution: pixels per inch the trace works at (72 or 96); mode bit 0:
    // keep the path inside the frame, bit 1: trace from the frame's path;
    // includeInsideEdges: holes become paths of their own. tolerance: how far
    // (in points) the path may stray from the traced edge (straight runs are
    // merged).
    virtual ErrorCode CreatePathFromImage(IPathGeometry* out, PMReal threshold, PMReal tolerance,
                                          const UIDRef& graphic, int32 index, int32 resolution, int32 mode,
                                          bool16 includeInsideEdges) = 0;
};

// Utils<IClippingUtils>().
class IClippingUtils : public IPMUnknown {
public:
    enum { kDefaultIID = IID_ICLIPPINGUTILS.v };
    // The command that readies a graphic for a new clipping path: it gives a
    // graphic without paths its bounds as the path. A new command (one
    // reference for the caller), null when the graphic is not a placed one.
    virtual ICommand* CreatePrepareClippingCmd(const UIDRef& graphic) const = 0;
    // The path-outline tool: moves every closed path of `paths` outward by
    // `offset` points (inward when negative), its corners mitred; `scale`
    // multiplies the offset.
    virtual ErrorCode OffsetPaths(IPathGeometry* paths, PMReal offset, PMReal scale = 1.0) const = 0;
};
