// The proof visitors of the proof-links pass, and the optimisation visitors
// that prepare a document's text frames and stories before an output driver
// builds from it. Both families walk with the record passes' walkers.
//
// First forms: the visitors are ready and leave the document as it is; the
// proof texts and the frame optimisation are not built yet.
#pragma once

#include "engine/merge/VisitorBases.h"
#include "platform/sdk/PMString.h"

// kind: 0 the items owned by text, 1 all frames (as the pull visitors).
class VXCVProofFrameCallback : public VXCVFrameCallback {
public:
    VXCVProofFrameCallback(int16 showProgress, int32 itemCount, const PMString& title, int32 kind);
};

class VXCVProofStoryCallback : public VXCVStoryCallback {
public:
    VXCVProofStoryCallback(int16 showProgress, int32 itemCount, const PMString& title);
};

class VXCVOptimizeTextFrameCallback : public VXCVFrameCallback {
public:
    VXCVOptimizeTextFrameCallback(int16 showProgress, int32 itemCount, const PMString& title);
};

class VXCVOptimizeStoryCallback : public VXCVStoryCallback {
public:
    VXCVOptimizeStoryCallback(int16 showProgress, int32 itemCount, const PMString& title);
};
