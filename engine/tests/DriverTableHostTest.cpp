// The output-driver table in the host: the test driver probes and registers
// on its first idle step, and the table as the settings file holds it is read
// back by an independent reader (driver_table.py, Python's struct).
#include <string>
#include <vector>

#include "common/ModuleBus.h"
#include "tests/plugins/TestDriver.h"
#include "tests/support/EngineHostFixture.h"
#include "tests/support/ToolRunner.h"

namespace {

using namespace engine_host_test;

// The constant names repeat the four-character codes as the expected table lines print them, so
// kWzkF pairs with "WzkF" and kWZKh with "WZKh". Case matters: WzkF and WZKf are two different
// drivers.
constexpr uint32 kWzkF = kPDFDriverModuleCode;
constexpr uint32 kWzkD = kOPSDriverModuleCode;
constexpr uint32 kWZKf = kPPMLDriverModuleCode;
constexpr uint32 kWZKh = kVPSDriverModuleCode;

// Passed as a plain function pointer to ModuleRequest::Send, so a test can send to the engine over
// the driver routing codes itself, without the test driver in between.
int32 SendToEngine(uint32 code, int32 reserved, ModuleMessage* message)
{
    return RouteModuleMessage(kDriverRoutingCodes, code, reserved, message);
}

// Both function pointers belong to the testdriver.so of one host run. A test that stops and starts
// the host must look them up again before it calls them.
class DriverTableHost : public EngineHost {
protected:
    void SetUp() override
    {
        // The base set-up comes first, as it creates the empty root folder that Start hands to the
        // host.
        EngineHost::SetUp();
        Start({"testdriver.so"});
        configure = reinterpret_cast<TestDriverConfigureFn>(Symbol("testdriver.so", "TestDriverConfigure"));
        log = reinterpret_cast<TestDriverGetLogFn>(Symbol("testdriver.so", "TestDriverGetLog"));
        ASSERT_TRUE(configure && log) << "testdriver.so is needed";
    }

    // The drivers register on the first tick.
    void Register(const std::vector<TestDriverRegistration>& drivers)
    {
        // The list must be in place before the tick, because the driver sends it on its first idle
        // step.
        configure(drivers.data(), int32(drivers.size()));
        Tick(500);
        // This counts what was sent, not what the table took: the overfull case below sends ten
        // drivers, and the tenth finds no entry.
        ASSERT_EQ(log()->registrationsSent, int32(drivers.size()));
    }

    // The table lines as the independent reader prints them.
    std::string TableInFile()
    {
        const std::string script = std::string(VDP_SOURCE_DIR) + "/engine/tests/driver_table.py";
        std::string out;
        // A failed run marks the test as failed, but the output so far is still returned, so the
        // comparison shows it too.
        EXPECT_EQ(test_support::RunTool({"python3", script, PrefsFile().string()}, &out, true), 0);
        return out;
    }

    TestDriverConfigureFn configure = nullptr;
    TestDriverGetLogFn log = nullptr;
};

// The columns are entry, format, the four numbers of the registration, module code and name. A "-"
// stands where an entry has no code.
std::string Placeholder() { return "0 1000 0 0 1 0 - " + std::string("PostScript driver (not installed)") + "\n"; }

// The table has ten entries, 0 to 9, so FreeEntries(2) gives eight lines. Their names are empty,
// which leaves a space at the end of the line.
std::string FreeEntries(int32 from)
{
    std::string lines;
    for (int32 i = from; i < 10; ++i)
        lines += std::to_string(i) + " 0 0 0 0 0 - \n";
    return lines;
}

}  // namespace

TEST_F(DriverTableHost, TheProbeAnswersVersionFiveTwelve)
{
    // An empty list still runs the tick, and that is when the driver probes.
    Register({});
    EXPECT_EQ(log()->probeStatus, 0);
    EXPECT_EQ(log()->probeVersion[0], 5);
    EXPECT_EQ(log()->probeVersion[1], 12);

    // Without a parameter area the probe is taken and nothing is written.
    ModuleRequest probe(401, kModuleProbeStatusPreset);
    probe.WithoutParams();
    ASSERT_EQ(probe.Send(&SendToEngine, kCorvaneModuleCode), 0);
    EXPECT_EQ(probe.Status(), 0);
}

TEST_F(DriverTableHost, RegistrationsAsTheSettingsFileHoldsThem)
{
    auto filler = [](int32 format, uint32 code) {
        return TestDriverRegistration{format, code, "Filler", 0, 0, 1, 0};
    };
    // With 80 characters, 17 lie beyond the 63 that the table keeps.
    const std::string longName(80, 'n');
    struct Case {
        const char* what;
        std::vector<TestDriverRegistration> drivers;
        std::string table;
    };
    // Drivers fill the table from entry 1, while 11011 replaces the placeholder in entry 0, so a
    // second 11011 overwrites the first. The added 1003 entry repeats the four numbers of the
    // 11005 before it. The second 2001 keeps its format but loses its numbers, code and name.
    std::vector<Case> cases = {
        {"a PDF driver takes entry 1 and leaves the placeholder",
         {{11007, kWzkF, "Vellanix PDF", 7, 2, 1, 3}},
         Placeholder() + "1 11007 7 2 1 3 WzkF Vellanix PDF\n" + FreeEntries(2)},
        {"the optimised-PostScript driver twice takes only entry 0",
         {{11011, kWzkD, "Optimised PS", 0, 0, 1, 0}, {11011, kWzkD, "Optimised PS 2", 0, 0, 1, 0}},
         "0 11011 0 0 1 0 WzkD Optimised PS 2\n" + FreeEntries(1)},
        {"an outside driver 11005 brings the VIPP database entry",
         {{11005, kWZKh, "Outside", 4, 5, 6, 7}},
         Placeholder() + "1 11005 4 5 6 7 WZKh Outside\n2 1003 4 5 6 7 - Xerox VIPP (Database Mode)\n" +
             FreeEntries(3)},
        {"3000 becomes the print-streamer entry, 2001 the VIPP entry, a second 2001 stays 2001",
         {{3000, kWZKf, "S", 1, 2, 3, 4}, {2001, kWZKf, "V", 5, 6, 7, 8}, {2001, kWZKf, "W", 9, 9, 9, 9}},
         Placeholder() + "1 1009 1 2 3 4 - Xeikon PrintStreamer\n2 1003 5 6 7 8 - Xerox VIPP (Database Mode)\n" +
             "3 2001 0 0 0 0 - \n" + FreeEntries(4)},
        {"a name longer than 63 characters is cut",
         {{11001, kWZKf, longName.c_str(), 0, 0, 1, 0}},
         Placeholder() + "1 11001 0 0 1 0 WZKf " + std::string(63, 'n') + "\n" + FreeEntries(2)},
    };

    // Eight fillers take entries 1 to 8, so the ninth driver lands in entry 9, the last one, and a
    // companion entry has no room after it.
    std::vector<TestDriverRegistration> full;
    for (int32 i = 1; i <= 8; ++i)
        full.push_back(filler(11001, kWZKf));
    full.push_back({11005, kWZKh, "Last", 0, 0, 1, 0});
    // Holds entries 0 to 8 only; the two cases that use it append their own line for entry 9.
    std::string fullTable = Placeholder();
    for (int32 i = 1; i <= 8; ++i)
        fullTable += std::to_string(i) + " 11001 0 0 1 0 WZKf Filler\n";
    cases.push_back({"11005 in entry 9 adds no VIPP entry", full, fullTable + "9 11005 0 0 1 0 WZKh Last\n"});
    std::vector<TestDriverRegistration> overfull = full;
    overfull.back() = filler(11001, kWZKf);
    overfull.push_back({11003, kWZKh, "Dropped", 0, 0, 1, 0});
    cases.push_back({"a full table drops the next driver", overfull,
                     fullTable + "9 11001 0 0 1 0 WZKf Filler\n"});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh start per case empties the table of the previous case's drivers and gives the
        // test driver a first idle step again.
        host.Stop();
        Start({"testdriver.so"});
        configure = reinterpret_cast<TestDriverConfigureFn>(Symbol("testdriver.so", "TestDriverConfigure"));
        log = reinterpret_cast<TestDriverGetLogFn>(Symbol("testdriver.so", "TestDriverGetLog"));
        Register(c.drivers);
        // The host is still running here, so the file must already hold the registrations without
        // a shut-down.
        EXPECT_EQ(TableInFile(), c.table);
    }
}

TEST_F(DriverTableHost, RegistrationsDoNotSurviveARestart)
{
    Register({{11007, kWzkF, "Vellanix PDF", 0, 0, 1, 0}});
    host.Stop();
    Start({"testdriver.so"});
    // No tick has run since the restart, so the driver has not registered again and the file shows
    // what start-up itself leaves: entry 1 is free once more.
    EXPECT_EQ(TableInFile(), Placeholder() + FreeEntries(1));
}
