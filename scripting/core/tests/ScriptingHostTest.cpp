// The scripting plug-in (scriptlink) in the real host beside the real engine:
// the receiver over the bus with real scripts, the settings file, the command
// interceptor, named objects through save and reopen, and the routing of 1249.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "common/BatchProcessor.h"
#include "common/ModuleBus.h"
#include "platform/host/Documents.h"
#include "platform/host/HostCommands.h"
#include "platform/host/Session.h"
#include "platform/mac/MacMemory.h"
#include "platform/sdk/CmdUtils.h"
#include "platform/sdk/ICommandInterceptor.h"
#include "platform/sdk/ICommandProcessor.h"
#include "platform/sdk/IFontMgr.h"
#include "platform/sdk/ObjectModel.h"
#include "platform/sdk/ITextAttributes.h"
#include "platform/sdk/IWorkspace.h"
#include "platform/sdk/ISession.h"
#include "platform/sdk/LocaleSetting.h"
#include "platform/sdk/UIDRef.h"
#include "scripting/core/ScriptingUtilities.h"
#include "tests/plugins/TestDriver.h"
#include "tests/support/FixtureDocuments.h"
#include "tests/support/HostFixture.h"
#include "tests/support/KeptCopies.h"
#include "tests/support/TempFolder.h"
#include "tests/support/ToolRunner.h"

namespace {

namespace fs = std::filesystem;

// The plug-in's objects on the session workspace.
constexpr PMIID kInterceptorIID = 0x12D805;
// An interface ID, read through IIntData. PluginFamiliesHostTest uses the same number as an
// ImplementationID, which is another kind of ID.
constexpr PMIID kBlockFlagIID = 0x12D806;

// Binds the scripting plug-in's routing codes, which leaves the three-argument function that
// ModuleRequest::Send takes.
int32 Route(uint32 code, int32 reserved, ModuleMessage* m) { return RouteModuleMessage(kScriptlinkRoutingCodes, code, reserved, m); }

// Builds a 256-byte Pascal string: the length in byte 0, the characters behind it, zeros to the
// end. "Logo" becomes 4, 'L', 'o', 'g', 'o', 0 and so on. The text may have at most 255 bytes,
// since the count is one byte and only 255 places follow it.
std::vector<uint8> PStr(const std::string& s)
{
    std::vector<uint8> p(256, 0);
    p[0] = uint8(s.size());
    std::memcpy(p.data() + 1, s.data(), s.size());
    return p;
}

// Each test calls Start itself, so it can first put scripts or a settings file under root and
// choose what is loaded beside scriptlink. After host.Stop() a test may call Start again on the
// same root, which is how the settings test sees a changed file being read.
class ScriptingHost : public test_support::HostFixture {
protected:
    ScriptingHost() : HostFixture("scriptlink-host") {}

    // The ASSERT ends only this helper when the host does not start; the calling test runs on with
    // the failure recorded.
    void Start(const std::vector<std::string>& others = {"vdpcore.so", "slugtags.so"})
    {
        std::vector<std::string> plugIns = {"scriptlink.so"};
        plugIns.insert(plugIns.end(), others.begin(), others.end());
        ASSERT_TRUE(StartHost(plugIns));
    }
    fs::path Prefs() const { return root / "Application Data" / "Tarnell" / "Config" / "ZPX Scripting Support.prf"; }
    fs::path Panel() const { return root / "Scripts" / "Scripts Panel" / "Tarnell"; }
    fs::path Plain() const { return root / "Scripts" / "Tarnell"; }

    // Counts what the log holds since it was last cleared, so a test that starts the host more
    // than once clears AlertLog before each start it measures.
    static size_t Warnings()
    {
        size_t n = 0;
        for (const AlertRecord& a : AlertLog::Records())
            n += a.kind == AlertKind::Warning;
        return n;
    }

    // Request 1201: the status and the joined text.
    int32 Run(const std::string& name, std::string* text = nullptr)
    {
        std::vector<uint8> p = PStr(name);
        char* out = nullptr;
        int32 length = -1;
        ModuleRequest r(1201);
        // Slot 0 points at the name itself, while slots 1 and 2 are addresses of locals that the
        // receiver fills. All three must stay alive until Send returns.
        r.SetArg(0, p.data());
        r.SetArg(1, &out);
        r.SetArg(2, &length);
        // Send's own result tells only that the message was delivered. The outcome of the script
        // is in Status(): a missing script still gives 0 here and 29446 there.
        EXPECT_EQ(r.Send(&Route, kScriptingModuleCode), 0);
        if (text)
            *text = out ? std::string(out, size_t(length)) : std::string();
        // The text of 1201 is released with free, unlike the block of 1227, which needs
        // DisposePtr. With no text, out is still null and free does nothing.
        std::free(out);
        return r.Status();
    }
};

TEST_F(ScriptingHost, TheReceiverRunsScriptsAndKeepsTheScriptValues)
{
    test_support::WriteFileInFolders(Panel() / "values.jsx", "var n = 1; [n, 'a', true];");
    test_support::WriteFileInFolders(Panel() / "none.jsx", "var x = 2; undefined;");
    test_support::WriteFileInFolders(Panel() / "notes.txt", "not a script");
    test_support::WriteFileInFolders(Plain() / "only-plain.jsx", "'plain';");
    test_support::WriteFileInFolders(root / "outside.jsx", "'outside';");
    Start();

    // The value is set before the scripts run and read back after them, so the nine runs in
    // between must leave it alone. Slot 0 takes the address of the pointer, not the text.
    std::string hi = "hi";
    char* text = hi.data();
    int32 length = 2;
    ModuleRequest set(1224);
    set.SetArg(0, &text);
    set.SetArg(1, &length);
    set.Send(&Route, kScriptingModuleCode);
    EXPECT_EQ(set.Status(), 0);

    struct Case {
        std::string name;
        int32 status;
        std::string text;
    };
    // An array comes back with its items joined by carriage returns, and undefined as empty text
    // with status 0. From the plain folder, "../../outside.jsx" leads to root/outside.jsx, which
    // exists, so 29446 there means the name was refused for leaving the folder; the full path to
    // the same file runs. "/no/such/values.jsx" shows that a full path does not fall back to the
    // script of that name in the panel folder. A file that exists but is no script gives 1 instead
    // of 29446.
    const Case cases[] = {
        {"values.jsx", 0, "1\ra\rtrue"},
        {"none.jsx", 0, ""},
        {"only-plain.jsx", 0, "plain"},
        {"missing.jsx", 29446, ""},
        {"notes.txt", 1, ""},
        {"../../outside.jsx", 29446, ""},
        {"sub/../../../outside.jsx", 29446, ""},
        {(root / "outside.jsx").string(), 0, "outside"},
        {"/no/such/values.jsx", 29446, ""},
    };
    for (const Case& c : cases) {
        std::string out;
        EXPECT_EQ(Run(c.name, &out), c.status) << c.name;
        EXPECT_EQ(out, c.text) << c.name;
    }

    Ptr block = nullptr;
    int32 resultLength = 0;
    ModuleRequest get(1227);
    get.SetArg(0, &block);
    get.SetArg(1, &resultLength);
    get.Send(&Route, kScriptingModuleCode);
    EXPECT_EQ(get.Status(), 0);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(std::string(block, size_t(resultLength)), "hi");
    // The block of 1227 is a Mac memory block that belongs to the caller once the request has
    // returned.
    DisposePtr(block);

    ModuleRequest unknown(1999);
    unknown.Send(&Route, kScriptingModuleCode);
    EXPECT_EQ(unknown.Status(), kModuleUnknownRequest);
}

// The panel folder exists but is empty, so the three names must all come from the plain folder,
// and readme.txt must not be counted as a fourth.
TEST_F(ScriptingHost, ScriptNamesComeFromThePanelFolderThenThePlainFolder)
{
    test_support::WriteFileInFolders(Plain() / "a.jsx", "1;");
    test_support::WriteFileInFolders(Plain() / "b.jsx", "1;");
    test_support::WriteFileInFolders(Plain() / "c.jsx", "1;");
    test_support::WriteFileInFolders(Plain() / "readme.txt", "");
    fs::create_directories(Panel());
    Start();
    std::vector<std::string> names;
    // Indexes are zero-based: 0 to 2 name the scripts, 3 is one past the end and -1 lies before
    // the start. The last two answer status 1, recorded as "#1" so that it cannot be taken for a
    // name.
    for (int32 index : {0, 1, 2, 3, -1}) {
        char* name = nullptr;
        int32 length = 0;
        ModuleRequest r(1202);
        r.SetArg(0, &index);
        r.SetArg(1, &name);
        r.SetArg(2, &length);
        r.Send(&Route, kScriptingModuleCode);
        if (r.Status() == 0)
            names.push_back(std::string(name, size_t(length)));
        else
            names.push_back("#" + std::to_string(r.Status()));
        std::free(name);
    }
    // The scripts come in directory order, which the file system does not fix, so only the first
    // three entries are sorted. Sorting all five would move the "#1" entries to the front and lose
    // which index gave them.
    std::sort(names.begin(), names.begin() + 3);
    EXPECT_EQ(names, (std::vector<std::string>{"a.jsx", "b.jsx", "c.jsx", "#1", "#1"}));
}

// The first start, without a settings file, writes the defaults. Each case then changes one thing
// in a copy of those bytes, puts it in place of the file and starts the host again.
TEST_F(ScriptingHost, TheSettingsFileIsAcceptedOnlyWithItsNameAndVersion)
{
    Start();
    const std::string defaults = test_support::ReadFileBytes(Prefs());
    ASSERT_EQ(defaults.size(), 320u);
    // The name is a Pascal string: 0x15 is 21, the length of "ZPX Scripting Support", so the
    // length byte and the name take 22 bytes.
    EXPECT_EQ(defaults.substr(0, 22), std::string("\x15ZPX Scripting Support"));
    EXPECT_EQ(Warnings(), 0u);
    host.Stop();

    struct Case {
        const char* what;
        void (*change)(std::string&);
        int32 locale;
        size_t warnings;
    };
    // Byte 1 is the first letter of the name and byte 32 belongs to the version; byte 49 lies
    // outside both, so changing it leaves the file acceptable. The last two cases have 100 and 400
    // bytes instead of 320, so they are no whole record and only the warning about the kept file
    // appears. On locale 0x0411 the reset warning is hidden, which turns 2 into 1.
    const Case cases[] = {
        // The reset warning of a whole record (which some locales hide), and
        // the one that says where the file is kept.
        {"its own file is kept", [](std::string& b) { b[48 + 1] = 'X'; }, kDefaultHostLocale, 0},
        {"a name differing in case", [](std::string& b) { b[1] = 'z'; }, kDefaultHostLocale, 2},
        {"version 2", [](std::string& b) { b[32] = 2; }, kDefaultHostLocale, 2},
        {"version 2 on a 0x04 locale", [](std::string& b) { b[32] = 2; }, 0x0411, 1},
        {"a short file", [](std::string& b) { b.resize(100); }, kDefaultHostLocale, 1},
        {"padded with zeros", [](std::string& b) { b.append(80, '\0'); }, kDefaultHostLocale, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string bytes = defaults;
        c.change(bytes);
        test_support::WriteFileInFolders(Prefs(), bytes);
        // The log is cleared and the locale set before Start, because the warnings are raised
        // during the start. Setting the locale in each round also keeps 0x0411 from reaching the
        // cases after it.
        AlertLog::Clear();
        MLocaleSetting::SetLocale(c.locale);
        Start();
        EXPECT_EQ(Warnings(), c.warnings);
        const bool taken = c.warnings == 0;
        // An accepted file stays byte for byte as it was, including the changed byte; a refused
        // one is replaced by the defaults.
        EXPECT_EQ(test_support::ReadFileBytes(Prefs()), taken ? bytes : defaults);
        if (!taken)
            test_support::ExpectKeptOnce(Prefs(), bytes);
        // Checked for both outcomes: an accepted file leaves no kept copy, and after
        // ExpectKeptOnce none may be listed either, so no copy is carried into the next case.
        EXPECT_TRUE(test_support::KeptCopies(Prefs()).empty());
        host.Stop();
    }
}

// The interceptor and the block flag are the session workspace's objects
// (0x12D805 and 0x12D806): installed at start-up, the flag clear, and every
// hook of the command processor asks them.
TEST_F(ScriptingHost, TheInterceptorStopsThreeCommandClassesWhileTheFlagIsSet)
{
    // The variable is set around Start only, so a later start in the same process does not see it.
    setenv(kBusStubsWithoutVariable, "WZKS", 1);
    Start({"vdpcore.so", "slugtags.so", "busstubs.so"});
    unsetenv(kBusStubsWithoutVariable);
    // The symbol is a mangled C++ name: 19 is the length of SetCommandBlockFlag and the final s
    // its int16 parameter. Renaming the function or changing the parameter needs a new string
    // here. The return type is not part of the symbol, so the type given to PlugInFunction must be
    // kept right by hand.
    auto setFlag = test_support::PlugInFunction<int32 (*)(int16)>(host, "scriptlink.so", "_Z19SetCommandBlockFlags");
    auto runs = test_support::PlugInFunction<BusStubsCommandRunsFn>(host, "busstubs.so", "BusStubsCommandRuns");
    ASSERT_TRUE(setFlag && runs);
    InterfacePtr<ICommandProcessor> processor(GetExecutionContextSession(), IID_ICOMMANDPROCESSOR);
    InterfacePtr<IWorkspace> workspace(GetExecutionContextSession()->QueryWorkspace());
    ASSERT_TRUE(processor && workspace);
    InterfacePtr<ICommandInterceptor> interceptor(workspace, kInterceptorIID);
    InterfacePtr<IIntData> flag(workspace, kBlockFlagIID);
    ASSERT_TRUE(interceptor && flag);
    EXPECT_TRUE(processor->IsInterceptorInstalled(interceptor));
    EXPECT_EQ(flag->GetInt(), 0) << "a process starts with commands allowed";

    // The stubs' classes: the three, a neighbour of each, and one far off.
    const std::set<uint32> blocked = {354, 44813, 132625};
    // The flag is set first and cleared second, which also shows that clearing it lets the three
    // classes run again.
    for (int16 value : {int16(1), int16(0)}) {
        EXPECT_EQ(setFlag(value), 0);
        EXPECT_EQ(flag->GetInt(), value);
        for (uint32 cls : kBusStubsCountedCommands) {
            const bool stopped = value != 0 && blocked.count(cls) != 0;
            // The stub's count goes on over both rounds, so only the difference is compared. Class
            // 354 adds 0 while the flag is 1 and 1 when it is 0; a class outside the set adds 1
            // each time.
            const int32 before = runs(cls);
            InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(ClassID(cls)));
            ASSERT_TRUE(cmd) << cls;
            EXPECT_EQ(CmdUtils::ProcessCommand(cmd) == kCancel, stopped) << cls << " flag " << value;
            EXPECT_EQ(runs(cls) - before, stopped ? 0 : 1) << cls << " flag " << value;
            // A stopped command may leave an error code behind; it is reset so that the next
            // command is judged on its own.
            ErrorUtils::PMSetGlobalErrorCode(kSuccess);
        }
    }
    // Scheduled commands are asked too.
    setFlag(1);
    EXPECT_EQ(CmdUtils::ScheduleCommand(InterfacePtr<ICommand>(CmdUtils::CreateCommand(ClassID(132625)))), kCancel);
    ErrorUtils::PMSetGlobalErrorCode(kSuccess);
    setFlag(0);
}

// Without a session nothing holds the flag: the call still answers 0. A
// session made afterwards has a new workspace whose interceptor nobody
// installed, so its shut-down has nothing to remove.
TEST_F(ScriptingHost, TheBlockFlagAnswersZeroWithoutItsHolder)
{
    setenv(kBusStubsWithoutVariable, "WZKS", 1);
    Start({"busstubs.so"});
    unsetenv(kBusStubsWithoutVariable);
    auto setFlag = test_support::PlugInFunction<int32 (*)(int16)>(host, "scriptlink.so", "_Z19SetCommandBlockFlags");
    auto runs = test_support::PlugInFunction<BusStubsCommandRunsFn>(host, "busstubs.so", "BusStubsCommandRuns");
    ASSERT_TRUE(setFlag && runs);
    // The function pointers were fetched before this and stay usable, since the session goes but
    // the plug-in remains loaded.
    host::ReleaseSession();
    ASSERT_EQ(GetExecutionContextSession(), nullptr);
    EXPECT_EQ(setFlag(1), 0);
    ASSERT_TRUE(host::CreateSession());

    InterfacePtr<IWorkspace> workspace(GetExecutionContextSession()->QueryWorkspace());
    InterfacePtr<ICommandInterceptor> interceptor(workspace, kInterceptorIID);
    InterfacePtr<ICommandProcessor> processor(GetExecutionContextSession(), IID_ICOMMANDPROCESSOR);
    ASSERT_TRUE(interceptor && processor);
    EXPECT_FALSE(processor->IsInterceptorInstalled(interceptor));
    // The earlier setFlag(1) was stored nowhere: the new workspace starts with 0. Command 354, one
    // of the three that can be stopped, therefore runs.
    EXPECT_EQ(InterfacePtr<IIntData>(workspace, kBlockFlagIID)->GetInt(), 0);
    EXPECT_EQ(CmdUtils::ProcessCommand(InterfacePtr<ICommand>(CmdUtils::CreateCommand(ClassID(354)))), kSuccess);
    EXPECT_EQ(runs(354), 1);
    // These pointers hold objects of the session. They are emptied before Stop, as their
    // destructors would otherwise release those objects after the host has shut down.
    interceptor = InterfacePtr<ICommandInterceptor>();
    workspace = InterfacePtr<IWorkspace>();
    processor = InterfacePtr<ICommandProcessor>();
    host.Stop();
}

TEST_F(ScriptingHost, Request1249GoesToTheOptimisedPostScriptDriverWhenItIsLoaded)
{
    Start({"vdpcore.so", "slugtags.so", "testdriver.so"});
    auto send = test_support::PlugInFunction<int16 (*)(ConstStringPtr, int32, uint8, uint8, ConstStringPtr, ConstStringPtr,
                                                       const char*, uint8, int32, int32)>(
        host, "scriptlink.so", "_Z23SendSetOptPSPrintParamsPKhihhS0_S0_PKchii");
    ASSERT_NE(send, nullptr);
    auto journal = test_support::PlugInFunction<TestDriverJournalFn>(host, "testdriver.so", "TestDriverJournal");
    auto reset = test_support::PlugInFunction<TestDriverResetFn>(host, "testdriver.so", "TestDriverReset");
    // Empties the journal, so the entry found below can only come from this send.
    reset();
    std::vector<uint8> p = PStr("printer");
    send(p.data(), 1, 0, 0, p.data(), p.data(), "", 0, 0, 0);
    EXPECT_NE(std::string(journal()).find("1249 WzkD"), std::string::npos) << journal();
    host.Stop();

    Start({"vdpcore.so", "slugtags.so", "pdfwriter.so"});
    // The sender is looked up again because the host was stopped and started in between; the
    // address from the first start must not be used any more.
    send = test_support::PlugInFunction<decltype(send)>(host, "scriptlink.so",
                                                        "_Z23SendSetOptPSPrintParamsPKhihhS0_S0_PKchii");
    // The PDF driver takes 1249 (a status other than 0 would answer -1708).
    EXPECT_NE(send(p.data(), 1, 0, 0, p.data(), p.data(), "", 0, 0, 0), kModuleNoAnswer);
}

// The scripting plug-in carries its own batch processor beside the engine's:
// without a responder it moves on when the host's open and close return, and
// its batch leaves the engine's processor as it was.
TEST_F(ScriptingHost, ItsOwnBatchProcessorRunsAFileWithoutAResponder)
{
    Start();
    // The document is saved and closed first, so the batch has to open the file itself.
    UIDRef doc;
    ASSERT_EQ(host::NewDocument(&doc), kSuccess);
    const IDFile file((root / "one.vdoc").string());
    ASSERT_EQ(host::SaveDocumentAs(doc, file), kSuccess);
    ASSERT_EQ(host::CloseDocument(doc), kSuccess);

    // Writes its results through pointers into the test's locals, so the test never has to touch
    // the callback after handing it to Start. With a single item, opened becomes true only if the
    // document is open and the item is reported as the last.
    struct Counting : IBatchItemCallback {
        int32* calls;
        bool* opened;
        explicit Counting(int32* c, bool* o) : calls(c), opened(o) {}
        int32 ProcessItem(const IDFile&, IDataBase* db, UID document, bool16 isLast, int16*) override
        {
            ++*calls;
            *opened = db && document != kInvalidUID && isLast;
            return 0;
        }
    };
    ISession* session = GetExecutionContextSession();
    // Both processors are asked for on the same session and differ only in their interface ID:
    // 0x12D807 is the plug-in's own, 0x1B9D02 the engine's.
    InterfacePtr<IBatchProcessor> own(static_cast<IBatchProcessor*>(session->QueryInterface(0x12D807)));
    InterfacePtr<IBatchProcessor> engine(static_cast<IBatchProcessor*>(session->QueryInterface(0x1B9D02)));
    ASSERT_TRUE(own && engine);
    int32 calls = 0;
    bool opened = false;
    own->AddItem(0, file);
    ASSERT_EQ(own->Start(0, 0, 1, new Counting(&calls, &opened)), 0);
    int16 running = 1;
    // At most 20 steps, so a machine that never finishes fails the check on running instead of
    // hanging the test.
    for (int k = 0; k < 20 && running; ++k)
        own->Step(0, &running);
    EXPECT_EQ(running, 0);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(opened);
    EXPECT_TRUE(host::OpenDocuments().empty()) << "the batch closed its document";
    own->Stop(0, 1, nullptr);
    // Starts at -1 so that the 0 expected below must have been written by the engine's processor.
    int32 count = -1;
    engine->GetItemCount(0, &count);
    EXPECT_EQ(count, 0) << "the engine's list is its own";
}

class NamedObjectsHost : public ScriptingHost, public test_support::LayoutDocument {
protected:
    using FindFn = int16 (*)(IDataBase*, UID, ConstStringPtr, int32, UIDRef*);

    // Names go in through request 1259 on the bus, while Find calls the exported function
    // directly. An empty name removes the record.
    void Name(UID item, const std::string& name)
    {
        UIDRef ref(db, item);
        std::vector<uint8> p = PStr(name);
        ModuleRequest r(1259);
        r.SetArg(0, &ref);
        r.SetArg(1, p.data());
        r.Send(&Route, kScriptingModuleCode);
        EXPECT_EQ(r.Status(), 0);
    }
    UID Find(const std::string& name, int32 page)
    {
        auto find = test_support::PlugInFunction<FindFn>(host, "scriptlink.so", "_Z17FindNamedPageItemP9IDataBasejPKhiP6UIDRef");
        EXPECT_NE(find, nullptr);
        std::vector<uint8> p = PStr(name);
        UIDRef found;
        // A missing function, a status other than 0 and a name not found all end as kInvalidUID.
        // The check on find is needed because EXPECT_NE does not stop the helper.
        return find && find(db, doc.uid, p.data(), page, &found) == 0 ? found.uid : kInvalidUID;
    }
};

TEST_F(NamedObjectsHost, NamesAreFoundWithoutCaseOnTheirPageOnlyAndSurviveSaveAndReopen)
{
    Start();
    ASSERT_TRUE(NewLayoutDocument());
    // The first argument counts pages from 0, whereas Find counts from 1: this frame is found on
    // page 2. The next one lies at x -400 to -300, left of the page, so it belongs to no page.
    const UID second = NewFrame(1, PMRect(0, 0, 72, 72));
    const UID board = NewFrame(0, PMRect(-400, 0, -300, 100));
    Name(frame, "Logo");
    Name(second, "Other");
    Name(board, "Board");

    const fs::path file = root / "named.json";
    ASSERT_EQ(host::SaveDocumentAs(doc, IDFile(file.string())), kSuccess);
    ASSERT_EQ(host::CloseDocument(doc), kSuccess);
    ASSERT_EQ(host::OpenDocument(IDFile(file.string()), &doc), kSuccess);
    // Reopening gives the document a new database, so db must be taken again before Name or Find
    // is used. The UIDs in frame and second are compared as they were, which relies on saving
    // keeping them.
    db = doc.db;

    struct Case {
        const char* name;
        int32 page;
        UID want;
    };
    // Case is ignored but a trailing space counts. Page 0 finds the logo on page 1, yet not the
    // frame beside the page.
    const Case cases[] = {
        {"LOGO", 1, frame}, {"logo", 0, frame}, {"Logo ", 1, kInvalidUID}, {"Logo", 2, kInvalidUID},
        {"other", 2, second}, {"Board", 0, kInvalidUID}, {"Board", 1, kInvalidUID}, {"", 1, kInvalidUID},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Find(c.name, c.page), c.want) << c.name << " on " << c.page;

    // An empty name removes the record: reading answers -6045 then.
    Name(frame, "");
    UIDRef ref(db, frame);
    Str255 name;
    ModuleRequest r(1236);
    r.SetArg(0, &ref);
    r.SetArg(1, name);
    r.Send(&Route, kScriptingModuleCode);
    EXPECT_EQ(r.Status(), -6045);
}

// The three ways of removing a folder: whole, its own files only, its files
// and sub-folders. A link to a folder outside goes as a file: what it
// points to stays.
TEST_F(ScriptingHost, FolderRemovalKeepsWhatItsModeKeeps)
{
    Start({});
    using RemoveFn = int16 (*)(const IDFile&, int16, int16);
    auto remove = test_support::PlugInFunction<RemoveFn>(host, "scriptlink.so", "_Z16RemoveFolderTreeRK6IDFiless");
    ASSERT_NE(remove, nullptr);
    struct Case {
        int16 wholeTree, recurse;
        std::set<std::string> left;   // below the folder; "." the folder itself
    };
    // A whole tree leaves nothing. Without recurse, a.txt and the link go while sub stays with its
    // file; with recurse, sub goes too and only the empty folder is left.
    const Case cases[] = {
        {1, 0, {}},
        {0, 0, {".", "sub", "sub/b.txt"}},
        {0, 1, {"."}},
    };
    const fs::path outside = root / "outside";
    test_support::WriteFileInFolders(outside / "kept.txt", "kept");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.wholeTree) + " " + std::to_string(c.recurse));
        const fs::path folder = root / "tree";
        test_support::WriteFileInFolders(folder / "a.txt", "a");
        test_support::WriteFileInFolders(folder / "sub" / "b.txt", "b");
        fs::create_directory_symlink(outside, folder / "link");
        EXPECT_EQ(remove(IDFile(folder.string()), c.wholeTree, c.recurse), 0);
        std::set<std::string> left;
        if (fs::exists(folder)) {
            left.insert(".");
            // The iterator does not follow links to folders by default, so a link left behind
            // would show up as "link" alone, without kept.txt.
            for (const auto& e : fs::recursive_directory_iterator(folder))
                left.insert(fs::relative(e.path(), folder).string());
        }
        EXPECT_EQ(left, c.left);
        EXPECT_TRUE(fs::exists(outside / "kept.txt"));
        fs::remove_all(folder);
    }
    // 59386 is too large for an int16 and is held as -6150 (59386 - 65536), the value the function
    // returns.
    EXPECT_EQ(remove(IDFile((root / "none").string()), 0, 1), int16(kRemoveFolderFailed)) << "no such folder";
}

// The document's fonts as the scripting plug-in collects them from the
// used-font list: a PostScript or Windows family that is not installed is in
// use through the metric-compatible family fontconfig binds to it (the one
// `fc-match` answers), and only a family with no such binding is missing.
TEST_F(ScriptingHost, DocumentFontsFindTheMetricCompatibleFamilies)
{
    Start({});
    using CollectFn = int32 (*)(const UIDRef*, std::vector<DocumentFontEntry>*);
    auto collect = test_support::PlugInFunction<CollectFn>(
        host, "scriptlink.so", "_Z20CollectDocumentFontsPK6UIDRefPSt6vectorI17DocumentFontEntrySaIS3_EE");
    ASSERT_NE(collect, nullptr);
    // The compatible set lists each family that may be bound on some machine; which one it is
    // depends on the fonts installed, so fc-match is asked below.
    struct Case {
        const char* family;
        std::set<std::string> compatible;   // empty: missing
    };
    const Case cases[] = {
        {"Helvetica", {"Nimbus Sans", "TeX Gyre Heros", "Liberation Sans", "Arimo"}},
        {"Arial", {"Liberation Sans", "Arimo"}},
        {"Times", {"Nimbus Roman", "TeX Gyre Termes", "Liberation Serif", "Tinos"}},
        {"Courier", {"Nimbus Mono PS", "TeX Gyre Cursor", "Liberation Mono", "Cousine"}},
        {"No Such Family", {}},
    };
    // Five families of four characters make 20 characters: Helvetica covers 0 to 3, Arial 4 to 7,
    // and so on up to 16 to 19.
    std::u16string text;
    for (size_t i = 0; i < std::size(cases); ++i)
        text += u"abc ";   // four characters in each family
    UIDRef doc;
    ASSERT_EQ(host::NewDocument(&doc), kSuccess);
    const UID frame = host::CreateTextFrame(doc, host::PageUID(doc, 0), PMRect(0, 0, 300, 100), text);
    const UIDRef story(doc.db, host::StoryOfFrame(UIDRef(doc.db, frame)));
    InterfacePtr<IDocFontMgr> families(doc.db, doc.uid, IID_IDOCFONTMGR);
    ASSERT_TRUE(families);
    ICommandSequence* seq = CmdUtils::BeginCommandSequence();
    for (const Case& c : cases)
        ASSERT_EQ(families->AddFontFamily(PMString(c.family)), kSuccess);
    ASSERT_EQ(CmdUtils::EndCommandSequence(seq), kSuccess);
    int32 at = 0;
    for (const Case& c : cases) {
        AttributeBossList list;
        InterfacePtr<ITextAttrUID> family(
            static_cast<ITextAttrUID*>(hostsdk::CreateObject(kTextAttrFontFamilyBoss, IID_ITEXTATTRUID)));
        // The attribute holds the UID of a family in this document, so the families had to be
        // added above before one can be looked up.
        family->SetUIDData(families->GetFontFamilyUID(PMString(c.family)));
        list.ApplyAttribute(family);
        ASSERT_EQ(host::cmds::ApplyTextAttributes(story, at, 4, list), kSuccess);
        at += 4;
    }

    std::vector<DocumentFontEntry> fonts;
    ASSERT_EQ(collect(&doc, &fonts), 0);
    // Families bound to the same font share one entry: Helvetica and Arial may both be in use as
    // Liberation Sans.
    std::map<std::string, int32> used;   // the font entries (kind 0) by name: their state
    for (const DocumentFontEntry& f : fonts)
        if (f.kind == 0)
            used[f.name.GetUTF8String()] = f.state;
    for (const Case& c : cases) {
        std::string matched;
        ASSERT_EQ(test_support::RunTool({"fc-match", "-f", "%{family[0]}", c.family}, &matched), 0);
        if (c.compatible.empty()) {
            EXPECT_EQ(used.count(c.family), 1u) << c.family;
            EXPECT_EQ(used[c.family], -1) << c.family << " is missing";
            // fc-match names some font for any request, so its answer for an unknown family is a
            // mere fallback and must not be listed as used.
            EXPECT_EQ(used.count(matched), 0u) << "the fallback " << matched << " is no font of the document";
            continue;
        }
        ASSERT_EQ(c.compatible.count(matched), 1u) << "fc-match " << c.family << ": " << matched;
        // The count has to be checked before the state: used[matched] adds an absent name with
        // state 0, which would look like a font in use.
        EXPECT_EQ(used.count(matched), 1u) << c.family << " in use as " << matched;
        EXPECT_EQ(used[matched], 0) << c.family;
        EXPECT_EQ(used.count(c.family), 0u) << c.family << " is not missing";
    }
    // The family names the document keeps are found too.
    for (const DocumentFontEntry& f : fonts) {
        if (f.kind == 1) {
            // The kept names are the requested ones, so Helvetica has state 0 under its own name
            // here although the used font is listed under the compatible one.
            EXPECT_EQ(f.state, f.name.GetUTF8String() == "No Such Family" ? -1 : 0) << f.name.GetUTF8String();
        }
    }
    host::CloseDocument(doc);
}

}  // namespace
