// Joined data of a link (see JoinedLinkData.h).
#include "engine/reports/JoinedLinkData.h"

#include <cstdint>
#include <cstring>

#include "engine/requests/RequestWrappers.h"
#include "platform/mac/MacMemory.h"
#include "platform/sdk/UIDRef.h"

// Asks the link-data module for an item's three parts, adds up their lengths, then copies the
// parts in order into one new block that takes the place of the caller's old one.
int16 GetJoinedLinkData(const UIDRef* item, const int32* record, Ptr* data, int32* length)
{
    if (!data || !item || !record)
        return -1;
    Ptr parts[3];
    int32 lengths[3];
    const int16 status = RequestLinkDataParts(*item, *record, parts, lengths);
    if (status != 0)
        return status;
    // Disposed of only after the request succeeded, so a failing status leaves the caller's block
    // alone; the null then keeps a later error return from leaving a dangling pointer.
    if (*data)
        DisposePtr(*data);
    *data = nullptr;
    if (length)
        *length = 0;
    // Summed in 64 bits because three int32 lengths can pass INT32_MAX. Lengths 5, 0 and 7 give
    // 12, and the copy loop skips the same empty part.
    int64 total = 0;
    for (int32 k = 0; k < 3; ++k)
        total += parts[k] && lengths[k] > 0 ? lengths[k] : 0;
    if (total > INT32_MAX)
        return kJoinedDataNoMemory;
    Ptr joined = NewPtr(Size(total));
    if (!joined)
        return kJoinedDataNoMemory;
    // The parts stay the module's: copied, never disposed of here.
    int32 at = 0;
    for (int32 k = 0; k < 3; ++k) {
        if (!parts[k] || lengths[k] <= 0)
            continue;
        std::memcpy(joined + at, parts[k], size_t(lengths[k]));
        at += lengths[k];
    }
    *data = joined;
    if (length)
        *length = at;
    return 0;
}
