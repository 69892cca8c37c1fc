// The engine's status: an int16 threaded through every engine call. 0 is
// success; any other value is an error-text number that the alert helpers turn
// into text. A call given a non-zero status does nothing and returns it, so a
// chain of calls stops at its first failure without tests in between.
#pragma once

#include "platform/sdk/K2Types.h"

// The engine-wide status, read and written by every engine subsystem.
extern int16 VXCVEngineStatus;
