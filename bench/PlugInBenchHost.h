// The host stand-in for benchmarks that run the built plug-ins: a base folder
// of its own (removed at the end), optionally with the "Rows" record
// definitions, only the plug-ins named, on a virtual clock. A host that does
// not start ends the benchmark with its message.
#pragma once

#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

#include "common/ModuleBus.h"
#include "platform/host/Documents.h"
#include "platform/host/Host.h"
#include "platform/sdk/CAlert.h"
#include "platform/sdk/CIdleTask.h"
#include "platform/sdk/HostClock.h"
#include "tests/support/ScriptRequests.h"

namespace benchhost {

// Four fields A to D over a comma-separated file, the first line naming them.
inline constexpr const char* kRowsDefinitions =
    "\"Rows\" recordDefinition;\r\t\"TARNELLDEF\" signature;\r\t\"A\" keyField;\r"
    "\t1:\"A\", 2:\"B\", 3:\"C\", 4:\"D\" fieldName;\r\t0 dataAccessMode;\r\t0 dataType;\r"
    "\t44 fieldDelimiter;\r\t10 recordDelimiter;\r\tTRUE \"\\\"\" textQualifier;\r\r"
    "\t\"A\" extractionRecord;\r\t\t\"A\" field;\r\r\t\"B\" extractionRecord;\r\t\t\"B\" field;\r\r"
    "\t\"C\" extractionRecord;\r\t\t\"C\" field;\r\r\t\"D\" extractionRecord;\r\t\t\"D\" field;\r\r";

using test_support::SendAsScripting;

struct PlugInBenchHost {
    PlugInBenchHost(const std::string& name, const std::vector<std::string>& plugIns, bool rowsDefinitions)
    {
        namespace fs = std::filesystem;
        root = fs::temp_directory_path() / ("vdp-" + name + "-bench-" + std::to_string(getpid()));
        fs::remove_all(root);
        const fs::path definitions = root / "Application Data" / "Tarnell" / "Vellanix" / "Record Definitions";
        fs::create_directories(definitions.parent_path());
        if (rowsDefinitions)
            std::ofstream(definitions, std::ios::binary) << kRowsDefinitions;
        AlertLog::SetEchoToStderr(false);
        HostConfig config;
        config.base = root.string();
        config.pluginFolders = {VDP_PLUGIN_DIR};
        config.onlyPlugIns = plugIns;
        config.virtualClock = true;
        std::string error;
        if (!host.Start(config, &error)) {
            std::fprintf(stderr, "the host does not start: %s\n", error.c_str());
            std::exit(1);
        }
    }
    ~PlugInBenchHost()
    {
        host::CloseAllDocuments();
        host.Stop();
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
    PlugInBenchHost(const PlugInBenchHost&) = delete;
    PlugInBenchHost& operator=(const PlugInBenchHost&) = delete;

    // A function of a loaded plug-in by its symbol; null when missing.
    template <class F>
    F Symbol(const char* file, const char* name) const
    {
        for (const LoadedPlugIn& p : host.PlugIns())
            if (std::filesystem::path(p.path).filename() == file)
                return reinterpret_cast<F>(dlsym(p.handle, name));
        return nullptr;
    }

    static void Tick(uint32 ms)
    {
        HostClock::Advance(ms);
        hostsdk::RunDueIdleTasks();
    }

    // A request as a script sends it; answers the reply's result.
    static int32 Send(int32 code, std::initializer_list<const void*> args, uint32 receiver = kCorvaneModuleCode)
    {
        ModuleRequest request(code);
        int32 k = 0;
        for (const void* a : args)
            request.SetArg(k++, a);
        request.Send(&SendAsScripting, receiver);
        return request.Reply().result;
    }

    Host host;
    std::filesystem::path root;
};

// A benchmark's main: runs what the command line asks for, then stops the
// host it made on first use, before the plug-ins' and the host's statics go.
template <class H>
int RunThenStop(int argc, char** argv, H*& host)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    delete host;
    host = nullptr;
    return 0;
}

}  // namespace benchhost
