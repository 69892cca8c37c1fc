// Preflight runs (see PreflightRuns.h).
#include "engine/run/PreflightRuns.h"

#include "engine/run/MergeJobState.h"

void FinishPreflightRun()
{
    GetMergeJob().keepProcessing = 0;
}
