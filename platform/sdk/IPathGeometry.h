// The outline of a page item or a placed graphic's clipping path
// (IID_IPATHGEOMETRY), in the object's inner coordinates: a list of paths,
// each a list of points joined by straight segments; a closed path joins its
// last point to its first. A frame's path is its rectangle. A placed graphic
// without a clipping path has no paths; with one, the paths clip it (the
// non-zero rule, so a reversed inner path cuts a hole).
#pragma once

#include <vector>

#include "HostIDs.h"
#include "IPMUnknown.h"
#include "PMRect.h"

struct PMPath {
    std::vector<PMPoint> points;
    bool closed = true;
    friend bool operator==(const PMPath& a, const PMPath& b) { return a.points == b.points && a.closed == b.closed; }
};
using PMPathList = std::vector<PMPath>;

class IPathGeometry : public IPMUnknown {
public:
    enum { kDefaultIID = IID_IPATHGEOMETRY.v };
    virtual int32 GetNumPaths() const = 0;
    virtual const PMPath& GetNthPath(int32 index) const = 0;   // an empty path outside the list
    virtual PMPathList GetPaths() const = 0;
    virtual PMRect GetPathBoundingBox() const = 0;             // all zero without points
    // Changes: on a command's data object freely; on a document object only
    // inside a command (they note the change).
    virtual void SetPaths(const PMPathList& paths) = 0;
    virtual void InsertPath(int32 index, const PMPath& path) = 0;   // -1 or beyond: at the end
    virtual void RemovePath(int32 index) = 0;
    // The per-path operation before paths are added for an inversion: turns
    // the path's direction round.
    virtual void ReversePath(int32 index) = 0;
    virtual void Clear() = 0;
};
