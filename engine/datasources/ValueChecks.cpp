// Value checks and label-layout values (see ValueChecks.h).
#include "engine/datasources/ValueChecks.h"

#include <cctype>
#include <cstring>

#include "platform/mac/MacMemory.h"

namespace {

// Trims and checks data values, and passes the optional values of a label-layout request on to a
// layout record. SetPendingLabelLayout keeps the request's pointers in one shared static,
// UpdateLabelLayoutFromRequest reads through them, and ClearPendingLabelLayout drops them. The
// pointed-to values must therefore stay alive from the set to the clear.
struct pendingLabelLayout {
    const int32* first = nullptr;
    const int32* second = nullptr;
    const int32* third = nullptr;
    const int16* fourth = nullptr;
    const int16* fifth = nullptr;
};

pendingLabelLayout gPending;

}  // namespace

void TrimSpaces(Ptr* block, int32* length)
{
    if (!block || !*block || !length || *length <= 0)
        return;
    const uint8* bytes = reinterpret_cast<const uint8*>(*block);
    const int32 n = *length;
    if (bytes[0] != ' ' && bytes[n - 1] != ' ')
        return;
    int32 start = 0;
    while (start < n && bytes[start] == ' ')
        ++start;
    // A value of spaces only keeps its block, so no block of length 0 is ever requested.
    if (start == n)
        return;
    int32 end = n;
    while (end > start && bytes[end - 1] == ' ')
        --end;
    // For "  AB " (length 5) start is 2 and end is 4, giving a 2-byte block. The old block is
    // released only after the copy, so a failed allocation leaves the caller's value intact.
    Ptr trimmed = NewPtrClear(end - start);
    if (!trimmed)
        return;
    std::memcpy(trimmed, bytes + start, size_t(end - start));
    DisposePtr(*block);
    *block = trimmed;
    *length = end - start;
}

bool IsLengthInRange(int32 length, int32 minimum, int32 maximum)
{
    return (maximum == 0 || length <= maximum) && (minimum == 0 || length >= minimum);
}

bool CheckAllowedChars(const uint8* data, int32 length, int16 classes, const char* extra)
{
    if (length <= 0 || !data)
        return true;
    for (int32 i = 0; i < length; ++i) {
        // Taking the byte as unsigned keeps it in the range that the ctype functions accept.
        const int c = data[i];
        if ((classes & kAllowDigits) && std::isdigit(c))
            continue;
        if ((classes & kAllowUpperCase) && std::isupper(c))
            continue;
        if ((classes & kAllowPrintable) && std::isprint(c))
            continue;
        if ((classes & kAllowAscii) && c < 128)
            continue;
        // strchr also finds the terminator of extra, so without the zero test a null byte would
        // count as allowed.
        if (extra && c != 0 && std::strchr(extra, c))
            continue;
        return false;
    }
    return true;
}

void SetPendingLabelLayout(const int32* first, const int32* second, const int32* thirdFromOne, const int16* fourth,
                           const int16* fifth)
{
    gPending = {first, second, thirdFromOne, fourth, fifth};
}

void ClearPendingLabelLayout() { gPending = {}; }

void UpdateLabelLayoutFromRequest(labelLayoutRec* record)
{
    if (!record)
        return;
    if (gPending.first)
        record->first = *gPending.first;
    if (gPending.second)
        record->second = *gPending.second;
    // The request counts from 1 and the record from 0, so a requested 1 is stored as 0.
    if (gPending.third)
        record->third = *gPending.third - 1;
    if (gPending.fourth)
        record->fourth = *gPending.fourth;
    if (gPending.fifth)
        record->fifth = *gPending.fifth;
}
