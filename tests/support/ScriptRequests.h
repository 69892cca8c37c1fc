// Sending requests over the module bus as the scripting plug-in does, for
// host tests: the engine and drivers answer such a request as they answer a
// script.
#pragma once

#include "common/ModuleBus.h"

namespace test_support {

inline int32 SendAsScripting(uint32 code, int32 reserved, ModuleMessage* message)
{
    return RouteModuleMessage(kScriptlinkRoutingCodes, code, reserved, message);
}

}  // namespace test_support
