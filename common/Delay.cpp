// Tick wait on the C library's processor clock (see Delay.h).
#include "common/Delay.h"

#include <ctime>

namespace {

constexpr unsigned long long kMicrosPerTick = 16666;

// Processor clock in microseconds; false when the clock cannot be read.
bool ClockMicros(unsigned long long& micros)
{
    std::clock_t c = std::clock();
    if (c == std::clock_t(-1))
        return false;
    micros = (unsigned long long)c * 1000000ull / CLOCKS_PER_SEC;
    return true;
}

}   // namespace

void DelayTicks(unsigned long ticks, unsigned long* finalTicks)
{
    unsigned long long start = 0;
    bool readable = ClockMicros(start);
    unsigned long long wait = (unsigned long long)ticks * kMicrosPerTick;
    unsigned long long now = start;
    // An unreadable clock would spin for ever: give up at once then.
    while (readable && now - start < wait)
        readable = ClockMicros(now);
    if (finalTicks != nullptr)
        *finalTicks = (unsigned long)(now * 60 / 1000000);
}
