// A driver's job in the host, with the test driver standing in for the
// output driver: the print run's start request and its job block, the poll
// on every tick until the driver stops, a start that fails, and the step
// requests of the job protocol, each answered by exactly one job event to
// the driver that sent it.
#include <algorithm>
#include <string>
#include <vector>

#include "common/ModuleBus.h"
#include "engine/run/MergeJobState.h"
#include "engine/shell/EngineGlobals.h"
#include "platform/host/Documents.h"
#include "tests/plugins/TestDriver.h"
#include "tests/support/EngineHostFixture.h"

namespace {

using namespace engine_host_test;

constexpr size_t kSelectedFormat = 22880;
constexpr size_t kOutputOption = 9033;
constexpr size_t kOutputValue = 9037;
constexpr int32 kPrintToDriver = 1;
constexpr int32 kPrintCurrentDocument = 0x10003;

int32 SendToEngine(uint32 code, int32 reserved, ModuleMessage* message)
{
    return RouteModuleMessage(kDriverRoutingCodes, code, reserved, message);
}

template <class T>
T At(const uint8* area, size_t offset)
{
    T value;
    std::memcpy(&value, area + offset, sizeof value);
    return value;
}

class DriverJobHost : public EngineHost {
protected:
    void SetUp() override
    {
        EngineHost::SetUp();
        Start({"slugtags.so", "testdriver.so"});
        auto configure = reinterpret_cast<TestDriverConfigureFn>(Symbol("testdriver.so", "TestDriverConfigure"));
        setJob = reinterpret_cast<TestDriverSetJobFn>(Symbol("testdriver.so", "TestDriverSetJob"));
        reset = reinterpret_cast<TestDriverResetFn>(Symbol("testdriver.so", "TestDriverReset"));
        log = reinterpret_cast<TestDriverGetLogFn>(Symbol("testdriver.so", "TestDriverGetLog"));
        journal = reinterpret_cast<TestDriverJournalFn>(Symbol("testdriver.so", "TestDriverJournal"));
        ASSERT_TRUE(configure && setJob && reset && log && journal) << "testdriver.so is needed";
        job = &Engine<VXCVMergeJob& (*)()>("_Z11GetMergeJobv")();
        run = &Engine<engineRunState& (*)()>("_Z17GetEngineRunStatev")();
        prefs = Engine<uint8* (*)()>("_Z11GetAppPrefsv")();
        sessionErrors = Engine<const int32* (*)()>("_Z19GetSessionErrorListv");
        addVariablePage = Engine<int16 (*)(int32)>("_Z21AddVariablePageNumberi");
        ASSERT_TRUE(job && run && prefs && sessionErrors && addVariablePage);

        const TestDriverRegistration pdf{11007, kPDFDriverModuleCode, "Test PDF", 0, 0, 1, 0};
        configure(&pdf, 1);
        Tick(500);
        ASSERT_EQ(log()->registrationsSent, 1);
        reset();
    }

    void RequestPrintRun(int32 format, int32 command = kPrintToDriver)
    {
        std::memcpy(prefs + kSelectedFormat, &format, sizeof format);
        run->mergeCommand = command;
        job->runState = 1;
    }

    // A step request as the driver `sender` sends it; answers R+0.
    int32 SendStep(uint32 sender, int32 code, ModuleParams* params)
    {
        ModuleRequest request(code);
        request.SetSenderCode(sender);
        if (params)
            request.Params() = *params;
        else
            request.WithoutParams();
        EXPECT_EQ(request.Send(&SendToEngine, kCorvaneModuleCode), 0);
        EXPECT_EQ(request.Status(), 0);
        return request.Reply().result;
    }

    fs::path WorkingCopy() const { return root / "working copy.json"; }

    TestDriverSetJobFn setJob = nullptr;
    TestDriverResetFn reset = nullptr;
    TestDriverGetLogFn log = nullptr;
    TestDriverJournalFn journal = nullptr;
    VXCVMergeJob* job = nullptr;
    engineRunState* run = nullptr;
    uint8* prefs = nullptr;
    const int32* (*sessionErrors)() = nullptr;
    int16 (*addVariablePage)(int32) = nullptr;
};

}  // namespace

TEST_F(DriverJobHost, APrintRunSendsTheJobBlockAndPollsUntilTheDriverStops)
{
    UIDRef document;
    ASSERT_EQ(host::NewDocument(&document), kSuccess);
    run->jobDocument = document;
    // Records 3 to 9 in page sets of 3: the preparation makes the window
    // 2..9 and 3 page sets to process.
    run->firstRecord = 3;
    run->lastRecord = 9;
    run->recordsPerDocument = 3;
    job->sequencing = 5;
    job->sequenceBase = 1;
    prefs[kOutputOption] = 1;
    const int16 outputValue = 77;
    std::memcpy(prefs + kOutputValue, &outputValue, sizeof outputValue);
    for (int32 page : {3, 5})
        addVariablePage(page);
    job->displayFlag = 1;

    RequestPrintRun(11007);
    Tick(500);
    ASSERT_EQ(log()->starts, 1);
    EXPECT_EQ(log()->startDriver, kPDFDriverModuleCode);
    const uint8* block = log()->jobBlock;
    EXPECT_EQ(At<IDataBase*>(block, 96), document.db);
    EXPECT_EQ(At<int32>(block, 104), int32(document.uid));
    struct Field {
        size_t offset;
        int32 value;
    } fields[] = {{112, 3}, {116, 6}, {120, 3}, {124, 5}, {128, 1}, {132, 2}, {136, 9}, {140, 3},
                  {160, int32(kPDFDriverModuleCode)}};
    for (const Field& f : fields)
        EXPECT_EQ(At<int32>(block, f.offset), f.value) << "job block +" << f.offset;
    EXPECT_EQ(block[144], 1);
    EXPECT_EQ(At<int16>(block, 166), 77);
    EXPECT_EQ(log()->variablePages, 0xFFFF) << "pages 3 and 5 are not consecutive";
    EXPECT_FALSE(run->jobDocument.db) << "the driver works on its own copy";

    // The first poll ran on the same tick; the driver's job runs two polls.
    EXPECT_EQ(job->runState, 2);
    Tick(500);
    EXPECT_EQ(job->driverCounters[2], 6);
    job->displayFlag = 0;
    Tick(500);
    EXPECT_EQ(std::string(journal()),
              "306 WzkF\n"
              "307 WzkF running 1 cancel 0 display 1\n"
              "307 WzkF running 1 cancel 0 display 1\n"
              "307 WzkF running 0 cancel 0 display 0\n");
    EXPECT_EQ(log()->pollDriver, kPDFDriverModuleCode);
    EXPECT_EQ(job->runState, 0);
    EXPECT_EQ(job->percentComplete, 100);
    EXPECT_EQ(job->jobErrorCode, 0);
    EXPECT_EQ(AlertsOf(AlertKind::Error), 0u);
    Tick(500);
    EXPECT_EQ(log()->polls, 3) << "nothing is polled once the run is over";
}

// The record window that the preparation hands the driver, by sequencing
// kind, first and last record (F, L) and records per document (R), with 12
// records selected.
TEST_F(DriverJobHost, ThePreparationSetsTheRecordWindowBySequencingKind)
{
    struct Case {
        const char* what;
        int32 kind, first, last, perDocument;
        int32 rangeStart, rangeEnd, toProcess, passes, perPass;
    } cases[] = {
        {"kind 1: F-1..N, L-F+1 records in ceil(that / R) passes", 1, 3, 10, 3, 2, 12, 8, 3, 3},
        {"kind 1 over every record (0 and 0)", 1, 0, 0, 5, 0, 12, 12, 3, 5},
        {"kind 3: 0..N, (L-F+R) / R page sets", 3, 1, 10, 4, 0, 12, 3, 3, 4},
        {"kind 4: 0..N, one page set per record", 4, 2, 10, 4, 0, 12, 9, 9, 4},
        {"kind 5: F-1..L, (L-F+R) / R page sets", 5, 1, 10, 4, 0, 10, 3, 3, 4},
        {"another kind keeps the window and the passes", 2, 1, 10, 4, 7, 9, 10, 5, 4},
        {"records per document 0 counts as 1", 1, 1, 4, 0, 0, 12, 4, 4, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reset();
        job->recordCount = 12;
        job->sequencing = c.kind;
        job->rangeStart = 7;
        job->rangeEnd = 9;
        job->passCount = 5;
        run->firstRecord = c.first;
        run->lastRecord = c.last;
        run->recordsPerDocument = c.perDocument;
        RequestPrintRun(11007);
        Tick(500);
        ASSERT_EQ(log()->starts, 1);
        const uint8* block = log()->jobBlock;
        const int32 first = c.first == 0 ? 1 : c.first;
        EXPECT_EQ(At<int32>(block, 112), first) << "the current record, 1-based";
        EXPECT_EQ(At<int32>(block, 116), first + c.toProcess) << "current record + records to process";
        EXPECT_EQ(At<int32>(block, 120), c.perPass);
        EXPECT_EQ(At<int32>(block, 132), c.rangeStart);
        EXPECT_EQ(At<int32>(block, 136), c.rangeEnd);
        EXPECT_EQ(At<int32>(block, 140), c.passes);
        for (int32 tick = 0; tick < 5 && job->runState != 0; ++tick)
            Tick(500);
        EXPECT_EQ(job->runState, 0);
        EXPECT_EQ(job->currentRecord, first - 1) << "the driver's passes move the record, not the engine's";
    }
}

TEST_F(DriverJobHost, TheCancelRequestReachesTheDriver)
{
    setJob(0, 100);
    RequestPrintRun(11007, kPrintCurrentDocument);
    Tick(500);
    EXPECT_EQ(At<int32>(log()->jobBlock, 140), 1) << "printing the current document is one pass";
    EXPECT_EQ(log()->variablePages, 0);
    job->cancelRequest = 1;
    Tick(500);
    EXPECT_EQ(std::string(journal()),
              "306 WzkF\n"
              "307 WzkF running 1 cancel 0 display 0\n"
              "307 WzkF running 0 cancel 1 display 0\n");
    EXPECT_EQ(job->runState, 0);
}

TEST_F(DriverJobHost, APrintRunWhoseDriverCannotStartIsReported)
{
    struct Case {
        const char* what;
        int32 format;
        int32 driverAnswer;
        int32 error;
    } cases[] = {
        {"no driver for the format", 11010, 0, -6021},
        {"the placeholder names a format without a driver", 1000, 0, -6021},
        {"the driver refuses the job", 11007, -5, -5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AlertLog::Clear();
        reset();
        job->jobErrorCode = 0;
        setJob(c.driverAnswer, 2);
        RequestPrintRun(c.format);
        Tick(500);
        EXPECT_EQ(job->runState, 0) << "the run ends on the tick it was prepared";
        // A driver that refused the job is still polled once, and says it
        // runs nothing.
        const int32 sent = c.format == 11007 ? 1 : 0;
        EXPECT_EQ(log()->starts, sent);
        EXPECT_EQ(log()->polls, sent);
        EXPECT_EQ(job->jobErrorCode, c.error);
        const int32* errors = sessionErrors();
        EXPECT_TRUE(std::find(errors, errors + 10, c.error) != errors + 10);
        ASSERT_EQ(AlertsOf(AlertKind::Error), 1u);
        EXPECT_NE(AlertLog::Records()[0].text.find(std::to_string(c.format)), std::string::npos)
            << AlertLog::Records()[0].text;
    }
}

TEST_F(DriverJobHost, EachStepGetsOneJobEventFromItsSender)
{
    UIDRef saved;
    ASSERT_EQ(host::NewDocument(&saved), kSuccess);
    ASSERT_EQ(host::SaveDocumentAs(saved, IDFile(WorkingCopy().string())), kSuccess);
    ASSERT_EQ(host::CloseDocument(saved), kSuccess);
    UIDRef open;
    ASSERT_EQ(host::NewDocument(&open), kSuccess);

    const UIDRef garbage(reinterpret_cast<IDataBase*>(0x10), UID(77));
    struct Case {
        const char* what;
        uint32 sender;
        int32 code;
        bool withArgument;
        const char* workingCopy;   // null: the output document is `open`
        int16 statusBefore;
        int32 result;              // of the job event
        bool outputOpenAfter;
        size_t errorAlerts;
    } cases[] = {
        {"531 with the output document open answers at once", kPDFDriverModuleCode, 531, true, nullptr, 0, 0,
         true, 0},
        {"... with the engine status as its result, which is then cleared", kVPSDriverModuleCode, 531, true,
         nullptr, 7, 7, true, 0},
        {"532 closes the output document; the host's close answers", kPPMLDriverModuleCode, 532, true, nullptr,
         0, 0, false, 0},
        {"532 with none open answers at once", kPDFDriverModuleCode, 532, true, "", 0, 0, false, 0},
        {"531 opens the working copy; the host's open answers", kOPSDriverModuleCode, 531, true,
         "working copy.json", 0, 0, true, 0},
        {"531 whose working copy is missing fails", kPDFDriverModuleCode, 531, true, "gone.json", 0, -1, false,
         1},
        {"532 without its argument fails", kPDFDriverModuleCode, 532, false, nullptr, 0, -1, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AlertLog::Clear();
        reset();
        if (!host::IsOpenDocument(open)) {
            ASSERT_EQ(host::NewDocument(&open), kSuccess);
        }
        job->outputDocument = c.workingCopy ? UIDRef() : open;
        job->outputDocumentFile = IDFile((root / (c.workingCopy ? c.workingCopy : "")).string());
        *EngineStatus() = c.statusBefore;

        UIDRef argument = garbage;
        ModuleParams params{};
        if (c.withArgument)
            params.SetArg(0, &argument);
        EXPECT_EQ(SendStep(c.sender, c.code, &params), 0);

        EXPECT_EQ(log()->events, 1);
        EXPECT_EQ(log()->eventDriver, c.sender);
        EXPECT_EQ(log()->eventResult, c.result);
        EXPECT_EQ(log()->eventStep, c.code);
        EXPECT_EQ(log()->eventExtra, 0);
        EXPECT_EQ(*EngineStatus(), 0);
        EXPECT_EQ(AlertsOf(AlertKind::Error), c.errorAlerts);
        const bool outputOpen = job->outputDocument.db != nullptr;
        EXPECT_EQ(outputOpen, c.outputOpenAfter);
        if (outputOpen) {
            EXPECT_TRUE(host::IsOpenDocument(job->outputDocument));
        }
        if (c.withArgument && c.result == 0) {
            if (c.code == 532 || (c.code == 531 && c.workingCopy == nullptr)) {
                // The open step at once leaves the argument alone; the close
                // steps make it invalid.
                EXPECT_EQ(argument, c.code == 532 ? UIDRef() : garbage);
            } else {
                EXPECT_EQ(argument, job->outputDocument);
            }
        }
        // A later document operation has no step waiting.
        UIDRef spare;
        ASSERT_EQ(host::NewDocument(&spare), kSuccess);
        ASSERT_EQ(host::CloseDocument(spare), kSuccess);
        EXPECT_EQ(log()->events, 1);
        if (c.workingCopy && *c.workingCopy && host::IsOpenDocument(job->outputDocument)) {
            ASSERT_EQ(host::CloseDocument(job->outputDocument), kSuccess);
        }
        job->outputDocument = UIDRef();
    }
}

TEST_F(DriverJobHost, TheRecordWindowStep)
{
    struct Case {
        const char* what;
        bool withParams;
        int32 start, end;
    } cases[] = {
        {"the window from the parameters", true, 3, 9},
        {"without parameters the window is 0..0", false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        job->rangeStart = job->rangeEnd = 55;
        ModuleParams params{};
        params.Set<int32>(100, c.start);
        params.Set<int32>(104, c.end);
        EXPECT_EQ(SendStep(kPDFDriverModuleCode, 576, c.withParams ? &params : nullptr), 0);
        EXPECT_EQ(job->rangeStart, c.start);
        EXPECT_EQ(job->rangeEnd, c.end);
        EXPECT_EQ(log()->events, 0) << "not a step that waits for an answer";
    }
}
