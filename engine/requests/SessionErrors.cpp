// The session's error list (see SessionErrors.h).
#include "engine/requests/SessionErrors.h"

#include <algorithm>

namespace {

int32 gSessionErrors[kSessionErrorSlots] = {0};
int32 gMergeCounters[3] = {0, 0, 0};

}  // namespace

int16 AddSessionError(int32 code)
{
    if (code == 0)
        return 0;
    for (int32& slot : gSessionErrors) {
        if (slot == code)
            return 0;
        if (slot == 0) {
            slot = code;
            return 0;
        }
    }
    return 1;
}

const int32* GetSessionErrorList() { return gSessionErrors; }

void ClearSessionErrors() { std::fill(std::begin(gSessionErrors), std::end(gSessionErrors), 0); }

int16 IncrementMergeCounter1()
{
    ++gMergeCounters[0];
    return 1;
}

int16 IncrementMergeCounter2()
{
    ++gMergeCounters[1];
    return 1;
}

int16 IncrementMergeCounter3()
{
    ++gMergeCounters[2];
    return 1;
}

int32 GetMergeCounter(int32 which) { return which >= 1 && which <= 3 ? gMergeCounters[which - 1] : 0; }

void ClearMergeCounters() { std::fill(std::begin(gMergeCounters), std::end(gMergeCounters), 0); }
