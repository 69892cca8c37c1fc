// Helpers of the scripting tests: script files in a fresh folder, runs with
// their standard output captured, and a host with the script probe loaded.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "platform/host/Host.h"
#include "platform/host/Scripting.h"

namespace scripting_test {

namespace fs = std::filesystem;

inline fs::path FreshFolder(const std::string& name)
{
    fs::path p = fs::temp_directory_path() / ("vdp-scripting-" + name + "-" + std::to_string(getpid()));
    fs::remove_all(p);
    fs::create_directories(p);
    return p;
}

inline fs::path WriteFile(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

struct RunResult {
    bool ok = false;
    std::string out;     // standard output
    std::string error;   // the engine's message when !ok
};

inline RunResult RunScript(const fs::path& script, const std::map<std::string, std::string>& args = {})
{
    RunResult r;
    testing::internal::CaptureStdout();
    r.ok = host::RunScriptFile(script.string(), args, &r.error);
    r.out = testing::internal::GetCapturedStdout();
    return r;
}

// A host with only the script probe plug-in, on the virtual clock.
class ProbeHost {
public:
    explicit ProbeHost(const std::string& name)
    {
        HostConfig c;
        c.base = FreshFolder("host-" + name).string();
        c.pluginFolders = {VDP_TEST_PLUGIN_DIR};
        c.onlyPlugIns = {"scriptprobe.so"};
        c.virtualClock = true;
        started = fHost.Start(c, &error);
    }
    ~ProbeHost() { fHost.Stop(); }
    Host& host() { return fHost; }

    bool started = false;
    std::string error;

private:
    Host fHost;
};

}  // namespace scripting_test
