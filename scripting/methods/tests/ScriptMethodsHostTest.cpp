// The scripting plug-in's session methods called from scripts in the real
// host: EchoTestValues and its walk of the script list, the handler pattern
// (missing and mistyped parameters, a worker answering -1, the engine not
// loaded, an unknown method ID), the resolution of document parameters, the
// engine's own checks of a merge session, the price-mode requests as a
// recording receiver takes them, a whole PDF print session through the
// test driver, the sample job (samples/demo.jsx) with the real PDF driver,
// and an overset frame as a merge and a PDF print session log it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/host/Documents.h"
#include "platform/sdk/CIdleTask.h"
#include "platform/sdk/CScriptProvider.h"
#include "platform/sdk/FileUtils.h"
#include "platform/sdk/HostClock.h"
#include "platform/sdk/ISession.h"
#include "platform/sdk/IUIDData.h"
#include "platform/sdk/IWorkspace.h"
#include "platform/sdk/InterfacePtr.h"
#include "platform/sdk/ObjectModel.h"
#include "tests/plugins/RequestRecorder.h"
#include "tests/plugins/TestDriver.h"
#include "tests/support/HostFixture.h"
#include "tests/support/TempFolder.h"
#include "tests/support/ToolRunner.h"

namespace {

namespace fs = std::filesystem;

// Object class of the provider that TheHandlerPattern test creates for itself, so that it can call
// HandleMethod without a script in between.
constexpr ClassID kScriptProviderBoss = 0x12D806;
// Under this ID the session's workspace keeps the remembered document, the one a method falls back
// on when its document parameter resolves to nothing.
constexpr PMIID kCurrentDocumentIID = 0x12D804;
// Tests read from here and write only under root: scripts, data and outputs go to copies, so a run
// leaves the source tree's samples as they were.
const fs::path kSampleFolder = fs::path(VDP_SOURCE_DIR) / "samples" / "merge";

// The leading comma lets the result follow a first element: "[-1708" + Zeros(31) + "]" is a list
// of 32 numbers, the length of a session status.
std::string Zeros(int n)
{
    std::string s;
    for (int i = 0; i < n; ++i)
        s += ",0";
    return s;
}

// Binary mode keeps line ends as they are, so a copied sample is the same byte for byte. A file
// that cannot be opened gives an empty string, not an error.
std::string ReadText(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Shared ground of the tests below. A test calls Start once, after it has put in place any file
// the engine reads at start-up, then runs scripts through Run or Outcome; host time passes only
// when the test calls Tick.
class ScriptMethodsHost : public test_support::HostFixture {
protected:
    ScriptMethodsHost() : HostFixture("scriptlink-methods") {}

    // Documents are closed while the host is still up. The variable is taken out of the
    // environment because it belongs to the process: the next test would otherwise start with this
    // one's codes.
    void TearDown() override
    {
        host::CloseAllDocuments();
        HostFixture::TearDown();
        unsetenv("VDP_RECORDER_CODES");
    }

    // The host with scriptlink and the others; the recorder, when named,
    // stands in for the codes given.
    void Start(const std::vector<std::string>& others, const char* recorderCodes = nullptr)
    {
        // Set before StartHost, so the codes are already there when the recorder is loaded. A test
        // that passes codes must also name requestrecorder.so in others, or the lookups below have
        // no library to search.
        if (recorderCodes)
            setenv("VDP_RECORDER_CODES", recorderCodes, 1);
        std::vector<std::string> plugIns = {"scriptlink.so"};
        plugIns.insert(plugIns.end(), others.begin(), others.end());
        // ASSERT_TRUE returns from the function it stands in, which is why Start gives back
        // nothing and reports a failed start through the test's own state.
        ASSERT_TRUE(StartHost(plugIns));
        // The recorder's functions are looked up by name in the loaded library, so this can come
        // only after StartHost.
        if (recorderCodes) {
            recorderReset = reinterpret_cast<RecorderResetFn>(Symbol("requestrecorder.so", "RecorderReset"));
            recorderResult = reinterpret_cast<RecorderSetResultFn>(Symbol("requestrecorder.so", "RecorderSetResult"));
            recorderScripts =
                reinterpret_cast<RecorderSetScriptCountFn>(Symbol("requestrecorder.so", "RecorderSetScriptCount"));
            recorderJournal = reinterpret_cast<RecorderJournalFn>(Symbol("requestrecorder.so", "RecorderJournal"));
            ASSERT_TRUE(recorderReset && recorderResult && recorderScripts && recorderJournal);
            // Start-up itself may send requests with the recorded codes; the test begins with a
            // journal free of them.
            recorderReset();
        }
    }

    // Runs the source as a script file (its line 2).
    test_support::ScriptRun Run(const std::string& source)
    {
        // One file name serves the whole test and is written anew for each run, so nothing of an
        // earlier case's source is left.
        const fs::path script = root / "case.jsx";
        test_support::WriteFileInFolders(script, "// case\n" + source + "\n");
        return test_support::RunScriptFile(script);
    }

    // The printed output, or the error when the script failed.
    std::string Outcome(const std::string& source)
    {
        const test_support::ScriptRun r = Run(source);
        if (r.ok)
            return r.out;
        // Drops the script's path, which changes with the temporary folder. From "...case.jsx:2:
        // Error: X" the four characters ":2: " and what precedes them go, leaving "error: Error:
        // X". Without that mark the error is kept whole.
        const size_t at = r.error.find(":2: ");
        return "error: " + (at == std::string::npos ? r.error : r.error.substr(at + 4));
    }

    // Moves the host's clock by hand, so no real time is waited for. It goes in steps of 50 ms,
    // rounded up: Tick(500) runs the due tasks ten times, Tick(120) three times.
    static void Tick(uint32 ms)
    {
        for (uint32 t = 0; t < ms; t += 50) {
            // The clock moves first, so a task that falls due in this step runs in it. Small steps
            // let a task that sets itself a new time run again within one Tick.
            HostClock::Advance(50);
            hostsdk::RunDueIdleTasks();
        }
    }

    // Asks the workspace again on each call, so a test sees the value as it is now, after a script
    // or a closed document has changed it.
    static InterfacePtr<IUIDData> CurrentDocument()
    {
        InterfacePtr<IWorkspace> workspace(GetExecutionContextSession()->QueryWorkspace());
        return InterfacePtr<IUIDData>(workspace.get(), kCurrentDocumentIID);
    }

    // Saves a new document and leaves it open. The checks are EXPECT and not ASSERT because ASSERT
    // cannot be used in a function that returns a value.
    UIDRef SavedDocument(const fs::path& path)
    {
        UIDRef document;
        EXPECT_EQ(host::NewDocument(&document), kSuccess);
        // The folder is made before the save, as the first document of a test is the one that
        // brings it into being.
        fs::create_directories(path.parent_path());
        EXPECT_EQ(host::SaveDocumentAs(document, IDFile(path.string())), kSuccess);
        return document;
    }

    // The sample merge in a folder of the test's and its definitions where
    // the engine reads them at start-up.
    fs::path CopySample()
    {
        // Must run before Start: the definitions are of use only if they are there when the engine
        // starts. Subfolders of the sample are not copied, just the files directly in it.
        const fs::path folder = root / "sample";
        for (const auto& e : fs::directory_iterator(kSampleFolder))
            if (e.is_regular_file())
                test_support::WriteFileInFolders(folder / e.path().filename(), ReadText(e.path()));
        // Tests that need the other set of definitions write engine-definitions.txt over this file
        // afterwards, still before Start.
        test_support::WriteFileInFolders(root / "Application Data" / "Tarnell" / "Vellanix" / "Record Definitions",
                                         ReadText(kSampleFolder / "catalog-definitions.txt"));
        return folder;
    }

    // These stay null unless Start was given codes, so a test without the recorder must not call
    // them.
    RecorderResetFn recorderReset = nullptr;
    RecorderSetResultFn recorderResult = nullptr;
    RecorderSetScriptCountFn recorderScripts = nullptr;
    RecorderJournalFn recorderJournal = nullptr;
};

// One script with what it should print. Cases of a test share one host and run in the order
// written, so an earlier case can leave state for a later one.
struct Case {
    const char* what;
    std::string source;
    std::string outcome;   // what the script prints, or "error: ..." (a prefix of the error)
    // Compared in full where a test reads the journal: one line per request, with its number, the
    // receiver's code and the values. Left empty, it says that no request may have reached the
    // recorder.
    std::string journal = "";   // what the recorder took
};

// An expected error need only be the start of the real one, so a case can leave out the trailing
// error number. Printed output must match exactly, down to the final line break; an empty
// expectation means the script printed nothing.
void ExpectOutcome(const std::string& got, const std::string& expected)
{
    if (expected.rfind("error: ", 0) == 0)
        EXPECT_EQ(got.substr(0, expected.size()), expected) << got;
    else
        EXPECT_EQ(got, expected);
}

TEST_F(ScriptMethodsHost, EchoTestValuesAnswersWhatItWasGivenThenWalksTheScriptList)
{
    Start({"requestrecorder.so"}, "WZKS");
    // With the count set to 2 the walk asks for scripts 0, 1 and then 2, one past the last, so
    // three requests are expected and not two.
    const std::string walk = "1202 WZKS 0\n1202 WZKS 1\n1202 WZKS 2\n";
    // The values come back as given, so 1 passed for the boolean stays 1 and does not turn into
    // true. In the two failing cases the journal is empty: the parameters are read before the walk
    // starts, and a bad one stops the method with nothing sent.
    const Case cases[] = {
        {"positional", "print(JSON.stringify(app.EchoTestValues(true, 7, 'abc')));", "[true,7,\"abc\"]\n", walk},
        {"named", "print(JSON.stringify(app.EchoTestValues({Stst: '', Itst: -3, Btst: false})));",
         "[false,-3,\"\"]\n", walk},
        {"an int32 read as a bool", "print(JSON.stringify(app.EchoTestValues(1, 7, 'abc')));", "[1,7,\"abc\"]\n",
         walk},
        {"Itst missing", "app.EchoTestValues({Btst: true, Stst: 'abc'});",
         "error: Error: EchoTestValues: a parameter is missing (error 23553)"},
        {"Stst no text", "app.EchoTestValues(true, 7, 8);",
         "error: Error: EchoTestValues: a value has the wrong type (error 23554)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        recorderReset();
        // Set after the reset and for each case, so the count holds even if the reset takes it
        // back.
        recorderScripts(2);
        ExpectOutcome(Outcome(c.source), c.outcome);
        EXPECT_EQ(recorderJournal(), c.journal);
    }
}

// A request of the pattern as the host hands it to the provider.
class Request final : public IScriptRequestData {
public:
    // False here and in the next method: the request is a method call, neither the reading nor the
    // writing of a property.
    bool IsPropertyGet() const override { return false; }
    bool IsPropertyPut() const override { return false; }
    // Looks the ID up among the values the test filled in; the first match wins. The
    // missing-parameter error is also how the provider learns that an optional parameter was not
    // given, so it need not end the call.
    ErrorCode ExtractRequestData(ScriptID id, ScriptData& data) const override
    {
        for (const auto& [key, value] : values)
            if (key == id) {
                data = value;
                return kSuccess;
            }
        return kScriptParameterMissingError;
    }
    // The two Append methods add to the list, SetReturnData replaces it. A provider may answer by
    // any of them and the test finds the result in returns.
    ErrorCode AppendReturnData(IScript*, ScriptID id, const ScriptData& data) override
    {
        returns.emplace_back(id, data);
        return kSuccess;
    }
    ErrorCode AppendReturnData(IScript*, const ScriptReturnData& data) override
    {
        returns.push_back(data);
        return kSuccess;
    }
    ErrorCode SetReturnData(IScript*, const ScriptReturnList& list) override
    {
        returns = list;
        return kSuccess;
    }
    // A reference into this object, so it holds only as long as the request does.
    const ScriptReturnList& GetReturnData(IScript*) const override { return returns; }
    // Error texts are dropped: the test that uses this class looks at the returned code and the
    // return list.
    void SetErrorString(const PMString&) override {}
    PMString GetErrorString() const override { return PMString(); }

    std::vector<std::pair<ScriptID, ScriptData>> values;
    ScriptReturnList returns;
};

TEST_F(ScriptMethodsHost, TheHandlerPatternEndsEarlyOrHandsBackTheStatus)
{
    Start({"requestrecorder.so"}, "WzkL");   // no engine: 'WzkM' has no receiver
    recorderResult(560, -1);
    // Three ways a call can end. A missing or mistyped parameter raises a script error before
    // anything is sent, hence the empty journals. An answer of -1 from the receiver is raised as
    // an error after the request went out. With no receiver, -1708 is no script error but the
    // first value of the usual list, the outputs behind it staying at 0.
    const Case cases[] = {
        {"a required parameter missing", "app.SetTarifexDataFile();",
         "error: Error: SetTarifexDataFile: a parameter is missing (error 23553)"},
        {"a wrongly typed optional parameter", "app.SetTarifexPageRange({StPg: 'one', EdPg: 2});",
         "error: Error: SetTarifexPageRange: a value has the wrong type (error 23554)"},
        {"the worker answers -1", "app.SetTarifexPageRange(1, 2);",
         "error: Error: SetTarifexPageRange failed with error -1", "560 WZKS 1 2\n"},
        {"the engine not loaded", "print(JSON.stringify(app.GetMergeSessionStatus()));",
         "[-1708" + Zeros(31) + "]\n"},
        {"the engine not loaded, with outputs", "print(JSON.stringify(app.SetDataFile('/no/such.csv')));",
         "[-1708,0]\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        recorderReset();
        // The answer is set again after each reset, so that the third case meets -1 whatever the
        // reset clears.
        recorderResult(560, -1);
        ExpectOutcome(Outcome(c.source), c.outcome);
        EXPECT_EQ(recorderJournal(), c.journal);
    }

    // The provider as the host calls it: an unknown ID is the base's answer;
    // a served one hands back its list.
    InterfacePtr<IScriptProvider> provider(
        static_cast<IScriptProvider*>(hostsdk::CreateObject(kScriptProviderBoss, IID_ISCRIPTPROVIDER)));
    ASSERT_TRUE(provider);
    // The application object goes with an empty document reference, since it belongs to no
    // document.
    InterfacePtr<IScript> app(hostsdk::CreateScriptObject(ScriptObjectKind::Application, UIDRef()));
    Request unknown;
    // An ID the provider does not serve must leave the return list untouched as well as give the
    // base's error.
    EXPECT_EQ(provider->HandleMethod(ScriptID(FourCC("zzzz")), &unknown, app.get()), kScriptNotSupportedError);
    EXPECT_TRUE(unknown.returns.empty());
    Request range;
    ScriptData first, last;
    first.SetInt32(5);
    last.SetInt32(2);
    // The range runs backwards, 5 to 2, to show that the provider sends the values on as they are.
    // Judging them is the receiver's task; here the recorder plays it and answers -6026.
    range.values = {{ScriptID(FourCC("StPg")), first}, {ScriptID(FourCC("EdPg")), last}};
    recorderReset();
    recorderResult(560, -6026);
    // Success here means that the method was served. The receiver's -6026 travels in the return
    // list, where a script reads it as [-6026].
    EXPECT_EQ(provider->HandleMethod(ScriptID(FourCC("VXsr")), &range, app.get()), kSuccess);
    // The expected text is made a std::string because EXPECT_EQ on two plain character pointers
    // would compare addresses, not text.
    EXPECT_EQ(recorderJournal(), std::string("560 WZKS 5 2\n"));
    // One entry comes back, under the method's own ID, and its value is itself a list. A method
    // without outputs has just the status in it.
    ASSERT_EQ(range.returns.size(), 1u);
    EXPECT_EQ(range.returns[0].GetID(), ScriptID(FourCC("VXsr")));
    ScriptListData list;
    ASSERT_EQ(range.returns[0].GetReturnValue().GetList(list), kSuccess);
    ASSERT_EQ(list.size(), 1u);
    int32 status = 1;
    EXPECT_EQ(list[0].GetInt32(&status), kSuccess);
    EXPECT_EQ(status, -6026);
}

TEST_F(ScriptMethodsHost, DocumentParametersResolveToAnOpenDocumentOrTheRememberedOne)
{
    // The recorder takes the price-mode requests and writes down which document each carries,
    // which shows how the parameter was resolved.
    Start({"slugtags.so", "requestrecorder.so"}, "WzkL");
    const fs::path folder = root / "docs";
    const UIDRef a = SavedDocument(folder / "a.vdoc");
    const UIDRef b = SavedDocument(folder / "b.vdoc");
    const UIDRef c = SavedDocument(folder / "c.vdoc");
    // Leaves c.vdoc as a file on disk with no open document, so its path is valid and still
    // matches nothing that is open.
    ASSERT_EQ(host::CloseDocument(c), kSuccess);
    ASSERT_TRUE(CurrentDocument());
    // b is remembered and a is the first in the document list, so the journal tells a resolved
    // parameter from the fallback.
    CurrentDocument()->Set(b);

    const std::string pathA = (folder / "a.vdoc").string(), pathC = (folder / "c.vdoc").string();
    // An object, a full path or a bare name picks an open document. The application, the path of a
    // closed file, an unknown name and no parameter at all end at the remembered b, without an
    // error. The last case sends the recorder nothing and is judged by its status.
    const Case cases[] = {
        {"an object", "app.InitializeTarifexMerge({docu: app.documents.item(0)});", "", "550 WZKS doc a.vdoc\n"},
        {"the application, no document", "app.InitializeTarifexMerge(app);", "", "550 WZKS doc b.vdoc\n"},
        {"an open document's path", "app.InitializeTarifexMerge('" + pathA + "');", "", "550 WZKS doc a.vdoc\n"},
        {"an open document's name", "app.InitializeTarifexMerge({docu: 'b.vdoc'});", "", "550 WZKS doc b.vdoc\n"},
        {"a file that is not open", "app.InitializeTarifexMerge('" + pathC + "');", "", "550 WZKS doc b.vdoc\n"},
        {"a name no document has", "app.InitializeTarifexMerge('z.vdoc');", "", "550 WZKS doc b.vdoc\n"},
        {"nothing given", "app.InitializeTarifexMerge();", "", "550 WZKS doc b.vdoc\n"},
        {"recomposition of the remembered", "print(JSON.stringify(app.ClearDocumentRecompose()));", "[0]\n"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        recorderReset();
        ExpectOutcome(Outcome(k.source), k.outcome);
        EXPECT_EQ(recorderJournal(), k.journal);
    }

    // Once closed, the remembered document is cleared, and stays so.
    ASSERT_EQ(host::CloseDocument(b), kSuccess);
    // With the remembered document gone, the request still goes out, carrying no document, and the
    // script sees no error.
    recorderReset();
    EXPECT_EQ(Outcome("app.InitializeTarifexMerge();"), "");
    EXPECT_EQ(recorderJournal(), std::string("550 WZKS doc null\n"));
    EXPECT_EQ(CurrentDocument()->GetRef().db, nullptr);
    // This method needs a document and answers -6005 without one. The next line shows that
    // document a, named outright, still works, so the failure comes from the fallback and not from
    // the method.
    EXPECT_EQ(Outcome("print(JSON.stringify(app.ClearDocumentRecompose()));"), "[-6005]\n");
    EXPECT_EQ(Outcome("print(JSON.stringify(app.ClearDocumentRecompose({docu: app.documents.item(0)})));"), "[0]\n");
    (void)a;
}

TEST_F(ScriptMethodsHost, TheEngineChecksTheSessionItIsAskedFor)
{
    const fs::path sample = CopySample();
    // The engine is real and no output driver is loaded, so its own checks answer, and requests
    // meant for a driver come back with -1708.
    Start({"vdpcore.so", "slugtags.so"});
    const std::string document = (sample / "catalog.vdoc").string(), data = (sample / "catalog.csv").string();
    const std::string open = "var doc = app.open('" + document + "'); ";
    // The order matters: the cases that expect -6022 must run before the last one, the only one to
    // call InitializeMerge. There the PostScript start fails with -6021, and the PDF start after
    // it gets -6022 again, as if nothing had been initialised. For the long paths, new
    // Array(1100).join('x') makes 1099 characters, over the limit of 1,024. The file's count of 4
    // takes in its header line.
    const Case cases[] = {
        {"a range that ends before it starts", "print(JSON.stringify(app.SetRecordRange(5, 2)));", "[-6026]\n"},
        {"a range without parameters", "print(JSON.stringify(app.SetRecordRange()));", "[0]\n"},
        {"a start before InitializeMerge", "print(JSON.stringify(app.StartMergeSession()));", "[-6022]\n"},
        {"a print start before InitializeMerge", "print(JSON.stringify(app.StartPDFPrintSession()));", "[-6022]\n"},
        {"no PDF driver loaded", "print(JSON.stringify(app.SetPDFPrintParams({pPVT: true})));", "[-1708]\n"},
        {"no PPML driver loaded", "print(JSON.stringify(app.SetPPMLPrintParams()));", "[-1708]\n"},
        // A choice goes as its value plus one: the highest int32 has no successor.
        {"the highest choice with a successor", "print(JSON.stringify(app.SetPDFPrintParams({pVDO: 2147483646})));",
         "[-1708]\n"},
        {"a VDP mode without a successor", "app.SetPDFPrintParams({pVDO: 2147483647});",
         "error: Error: SetPDFPrintParams: a value has the wrong type (error 23554)"},
        {"a PPML element type without a successor", "app.SetPPMLPrintParams({p_OT: 2147483647});",
         "error: Error: SetPPMLPrintParams: a value has the wrong type (error 23554)"},
        {"a flattener preset without a successor", "app.SetOptPSPrintParams({p_TF: 2147483647});",
         "error: Error: SetOptPSPrintParams: a value has the wrong type (error 23554)"},
        {"an imposition path too long for the driver",
         "app.SetPDFPrintParams({impt: new Array(1100).join('x')});",
         "error: Error: SetPDFPrintParams: A path is longer than 1,024 bytes. (error -37)"},
        {"an image folder too long for the driver",
         "app.SetPPMLPrintParams({p_IF: '/' + new Array(1100).join('x')});",
         "error: Error: SetPPMLPrintParams: A path is longer than 1,024 bytes. (error -37)"},
        {"no output entry", "print(JSON.stringify(app.GetOutputListEntry(0)));", "[-6070,\"\",\"\",\"\",\"\",\"\",\"\"]\n"},
        {"no output entry at -1", "print(JSON.stringify(app.GetOutputListEntry(-1)));",
         "[-6070,\"\",\"\",\"\",\"\",\"\",\"\"]\n"},
        {"no asset entry", "print(JSON.stringify(app.GetAssetInfo(-1)));",
         "[1,\"\",\"\",\"\",\"\",\"\",-1,\"\"]\n"},
        {"no session error there", "print(JSON.stringify(app.GetSessionError(0)));", "[-6052,0,0,\"\",\"\"]\n"},
        {"a session error without its place", "app.GetSessionError();",
         "error: Error: GetSessionError: a parameter is missing"},
        {"no session", "print(JSON.stringify(app.GetMergeSessionStatus()));", "[0" + Zeros(31) + "]\n"},
        {"a price page range that ends before it starts", "print(JSON.stringify(app.SetTarifexPageRange(3, 1)));",
         "[-6026]\n"},
        {"a price page range", "print(JSON.stringify(app.SetTarifexPageRange(1, 3)));", "[0]\n"},
        {"a price session without a document", "print(JSON.stringify(app.InitializeTarifexMerge()));", "[-6005]\n"},
        {"the price mode twice", "print(JSON.stringify([app.SwitchToTarifexMode(), app.SwitchToTarifexMode(), "
                                 "app.SwitchToCorvaneMode()]));",
         "[[0],[0],[0]]\n"},
        {"an unknown definition", open + "print(JSON.stringify(app.UpdateDocumentSetup({pnam: 'None', docu: doc})));",
         "[-6002]\n"},
        {"a session without a driver for PostScript",
         open + "print(JSON.stringify([app.InitializeMerge(doc), app.UpdateDocumentSetup({pnam: 'Catalog', docu: doc}), "
                "app.SetDataFile({Mdpt: '" + data + "'}), app.StartPSPrintSession(), app.StartPDFPrintSession()]));",
         "[[0,9,1],[0],[0,4],[-6021],[-6022]]\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ExpectOutcome(Outcome(c.source), c.outcome);
    }
}

TEST_F(ScriptMethodsHost, PriceModeMethodsSendTheirValuesToTheTarifexModule)
{
    // The recorder stands in for the price module only; a method that addresses another module
    // finds no receiver.
    Start({"requestrecorder.so"}, "WzkL");
    // The recorder fills the output at position n, counted from 0 over the request's values, with
    // 100 + n. Two inputs come first here, so outputs start at 102. Position 110 is a group of ten
    // numbers, 201 to 210, which the method places after eight zeros and before 114 and 115. With
    // the status that makes 1 + 11 + 8 + 10 + 2 = 32 values.
    const std::string status = "[0,102,103,104,105,106,107,108,109,111,112,113" + Zeros(8) +
                               ",201,202,203,204,205,206,207,208,209,210,114,115]\n";
    // The journals show defaults and order. Merge parameters left out go as 0 0 -1 0 1 1; giving
    // StPg 2, EdPg 4, p_Wi 1 and p_Gm false changes the first, second, fourth and last to 2 4 -1 1
    // 1 0. A range of 3 to 1 passes with 0, since the recorder does not check it. The update run
    // addresses the other module, so it answers -1708 and leaves the journal empty.
    const Case cases[] = {
        {"page range, defaults", "print(JSON.stringify(app.SetTarifexPageRange()));", "[0]\n", "560 WZKS 0 0\n"},
        {"page range", "print(JSON.stringify(app.SetTarifexPageRange(3, 1)));", "[0]\n", "560 WZKS 3 1\n"},
        {"merge params, defaults", "app.SetTarifexMergeParams();", "", "561 WZKS 0 0 -1 0 1 1\n"},
        {"merge params", "app.SetTarifexMergeParams({StPg: 2, EdPg: 4, p_Wi: 1, p_Gm: false});", "",
         "561 WZKS 2 4 -1 1 1 0\n"},
        {"initialize without a document", "app.InitializeTarifexMerge();", "", "550 WZKS doc null\n"},
        {"document setup", "app.UpdateTarifexDocumentSetup({pnam: 'Prices', ZPrf: true});", "",
         "558 WZKS doc null 'Prices' 1\n"},
        {"data file", "print(JSON.stringify(app.SetTarifexDataFile('/data/prices.csv')));", "[0,101]\n",
         "559 WZKS '/data/prices.csv' out\n"},
        {"start", "app.StartTarifexMergeSession();", "", "562 WZKS\n"},
        {"status", "print(JSON.stringify(app.GetTarifexSessionStatus({ZPcs: true, ZPfi: true})));", status,
         "567 WZKS 1 1 out out out out out out out out out out out out out out\n"},
        {"statistics", "print(JSON.stringify(app.GetTarifexMergeStatistics()));",
         "[0,100,101,102,\"t3\",104,105,106,\"no object\",108,\"t9\",\"t10\",\"t11\",\"t12\"]\n",
         "566 WZKS out out out out out out out out out out out out out\n"},
        {"search keys, defaults", "print(JSON.stringify(app.GetTarifexSearchKeys()));", "[0,\"out0\"]\n",
         "568 WZKS out ', ' 0\n"},
        {"search keys", "print(JSON.stringify(app.GetTarifexSearchKeys({pdup: true, psep: ';'})));",
         "[0,\"out0\"]\n", "568 WZKS out ';' 1\n"},
        {"the update run goes to the Corvane module", "print(JSON.stringify(app.StartTarifexUpdateSession()));",
         "[-1708]\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        recorderReset();
        ExpectOutcome(Outcome(c.source), c.outcome);
        EXPECT_EQ(recorderJournal(), c.journal);
    }
    recorderReset();
    // The same range again with a receiver that refuses it: the status reaches the script as the
    // list's first value and raises no error, unlike -1.
    recorderResult(560, -6026);
    EXPECT_EQ(Outcome("print(JSON.stringify(app.SetTarifexPageRange(3, 1)));"), "[-6026]\n");
}

// The session-state and command files of InitializeMerge are made from their
// texts: a POSIX path with "/", a host path with ":", an empty file for other
// text, none for empty text; the status URL only when given.
TEST_F(ScriptMethodsHost, InitializeMergeHandsOnItsFilesAndURLAsTheirTextsSay)
{
    // The recorder now takes the engine's code, so the journal shows what InitializeMerge sends.
    Start({"requestrecorder.so"}, "WzkM");
    // The expected path comes from the same conversion the host offers, so the test does not fix
    // how a host path is written out.
    const std::string hostPath = FileUtils::PMStringToIDFile(PMString("Disk:jobs:commands")).GetPath();
    // In the journal a bare - is no file or URL at all, while '' is a file object with an empty
    // path: 'state' gives the second, empty text the first. The number after each file or URL is
    // its step, 0 when not given. The outputs stand at positions 5 and 6, hence 105 and 106. A
    // mistyped step stops the method before it sends.
    const Case cases[] = {
        {"defaults", "print(JSON.stringify(app.InitializeMerge()));", "[0,105,106]\n",
         "508 WZKS doc null - 0 - 0 out out - 0\n"},
        {"a POSIX path, a host path and a URL",
         "app.InitializeMerge({ZPsf: '/jobs/state.xml', ZPsm: 5, ZPcf: 'Disk:jobs:commands', ZPcm: 10, "
         "ZPsu: 'http://queue.example/status', ZPum: 25});",
         "", "508 WZKS doc null '/jobs/state.xml' 5 '" + hostPath + "' 10 out out 'http://queue.example/status' 25\n"},
        {"text that is no path", "app.InitializeMerge({ZPsf: 'state', ZPcf: ''});", "",
         "508 WZKS doc null '' 0 - 0 out out - 0\n"},
        {"a step that is no number", "app.InitializeMerge({ZPsm: 'five'});",
         "error: Error: InitializeMerge: a value has the wrong type"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        recorderReset();
        ExpectOutcome(Outcome(c.source), c.outcome);
        EXPECT_EQ(recorderJournal(), c.journal);
    }
}

TEST_F(ScriptMethodsHost, APDFPrintSessionRunsThroughTheTestDriver)
{
    const fs::path sample = CopySample();
    Start({"vdpcore.so", "slugtags.so", "testdriver.so"});
    // Looked up after Start, since the driver's library has to be loaded first.
    auto setSteps = reinterpret_cast<TestDriverSetStepsFn>(Symbol("testdriver.so", "TestDriverSetSteps"));
    auto journal = reinterpret_cast<TestDriverJournalFn>(Symbol("testdriver.so", "TestDriverJournal"));
    auto reset = reinterpret_cast<TestDriverResetFn>(Symbol("testdriver.so", "TestDriverReset"));
    ASSERT_TRUE(setSteps && journal && reset);
    // Without this wait the print calls would find no driver and answer -1708.
    Tick(500);   // the test driver registers
    // Clears what the driver wrote while registering, so the searches below see this session
    // alone.
    reset();
    const TestDriverSteps steps{1, 0, 0};
    setSteps(&steps);

    const fs::path out = root / "out";
    // The calls follow the order a session needs: InitializeMerge first, then the definition, the
    // data file, the range and the print parameters, and the start last. The range of 1 to 3
    // covers the data file's records, its four lines less the header.
    const std::string setup =
        "var doc = app.open('" + (sample / "catalog.vdoc").string() + "');\n"
        "print(JSON.stringify([app.InitializeMerge({docu: doc}), app.UpdateDocumentSetup({pnam: 'Catalog'}),\n"
        "  app.SetDataFile('" + (sample / "catalog.csv").string() + "'), app.SetRecordRange(1, 3),\n"
        "  app.SetPDFPrintParams({p_FN: '" + out.string() + "', pPVT: true, pMet: true}),\n"
        "  app.StartPDFPrintSession()]));";
    // One list per call, status first. The 9 and 1 are the variable links and the records per
    // document; the 4 is the line count of the data file.
    EXPECT_EQ(Outcome(setup), "[[0,9,1],[0],[0,4],[0],[0],[0]]\n");
    // Shows that the script's parameters reached the driver, the booleans as 1.
    EXPECT_NE(std::string(journal()).find("1245 WzkF folder " + out.string() + " pvt 1 met 1"), std::string::npos)
        << journal();

    // The driver steps on the host's idle ticks; the script polls with the
    // engine's idle step until the session is over.
    for (int i = 0; i < 200 && std::string(journal()).find("job done") == std::string::npos; ++i)
        Tick(50);
    ASSERT_NE(std::string(journal()).find("job done"), std::string::npos) << journal();
    // Polls at most 50 times until the second status value, the running state, is 0. Then it
    // counts output entries up to the first index with a non-zero status, so n is both the count
    // and the first place past the end.
    const std::string poll =
        "var s; for (var i = 0; i < 50; i++) { s = app.GetMergeSessionStatus({ZPfi: true}); if (s[1] == 0) break; }\n"
        "print(s[0], s[1], s.length);\n"
        "var n = 0; while (app.GetOutputListEntry(n)[0] == 0) n++;\n"
        "print(n, JSON.stringify(app.GetOutputListEntry(0)), JSON.stringify(app.GetOutputListEntry(n)));";
    // The entry expected at 0: the status, the file's name and its full path, with the other texts
    // empty.
    const std::string first = "[0,\"TestJob_1.pdf\",\"\",\"\",\"" + (out / "TestJob_1.pdf").string() + "\",\"\",\"\"]";
    const test_support::ScriptRun r = Run(poll);
    ASSERT_TRUE(r.ok) << r.error;
    std::istringstream lines(r.out);
    std::string line;
    std::getline(lines, line);
    // Status 0, session over, and 32 values in the list.
    EXPECT_EQ(line, "0 0 32");
    std::getline(lines, line);
    // The line is the count, a space and two lists. The count is split off because the test asks
    // for at least one output and leaves the exact number open.
    const size_t space = line.find(' ');
    ASSERT_NE(space, std::string::npos) << line;
    EXPECT_GE(std::stoi(line.substr(0, space)), 1);
    // The place just past the end must answer -6070 with empty texts; the script's counting loop
    // relies on that to stop.
    EXPECT_EQ(line.substr(space + 1), first + " [-6070,\"\",\"\",\"\",\"\",\"\",\"\"]");
}

// Without OUT and SAMPLES the sample job reads the files beside it and writes
// into the out folder beside it; it runs its merge session up to the print
// and says how the session ended. It fails (no output file) until the PDF
// driver writes its files.
TEST_F(ScriptMethodsHost, TheSampleJobMergesTheCatalogueIntoPDFBesideItself)
{
    // Looks at the source tree and not at the copy made below, where the test creates the out
    // folder itself.
    EXPECT_TRUE(fs::exists(fs::path(VDP_SOURCE_DIR) / "samples" / "out" / ".gitignore"))
        << "the checkout carries the out folder, so the default is there to write into";
    // Rebuilds the layout the job expects around itself: demo.jsx with merge and out next to it.
    // The job finds them from its own place, so the copy works on the copied files.
    const fs::path samples = root / "samples";
    test_support::WriteFileInFolders(samples / "demo.jsx", ReadText(fs::path(VDP_SOURCE_DIR) / "samples" / "demo.jsx"));
    for (const auto& e : fs::directory_iterator(kSampleFolder))
        if (e.is_regular_file())
            test_support::WriteFileInFolders(samples / "merge" / e.path().filename(), ReadText(e.path()));
    fs::create_directories(samples / "out");
    test_support::WriteFileInFolders(root / "Application Data" / "Tarnell" / "Vellanix" / "Record Definitions",
                                     ReadText(kSampleFolder / "engine-definitions.txt"));
    // The two symbol plug-ins are loaded for the bar codes that are read back from the pages at
    // the end.
    Start({"vdpcore.so", "slugtags.so", "pdfwriter.so", "symbol1d.so", "symbol2d.so"});
    Tick(500);   // the PDF driver registers

    // Run directly and not through Run, which would move the job to another folder and name and so
    // change where it looks for its files.
    const test_support::ScriptRun r = test_support::RunScriptFile(samples / "demo.jsx");
    // Expected only up to "ended after ", as what follows depends on the run.
    const std::string expected = "demo: the samples in " + samples.string() + "/., the output folder " +
                                 (samples / "out").string() +
                                 "\n"
                                 "demo: InitializeMerge: [0,9,1]\n"
                                 "demo:   9 variable links, 1 record(s) per document\n"
                                 "demo: UpdateDocumentSetup: [0]\n"
                                 "demo: SetDataFile: [0,37]\n"
                                 "demo:   the data file has 37 lines, the header among them\n"
                                 "demo: SetRecordRange: [0]\n"
                                 "demo: SetPDFPrintParams: [0]\n"
                                 "demo: StartPDFPrintSession: [0]\n"
                                 "demo: the session ended after ";
    // Compared before the check that the script succeeded, so a failed job still shows how far it
    // got.
    EXPECT_EQ(r.out.substr(0, expected.size()), expected) << r.out;
    ASSERT_TRUE(r.ok) << r.error;
    // The name carries the range of records. The data file's 37 lines less the header are 36
    // records, one page each, which is the page count asked for below.
    const std::string pdf = (samples / "out" / "catalog_1-36.pdf").string();
    EXPECT_NE(r.out.find("demo: output 1: " + pdf), std::string::npos) << r.out;
    std::string text;
    EXPECT_EQ(test_support::RunTool({"qpdf", "--check", pdf}, &text), 0) << text;
    EXPECT_EQ(test_support::RunTool({"qpdf", "--show-npages", pdf}, &text), 0);
    EXPECT_EQ(text, "36\n");
    // Each record's page shows that record's fields; the file carries its
    // document-part tree.
    EXPECT_EQ(test_support::RunTool({"pdftotext", "-f", "2", "-l", "2", pdf, "-"}, &text), 0);
    // Page 2 must show the second record, which catches pages that repeat the first record's text.
    EXPECT_NE(text.find("Azure Lamp"), std::string::npos) << text;
    EXPECT_EQ(test_support::RunTool({"qpdf", "--json", pdf}, &text), 0);
    EXPECT_NE(text.find("/DPartRoot"), std::string::npos);
    // Its bar codes decode to the records' values: the Id in Code 128, the
    // Ean column in EAN-13 with its check digit.
    struct Code {
        int page;
        int top, bottom;   // the band of the page, in points from the top
        const char* format;
        // The Id is 100 plus the page, so page 2 has 102 and page 36 has 136. The Ean column holds
        // 12 digits and the bar code adds the 13th. For 400638133102 the digits in odd places add
        // up to 11, those in even places to 20; 11 + 3 * 20 = 71, and 9 brings it to 80, hence
        // 4006381331029.
        const char* value;
    } codes[] = {{2, 410, 470, "Code128", "102"}, {2, 470, 550, "EAN-13", "4006381331029"},
                 {36, 410, 470, "Code128", "136"}, {36, 470, 550, "EAN-13", "4006381331364"}};
    for (const Code& c : codes) {
        SCOPED_TRACE(std::string(c.format) + " on page " + std::to_string(c.page));
        // Written without an extension because pdftoppm adds .png itself; the reader below is
        // given the name with it. Page and format together keep the four pictures apart.
        const std::string png = (root / ("code-" + std::to_string(c.page) + c.format)).string();
        // Points to pixels at 300 dpi, multiplied before the division since 300 / 72 alone would
        // be cut to 4. So 410 becomes 1708, and the page width of 612 becomes 2550.
        const auto px = [](int pt) { return std::to_string(pt * 300 / 72); };
        // Cuts out the band that holds one code, so the reader cannot pick up the other one on the
        // page. A failure ends the test, as there would be no picture to read.
        ASSERT_EQ(test_support::RunTool({"pdftoppm", "-r", "300", "-gray", "-png", "-singlefile", "-f",
                                         std::to_string(c.page), "-l", std::to_string(c.page), "-x", "0", "-y",
                                         px(c.top), "-W", px(612), "-H", px(c.bottom - c.top), pdf, png},
                                        &text),
                  0);
        ASSERT_EQ(test_support::RunTool({"ZXingReader", "-format", c.format, png + ".png"}, &text), 0);
        // The closing quote is part of the search, so a longer value that merely starts with the
        // expected one does not pass.
        EXPECT_NE(text.find(std::string("Text:       \"") + c.value + "\""), std::string::npos) << text;
    }
}

// A record whose running text does not fit its frame: a merge session into
// the document, a PDF print session and a PPML print session with print
// optimisation (the engine marks the swatch the second record repeats) of
// the same records each log the frame once (the overset count of the status
// and one overset entry of the session errors, on the record's page). The
// job file places the repeated swatch by the first one's object.
TEST_F(ScriptMethodsHost, AnOversetFrameIsLoggedOncePerRecordWhateverTheOutput)
{
    const fs::path sample = CopySample();
    // Replaces the definitions that CopySample put there, before the engine starts and reads them.
    test_support::WriteFileInFolders(root / "Application Data" / "Tarnell" / "Vellanix" / "Record Definitions",
                                     ReadText(kSampleFolder / "engine-definitions.txt"));
    std::string note;
    // 80 times 12 characters, 960 in all, more than the frame holds.
    for (int i = 0; i < 80; ++i)
        note += "overflowing ";
    // Just the first record has the long note, so one overset frame is expected. Both records name
    // swatch-1.png, which gives the optimiser a picture to reuse.
    test_support::WriteFileInFolders(sample / "overset.csv",
                                     "Id,Name,City,Note,Price,Picture,Sheet,Ean\n"
                                     "101,Crimson Chair,Lyon," + note + ",19.50,swatch-1.png,sheet-1.pdf,400638133101\n"
                                     "102,Azure Lamp,Zurich,Brass shade,26.75,swatch-1.png,sheet-2.pdf,400638133102\n");
    // leanjob.so is what the optimised PPML job needs; the next test leaves it out and sees the
    // job fail.
    Start({"vdpcore.so", "slugtags.so", "pdfwriter.so", "ppmlwriter.so", "leanjob.so", "symbol1d.so",
           "symbol2d.so"});
    Tick(500);   // the drivers register
    const fs::path out = root / "out";
    fs::create_directories(out);
    // A PPML job runs on the driver's idle steps: the script that starts it
    // ends, the host steps the job, and a second script reads the session.
    const std::string report =
        "function report(kind) {\n"
        "  var s;\n"
        "  for (var i = 0; i < 1000; i++) { s = app.GetMergeSessionStatus({ZPfi: true}); if (s[1] == 0) break; }\n"
        "  var pages = [];\n"
        "  for (var n = 0, e = app.GetSessionError(0); e[0] == 0; e = app.GetSessionError(++n))\n"
        "    if (e[1] == 2) pages.push(e[2]);\n"
        "  print(kind, s[4], JSON.stringify(pages));\n"
        "}\n";
    // Opens the document anew for each kind of output, so no session works on pages an earlier one
    // filled. The PPML branch returns before the report and the close, because its job still needs
    // the host's idle steps and the document; it comes last for the same reason. A close that
    // throws is ignored, so the next session still runs.
    const std::string script =
        report +
        "function session(kind) {\n"
        "  var doc = app.open('" + (sample / "catalog.vdoc").string() + "');\n"
        "  app.InitializeMerge({docu: doc});\n"
        "  app.UpdateDocumentSetup({pnam: 'Catalog', docu: doc});\n"
        "  app.SetDataFile({Mdpt: '" + (sample / "overset.csv").string() + "'});\n"
        "  app.SetRecordRange({p_SR: 1, p_ER: 2, pSFR: true});\n"
        "  if (kind == 'pdf') {\n"
        "    app.SetPDFPrintParams({p_FN: '" + out.string() + "', pPVT: true, pMet: true, pZip: false});\n"
        "    app.StartPDFPrintSession();\n"
        "  } else if (kind == 'ppml') {\n"
        "    app.SetPPMLPrintParams({p_FN: '" + out.string() + "', pZip: false, p_PO: true});\n"
        "    app.StartPPMLPrintSession();\n"
        "    return;\n"
        "  } else {\n"
        "    app.StartMergeSession();\n"
        "  }\n"
        "  report(kind);\n"
        "  try { doc.close(); } catch (x) {}\n"
        "}\n"
        "session('merge');\n"
        "session('pdf');\n"
        "session('ppml');";
    // Two lines, since the PPML session has not reported yet. A count of 1 in both shows that the
    // second session did not add to the first one's.
    EXPECT_EQ(Outcome(script), "merge 1 [2]\npdf 1 [2]\n");
    EXPECT_TRUE(fs::exists(out / "catalog_1-2.pdf"));
    const fs::path ppml = out / "catalog_1-2.ppml";
    // Waits up to 400 times 500 ms of host time and leaves as soon as the file exists.
    for (int step = 0; step < 400 && !fs::exists(ppml); ++step)
        Tick(500);
    // The function is sent along again because this is a script file of its own.
    EXPECT_EQ(Outcome(report + "report('ppml');"), "ppml 1 [2]\n");
    ASSERT_TRUE(fs::exists(ppml));
    std::string lint;
    EXPECT_EQ(test_support::RunTool({"xmllint", "--noout", "--nonet", ppml.string()}, &lint, true), 0) << lint;
    const std::string xml = ReadText(ppml);
    // A repeated swatch placed with an empty source would still be well-formed XML and pass the
    // check above, so it is looked for by itself.
    EXPECT_EQ(xml.find("Src=\"\""), std::string::npos) << xml;
    // Shows that the optimisation took place: the repeated picture is defined once as a reusable
    // object.
    EXPECT_NE(xml.find("<REUSABLE_OBJECT>"), std::string::npos) << xml;
}

// A PPML job whose optimiser cannot prepare the document (its plug-in is
// not loaded) is cancelled, and the script reads why.
TEST_F(ScriptMethodsHost, AJobTheOptimiserCannotPrepareSaysWhy)
{
    const fs::path sample = CopySample();
    test_support::WriteFileInFolders(root / "Application Data" / "Tarnell" / "Vellanix" / "Record Definitions",
                                     ReadText(kSampleFolder / "engine-definitions.txt"));
    // As in the test before, but without leanjob.so, so the optimiser is missing while the PPML
    // driver itself is there to take the job.
    Start({"vdpcore.so", "slugtags.so", "ppmlwriter.so", "symbol1d.so", "symbol2d.so"});
    Tick(500);   // the driver registers
    const fs::path out = root / "out";
    fs::create_directories(out);
    // The start still answers 0. Preparing the document comes later, on the driver's idle steps,
    // so the failure cannot show in this status and has to be read from the session errors.
    EXPECT_EQ(Outcome("var doc = app.open('" + (sample / "catalog.vdoc").string() + "');\n"
                      "app.InitializeMerge({docu: doc});\n"
                      "app.UpdateDocumentSetup({pnam: 'Catalog', docu: doc});\n"
                      "app.SetDataFile({Mdpt: '" + (sample / "catalog-36.csv").string() + "'});\n"
                      "app.SetRecordRange({p_SR: 1, p_ER: 2, pSFR: true});\n"
                      "app.SetPPMLPrintParams({p_FN: '" + out.string() + "', pZip: false, p_PO: true});\n"
                      "print(app.StartPPMLPrintSession()[0]);"),
              "0\n");
    // A fixed 20 seconds of host time: no output file will appear that could end the wait sooner.
    for (int step = 0; step < 40; ++step)
        Tick(500);
    // Puts each error entry on a line of its own with its values joined by |. The backslash is
    // doubled so that the script, and not the C++ string, turns \n into a line break.
    const std::string errors = Outcome(
        "var texts = [];\n"
        "for (var n = 0, e = app.GetSessionError(0); e[0] == 0; e = app.GetSessionError(++n)) texts.push(e.join('|'));\n"
        "print(texts.join('\\n'));");
    // Searched for within the whole text, so other entries may stand beside it.
    EXPECT_NE(errors.find("The VDP optimiser could not prepare the job document."), std::string::npos) << errors;
    // A cancelled job must leave no output file under the name a finished one would have.
    EXPECT_FALSE(fs::exists(out / "catalog_1-2.ppml"));
}

}  // namespace
