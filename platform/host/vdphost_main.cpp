// vdphost: the host program. Reads its command line (any fault in it exits 2
// before anything starts), checks the script file, loads and starts the
// plug-ins, gives each idle task its first tick, runs the script, wakes the
// idle tasks and steps them until no plug-in has work left, shuts down, and
// exits 1 with a message on failure.
//
// The time-out bounds the script and the idle steps together. Duktape as
// Debian builds it has no execution-timeout hook (duk_config.h leaves
// DUK_USE_EXEC_TIMEOUT_CHECK and DUK_USE_INTERRUPT_COUNTER undefined), so a
// script cannot be interrupted from inside: a SIGALRM watchdog prints the
// message, removes what an export or a print was writing, and ends the
// process while the script runs. The idle steps watch the deadline
// themselves and shut down in order.
//
// A plug-in that keeps a one-shot timer armed (a heartbeat, a hot folder) is
// serving: after the script the host steps on until the time-out passes or
// SIGTERM or SIGINT arrives, then shuts down in order and exits 0.
#include <sys/time.h>
#include <unistd.h>

#include <charconv>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>

#include "Host.h"
#include "UnfinishedFiles.h"
#include "Scripting.h"
#include "platform/sdk/HostClock.h"

namespace fs = std::filesystem;

namespace {

void Usage(FILE* out)
{
    std::fputs(
        "usage: vdphost [options] run SCRIPT.jsx [NAME=VALUE ...]\n"
        "       vdphost [options] start\n"
        "\n"
        "Loads the plug-ins, runs their start-up, runs the script (NAME=VALUE pairs\n"
        "become the script's arguments), steps idle tasks until no plug-in has work\n"
        "left, then shuts down. A plug-in with a timer armed (a heartbeat, a hot\n"
        "folder) serves until the time-out passes or SIGTERM or SIGINT arrives.\n"
        "'start' only starts and stops the plug-ins.\n"
        "Exits 0 when all went well, 1 when the run failed, 2 when the command line\n"
        "is wrong.\n"
        "\n"
        "options:\n"
        "  --base DIR      base folder holding Host.app, Plug-Ins, Application Data and\n"
        "                  Temporary Items (default: ./vdphost-base, created when missing)\n"
        "  --plugins DIR   load the plug-ins in DIR (repeatable; default: the Plug-Ins\n"
        "                  folder beside this program's bin folder)\n"
        "  --timeout SEC   longest time, in whole seconds, that the script and the idle\n"
        "                  steps after it may take together (default 60)\n"
        "  --help          this text\n",
        out);
}

std::string DefaultPlugInFolder()
{
    char buf[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n > 0) {
        buf[n] = 0;
        fs::path candidate = fs::path(buf).parent_path().parent_path() / "Plug-Ins";
        if (fs::is_directory(candidate))
            return candidate.string();
    }
#ifdef VDP_DEFAULT_PLUGIN_DIR
    return VDP_DEFAULT_PLUGIN_DIR;
#else
    return "Plug-Ins";
#endif
}

struct CommandLine {
    HostConfig config;
    uint32 timeoutSeconds = 60;
    bool help = false;
    std::string script;   // empty for 'start'
    std::map<std::string, std::string> args;
};

// Fills `line`; false with the message when the command line is wrong.
bool ParseCommandLine(int argc, char** argv, CommandLine* line, std::string* error)
{
    line->config.base = "vdphost-base";
    int i = 1;
    for (; i < argc; ++i) {
        const std::string a = argv[i];
        if (a.empty() || a[0] != '-')
            break;
        if (a == "--help" || a == "-h") {
            line->help = true;
            return true;
        }
        const bool hasValue = i + 1 < argc;
        const std::string value = hasValue ? argv[i + 1] : "";
        if (a == "--base" || a == "--plugins") {
            if (value.empty() || value[0] == '-') {
                *error = a + " needs a folder" + (hasValue ? ", not '" + value + "'" : "");
                return false;
            }
            if (a == "--base")
                line->config.base = value;
            else
                line->config.pluginFolders.push_back(value);
        } else if (a == "--timeout") {
            if (!hasValue) {
                *error = "--timeout needs a whole number of seconds";
                return false;
            }
            uint32 seconds = 0;
            const char* end = value.data() + value.size();
            const auto [ptr, ec] = std::from_chars(value.data(), end, seconds);
            if (value.empty() || ec != std::errc() || ptr != end || seconds == 0) {
                *error = "--timeout needs a whole number of seconds (1 or more), not '" + value + "'";
                return false;
            }
            line->timeoutSeconds = seconds;
        } else {
            *error = "unknown option '" + a + "'";
            return false;
        }
        ++i;
    }
    if (i >= argc) {
        *error = "no command: give 'run SCRIPT.jsx' or 'start'";
        return false;
    }
    const std::string command = argv[i++];
    if (command == "start") {
        if (i < argc) {
            *error = "start takes no arguments: '" + std::string(argv[i]) + "'";
            return false;
        }
        return true;
    }
    if (command != "run") {
        *error = "unknown command '" + command + "'";
        return false;
    }
    if (i >= argc) {
        *error = "run needs a script file";
        return false;
    }
    if (argv[i][0] == '-') {
        *error = "options come before the command: '" + std::string(argv[i]) + "'";
        return false;
    }
    line->script = argv[i++];
    for (; i < argc; ++i) {
        const char* eq = std::strchr(argv[i], '=');
        if (argv[i][0] == '-') {
            *error = "options come before the command: '" + std::string(argv[i]) + "'";
            return false;
        }
        if (!eq || eq == argv[i]) {
            *error = "'" + std::string(argv[i]) + "' after the script is not NAME=VALUE";
            return false;
        }
        line->args[std::string(argv[i], size_t(eq - argv[i]))] = eq + 1;
    }
    return true;
}

// The watchdog of the script's run: the message is made before the alarm is
// set, so that the handler only writes, removes the files that exports and
// prints were writing (no file is left cut short under its name) and exits.
std::string gTimeoutMessage;

extern "C" void OnScriptTimeout(int)
{
    const ssize_t n = write(STDERR_FILENO, gTimeoutMessage.data(), gTimeoutMessage.size());
    (void)n;
    host::RemoveUnfinishedFiles(STDERR_FILENO);
    _exit(1);
}

void ArmWatchdog(uint64 ms, const std::string& message)
{
    gTimeoutMessage = message;
    struct sigaction sa = {};
    sa.sa_handler = OnScriptTimeout;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGALRM, &sa, nullptr);
    itimerval timer = {};
    timer.it_value.tv_sec = time_t(ms / 1000);
    timer.it_value.tv_usec = suseconds_t((ms % 1000) * 1000);
    if (ms == 0)
        timer.it_value.tv_usec = 1;   // zero would disarm it
    setitimer(ITIMER_REAL, &timer, nullptr);
}

void DisarmWatchdog()
{
    itimerval timer = {};
    setitimer(ITIMER_REAL, &timer, nullptr);
}

extern "C" void OnStopSignal(int) { Host::RequestStop(); }

void CatchStopSignals()
{
    struct sigaction sa = {};
    sa.sa_handler = OnStopSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
}

}  // namespace

int main(int argc, char** argv)
{
    CommandLine line;
    std::string error;
    if (!ParseCommandLine(argc, argv, &line, &error)) {
        std::fprintf(stderr, "vdphost: %s\n(vdphost --help says how)\n", error.c_str());
        return 2;
    }
    if (line.help) {
        Usage(stdout);
        return 0;
    }
    // A script that cannot run is known before any plug-in starts.
    if (!line.script.empty() && !host::CheckScriptFile(line.script, &error)) {
        std::fprintf(stderr, "vdphost: %s\n", error.c_str());
        return 1;
    }
    if (line.config.pluginFolders.empty())
        line.config.pluginFolders.push_back(DefaultPlugInFolder());

    Host host;
    if (!host.Start(line.config, &error)) {
        std::fprintf(stderr, "vdphost: %s\n", error.c_str());
        return 1;
    }
    CatchStopSignals();
    const std::string timeoutText = "the time-out of " + std::to_string(line.timeoutSeconds) + " s passed";
    const uint64 deadline = HostClock::Now() + uint64(line.timeoutSeconds) * 1000;
    int rc = 0;
    if (!line.script.empty()) {
        // A server ticks its plug-ins before a script reaches it: what they do
        // on their first idle steps (drivers register with the engine) is done
        // before the script runs.
        host.StepUntilAllTicked(deadline);
        ArmWatchdog(uint64(line.timeoutSeconds) * 1000,
                    "vdphost: the script " + line.script + " was still running when " + timeoutText + "; stopped\n");
        const bool ran = host::RunScriptFile(line.script, line.args, &error);
        DisarmWatchdog();
        host.WakeIdleTasks();
        if (!ran) {
            std::fprintf(stderr, "vdphost: %s\n", error.c_str());
            rc = 1;
        }
    }
    if (rc == 0 && !host.StepUntilIdle(deadline, !line.script.empty())) {
        std::fprintf(stderr, "vdphost: the plug-ins still had work when %s\n", timeoutText.c_str());
        rc = 1;
    }
    host.Stop();
    return rc;
}
