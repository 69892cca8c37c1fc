// Document building (see DocumentBuild.h).
#include "engine/run/DocumentBuild.h"

int16 PrepareMergePass(bool, int16 status)
{
    return status;
}
