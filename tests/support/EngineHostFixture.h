// The main merge plug-in (vdpcore) loaded into the host stand-in: a fresh
// base folder per test, the virtual clock, the engine's state and functions
// reached by symbol, and the paths of the engine's files in the base folder.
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

#include "platform/mac/MacMemory.h"
#include "platform/sdk/CIdleTask.h"
#include "platform/sdk/HostClock.h"
#include "platform/sdk/StringTables.h"
#include "tests/support/HostFixture.h"

namespace engine_host_test {

namespace fs = std::filesystem;

constexpr size_t kPrefsSize = 30876;

inline std::string ReadFile(const fs::path& p) { return test_support::ReadFileBytes(p); }

inline void WriteFile(const fs::path& p, const std::string& bytes) { test_support::WriteFileInFolders(p, bytes); }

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

class EngineHost : public test_support::HostFixture {
protected:
    EngineHost() : HostFixture("vdpcore-host") {}

    // Starts the host with vdpcore and the named test plug-ins only.
    void Start(const std::vector<std::string>& testPlugIns = {});
    void Restart();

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
    // The same for a call that names its type and symbol (calls:: in
    // DataSourceHost.h).
    template <class Call>
    typename Call::Fn Engine()
    {
        return Engine<typename Call::Fn>(Call::kSymbol);
    }

    // Runs the idle tasks that are due after `ms` more milliseconds.
    void Tick(uint32 ms);

    // With no Config folder beside the plug-ins, the base folder lies in the
    // roaming application-data folder.
    fs::path BaseFolder() const { return root / "Application Data" / "Tarnell"; }
    fs::path PlugInsBaseFolder() const { return root / "Plug-Ins" / "Tarnell"; }
    fs::path PrefsFile() const { return BaseFolder() / "Config" / "Vellanix.prf"; }
    fs::path DefinitionsFile() const { return BaseFolder() / "Vellanix" / "Record Definitions"; }
    fs::path TransTableTemplate() const { return BaseFolder() / "Vellanix" / "TransTable" / "Standard Template.txt"; }

    static std::string Translated(const char* key);
    static size_t AlertsOf(AlertKind kind);
};

}  // namespace engine_host_test
