// Whether a text frame's text must be composed again
// (IID_ITEXTFRAMECOMPOSESTATE on kMultiColumnItemBoss, the frame's first
// child). Composition is kept per story and redone when it is read after its
// text, attributes, frames or frame settings changed (IDocumentRecompose
// composes every story at once); until then the frame needs composing.
#pragma once

#include "HostIDs.h"
#include "IPMUnknown.h"

class ITextFrameComposeState : public IPMUnknown {
public:
    enum { kDefaultIID = IID_ITEXTFRAMECOMPOSESTATE.v };
    // True when the story's last composition is not that of its text now (or
    // there is none); false for a column that shows no story.
    virtual bool16 NeedsComposing() const = 0;
};
