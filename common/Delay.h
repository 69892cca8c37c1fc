// The classic toolbox pause that every plug-in exports as `Delay`: it spins
// on the process's processor clock, so it keeps the main thread busy and is
// meant only for pauses of a few ticks (a tick is 1/60 s).
//
// common/ is a static library, so an exported symbol defined here would not
// be pulled into a plug-in that never calls it; each plug-in's entry file
// exports it instead with VDP_EXPORT_DELAY() at file scope.
#pragma once

// Waits until the processor clock has advanced by ticks x 16,666 us; when
// finalTicks is given it receives the clock at the end in ticks.
void DelayTicks(unsigned long ticks, unsigned long* finalTicks);

#define VDP_EXPORT_DELAY()                                                                  \
    extern "C" __attribute__((visibility("default"))) void Delay(unsigned long ticks,      \
                                                                 unsigned long* finalTicks) \
    {                                                                                       \
        DelayTicks(ticks, finalTicks);                                                      \
    }
