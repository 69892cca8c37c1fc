// The job machine of the output-driver framework, as the test driver
// frameworkdriver carries it (the PPML driver's identity, recording set-up,
// page output and file step): with corestandin in the engine's place, whose
// silence lets the test send each job event itself, and with the real
// engine (vdpcore). Also the framework's naming, list, text, path, copy and
// child-process helpers.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "common/ModuleBus.h"
#include "drivers/framework/DriverDialogs.h"
#include "drivers/framework/DriverJob.h"
#include "engine/run/MergeJobState.h"
#include "engine/tags/AttributeRecords.h"
#include "engine/shell/VXCVIDs.h"
#include "engine/tags/DataTagManager.h"
#include "engine/tags/LinkRecords.h"
#include "platform/host/Documents.h"
#include "platform/sdk/CIdleTask.h"
#include "platform/sdk/HostClock.h"
#include "platform/sdk/IDialogMgr.h"
#include "platform/sdk/ISession.h"
#include "platform/sdk/ITextModel.h"
#include "tests/support/HostFixture.h"
#include "tests/support/PascalStrings.h"
#include "tests/support/TempFolder.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kDriver = "frameworkdriver.so";

int32 SendToDriver(uint32 code, int32 reserved, ModuleMessage* message)
{
    return RouteModuleMessage(kScriptlinkRoutingCodes, code, reserved, message);
}

class FrameworkJobHost : public test_support::HostFixture {
protected:
    FrameworkJobHost() : HostFixture("driver-job") {}

    void Start(const std::vector<std::string>& engine)
    {
        std::vector<std::string> plugIns = {kDriver};
        plugIns.insert(plugIns.end(), engine.begin(), engine.end());
        ASSERT_TRUE(StartHost(plugIns));
        job = Fn<OutputJobState* (*)()>("FrameworkDriverJob")();
        step = Fn<uint32 (*)()>("FrameworkDriverIdleStep");
        journal = Fn<const char* (*)()>("FrameworkDriverJournal");
        ASSERT_TRUE(job && step && journal);
        if (Symbol("corestandin.so", "CoreStandInJournal")) {
            standInJournal = reinterpret_cast<const char* (*)()>(Symbol("corestandin.so", "CoreStandInJournal"));
            standInLog = reinterpret_cast<const char* (*)()>(Symbol("corestandin.so", "CoreStandInErrorLog"));
        }
        step();   // registers
        ASSERT_EQ(host::NewDocument(&document), kSuccess);
        SetJobFolder();
    }

    // The next job's files go to a folder the script names.
    void SetJobFolder()
    {
        const std::string folder = (root / "out").string();
        fs::create_directories(folder);
        ModuleRequest options(1215);
        options.SetArg(10, folder.c_str());
        ASSERT_EQ(options.Send(&SendToDriver, kPPMLDriverModuleCode), 0);
    }

    template <class F>
    F Fn(const char* name)
    {
        return reinterpret_cast<F>(Symbol(kDriver, name));
    }

    // A bus-driven job of `records` records from record 1, one page set each;
    // with `attended`, one that may show dialogs (alerts on).
    int32 StartJob(int32 records = 1, bool attended = false)
    {
        uint8 block[224] = {};
        auto put = [&](size_t at, auto v) { std::memcpy(block + at, &v, sizeof v); };
        put(96, document.db);
        put(104, int32(document.uid));
        put(112, int32(1));
        put(116, int32(1 + records));
        put(120, int32(1));
        put(124, int32(5));
        put(136, int32(records - 1));
        put(140, int32(records));
        block[164] = 1;
        block[165] = attended ? 1 : 0;
        ModuleRequest start(306);
        start.UseRecord(block);
        EXPECT_EQ(start.Send(&SendToDriver, kPPMLDriverModuleCode), 0);
        return start.Status();
    }

    void Event(int32 code, int32 result = 0, uint8 declined = 0)
    {
        uint8 event[12] = {};
        std::memcpy(event, &result, 4);
        std::memcpy(event + 4, &code, 4);
        event[8] = declined;
        ModuleRequest ev(402);
        ev.UseRecord(event);
        ASSERT_EQ(ev.Send(&SendToDriver, kPPMLDriverModuleCode), 0);
    }

    void Poll(uint8 cancel, uint8 stepFlag)
    {
        uint8 running = 0;
        ModuleRequest poll(307);
        poll.SetArg(0, &running);
        poll.SetArg(6, &cancel);
        poll.SetArg(7, &stepFlag);
        ASSERT_EQ(poll.Send(&SendToDriver, kPPMLDriverModuleCode), 0);
    }

    // A job the engine starts for a tagged document of one page over
    // `records` records of a data file, as a script starts it: the data file
    // (1209), the session on the document (508), the range (1205) and the
    // PPML print start (1210); the engine then sends 306 and polls. Call
    // before Start: the record definitions file must be there when the
    // engine starts.
    static constexpr const char* kRowsDefinitions =
        "\"Rows\" recordDefinition;\r\t\"TARNELLDEF\" signature;\r\t\"A\" keyField;\r"
        "\t1:\"A\", 2:\"B\" fieldName;\r\t0 dataAccessMode;\r\t0 dataType;\r\t44 fieldDelimiter;\r"
        "\t10 recordDelimiter;\r\tTRUE \"\\\"\" textQualifier;\r\r"
        "\t\"A\" extractionRecord;\r\t\t\"A\" field;\r\r\t\"B\" extractionRecord;\r\t\t\"B\" field;\r\r";
    void WriteDefinitions()
    {
        test_support::WriteFileInFolders(root / "Application Data" / "Tarnell" / "Vellanix" / "Record Definitions",
                                         kRowsDefinitions);
    }
    // After Start: the definition selected, the document saved with a frame
    // linked to A, the data file of `records` records ("r1" ... in A, or the
    // texts given).
    void PrepareSession(int32 records, const std::vector<std::string>& texts = {})
    {
        auto select = reinterpret_cast<int16 (*)(ConstStringPtr)>(Symbol("vdpcore.so", "_Z22SelectRecordDefinitionPKh"));
        auto setFrameLink = reinterpret_cast<int16 (*)(IDataBase*, UID, const dbLinkRec*)>(
            Symbol("vdpcore.so", "_Z18SetFrameLinkRecordP9IDataBasejPK9dbLinkRec"));
        ASSERT_TRUE(select && setFrameLink);
        const uint8 rows[] = {4, 'R', 'o', 'w', 's'};
        ASSERT_EQ(select(rows), 0);
        const UID page = host::PageUID(document, 0);
        const PMRect b = host::PageBounds(document, page);
        frame = host::CreateTextFrame(document, page, PMRect(b.left + 36, b.top + 36, b.left + 300, b.top + 80), u"x");
        dbLinkRec link;
        std::memset(&link, 0, sizeof link);
        link.extractionRecord[0] = 1;
        link.extractionRecord[1] = 'A';
        link.key[0] = 1;
        link.key[1] = '1';
        ASSERT_EQ(setFrameLink(document.db, frame, &link), 0);
        if (beforeSave)
            beforeSave();
        fs::create_directories(root / "job");
        ASSERT_EQ(host::SaveDocumentAs(document, IDFile((root / "job" / "job.vdoc").string())), kSuccess);
        std::string data = "A,B\n";
        for (int32 r = 1; r <= records; ++r)
            data += (size_t(r) <= texts.size() ? texts[size_t(r - 1)] : "r" + std::to_string(r)) + ",b\n";
        dataFile = root / "rows.csv";
        test_support::WriteFileInFolders(dataFile, data);
    }
    int32 SendToEngine(int32 code, std::vector<const void*> args = {})
    {
        ModuleRequest request(code);
        for (size_t k = 0; k < args.size(); ++k)
            request.SetArg(int32(k), args[k]);
        EXPECT_EQ(request.Send(&SendToDriver, kCorvaneModuleCode), 0);
        return request.Reply().result;
    }
    // The session and the start; then the engine's and the driver's idle
    // tasks run until both are done.
    // `sequencing` is the engine's sequencing index (1205; 0: one record
    // after the other, 2: kind 5, each pass its own record range).
    void RunSessionJob(int32 records, int32 sequencing = 0)
    {
        int32 links = 0, perDocument = 0;
        const int32 first = 1;
        ASSERT_EQ(SendToEngine(1209, {dataFile.c_str()}), 0);
        ASSERT_EQ(SendToEngine(508, {&document, nullptr, nullptr, nullptr, nullptr, &links, &perDocument}), 0);
        ASSERT_EQ(SendToEngine(1205, {&first, &records, nullptr, nullptr, &sequencing}), 0);
        ASSERT_EQ(SendToEngine(1210), 0);
        auto runState = reinterpret_cast<VXCVMergeJob& (*)()>(Symbol("vdpcore.so", "_Z11GetMergeJobv"));
        ASSERT_TRUE(runState);
        for (int i = 0; i < 2000 && (runState().runState != 0 || job->jobState != kDriverStateIdle); ++i) {
            HostClock::Advance(50);
            hostsdk::RunDueIdleTasks();
        }
        EXPECT_EQ(runState().runState, 0);
    }
    fs::path dataFile;
    UID frame = kInvalidUID;
    std::function<void()> beforeSave;

    // The request codes corestandin took since `from`, blank-separated.
    std::string Requests(size_t from = 0)
    {
        std::string all = standInJournal(), codes;
        size_t at = 0;
        for (size_t line = 0; at < all.size(); ++line) {
            const size_t end = all.find('\n', at);
            if (line >= from)
                codes += (codes.empty() ? "" : " ") + all.substr(at, all.find(' ', at) - at);
            at = end + 1;
        }
        return codes;
    }
    size_t RequestCount() { return size_t(std::count(standInJournal(), standInJournal() + std::strlen(standInJournal()), '\n')); }

    OutputJobState* job = nullptr;
    uint32 (*step)() = nullptr;
    const char* (*journal)() = nullptr;
    const char* (*standInJournal)() = nullptr;
    const char* (*standInLog)() = nullptr;
    UIDRef document;
};

}  // namespace

// ---- The machine, event by event -----------------------------------------------------------

TEST_F(FrameworkJobHost, ABatchJobWalksTheStatesAndItsCancelPathClosesOnce)
{
    Start({"corestandin.so"});
    const size_t before = RequestCount();
    StartJob();
    EXPECT_EQ(job->jobState, kDriverStateWaitResourceCheck);
    // Each row: the event that ends the wait (0 for none, just a step), and
    // the state the machine then rests in after one step.
    struct Row {
        int32 event;
        int32 result;
        int32 rests;
    } rows[] = {
        {570, 0, 4},    // 2 -> 5 -> 3 -> (533)
        {533, 0, 15},   // 6 -> (530)
        {530, 0, 17},   // 7 -> (532)
        {532, 0, 30},   // 8 -> (531)
        {531, 0, 15},   // 11 -> 12 -> 14 -> (530)
        {530, 0, 17},   // 16 -> (532)
        {532, 0, 30},   // 28 -> 29 -> (531)
        // 31: the merged document (573) is refused: 43, the copy is open: 37.
        {531, 0, 37},
        {0, 0, 38},     // (532)
        {532, -1, 40},  // the failed close counts as closed: 39 -> (534)
        {534, 0, 44},   // 41 writes the report
        {0, 0, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.rests);
        if (r.event)
            Event(r.event, r.result);
        step();
        EXPECT_EQ(job->jobState, r.rests);
    }
    EXPECT_EQ(Requests(before), "570 537 533 530 532 531 530 532 531 573 1223 532 534 1293 1214");
    EXPECT_EQ(std::string(journal()), "setup " + (root / "out").string() + "/\n");
    const std::string log = standInLog();
    EXPECT_NE(log.find("The job was cancelled."), std::string::npos) << log;
    EXPECT_NE(log.find("0 files written to disk, records 1 to 1:"), std::string::npos) << log;
}

TEST_F(FrameworkJobHost, CancelWhileWaitingRunsTheCancelPathOnce)
{
    Start({"corestandin.so"});
    StartJob();
    for (int32 code : {570, 533, 530})
        Event(code), step();
    ASSERT_EQ(job->jobState, kDriverStateWaitClose);   // the copy was saved and is open
    const size_t before = RequestCount();
    Poll(1, 0);
    Poll(1, 0);
    step();   // 43, then 37
    step();   // (532)
    Event(532);
    step();   // (534)
    Event(534);
    step();
    step();
    EXPECT_EQ(job->jobState, kDriverStateIdle);
    EXPECT_EQ(Requests(before), "1223 532 534 1293 1214");
    EXPECT_NE(std::string(standInLog()).find("The job was cancelled."), std::string::npos);
}

TEST_F(FrameworkJobHost, JobEventsAndThe306Guard)
{
    Start({"corestandin.so"});
    // A declined check drops the job: no cancel path, no report. The check
    // failed already as it was sent (corestandin takes no 570): that is no
    // answer to the start, which the job took.
    EXPECT_EQ(StartJob(), 0);
    size_t before = RequestCount();
    Event(570, 0, 1);
    EXPECT_EQ(job->jobState, kDriverStateIdle);
    step();
    EXPECT_EQ(Requests(before), "");

    // A 306 during a job is refused and the job kept.
    StartJob();
    Event(570);
    step();
    ASSERT_EQ(job->jobState, kDriverStateWaitSaveSourceDocument);
    EXPECT_EQ(StartJob(), kDriverJobRefused);
    EXPECT_EQ(job->jobState, kDriverStateWaitSaveSourceDocument);

    // A failed close outside the cancel path enters it.
    job->jobState = kDriverStateWaitCloseFinal;
    job->pendingState = kDriverStateJobDone;
    job->workingCopyOpen = 1;
    Event(532, -1);
    EXPECT_EQ(job->jobState, kDriverStateCancelJob);
    step();
    EXPECT_EQ(job->jobState, kDriverStateCloseBatchDocument);

    // An event for a job that has ended changes nothing.
    job->jobState = kDriverStateIdle;
    job->pendingState = kDriverStateSetUpJob;
    Event(531);
    EXPECT_EQ(job->jobState, kDriverStateIdle);

    // Nor does a resource check outside its wait: a refused 306 leaves the
    // ending job as it is, and its set-up is not run again.
    job->jobState = kDriverStateEndJob;
    job->pendingState = kDriverStateSetUpJob;
    Event(570);
    EXPECT_EQ(job->jobState, kDriverStateEndJob);
    step();
    EXPECT_EQ(job->jobState, kDriverStateIdle);
}

// The printer name of the PostScript requests (1247, 1249) is kept for the
// next job: a later request with an empty name or none keeps it, and the
// job's end forgets it.
TEST_F(FrameworkJobHost, ThePostScriptRequestsKeepTheirPrinterNameForTheJob)
{
    Start({"corestandin.so"});
    auto options = Fn<const DriverJobOptions* (*)()>("FrameworkDriverJobOptions");
    ASSERT_TRUE(options);
    struct Row {
        int32 code;
        const char* name;   // null: no slot
        const char* kept;
    } rows[] = {
        {1247, "Proof", "Proof"}, {1247, "", "Proof"},  {1249, nullptr, "Proof"},
        {1249, "Press", "Press"}, {1249, "", "Press"}, {1247, nullptr, "Press"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(r.code) + " " + (r.name ? r.name : "-"));
        Str255 name = {0};
        ModuleRequest request(r.code);
        if (r.name) {
            test_support::SetP(name, r.name);
            request.SetArg(5, name);
        }
        ASSERT_EQ(request.Send(&SendToDriver, kPPMLDriverModuleCode), 0);
        const uint8* kept = options()->printerName;
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(kept + 1), kept[0]), r.kept);
    }
    job->jobState = kDriverStateEndJob;
    step();
    EXPECT_EQ(options()->printerName[0], 0);
}

TEST_F(FrameworkJobHost, AStepFlagRunsOneStepAndTheIdlePaceFollowsTheJob)
{
    Start({"corestandin.so"});
    EXPECT_EQ(step(), 500u);
    StartJob();
    Event(570);
    EXPECT_EQ(job->jobState, kDriverStateSetUpJob);
    const size_t before = RequestCount();
    Poll(0, 1);
    EXPECT_EQ(job->jobState, kDriverStateWaitSaveSourceDocument);
    Poll(0, 0);
    EXPECT_EQ(job->jobState, kDriverStateWaitSaveSourceDocument);
    EXPECT_EQ(Requests(before), "537 533");
    EXPECT_EQ(step(), 50u);
}

TEST_F(FrameworkJobHost, AnEventThatNeverComesEndsTheWaitWithAnErrorLine)
{
    Start({"corestandin.so"});
    StartJob();
    Event(570);
    step();
    ASSERT_EQ(job->jobState, kDriverStateWaitSaveSourceDocument);
    HostClock::Advance(kStepAnswerLimitMs);
    step();
    EXPECT_EQ(job->jobState, kDriverStateWaitSaveSourceDocument);
    HostClock::Advance(1);
    step();   // 43 -> 41
    step();
    step();
    EXPECT_EQ(job->jobState, kDriverStateIdle);
    const std::string log = standInLog();
    EXPECT_NE(log.find("No answer from the main plug-in to request 533 of the job."), std::string::npos) << log;
}

// The set-up dialog, as the host records it: made from the driver's view
// resource, its switcher told the dialog service, the three interfaces and
// the first panel, opened and waited for. A class without a provider, or a
// dialog without the switcher, opens nothing.
TEST_F(FrameworkJobHost, OpenDriverDialogCreatesSwitchesOpensAndWaits)
{
    Start({"corestandin.so"});
    auto open = Fn<int16 (*)(uint32, uint32, uint32, uint32, int16)>("FrameworkDriverOpenDialog");
    ASSERT_TRUE(open);
    struct Case {
        const char* what;
        uint32 dialogClass, switcher;
        int16 wait;
        int16 opened;
        size_t created;   // dialogs the host made
    } cases[] = {
        {"the driver's dialog, waited for", 0x101E12, 0x101E7D, 1, 1, 1},
        {"the same without waiting", 0x101E12, 0x101E7D, 0, 1, 1},
        {"a class without a provider", 0x101E13, 0x101E7D, 1, 0, 0},
        {"a host class that is no dialog provider", kDialogBoss.Get(), 0x101E7D, 1, 0, 0},
        {"a dialog without that switcher", 0x101E12, 0x101E7E, 1, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        hostsdk::ClearDialogRecords();
        EXPECT_EQ(open(c.dialogClass, c.switcher, 0x101E01, 0x101E8C, c.wait), c.opened);
        const std::vector<DialogRecord> dialogs = hostsdk::DialogRecords();
        ASSERT_EQ(dialogs.size(), c.created);
        if (!c.created)
            continue;
        const DialogRecord& d = dialogs[0];
        EXPECT_EQ(d.plugin, PluginID(0x101E00));
        EXPECT_EQ(d.resourceID, kSetUpDialogResource);
        EXPECT_EQ(d.openCount, c.opened);
        EXPECT_EQ(d.waitCount, c.opened && c.wait ? 1 : 0);
        if (c.opened) {
            EXPECT_EQ(d.dialogService, ServiceID(0x101E01));
            EXPECT_EQ(d.switcherInterfaces, (std::vector<PMIID>{1544, 1543, 1571}));
            EXPECT_EQ(d.selectedPanel, WidgetID(0x101E8C));
        } else {
            EXPECT_EQ(d.dialogService, ServiceID());
            EXPECT_TRUE(d.switcherInterfaces.empty());
        }
    }
}

// An attended job opens the set-up dialog in state 2, once. Cancelled (what
// a server answers) the job takes the cancel path, which with nothing saved
// neither closes nor restores; confirmed it goes on as a bus-driven job does.
TEST_F(FrameworkJobHost, AnAttendedJobIsSetUpInTheDriversDialog)
{
    Start({"corestandin.so"});
    for (const bool confirmed : {false, true}) {
        SCOPED_TRACE(confirmed);
        hostsdk::ClearDialogRecords();
        hostsdk::SetDialogAnswer(0x101E00, kSetUpDialogResource, confirmed ? 1 : 0);
        SetJobFolder();
        StartJob(1, true);
        const size_t before = RequestCount();
        Event(570);
        step();
        const std::vector<DialogRecord> dialogs = hostsdk::DialogRecords();
        ASSERT_EQ(dialogs.size(), 1u);
        EXPECT_EQ(dialogs[0].openCount, 1);
        EXPECT_EQ(dialogs[0].waitCount, 1);
        EXPECT_EQ(dialogs[0].selectedPanel, WidgetID(0x101E8C));
        if (confirmed) {
            EXPECT_EQ(job->jobState, kDriverStateWaitSaveSourceDocument);
            EXPECT_EQ(Requests(before), "537 533");
            // The job runs its course as any other: cancelled before its
            // first save it only reports.
            Poll(1, 0);
        } else {
            EXPECT_EQ(job->jobState, kDriverStateJobReport);
            EXPECT_EQ(Requests(before), "1223");
        }
        for (int i = 0; i < 5 && job->jobState != kDriverStateIdle; ++i)
            step();
        EXPECT_EQ(Requests(before), confirmed ? "537 533 1223 1293 1214" : "1223 1293 1214");
        EXPECT_NE(std::string(standInLog()).find("The job was cancelled."), std::string::npos);
        EXPECT_EQ(job->jobState, kDriverStateIdle);
        EXPECT_EQ(hostsdk::DialogRecords().size(), 1u);
        EXPECT_EQ(hostsdk::DialogRecords()[0].openCount, 1);
    }
}

// ---- With the real engine -------------------------------------------------------------------

TEST_F(FrameworkJobHost, TheEnginesResourceCheckAnswersInsideTheRequest)
{
    Start({"vdpcore.so", "slugtags.so"});
    EXPECT_EQ(StartJob(), 0);
    // The job event came before 306 returned: the same state as a later one.
    EXPECT_EQ(job->jobState, kDriverStateSetUpJob);
    // The engine saves the source inside 533 and answers it there too, so the
    // machine is past the wait when the step returns.
    step();
    EXPECT_EQ(job->jobState, kDriverStateSaveWorkingCopyFirst);
}

// The engine starts the job for a session of one record: the batch states
// run to the end and the one file holds its page set.
TEST_F(FrameworkJobHost, AJobWithTheEngineRunsTheBatchStatesToTheEnd)
{
    WriteDefinitions();
    Start({"vdpcore.so", "slugtags.so"});
    PrepareSession(1);
    RunSessionJob(1);
    EXPECT_EQ(job->jobState, kDriverStateIdle);
    EXPECT_NE(std::string(journal()).find("file 1 1"), std::string::npos) << journal();
    EXPECT_EQ(std::count(job->stateTrail.begin(), job->stateTrail.end(), kDriverStateCancelJob), 0);
}

// ---- Helpers ---------------------------------------------------------------------------------

TEST_F(FrameworkJobHost, ElapsedTimesOutputNamesAndTheFilesList)
{
    Start({"corestandin.so"});
    auto elapsed = Fn<const char* (*)(uint32, bool)>("FrameworkDriverElapsed");
    struct Time {
        uint32 seconds;
        const char* keys;
        const char* english;
    } times[] = {
        {0, "", ""},
        {59, "59 seconds", "59 seconds"},
        {60, "1 minute", "1 minutes"},
        {3661, "1 hour, 1 minute, 1 second", "1 hours, 1 minutes, 1 seconds"},
        {7199, "1 hour, 59 minutes, 59 seconds", "1 hours, 59 minutes, 59 seconds"},
        {7200, "2 hours", "2 hours"},
    };
    for (const Time& t : times) {
        EXPECT_EQ(std::string(elapsed(t.seconds, true)), t.keys) << t.seconds;
        EXPECT_EQ(std::string(elapsed(t.seconds, false)), t.english) << t.seconds;
    }

    auto name = Fn<const char* (*)(const char*, uint32, int32, int32, const char*)>("FrameworkDriverOutputName");
    const std::string job38 = "abcdefghijklmnopqrstuvwxyz0123456789AB";
    struct Name {
        const char* jobName;
        int32 counter, kind;
        const char* extension;
        std::string want;
    } names[] = {
        {job38.c_str(), 1, 0, nullptr, job38.substr(0, 26) + "5f3a1b2c1.pdf"},
        {job38.c_str(), 1, 1, "eps", job38.substr(0, 24) + "5f3a1b2c_O1.eps"},
        {"short", 1, 2, nullptr, "short5f3a1b2c_P1.pdf"},
        {job38.c_str(), 9, 0, nullptr, job38.substr(0, 26) + "5f3a1b2c9.pdf"},
        {job38.c_str(), 10, 0, nullptr, job38.substr(0, 25) + "5f3a1b2c10.pdf"},
    };
    for (const Name& n : names) {
        const char* got = name(n.jobName, 0x5f3a1b2c, n.counter, n.kind, n.extension);
        ASSERT_NE(got, nullptr);
        EXPECT_EQ(std::string(got), n.want);
    }
    EXPECT_EQ(std::string(name(job38.c_str(), 0x5f3a1b2c, 1, 0, nullptr)).size(), 39u);

    auto files = Fn<const char* (*)(int32)>("FrameworkDriverFilesList");
    EXPECT_EQ(std::string(files(3)), "\tf1\r\tf2\r\tf3\r");
    EXPECT_EQ(std::string(files(11)), "\tf1\r\tf2\r\tf3\r\t...\r\tf9\r\tf10\r\tf11\r");
    EXPECT_EQ(std::string(files(12)), "\tf1\r\tf2\r\tf3\r\t...\r\tf10\r\tf11\r\tf12\r");
}

TEST_F(FrameworkJobHost, CaretsPathsAndNames)
{
    Start({"corestandin.so"});
    auto caret = Fn<const char* (*)(const char*, const char*, const char*)>("FrameworkDriverCaret");
    EXPECT_EQ(std::string(caret("a^0b^1c", "X", nullptr)), "aXbc");
    EXPECT_EQ(std::string(caret("^x and ^", nullptr, nullptr)), "^x and ^");
    EXPECT_EQ(std::string(caret(std::string(250, 'a').append("^0").c_str(), "12345", nullptr)).size(), 250u);

    auto fileName = Fn<const char* (*)(const char*)>("FrameworkDriverFileName");
    EXPECT_EQ(std::string(fileName("/a/b/")), "");
    EXPECT_EQ(std::string(fileName("plain")), "plain");
    EXPECT_EQ(std::string(fileName("/a/b.pdf")), "b.pdf");
    auto same = Fn<bool (*)(const char*, const char*)>("FrameworkDriverSameFolder");
    EXPECT_TRUE(same("/a/b/", "/a/b"));
    EXPECT_FALSE(same("/a/b", "/a/c"));
    auto ascii = Fn<const char* (*)(const char*)>("FrameworkDriverNonASCII");
    EXPECT_EQ(std::string(ascii("Caf\xC3\xA9 n\xC3\xBC-1.pdf")), "Caf_ n_-1.pdf");
    auto inPlace = Fn<int32 (*)(int32)>("FrameworkDriverPStrInPlace");
    EXPECT_EQ(inPlace(300), 255);
    EXPECT_EQ(inPlace(7), 7);

    auto probe = Fn<int16 (*)(const char*, int16*)>("FrameworkDriverProbe");
    const fs::path locked = root / "locked";
    fs::create_directories(locked);
    int16 code = 0;
    EXPECT_EQ(probe(root.c_str(), &code), 1);
    EXPECT_FALSE(fs::exists(root / "ZPXTestFile.txt"));
    if (geteuid() != 0) {
        chmod(locked.c_str(), 0555);
        EXPECT_EQ(probe(locked.c_str(), &code), 0);
        EXPECT_FALSE(fs::exists(locked / "ZPXTestFile.txt"));
        chmod(locked.c_str(), 0755);
    }
}

TEST_F(FrameworkJobHost, CopiesAndChildProcesses)
{
    Start({"corestandin.so"});
    auto copy = Fn<int16 (*)(const char*, const char*, uint8*)>("FrameworkDriverCopy");
    const fs::path a = root / "a.pdf";
    test_support::WriteFileInFolders(a, "source bytes");
    uint8 same = 0;
    // The same file by another spelling is found by its inode, not touched.
    const std::string other = (root / "." / "a.pdf").string();
    EXPECT_EQ(copy(a.c_str(), other.c_str(), &same), -1);
    EXPECT_EQ(same, 1);
    EXPECT_EQ(test_support::ReadFileBytes(a), "source bytes");
    fs::create_hard_link(a, root / "link.pdf");
    EXPECT_EQ(copy(a.c_str(), (root / "link.pdf").c_str(), &same), -1);
    EXPECT_EQ(test_support::ReadFileBytes(a), "source bytes");
    // A copy replaces the destination whole and leaves no temporary file.
    test_support::WriteFileInFolders(root / "b.pdf", "an older and longer destination");
    EXPECT_EQ(copy(a.c_str(), (root / "b.pdf").c_str(), &same), 0);
    EXPECT_EQ(same, 0);
    EXPECT_EQ(test_support::ReadFileBytes(root / "b.pdf"), "source bytes");
    // A failed copy leaves nothing behind.
    EXPECT_NE(copy(a.c_str(), (root / "missing" / "c.pdf").c_str(), &same), 0);
    size_t entries = 0;
    for (const auto& e : fs::directory_iterator(root))
        entries += e.path().filename().string().find(".copy-") != std::string::npos;
    EXPECT_EQ(entries, 0u);

    auto run = Fn<int16 (*)(const char* const*, const char**, int32*)>("FrameworkDriverRun");
    const char* out = nullptr;
    int32 length = 0;
    struct Case {
        std::vector<const char*> argv;
        int16 result;
        int32 length;
    } cases[] = {
        // More than a pipe holds: read to the end, the first 24,576 kept.
        {{"sh", "-c", "yes | head -c 200000", nullptr}, 0, 24576},
        {{"sh", "-c", "echo hi; exit 3", nullptr}, 1, 3},
        {{"sh", "-c", "kill -TERM $$", nullptr}, 1, 0},
        {{"no-such-tool-anywhere", nullptr}, 1, 0},
        // An argument is passed whole: no shell sees the semicolon.
        {{"echo", "a; false", nullptr}, 0, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argv[0]);
        EXPECT_EQ(run(c.argv.data(), &out, &length), c.result);
        EXPECT_EQ(length, c.length);
    }
}

// Ten one-page records by page-set mode, each job started by the engine's
// session requests.
TEST_F(FrameworkJobHost, BatchesFillFilesByPageSetMode)
{
    struct Case {
        const char* what;
        int32 count;   // pPPJ of message 1215
        uint8 subset;
        std::string files;
    } cases[] = {
        {"mode 2, n = 4: files of 4, 4 and 2 page sets", 4, 0, "file 1 4\nfile 2 4\nfile 3 2\n"},
        {"mode 1: one file", 0, 0, "file 1 10\n"},
    };
    WriteDefinitions();
    Start({"vdpcore.so", "slugtags.so"});
    PrepareSession(10);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ModuleRequest options(1215);
        options.SetArg(1, &c.count);
        options.SetArg(2, &c.subset);
        ASSERT_EQ(options.Send(&SendToDriver, kPPMLDriverModuleCode), 0);
        Fn<void (*)()>("FrameworkDriverClearJournal")();
        const int32 pagesBefore = host::PageCount(document);
        RunSessionJob(10);
        EXPECT_EQ(job->jobState, kDriverStateIdle);
        std::string files, all = journal();
        for (size_t at = all.find("file "); at != std::string::npos; at = all.find("file ", at + 1))
            files += all.substr(at, all.find('\n', at) - at + 1);
        EXPECT_EQ(files, c.files) << all;
        // The job ends with the source reopened from its file: each batch was
        // rolled back, so the template is as it was.
        document = host::FindDocumentByFile(IDFile((root / "job" / "job.vdoc").string()));
        ASSERT_TRUE(document.db) << "the source is open again";
        EXPECT_EQ(host::PageCount(document), pagesBefore);
    }
}

// The ranges and files of the page-set modes that the batches decide: mode 3
// splits the records into ranges of n page sets, which NextPageSet takes in
// order; mode 4 makes the first record list's count (one entry per batch
// from this engine) the page sets of each file. In mode 3 the journal's page
// lines carry the range each batch was merged in.
TEST_F(FrameworkJobHost, SubsetRangesAndAdjustedFiles)
{
    struct Case {
        const char* what;
        int32 records;
        int32 sequencing;   // the engine's index: 2 gives kind 5, 0 kind 1
        int32 mode, n;
        std::string ranges, files;
    } cases[] = {
        {"mode 3, n = 2", 5, 2, 3, 2, "1-3 3-5 5-6 ", "file 1 2\nfile 2 2\nfile 3 1\n"},
        {"mode 4 takes the first list's count", 4, 0, 4, 3, "", "file 1 1\nfile 2 1\nfile 3 1\nfile 4 1\n"},
    };
    WriteDefinitions();
    Start({"vdpcore.so", "slugtags.so"});
    PrepareSession(10);
    auto setMode = Fn<void (*)(int32, int32)>("FrameworkDriverSetPageSetMode");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        setMode(c.mode, c.n);
        Fn<void (*)()>("FrameworkDriverClearJournal")();
        RunSessionJob(c.records, c.sequencing);
        EXPECT_EQ(job->jobState, kDriverStateIdle);
        EXPECT_EQ(std::count(job->stateTrail.begin(), job->stateTrail.end(), kDriverStateCancelJob), 0);
        std::string files, ranges, all = journal();
        for (size_t at = all.find("file "); at != std::string::npos; at = all.find("file ", at + 1))
            files += all.substr(at, all.find('\n', at) - at + 1);
        for (size_t at = all.find(" range "); at != std::string::npos; at = all.find(" range ", at + 1)) {
            int32 first = 0, end = 0;
            ASSERT_EQ(std::sscanf(all.c_str() + at, " range %d %d", &first, &end), 2);
            const std::string range = std::to_string(first) + "-" + std::to_string(end) + " ";
            if (ranges.size() < range.size() || ranges.compare(ranges.size() - range.size(), range.size(), range) != 0)
                ranges += range;
        }
        if (c.mode == 3) {
            EXPECT_EQ(ranges, c.ranges) << all;
        }
        EXPECT_EQ(files, c.files) << all;
        if (c.mode == 4) {
            EXPECT_NE(all.find("list 1 perFile 1"), std::string::npos) << all;
        }
        document = host::FindDocumentByFile(IDFile((root / "job" / "job.vdoc").string()));
        ASSERT_TRUE(document.db);
    }
}

// A record whose text stays overset, with the engine set to omit such page
// sets, is skipped (session error 3, an errors line); a page whose action
// frame finds its word is omitted (session error 2, a warnings line). Both
// reach the job report in the engine's log, named by the job (the name a
// script gave, accent and all, in the report's UTF-8); the other records are
// output.
TEST_F(FrameworkJobHost, SkippedRecordsAndOmittedPagesAreSessionErrors)
{
    WriteDefinitions();
    Start({"vdpcore.so", "slugtags.so"});
    auto encodeRule = reinterpret_cast<int16 (*)(IDataBase*, UID, attrRuleRec*)>(
        Symbol("vdpcore.so", "_Z24EncodeActionFrameAttrRecP9IDataBasejP11attrRuleRec"));
    auto encodeLink = reinterpret_cast<int16 (*)(const dbLinkRec*, Ptr*, int16)>(
        Symbol("vdpcore.so", "_Z16EncodeLinkRecordPK9dbLinkRecPPcs"));
    auto prefs = reinterpret_cast<uint8* (*)()>(Symbol("vdpcore.so", "_Z11GetAppPrefsv"));
    auto sessionErrors = reinterpret_cast<const int32* (*)()>(Symbol("vdpcore.so", "_Z19GetSessionErrorListv"));
    ASSERT_TRUE(encodeRule && encodeLink && prefs && sessionErrors);
    // A second frame whose one character is a tagged run of A, and whose
    // action frame omits the page when the text holds "omit".
    beforeSave = [&] {
        const UID page = host::PageUID(document, 0);
        const PMRect b = host::PageBounds(document, page);
        const UID tagged =
            host::CreateTextFrame(document, page, PMRect(b.left + 36, b.top + 100, b.left + 300, b.top + 130), u"y");
        dbLinkRec link;
        std::memset(&link, 0, sizeof link);
        link.extractionRecord[0] = 1;
        link.extractionRecord[1] = 'A';
        link.key[0] = 1;
        link.key[1] = '1';
        Ptr blob = nullptr;
        ASSERT_EQ(encodeLink(&link, &blob, 0), 0);
        tagDataRec info;
        info[0] = PMString("Corvane");
        info[1] = PMString("Highlight");
        info[2] = PMString("Green");
        info[3] = PMString("Spare");
        InterfacePtr<IVXCVDataTagManager> manager(static_cast<IVXCVDataTagManager*>(
            GetExecutionContextSession()->QueryInterface(IID_IVXCVDATATAGMANAGER)));
        ASSERT_TRUE(manager);
        InterfacePtr<ITextModel> model(document.db, host::StoryOfFrame(UIDRef(document.db, tagged)), IID_ITEXTMODEL);
        ASSERT_EQ(manager->ApplyDataTag(model, info, blob, 0, 1), 0);
        attrRuleRec rule;
        rule.criteria.push_back({2, PMString("omit"), 0});   // contains
        rule.actions.push_back({1, PMString(), 0});          // omit the page
        ASSERT_EQ(encodeRule(document.db, tagged, &rule), 0);
    };
    PrepareSession(5, {"r1", "omit r2", "r3", std::string(3000, 'w'), "r5"});
    const int16 omitOverset = 1;
    std::memcpy(prefs() + 9040, &omitOverset, sizeof omitOverset);
    const std::string logFile = (root / "merge.log").string();
    SendToEngine(1204, {logFile.c_str()});
    // The base job name as the scripting plug-in hands it on: UTF-8.
    ModuleRequest options(1215);
    options.SetArg(0, "\x05" "Caf\xC3\xA9");
    ASSERT_EQ(options.Send(&SendToDriver, kPPMLDriverModuleCode), 0);
    RunSessionJob(5);
    EXPECT_EQ(job->jobState, kDriverStateIdle);

    std::vector<int32> errors(sessionErrors(), sessionErrors() + 10);
    errors.erase(std::remove(errors.begin(), errors.end(), 0), errors.end());
    std::sort(errors.begin(), errors.end());
    EXPECT_EQ(errors, (std::vector<int32>{2, 3}));
    EXPECT_EQ(job->pageSetsOmitted, 1);
    EXPECT_EQ(job->pageSetsPrinted, 4);
    EXPECT_EQ(job->pagesOmittedByRule, 1);
    const std::string log = test_support::ReadFileBytes(logFile);
    // Its one overset frame counts once: the count pass before the building
    // pass merges nothing.
    EXPECT_NE(log.find("Errors:\r\tRecord 4, in job Café, contained 1 overset text boxes, 0 missing variable "
                       "pictures, and 0 damaged variable pictures. Document was skipped.\r"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("Warnings:\r\tPage 2, in job Café was omitted.\r"), std::string::npos) << log;
    // The file, in the output folder, is named after the job too.
    EXPECT_NE(log.find("records 1 to 5:\r\t" + (root / "out" / "Café").string()), std::string::npos) << log;
    EXPECT_EQ(log.find("The job was cancelled."), std::string::npos) << log;
}
