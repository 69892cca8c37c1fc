// The preflight asset list of the engine: the assets a preflight run found,
// kept until the next run or shut-down.
#pragma once

#include "platform/sdk/K2Types.h"

// Disposes of the preflight asset list, whatever the status (a clean-up
// step of shut-down); answers the status unchanged.
int16 FreePreflightList(int16 status);
