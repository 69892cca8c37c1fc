// The main plug-in's command interceptor in the host: once installed it stops
// every command of class 44813 and lets the others run; installing twice
// installs it once, and removing it when it is not installed does nothing.
#include "engine/shell/VXCVIDs.h"
#include "tests/support/ModuleBusHostFixture.h"
#include "platform/sdk/CmdUtils.h"
#include "platform/sdk/ICommandInterceptor.h"
#include "platform/sdk/ObjectModel.h"

using namespace bus_test;

namespace {

class CommandInterceptor : public HostBus {
protected:
    void SetUp() override
    {
        HostBus::SetUp();
        runs = commandRuns;
        ASSERT_NE(runs, nullptr);
    }

    // Processes one new command of the class; answers the processor's result.
    ErrorCode Run(ClassID cls)
    {
        InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(cls));
        EXPECT_TRUE(cmd) << cls.Get();
        return CmdUtils::ProcessCommand(cmd);
    }

    BusStubsCommandRunsFn runs = nullptr;
};

}  // namespace

TEST_F(CommandInterceptor, StopsClass44813WhileInstalled)
{
    InterfacePtr<ICommandInterceptor> interceptor(
        static_cast<ICommandInterceptor*>(CreateObject(kVXCVCommandInterceptorBoss, IID_ICOMMANDINTERCEPTOR)));
    ASSERT_TRUE(interceptor);
    ICommandProcessor* processor = CmdUtils::GetCommandProcessor();
    ASSERT_NE(processor, nullptr);

    // Not installed by anyone at start-up.
    EXPECT_FALSE(processor->IsInterceptorInstalled(interceptor));
    EXPECT_EQ(Run(kCommandClass44813), kSuccess);
    EXPECT_EQ(runs(kCommandClass44813.Get()), 1);

    interceptor->InstallSelf();
    interceptor->InstallSelf();
    EXPECT_TRUE(processor->IsInterceptorInstalled(interceptor));
    EXPECT_EQ(Run(kCommandClass44813), kCancel);
    EXPECT_EQ(runs(kCommandClass44813.Get()), 1);
    EXPECT_EQ(CmdUtils::ScheduleCommand(InterfacePtr<ICommand>(CmdUtils::CreateCommand(kCommandClass44813))),
              kCancel);
    EXPECT_EQ(runs(kCommandClass44813.Get()), 1);
    EXPECT_EQ(Run(kBusStubsOtherCmd), kSuccess);
    EXPECT_EQ(runs(kBusStubsOtherCmd), 1);

    // One removal undoes both installs; a second does nothing.
    interceptor->DeinstallSelf();
    EXPECT_FALSE(processor->IsInterceptorInstalled(interceptor));
    interceptor->DeinstallSelf();
    EXPECT_EQ(Run(kCommandClass44813), kSuccess);
    EXPECT_EQ(runs(kCommandClass44813.Get()), 2);
}

TEST_F(CommandInterceptor, EveryEntryPointAnswersTheSameDecision)
{
    InterfacePtr<ICommandInterceptor> interceptor(
        static_cast<ICommandInterceptor*>(CreateObject(kVXCVCommandInterceptorBoss, IID_ICOMMANDINTERCEPTOR)));
    ASSERT_TRUE(interceptor);
    struct Case {
        ClassID cls;
        ICommandInterceptor::InterceptResult expected;
    } cases[] = {
        {kCommandClass44813, ICommandInterceptor::kCmdStopped},
        {kBusStubsOtherCmd, ICommandInterceptor::kCmdNotHandled},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cls.Get());
        InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(c.cls));
        ASSERT_TRUE(cmd);
        EXPECT_EQ(interceptor->InterceptProcessCommand(cmd), c.expected);
        EXPECT_EQ(interceptor->InterceptScheduleCommand(cmd), c.expected);
        EXPECT_EQ(interceptor->InterceptExecuteDynamic(cmd), c.expected);
        EXPECT_EQ(interceptor->InterceptExecuteImmediate(cmd), c.expected);
    }
    EXPECT_EQ(interceptor->InterceptProcessCommand(nullptr), ICommandInterceptor::kCmdNotHandled);
}
