// The host's clock: milliseconds behind tick counts, seconds and idle pacing.
// Real (monotonic, from process start) by default; tests switch it to virtual
// and step it, so nothing sleeps.
#pragma once

#include "K2Types.h"

extern uint64 HostClockMillis();   // the clock every timed thing in the host reads

namespace HostClock {
// Virtual: the clock stands still until Advance. Switching keeps the current
// reading, so time never runs backwards.
void SetVirtual(bool on);
bool IsVirtual();
void Advance(uint64 ms);   // virtual clock only; ignored on the real clock
uint64 Now();              // same as HostClockMillis()
// Wall-clock seconds since 1970: the system's, or on the virtual clock, once
// a test has set it, the set time moved on by the virtual clock.
int64 WallSeconds();
void SetWallSeconds(int64 seconds);
}
