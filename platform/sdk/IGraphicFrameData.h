// The frame tests of a spline item (IID_IGRAPHICFRAMEDATA). A graphic frame
// holds at most one content child: a text frame's column item (class
// kMultiColumnItemBoss) or a placed graphic (kPlacedGraphicItemBoss).
#pragma once

#include "HostIDs.h"
#include "IPMUnknown.h"

class IGraphicFrameData : public IPMUnknown {
public:
    virtual bool16 IsGraphicFrame() const = 0;      // every spline item here is a frame
    virtual bool16 HasContent() const = 0;
    virtual UID GetContentUID() const = 0;          // the first child, kInvalidUID when empty
    virtual UID GetTextContentUID() const = 0;      // the column item of a text frame, else kInvalidUID
    virtual bool16 IsTextFrame() const = 0;
};
