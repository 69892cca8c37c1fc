// The proof and optimisation visitors (see ProofVisitors.h).
#include "engine/merge/ProofVisitors.h"

VXCVProofFrameCallback::VXCVProofFrameCallback(int16 show, int32 count, const PMString& title, int32 kind)
{
    mode = kind;
    itemCount = count;
    StartProgress(show, title);
    status = 0;
}

VXCVProofStoryCallback::VXCVProofStoryCallback(int16 show, int32 count, const PMString& title)
{
    itemCount = count;
    StartProgress(show, title);
    status = 0;
}

VXCVOptimizeTextFrameCallback::VXCVOptimizeTextFrameCallback(int16 show, int32 count, const PMString& title)
{
    itemCount = count;
    StartProgress(show, title);
    status = 0;
}

VXCVOptimizeStoryCallback::VXCVOptimizeStoryCallback(int16 show, int32 count, const PMString& title)
{
    itemCount = count;
    StartProgress(show, title);
    status = 0;
}
