// The tests' command interceptor (see CommandWatch.h): a class of its own in
// the host, defined again for each watch since every host starts without it.
#include "tests/support/CommandWatch.h"

#include <utility>

#include "platform/sdk/CPMUnknown.h"
#include "platform/sdk/CmdUtils.h"
#include "platform/sdk/HostObject.h"
#include "platform/sdk/ICommandProcessor.h"
#include "platform/sdk/ObjectModel.h"

namespace {

// Puts an interceptor object into the host's command processor and routes its four callbacks to
// one decision function. That function lives in a file-level variable shared by the constructor,
// the destructor and the interceptor, so a second watch would replace the first one's decision,
// and ending either would clear it.
constexpr ImplementationID kCommandWatchImpl = 0x7E0201;
constexpr ClassID kCommandWatchBoss = 0x7E0202;

test_support::CommandDecision gDecide;

class CommandWatchImpl : public CPMUnknown<ICommandInterceptor> {
public:
    explicit CommandWatchImpl(IPMUnknown* boss) : CPMUnknown<ICommandInterceptor>(boss) {}
    InterceptResult InterceptProcessCommand(ICommand* c) override { return Decide(c); }
    InterceptResult InterceptScheduleCommand(ICommand* c) override { return Decide(c); }
    InterceptResult InterceptExecuteDynamic(ICommand* c) override { return Decide(c); }
    InterceptResult InterceptExecuteImmediate(ICommand* c) override { return Decide(c); }
    void InstallSelf() override { CmdUtils::GetCommandProcessor()->InstallInterceptor(this); }
    void DeinstallSelf() override { CmdUtils::GetCommandProcessor()->RemoveInterceptor(this); }

private:
    // Calling an empty std::function throws, so without a decision the command is left to the
    // host.
    static InterceptResult Decide(ICommand* c) { return gDecide ? gDecide(c) : kCmdNotHandled; }
};
CREATE_PMINTERFACE(CommandWatchImpl, kCommandWatchImpl);

}  // namespace

namespace test_support {

CommandWatch::CommandWatch(CommandDecision decide)
{
    // Stored before the interceptor is installed, so the first command it sees already meets the
    // new decision.
    gDecide = std::move(decide);
    hostsdk::DefineClass({kCommandWatchBoss, kInvalidClass, {{IID_ICOMMANDINTERCEPTOR, kCommandWatchImpl}}});
    fInterceptor.reset(
        static_cast<ICommandInterceptor*>(hostsdk::CreateObject(kCommandWatchBoss, IID_ICOMMANDINTERCEPTOR)));
    if (fInterceptor)
        fInterceptor->InstallSelf();
}

CommandWatch::~CommandWatch()
{
    // Removal comes first, while fInterceptor still holds its reference; the member releases it
    // after this body ends.
    if (fInterceptor)
        fInterceptor->DeinstallSelf();
    gDecide = nullptr;
}

}  // namespace test_support
