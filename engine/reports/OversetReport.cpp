// The overset-text report visitor (see OversetReport.h).
#include "engine/reports/OversetReport.h"

VXCVOversetTxtRptFrameCallback::VXCVOversetTxtRptFrameCallback(int16 show, int32 count, const PMString& title)
{
    itemCount = count;
    StartProgress(show, title);
}
