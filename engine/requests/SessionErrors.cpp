// The session's error list (see SessionErrors.h).
#include "engine/requests/SessionErrors.h"

#include <algorithm>

namespace {

int32 gSessionErrors[kSessionErrorSlots] = {0};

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
