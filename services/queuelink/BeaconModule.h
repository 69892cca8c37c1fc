// The job-queue plug-in's shell: the dispatch of its module requests ('WzkH',
// 1280 to 1287; every other code answers -1), its start-up, idle step and
// shut-down, and its router.
#pragma once

#include "platform/sdk/K2Types.h"

struct ModuleMessage;

int32 DispatchBeaconMessage(ModuleMessage* message);
void StartBeaconPlugIn();
void StopBeaconPlugIn();
uint32 RunBeaconIdleStep();
const char* BeaconIdleTaskName();
