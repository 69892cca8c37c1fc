// The rules plug-in's start-up, shut-down and idle step (RulesShell.cpp),
// handed to the skeleton families by the plug-in's class table, and the
// classes its table takes from the other files of the shell.
#pragma once

#include "platform/sdk/K2Types.h"

struct PlugInInfo;

void StartRulesPlugIn();
void StopRulesPlugIn();
uint32 RunRulesIdleStep();
const char* RulesIdleTaskName();

// The page observer and the spread-duplication responder (RulesWatch.cpp);
// start-up attaches the observers (the document watch's too), shut-down
// detaches them.
void AddRulesWatchClasses(PlugInInfo& info);
void AttachRulesObservers();
void DetachRulesObservers();
// The frame selection suite and the session's tag manager (RulesSuites.cpp,
// RuleTags.cpp).
void AddRulesSuites(PlugInInfo& info);
