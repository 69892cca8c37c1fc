// The link status list (see LinkStatusList.h).
#include "engine/reports/LinkStatusList.h"

void FreeLinkStatusList() {}

VXCVVarLnkRptFrameCallback::VXCVVarLnkRptFrameCallback(int16 show, int32 count, const PMString& title,
                                                       int32 modeIn)
{
    mode = modeIn;
    itemCount = count;
    StartProgress(show, title);
}

VXCVVarLnkRptTextCallback::VXCVVarLnkRptTextCallback(int16 show, int32 count, const PMString& title)
{
    itemCount = count;
    StartProgress(show, title);
}
