// The rules plug-in's start-up, shut-down and idle step (RulesShell.cpp),
// handed to the skeleton families by the plug-in's class table.
#pragma once

#include "platform/sdk/K2Types.h"

void StartRulesPlugIn();
void StopRulesPlugIn();
uint32 RunRulesIdleStep();
const char* RulesIdleTaskName();
