// A command interceptor for tests: while a CommandWatch lives, every command
// that the host processes is first handed to the test's decision, which may
// note it and answer whether it runs (kCmdNotHandled) or is stopped
// (kCmdStopped). Made after the host has started; one at a time.
#pragma once

#include <functional>

#include "platform/sdk/ICommandInterceptor.h"
#include "platform/sdk/InterfacePtr.h"

namespace test_support {

using CommandDecision = std::function<ICommandInterceptor::InterceptResult(ICommand*)>;

class CommandWatch {
public:
    explicit CommandWatch(CommandDecision decide);
    ~CommandWatch();
    CommandWatch(const CommandWatch&) = delete;
    CommandWatch& operator=(const CommandWatch&) = delete;
    // False when the host could not make the interceptor.
    bool Installed() const { return bool(fInterceptor); }

private:
    InterfacePtr<ICommandInterceptor> fInterceptor;
};

}  // namespace test_support
