// The command interceptor of the main plug-in (see VXCVCommandInterceptor.h).
// All four interception entry points answer the one decision below.
#include "engine/shell/VXCVCommandInterceptor.h"

#include "engine/shell/VXCVIDs.h"
#include "platform/sdk/CPMUnknown.h"
#include "platform/sdk/CmdUtils.h"
#include "platform/sdk/HostIDs.h"
#include "platform/sdk/ICommand.h"
#include "platform/sdk/ICommandInterceptor.h"
#include "platform/sdk/IPlugIn.h"

namespace {

class VXCVCommandInterceptor : public CPMUnknown<ICommandInterceptor> {
public:
    explicit VXCVCommandInterceptor(IPMUnknown* boss) : CPMUnknown<ICommandInterceptor>(boss) {}

    InterceptResult InterceptProcessCommand(ICommand* cmd) override { return Decide(cmd); }
    InterceptResult InterceptScheduleCommand(ICommand* cmd) override { return Decide(cmd); }
    InterceptResult InterceptExecuteDynamic(ICommand* cmd) override { return Decide(cmd); }
    InterceptResult InterceptExecuteImmediate(ICommand* cmd) override { return Decide(cmd); }

    void InstallSelf() override
    {
        if (fInstalled)
            return;
        if (ICommandProcessor* processor = CmdUtils::GetCommandProcessor()) {
            processor->InstallInterceptor(this);
            fInstalled = 1;
        }
    }

    void DeinstallSelf() override
    {
        if (!fInstalled)
            return;
        if (ICommandProcessor* processor = CmdUtils::GetCommandProcessor())
            processor->RemoveInterceptor(this);
        fInstalled = 0;
    }

    // Slot 9: the decision.
    virtual InterceptResult Decide(ICommand* cmd)
    {
        return cmd && hostsdk::GetClass(cmd) == kCommandClass44813 ? kCmdStopped : kCmdNotHandled;
    }

private:
    uint8 fInstalled = 0;
};
CREATE_PMINTERFACE(VXCVCommandInterceptor, kVXCVCommandInterceptorImpl);

}  // namespace

void AddCommandInterceptorClass(PlugInInfo& info)
{
    info.DefineClass(kVXCVCommandInterceptorBoss, kInvalidClass,
                     {{IID_ICOMMANDINTERCEPTOR, kVXCVCommandInterceptorImpl}});
}
