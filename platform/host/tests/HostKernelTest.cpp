// The host kernel with a probe plug-in: loading, ID spaces, add-ins, start-up
// and shut-down order, idle pacing and the end of the idle steps on the
// virtual clock, load errors.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/host/Host.h"
#include "platform/sdk/CIdleTask.h"
#include "platform/sdk/HostClock.h"
#include "platform/sdk/HostObject.h"
#include "platform/sdk/ISession.h"
#include "platform/sdk/PMString.h"
#include "tests/support/HostFixture.h"

namespace fs = std::filesystem;

namespace {

using Journal = std::vector<std::string>;

fs::path FreshBase(const char* name) { return test_support::FreshFolder("vdp-kernel-" + std::string(name)); }

// The probe's journal, moved into the test's keeping so it outlives the plug-in.
Journal* JournalOf(Host& host)
{
    static Journal journal;
    auto use = test_support::PlugInFunction<void (*)(Journal*)>(host, nullptr, "KernelProbeUseJournal");
    if (!use)
        return nullptr;
    use(&journal);
    return &journal;
}

HostConfig ProbeConfig(const char* name)
{
    HostConfig c;
    c.base = FreshBase(name).string();
    c.pluginFolders = {VDP_TEST_PLUGIN_DIR};
    c.onlyPlugIns = {"kernelprobe.so"};
    c.virtualClock = true;
    return c;
}

}  // namespace

TEST(HostKernel, StartsRunsIdleAndStops)
{
    Host host;
    std::string error;
    ASSERT_TRUE(host.Start(ProbeConfig("start"), &error)) << error;
    Journal* journal = JournalOf(host);
    ASSERT_NE(journal, nullptr);
    // The start-up service found the add-in on the session.
    ASSERT_EQ(journal->size(), 1u);
    EXPECT_EQ((*journal)[0], "startup counter=1");

    // Installed with no delay, then every 500 ms of host time.
    host.RunIdleFor(0);
    EXPECT_EQ(journal->size(), 2u);
    host.RunIdleFor(499);
    EXPECT_EQ(journal->size(), 2u);
    host.RunIdleFor(1);
    EXPECT_EQ(journal->size(), 3u);
    host.RunIdleFor(1000);
    EXPECT_EQ(journal->size(), 5u);

    PMString key("0x7A0000kProbeKey");
    key.Translate();
    EXPECT_EQ(key.GetUTF8String(), "Probe text");

    journal->clear();
    host.Stop();
    ASSERT_EQ(journal->size(), 1u);
    EXPECT_EQ((*journal)[0], "shutdown");
    EXPECT_EQ(GetExecutionContextSession(), nullptr);
}

TEST(HostKernel, KeepsIdSpacesApart)
{
    Host host;
    std::string error;
    ASSERT_TRUE(host.Start(ProbeConfig("ids"), &error)) << error;
    // 0x7A0001 is an interface of the session and an implementation: the
    // class of the start-up service does not gain it as an interface.
    EXPECT_TRUE(hostsdk::ClassHasInterface(kSessionBoss, PMIID(0x7A0001)));
    EXPECT_FALSE(hostsdk::ClassHasInterface(ClassID(0x7A0010), PMIID(0x7A0001)));
    EXPECT_EQ(hostsdk::ImplementationOf(kSessionBoss, PMIID(0x7A0001)), ImplementationID(0x7A0001));
    EXPECT_FALSE(hostsdk::ClassIsDefined(ClassID(0x7A0001)));
    host.Stop();
}

TEST(HostKernel, ObjectsShareOneReferenceCount)
{
    Host host;
    std::string error;
    ASSERT_TRUE(host.Start(ProbeConfig("refs"), &error)) << error;
    IPMUnknown* session = GetExecutionContextSession();
    ASSERT_NE(session, nullptr);
    HostObject* boss = hostsdk::BossOf(session);
    const int32 before = boss->RefCount();
    {
        InterfacePtr<IPMUnknown> counter(session, PMIID(0x7A0001));
        ASSERT_TRUE(counter);
        EXPECT_EQ(boss->RefCount(), before + 1);
        InterfacePtr<IPMUnknown> back(counter, IID_ISESSION);
        EXPECT_EQ(back.get(), session);
        EXPECT_EQ(boss->RefCount(), before + 2);
        EXPECT_EQ(hostsdk::GetClass(counter), kSessionBoss);
    }
    EXPECT_EQ(boss->RefCount(), before);
    InterfacePtr<IPMUnknown> missing(session, PMIID(0x7A7777));
    EXPECT_FALSE(missing);
    host.Stop();
}

TEST(HostKernel, ReportsAPlugInThatFailsToLoad)
{
    HostConfig c = ProbeConfig("broken");
    fs::path folder = fs::path(c.base) / "broken-plugins";
    fs::create_directories(folder);
    std::ofstream(folder / "notaplugin.so") << "not an ELF file";
    c.pluginFolders = {folder.string()};
    c.onlyPlugIns.clear();
    Host host;
    std::string error;
    EXPECT_FALSE(host.Start(c, &error));
    EXPECT_NE(error.find("notaplugin.so"), std::string::npos) << error;
    EXPECT_FALSE(host.IsStarted());
    EXPECT_EQ(Host::Current(), nullptr);
}

TEST(HostKernel, RunsADueTaskOncePerPass)
{
    Host host;
    std::string error;
    ASSERT_TRUE(host.Start(ProbeConfig("nested"), &error)) << error;
    Journal* journal = JournalOf(host);
    host.RunIdleFor(0);
    const size_t n = journal->size();
    HostClock::Advance(500);
    EXPECT_EQ(hostsdk::RunDueIdleTasks(), 1);
    EXPECT_EQ(hostsdk::RunDueIdleTasks(), 0);   // rescheduled 500 ms on
    EXPECT_EQ(journal->size(), n + 1);
    host.Stop();
}

namespace {

// The idle probe's host, its hand-off chosen by the environment (see
// tests/plugins/idleprobe.cpp), and its ticks so far.
struct IdleProbeRun {
    const char* job;
    const char* handoff;
    bool spin;
};

::testing::AssertionResult StartIdleProbe(Host& host, const IdleProbeRun& run)
{
    setenv("IDLE_PROBE_JOB", run.job, 1);
    setenv("IDLE_PROBE_HANDOFF", run.handoff, 1);
    if (run.spin)
        setenv("IDLE_PROBE_SPIN", "1", 1);
    else
        unsetenv("IDLE_PROBE_SPIN");
    HostConfig config = ProbeConfig("quiet");
    config.onlyPlugIns = {"idleprobe.so"};
    std::string error;
    const bool started = host.Start(config, &error);
    unsetenv("IDLE_PROBE_JOB");
    unsetenv("IDLE_PROBE_HANDOFF");
    unsetenv("IDLE_PROBE_SPIN");
    if (!started)
        return ::testing::AssertionFailure() << error;
    return ::testing::AssertionSuccess();
}

Journal IdleProbeTicks(Host& host)
{
    Journal ticks;
    for (const LoadedPlugIn& p : host.PlugIns())
        if (auto fn = reinterpret_cast<void (*)(Journal*)>(dlsym(p.handle, "IdleProbeJournal")))
            fn(&ticks);
    return ticks;
}

// A job of 3 steps that the dispatcher's first tick hands the worker, which
// has ticked already: the worker only finds it on its next tick.
const Journal kJobHandedOver = {"worker 0 -> 500",  "dispatcher 0 -> 500", "worker 500 -> 50", "dispatcher 500 -> 500",
                                "worker 550 -> 50", "worker 600 -> 500",   "dispatcher 1000 -> 500"};

}  // namespace

// The idle steps after a script, on the virtual clock: every tick of the idle
// probe's worker (installed first) and dispatcher (hands the worker its job
// on its first tick), and where host time stands when the steps end.
TEST(HostKernel, StepsIdleTasksUntilNoneHasWorkLeft)
{
    const struct {
        const char* name;
        IdleProbeRun run;
        bool quiet;
        Journal ticks;
        uint64 endsAt;
    } cases[] = {
        // Nothing happened in the round of first ticks: no task was handed
        // anything, and the steps end with the round.
        {"no job", {"0", "message", false}, true, {"worker 0 -> 500", "dispatcher 0 -> 500"}, 0},
        // The dispatcher's tick did something after the worker's: each ticks
        // once more, and the worker finds its job. The round after the job
        // did nothing.
        {"job by module message", {"3", "message", false}, true, kJobHandedOver, 1000},
        {"job by command", {"3", "command", false}, true, kJobHandedOver, 1000},
        {"job with a new document", {"3", "document", false}, true, kJobHandedOver, 1000},
        {"job by posted idle work", {"3", "idle work", false}, true, kJobHandedOver, 1000},
        {"always busy", {"0", "message", true}, false, {}, 2000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Host host;
        ASSERT_TRUE(StartIdleProbe(host, c.run));
        const uint64 start = HostClock::Now();
        EXPECT_EQ(host.StepUntilIdle(start + 2000), c.quiet);
        EXPECT_EQ(HostClock::Now() - start, c.endsAt);
        const Journal ticks = IdleProbeTicks(host);
        if (c.run.spin)
            EXPECT_EQ(ticks.size(), 2000u / 50 + 2000 / 500);   // each at its pace until the deadline
        else
            EXPECT_EQ(ticks, c.ticks);
        host.Stop();
    }

    // One task alone has no one to be handed work by: its first tick ends the steps.
    Host host;
    std::string error;
    ASSERT_TRUE(host.Start(ProbeConfig("alone"), &error)) << error;
    Journal* journal = JournalOf(host);
    const uint64 start = HostClock::Now();
    EXPECT_TRUE(host.StepUntilIdle(start + 2000));
    EXPECT_EQ(HostClock::Now(), start);
    EXPECT_EQ(*journal, (Journal{"startup counter=1", "tick"}));
    host.Stop();
}

// After a script its end wakes the tasks: the steps look at once whether the
// script left work, where they would wait out the tasks' pace.
TEST(HostKernel, AScriptsEndWakesTheIdleTasks)
{
    const struct {
        const char* name;
        IdleProbeRun run;
        bool wake;
        Journal after;   // the ticks of the steps after the script
        uint64 endsAt;
    } cases[] = {
        {"no job, woken", {"0", "message", false}, true, {"worker 0 -> 500", "dispatcher 0 -> 500"}, 0},
        {"no job, not woken", {"0", "message", false}, false, {"worker 500 -> 500", "dispatcher 500 -> 500"}, 500},
        // The job handed over on the first ticks is done all the same.
        {"job, woken",
         {"3", "message", false},
         true,
         {"worker 0 -> 50", "dispatcher 0 -> 500", "worker 50 -> 50", "worker 100 -> 500", "dispatcher 500 -> 500"},
         500},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Host host;
        ASSERT_TRUE(StartIdleProbe(host, c.run));
        const uint64 start = HostClock::Now();
        ASSERT_TRUE(host.StepUntilAllTicked(start + 2000));
        const size_t firstTicks = IdleProbeTicks(host).size();
        hostsdk::NoteHostActivity();   // what the script did
        if (c.wake)
            host.WakeIdleTasks();
        EXPECT_TRUE(host.StepUntilIdle(start + 2000));
        EXPECT_EQ(HostClock::Now() - start, c.endsAt);
        const Journal ticks = IdleProbeTicks(host);
        EXPECT_EQ(Journal(ticks.begin() + long(firstTicks), ticks.end()), c.after);
        host.Stop();
    }
}

// Before a script the steps wait for every task's first tick and the work it
// posted, not for a round without work: the job handed over then is done in
// the steps after the script.
TEST(HostKernel, StepsUntilEveryTaskHasTicked)
{
    const struct {
        const char* name;
        IdleProbeRun run;
        Journal firstTicks;
        Journal after;   // once the steps after the script have ended
    } cases[] = {
        {"job by module message", {"3", "message", false}, {"worker 0 -> 500", "dispatcher 0 -> 500"}, kJobHandedOver},
        {"job by posted idle work", {"3", "idle work", false}, {"worker 0 -> 500", "dispatcher 0 -> 500"},
         kJobHandedOver},
        // A quick answer does not hold the steps up.
        {"always busy", {"0", "message", true}, {"worker 0 -> 50", "dispatcher 0 -> 500"}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Host host;
        ASSERT_TRUE(StartIdleProbe(host, c.run));
        const uint64 start = HostClock::Now();
        EXPECT_TRUE(host.StepUntilAllTicked(start + 2000));
        EXPECT_EQ(HostClock::Now(), start);
        EXPECT_EQ(IdleProbeTicks(host), c.firstTicks);
        EXPECT_FALSE(hostsdk::HasPostedIdleWork());
        if (!c.run.spin) {
            EXPECT_TRUE(host.StepUntilIdle(start + 2000));
            EXPECT_EQ(IdleProbeTicks(host), c.after);
        }
        host.Stop();
    }
}
