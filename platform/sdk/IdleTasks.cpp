// The host's idle-task list. A task is due when the host clock reaches the
// time its last tick asked for. The list may change while tasks run (a task
// can install or uninstall tasks, or nest a tick), so each pass works on a
// copy and re-checks that a task is still installed before calling it. Due
// one-shot timers (Timers.cpp) fire at the start of a pass and count in the
// delay until the next one.
#include <algorithm>
#include <vector>

#include "CIdleTask.h"
#include "HostClock.h"
#include "ITimer.h"

namespace {

struct Entry {
    IIdleTask* task;
    uint64 due;
    uint32 lastDelay = IIdleTask::kEndOfTime;   // not ticked yet
};

std::vector<Entry>& Tasks()
{
    static std::vector<Entry> tasks;
    return tasks;
}

Entry* Find(const IIdleTask* task)
{
    for (Entry& e : Tasks())
        if (e.task == task)
            return &e;
    return nullptr;
}

std::vector<std::function<void()>>& Posted()
{
    static std::vector<std::function<void()>> posted;
    return posted;
}

hostsdk::IdleTickObserver gObserver = nullptr;
void* gObserverContext = nullptr;
uint64 gActivity = 0;

}  // namespace

CIdleTask::~CIdleTask() { UninstallTask(); }

void CIdleTask::InstallTask(uint32 firstDelayMs)
{
    uint64 due = HostClock::Now() + firstDelayMs;
    if (Entry* e = Find(this))
        e->due = due;
    else
        Tasks().push_back(Entry{this, due});
}

void CIdleTask::UninstallTask()
{
    auto& t = Tasks();
    t.erase(std::remove_if(t.begin(), t.end(), [this](const Entry& e) { return e.task == this; }), t.end());
}

namespace hostsdk {

void NoteHostActivity() { ++gActivity; }
uint64 HostActivityCount() { return gActivity; }

void PostIdleWork(std::function<void()> work)
{
    if (!work)
        return;
    Posted().push_back(std::move(work));
    NoteHostActivity();
}

bool HasPostedIdleWork() { return !Posted().empty(); }

void RunPostedIdleWork()
{
    std::vector<std::function<void()>> work;
    work.swap(Posted());
    for (auto& w : work)
        w();
}

int RunDueIdleTasks()
{
    RunPostedIdleWork();
    RunDueTimers();
    const uint64 now = HostClock::Now();
    std::vector<IIdleTask*> due;
    for (const Entry& e : Tasks())
        if (e.due <= now)
            due.push_back(e.task);
    int ran = 0;
    for (IIdleTask* task : due) {
        if (!Find(task))
            continue;
        const uint64 before = gActivity;
        uint32 delay = task->RunTask(0, nullptr);
        ++ran;
        if (gObserver)
            gObserver(task, delay, before, gObserverContext);
        if (Entry* e = Find(task)) {
            e->due = delay == IIdleTask::kEndOfTime ? UINT64_MAX : HostClock::Now() + delay;
            e->lastDelay = delay;
        }
    }
    return ran;
}

int WakeIdleTasks(uint32 upToDelay)
{
    const uint64 now = HostClock::Now();
    int woken = 0;
    for (Entry& e : Tasks())
        if (e.lastDelay <= upToDelay && e.due > now) {
            e.due = now;
            ++woken;
        }
    return woken;
}

uint32 NextIdleTaskDelay()
{
    if (HasPostedIdleWork())
        return 0;
    uint64 next = UINT64_MAX;
    for (const Entry& e : Tasks())
        next = std::min(next, e.due);
    const uint32 timer = NextTimerDelay();
    if (next == UINT64_MAX)
        return timer;
    const uint64 now = HostClock::Now();
    return std::min(timer, next <= now ? 0 : uint32(std::min<uint64>(next - now, IIdleTask::kEndOfTime - 1)));
}

bool IdleTaskInstalled(const IIdleTask* task) { return Find(task) != nullptr; }

std::vector<IIdleTask*> InstalledIdleTasks()
{
    std::vector<IIdleTask*> tasks;
    for (const Entry& e : Tasks())
        tasks.push_back(e.task);
    return tasks;
}

void SetIdleTickObserver(IdleTickObserver observer, void* context)
{
    gObserver = observer;
    gObserverContext = context;
}

}  // namespace hostsdk
