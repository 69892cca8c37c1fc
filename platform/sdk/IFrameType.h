// What kind of frame a spline item is (IID_IFRAMETYPE on kSplineItemBoss).
// The kind follows the frame's content: a frame holding a text column is a
// text frame; every other frame here is a graphic frame, empty or holding a
// placed graphic. The kind changes when a graphic frame is converted
// (kConvertToTextFrameCmdBoss), and back when that is undone; callers
// compare it before and after a placement.
#pragma once

#include "HostIDs.h"
#include "IPMUnknown.h"

class IFrameType : public IPMUnknown {
public:
    enum { kDefaultIID = IID_IFRAMETYPE.v };
    // kUnassignedFrame is never answered: the host has no frames without a kind.
    enum FrameKind : int32 { kUnassignedFrame = 0, kGraphicFrame = 1, kTextFrame = 2 };
    virtual FrameKind GetFrameKind() const = 0;
    // The frame holds a placed graphic (image, PDF page, EPS).
    virtual bool16 HoldsGraphicContent() const = 0;
};
