// Fitting a frame's content (Utils<IFrameContentUtils>()). Each operation
// takes a list of graphic frames or of their contents (a content is fitted to
// the frame that holds it) and is one command over that list; items without
// a placed graphic are skipped. The content keeps its rotation and skew;
// scaling and moving act on its inner-to-parent matrix.
//
// The commands, also for direct use (item list as here, no data):
// kFitContentToFrameCmdBoss, kFitFrameToContentCmdBoss,
// kFitContentPropCmdBoss, kFillFramePropCmdBoss, kCenterContentInFrameCmdBoss.
// kPositionContentCmdBoss takes IPositionContentCmdData.
#pragma once

#include "HostIDs.h"
#include "IPMUnknown.h"
#include "PMRect.h"
#include "UIDRef.h"

class IFrameContentUtils : public IPMUnknown {
public:
    enum { kDefaultIID = IID_IFRAMECONTENTUTILS.v };
    // The content's bounds become the frame's (its proportions may change).
    virtual ErrorCode FitContentToFrame(const UIDList& items) const = 0;
    // The frame takes the content's bounds.
    virtual ErrorCode FitFrameToContent(const UIDList& items) const = 0;
    // The content is scaled, keeping its proportions, to the largest size
    // that fits inside the frame, at the frame's top-left corner.
    virtual ErrorCode FitContentProp(const UIDList& items) const = 0;
    // The content is scaled, keeping its proportions, to the smallest size
    // that covers the frame, at the frame's top-left corner.
    virtual ErrorCode FillFrameProp(const UIDList& items) const = 0;
    // The content is moved (not scaled) so that its centre is the frame's.
    virtual ErrorCode CenterContentInFrame(const UIDList& items) const = 0;
};

// Data of kPositionContentCmdBoss: moves the content (not scaled) so that its
// reference point lies at the frame's same point plus `offset`. Reference
// point 0: top-left (the only one).
class IPositionContentCmdData : public IPMUnknown {
public:
    enum { kDefaultIID = IID_IPOSITIONCONTENTCMDDATA.v };
    virtual void Set(int32 referencePoint, const PMPoint& offset) = 0;
};
