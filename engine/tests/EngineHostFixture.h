// The main merge plug-in loaded into the host stand-in: a fresh base folder
// per test, the virtual clock, and the paths of the engine's files in it.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/host/Host.h"
#include "platform/mac/MacMemory.h"
#include "platform/sdk/CAlert.h"
#include "platform/sdk/CIdleTask.h"
#include "platform/sdk/HostClock.h"
#include "platform/sdk/StringTables.h"

namespace engine_host_test {

namespace fs = std::filesystem;

constexpr size_t kPrefsSize = 30876;

inline std::string ReadFile(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteFile(const fs::path& p, const std::string& bytes)
{
    fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << bytes;
}

inline int32 Int32At(const std::string& b, size_t offset)
{
    int32 v = 0;
    if (offset + sizeof(v) <= b.size())
        std::memcpy(&v, b.data() + offset, sizeof(v));
    return v;
}

inline void PutInt32(std::string& b, size_t offset, int32 v) { std::memcpy(b.data() + offset, &v, sizeof(v)); }

inline std::string PText(const std::string& b, size_t offset)
{
    return offset < b.size() ? b.substr(offset + 1, uint8(b[offset])) : std::string();
}

class EngineHost : public ::testing::Test {
protected:
    void SetUp() override
    {
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "." + info->name();
        for (char& c : name)
            if (c == '/')
                c = '_';
        root = fs::temp_directory_path() / ("vdpcore-host-" + std::to_string(getpid()) + "-" + name);
        fs::remove_all(root);
        fs::create_directories(root);
        AlertLog::SetEchoToStderr(false);
        AlertLog::SetQuestionAnswer(1);
        AlertLog::Clear();
    }

    void TearDown() override
    {
        host.Stop();
        AlertLog::Clear();
        std::error_code ec;
        fs::remove_all(root, ec);
    }

    // Starts the host with vdpcore and the named test plug-ins only.
    void Start(std::vector<std::string> testPlugIns = {})
    {
        HostConfig config;
        config.base = root.string();
        config.pluginFolders = {VDP_PLUGIN_DIR, VDP_TEST_PLUGIN_DIR};
        config.onlyPlugIns = {"vdpcore.so"};
        for (std::string& p : testPlugIns)
            config.onlyPlugIns.push_back(p);
        config.virtualClock = true;
        std::string error;
        ASSERT_TRUE(host.Start(config, &error)) << error;
    }

    void Restart()
    {
        host.Stop();
        AlertLog::Clear();
        Start();
    }

    // A symbol of a loaded plug-in, for reaching its state from a test.
    void* Symbol(const char* plugInFile, const char* name)
    {
        for (const LoadedPlugIn& p : host.PlugIns())
            if (fs::path(p.path).filename() == plugInFile)
                return dlsym(p.handle, name);
        return nullptr;
    }

    int16* EngineStatus() { return static_cast<int16*>(Symbol("vdpcore.so", "VXCVEngineStatus")); }

    // An engine function by its (mangled) symbol; a changed signature shows
    // as a symbol not found.
    template <class Fn>
    Fn Engine(const char* symbol)
    {
        Fn fn = reinterpret_cast<Fn>(Symbol("vdpcore.so", symbol));
        EXPECT_NE(fn, nullptr) << symbol;
        return fn;
    }

    // Runs the idle tasks that are due after `ms` more milliseconds.
    void Tick(uint32 ms)
    {
        HostClock::Advance(ms);
        hostsdk::RunDueIdleTasks();
    }

    // With no Config folder beside the plug-ins, the base folder lies in the
    // roaming application-data folder.
    fs::path BaseFolder() const { return root / "Application Data" / "Tarnell"; }
    fs::path PlugInsBaseFolder() const { return root / "Plug-Ins" / "Tarnell"; }
    fs::path PrefsFile() const { return BaseFolder() / "Config" / "Vellanix.prf"; }
    fs::path DefinitionsFile() const { return BaseFolder() / "Vellanix" / "Record Definitions"; }
    fs::path TransTableTemplate() const { return BaseFolder() / "Vellanix" / "TransTable" / "Standard Template.txt"; }

    static std::string Translated(const char* key)
    {
        const char* text = StringTables::Lookup(key);
        return text ? text : key;
    }

    static size_t AlertsOf(AlertKind kind)
    {
        size_t n = 0;
        for (const AlertRecord& a : AlertLog::Records())
            n += a.kind == kind;
        return n;
    }

    fs::path root;
    Host host;
};

}  // namespace engine_host_test
