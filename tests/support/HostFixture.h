// Host start-up for tests: the host stand-in started in the test's own
// process with chosen plug-ins, in a fresh base folder, on the virtual
// clock; symbols of the loaded plug-ins; the busstubs receivers' controls;
// scripts run in the same host. Every host fixture of tests/support/ is a
// HostFixture; a test needing none of their documents derives from it itself.
//
// Invariant kept between SetUp and TearDown: root exists and is the test's
// alone, alerts are recorded (not echoed) and cleared at both ends, the
// global error code starts at success, and no allocation is set to fail when
// the test ends. TearDown closes documents before it stops the host, since
// documents hold the plug-ins' objects.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/host/Host.h"
#include "platform/sdk/CAlert.h"
#include "platform/sdk/ErrorUtils.h"
#include "tests/plugins/BusStubs.h"
#include "tests/support/TempFolder.h"

namespace test_support {

// Plug-in folders of the build: the product's and the test plug-ins'.
std::vector<std::string> BuiltPlugInFolders();

// Starts host on the virtual clock with only the named plug-in files from
// the folders (none named: all of them; no folders: no plug-ins), its base
// folder at base. Fails when the host does not start or a named plug-in did
// not load.
::testing::AssertionResult StartHost(Host& host, const fs::path& base, const std::vector<std::string>& plugIns,
                                     const std::vector<std::string>& folders);

// A symbol of a loaded plug-in (plugInFile null: of the first that has it),
// for reaching its state from a test; null when there is none.
void* PlugInSymbol(const Host& host, const char* plugInFile, const char* name);

template <class Fn>
Fn PlugInFunction(const Host& host, const char* plugInFile, const char* name)
{
    return reinterpret_cast<Fn>(PlugInSymbol(host, plugInFile, name));
}

// Alerts recorded, not echoed; questions answer the first button; the log empty.
void QuietAlerts();

// Whether the session's observer under sessionIID is attached to the
// application's document list under attachIID (the document-watch family).
bool DocumentListObserverAttached(PMIID sessionIID, PMIID attachIID);

struct ScriptRun {
    bool ok = false;
    std::string out;     // standard output (print())
    std::string error;   // the engine's message when !ok
};
// Runs a script file in the host of this process, standard output captured.
ScriptRun RunScriptFile(const fs::path& script, const std::map<std::string, std::string>& args = {});

class HostFixture : public ::testing::Test {
protected:
    // prefix names the test's folder (see FreshTestFolder).
    explicit HostFixture(std::string prefix) : fPrefix(std::move(prefix)) {}

    void SetUp() override;
    void TearDown() override;

    // The host with only these plug-ins, its base folder root (or hostBase).
    ::testing::AssertionResult StartHost(const std::vector<std::string>& plugIns,
                                         const std::vector<std::string>& folders = BuiltPlugInFolders(),
                                         const fs::path& hostBase = {});
    void* Symbol(const char* plugInFile, const char* name) const { return PlugInSymbol(host, plugInFile, name); }

    fs::path root;
    Host host;

private:
    std::string fPrefix;
};

// A host with the busstubs test plug-in among its plug-ins, and the stubs'
// controls looked up in it (see tests/plugins/BusStubs.h).
class BusStubsHost : public HostFixture {
protected:
    using HostFixture::HostFixture;

    // Looks the stubs' controls up in the loaded plug-ins and resets them, so
    // that what the other plug-ins sent while they started is not the test's.
    ::testing::AssertionResult FindStubs();
    bool HasStubs() const { return setAnswer && lastCall && reset; }

    void Answer(uint32 module, int32 code, int32 status, int32 result = 0, const char* text = nullptr)
    {
        setAnswer(module, code, BusStubAnswer{status, result, text});
    }
    const BusStubCall& Last(uint32 module) { return *lastCall(module); }
    std::string ScriptJournal() { return scriptJournal(); }

    BusStubsSetAnswerFn setAnswer = nullptr;
    BusStubsLastCallFn lastCall = nullptr;
    BusStubsResetFn reset = nullptr;
    BusStubsScriptJournalFn scriptJournal = nullptr;
    BusStubsCommandRunsFn commandRuns = nullptr;
};

}   // namespace test_support
