// The host's one-shot timer: CreateObject(kTimerBoss, IID_ITIMER). Schedule
// arms it so that the host calls the callback once, on its main loop, when
// the host clock (virtual in tests, real in vdphost) has moved on by the
// delay; scheduling an armed timer moves it. Cancel disarms it; releasing
// the last reference disarms it too. An armed timer is work left for the
// host's idle loop (Host::StepUntilIdle with timers served).
#pragma once

#include <cstdint>

#include "HostIDs.h"
#include "IPMUnknown.h"

class ITimer : public IPMUnknown {
public:
    enum { kDefaultIID = IID_ITIMER.v };
    using Callback = void (*)(intptr_t data);
    // False without a callback.
    virtual bool16 Schedule(Callback callback, uint32 delayMs, intptr_t data) = 0;
    virtual void Cancel() = 0;
    virtual bool16 IsArmed() const = 0;
};

namespace hostsdk {
// Calls the callbacks of the timers that are due, earliest first (a timer
// armed from inside a callback waits for the next pass); answers how many ran.
int RunDueTimers();
// Milliseconds until the next armed timer is due (0: due now; kEndOfTime of
// IIdleTask when none is armed).
uint32 NextTimerDelay();
int32 ArmedTimerCount();
// Disarms every timer (the host's stop, before plug-ins unload).
void CancelAllTimers();
}
