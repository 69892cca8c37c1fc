// Lists of integers as staircase runs (see NumberRuns.h).
#include "NumberRuns.h"

#include <algorithm>
#include <limits>

namespace host {

void NumberRuns::Append(int64_t value)
{
    if (!fRuns.empty() && fRuns.back().count < std::numeric_limits<uint32_t>::max()) {
        Run& r = fRuns.back();
        int64_t expected = 0;
        if (!r.stepped) {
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
        } else if (!__builtin_mul_overflow(int64_t(r.count / r.repeat), r.step, &expected) &&
                   !__builtin_add_overflow(expected, r.base, &expected) && expected == value) {
            ++r.count;
            ++fSize;
            return;
        }
    }
    fRuns.push_back(Run{fSize, value, 0, 1, 1, false});
    ++fSize;
}

int64_t NumberRuns::operator[](size_t index) const
{
    // The last run that starts at or before the index.
    const auto after = std::upper_bound(fRuns.begin(), fRuns.end(), index,
                                        [](size_t i, const Run& r) { return i < r.first; });
    const Run& r = *(after - 1);
    return r.base + int64_t((index - r.first) / r.repeat) * r.step;
}

}  // namespace host
