// Helpers of the scripting tests: script files in a fresh folder, runs with
// their standard output captured, and a host with the script probe loaded.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "platform/host/Host.h"
#include "platform/host/Scripting.h"
#include "tests/support/HostFixture.h"
#include "tests/support/TempFolder.h"

namespace scripting_test {

namespace fs = std::filesystem;

inline fs::path FreshFolder(const std::string& name) { return test_support::FreshFolder("vdp-scripting-" + name); }

inline fs::path WriteFile(const fs::path& path, const std::string& text)
{
    test_support::WriteFileInFolders(path, text);
    return path;
}

using RunResult = test_support::ScriptRun;

inline RunResult RunScript(const fs::path& script, const std::map<std::string, std::string>& args = {})
{
    return test_support::RunScriptFile(script, args);
}

// A host with only the script probe plug-in, on the virtual clock.
class ProbeHost {
public:
    explicit ProbeHost(const std::string& name)
    {
        const ::testing::AssertionResult r = test_support::StartHost(fHost, FreshFolder("host-" + name),
                                                                     {"scriptprobe.so"}, {VDP_TEST_PLUGIN_DIR});
        started = bool(r);
        error = r.message();
    }
    ~ProbeHost() { fHost.Stop(); }
    Host& host() { return fHost; }

    // The probe's journal of the calls it took.
    std::vector<std::string>* Journal()
    {
        auto journal = test_support::PlugInFunction<std::vector<std::string>* (*)()>(fHost, nullptr,
                                                                                    "ScriptProbeJournal");
        return journal ? journal() : nullptr;
    }

    bool started = false;
    std::string error;

private:
    Host fHost;
};

}  // namespace scripting_test
