// vdphost: the host program. Loads the plug-ins, starts them, runs a script,
// steps idle tasks until no plug-in asks for quick calls any more (or a
// time-out passes), shuts down and exits non-zero with a message on failure.
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>

#include "Host.h"
#include "Scripting.h"
#include "platform/sdk/CIdleTask.h"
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
        "become the script's arguments), steps idle tasks until the plug-ins have no\n"
        "work left or the time-out passes, then shuts down. 'start' only starts and\n"
        "stops the plug-ins.\n"
        "\n"
        "options:\n"
        "  --base DIR      base folder holding Host.app, Plug-Ins, Application Data and\n"
        "                  Temporary Items (default: ./vdphost-base, created when missing)\n"
        "  --plugins DIR   load the plug-ins in DIR (repeatable; default: the Plug-Ins\n"
        "                  folder beside this program's bin folder)\n"
        "  --timeout SEC   longest time to step idle tasks after the script (default 60)\n"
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

// Steps idle tasks until every task has been asking for its ordinary slow pace
// (500 ms or more) for a whole second, or the time-out passes.
bool StepUntilQuiet(Host& host, uint64 timeoutMs)
{
    const uint64 start = HostClock::Now();
    uint64 quietSince = start;
    while (HostClock::Now() - start < timeoutMs) {
        uint32 wait = hostsdk::NextIdleTaskDelay();
        if (wait == IIdleTask::kEndOfTime)
            return true;
        if (wait < 500)
            quietSince = HostClock::Now() + wait;
        else if (HostClock::Now() - quietSince >= 1000)
            return true;
        host.RunIdleFor(std::min<uint32>(wait == 0 ? 1 : wait, 500));
    }
    return false;
}

}  // namespace

int main(int argc, char** argv)
{
    HostConfig config;
    config.base = "vdphost-base";
    uint64 timeoutMs = 60000;
    int i = 1;
    for (; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            Usage(stdout);
            return 0;
        } else if (a == "--base" && i + 1 < argc) {
            config.base = argv[++i];
        } else if (a == "--plugins" && i + 1 < argc) {
            config.pluginFolders.push_back(argv[++i]);
        } else if (a == "--timeout" && i + 1 < argc) {
            timeoutMs = uint64(std::strtoull(argv[++i], nullptr, 10)) * 1000;
        } else if (!a.empty() && a[0] == '-') {
            std::fprintf(stderr, "vdphost: unknown option %s\n\n", a.c_str());
            Usage(stderr);
            return 2;
        } else {
            break;
        }
    }
    if (i >= argc) {
        Usage(stderr);
        return 2;
    }
    const std::string command = argv[i++];
    std::string script;
    std::map<std::string, std::string> args;
    if (command == "run") {
        if (i >= argc) {
            std::fputs("vdphost: run needs a script file\n", stderr);
            return 2;
        }
        script = argv[i++];
        for (; i < argc; ++i) {
            const char* eq = std::strchr(argv[i], '=');
            if (!eq || eq == argv[i]) {
                std::fprintf(stderr, "vdphost: script argument '%s' is not NAME=VALUE\n", argv[i]);
                return 2;
            }
            args[std::string(argv[i], size_t(eq - argv[i]))] = eq + 1;
        }
    } else if (command != "start") {
        std::fprintf(stderr, "vdphost: unknown command '%s'\n\n", command.c_str());
        Usage(stderr);
        return 2;
    }
    if (config.pluginFolders.empty())
        config.pluginFolders.push_back(DefaultPlugInFolder());

    Host host;
    std::string error;
    if (!host.Start(config, &error)) {
        std::fprintf(stderr, "vdphost: %s\n", error.c_str());
        return 1;
    }
    int rc = 0;
    if (!script.empty() && !host::RunScriptFile(script, args, &error)) {
        std::fprintf(stderr, "vdphost: %s\n", error.c_str());
        rc = 1;
    }
    if (rc == 0 && !StepUntilQuiet(host, timeoutMs)) {
        std::fputs("vdphost: the plug-ins still had work when the time-out passed\n", stderr);
        rc = 1;
    }
    host.Stop();
    return rc;
}
