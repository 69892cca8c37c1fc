// A long list of integers kept as runs, for the lists an export keeps per
// page (the page objects of a file, the pages of its page list, the leaf of
// each page): a run is a staircase, values that climb by one step every
// `repeat` entries (9 9 9; 2 6 10 14; 5 5 7 7 9 9), so a list that follows
// the records of a job takes a few runs, whatever its length.
//
// Values are appended in order and read by index. A value that breaks the
// last run's pattern starts a new one. A run's first stair may be short (the
// run before took its first values): the step is fixed by the first value
// that differs from the run's first, the stair's length once the second
// stair ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace host {

class NumberRuns {
public:
    void Append(int64_t value);
    void Clear()
    {
        fRuns.clear();
        fSize = 0;
    }
    size_t Size() const { return fSize; }
    bool Empty() const { return fSize == 0; }
    // The value at `index` (< Size()).
    int64_t operator[](size_t index) const;
    size_t RunCount() const { return fRuns.size(); }

private:
    // Value k of a run: base + ((k + offset) / repeat) * step.
    struct Run {
        size_t first;      // the index of its first value
        int64_t base;      // its first value
        int64_t step;      // 0 until a value differs from `base`
        uint32_t count;    // values in the run
        uint32_t repeat;   // values a stair: the longest seen until the second stair ends
        uint32_t offset;   // what the first stair lacks
        bool stepped;      // the step is known
        bool regular;      // the second stair ended: no more but whole stairs
    };
    std::vector<Run> fRuns;
    size_t fSize = 0;
};

}  // namespace host
