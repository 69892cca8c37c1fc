// Host start-up, plug-in symbols and script runs for tests (see HostFixture.h).
#include "tests/support/HostFixture.h"

#include <dlfcn.h>

#include "platform/host/Documents.h"
#include "platform/host/Scripting.h"
#include "platform/mac/MacMemory.h"
#include "platform/sdk/CAlert.h"
#include "platform/sdk/ErrorUtils.h"
#include "platform/sdk/IApplication.h"
#include "platform/sdk/IDocumentList.h"
#include "platform/sdk/IObserver.h"
#include "platform/sdk/ISession.h"
#include "platform/sdk/ISubject.h"

namespace test_support {

std::vector<std::string> BuiltPlugInFolders() { return {VDP_PLUGIN_DIR, VDP_TEST_PLUGIN_DIR}; }

::testing::AssertionResult StartHost(Host& host, const fs::path& base, const std::vector<std::string>& plugIns,
                                     const std::vector<std::string>& folders)
{
    HostConfig config;
    config.base = base.string();
    config.pluginFolders = folders;
    config.onlyPlugIns = plugIns;
    config.virtualClock = true;
    std::string error;
    if (!host.Start(config, &error))
        return ::testing::AssertionFailure() << "the host did not start: " << error;
    // A successful start does not show that each named plug-in loaded, so the names are compared
    // with the file names of those that did. With an empty list there is nothing to compare and
    // the start alone decides.
    for (const std::string& file : plugIns) {
        bool loaded = false;
        for (const LoadedPlugIn& p : host.PlugIns())
            loaded = loaded || fs::path(p.path).filename() == file;
        if (!loaded)
            return ::testing::AssertionFailure() << file << " did not load (is it built?)";
    }
    return ::testing::AssertionSuccess();
}

// Goes through the plug-ins in the host's order and returns the first non-null match. With a file
// name given, others are skipped; with null, a name that two plug-ins export resolves to the
// earlier one.
void* PlugInSymbol(const Host& host, const char* plugInFile, const char* name)
{
    for (const LoadedPlugIn& p : host.PlugIns()) {
        if (plugInFile && fs::path(p.path).filename() != plugInFile)
            continue;
        // dlsym on a handle also searches the libraries that plug-in depends on, so the symbol may
        // come from one of those.
        if (void* symbol = dlsym(p.handle, name))
            return symbol;
    }
    return nullptr;
}

void QuietAlerts()
{
    AlertLog::SetEchoToStderr(false);
    AlertLog::SetQuestionAnswer(1);
    AlertLog::Clear();
}

// The observer is looked up on the session but the subject on the application, since the
// attachment joins the two. A missing session, observer or subject counts as not attached.
bool DocumentListObserverAttached(PMIID sessionIID, PMIID attachIID)
{
    ISession* session = GetExecutionContextSession();
    if (!session)
        return false;
    InterfacePtr<IObserver> observer(session, sessionIID);
    InterfacePtr<IApplication> app(session->QueryApplication());
    InterfacePtr<ISubject> subject(app, IID_ISUBJECT);
    return observer && subject && subject->IsAttached(observer, IID_IDOCUMENTLIST, attachIID);
}

ScriptRun RunScriptFile(const fs::path& script, const std::map<std::string, std::string>& args)
{
    // Captured output does not reach the test's own standard output. GoogleTest allows one capture
    // at a time, so a test must not call this while it is capturing stdout itself.
    ScriptRun r;
    ::testing::internal::CaptureStdout();
    r.ok = host::RunScriptFile(script.string(), args, &r.error);
    r.out = ::testing::internal::GetCapturedStdout();
    return r;
}

void HostFixture::SetUp()
{
    root = FreshTestFolder(fPrefix);
    QuietAlerts();
    ErrorUtils::PMResetGlobalErrorCode();
    // The failure setting is process-wide state, so it is cleared here as well as in TearDown, and
    // a test starts with none pending.
    macmem::FailAllocations(0, 0);
}

void HostFixture::TearDown()
{
    // Cleared first, so that an allocation failure a test injected cannot strike while documents
    // close and the host stops.
    macmem::FailAllocations(0, 0);
    host::CloseAllDocuments();
    host.Stop();
    AlertLog::Clear();
    // Removed last, when the documents are closed and the host that had its base folder here has
    // stopped.
    RemoveFolder(root);
}

::testing::AssertionResult HostFixture::StartHost(const std::vector<std::string>& plugIns,
                                                  const std::vector<std::string>& folders, const fs::path& hostBase)
{
    return test_support::StartHost(host, hostBase.empty() ? root : hostBase, plugIns, folders);
}

::testing::AssertionResult BusStubsHost::FindStubs()
{
    // The null file name makes the search cover all loaded plug-ins, so the stubs are found
    // whatever file holds them.
    setAnswer = PlugInFunction<BusStubsSetAnswerFn>(host, nullptr, "BusStubsSetAnswer");
    lastCall = PlugInFunction<BusStubsLastCallFn>(host, nullptr, "BusStubsLastCall");
    reset = PlugInFunction<BusStubsResetFn>(host, nullptr, "BusStubsReset");
    scriptJournal = PlugInFunction<BusStubsScriptJournalFn>(host, nullptr, "BusStubsScriptJournal");
    commandRuns = PlugInFunction<BusStubsCommandRunsFn>(host, nullptr, "BusStubsCommandRuns");
    // HasStubs covers only setAnswer, lastCall and reset; the other two are tested here so that a
    // successful return means all five can be called. The check must precede reset(), which would
    // otherwise call through a null pointer.
    if (!HasStubs() || !scriptJournal || !commandRuns)
        return ::testing::AssertionFailure() << "the busstubs controls are not loaded";
    reset();
    return ::testing::AssertionSuccess();
}

}   // namespace test_support
