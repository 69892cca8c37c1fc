// The exported tick wait.
#include "common/Delay.h"

#include <gtest/gtest.h>

#include <ctime>

VDP_EXPORT_DELAY()

namespace {

unsigned long ClockTicks()
{
    // Processor time in sixtieths of a second: 500000 microseconds give 30 ticks.
    return (unsigned long)((unsigned long long)std::clock() * 1000000ull / CLOCKS_PER_SEC * 60 / 1000000);
}

unsigned long long ClockMicros()
{
    return (unsigned long long)std::clock() * 1000000ull / CLOCKS_PER_SEC;
}

}   // namespace

TEST(Delay, ZeroTicksStillReportsTheClock)
{
    unsigned long before = ClockTicks();
    unsigned long final = 0;
    Delay(0, &final);
    unsigned long after = ClockTicks();
    EXPECT_GE(final, before);
    EXPECT_LE(final, after);
    // The tick result is optional; this passes by returning.
    Delay(0, nullptr);
}

TEST(Delay, SpinsAtLeastTheTicksOfProcessorTime)
{
    unsigned long long start = ClockMicros();
    unsigned long final = 0;
    Delay(3, &final);
    unsigned long long spent = ClockMicros() - start;
    // One tick is a sixtieth of a second, 16666 microseconds rounded down, so three need at least
    // 49998. Both readings are processor time, so a sleeping wait would not satisfy this.
    EXPECT_GE(spent, 3u * 16666u);
    EXPECT_GE(final, (unsigned long)((start + 3 * 16666) * 60 / 1000000));
    EXPECT_LE(final, ClockTicks());
}
