// A driver's job in the host, with the test driver standing in for the
// output driver: the print run's start request and its job block, the poll
// on every tick until the driver stops, a start that fails, and the step
// requests of the job protocol, each answered by exactly one job event to
// the driver that sent it.
#include <algorithm>
#include <string>
#include <vector>

#include "common/ModuleBus.h"
#include "engine/pages/ItemGeometry.h"
#include "engine/pages/ReusableItems.h"
#include "engine/requests/DriverJob.h"
#include "engine/run/JobLinkLists.h"
#include "engine/run/MergeJobState.h"
#include "engine/run/RecordSequence.h"
#include "engine/shell/EngineGlobals.h"
#include "platform/host/Documents.h"
#include "tests/plugins/TestDriver.h"
#include "tests/support/DataSourceHost.h"
#include "tests/support/PascalStrings.h"

namespace {

using namespace engine_host_test;

// Byte offsets into the engine's preferences block, which the fixture holds as a plain uint8
// pointer. The int16 at 9037 lies on an odd address, so values wider than a byte go in with memcpy
// and not through a cast pointer.
constexpr size_t kSelectedFormat = 22880;
constexpr size_t kOutputOption = 9033;
constexpr size_t kOutputValue = 9037;
constexpr int32 kPrintToDriver = 1;
constexpr int32 kPrintCurrentDocument = 0x10003;

// The send function that SendStep hands to ModuleRequest. It fixes the routing table to the
// drivers' codes, so a request from the test takes the route of a driver's request.
int32 SendToEngine(uint32 code, int32 reserved, ModuleMessage* message)
{
    return RouteModuleMessage(kDriverRoutingCodes, code, reserved, message);
}

// Reads a T out of raw bytes by copying it, so the offset need not be aligned for T. There is no
// bounds check: offset + sizeof(T) must lie inside the area, and T must be a type that can be
// copied bytewise.
template <class T>
T At(const uint8* area, size_t offset)
{
    T value;
    std::memcpy(&value, area + offset, sizeof value);
    return value;
}

// Fixture that plays both sides of a driver's job. It sets the engine's own job, run, range and
// preference data through pointers into the loaded engine, lets ticks or step requests make the
// engine act, and then reads what reached the test driver from that driver's log and journal.
class DriverJobHost : public DataSourceHost {
protected:
    void SetUp() override
    {
        DataSourceHost::SetUp();
        // The record batches merge with the definition in use.
        definition = StartWithDefinition(RowsDefinitions(), "Rows", {"slugtags.so", "testdriver.so"});
        // A fatal assertion here leaves SetUp, and googletest then skips the test body, so the
        // tests may use the definition and the pointers below without checking them again.
        ASSERT_NE(definition, nullptr);
        ASSERT_EQ(SelectDefinition("Rows"), 0);
        auto configure = reinterpret_cast<TestDriverConfigureFn>(Symbol("testdriver.so", "TestDriverConfigure"));
        setJob = reinterpret_cast<TestDriverSetJobFn>(Symbol("testdriver.so", "TestDriverSetJob"));
        reset = reinterpret_cast<TestDriverResetFn>(Symbol("testdriver.so", "TestDriverReset"));
        log = reinterpret_cast<TestDriverGetLogFn>(Symbol("testdriver.so", "TestDriverGetLog"));
        journal = reinterpret_cast<TestDriverJournalFn>(Symbol("testdriver.so", "TestDriverJournal"));
        ASSERT_TRUE(configure && setJob && reset && log && journal) << "testdriver.so is needed";
        // Engine functions are looked up by mangled name. The name encodes the parameters but not
        // the return type: _Z21AddVariablePageNumberi says one int and nothing about the int16 it
        // is taken to return. A changed return type is therefore not noticed here, and the type
        // written in the lookup must be kept in step by hand.
        job = &Engine<VXCVMergeJob& (*)()>("_Z11GetMergeJobv")();
        run = &Engine<engineRunState& (*)()>("_Z17GetEngineRunStatev")();
        range = &Engine<recordRangeSettings& (*)()>("_Z22GetRecordRangeSettingsv")();
        prefs = Engine<uint8* (*)()>("_Z11GetAppPrefsv")();
        sessionErrors = Engine<const int32* (*)()>("_Z19GetSessionErrorListv");
        addVariablePage = Engine<int16 (*)(int32)>("_Z21AddVariablePageNumberi");
        ASSERT_TRUE(job && run && prefs && sessionErrors && addVariablePage);

        // Ties format 11007 to the PDF driver's module code. A print run finds its driver through
        // this registration, which is why the runs that should start ask for 11007 and the ones
        // that should find no driver ask for another number.
        const TestDriverRegistration pdf{11007, kPDFDriverModuleCode, "Test PDF", 0, 0, 1, 0};
        configure(&pdf, 1);
        // The driver registers during a tick, not inside configure. The reset comes after the
        // check, so the registration is out of the log and each test counts its messages from
        // zero.
        Tick(500);
        ASSERT_EQ(log()->registrationsSent, 1);
        reset();
    }

    // Only leaves the request in the engine's data; nothing is sent until the next Tick. In
    // runState 1 means requested, 2 a run that is being polled and 0 no run, so a test must let
    // one run get back to 0 before it requests another.
    void RequestPrintRun(int32 format, int32 command = kPrintToDriver)
    {
        std::memcpy(prefs + kSelectedFormat, &format, sizeof format);
        run->mergeCommand = command;
        job->runState = 1;
    }

    // A step request as the driver `sender` sends it; answers R+0.
    int32 SendStep(uint32 sender, int32 code, ModuleParams* params)
    {
        // Three results are kept apart: what Send returns and the request's status must both be 0,
        // and the step's own answer is the reply's result. The parameters are copied into the
        // request, so a step can hand values back only through the pointers stored with SetArg,
        // not by changing the caller's block.
        ModuleRequest request(code);
        request.SetSenderCode(sender);
        if (params)
            request.Params() = *params;
        else
            request.WithoutParams();
        // EXPECT and not ASSERT, because a fatal assertion returns without a value and cannot be
        // used in a function that returns int32.
        EXPECT_EQ(request.Send(&SendToEngine, kCorvaneModuleCode), 0);
        EXPECT_EQ(request.Status(), 0);
        return request.Reply().result;
    }

    // The case table of the step test spells this file name out again, so the two must stay equal
    // for the engine to find the saved document.
    fs::path WorkingCopy() const { return root / "working copy.json"; }

    TestDriverSetJobFn setJob = nullptr;
    TestDriverResetFn reset = nullptr;
    TestDriverGetLogFn log = nullptr;
    TestDriverJournalFn journal = nullptr;
    VXCVMergeJob* job = nullptr;
    ddfRec* definition = nullptr;
    engineRunState* run = nullptr;
    recordRangeSettings* range = nullptr;
    uint8* prefs = nullptr;
    // Kept as a function and called after the run, whereas job, run, range and prefs are fetched
    // once in SetUp and used as live views of the engine's data.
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
    range->first = 3;
    range->last = 9;
    range->recordsPerDocument = 3;
    // With kind 5 the window runs from first - 1 to last, here 2..9, and the page sets are (9 - 3
    // + 3) / 3 = 3. The block expected below then holds 3 as current record, 3 + 3 = 6 at offset
    // 116, and 2, 9 and 3 at offsets 132, 136 and 140.
    job->sequencing = 5;
    job->sequenceBase = 1;
    prefs[kOutputOption] = 1;
    const int16 outputValue = 77;
    std::memcpy(prefs + kOutputValue, &outputValue, sizeof outputValue);
    // The gap between the two pages is the point: a single page number cannot describe them, and
    // the driver is expected to get 0xFFFF instead.
    for (int32 page : {3, 5})
        addVariablePage(page);
    job->displayFlag = 1;

    // One tick does three things: it prepares the run, sends the start request with the job block
    // and polls for the first time. That is why the state is already 2 after a single Tick, and
    // why three ticks give three polls.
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
    // Changed between two polls to show that the flag is read afresh for each poll: the last
    // journal line must say display 0 although the run started with 1.
    job->displayFlag = 0;
    Tick(500);
    // The journal fixes the order as well as the number of messages: one 306 for the start, then
    // one 307 per tick. The poll that answers running 0 is the last one and ends the run.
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
    // The last five columns are what the preparation must work out. For the first row, 10 - 3 + 1
    // = 8 records at 3 a pass need 3 passes; for kind 3, (10 - 1 + 4) / 4 = 3 with the remainder
    // dropped; for kind 4, 10 - 2 + 1 = 9, and the 4 records per document do not reduce it.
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
        // Seeds for the row whose kind sets neither window nor passes: there 7, 9 and 5 must come
        // through unchanged. In the other rows the expected window differs from 7..9, so a
        // preparation that did not write it would show.
        job->rangeStart = 7;
        job->rangeEnd = 9;
        job->passCount = 5;
        range->first = c.first;
        range->last = c.last;
        range->recordsPerDocument = c.perDocument;
        RequestPrintRun(11007);
        Tick(500);
        ASSERT_EQ(log()->starts, 1);
        const uint8* block = log()->jobBlock;
        // A first record of 0 stands for no lower bound and counts as record 1. With 12 records
        // and 0 and 0 as limits, the block holds 1 as current record and 1 + 12 = 13 at offset
        // 116.
        const int32 first = c.first == 0 ? 1 : c.first;
        EXPECT_EQ(At<int32>(block, 112), first) << "the current record, 1-based";
        EXPECT_EQ(At<int32>(block, 116), first + c.toProcess) << "current record + records to process";
        EXPECT_EQ(At<int32>(block, 120), c.perPass);
        EXPECT_EQ(At<int32>(block, 132), c.rangeStart);
        EXPECT_EQ(At<int32>(block, 136), c.rangeEnd);
        EXPECT_EQ(At<int32>(block, 140), c.passes);
        // The run has to end before the next case asks for a new one, as both use the same job.
        // The limit of five ticks makes a run that never ends fail the check below and not hang
        // the test.
        for (int32 tick = 0; tick < 5 && job->runState != 0; ++tick)
            Tick(500);
        EXPECT_EQ(job->runState, 0);
        // The job counts records from 0 and the block from 1: for a first record of 3 the job
        // holds 2 and the block 3. After the whole run the job's value must still be where the
        // preparation put it.
        EXPECT_EQ(job->currentRecord, first - 1) << "the driver's passes move the record, not the engine's";
    }
}

TEST_F(DriverJobHost, TheCancelRequestReachesTheDriver)
{
    // Accept the job and stay busy for 100 polls, so that within the two ticks of this test only
    // the cancel request can end it.
    setJob(0, 100);
    RequestPrintRun(11007, kPrintCurrentDocument);
    Tick(500);
    EXPECT_EQ(At<int32>(log()->jobBlock, 140), 1) << "printing the current document is one pass";
    EXPECT_EQ(log()->variablePages, 0);
    // Nothing is sent at this moment. The request travels with the poll of the next tick, and the
    // run ends because the driver answers that poll with running 0.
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
        // The first two cases expect the same error, so a code left over from one would hide that
        // the next did not set any.
        job->jobErrorCode = 0;
        // The first argument is the driver's answer to the start request. A refusal such as -5
        // must arrive unchanged in jobErrorCode, while a format without a driver gets the engine's
        // own -6021.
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
        // The list is searched as an array of ten entries; std::find returns its end when the code
        // is absent, which is what the comparison rules out.
        const int32* errors = sessionErrors();
        EXPECT_TRUE(std::find(errors, errors + 10, c.error) != errors + 10);
        ASSERT_EQ(AlertsOf(AlertKind::Error), 1u);
        EXPECT_NE(AlertLog::Records()[0].text.find(std::to_string(c.format)), std::string::npos)
            << AlertLog::Records()[0].text;
    }
}

TEST_F(DriverJobHost, EachStepGetsOneJobEventFromItsSender)
{
    // Puts a document on disk for the case in which 531 has to open the working copy. It is closed
    // again so that the step really has to open the file.
    UIDRef saved;
    ASSERT_EQ(host::NewDocument(&saved), kSuccess);
    ASSERT_EQ(host::SaveDocumentAs(saved, IDFile(WorkingCopy().string())), kSuccess);
    ASSERT_EQ(host::CloseDocument(saved), kSuccess);
    UIDRef open;
    ASSERT_EQ(host::NewDocument(&open), kSuccess);

    // A reference that is neither empty nor a document. It shows whether a step wrote to its
    // argument, and it may only be passed and compared: following the pointer 0x10 would crash, so
    // a step that read the document here would be noticed.
    const UIDRef garbage(reinterpret_cast<IDataBase*>(0x10), UID(77));
    struct Case {
        const char* what;
        uint32 sender;
        int32 code;
        bool withArgument;
        // There are three states: null makes `open` the output document, an empty text means no
        // output document is open, and a name gives the file that 531 should open.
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
        {"530 saves the working copy; the host's save answers", kVPSDriverModuleCode, 530, true, nullptr, 0, 0,
         true, 0},
        {"570 answers at once", kOPSDriverModuleCode, 570, true, nullptr, 0, 0, true, 0},
        {"... with the engine status as its result, which is then cleared", kPPMLDriverModuleCode, 570, true,
         nullptr, 9, 9, true, 0},
        {"570 without its arguments still answers", kPDFDriverModuleCode, 570, false, nullptr, 0, 0, true, 0},
        {"572 answers at once with the font box's status", kVPSDriverModuleCode, 572, true, nullptr, 8, 8, true, 0},
        {"572 without its arguments still answers", kPPMLDriverModuleCode, 572, false, nullptr, 0, 0, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AlertLog::Clear();
        reset();
        // The case in which 532 closes the output document also closes `open`, because the job
        // refers to that same document. Later cases need a live one, so it is made again here.
        if (!host::IsOpenDocument(open)) {
            ASSERT_EQ(host::NewDocument(&open), kSuccess);
        }
        job->outputDocument = c.workingCopy ? UIDRef() : open;
        job->outputDocumentFile = IDFile((root / (c.workingCopy ? c.workingCopy : "")).string());
        *EngineStatus() = c.statusBefore;

        // The steps that read their document get a real one.
        const bool opensOrCloses = c.code == 531 || c.code == 532;
        // The engine writes the step's outcome through this local's address, so the variable must
        // outlive the request. Steps 530, 570 and 572 get a real document.
        UIDRef argument = opensOrCloses ? garbage : open;
        ModuleParams params{};
        // A case without its argument still sends a parameter block, only with nothing in slot 0.
        // That differs from sending no parameters at all, which SendStep does for a null pointer.
        if (c.withArgument)
            params.SetArg(0, &argument);
        // The reply is 0 even in the cases that fail. For these steps it says only that the
        // request was taken; the outcome, such as -1, comes in the job event checked next.
        EXPECT_EQ(SendStep(c.sender, c.code, &params), 0);

        EXPECT_EQ(log()->events, 1);
        EXPECT_EQ(log()->eventDriver, c.sender);
        EXPECT_EQ(log()->eventResult, c.result);
        EXPECT_EQ(log()->eventStep, c.code);
        EXPECT_EQ(log()->eventExtra, 0);
        // Holds for every row: a status of 7, 8 or 9 set beforehand moves into the event's result
        // and is not left to fail the following step as well.
        EXPECT_EQ(*EngineStatus(), 0);
        EXPECT_EQ(AlertsOf(AlertKind::Error), c.errorAlerts);
        const bool outputOpen = job->outputDocument.db != nullptr;
        EXPECT_EQ(outputOpen, c.outputOpenAfter);
        if (outputOpen) {
            EXPECT_TRUE(host::IsOpenDocument(job->outputDocument));
        }
        // The argument is checked only after a success. With a working copy opened by 531 it must
        // name the same document as the job; after 532 it must be empty.
        if (opensOrCloses && c.withArgument && c.result == 0) {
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
        // The host tells the engine about opened and closed documents, and that is what answers a
        // waiting step. A step left waiting would answer on this pair of calls and raise the event
        // count to 2.
        ASSERT_EQ(host::NewDocument(&spare), kSuccess);
        ASSERT_EQ(host::CloseDocument(spare), kSuccess);
        EXPECT_EQ(log()->events, 1);
        // Closes the document that 531 opened from the file, since nothing else refers to it. The
        // condition leaves out the cases that use `open`, which the next turn of the loop needs.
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
        // Neither 55 nor any other leftover can pass for an expected value: both 3..9 and 0..0
        // must have been written by the step.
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

// The resource check asks the operator only when the driver lets it and the
// check found something; the answer goes back as the job event's extra byte,
// and the notes are gone afterwards.
TEST_F(DriverJobHost, TheResourceCheckAsksOnlyWhenAllowedAndSomethingIsMissing)
{
    using test_support::P;
    // The casts must match the parameters in the mangled names: PKhS0_ii is two pointers to const
    // unsigned char followed by two ints. The texts are Pascal strings with the length in the
    // first byte, hence the P helper below.
    auto addFrame = Engine<int16 (*)(ConstStr255Param, ConstStr255Param, int32, int32)>(
        "_Z20AddFrameResourceNotePKhS0_ii");
    auto addText = Engine<int16 (*)(ConstStr255Param)>("_Z24AddTextFrameResourceNotePKh");
    auto addMissing = Engine<int16 (*)(ConstStr255Param, ConstStr255Param, int32, int32)>(
        "_Z22AddMissingResourceNotePKhS0_ii");
    using CountFn = int16 (*)(int32*);
    const CountFn counts[] = {Engine<CountFn>("_Z23CountFrameResourceNotesPi"),
                              Engine<CountFn>("_Z27CountTextFrameResourceNotesPi"),
                              Engine<CountFn>("_Z25CountMissingResourceNotesPi")};
    ASSERT_TRUE(addFrame && addText && addMissing && counts[0] && counts[1] && counts[2]);
    UIDRef document;
    ASSERT_EQ(host::NewDocument(&document), kSuccess);

    struct Case {
        const char* what;
        uint8 mayAsk;
        int32 frames, textFrames, missingFonts;
        // The two rows that expect no question still choose Abort. If the engine did ask, the
        // wrong behaviour would show twice, in the number of questions and as an extra byte of 1.
        int16 button;   // the operator's answer: 1 Continue, 2 Abort
        size_t questions;
        int32 extra;
    } cases[] = {
        {"not allowed to ask: never asks, whatever is missing", 0, 2, 1, 1, 2, 0, 0},
        {"allowed, nothing missing: does not ask", 1, 0, 0, 0, 2, 0, 0},
        {"a missing picture, Continue", 1, 1, 0, 0, 1, 1, 0},
        {"an overset frame, Abort", 1, 0, 1, 0, 2, 1, 1},
        {"a missing font, Abort", 1, 0, 0, 3, 2, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AlertLog::Clear();
        AlertLog::SetQuestionAnswer(c.button);
        reset();
        // The notes are put into the engine's lists before the request is sent, and the document
        // itself is empty. The step must therefore count what is already there and may empty the
        // lists only after the decision to ask.
        for (int32 k = 0; k < c.frames; ++k)
            addFrame(P("missing.tif"), P("1"), 0, 1);
        for (int32 k = 0; k < c.textFrames; ++k)
            addText(P("2"));
        for (int32 k = 0; k < c.missingFonts; ++k)
            addMissing(P("Nowhere Sans"), P(""), 0, 1);
        // Output values with seeds that differ from the expected 0, so a step that did not write
        // them is caught. They must become 0 in each row, including the ones that are aborted or
        // not allowed to ask.
        uint8 progress = 0, textCheck = 1, flags[3] = {7, 7, 7};
        ModuleParams params{};
        // Set and SetArg number separate areas of the block: the byte at 0 and the pointer in slot
        // 0 are both in use here and do not overwrite each other.
        params.Set<uint8>(0, c.mayAsk);
        params.SetArg(0, &document);
        params.SetArg(4, &progress);
        params.SetArg(5, &textCheck);
        for (int32 k = 0; k < 3; ++k)
            params.SetArg(7 + k, &flags[k]);
        EXPECT_EQ(SendStep(kVPSDriverModuleCode, 570, &params), 0);
        EXPECT_EQ(AlertsOf(AlertKind::Question), c.questions);
        EXPECT_EQ(log()->events, 1);
        EXPECT_EQ(log()->eventDriver, kVPSDriverModuleCode);
        EXPECT_EQ(log()->eventStep, 570);
        // Abort is not an error. The result stays 0 and the operator's decision travels only in
        // the extra byte, 1 for Abort and 0 for Continue or for no question.
        EXPECT_EQ(log()->eventResult, 0);
        EXPECT_EQ(log()->eventExtra, c.extra);
        // Starting from -1 tells a count of 0 from a function that wrote nothing.
        for (const CountFn count : counts) {
            int32 n = -1;
            count(&n);
            EXPECT_EQ(n, 0) << "the notes are emptied for the next check";
        }
        EXPECT_EQ(textCheck, 0);
        for (const uint8 flag : flags)
            EXPECT_EQ(flag, 0);
    }
    // The chosen answer belongs to the shared alert log and not to this fixture's data, so it is
    // set back to Continue when the loop is done.
    AlertLog::SetQuestionAnswer(1);
}

// Placed items matter only to the optimised-PostScript driver, items with
// data links only to the VPS and PPML drivers; notes matter to every driver.
TEST_F(DriverJobHost, WhichCheckResultsAreWorthAskingDependsOnTheDriver)
{
    auto wanted = Engine<bool (*)(uint32, const resourceCheckCounts&)>(
        "_Z22ResourceWarningsWantedjRK19resourceCheckCounts");
    ASSERT_TRUE(wanted);
    // The counts stand in the order frames, text frames, missing fonts, placed items, linked
    // items. One of the first three is enough for each driver; the last row, with 5 placed and 5
    // linked items, still leaves the PDF driver without a question.
    struct Case {
        resourceCheckCounts counts;
        bool pdf, ops, vps, ppml;
    } cases[] = {
        {{0, 0, 0, 0, 0}, false, false, false, false},
        {{1, 0, 0, 0, 0}, true, true, true, true},
        {{0, 1, 0, 0, 0}, true, true, true, true},
        {{0, 0, 1, 0, 0}, true, true, true, true},
        {{0, 0, 0, 5, 0}, false, true, false, false},
        {{0, 0, 0, 0, 5}, false, false, true, true},
        {{0, 0, 0, 5, 5}, false, true, true, true},
    };
    for (const Case& c : cases) {
        const resourceCheckCounts& n = c.counts;
        SCOPED_TRACE(testing::Message() << n.frames << n.textFrames << n.missingFonts << n.placedItems
                                        << n.linkedItems);
        EXPECT_EQ(wanted(kPDFDriverModuleCode, n), c.pdf);
        EXPECT_EQ(wanted(kOPSDriverModuleCode, n), c.ops);
        EXPECT_EQ(wanted(kVPSDriverModuleCode, n), c.vps);
        EXPECT_EQ(wanted(kPPMLDriverModuleCode, n), c.ppml);
    }
}

// 538: the format name picks the extension table's entry (matched without
// regard to case, unknown names as none), and the output settings' affix
// goes before or after the name.
TEST_F(DriverJobHost, OutputFileNamesFollowTheFormatNameAndTheAffixSettings)
{
    // The extension table has ten entries of 12 bytes from 8896 on, so it ends at 8896 + 120 =
    // 9016, just below the affix mode. Writing an eleventh entry would overwrite that setting.
    constexpr size_t kExtensions = 8896, kAffixMode = 9018, kSeparator = 9020;
    // An entry is an int32 code followed by a Pascal string: the length at byte 4 and the text
    // from byte 5. That leaves room for 7 characters; a longer extension would run into the next
    // entry. The memset removes what a longer earlier text left behind.
    auto setEntry = [this](int32 i, int32 code, const std::string& extension) {
        std::memcpy(prefs + kExtensions + 12 * i, &code, sizeof code);
        std::memset(prefs + kExtensions + 12 * i + 4, 0, 8);
        prefs[kExtensions + 12 * i + 4] = uint8(extension.size());
        std::memcpy(prefs + kExtensions + 12 * i + 5, extension.data(), extension.size());
    };
    // Each output kind its own extension; the last entry names none of them.
    for (int32 i = 0; i < 9; ++i)
        setEntry(i, i + 1, ".k" + std::to_string(i + 1));
    setEntry(9, 99, ".x");
    prefs[kSeparator] = 1;
    prefs[kSeparator + 1] = '_';

    struct Case {
        const char* format;   // null: no argument
        // Mode 0 adds no affix, 1 puts it before the name and 2 after it but ahead of the
        // extension. Prefix and suffix are joined by a hyphen only when both are there: A and B
        // give A-B, B alone gives B. The separator from the settings then stands between affix and
        // name.
        int16 affixMode;
        const char* prefix;
        const char* suffix;
        std::string name;
        int32 result;
        std::string job = "job";
    } cases[] = {
        {"None", 0, "", "", "job", 0},          {"native", 0, "", "", "job.k1", 0},
        {"EPS", 0, "", "", "job.k2", 0},        {"pdf", 0, "", "", "job.k3", 0},
        {"PostScript", 0, "", "", "job.k4", 0}, {"PPML", 0, "", "", "job.k5", 0},
        {"vipp", 0, "", "", "job.k6", 0},       {"VPS", 0, "", "", "job.k7", 0},
        {"jdt", 0, "", "", "job.k8", 0},        {"TIFF", 0, "", "", "job", 0},
        {nullptr, 0, "", "", "job", 0},         {"PDF", 1, "A", "B", "A-B_job.k3", 0},
        {"PDF", 2, "A", "B", "job_A-B.k3", 0},  {"PDF", 2, "", "B", "job_B.k3", 0},
        {"PDF", 1, "A", "", "A_job.k3", 0},
        // Too long for a Pascal text: the job name gives way, the range and
        // the extension stay.
        {"PDF", 2, "1", "2", std::string(248, 'n') + "_1-2.k3", 0, std::string(250, 'n')},
        {"PDF", 1, "1", "2", "1-2_" + std::string(248, 'n') + ".k3", 0, std::string(250, 'n')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.format ? c.format : "(none)") << " mode " << c.affixMode);
        std::memcpy(prefs + kAffixMode, &c.affixMode, sizeof c.affixMode);
        // name goes in as the job name and comes back as the file name, so it needs the full
        // Str255. The long cases fill it exactly: 248 characters, 4 for the affix with its
        // separator and 3 for .k3 make 255, so the 250 character name loses 2.
        Str255 format, prefix, suffix, name;
        test_support::SetP(format, c.format ? c.format : "");
        test_support::SetP(prefix, c.prefix);
        test_support::SetP(suffix, c.suffix);
        test_support::SetP(name, c.job.c_str());
        ModuleParams params{};
        if (c.format)
            params.SetArg(0, format);
        params.SetArg(1, prefix);
        params.SetArg(2, suffix);
        params.SetArg(3, name);
        EXPECT_EQ(SendStep(kPDFDriverModuleCode, 538, &params), c.result);
        EXPECT_EQ(test_support::Text(name), c.name);
    }

    // A code that no entry holds, with every entry taken: the affix only, and 1.
    setEntry(9, 98, ".y");
    // Entry 2 held code 3, the one that gave PDF its .k3. With 55 in its place the lookup goes
    // through all ten entries without a match.
    setEntry(2, 55, ".z");
    const int16 before = 1;
    std::memcpy(prefs + kAffixMode, &before, sizeof before);
    Str255 format, prefix, suffix, name;
    test_support::SetP(format, "PDF");
    test_support::SetP(prefix, "A");
    test_support::SetP(suffix, "B");
    test_support::SetP(name, "job");
    ModuleParams params{};
    params.SetArg(0, format);
    params.SetArg(1, prefix);
    params.SetArg(2, suffix);
    params.SetArg(3, name);
    EXPECT_EQ(SendStep(kPDFDriverModuleCode, 538, &params), 1);
    EXPECT_EQ(test_support::Text(name), "A-B_job");
    // Slot 3 is where the result is written, so without it the step has to refuse. A missing
    // format in slot 0, by contrast, was accepted above and gave the plain name.
    params.SetArg(3, nullptr);
    EXPECT_EQ(SendStep(kPDFDriverModuleCode, 538, &params), -1) << "no name buffer";
    EXPECT_EQ(log()->events, 0) << "not a step that waits for an answer";
}

// 573 sets the pass count from the page limit of a pass and the template's
// pages, at most the driver's maximum; a build that failed is answered to
// the driver, and shown once.
TEST_F(DriverJobHost, TheMergedDocumentsPassCountAndAFailedBuild)
{
    // In the cases below a 1 at kLimitOn selects the fixed limit of 250 pages, and a 0 selects the
    // int32 stored at kLimit.
    constexpr size_t kLimitOn = 9024, kLimit = 9028;
    struct Case {
        const char* what;
        uint8 computePasses;
        int32 pages;
        int32 pageRules;
        uint8 limitOn;
        // The passes are the limit divided by the pages, rounded up, at least 1 and at most
        // maxPasses unless that is 0: 250 / 4 = 62.5 gives 63, 10 / 3 gives 4, 10 / 5 gives 2.
        // Page rules or no request to compute give 1 whatever the limit.
        int32 limit;
        int32 maxPasses;
        int32 passes;
    } cases[] = {
        {"not asked to compute: one pass", 0, 4, 0, 1, 0, 100, 1},
        {"the fixed limit of 250 pages over 4 pages", 1, 4, 0, 1, 0, 100, 63},
        {"... at most the driver's maximum", 1, 4, 0, 1, 0, 10, 10},
        {"... a maximum of 0 limits nothing", 1, 4, 0, 1, 0, 0, 63},
        {"the set limit of 10 pages over 3 pages, rounded up", 1, 3, 0, 0, 10, 100, 4},
        {"the set limit of 10 pages over 5 pages", 1, 5, 0, 0, 10, 100, 2},
        {"a limit of 0 still gives one pass", 1, 4, 0, 0, 0, 100, 1},
        {"page rules decide the pages: one pass", 1, 4, 2, 1, 0, 100, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AlertLog::Clear();
        UIDRef document;
        host::NewDocumentOptions options;
        options.pageCount = c.pages;
        ASSERT_EQ(host::NewDocument(&document, options), kSuccess);
        job->templatePageCount = c.pages;
        // A value no case expects, so a step that leaves the pass count alone cannot pass.
        job->passCount = -5;
        run->pageRuleCount = c.pageRules;
        prefs[kLimitOn] = c.limitOn;
        std::memcpy(prefs + kLimit, &c.limit, sizeof c.limit);
        ModuleParams params{};
        params.SetArg(0, &document);
        params.Set<int32>(100, c.maxPasses);
        params.Set<uint8>(2, c.computePasses);
        EXPECT_EQ(SendStep(kPDFDriverModuleCode, 573, &params), 0);
        EXPECT_EQ(job->passCount, c.passes);
        EXPECT_EQ(AlertsOf(AlertKind::Error), 0u);
        EXPECT_EQ(log()->events, 0);
        ASSERT_EQ(host::CloseDocument(document), kSuccess);
    }
    // The last case left 2 page rules in the engine's run data; they are removed before the
    // failing build below.
    run->pageRuleCount = 0;

    UIDRef document;
    ASSERT_EQ(host::NewDocument(&document), kSuccess);
    ModuleParams params{};
    params.SetArg(0, &document);
    AlertLog::Clear();
    *EngineStatus() = 306;   // the build cannot even start
    // Unlike the steps that answer with a job event, 573 returns the engine's status itself in the
    // reply. The status is cleared once it has been handed over, so the error is not reported
    // again by a later step.
    EXPECT_EQ(SendStep(kPDFDriverModuleCode, 573, &params), 306) << "the driver must see the failure";
    EXPECT_EQ(*EngineStatus(), 0);
    EXPECT_EQ(AlertsOf(AlertKind::Error), 1u);
    // A request without parameters is refused before anything is built: the alert count stays at
    // the 1 from the failure before.
    EXPECT_EQ(SendStep(kPDFDriverModuleCode, 573, nullptr), -1) << "no document to build";
    EXPECT_EQ(AlertsOf(AlertKind::Error), 1u);
}

// 504 sets the job's record window and the batch values, merges, and writes
// the records processed back; the end-of-data warning shows once.
TEST_F(DriverJobHost, TheRecordBatchSetsTheJobAndAnswersTheRecordsProcessed)
{
    auto geometry = Engine<const runGeometrySettings& (*)()>("_Z22GetRunGeometrySettingsv");
    auto batch = Engine<driverBatchValues& (*)()>("_Z20GetDriverBatchValuesv");
    auto appendEntry = Engine<int16 (*)(int32, int32, int16)>("_Z18AppendJobLinkEntryiis");
    auto entryAt = Engine<VXCVJobLinkEntry* (*)(int32)>("_Z15GetJobLinkEntryi");
    auto clearLists = Engine<void (*)()>("_Z17ClearJobLinkListsv");
    ASSERT_TRUE(geometry && batch && appendEntry && entryAt && clearLists);
    UIDRef output;
    ASSERT_EQ(host::NewDocument(&output), kSuccess);
    // The session's data source; the batch merges three page sets of two
    // records each.
    const OpenedSource opened = OpenSource(definition, false, WriteDataFile("rows.csv", "1,b,c,d\n"));
    ASSERT_EQ(opened.status, 0);
    job->recordDefinition = definition;
    job->database = opened.database;
    // The pass count bounds the batch: 3 page sets of 2 records take at most 6 records, even where
    // 20 are to be processed, and only 4 where 4 are.
    job->passCount = 3;

    struct Case {
        const char* what;
        int32 first, last;
        // currentRecord is the value set before merging, first - 1, and toProcess is last - first,
        // at most the 20 records selected. So 3 and 9 give 2 and 6, while 15 and 40 give 14 and
        // 25, cut to 20. A first record of 0 is no valid position and leaves the 77.
        int32 currentRecord, toProcess;
        int32 processed;   // two records for each of the three page sets, at most toProcess
    } cases[] = {
        {"records 3 up to 9", 3, 9, 2, 6, 6},
        {"past the records selected: capped", 15, 40, 14, 20, 6},
        {"a first record outside the selection leaves the current one", 0, 4, 77, 4, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Reset for each case because the step changes them. The old count of 5 must not be added
        // to: the first case has to report 6 and not 11.
        job->recordCount = 20;
        job->currentRecord = 77;
        job->recordsProcessed = 5;
        int32 processed = 99, geometryValues[6] = {1 << 16, 2 << 16, 3 << 16, 4 << 16, 600 << 16, 800 << 16};
        int32 jobNumber = 2, jobCount = 4, jobsToProcess = 3;
        ModuleParams params{};
        params.SetArg(0, &output);
        // Offsets 100 and 104 carry the window, 108 the records per pass and 112 the sequencing
        // kind. Slot 1 takes the number of records processed, and slots 2 to 7 the six geometry
        // values, passed by address.
        params.Set<int32>(100, c.first);
        params.Set<int32>(104, c.last);
        params.Set<int32>(108, 2);
        params.Set<int32>(112, 1);
        params.Set<uint8>(1, 1);
        params.SetArg(1, &processed);
        for (int32 k = 0; k < 6; ++k)
            params.SetArg(2 + k, &geometryValues[k]);
        params.SetArg(8, &jobNumber);
        params.SetArg(9, &jobCount);
        params.SetArg(10, &jobsToProcess);
        EXPECT_EQ(SendStep(kPDFDriverModuleCode, 504, &params), 0);
        // Merging moves the job's current record on by the records it used: 2 + 6 = 8 in the first
        // case, 77 + 4 = 81 in the last.
        EXPECT_EQ(job->currentRecord, c.currentRecord + c.processed);
        EXPECT_EQ(job->recordsToProcess, c.toProcess);
        EXPECT_EQ(job->recordsPerPass, 2);
        EXPECT_EQ(job->sequencing, 1);
        EXPECT_EQ(processed, job->recordsProcessed);
        EXPECT_EQ(processed, c.processed);
        const runGeometrySettings& g = geometry();
        EXPECT_EQ(g.additionA, 1 << 16);
        EXPECT_EQ(g.additionD, 4 << 16);
        EXPECT_EQ(g.mediaBoxHeight, 800 << 16);
        // Byte 1 of the parameters was set and byte 2 left at zero, so the two options must arrive
        // separately and not as one flag.
        EXPECT_EQ(batch().option1, 1);
        EXPECT_EQ(batch().option2, 0);
        EXPECT_EQ(batch().jobCount, 4);
        EXPECT_EQ(batch().jobsToProcess, 3);
        EXPECT_EQ(log()->events, 0) << "answered in the reply, not by a job event";
    }

    // A page set used past the end of the data: the warning shows once.
    ASSERT_EQ(appendEntry(0, 0, 0), 0);
    // Marks the entry by hand as used and lying past the end of the data, the state the batch
    // looks for when it decides about the warning. dataEndWarning must be on as well; the step
    // turns it off after showing the alert, which keeps the second request silent.
    entryAt(0)->used = 1;
    entryAt(0)->pastEnd = 1;
    job->dataEndReached = 0;
    job->dataEndWarning = 1;
    ModuleParams params{};
    params.SetArg(0, &output);
    AlertLog::Clear();
    EXPECT_EQ(SendStep(kPDFDriverModuleCode, 504, &params), 0);
    EXPECT_EQ(job->dataEndReached, 1);
    EXPECT_EQ(job->dataEndWarning, 0);
    EXPECT_EQ(AlertsOf(AlertKind::Error), 1u);
    EXPECT_EQ(SendStep(kPDFDriverModuleCode, 504, &params), 0);
    EXPECT_EQ(AlertsOf(AlertKind::Error), 1u) << "the warning is off now";
    // Takes the marked entry out again, so that the requests further down start without it.
    clearLists();

    // An error left by the merge fails the batch; without an output document
    // nothing is touched.
    *EngineStatus() = 12;
    // Here the driver hears -1 and not the status 12 itself, unlike step 573, which passes its
    // error code through. The status is cleared all the same.
    EXPECT_EQ(SendStep(kPDFDriverModuleCode, 504, &params), -1);
    EXPECT_EQ(*EngineStatus(), 0);
    // A seed that differs from the 2 offered at offset 108. If the step stored its values before
    // checking for the output document, this would become 2.
    job->recordsPerPass = 9;
    int32 processed = 99;
    ModuleParams noOutput{};
    noOutput.SetArg(1, &processed);
    noOutput.Set<int32>(108, 2);
    EXPECT_EQ(SendStep(kPDFDriverModuleCode, 504, &noOutput), -1);
    EXPECT_EQ(processed, 99);
    EXPECT_EQ(job->recordsPerPass, 9);

    // The two options turn on the picture registry and its size matching,
    // in the build pass only: what the counting pass merges is not output,
    // and a picture it recorded would make the built one a mere repeat.
    auto reuse = Engine<const reuseRunSettings& (*)()>("_Z19GetReuseRunSettingsv");
    ASSERT_TRUE(reuse);
    const struct {
        // reuseAnalysis needs both the build pass, 1, and optionA. matchingMode follows optionB
        // alone: the first row expects it to be 1 in the counting pass, the last one with optionA
        // off.
        uint8 pass, optionA, optionB;
        uint8 analysis;
    } reuseCases[] = {{0, 1, 1, 0}, {1, 1, 0, 1}, {1, 1, 1, 1}, {1, 0, 1, 0}};
    for (const auto& c : reuseCases) {
        SCOPED_TRACE(testing::Message() << "pass " << int(c.pass) << " options " << int(c.optionA) << int(c.optionB));
        ModuleParams batchParams{};
        batchParams.SetArg(0, &output);
        batchParams.Set<uint8>(0, c.pass);
        batchParams.Set<uint8>(1, c.optionA);
        batchParams.Set<uint8>(2, c.optionB);
        SendStep(kPDFDriverModuleCode, 504, &batchParams);
        EXPECT_EQ(reuse().reuseAnalysis, c.analysis);
        EXPECT_EQ(reuse().matchingMode, c.optionB);
    }
    // The loop ends with matchingMode set. These settings are the engine's own and not the test's,
    // so they are cleared here when the engine offers the function for it.
    if (auto clear = Engine<void (*)()>("_Z21ClearReuseRunSettingsv"))
        clear();
}

// A pass that opened the output document closes it at its end; when the
// close fails the driver hears -1 (not a result of 0) and the engine keeps
// 324. 586 then restores the saved link lists for the next record set.
TEST_F(DriverJobHost, AFailedCloseAtThePassEndFailsTheDriverStep)
{
    auto endPass = Engine<int16 (*)(int16)>("_Z12EndMergePasss");
    // Records a waiting step 504 for the PDF driver without running one. EndMergePass needs it to
    // know whom to answer; with no step waiting there would be no event to check.
    auto pending = Engine<void (*)(uint32, int32)>("_Z23RecordPendingDriverStepji");
    auto appendEntry = Engine<int16 (*)(int32, int32, int16)>("_Z18AppendJobLinkEntryiis");
    auto entryCount = Engine<int32 (*)()>("_Z17GetLinkEntryCountv");
    auto save = Engine<int16 (*)(int16)>("_Z16SaveJobLinkListss");
    ASSERT_TRUE(endPass && pending && appendEntry && entryCount && save);

    ASSERT_EQ(appendEntry(0, 0, 0), 0);
    ASSERT_EQ(appendEntry(0, 0, 0), 0);
    // Saves the lists while they hold two entries. The end of the pass empties the working lists,
    // so the count of 2 seen after step 586 can only come from this copy.
    ASSERT_EQ(save(0), 0);
    pending(kPDFDriverModuleCode, 504);
    job->closeOutputAfterPass = 1;
    // With both references empty there is no document to close, which is how the close is made to
    // fail although the flag above asks for it.
    job->outputDocument = UIDRef();
    run->jobDocument = UIDRef();
    EXPECT_EQ(endPass(0), 324);
    EXPECT_EQ(log()->events, 1);
    EXPECT_EQ(log()->eventResult, -1);
    EXPECT_EQ(entryCount(), 0) << "the pass's lists are emptied first";

    // The driver's step to its next record set brings the saved lists back.
    UIDRef document;
    ASSERT_EQ(host::NewDocument(&document), kSuccess);
    ModuleParams params{};
    int16 flag = 7;
    // Slot 0 holds the document and slot 1 an int16 that the step sets to 0. The 7 put in
    // beforehand shows that it was written.
    params.SetArg(0, &document);
    params.SetArg(1, &flag);
    EXPECT_EQ(SendStep(kPDFDriverModuleCode, 586, &params), 0);
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(entryCount(), 2);
    ModuleParams none{};
    flag = 7;
    // Slot 0 stays empty this time. The step still succeeds and still writes the flag, so a driver
    // cannot tell from reply or flag that nothing was restored.
    none.SetArg(1, &flag);
    EXPECT_EQ(SendStep(kPDFDriverModuleCode, 586, &none), 0);
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(entryCount(), 2) << "without a document nothing changes";
    // Set back so that no later end of a pass in this engine tries to close an output document.
    job->closeOutputAfterPass = 0;
}
