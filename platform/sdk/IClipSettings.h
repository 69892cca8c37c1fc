// The clipping settings of a placed graphic (IID_ICLIPSETTINGS on images, PDF
// pages and EPS graphics). The clipping path itself is the graphic's path
// geometry (IPathGeometry); these are the values it was built from.
//
// Clipping types: 0 none; 1 detect edges (the path generator traces the
// image); 2 from the image's alpha channel (alpha index); 3 the file's own
// path (path index); 4 user-modified path.
#pragma once

#include "HostIDs.h"
#include "IPMUnknown.h"

class IClipSettings : public IPMUnknown {
public:
    enum { kDefaultIID = IID_ICLIPSETTINGS.v };
    enum ClipType : int32 { kNone = 0, kDetectEdges = 1, kAlphaChannel = 2, kEmbeddedPath = 3, kUserModified = 4 };

    virtual int32 GetClipType() const = 0;
    virtual PMReal GetThreshold() const = 0;      // 0-255, edge detection
    virtual PMReal GetInset() const = 0;          // points the path lies inside the edge
    virtual bool16 GetIncludeInsideEdges() const = 0;   // the generator also traces holes
    virtual bool16 GetInvert() const = 0;
    virtual bool16 GetUseHighResImage() const = 0;
    virtual bool16 GetRestrictToFrame() const = 0;
    virtual bool16 GetUseFramePath() const = 0;
    virtual int16 GetAlphaIndex() const = 0;      // with type 2
    virtual int16 GetPathIndex() const = 0;       // with type 3
};

// Data of kSetClipValuesCmdBoss, which writes the settings of the graphic it
// names (a database and a UID, or the first entry of its item list) and,
// with type 0, removes the graphic's clipping path. Without a graphic it
// does nothing and succeeds. `index` goes to the alpha
// index with type 2, the path index with type 3, and is ignored otherwise.
class IClipSettingsCmdData : public IPMUnknown {
public:
    enum { kDefaultIID = IID_ICLIPSETTINGSCMDDATA.v };
    virtual void SetTarget(IDataBase* db, UID graphic) = 0;
    virtual void Set(int32 clipType, int16 index, PMReal threshold, PMReal inset,
                     bool16 includeInsideEdges, bool16 invert, bool16 useHighResImage, bool16 restrictToFrame,
                     bool16 useFramePath) = 0;
};
