#include "engine/tags/suites/SelectionWrappers.h"

// The host's selections offer no frame suite yet: without the suite a
// wrapper answers the status it was given (0 on the normal path).

int16 SuiteFrameApplyLink(ISelectionManager* /*selection*/, const UIDList& /*items*/, int16 /*redraw*/,
                          const dbLinkRec& /*link*/, int16 status)
{
    return status;
}

int16 SuiteFrameClearLinks(ISelectionManager* /*selection*/, const UIDList& /*items*/, int16 /*redraw*/, int16 status)
{
    return status;
}
