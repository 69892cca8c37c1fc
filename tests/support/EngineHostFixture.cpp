// The vdpcore host fixture (see EngineHostFixture.h).
#include "tests/support/EngineHostFixture.h"

namespace engine_host_test {

void EngineHost::Start(const std::vector<std::string>& testPlugIns)
{
    std::vector<std::string> plugIns = {"vdpcore.so"};
    plugIns.insert(plugIns.end(), testPlugIns.begin(), testPlugIns.end());
    ASSERT_TRUE(StartHost(plugIns));
}

// root stays as it is, so files already in the base folder are there for the second run; test
// plug-ins named in an earlier Start are not asked for again.
void EngineHost::Restart()
{
    host.Stop();
    AlertLog::Clear();
    Start();
}

void EngineHost::Tick(uint32 ms)
{
    // The clock moves first, so a task that falls due within these ms counts as due in the pass
    // below.
    HostClock::Advance(ms);
    hostsdk::RunDueIdleTasks();
}

std::string EngineHost::Translated(const char* key)
{
    const char* text = StringTables::Lookup(key);
    return text ? text : key;
}

size_t EngineHost::AlertsOf(AlertKind kind)
{
    size_t n = 0;
    for (const AlertRecord& a : AlertLog::Records())
        n += a.kind == kind;
    return n;
}

}  // namespace engine_host_test
