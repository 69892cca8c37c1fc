// The preflight asset list. Nothing fills it until preflight runs exist, so
// freeing it has nothing to release yet.
#include "engine/reports/Preflight.h"

int16 FreePreflightList(int16 status)
{
    return status;
}
