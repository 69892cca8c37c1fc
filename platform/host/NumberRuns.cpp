// Lists of integers as staircase runs (see NumberRuns.h).
#include "NumberRuns.h"

#include <algorithm>
#include <limits>

namespace host {

namespace {

// base + stairs * step, false when it does not fit.
bool StairValue(int64_t base, int64_t stairs, int64_t step, int64_t* value)
{
    return !__builtin_mul_overflow(stairs, step, value) && !__builtin_add_overflow(*value, base, value);
}

}  // namespace

void NumberRuns::Append(int64_t value)
{
    if (!fRuns.empty() && fRuns.back().count < std::numeric_limits<uint32_t>::max()) {
        Run& r = fRuns.back();
        int64_t expected = 0;
        if (!r.stepped) {
            // The first stair, or its end.
            if (value == r.base) {
                r.repeat = ++r.count;
                ++fSize;
                return;
            }
            if (!__builtin_sub_overflow(value, r.base, &r.step)) {
                r.stepped = true;
                ++r.count;
                ++fSize;
                return;
            }
        } else if (!r.regular) {
            // The second stair: the longer of the two sets the length.
            const uint32_t first = r.repeat - r.offset, second = r.count - first;
            if (value == r.base + r.step) {
                ++r.count;
                if (second + 1 > r.repeat) {
                    r.repeat = second + 1;
                    r.offset = r.repeat - first;
                }
                ++fSize;
                return;
            }
            if (second == r.repeat && StairValue(r.base, 2, r.step, &expected) && value == expected) {
                r.regular = true;
                ++r.count;
                ++fSize;
                return;
            }
        } else if (StairValue(r.base, int64_t((uint64_t(r.count) + r.offset) / r.repeat), r.step, &expected) &&
                   expected == value) {
            ++r.count;
            ++fSize;
            return;
        }
    }
    fRuns.push_back(Run{fSize, value, 0, 1, 1, 0, false, false});
    ++fSize;
}

int64_t NumberRuns::operator[](size_t index) const
{
    // The last run that starts at or before the index.
    const auto after = std::upper_bound(fRuns.begin(), fRuns.end(), index,
                                        [](size_t i, const Run& r) { return i < r.first; });
    const Run& r = *(after - 1);
    return r.base + int64_t((uint64_t(index - r.first) + r.offset) / r.repeat) * r.step;
}

}  // namespace host
