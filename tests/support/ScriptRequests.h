// Sending requests over the module bus as the scripting plug-in does, for
// host tests: the engine and drivers answer such a request as they answer a
// script.
#pragma once

#include <vector>

#include <gtest/gtest.h>

#include "common/ModuleBus.h"

namespace test_support {

inline int32 SendAsScripting(uint32 code, int32 reserved, ModuleMessage* message)
{
    return RouteModuleMessage(kScriptlinkRoutingCodes, code, reserved, message);
}

// A request with the pointer arguments p0, p1, ... sent as a script sends it
// to the module, which must take it; the reply's result.
inline int32 SendScriptRequest(uint32 module, int32 code, const std::vector<const void*>& args = {})
{
    ModuleRequest request(code);
    for (size_t k = 0; k < args.size(); ++k)
        request.SetArg(int32(k), args[k]);
    EXPECT_EQ(request.Send(&SendAsScripting, module), 0);
    return request.Reply().result;
}

}  // namespace test_support
