// Idle tasks: the host calls RunTask on its main thread when a task is due;
// the answer is the delay in milliseconds until the next call. A class that
// provides IID_IIDLETASK is a session idle task: the host makes one instance
// after start-up and installs it. Ticks can nest (a step that lets the host
// process events may be re-entered); tasks guard themselves.
#pragma once

#include <functional>
#include <vector>

#include "CPMUnknown.h"
#include "HostIDs.h"

class IIdleTask : public IPMUnknown {
public:
    enum : uint32 { kEndOfTime = 0xFFFFFFFFu };
    virtual uint32 RunTask(uint32 appFlags, void* timer) = 0;   // slot 3
    virtual void InstallTask(uint32 firstDelayMs) = 0;          // slot 4
    virtual void UninstallTask() = 0;                           // slot 5
    virtual const char* TaskName() = 0;                         // slot 6
};

class CIdleTask : public CPMUnknown<IIdleTask> {
public:
    explicit CIdleTask(IPMUnknown* boss) : CPMUnknown<IIdleTask>(boss) {}
    ~CIdleTask() override;
    void InstallTask(uint32 firstDelayMs) override;
    void UninstallTask() override;
};

namespace hostsdk {
// Runs every installed task that is due on the host clock; answers how many ran.
// Safe to call from inside a task (a nested tick).
int RunDueIdleTasks();
// Makes every task whose last tick asked to be called again within
// `upToDelay` ms due now (a task not ticked yet, or resting longer, keeps its
// time); answers how many. The host's end of a script: its tasks look at once
// whether the script left them work, rather than a whole pace later.
int WakeIdleTasks(uint32 upToDelay);
// Milliseconds until the next task or one-shot timer is due (0 when one is due
// now; kEndOfTime when none).
uint32 NextIdleTaskDelay();
bool IdleTaskInstalled(const IIdleTask* task);
std::vector<IIdleTask*> InstalledIdleTasks();   // in the order installed
// Told of every tick, nested ones too, with the delay the task answered and
// the activity count (below) when the tick began; the host's idle loop
// watches them to see when no task has work left.
using IdleTickObserver = void (*)(IIdleTask* task, uint32 delay, uint64 activityBefore, void* context);
void SetIdleTickObserver(IdleTickObserver observer, void* context);   // null: none
// Host work for the next idle tick (deferred document signals): it runs, in
// the order posted, at the start of the next RunDueIdleTasks, and makes a
// tick due now. Work posted while it runs waits for the tick after.
void PostIdleWork(std::function<void()> work);
bool HasPostedIdleWork();
// Runs the posted work now (the host's stop, so nothing is left behind).
void RunPostedIdleWork();
// A count of what happens in the host that can hand an idle task work:
// commands and command sequences, changes to a database, document signals,
// posted idle work, timers armed or fired, module messages delivered. A
// round of ticks that leaves it as it was gave no task anything to do.
void NoteHostActivity();
uint64 HostActivityCount();
}
