// A test plug-in for the end of the host's idle loop: two idle tasks that
// pace themselves as the product's do, 50 ms while they have work and 500 ms
// otherwise. The dispatcher hands the worker a job on its first tick, as the
// engine's dispatcher starts a driver's job; the worker is installed first,
// so that it has already ticked when the job arrives. The environment, read
// at start-up, chooses:
//   IDLE_PROBE_JOB      steps of the job the dispatcher hands over (default 0:
//                       none, and the dispatcher does nothing)
//   IDLE_PROBE_HANDOFF  how: "message" (default; a module message to the
//                       worker's receiver), "command" (a command that gives
//                       the job), "document" (with a new document), "idle
//                       work" (posted work that gives the job)
//   IDLE_PROBE_SPIN     when set, the worker always has work
// Each tick is written to a journal ("worker 500 -> 50": name, host time since
// start-up, answer) that tests read through IdleProbeJournal(); shut-down
// prints how much of the job was done to standard output.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/ModuleBus.h"
#include "platform/sdk/CIdleTask.h"
#include "platform/sdk/CPMUnknown.h"
#include "platform/sdk/CmdUtils.h"
#include "platform/sdk/Command.h"
#include "platform/sdk/HostClock.h"
#include "platform/sdk/IApplication.h"
#include "platform/sdk/IDocFileHandler.h"
#include "platform/sdk/IK2ServiceProvider.h"
#include "platform/sdk/IPlugIn.h"
#include "platform/sdk/ISession.h"
#include "platform/sdk/IStartupShutdownService.h"

namespace {

constexpr ClassID kIdleProbeStartupBoss = 0x7D0010;
constexpr ClassID kIdleProbeWorkerBoss = 0x7D0011;
constexpr ClassID kIdleProbeDispatcherBoss = 0x7D0012;
constexpr ClassID kIdleProbeJobCmdBoss = 0x7D0013;
constexpr ImplementationID kIdleProbeStartupImpl = 0x7D0020;
constexpr ImplementationID kIdleProbeWorkerImpl = 0x7D0021;
constexpr ImplementationID kIdleProbeDispatcherImpl = 0x7D0022;
constexpr ImplementationID kIdleProbeReceiverImpl = 0x7D0023;
constexpr ImplementationID kIdleProbeJobCmdImpl = 0x7D0024;

// The worker takes its messages on the label module's code: no label module
// is loaded beside the probe.
constexpr uint32 kWorkerCode = kLabelModuleCode;
constexpr uint32 kWorkerRoutes[] = {kWorkerCode};
constexpr int32 kJobRequest = 1;

constexpr uint32 kBusyPace = 50;
constexpr uint32 kIdlePace = 500;

struct ProbeState {
    std::vector<std::string> journal;
    uint64 startedAt = 0;
    int32 jobSteps = 0;   // what the dispatcher hands over
    std::string handoff;
    bool spin = false;
    int32 given = 0;      // steps handed to the worker
    int32 left = 0;       // of them still to do
    bool dispatched = false;
};
ProbeState gState;

uint32 Note(const char* who, uint32 answer)
{
    gState.journal.push_back(std::string(who) + " " + std::to_string(HostClock::Now() - gState.startedAt) +
                             " -> " + std::to_string(answer));
    return answer;
}

class IdleProbeStartup : public CPMUnknown<IStartupShutdownService> {
public:
    explicit IdleProbeStartup(IPMUnknown* boss) : CPMUnknown<IStartupShutdownService>(boss) {}
    void Startup() override
    {
        gState = ProbeState();
        gState.startedAt = HostClock::Now();
        const char* job = std::getenv("IDLE_PROBE_JOB");
        gState.jobSteps = job ? std::atoi(job) : 0;
        const char* handoff = std::getenv("IDLE_PROBE_HANDOFF");
        gState.handoff = handoff ? handoff : "message";
        gState.spin = std::getenv("IDLE_PROBE_SPIN") != nullptr;
    }
    void Shutdown() override
    {
        std::printf("idleprobe: the worker did %d of %d steps\n", int(gState.given - gState.left),
                    int(gState.given));
        std::fflush(stdout);
    }
};
CREATE_PMINTERFACE(IdleProbeStartup, kIdleProbeStartupImpl);

class IdleProbeWorker : public CIdleTask {
public:
    explicit IdleProbeWorker(IPMUnknown* boss) : CIdleTask(boss) {}
    uint32 RunTask(uint32, void*) override
    {
        if (gState.spin)
            return Note("worker", kBusyPace);
        if (gState.left > 0)
            --gState.left;
        return Note("worker", gState.left > 0 ? kBusyPace : kIdlePace);
    }
    const char* TaskName() override { return "idle probe worker"; }
};
CREATE_PMINTERFACE(IdleProbeWorker, kIdleProbeWorkerImpl);

void GiveJob(int32 steps) { gState.given = gState.left = steps; }

class IdleProbeReceiver : public CPMUnknown<IModuleInterface> {
public:
    explicit IdleProbeReceiver(IPMUnknown* boss) : CPMUnknown<IModuleInterface>(boss) {}
    void HandleModuleMessage(ModuleMessage* message) override
    {
        if (message->requestCode != kJobRequest || !message->params) {
            message->status = kModuleUnknownRequest;
            return;
        }
        message->status = 0;
        GiveJob(message->params->Get<int32>(0));
    }
};
CREATE_PMINTERFACE(IdleProbeReceiver, kIdleProbeReceiverImpl);

class IdleProbeJobCmd : public Command {
public:
    explicit IdleProbeJobCmd(IPMUnknown* boss) : Command(boss) {}

protected:
    void DoExecute() override { GiveJob(gState.jobSteps); }
};
CREATE_PMINTERFACE(IdleProbeJobCmd, kIdleProbeJobCmdImpl);

void HandOver()
{
    const int32 steps = gState.jobSteps;
    if (gState.handoff == "command") {
        InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kIdleProbeJobCmdBoss));
        CmdUtils::ProcessCommand(cmd);
    } else if (gState.handoff == "document") {
        InterfacePtr<IApplication> app(GetExecutionContextSession()->QueryApplication());
        InterfacePtr<IDocFileHandler> files(app.get(), IID_IDOCFILEHANDLER);
        UIDRef doc;
        if (files && files->NewDocument(&doc) == kSuccess)
            GiveJob(steps);
    } else if (gState.handoff == "idle work") {
        hostsdk::PostIdleWork([steps] { GiveJob(steps); });
    } else {
        ModuleRequest request(kJobRequest);
        request.Params().Set<int32>(0, steps);
        request.Send(kWorkerRoutes, kWorkerCode);
    }
}

class IdleProbeDispatcher : public CIdleTask {
public:
    explicit IdleProbeDispatcher(IPMUnknown* boss) : CIdleTask(boss) {}
    uint32 RunTask(uint32, void*) override
    {
        if (!gState.dispatched) {
            gState.dispatched = true;
            if (gState.jobSteps > 0)
                HandOver();
        }
        return Note("dispatcher", kIdlePace);
    }
    const char* TaskName() override { return "idle probe dispatcher"; }
};
CREATE_PMINTERFACE(IdleProbeDispatcher, kIdleProbeDispatcherImpl);

class IdleProbePlugIn : public IPlugIn {
public:
    IdleProbePlugIn()
    {
        fInfo.name = "idleprobe";
        fInfo.prefix = 0x7D0000;
        fInfo.DefineClass(kIdleProbeStartupBoss, kInvalidClass,
                          {{IID_IK2SERVICEPROVIDER, kStartupShutdownProviderImpl},
                           {IID_ISTARTUPSHUTDOWN, kIdleProbeStartupImpl}});
        fInfo.DefineClass(kIdleProbeWorkerBoss, kInvalidClass, {{IID_IIDLETASK, kIdleProbeWorkerImpl}});
        fInfo.DefineClass(kIdleProbeDispatcherBoss, kInvalidClass, {{IID_IIDLETASK, kIdleProbeDispatcherImpl}});
        fInfo.DefineClass(kIdleProbeJobCmdBoss, kInvalidClass, {{IID_ICOMMAND, kIdleProbeJobCmdImpl}});
        fInfo.AddIn(kSessionBoss, {{ModuleInterfaceID(kWorkerCode), kIdleProbeReceiverImpl}});
    }
    const PlugInInfo& GetInfo() const override { return fInfo; }

private:
    PlugInInfo fInfo;
};

}  // namespace

extern "C" IPlugIn* GetPlugIn()
{
    static IdleProbePlugIn plugIn;
    return &plugIn;
}

// The ticks since start-up, oldest first.
extern "C" void IdleProbeJournal(std::vector<std::string>* journal) { *journal = gState.journal; }
