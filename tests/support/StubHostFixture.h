// The host stand-in started in the test's own process with the busstubs test
// plug-in only, so that the engine's helpers linked into the test send their
// requests through the real session to the stand-in receivers. A fresh base
// folder per test; the engine's strings registered; alert state reset.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "common/ModuleBus.h"
#include "engine/shell/Alerts.h"
#include "tests/support/FoundationTestFolders.h"
#include "platform/host/Host.h"
#include "platform/sdk/CAlert.h"
#include "tests/plugins/BusStubs.h"

namespace foundation_test {

class StubHost : public ::testing::Test {
protected:
    void SetUp() override
    {
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "." + info->name();
        for (char& c : name)
            if (c == '/')
                c = '_';
        base = fs::temp_directory_path() / ("f9-host-" + std::to_string(getpid()) + "-" + name);
        fs::remove_all(base);
        HostConfig config;
        config.base = base.string();
        config.pluginFolders = {VDP_TEST_PLUGIN_DIR};
        config.onlyPlugIns = {"busstubs.so"};
        config.virtualClock = true;
        std::string error;
        ASSERT_TRUE(host.Start(config, &error)) << error;
        ASSERT_EQ(host.PlugIns().size(), 1u);
        void* handle = host.PlugIns()[0].handle;
        setAnswer = reinterpret_cast<BusStubsSetAnswerFn>(dlsym(handle, "BusStubsSetAnswer"));
        lastCall = reinterpret_cast<BusStubsLastCallFn>(dlsym(handle, "BusStubsLastCall"));
        scriptJournal = reinterpret_cast<BusStubsScriptJournalFn>(dlsym(handle, "BusStubsScriptJournal"));
        auto reset = reinterpret_cast<BusStubsResetFn>(dlsym(handle, "BusStubsReset"));
        ASSERT_TRUE(setAnswer && lastCall && scriptJournal && reset);
        reset();
        RegisterEngineStrings();
        AlertLog::SetEchoToStderr(false);
        AlertLog::SetQuestionAnswer(1);
        AlertLog::Clear();
        CAlert::SetShowAlerts(1);
        ResetAlertState();
    }

    void TearDown() override
    {
        ResetAlertState();
        host.Stop();
        AlertLog::Clear();
        std::error_code ec;
        fs::remove_all(base, ec);
    }

    void Answer(uint32 module, int32 code, int32 status, int32 result = 0, const char* text = nullptr)
    {
        setAnswer(module, code, BusStubAnswer{status, result, text});
    }
    const BusStubCall& Last(uint32 module) { return *lastCall(module); }
    std::string ScriptJournal() { return scriptJournal(); }

    fs::path base;
    Host host;
    BusStubsSetAnswerFn setAnswer = nullptr;
    BusStubsLastCallFn lastCall = nullptr;
    BusStubsScriptJournalFn scriptJournal = nullptr;
};

}   // namespace foundation_test
