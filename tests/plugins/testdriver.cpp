// The test plug-in testdriver: output drivers' side of the driver job
// protocol as the engine sees it (see TestDriver.h). Start-up puts the
// configuration back to its default and empties the log, so each host start
// begins alike; a test configures after the start and before the first tick.
#include "tests/plugins/TestDriver.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/ModuleBus.h"
#include "platform/sdk/CIdleTask.h"
#include "platform/sdk/CPMUnknown.h"
#include "platform/sdk/HostIDs.h"
#include "platform/sdk/IK2ServiceProvider.h"
#include "platform/sdk/IPlugIn.h"
#include "platform/sdk/IStartupShutdownService.h"
#include "platform/sdk/UIDRef.h"

namespace {

constexpr ClassID kTestDriverStartupBoss = 0x7E0010;
constexpr ClassID kTestDriverIdleBoss = 0x7E0011;
constexpr ImplementationID kTestDriverStartupImpl = 0x7E0020;
constexpr ImplementationID kTestDriverIdleImpl = 0x7E0021;
constexpr ImplementationID kPDFDriverImpl = 0x7E0030;
constexpr ImplementationID kPPMLDriverImpl = 0x7E0031;
constexpr ImplementationID kVPSDriverImpl = 0x7E0032;
constexpr ImplementationID kOPSDriverImpl = 0x7E0033;

constexpr uint32_t kBusyPace = 50;
constexpr uint32_t kIdlePace = 500;

struct Registration {
    TestDriverRegistration fields;
    std::string name;
};

// One step of a job that runs its steps.
struct JobStep {
    int32_t code;
    int32_t pageSet;   // 576, 504 and 1252: which one
    uint8_t flag;      // 530: the fonts byte
};

// What a job that runs its steps keeps: its script, where it is, and the
// driver's own copies of what the engine's requests answer.
struct JobSteps {
    TestDriverSteps options{};
    std::vector<JobStep> script;
    size_t next = 0;
    bool waiting = false;        // a document step waits for its job event
    bool stepping = false;
    bool cancelled = false;
    bool workingCopySaved = false;
    bool workingCopyOpen = false;
    uint32_t driver = 0;
    UIDRef document;             // the job document, then what 531 answers
    int32_t first = 1, end = 1, perPass = 1, sequencing = 0;
    int32_t processed = 0;
};

struct DriverState {
    std::vector<Registration> drivers;
    int32_t startStatus = 0;
    int32_t jobPolls = 2;
    JobSteps steps;
    bool registered = false;
    bool running = false;
    int32_t pollsDone = 0;
    TestDriverLog log{};
    std::string journal;
    std::string outputFolder;   // the last 1245's, ending in "/"; the entries' paths are in it
};
DriverState gState;

void DefaultConfiguration()
{
    gState.drivers.clear();
    gState.drivers.push_back({{11007, kPDFDriverModuleCode, nullptr, 0, 0, 1, 0}, "Test PDF Driver"});
    gState.startStatus = 0;
    gState.jobPolls = 2;
}

void ResetLog()
{
    gState.log = TestDriverLog{};
    gState.log.probeStatus = kModuleProbeStatusPreset;
    gState.journal.clear();
}

std::string CodeText(uint32_t code)
{
    return std::string{char(code >> 24), char(code >> 16), char(code >> 8), char(code)};
}

template <class T>
T At(const void* area, size_t offset)
{
    T value;
    std::memcpy(&value, static_cast<const uint8_t*>(area) + offset, sizeof value);
    return value;
}

template <class T>
void Put(void* area, size_t offset, T value)
{
    std::memcpy(static_cast<uint8_t*>(area) + offset, &value, sizeof value);
}

int32_t SendToEngine(ModuleMessage* message)
{
    return RouteModuleMessage(kDriverRoutingCodes, kCorvaneModuleCode, 0, message);
}

bool IsDocumentStep(int32_t code) { return (code >= 530 && code <= 534) || code == 570 || code == 572; }

// The script of a PDF job over the page sets of the job block.
void BeginSteps(uint32_t driver, const uint8_t* block)
{
    JobSteps& j = gState.steps;
    const TestDriverSteps options = j.options;
    j = JobSteps{};
    j.options = options;
    j.driver = driver;
    j.document = UIDRef(At<IDataBase*>(block, 96), UID(At<int32_t>(block, 104)));
    j.first = At<int32_t>(block, 112);
    j.end = At<int32_t>(block, 116);
    j.perPass = At<int32_t>(block, 120) > 0 ? At<int32_t>(block, 120) : 1;
    j.sequencing = At<int32_t>(block, 124);
    int32_t pageSets = At<int32_t>(block, 140) > 0 ? At<int32_t>(block, 140) : 1;
    if (options.maxPageSets > 0 && pageSets > options.maxPageSets)
        pageSets = options.maxPageSets;
    j.script = {{570, 0, 0}, {533, 0, 0}, {530, 0, options.copyFonts}, {532, 0, 0}, {531, 0, 0},
                {573, 0, 0}, {530, 0, 0}, {532, 0, 0}, {531, 0, 0}};
    for (int32_t k = 0; k < pageSets; ++k)
        for (int32_t code : {576, 504, 1252})
            j.script.push_back({code, k, 0});
    j.script.push_back({532, 0, 0});
    j.script.push_back({534, 0, 0});
}

// The rest of the job after a failed step: close what is open, then reopen
// the source when a working copy replaced it.
void CancelSteps(int32_t code)
{
    JobSteps& j = gState.steps;
    gState.journal += "job cancelled at " + std::to_string(code) + "\n";
    j.script.resize(j.next);
    j.cancelled = true;
    if (code == 570)
        return;   // a declined check drops the job
    if (j.workingCopyOpen)
        j.script.push_back({532, 0, 0});
    if (j.workingCopySaved)
        j.script.push_back({534, 0, 0});
}

// The job event of the step that waits.
void StepAnswered(int32_t result, int32_t code, int32_t extra)
{
    JobSteps& j = gState.steps;
    if (!gState.running || !j.options.enabled || !j.waiting)
        return;
    j.waiting = false;
    if (result != 0 || (code == 570 && extra != 0)) {
        if (!j.cancelled)
            CancelSteps(code);
        return;
    }
    if (code == 530)
        j.workingCopySaved = j.workingCopyOpen = true;
    else if (code == 531)
        j.workingCopyOpen = true;
    else if (code == 532)
        j.workingCopyOpen = false;
}

int32_t SendStep(const JobStep& step)
{
    JobSteps& j = gState.steps;
    ModuleRequest request(step.code);
    request.SetSenderCode(j.driver);
    ModuleParams& params = request.Params();
    const int32_t setFirst = j.first + step.pageSet * j.perPass;
    const int32_t setEnd = std::min(setFirst + j.perPass, j.end);
    static const uint8_t kEmpty[1] = {0};
    std::string name, path;
    uint8_t pascalName[256] = {0};
    switch (step.code) {
    case 530:
        params.Set<uint8_t>(0, step.flag);
        params.SetArg(0, &j.document);
        break;
    case 576:
        params.Set<int32_t>(100, setFirst - 1);
        params.Set<int32_t>(104, setEnd - 1);
        break;
    case 504:
        params.SetArg(0, &j.document);
        params.Set<int32_t>(100, setFirst);
        params.Set<int32_t>(104, setEnd);
        params.Set<int32_t>(108, j.perPass);
        params.Set<int32_t>(112, j.sequencing);
        params.Set<uint8_t>(0, 1);
        params.SetArg(1, &j.processed);
        break;
    case 1252:
        name = "TestJob_" + std::to_string(step.pageSet + 1) + ".pdf";
        pascalName[0] = uint8_t(name.size());
        std::memcpy(pascalName + 1, name.data(), name.size());
        path = gState.outputFolder + name;
        params.SetArg(0, pascalName);
        params.SetArg(1, kEmpty);
        params.SetArg(2, kEmpty);
        params.SetArg(3, path.c_str());
        params.SetArg(5, kEmpty);
        break;
    default:   // 570, 531 to 534, 573: the job document
        params.SetArg(0, &j.document);
        break;
    }
    const std::string who = std::to_string(step.code) + " " + CodeText(j.driver);
    gState.journal += "> " + who + "\n";
    request.Send(kDriverRoutingCodes, kCorvaneModuleCode);
    const int32_t result = request.Answered() ? request.Reply().result : -1708;
    gState.journal += "< " + who + " " + std::to_string(result) + "\n";
    return result;
}

// One idle step of the job: the steps that need no answer back to back, up
// to and including the next document step.
void StepJob()
{
    JobSteps& j = gState.steps;
    if (!gState.running || !j.options.enabled || j.waiting || j.stepping)
        return;
    j.stepping = true;
    while (gState.running && !j.waiting && j.next < j.script.size()) {
        const JobStep step = j.script[j.next++];
        const bool document = IsDocumentStep(step.code);
        if (document)
            j.waiting = true;   // before the request: its answer may come inside it
        const int32_t result = SendStep(step);
        if (!document && (step.code == 573 || step.code == 504) && result != 0 && !j.cancelled)
            CancelSteps(step.code);
        // A page set's output ends the step, as a real driver's export does.
        if (document || step.code == 1252)
            break;
    }
    if (!j.waiting && j.next >= j.script.size()) {
        if (!j.cancelled)
            gState.journal += "job done\n";
        gState.running = false;
    }
    j.stepping = false;
}

// The probe, then one registration per configured driver, as a driver does
// on its first idle step.
void RegisterDrivers()
{
    ModuleRequest probe(401, kModuleProbeStatusPreset);
    SendToEngine(&probe.Message());
    TestDriverLog& log = gState.log;
    log.probeStatus = probe.Status();
    log.probeVersion[0] = probe.Params().Get<int32_t>(180);
    log.probeVersion[1] = probe.Params().Get<int32_t>(184);
    if (log.probeStatus == kModuleProbeStatusPreset || log.probeVersion[0] < 5 || log.probeVersion[1] < 12)
        return;
    for (const Registration& r : gState.drivers) {
        ModuleRequest request(305);
        request.WithoutParams();
        ModuleReply& record = request.Reply();
        record.Set<int32_t>(12, r.fields.formatId);
        record.Set<int32_t>(16, r.fields.value);
        record.Set<int16_t>(22, r.fields.kind);
        record.Set<int16_t>(24, r.fields.enabled);
        record.Set<int16_t>(26, r.fields.option);
        const size_t length = r.name.size() < 131 ? r.name.size() : 131;   // up to the module code at +160
        record.Set<uint8_t>(28, uint8_t(length));
        std::memcpy(record.Bytes(29), r.name.data(), length);
        record.Set<uint32_t>(160, r.fields.moduleCode);
        SendToEngine(&request.Message());
        ++log.registrationsSent;
    }
}

void HandleDriverMessage(uint32_t driver, ModuleMessage* m)
{
    TestDriverLog& log = gState.log;
    std::string line = std::to_string(m->requestCode) + " " + CodeText(driver);
    switch (m->requestCode) {
    case 401:
        m->status = 0;
        break;
    case 306:
        ++log.starts;
        log.startDriver = driver;
        if (m->reply)
            std::memcpy(log.jobBlock, m->reply, sizeof log.jobBlock);
        log.variablePages = m->params ? m->params->Get<int32_t>(124) : -1;
        m->status = gState.startStatus;
        if (gState.startStatus == 0) {
            gState.running = true;
            gState.pollsDone = 0;
            if (gState.steps.options.enabled && m->reply)
                BeginSteps(driver, log.jobBlock);
        }
        break;
    case 307: {
        ++log.polls;
        log.pollDriver = m->reply ? At<uint32_t>(m->reply, 160) : 0;
        ModuleParams* p = m->params;
        auto arg = [p](int32_t k) { return p ? p->Arg(k) : nullptr; };
        const uint8_t* cancel = static_cast<const uint8_t*>(arg(6));
        const uint8_t* display = static_cast<const uint8_t*>(arg(7));
        log.lastCancel = cancel ? *cancel : -1;
        log.lastDisplay = display ? *display : -1;
        const bool steps = gState.steps.options.enabled;
        // The idle-step byte: one step of the job before the answer, so a
        // requester that polls drives the job without idle ticks.
        if (steps && log.lastDisplay == 1 && log.lastCancel != 1)
            StepJob();
        if (gState.running) {
            ++gState.pollsDone;
            if (log.lastCancel == 1 || (!steps && gState.pollsDone > gState.jobPolls))
                gState.running = false;
        }
        int32_t percent = gState.jobPolls > 0 ? gState.pollsDone * 100 / (gState.jobPolls + 1) : 100;
        if (steps && !gState.steps.script.empty())
            percent = int32_t(gState.steps.next * 100 / (gState.steps.script.size() + 1));
        if (uint8_t* running = static_cast<uint8_t*>(arg(0)))
            *running = gState.running ? 1 : 0;
        if (int32_t* second = static_cast<int32_t*>(arg(1)))
            *second = 0;
        if (int32_t* done = static_cast<int32_t*>(arg(2)))
            *done = gState.running ? percent : 100;
        for (int32_t k = 0; k < 3; ++k)
            if (int32_t* counter = static_cast<int32_t*>(arg(3 + k)))
                *counter = gState.pollsDone * (k + 1);
        line += " running " + std::to_string(gState.running ? 1 : 0) + " cancel " +
                std::to_string(log.lastCancel) + " display " + std::to_string(log.lastDisplay);
        m->status = 0;
        break;
    }
    case 1245: {
        // The PDF print parameters: the output folder (slot 8) and the PDF/VT
        // and metadata flags (slots 3 and 9) are journalled and the folder kept.
        ModuleParams* p = m->params;
        const char* folder = p ? p->ArgAs<const char>(8) : nullptr;
        const uint8_t* pdfvt = p ? p->ArgAs<const uint8_t>(3) : nullptr;
        const uint8_t* metadata = p ? p->ArgAs<const uint8_t>(9) : nullptr;
        if (folder && *folder) {
            gState.outputFolder = folder;
            if (gState.outputFolder.back() != '/')
                gState.outputFolder += '/';
        }
        line += std::string(" folder ") + (folder ? folder : "-") + " pvt " + std::to_string(pdfvt ? *pdfvt : -1) +
                " met " + std::to_string(metadata ? *metadata : -1);
        if (m->reply)
            static_cast<ModuleReply*>(m->reply)->SetResult(0);
        m->status = 0;
        break;
    }
    case 402:
        ++log.events;
        log.eventDriver = driver;
        if (m->reply) {
            log.eventResult = At<int32_t>(m->reply, 0);
            log.eventStep = At<int32_t>(m->reply, 4);
            log.eventExtra = At<uint8_t>(m->reply, 8);
        }
        line += " " + std::to_string(log.eventResult) + " " + std::to_string(log.eventStep) + " " +
                std::to_string(log.eventExtra);
        m->status = 0;
        gState.journal += line + "\n";
        StepAnswered(log.eventResult, log.eventStep, log.eventExtra);
        return;
        break;
    default:
        m->status = kModuleUnknownRequest;
        line += " unknown";
        break;
    }
    gState.journal += line + "\n";
}

template <uint32_t Code>
class DriverModule : public CPMUnknown<IModuleInterface> {
public:
    explicit DriverModule(IPMUnknown* boss) : CPMUnknown<IModuleInterface>(boss) {}
    void HandleModuleMessage(ModuleMessage* message) override
    {
        if (message)
            HandleDriverMessage(Code, message);
    }
};
using PDFDriverModule = DriverModule<kPDFDriverModuleCode>;
using PPMLDriverModule = DriverModule<kPPMLDriverModuleCode>;
using VPSDriverModule = DriverModule<kVPSDriverModuleCode>;
using OPSDriverModule = DriverModule<kOPSDriverModuleCode>;
CREATE_PMINTERFACE(PDFDriverModule, kPDFDriverImpl);
CREATE_PMINTERFACE(PPMLDriverModule, kPPMLDriverImpl);
CREATE_PMINTERFACE(VPSDriverModule, kVPSDriverImpl);
CREATE_PMINTERFACE(OPSDriverModule, kOPSDriverImpl);

class TestDriverStartup : public CPMUnknown<IStartupShutdownService> {
public:
    explicit TestDriverStartup(IPMUnknown* boss) : CPMUnknown<IStartupShutdownService>(boss) {}
    void Startup() override
    {
        DefaultConfiguration();
        ResetLog();
        gState.registered = false;
        gState.running = false;
        gState.steps = JobSteps{};
    }
    void Shutdown() override {}
};
CREATE_PMINTERFACE(TestDriverStartup, kTestDriverStartupImpl);

class TestDriverIdle : public CIdleTask {
public:
    explicit TestDriverIdle(IPMUnknown* boss) : CIdleTask(boss) {}
    uint32 RunTask(uint32, void*) override
    {
        if (!gState.registered) {
            gState.registered = true;
            RegisterDrivers();
        }
        StepJob();
        return gState.running ? kBusyPace : kIdlePace;
    }
    const char* TaskName() override { return "test driver idle task"; }
};
CREATE_PMINTERFACE(TestDriverIdle, kTestDriverIdleImpl);

class TestDriverPlugIn : public IPlugIn {
public:
    TestDriverPlugIn()
    {
        fInfo.name = "testdriver";
        fInfo.prefix = 0x7E0000;
        fInfo.AddIn(kSessionBoss, {{ModuleInterfaceID(kPDFDriverModuleCode), kPDFDriverImpl},
                                   {ModuleInterfaceID(kPPMLDriverModuleCode), kPPMLDriverImpl},
                                   {ModuleInterfaceID(kVPSDriverModuleCode), kVPSDriverImpl},
                                   {ModuleInterfaceID(kOPSDriverModuleCode), kOPSDriverImpl}});
        fInfo.DefineClass(kTestDriverStartupBoss, kInvalidClass,
                          {{IID_IK2SERVICEPROVIDER, kStartupShutdownProviderImpl},
                           {IID_ISTARTUPSHUTDOWN, kTestDriverStartupImpl}});
        fInfo.DefineClass(kTestDriverIdleBoss, kInvalidClass, {{IID_IIDLETASK, kTestDriverIdleImpl}});
    }
    const PlugInInfo& GetInfo() const override { return fInfo; }

private:
    PlugInInfo fInfo;
};

}  // namespace

extern "C" IPlugIn* GetPlugIn()
{
    static TestDriverPlugIn plugIn;
    return &plugIn;
}

extern "C" void TestDriverReset() { ResetLog(); }

extern "C" void TestDriverConfigure(const TestDriverRegistration* drivers, int32_t count)
{
    gState.drivers.clear();
    for (int32_t i = 0; drivers && i < count; ++i)
        gState.drivers.push_back({drivers[i], drivers[i].name ? drivers[i].name : ""});
    for (Registration& r : gState.drivers)
        r.fields.name = nullptr;
}

extern "C" void TestDriverSetJob(int32_t startStatus, int32_t polls)
{
    gState.startStatus = startStatus;
    gState.jobPolls = polls;
}

extern "C" const TestDriverLog* TestDriverGetLog() { return &gState.log; }

extern "C" const char* TestDriverJournal() { return gState.journal.c_str(); }

extern "C" void TestDriverSetSteps(const TestDriverSteps* steps)
{
    gState.steps.options = steps ? *steps : TestDriverSteps{};
}
