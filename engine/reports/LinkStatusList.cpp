// The link status list (see LinkStatusList.h).
#include "engine/reports/LinkStatusList.h"

void FreeLinkStatusList() {}
