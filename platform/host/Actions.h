// The host's table of plug-in actions (Actions.cpp): which class does each
// action that the loaded plug-ins name.
#pragma once

#include <vector>

#include "platform/sdk/IPlugIn.h"

namespace host {
// Later definitions of an action replace earlier ones, as a later plug-in's would.
void AddActionDefinitions(const std::vector<ActionDefinition>& actions);
}
