// A host with the real main plug-in and the busstubs receivers loaded, as the
// module-bus and request tests need it: a fresh base folder, the virtual
// clock, and the stubs' configuration functions looked up in the plug-in.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/ModuleBus.h"
#include "platform/host/Host.h"
#include "tests/plugins/BusStubs.h"

namespace bus_test {

namespace fs = std::filesystem;

class HostBus : public ::testing::Test {
protected:
    // The plug-in files to load; the default is the main plug-in and the stubs.
    virtual std::vector<std::string> PlugInFiles() const { return {"vdpcore.so", "busstubs.so"}; }

    void SetUp() override
    {
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        base = fs::temp_directory_path() /
               ("e3b-bus-" + std::to_string(getpid()) + "-" + info->test_suite_name() + "." + info->name());
        fs::remove_all(base);
        fs::create_directories(base);
        HostConfig config;
        config.base = base.string();
        config.pluginFolders = {VDP_PLUGIN_DIR, VDP_TEST_PLUGIN_DIR};
        config.onlyPlugIns = PlugInFiles();
        config.virtualClock = true;
        std::string error;
        ASSERT_TRUE(host.Start(config, &error)) << error;
        ASSERT_EQ(host.PlugIns().size(), config.onlyPlugIns.size());
        for (const LoadedPlugIn& p : host.PlugIns()) {
            if (auto fn = reinterpret_cast<BusStubsSetAnswerFn>(dlsym(p.handle, "BusStubsSetAnswer"))) {
                setAnswer = fn;
                lastCall = reinterpret_cast<BusStubsLastCallFn>(dlsym(p.handle, "BusStubsLastCall"));
                reset = reinterpret_cast<BusStubsResetFn>(dlsym(p.handle, "BusStubsReset"));
            }
        }
        // What the main plug-in sent while it started is not the test's.
        if (reset)
            reset();
    }

    void TearDown() override
    {
        host.Stop();
        std::error_code ec;
        fs::remove_all(base, ec);
    }

    bool HasStubs() const { return setAnswer && lastCall && reset; }
    void Answer(uint32 module, int32 code, int32 status, int32 result = 0, const char* text = nullptr)
    {
        setAnswer(module, code, BusStubAnswer{status, result, text});
    }
    const BusStubCall& Last(uint32 module) { return *lastCall(module); }

    fs::path base;
    Host host;
    BusStubsSetAnswerFn setAnswer = nullptr;
    BusStubsLastCallFn lastCall = nullptr;
    BusStubsResetFn reset = nullptr;
};

}  // namespace bus_test
