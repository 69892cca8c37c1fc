// The staircase runs that keep an export's long lists: every value reads
// back as appended, and a list that follows a pattern takes as few runs as
// the pattern allows.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "platform/host/NumberRuns.h"

namespace {

using host::NumberRuns;

std::vector<int64_t> ReadBack(const NumberRuns& runs)
{
    std::vector<int64_t> out;
    for (size_t i = 0; i < runs.Size(); ++i)
        out.push_back(runs[i]);
    return out;
}

TEST(NumberRuns, PatternsTakeOneRunAndBreaksStartAnother)
{
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max(), kMin = std::numeric_limits<int64_t>::min();
    struct Case {
        std::vector<int64_t> values;
        size_t runs;
    } cases[] = {
        {{9, 9, 9, 9}, 1},
        {{2, 6, 10, 14}, 1},
        {{5, 5, 7, 7, 9, 9}, 1},
        {{3, 3, 3, 1, 1, 1, -1}, 1},
        {{1, 2, 2, 3, 3}, 1},   // a short first stair
        {{4, 4, 6, 6, 6, 8}, 1},
        {{0, 1, 2, 7, 8, 9}, 2},
        {{4, 4, 4, 6, 8}, 2},   // a second stair shorter than the first
        {{kMax, kMin, kMax}, 3},   // steps that do not fit
        {{kMax - 2, kMax - 1, kMax, kMin}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.values));
        NumberRuns runs;
        for (int64_t v : c.values)
            runs.Append(v);
        EXPECT_EQ(ReadBack(runs), c.values);
        EXPECT_EQ(runs.RunCount(), c.runs);
    }
}

// Stretches of every kind one after another, single values between them.
TEST(NumberRuns, ALongMixedListReadsBackWhole)
{
    std::mt19937 random(45);
    std::vector<int64_t> values;
    size_t stretches = 0;
    while (values.size() < 100000) {
        const int64_t base = int64_t(random() % 2000000) - 1000000, step = int64_t(random() % 9) - 4;
        const uint32_t repeat = 1 + random() % 4, length = 1 + random() % 3000;
        for (uint32_t k = 0; k < length; ++k)
            values.push_back(base + int64_t(k / repeat) * step);
        values.push_back(int64_t(random()));
        stretches += 2;
    }
    NumberRuns runs;
    for (int64_t v : values)
        runs.Append(v);
    ASSERT_EQ(runs.Size(), values.size());
    EXPECT_EQ(ReadBack(runs), values);
    // A stretch may begin inside the run before it and then take two.
    EXPECT_LE(runs.RunCount(), 3 * stretches);
    runs.Clear();
    EXPECT_TRUE(runs.Empty());
    EXPECT_EQ(runs.RunCount(), 0u);
}

}  // namespace
