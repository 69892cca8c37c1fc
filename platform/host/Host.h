// The host stand-in: loads the plug-ins, makes the session, runs the plug-ins'
// start-up services, steps idle tasks, and shuts everything down again.
//
//   Stopped --Start--> Started --Stop--> Stopped
//
// Start: base folder made (a failure stops the start) -> folders set -> host classes defined -> each plug-in loaded (dlopen,
// GetPlugIn, its implementations and class definitions installed, its strings
// registered) -> session made -> start-up services run in load order -> idle
// task classes made and installed. Stop runs the shut-down services in reverse
// order, uninstalls the idle tasks, releases the session and unloads.
#pragma once

#include <string>
#include <vector>

#include "platform/sdk/IPlugIn.h"

struct HostConfig {
    // The base folder: the application package, Plug-Ins, roaming application
    // data and temporary files lie inside it unless given apart.
    std::string base;
    // Folders whose shared libraries are loaded as plug-ins, in this order
    // (each folder's files sorted by name). Default: the built Plug-Ins folder.
    std::vector<std::string> pluginFolders;
    // Only load these plug-in files (file names without folder); empty: all.
    std::vector<std::string> onlyPlugIns;
    bool virtualClock = false;
};

struct LoadedPlugIn {
    std::string path;
    void* handle = nullptr;
    IPlugIn* plugIn = nullptr;
    std::vector<ImplementationID> implementations;
};

class Host {
public:
    Host();
    ~Host();
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    static Host* Current();

    // False with a message when the base folder cannot be made or a plug-in
    // fails to load; the host is then stopped.
    bool Start(const HostConfig& config, std::string* error);
    void Stop();
    bool IsStarted() const { return fStarted; }

    // One pass of the idle loop: runs the tasks that are due. On the virtual
    // clock the clock first moves to the next due task.
    int Idle();
    // Steps idle tasks for `ms` milliseconds of host time.
    void RunIdleFor(uint32 ms);
    // Steps idle tasks until no task has work left: true then, false when the
    // host clock reaches `deadline` first. A task has work while it asks for
    // quick calls (under the ordinary pace of kIdleSlowPace). The steps end
    // once every task has ticked at the ordinary pace since the last quick
    // call, when nothing happened in the host since the first of those ticks
    // began (hostsdk::HostActivityCount). Otherwise one task's tick may have
    // handed another work (a dispatcher starting a driver's job) that the
    // other only sees on its next tick: then each ticks once more after the
    // others' first such tick. A task that answered no next call, or a rest
    // longer than the ordinary pace, is not waited for. With serveTimers an
    // armed one-shot timer is work left too: the steps go on until the
    // deadline or a stop request, and answer true when by then only timers
    // were left (a server that served its time). A stop request ends the
    // steps with true.
    bool StepUntilIdle(uint64 deadline, bool serveTimers = false);
    // Steps idle tasks until every installed task has been called once and
    // no posted work waits (what a server does on its first steps is done),
    // or the deadline passes (false) or a stop is requested.
    bool StepUntilAllTicked(uint64 deadline);
    // A script has ended: the tasks that tick at the ordinary pace or quicker
    // are due now, so the steps after it see at once whether the script left
    // them work, not a whole pace later. Resting tasks keep their time.
    void WakeIdleTasks();
    static constexpr uint32 kIdleSlowPace = 500;

    // Ends StepUntilIdle at its next step; async-signal-safe (vdphost's
    // SIGTERM and SIGINT). Start clears it.
    static void RequestStop();
    static bool StopRequested();

    const std::vector<LoadedPlugIn>& PlugIns() const { return fPlugIns; }
    const HostConfig& Config() const { return fConfig; }

private:
    bool LoadPlugIn(const std::string& path, std::string* error);
    void UnloadAll();

    HostConfig fConfig;
    bool fStarted = false;
    std::vector<LoadedPlugIn> fPlugIns;
    std::vector<IPMUnknown*> fStartupServices;   // AddRef'd, in start order
    std::vector<IPMUnknown*> fIdleTasks;         // AddRef'd
};
