// A text frame's column item (IID_ITEXTFRAMECOLUMN on kMultiColumnItemBoss):
// the story it shows and the part of the story's text it shows.
#pragma once

#include "HostIDs.h"
#include "IPMUnknown.h"

class ITextModel;

class ITextFrameColumn : public IPMUnknown {
public:
    virtual UID GetStoryUID() const = 0;
    virtual void SetStoryUID(UID story) = 0;
    virtual ITextModel* QueryTextModel() const = 0;   // AddRef'd; null without a story
    // The first character shown and how many, as the story is composed into
    // its frames in thread order (IComposeScanner.h): a frame after the last
    // composed character shows none (start: that character, span 0).
    virtual int32 TextStart() const = 0;
    virtual int32 TextSpan() const = 0;
};
