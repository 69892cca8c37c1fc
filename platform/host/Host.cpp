// The host stand-in's life cycle (see Host.h for the order of the steps).
#include "Host.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <map>
#include <set>
#include <thread>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "Actions.h"
#include "Documents.h"
#include "PlacedFileCache.h"
#include "Session.h"
#include "Selections.h"
#include "TextComposer.h"
#include "TextModelSupport.h"
#include "platform/sdk/CIdleTask.h"
#include "platform/sdk/HostClock.h"
#include "platform/sdk/HostFolders.h"
#include "platform/sdk/HostObject.h"
#include "platform/sdk/IK2ServiceProvider.h"
#include "platform/sdk/IStartupShutdownService.h"
#include "platform/sdk/ITimer.h"
#include "platform/sdk/LocaleSetting.h"
#include "platform/sdk/StringTables.h"

namespace fs = std::filesystem;

namespace {

Host* gCurrent = nullptr;

class StartupShutdownProvider : public CServiceProvider {
public:
    explicit StartupShutdownProvider(IPMUnknown* boss) : CServiceProvider(boss) {}
    ServiceID GetServiceID() const override { return kStartupShutdownService; }
};
CREATE_PMINTERFACE(StartupShutdownProvider, kStartupShutdownProviderImpl);

std::vector<ImplementationID> gHostImplementations;

// A folder that exists afterwards, or false with the reason.
bool MakeFolder(const fs::path& folder, std::string* why)
{
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (!ec && fs::is_directory(folder, ec))
        return true;
    *why = ec ? ec.message() : "a file of that name is in the way";
    return false;
}

// What the idle steps know of the ticks since they began and since the last
// quick call.
class QuietWatch {
public:
    static void OnTick(IIdleTask* task, uint32 delay, uint64 activityBefore, void* self)
    {
        static_cast<QuietWatch*>(self)->Tick(task, delay, activityBefore);
    }

    // Every installed task has been called since the watch began.
    bool AllCalled() const
    {
        for (IIdleTask* t : hostsdk::InstalledIdleTasks())
            if (!fCalled.count(t))
                return false;
        return true;
    }

    bool Quiet(const std::vector<IPMUnknown*>& hostTasks) const
    {
        std::set<IIdleTask*> tasks;
        for (IPMUnknown* t : hostTasks)
            if (hostsdk::IdleTaskInstalled(static_cast<IIdleTask*>(t)))
                tasks.insert(static_cast<IIdleTask*>(t));
        for (const auto& [task, seq] : fFirst)
            if (hostsdk::IdleTaskInstalled(task))
                tasks.insert(task);
        uint64 lastFirst = 0;
        for (IIdleTask* t : tasks) {
            if (Resting(t))
                continue;
            auto it = fFirst.find(t);
            if (it == fFirst.end())
                return false;   // not ticked since the last quick call
            lastFirst = std::max(lastFirst, it->second);
        }
        // Nothing happened since the round began: no tick handed another work.
        if (hostsdk::HostActivityCount() == fRoundStart)
            return true;
        for (IIdleTask* t : tasks)
            if (!Resting(t) && fLast.at(t) < lastFirst)
                return false;
        return true;
    }

private:
    void Tick(IIdleTask* task, uint32 delay, uint64 activityBefore)
    {
        fCalled.insert(task);
        fLastDelay[task] = delay;
        if (delay < Host::kIdleSlowPace) {
            fFirst.clear();
            fLast.clear();
            fRoundStart = UINT64_MAX;
        } else {
            fFirst.emplace(task, fSeq);
            fLast[task] = fSeq;
            // The earliest start: a nested tick ends before the one around it.
            fRoundStart = std::min(fRoundStart, activityBefore);
        }
        ++fSeq;
    }

    bool Resting(IIdleTask* t) const
    {
        auto it = fLastDelay.find(t);
        return it != fLastDelay.end() && it->second > Host::kIdleSlowPace;
    }

    uint64 fSeq = 0;
    std::map<IIdleTask*, uint64> fFirst, fLast;   // ticks at the ordinary pace since the last quick call
    std::map<IIdleTask*, uint32> fLastDelay;
    uint64 fRoundStart = UINT64_MAX;              // the activity count when the first of those began
    std::set<IIdleTask*> fCalled;
};

volatile std::sig_atomic_t gStopRequested = 0;

// On the real clock in short naps, so that a stop request is seen soon.
void LetTimePass(uint64 ms)
{
    if (HostClock::IsVirtual()) {
        HostClock::Advance(ms);
        return;
    }
    const uint64 end = HostClock::Now() + ms;
    while (!gStopRequested && HostClock::Now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min<uint64>(50, end - HostClock::Now())));
}

// Steps idle tasks until `settled` holds and no posted work waits; see
// Host::StepUntilIdle for the deadline, stop requests and timers.
template <class Settled>
bool StepIdleTasks(uint64 deadline, bool serveTimers, QuietWatch& watch, Settled settled)
{
    hostsdk::SetIdleTickObserver(&QuietWatch::OnTick, &watch);
    bool quiet = false;
    for (;;) {
        const bool tasksQuiet = settled() && !hostsdk::HasPostedIdleWork();
        const bool serving = serveTimers && hostsdk::ArmedTimerCount() > 0;
        if ((quiet = tasksQuiet && !serving))
            break;
        const uint64 now = HostClock::Now();
        if (gStopRequested) {
            quiet = true;   // asked to stop: what is left is not a failure
            break;
        }
        if (now >= deadline) {
            quiet = tasksQuiet;
            break;
        }
        const uint32 wait = hostsdk::NextIdleTaskDelay();
        if (wait == IIdleTask::kEndOfTime) {
            quiet = true;   // no task will be called again
            break;
        }
        if (wait == 0)
            hostsdk::RunDueIdleTasks();
        else
            LetTimePass(std::min<uint64>(wait, deadline - now));
    }
    hostsdk::SetIdleTickObserver(nullptr, nullptr);
    return quiet;
}

}  // namespace

namespace host {
void DefineHostClasses();   // the host model's classes (documents, page items ...)
}

Host::Host() = default;

Host::~Host()
{
    Stop();
}

Host* Host::Current() { return gCurrent; }

bool Host::Start(const HostConfig& config, std::string* error)
{
    if (fStarted || gCurrent) {
        if (error)
            *error = "a host is already running";
        return false;
    }
    fConfig = config;
    gStopRequested = 0;
    std::error_code ec;
    fs::path base = fs::absolute(config.base.empty() ? fs::path("vdphost-base") : fs::path(config.base), ec);
    // Plug-ins keep their settings and files under the base: without it no
    // plug-in could start as it should.
    for (const fs::path& folder : {base, base / "Host.app/Contents/MacOS", base / "Plug-Ins",
                                   base / "Application Data", base / "Temporary Items"}) {
        std::string why;
        if (!MakeFolder(folder, &why)) {
            if (error)
                *error = "cannot create the base folder " + base.string() +
                         (folder == base ? "" : " (its folder " + folder.lexically_relative(base).string() + ")") +
                         ": " + why;
            return false;
        }
    }
    HostFolders::Set((base / "Host.app").string(), (base / "Plug-Ins").string(),
                     (base / "Application Data").string(), (base / "Temporary Items").string());
    HostClock::SetVirtual(config.virtualClock);

    // The host's own implementations registered when hostsdk loaded.
    std::vector<ImplementationID> own = hostsdk::TakePendingImplementations();
    gHostImplementations.insert(gHostImplementations.end(), own.begin(), own.end());
    hostsdk::ClearClasses();
    host::DefineSessionClasses();
    hostsdk::DefineClass({kStartupShutdownProviderBoss, kInvalidClass,
                          {{IID_IK2SERVICEPROVIDER, kStartupShutdownProviderImpl}}});
    host::DefineHostClasses();
    gCurrent = this;

    std::vector<std::string> folders = config.pluginFolders;
    // The fonts the build makes lie beside its plug-in folders.
    std::set<fs::path> fontFolders;
    for (const std::string& folder : folders) {
        fs::path plugIns(folder);
        if (!plugIns.has_filename())
            plugIns = plugIns.parent_path();
        const fs::path fonts = plugIns.parent_path() / "Fonts";
        if (fs::is_directory(fonts, ec) && fontFolders.insert(fonts).second)
            host::text::AddFontFolder(fonts.string());
    }
    for (const std::string& folder : folders) {
        std::vector<fs::path> files;
        for (const auto& entry : fs::directory_iterator(folder, ec))
            if (entry.path().extension() == ".so")
                files.push_back(entry.path());
        if (ec) {
            if (error)
                *error = "cannot read the plug-in folder " + folder + ": " + ec.message();
            UnloadAll();
            gCurrent = nullptr;
            return false;
        }
        std::sort(files.begin(), files.end());
        for (const fs::path& file : files) {
            const std::string name = file.filename().string();
            if (!config.onlyPlugIns.empty() &&
                std::find(config.onlyPlugIns.begin(), config.onlyPlugIns.end(), name) == config.onlyPlugIns.end())
                continue;
            if (!LoadPlugIn(file.string(), error)) {
                UnloadAll();
                gCurrent = nullptr;
                return false;
            }
        }
    }

    if (!host::CreateSession()) {
        if (error)
            *error = "cannot create the session";
        UnloadAll();
        gCurrent = nullptr;
        return false;
    }
    fStarted = true;

    // Start-up services, in load order of their classes.
    for (ClassID cls : hostsdk::ClassesWithInterface(IID_IK2SERVICEPROVIDER)) {
        InterfacePtr<IK2ServiceProvider> provider(
            static_cast<IK2ServiceProvider*>(hostsdk::CreateObject(cls, IID_IK2SERVICEPROVIDER)));
        if (!provider || provider->GetServiceID() != kStartupShutdownService)
            continue;
        InterfacePtr<IStartupShutdownService> service(provider, IID_ISTARTUPSHUTDOWN);
        if (!service)
            continue;
        fStartupServices.push_back(service.forget());
    }
    for (IPMUnknown* s : fStartupServices)
        static_cast<IStartupShutdownService*>(s)->Startup();

    for (ClassID cls : hostsdk::ClassesWithInterface(IID_IIDLETASK)) {
        auto* task = static_cast<IIdleTask*>(hostsdk::CreateObject(cls, IID_IIDLETASK));
        if (!task)
            continue;
        if (!hostsdk::IdleTaskInstalled(task))
            task->InstallTask(0);
        fIdleTasks.push_back(task);
    }
    return true;
}

bool Host::LoadPlugIn(const std::string& path, std::string* error)
{
    hostsdk::TakePendingImplementations();   // nothing stray is attributed to this plug-in
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = dlerror();
        if (error)
            *error = "cannot load the plug-in " + path + ": " + (why ? why : "unknown error");
        hostsdk::UnregisterImplementations(hostsdk::TakePendingImplementations());
        return false;
    }
    auto entry = reinterpret_cast<GetPlugInFn>(dlsym(handle, "GetPlugIn"));
    IPlugIn* plugIn = entry ? entry() : nullptr;
    if (!plugIn) {
        if (error)
            *error = "the plug-in " + path + " has no GetPlugIn entry or it answered none";
        hostsdk::UnregisterImplementations(hostsdk::TakePendingImplementations());
        dlclose(handle);
        return false;
    }
    LoadedPlugIn loaded;
    loaded.path = path;
    loaded.handle = handle;
    loaded.plugIn = plugIn;
    loaded.implementations = hostsdk::TakePendingImplementations();
    const PlugInInfo& info = plugIn->GetInfo();
    for (const ClassDefinition& def : info.classes)
        hostsdk::DefineClass(def);
    if (!info.strings.empty())
        StringTables::Register(info.strings.data(), info.strings.size());
    host::AddActionDefinitions(info.actions);
    fPlugIns.push_back(std::move(loaded));
    return true;
}

void Host::Stop()
{
    if (fStarted) {
        for (IPMUnknown* t : fIdleTasks) {
            static_cast<IIdleTask*>(t)->UninstallTask();
            t->Release();
        }
        fIdleTasks.clear();
        // Signals still waiting for a tick are told while their plug-ins are there.
        hostsdk::RunPostedIdleWork();
        // Documents and the selection hold plug-ins' objects: they go while the plug-ins are there.
        host::selection::Clear();
        host::CloseAllDocuments();
        hostsdk::RunPostedIdleWork();
        host::gfx::ReleasePlacedFiles();   // before cairo's caches are reset with the fonts
        host::SetAfterSignalsDeferred(false);
        for (auto it = fStartupServices.rbegin(); it != fStartupServices.rend(); ++it)
            static_cast<IStartupShutdownService*>(*it)->Shutdown();
        for (IPMUnknown* s : fStartupServices)
            s->Release();
        fStartupServices.clear();
        hostsdk::CancelAllTimers();   // no callback into a plug-in that is gone
        host::ReleaseSession();
        host::text::ReleaseFonts();
        host::text::ReleaseAttributeCache();
        MLocaleSetting::SetLocale(kDefaultHostLocale);   // a test's locale ends with its host
        fStarted = false;
    }
    if (gCurrent == this) {
        UnloadAll();
        gCurrent = nullptr;
    }
}

void Host::UnloadAll()
{
    host::text::ReleaseAttributeCache();   // its objects run the plug-ins' code
    hostsdk::ClearClasses();
    StringTables::Clear();
#if defined(__SANITIZE_ADDRESS__)
    // A leak report names a plug-in's frames only while the plug-in is
    // mapped, so look for leaks before unloading; this one names them, the
    // check at exit then fails the process.
    if (!fPlugIns.empty())
        __lsan_do_recoverable_leak_check();
#endif
    for (auto it = fPlugIns.rbegin(); it != fPlugIns.rend(); ++it) {
        hostsdk::UnregisterImplementations(it->implementations);
        dlclose(it->handle);
    }
    fPlugIns.clear();
}

int Host::Idle()
{
    if (HostClock::IsVirtual()) {
        uint32 wait = hostsdk::NextIdleTaskDelay();
        if (wait == IIdleTask::kEndOfTime)
            return 0;
        HostClock::Advance(wait);
    }
    return hostsdk::RunDueIdleTasks();
}

void Host::RunIdleFor(uint32 ms)
{
    const uint64 end = HostClock::Now() + ms;
    while (HostClock::Now() < end) {
        uint32 wait = hostsdk::NextIdleTaskDelay();
        uint64 left = end - HostClock::Now();
        if (wait > left) {
            // Nothing due before the end: let the time pass.
            if (HostClock::IsVirtual())
                HostClock::Advance(left);
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(left));
            break;
        }
        if (HostClock::IsVirtual())
            HostClock::Advance(wait);
        else if (wait > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(wait));
        hostsdk::RunDueIdleTasks();
    }
    hostsdk::RunDueIdleTasks();
}

void Host::RequestStop() { gStopRequested = 1; }
bool Host::StopRequested() { return gStopRequested != 0; }

bool Host::StepUntilIdle(uint64 deadline, bool serveTimers)
{
    QuietWatch watch;
    return StepIdleTasks(deadline, serveTimers, watch, [&] { return watch.Quiet(fIdleTasks); });
}

void Host::WakeIdleTasks() { hostsdk::WakeIdleTasks(kIdleSlowPace); }

bool Host::StepUntilAllTicked(uint64 deadline)
{
    QuietWatch watch;
    return StepIdleTasks(deadline, false, watch, [&] { return watch.AllCalled(); });
}
