// One-shot timers (ITimer.h) and the application's script preferences
// (IScriptPreferences.h). Armed timers wait in one list, each with the host
// clock reading it is due at and the order it was armed in; the idle loop
// (IdleTasks.cpp) fires the due ones before it ticks the idle tasks and
// counts them in the delay until the next call, so the virtual clock moves
// straight to a timer as it does to a task.
#include <algorithm>
#include <vector>

#include "platform/sdk/CIdleTask.h"
#include "platform/sdk/CPMUnknown.h"
#include "platform/sdk/HostClock.h"
#include "platform/sdk/HostObject.h"
#include "platform/sdk/IScriptPreferences.h"
#include "platform/sdk/ITimer.h"

namespace host {
void DefineTimerClasses();
}

namespace {

class TimerImpl;

struct Armed {
    TimerImpl* timer;
    uint64 due;
    uint64 order;
};

std::vector<Armed>& ArmedList()
{
    static std::vector<Armed> list;
    return list;
}
uint64 gArmOrder = 0;

void Disarm(const TimerImpl* timer)
{
    auto& list = ArmedList();
    list.erase(std::remove_if(list.begin(), list.end(), [timer](const Armed& a) { return a.timer == timer; }),
               list.end());
}

class TimerImpl : public CPMUnknown<ITimer> {
public:
    explicit TimerImpl(IPMUnknown* boss) : CPMUnknown<ITimer>(boss) {}
    ~TimerImpl() override { Disarm(this); }

    bool16 Schedule(Callback callback, uint32 delayMs, intptr_t data) override
    {
        Disarm(this);
        if (!callback)
            return 0;
        fCallback = callback;
        fData = data;
        ArmedList().push_back(Armed{this, HostClock::Now() + delayMs, gArmOrder++});
        hostsdk::NoteHostActivity();
        return 1;
    }
    void Cancel() override { Disarm(this); }
    bool16 IsArmed() const override
    {
        const auto& list = ArmedList();
        return std::any_of(list.begin(), list.end(), [this](const Armed& a) { return a.timer == this; });
    }
    void Fire() { fCallback(fData); }

private:
    Callback fCallback = nullptr;
    intptr_t fData = 0;
};
CREATE_PMINTERFACE(TimerImpl, kTimerImpl);

class ScriptPreferencesImpl : public CPMUnknown<IScriptPreferences> {
public:
    explicit ScriptPreferencesImpl(IPMUnknown* boss) : CPMUnknown<IScriptPreferences>(boss) {}
    void SetUserInteractionLevel(uint32 level) override { fLevel = level; }
    uint32 GetUserInteractionLevel() const override { return fLevel; }

private:
    uint32 fLevel = kNeverInteract;   // what a server starts with
};
CREATE_PMINTERFACE(ScriptPreferencesImpl, kScriptPreferencesImpl);

}  // namespace

namespace hostsdk {

int RunDueTimers()
{
    const uint64 now = HostClock::Now();
    std::vector<Armed> due;
    for (const Armed& a : ArmedList())
        if (a.due <= now)
            due.push_back(a);
    std::sort(due.begin(), due.end(),
              [](const Armed& a, const Armed& b) { return a.due != b.due ? a.due < b.due : a.order < b.order; });
    int ran = 0;
    for (const Armed& a : due) {
        // A callback may cancel, move or release other timers.
        auto& list = ArmedList();
        auto it = std::find_if(list.begin(), list.end(),
                               [&a](const Armed& x) { return x.timer == a.timer && x.order == a.order; });
        if (it == list.end())
            continue;
        list.erase(it);
        hostsdk::NoteHostActivity();
        a.timer->Fire();
        ++ran;
    }
    return ran;
}

uint32 NextTimerDelay()
{
    const auto& list = ArmedList();
    if (list.empty())
        return IIdleTask::kEndOfTime;
    uint64 next = UINT64_MAX;
    for (const Armed& a : list)
        next = std::min(next, a.due);
    const uint64 now = HostClock::Now();
    return next <= now ? 0 : uint32(std::min<uint64>(next - now, IIdleTask::kEndOfTime - 1));
}

int32 ArmedTimerCount() { return int32(ArmedList().size()); }

void CancelAllTimers() { ArmedList().clear(); }

}  // namespace hostsdk

namespace host {

void DefineTimerClasses()
{
    hostsdk::CancelAllTimers();
    hostsdk::DefineClass({kTimerBoss, kInvalidClass, {{IID_ITIMER, kTimerImpl}}});
    hostsdk::DefineClass({kApplicationBoss, kInvalidClass, {{IID_ISCRIPTPREFERENCES, kScriptPreferencesImpl}}, true});
}

}  // namespace host
