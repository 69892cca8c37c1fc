// A test plug-in for the host kernel: a start-up service, an idle task and an
// add-in on the session. It writes what happens to a journal the test reads
// through KernelProbeUseJournal(), which moves the journal into the test's
// keeping so that it outlives the plug-in.
#include <string>
#include <vector>

#include "platform/sdk/CIdleTask.h"
#include "platform/sdk/CPMUnknown.h"
#include "platform/sdk/IK2ServiceProvider.h"
#include "platform/sdk/IPlugIn.h"
#include "platform/sdk/ISession.h"
#include "platform/sdk/IStartupShutdownService.h"

namespace {

std::vector<std::string> gOwnJournal;
std::vector<std::string>* gJournalPtr = &gOwnJournal;
std::vector<std::string>& Journal() { return *gJournalPtr; }

// The same number is an interface here and an implementation below, on purpose.
constexpr uint32 kSharedNumber = 0x7A0001;
constexpr PMIID IID_IPROBECOUNTER = kSharedNumber;
constexpr ClassID kProbeStartupBoss = 0x7A0010;
constexpr ClassID kProbeIdleBoss = 0x7A0011;
constexpr ImplementationID kProbeStartupImpl = 0x7A0020;
constexpr ImplementationID kProbeIdleImpl = 0x7A0021;
constexpr ImplementationID kProbeCounterImpl = kSharedNumber;

class IProbeCounter : public IPMUnknown {
public:
    virtual int32 Bump() = 0;
};

class ProbeCounter : public CPMUnknown<IProbeCounter> {
public:
    explicit ProbeCounter(IPMUnknown* boss) : CPMUnknown<IProbeCounter>(boss) {}
    int32 Bump() override { return ++fCount; }

private:
    int32 fCount = 0;
};
CREATE_PMINTERFACE(ProbeCounter, kProbeCounterImpl);

class ProbeStartup : public CPMUnknown<IStartupShutdownService> {
public:
    explicit ProbeStartup(IPMUnknown* boss) : CPMUnknown<IStartupShutdownService>(boss) {}
    void Startup() override
    {
        InterfacePtr<IProbeCounter> counter(GetExecutionContextSession(), IID_IPROBECOUNTER);
        Journal().push_back("startup counter=" + std::to_string(counter ? counter->Bump() : -1));
    }
    void Shutdown() override { Journal().push_back("shutdown"); }
};
CREATE_PMINTERFACE(ProbeStartup, kProbeStartupImpl);

class ProbeIdle : public CIdleTask {
public:
    explicit ProbeIdle(IPMUnknown* boss) : CIdleTask(boss) {}
    uint32 RunTask(uint32, void*) override
    {
        Journal().push_back("tick");
        return 500;
    }
    const char* TaskName() override { return "probe idle task"; }
};
CREATE_PMINTERFACE(ProbeIdle, kProbeIdleImpl);

class ProbePlugIn : public IPlugIn {
public:
    ProbePlugIn()
    {
        fInfo.name = "kernelprobe";
        fInfo.prefix = 0x7A0000;
        fInfo.DefineClass(kProbeStartupBoss, kInvalidClass,
                          {{IID_IK2SERVICEPROVIDER, kStartupShutdownProviderImpl},
                           {IID_ISTARTUPSHUTDOWN, kProbeStartupImpl}});
        fInfo.DefineClass(kProbeIdleBoss, kInvalidClass, {{IID_IIDLETASK, kProbeIdleImpl}});
        fInfo.AddIn(kSessionBoss, {{IID_IPROBECOUNTER, kProbeCounterImpl}});
        static const StringTableEntry strings[] = {{"0x7A0000kProbeKey", "Probe text"}};
        fInfo.AddStrings(strings, 1);
    }
    const PlugInInfo& GetInfo() const override { return fInfo; }

private:
    PlugInInfo fInfo;
};

}  // namespace

extern "C" IPlugIn* GetPlugIn()
{
    static ProbePlugIn plugIn;
    return &plugIn;
}

extern "C" void KernelProbeUseJournal(std::vector<std::string>* journal)
{
    *journal = *gJournalPtr;
    gJournalPtr = journal;
}
