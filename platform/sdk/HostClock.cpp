// The host clock. The real clock counts monotonic milliseconds from the first
// reading; the virtual clock holds a value that only Advance moves. Switching
// between them never makes the reading go back: leaving virtual time ahead of
// the real clock shifts the real clock by the difference.
#include "HostClock.h"

#include <chrono>
#include <ctime>

namespace {
bool gVirtual = false;
uint64 gVirtualNow = 0;
uint64 gRealOffset = 0;
int64 gWallBase = -1;     // -1: the system's wall clock
uint64 gWallAt = 0;       // the virtual reading when the base was set

uint64 RealMillis()
{
    using namespace std::chrono;
    static const steady_clock::time_point start = steady_clock::now();
    return uint64(duration_cast<milliseconds>(steady_clock::now() - start).count()) + gRealOffset;
}
}  // namespace

uint64 HostClockMillis() { return gVirtual ? gVirtualNow : RealMillis(); }

namespace HostClock {

void SetVirtual(bool on)
{
    if (on == gVirtual)
        return;
    if (on) {
        gVirtualNow = RealMillis();
    } else {
        uint64 real = RealMillis();
        if (gVirtualNow > real)
            gRealOffset += gVirtualNow - real;
    }
    gVirtual = on;
}

bool IsVirtual() { return gVirtual; }

void Advance(uint64 ms)
{
    if (gVirtual)
        gVirtualNow += ms;
}

uint64 Now() { return HostClockMillis(); }

int64 WallSeconds()
{
    if (!gVirtual || gWallBase < 0)
        return int64(std::time(nullptr));
    return gWallBase + int64((gVirtualNow - gWallAt) / 1000);
}

void SetWallSeconds(int64 seconds)
{
    gWallBase = seconds;
    gWallAt = gVirtualNow;
}

}  // namespace HostClock
