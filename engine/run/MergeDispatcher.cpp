// The merge dispatcher. No merge command or price job can be started yet, so
// each step finds nothing to do and hands the status back.
#include "engine/run/MergeDispatcher.h"

int16 RunMergeDispatcher(int16 status)
{
    return status;
}

int16 StepPriceJob(int16 status)
{
    return status;
}
