// What a requester reads of a merge session over the module bus: the status
// request that drives the run one idle step at a time, the session error
// list, the logged errors one by one, the output list the driver reports and
// the session document's path. The logs are filled through the engine's own
// functions, and by a merge run whose errors name their items; the test
// driver stands in for the output driver.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/ModelInterfaces.h"
#include "common/ModuleBus.h"
#include "engine/run/MergeJobState.h"
#include "engine/shell/AppPrefs.h"
#include "engine/shell/EngineGlobals.h"
#include "engine/shell/VXCVIDs.h"
#include "engine/tags/DataTagManager.h"
#include "engine/tags/LinkRecords.h"
#include "platform/host/Documents.h"
#include "platform/mac/MacMemory.h"
#include "platform/sdk/ISession.h"
#include "platform/sdk/ITextModel.h"
#include "tests/plugins/BusStubs.h"
#include "tests/plugins/TestDriver.h"
#include "tests/support/DataSourceHost.h"
#include "tests/support/EngineHostFixture.h"
#include "tests/support/PascalStrings.h"
#include "tests/support/ScriptRequests.h"

namespace {

using namespace engine_host_test;
using test_support::P;
using test_support::Text;

constexpr int32 kUntouched = 0x5A5A;

int32 SendToEngine(uint32 code, int32 reserved, ModuleMessage* message)
{
    return RouteModuleMessage(kDriverRoutingCodes, code, reserved, message);
}

class SessionStatusHost : public EngineHost {
protected:
    void SetUp() override
    {
        EngineHost::SetUp();
        Start({"slugtags.so", "testdriver.so"});
        job = &Engine<VXCVMergeJob& (*)()>("_Z11GetMergeJobv")();
        run = &Engine<engineRunState& (*)()>("_Z17GetEngineRunStatev")();
        clearErrors = Engine<void (*)()>("_Z18ClearSessionErrorsv");
        logText = Engine<void (*)(IDataBase*, UID, int32, const char*, int32)>("_Z12LogTextErrorP9IDataBasejiPKci");
        logOverset = Engine<void (*)(IDataBase*, UID, int32)>("_Z15LogOversetFrameP9IDataBaseji");
        order = &Engine<std::vector<errorLogOrderEntry>& (*)()>("_Z16GetErrorLogOrderv")();
        resourceList = Engine<std::vector<resourceNoteRec>* (*)(int32)>("_Z20GetResourceCheckListi");
        clearLogs = Engine<void (*)()>("_Z14ClearMergeLogsv");
        ASSERT_TRUE(job && run && clearErrors && logText && logOverset && order && resourceList && clearLogs);
    }
    void TearDown() override
    {
        clearLogs();
        job->runState = 0;
        job->displayFlag = 0;
        run->jobDocument = UIDRef();
        job->outputDocument = UIDRef();
        EngineHost::TearDown();
    }

    // One request with the arguments; answers R+0 (kUntouched when the
    // engine left it).
    int32 Send(int32 code, std::vector<const void*> args)
    {
        ModuleRequest request(code);
        request.Reply().result = kUntouched;
        for (size_t k = 0; k < args.size(); ++k)
            request.SetArg(int32(k), args[k]);
        EXPECT_EQ(request.Send(&SendToEngine, kCorvaneModuleCode), 0);
        EXPECT_EQ(request.Status(), 0);
        return request.Reply().result;
    }

    std::vector<int32> SessionErrors()
    {
        int32 errors[10];
        std::fill(std::begin(errors), std::end(errors), -1);
        EXPECT_EQ(Send(1253, {nullptr, nullptr, nullptr, errors}), 0);
        std::vector<int32> held;
        for (const int32 code : errors)
            if (code != 0)
                held.push_back(code);
        return held;
    }

    VXCVMergeJob* job = nullptr;
    engineRunState* run = nullptr;
    void (*clearErrors)() = nullptr;
    void (*logText)(IDataBase*, UID, int32, const char*, int32) = nullptr;
    void (*logOverset)(IDataBase*, UID, int32) = nullptr;
    std::vector<errorLogOrderEntry>* order = nullptr;
    std::vector<resourceNoteRec>* (*resourceList)(int32) = nullptr;
    void (*clearLogs)() = nullptr;
};

}  // namespace

// With the idle-step switch on, each status request runs one idle step: the
// print run polls its driver once per request, without the clock moving,
// and the request answers what that poll reported. The cancel request rides
// on the next poll.
TEST_F(SessionStatusHost, TheIdleStepSwitchRunsOneStepPerStatusRequest)
{
    auto log = reinterpret_cast<TestDriverGetLogFn>(Symbol("testdriver.so", "TestDriverGetLog"));
    auto setJob = reinterpret_cast<TestDriverSetJobFn>(Symbol("testdriver.so", "TestDriverSetJob"));
    auto journal = reinterpret_cast<TestDriverJournalFn>(Symbol("testdriver.so", "TestDriverJournal"));
    auto reset = reinterpret_cast<TestDriverResetFn>(Symbol("testdriver.so", "TestDriverReset"));
    ASSERT_TRUE(log && setJob && journal && reset);
    Tick(500);   // the driver registers
    reset();
    setJob(0, 100);
    int32 format = 11007;
    std::memcpy(Engine<uint8* (*)()>("_Z11GetAppPrefsv")() + 22880, &format, sizeof format);
    run->mergeCommand = 1;
    job->runState = 1;
    Tick(500);
    ASSERT_EQ(log()->polls, 1);
    job->sessionState = 2;

    const uint8 one = 1, zero = 0;
    struct Case {
        const char* what;
        const uint8* cancel;
        const uint8* idleStep;
        int32 polls;   // after the request
        int32 state;   // the session state it answers
    } cases[] = {
        {"switched on", nullptr, &one, 2, 2},
        {"kept on", nullptr, nullptr, 3, 2},
        {"kept on, again", nullptr, nullptr, 4, 2},
        {"switched off", nullptr, &zero, 4, 2},
        {"kept off", nullptr, nullptr, 4, 2},
        // The driver stops on this poll, and the step finishes the run.
        {"on, with the cancel request", &one, &one, 5, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int32 state = -1, percent = -1, counters[3] = {-1, -1, -1};
        EXPECT_EQ(Send(1206, {c.cancel, c.idleStep, &state, &percent, nullptr, nullptr, nullptr, &counters[0],
                              &counters[1], &counters[2]}),
                  0);
        EXPECT_EQ(log()->polls, c.polls);
        EXPECT_EQ(state, c.state);
        EXPECT_EQ(percent, job->percentComplete);
        EXPECT_EQ(counters[2], job->driverCounters[2]);
    }
    const std::string lines = journal();
    EXPECT_NE(lines.find("307 WzkF running 1 cancel 0 display 1\n"), std::string::npos) << lines;
    EXPECT_NE(lines.find("cancel 1 display 1\n"), std::string::npos) << lines;
    EXPECT_EQ(job->runState, 0) << "the cancelled job ended on the last step";
}

// The session error list keeps distinct codes in the order of their first
// addition and refuses codes once its ten slots are full.
TEST_F(SessionStatusHost, SessionErrorsAreDistinctAndTenAtMost)
{
    clearErrors();
    for (const int32 code : {5, 7, 5})
        EXPECT_EQ(Send(1223, {&code}), 0);
    EXPECT_EQ(SessionErrors(), (std::vector<int32>{5, 7}));
    for (int32 code = 100; code < 110; ++code)
        EXPECT_EQ(Send(1223, {&code}), code < 108 ? 0 : 1) << code;
    EXPECT_EQ(SessionErrors(), (std::vector<int32>{5, 7, 100, 101, 102, 103, 104, 105, 106, 107}));
    const int32 held = 7;
    EXPECT_EQ(Send(1223, {&held}), 0) << "a code held already";
    EXPECT_EQ(Send(1223, {nullptr}), 0);
}

// 1235 walks the error log order: asking for 0, 1, 2 ... of a kind goes on
// from where the last request stopped, so the walk goes over the log once;
// asking for an earlier entry, or another kind, starts again.
TEST_F(SessionStatusHost, LoggedErrorsAreWalkedOnceThenRestarted)
{
    UIDRef document;
    ASSERT_EQ(host::NewDocument(&document), kSuccess);
    const UID frame = host::CreateTextFrame(document, host::PageUID(document, 0), PMRect(0, 0, 50, 50));
    job->runState = 2;
    clearLogs();
    logText(document.db, frame, 11, "first.txt", 9);
    logOverset(document.db, frame, 12);
    logText(document.db, frame, 13, "zweite ü.txt", int32(std::strlen("zweite ü.txt")));
    resourceList(4)->push_back({PMString::FromUTF8("Font Ä"), PMString(), 0, 1});
    order->push_back({kErrorLogResourceNote, 0});
    logText(document.db, frame, 14, "third.txt", 9);
    ASSERT_EQ(order->size(), 5u);

    struct Answer {
        int32 result, kind, value;
        std::string text;   // the C text
    };
    auto ask = [&](int32 n, int32 filter) {
        Answer a{0, -9, -9, "<none>"};
        Str255 name;
        UIDRef item(reinterpret_cast<IDataBase*>(0x10), UID(5));
        char* text = reinterpret_cast<char*>(0x10);
        name[0] = 9;
        a.result = Send(1235, {&n, &filter, &a.kind, &a.value, name, &item, &text});
        if (text) {
            a.text = text;
            DisposePtr(text);
        }
        EXPECT_EQ(name[0], 0) << "the items carry no object name";
        if (a.result == 0 && a.kind != kErrorLogResourceNote) {
            EXPECT_EQ(item, UIDRef(document.db, frame));
        }
        return a;
    };
    auto expect = [](const Answer& got, const Answer& want) {
        EXPECT_EQ(got.result, want.result);
        EXPECT_EQ(got.kind, want.kind);
        EXPECT_EQ(got.value, want.value);
        EXPECT_EQ(got.text, want.text);
    };

    // Every kind in the order of the log.
    const Answer all[] = {{0, 3, 11, "first.txt"},
                          {0, 2, 12, "<none>"},
                          {0, 3, 13, "zweite ü.txt"},
                          {0, 1, -1, "Font Ä"},
                          {0, 3, 14, "third.txt"}};
    for (int32 n = 0; n < 5; ++n) {
        SCOPED_TRACE(n);
        expect(ask(n, 0), all[n]);
    }
    expect(ask(5, 0), {-6052, 0, -1, "<none>"});

    // Text errors only. After the second, the first entry of the order is
    // made an overset entry: going on still finds the third text error,
    // while a restart now sees only two.
    expect(ask(0, 3), all[0]);
    expect(ask(1, 3), all[2]);
    (*order)[0] = {kErrorLogOverset, 0};
    expect(ask(2, 3), all[4]);
    // Restarted: the second text error is now the last one.
    expect(ask(1, 3), all[4]);
    expect(ask(2, 3), {-6052, 0, -1, "<none>"});

    clearLogs();
    logText(document.db, frame, 1, "only.txt", 8);
    expect(ask(0, 2), {-6052, 0, -1, "<none>"});

    int32 n = 0;
    EXPECT_EQ(Send(1235, {&n}), 1) << "no filter";
}

// An entry added with five texts reads back with texts 4 and 5 as separate
// C strings; an index at the end answers -6070 with the outputs emptied.
TEST_F(SessionStatusHost, OutputListEntriesReadBackAsTheyWereAdded)
{
    Engine<void (*)()>("_Z22ClearSessionOutputListv")();
    P name("Job 1.pdf"), format("PDF"), kind("final");
    const char* folder = "/tmp/Ausgabe ü";
    const char* file = "/tmp/Ausgabe ü/Job 1.pdf";
    EXPECT_EQ(Send(1252, {name, format, kind, folder, file, nullptr}), 0);
    EXPECT_EQ(Send(1252, {nullptr, nullptr, nullptr, nullptr, nullptr, P("six")}), 0);

    struct Case {
        uint32 index;
        int32 result;
        std::vector<std::string> texts;   // 1 to 6
    } cases[] = {
        {0, 0, {"Job 1.pdf", "PDF", "final", folder, file, ""}},
        {1, 0, {"", "", "", "", "", "six"}},
        {2, -6070, {"", "", "", "", "", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        Str255 t1, t2, t3, t6;
        for (uint8* t : {t1, t2, t3, t6})
            t[0] = 3;
        char* t4 = reinterpret_cast<char*>(0x10);
        char* t5 = reinterpret_cast<char*>(0x10);
        EXPECT_EQ(Send(1251, {&c.index, t1, t2, t3, &t4, &t5, t6}), c.result);
        EXPECT_EQ(Text(t1), c.texts[0]);
        EXPECT_EQ(Text(t2), c.texts[1]);
        EXPECT_EQ(Text(t3), c.texts[2]);
        EXPECT_EQ(Text(t6), c.texts[5]);
        if (c.result != 0) {
            EXPECT_EQ(t4, nullptr);
            EXPECT_EQ(t5, nullptr);
            continue;
        }
        ASSERT_TRUE(t4 && t5);
        EXPECT_EQ(std::string(t4), c.texts[3]);
        EXPECT_EQ(std::string(t5), c.texts[4]);
        DisposePtr(t4);
        DisposePtr(t5);
    }
    EXPECT_EQ(Send(1251, {nullptr}), 1);
}

// 1277: the POSIX path of the job document's file, or of the remembered
// source file while only an output document is set.
TEST_F(SessionStatusHost, SessionDocumentPathIsTheDocumentsFile)
{
    PMString path("left over");
    EXPECT_EQ(Send(1277, {&path}), -6022) << "no session";
    EXPECT_TRUE(path.IsEmpty());

    UIDRef untitled;
    ASSERT_EQ(host::NewDocument(&untitled), kSuccess);
    run->jobDocument = untitled;
    EXPECT_EQ(Send(1277, {&path}), 1) << "a document never saved";

    UIDRef saved;
    ASSERT_EQ(host::NewDocument(&saved), kSuccess);
    const fs::path file = root / "Jobs ü" / "catalog.json";
    fs::create_directories(file.parent_path());
    ASSERT_EQ(host::SaveDocumentAs(saved, IDFile(file.string())), kSuccess);
    run->jobDocument = saved;
    EXPECT_EQ(Send(1277, {&path}), 0);
    EXPECT_EQ(path.GetUTF8String(), file.string());

    run->jobDocument = UIDRef();
    job->outputDocument = untitled;
    job->jobDocumentFile = IDFile("/remembered/source.json");
    EXPECT_EQ(Send(1277, {&path}), 0);
    EXPECT_EQ(path.GetUTF8String(), "/remembered/source.json");
    job->jobDocumentFile = IDFile();
    EXPECT_EQ(Send(1277, {&path}), 1);
}

namespace {

// A merge session's own errors, as the run logs them: a picture frame whose
// record names a file that is not there, and a text frame whose tagged run
// takes more text than fits. The real scripting plug-in answers the frames'
// object names.
class LoggedItemsHost : public DataSourceHost {
protected:
    void SetUp() override
    {
        EngineHost::SetUp();
        setenv(kBusStubsWithoutVariable, "WZKS", 1);
        std::string longText;
        for (int32 k = 0; k < 400; ++k)
            longText += "overflowing ";
        const fs::path data =
            WriteDataFile("rows.csv", "A,B,C,D\n1," + (root / "pics" / "gone.png").string() + ",c," + longText + "\n");
        const std::string definitions =
            RowsDefinitions() + "\t\"Pic\" extractionRecord;\r\t\t\"B\" field;\r\t\t1 type;\r\r";
        ASSERT_NE(StartWithDefinition(definitions, "Rows", {"slugtags.so", "busstubs.so", "scriptlink.so"}),
                  nullptr);
        unsetenv(kBusStubsWithoutVariable);
        ASSERT_EQ(SelectDefinition("Rows"), 0);
        job = &Engine<VXCVMergeJob& (*)()>("_Z11GetMergeJobv")();
        auto setFrameLink =
            Engine<int16 (*)(IDataBase*, UID, const dbLinkRec*)>("_Z18SetFrameLinkRecordP9IDataBasejPK9dbLinkRec");
        auto encode = Engine<int16 (*)(const dbLinkRec*, Ptr*, int16)>("_Z16EncodeLinkRecordPK9dbLinkRecPPcs");
        ASSERT_TRUE(job && setFrameLink && encode);
        Engine<uint8* (*)()>("_Z11GetAppPrefsv")()[kPrefsMarkMissingAssets] = 1;

        ASSERT_EQ(host::NewDocument(&document), kSuccess);
        const UID page = host::PageUID(document, 0);
        picture = host::CreateGraphicFrame(document, page, PMRect(0, 0, 100, 100));
        text = host::CreateTextFrame(document, page, PMRect(0, 120, 100, 150), u"Note: x");
        dbLinkRec link{};
        test_support::SetP(link.extractionRecord, "Pic");
        test_support::SetP(link.key, "1");
        ASSERT_EQ(setFrameLink(document.db, picture, &link), 0);
        test_support::SetP(link.extractionRecord, "D");
        Ptr blob = nullptr;
        ASSERT_EQ(encode(&link, &blob, 0), 0);
        InterfacePtr<IVXCVDataTagManager> manager(static_cast<IVXCVDataTagManager*>(
            GetExecutionContextSession()->QueryInterface(IID_IVXCVDATATAGMANAGER)));
        ASSERT_TRUE(manager);
        tagDataRec info;
        info[0] = PMString("Corvane");
        story = host::StoryOfFrame(UIDRef(document.db, text));
        InterfacePtr<ITextModel> model(document.db, story, IID_ITEXTMODEL);
        ASSERT_EQ(manager->ApplyDataTag(model, info, blob, 6, 1), 0);
        const std::string path = data.string();
        ASSERT_EQ(Send(kCorvaneModuleCode, 1209, {path.c_str()}), 0);
    }
    void TearDown() override
    {
        if (job) {
            job->runState = 0;
            job->sessionState = 0;
        }
        host::CloseAllDocuments();
        EngineHost::TearDown();
    }

    // The reply's result, or the status when the receiver answers there.
    int32 Send(uint32 module, int32 code, std::vector<const void*> args)
    {
        ModuleRequest request(code);
        for (size_t k = 0; k < args.size(); ++k)
            request.SetArg(int32(k), args[k]);
        EXPECT_EQ(request.Send(&test_support::SendAsScripting, module), 0);
        return module == kScriptingModuleCode ? request.Status() : request.ReplyResult();
    }
    void Name(UID item, const char* name)
    {
        const UIDRef ref(document.db, item);
        ASSERT_EQ(Send(kScriptingModuleCode, 1259, {&ref, test_support::P(name)}), 0);
    }

    VXCVMergeJob* job = nullptr;
    UIDRef document;
    UID picture = kInvalidUID, text = kInvalidUID, story = kInvalidUID;
};

}  // namespace

// Each logged error names the page item it happened in by the object name
// a script gave it; an overset text is logged as the story, whose frame
// carries the name.
TEST_F(LoggedItemsHost, LoggedErrorsCarryTheObjectNamesOfTheirItems)
{
    Name(picture, "Photo");
    Name(text, "Price box");
    int32 links = -1, perDocument = -1;
    ASSERT_EQ(Send(kCorvaneModuleCode, 508, {&document, nullptr, nullptr, nullptr, nullptr, &links, &perDocument}),
              0);
    ASSERT_EQ(Send(kCorvaneModuleCode, 1211, {}), 0);
    for (int32 k = 0; k < 20 && job->runState != 0; ++k)
        Tick(500);
    ASSERT_EQ(job->runState, 0);

    struct Case {
        int32 kind;
        std::string name;
        UIDRef item;
        std::string text;
    } cases[] = {
        {3, "Photo", UIDRef(document.db, picture), (root / "pics" / "gone.png").string()},
        {2, "Price box", UIDRef(document.db, story), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        const int32 n = 0;
        int32 kind = -1, value = -9;
        Str255 name = {0};
        UIDRef item;
        char* message = nullptr;
        ASSERT_EQ(Send(kCorvaneModuleCode, 1235, {&n, &c.kind, &kind, &value, name, &item, &message}), 0);
        EXPECT_EQ(kind, c.kind);
        EXPECT_EQ(Text(name), c.name);
        EXPECT_EQ(item, c.item);
        EXPECT_EQ(message ? std::string(message) : std::string(), c.text);
        DisposePtr(message);
    }
}
