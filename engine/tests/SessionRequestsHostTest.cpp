// Merge sessions driven over the module bus, as a script drives them: the
// data file (1209), the session on a job document with one frame link
// (508), the record range and its list (506, 610), the merge parameters
// (1205) and the start requests, whose preparation checks the data and
// whose run the dispatcher carries out on the next ticks. The bus stubs
// stand in for the copy-fitting plug-in, the test driver for the PDF
// driver.
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "common/ModuleBus.h"
#include "engine/run/MergeJobState.h"
#include "engine/run/RecordSequence.h"
#include "engine/shell/AppPrefs.h"
#include "engine/shell/EngineGlobals.h"
#include "platform/host/Documents.h"
#include "platform/sdk/HostClock.h"
#include "tests/plugins/BusStubs.h"
#include "tests/plugins/TestDriver.h"
#include "tests/support/DataSourceHost.h"
#include "tests/support/PascalStrings.h"
#include "tests/support/ScriptRequests.h"

using namespace engine_host_test;

namespace {

// Put in the reply before sending, so that a request which leaves its result alone can be told
// from one that answers 0.
constexpr int32 kUntouched = 0x5A5A;
constexpr uint32 kCopyFitting = 0x575A4B4B;   // 'WZKK'

// A header record, then five records: B a duplication count, C a copies
// count; record 4 reads "two" and "three" for them.
const std::string kData = "A,B,C,D\nr0,2,3,x\nr1,1,1,x\nr2,1,2,x\nr3,two,three,x\nr4,1,1,x\n";

using MergeJobFn = VXCVMergeJob& (*)();
using RangeFn = recordRangeSettings& (*)();
using ListFn = recordNumberList& (*)();
using AppPrefsFn = appPrefsRec& (*)();
using RunStateFn = engineRunState& (*)();
using SetFrameLinkFn = int16 (*)(IDataBase*, UID, const dbLinkRec*);
using SetLayoutFn = int16 (*)(const UIDRef*, const uint8*);

using test_support::SendAsScripting;

// Copies the list into a vector for comparison. Its entries count records from 0, so "1-2,4" reads
// as 0, 1, 3.
std::vector<int32> Values(const recordNumberList& list) { return std::vector<int32>(list.begin(), list.end()); }

// Each test starts with the definition "Rows" current, the data file chosen and a job document
// with one linked frame, but no session: a test opens that itself with 508.
class SessionRequestsHost : public DataSourceHost {
protected:
    void SetUp() override
    {
        EngineHost::SetUp();
        // The test driver is the PDF driver here.
        setenv(kBusStubsWithoutVariable, "WzkF", 1);
        dataFile = WriteDataFile("rows.csv", kData);
        // Adds a "_TimeStart" record to the row definitions for the start time test.
        definition = StartWithDefinition(RowsDefinitions() + "\t\"_TimeStart\" extractionRecord;\r\t\t\"A\" field;\r\r",
                                         "Rows", {"slugtags.so", "busstubs.so", "testdriver.so"});
        // The variable is needed only while the plug-ins start; it is removed so that it doesn't
        // reach tests run later in the same process.
        unsetenv(kBusStubsWithoutVariable);
        ASSERT_NE(definition, nullptr);
        ASSERT_EQ(SelectDefinition("Rows"), 0);
        // The engine's functions are found by their mangled names. Those called here return
        // references to its own records, so the pointers show each change a request makes.
        job = &Engine<MergeJobFn>("_Z11GetMergeJobv")();
        range = &Engine<RangeFn>("_Z22GetRecordRangeSettingsv")();
        list = &Engine<ListFn>("_Z22GetJobRecordNumberListv")();
        prefs = &Engine<AppPrefsFn>("_Z11GetAppPrefsv")();
        run = &Engine<RunStateFn>("_Z17GetEngineRunStatev")();
        currentName = Engine<StringPtr (*)()>("_Z24GetCurrentDefinitionNamev");
        setLayout = Engine<SetLayoutFn>("_Z14SetLabelLayoutPK6UIDRefPKh");
        resetStubs = reinterpret_cast<BusStubsResetFn>(Symbol("busstubs.so", "BusStubsReset"));
        lastCall = reinterpret_cast<BusStubsLastCallFn>(Symbol("busstubs.so", "BusStubsLastCall"));
        setFrameLink = Engine<SetFrameLinkFn>("_Z18SetFrameLinkRecordP9IDataBasejPK9dbLinkRec");
        // Checked in one place, so a name that isn't found stops the set-up before a null pointer
        // is used.
        ASSERT_TRUE(job && range && list && prefs && run && currentName && setLayout && resetStubs && lastCall && setFrameLink);

        // The job document: one frame linked to field A.
        ASSERT_EQ(host::NewDocument(&document), kSuccess);
        LinkNewFrame(PMRect(0, 0, 100, 50), "A");
        ASSERT_EQ(Send(1209, {dataFile.c_str()}), 0);
        // Drops what the set-up itself logged, so a test starts with an empty log.
        AlertLog::Clear();
    }
    void TearDown() override
    {
        // job is null when the set-up stopped early. Otherwise both states go back to 0, so that a
        // test which failed during a run doesn't leave one going while the documents close.
        if (job) {
            job->runState = 0;
            job->sessionState = 0;
        }
        host::CloseAllDocuments();
        EngineHost::TearDown();
    }

    // One request to the engine; R+0 (kUntouched when left as sent).
    int32 Send(int32 code, std::vector<const void*> args = {})
    {
        ModuleRequest request(code);
        request.Reply().result = kUntouched;
        // Entry k becomes argument k. A null entry stands for an argument not given, which several
        // requests treat as "leave this alone".
        for (size_t k = 0; k < args.size(); ++k)
            request.SetArg(int32(k), args[k]);
        // Delivery and status must both be 0 even for a refused request; the refusal itself is in
        // the result returned.
        EXPECT_EQ(request.Send(&SendAsScripting, kCorvaneModuleCode), 0);
        EXPECT_EQ(request.Status(), 0);
        return request.Reply().result;
    }
    // A new text frame of the job document linked to the extraction record
    // for the first record of a page set.
    UID LinkNewFrame(const PMRect& bounds, const char* extraction)
    {
        const UID frame = host::CreateTextFrame(document, host::PageUID(document, 0), bounds, u"x");
        dbLinkRec link;
        std::memset(&link, 0, sizeof link);
        // Both strings are stored with a length byte in front, as the link record holds them.
        test_support::SetP(link.extractionRecord, extraction);
        test_support::SetP(link.key, "1");
        EXPECT_EQ(setFrameLink(document.db, frame, &link), 0);
        return frame;
    }
    // A session on the job document; its answer.
    int32 Init()
    {
        // Set to -1 so that the counts of 1 can only come from the request.
        int32 links = -1, perDocument = -1;
        const int32 result = Send(508, {&document, nullptr, nullptr, nullptr, nullptr, &links, &perDocument});
        // The counts are checked only for an opened session. They hold for a document with one
        // linked frame, so a test that links another sends 508 itself.
        if (result == 0) {
            EXPECT_EQ(links, 1);
            EXPECT_EQ(perDocument, 1);
        }
        return result;
    }
    // The settings record's fields, read as its bytes.
    int32 PrefsInt32(int32 offset) const
    {
        int32 v = 0;
        // Copied byte by byte, as an offset into the record need not suit the alignment of an
        // int32.
        std::memcpy(&v, prefs->bytes + offset, sizeof v);
        return v;
    }
    int16 PrefsInt16(int32 offset) const
    {
        int16 v = 0;
        std::memcpy(&v, prefs->bytes + offset, sizeof v);
        return v;
    }
    uint8 PrefsByte(int32 offset) const { return prefs->bytes[offset]; }
    // Ticks until the run is idle (at most ten).
    void RunToIdle()
    {
        // The limit makes a run that never ends fail the check below instead of hanging the test.
        for (int32 k = 0; k < 10 && job->runState != 0; ++k)
            Tick(500);
        EXPECT_EQ(job->runState, 0);
    }

    fs::path dataFile;
    ddfRec* definition = nullptr;
    // This and the next four pointers lead to the engine's own records: reading them shows its
    // present state, and writing through them changes it.
    VXCVMergeJob* job = nullptr;
    recordRangeSettings* range = nullptr;
    recordNumberList* list = nullptr;
    appPrefsRec* prefs = nullptr;
    engineRunState* run = nullptr;
    StringPtr (*currentName)() = nullptr;
    SetLayoutFn setLayout = nullptr;
    BusStubsResetFn resetStubs = nullptr;
    BusStubsLastCallFn lastCall = nullptr;
    SetFrameLinkFn setFrameLink = nullptr;
    UIDRef document;
};

}  // namespace

// Each way the preparation of a start can fail: the start answers it and
// the session is back to 0, so a new 508 is needed.
TEST_F(SessionRequestsHost, AStartWhosePreparationFailsAnswersWhyAndEndsTheSession)
{
    const int32 nine = 9, four = 4, zero = 0;
    const PMString pastList("6,7"), fieldB("B"), fieldC("C");
    // arrange spoils one thing after the session is open; restore mends it before the second
    // start. That start must still fail, with -6022, because the first failure ended the session.
    struct Case {
        const char* what;
        int32 start;
        std::function<void()> arrange;   // after 508
        std::function<void()> restore;
        int32 answer;
    } cases[] = {
        {"no current record definition", 1212,
         [&] { test_support::SetP(currentName(), "Nope"); }, [&] { test_support::SetP(currentName(), "Rows"); },
         -6002},
        {"the data file is gone", 1212,
         [&] {
             // The databases are closed before the file goes, so the start has to open it again
             // and finds it missing.
             Engine<calls::CloseAllDatabases>()(0);
             fs::remove(dataFile);
         },
         [&] { WriteFile(dataFile, kData); }, -6018},
        {"first record past the data", 1212, [&] { EXPECT_EQ(Send(506, {&nine, &nine}), 0); }, [] {}, -6020},
        {"first entry of the list past the data", 1212, [&] { EXPECT_EQ(Send(610, {&pastList}), 0); }, [] {},
         -6020},
        {"a translation table that does not load", 1212,
         [&] {
             // The table name matters only while useTransTable is set, so restore clears that flag
             // and leaves the name.
             ddfRec* d = FindDefinition("Rows");
             d->useTransTable = 1;
             test_support::SetP(d->transTable, "Missing Table.txt");
         },
         [&] { FindDefinition("Rows")->useTransTable = 0; }, -6015},
        {"a duplication count that is no number", 1212,
         [&] {
             // Duplication is switched on in the settings and 613 names its field: column B reads
             // "two" in record 4, which is no number.
             prefs->bytes[kPrefsRecordDuplication] = 1;
             EXPECT_EQ(Send(613, {nullptr, nullptr, &fieldB}), 0);
         },
         [&] { prefs->bytes[kPrefsRecordDuplication] = 0; }, -6083},
        {"print, one record a document: copies by a field that is no number", 1246,
         [&] {
             // The same switch and request, but with column C and a print start: "three" in record
             // 4 is then refused as a copies count, with -6084 in place of -6083.
             prefs->bytes[kPrefsRecordDuplication] = 1;
             EXPECT_EQ(Send(613, {nullptr, nullptr, &fieldC}), 0);
         },
         [&] { prefs->bytes[kPrefsRecordDuplication] = 0; }, -6084},
        {"label layout asked for, none with the document", 1212,
         [&] { EXPECT_EQ(Send(1205, {nullptr, nullptr, nullptr, nullptr, &four}), 0); },
         [&] { EXPECT_EQ(Send(1205, {nullptr, nullptr, nullptr, nullptr, &zero}), 0); }, -6082},
        {"a stored label layout of no cells across", 1212,
         [&] {
             // The first value is the cells across, here 0. The layout stays with the shared job
             // document afterwards, so this case must come after the one that needs a document
             // without a layout.
             const int32 layout[5] = {0, 2, 0, 0, 0};
             EXPECT_EQ(setLayout(&document, reinterpret_cast<const uint8*>(layout)), 0);
             EXPECT_EQ(Send(1205, {nullptr, nullptr, nullptr, nullptr, &four}), 0);
         },
         [&] { EXPECT_EQ(Send(1205, {nullptr, nullptr, nullptr, nullptr, &zero}), 0); }, -6082},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case needs its own 508, since the failed start before it set the session back to 0.
        ASSERT_EQ(Init(), 0);
        c.arrange();
        EXPECT_EQ(Send(c.start), c.answer);
        EXPECT_EQ(job->sessionState, 0);
        EXPECT_EQ(job->runState, 0) << "no run requested";
        c.restore();
        EXPECT_EQ(Send(c.start), -6022) << "a new 508 is needed";
        // Back to a data source that opens.
        Engine<calls::CloseAllDatabases>()(0);
        ASSERT_EQ(Send(1209, {dataFile.c_str()}), 0);
    }
}

// A good range is stored first, then each bad request is sent against it; range and list must both
// be as they were.
TEST_F(SessionRequestsHost, RangeRequestsStoreGoodRangesAndKeepTheOldOnBadOnes)
{
    ASSERT_EQ(Init(), 0);
    const int32 two = 2, three = 3, minus = -1;
    EXPECT_EQ(Send(506, {&two, &three}), 0);
    EXPECT_EQ(range->first, 2);
    EXPECT_EQ(range->last, 3);
    // The range is kept in two places, the range record and the settings, and 506 writes both.
    EXPECT_EQ(PrefsInt32(kPrefsRangeFirst), 2);

    struct Case {
        const char* what;
        int32 code;
        std::vector<const void*> args;
        int32 answer;
    };
    const PMString badText("5-3"), letters("x7");
    // A first above the last, a negative number or a text that doesn't parse answers -6026. A
    // missing argument is no error: the request does nothing and leaves its reply as sent.
    const Case cases[] = {
        {"506 first above last", 506, {&three, &two}, -6026},
        {"506 a negative first", 506, {&minus, &two}, -6026},
        {"506 without last", 506, {&three}, kUntouched},
        {"506 without first", 506, {nullptr, &two}, kUntouched},
        {"610 pieces out of order", 610, {&badText}, -6026},
        {"610 letters", 610, {&letters}, -6026},
    };
    const PMString good("1-2,4");
    ASSERT_EQ(Send(610, {&good}), 0);
    // With a list, the range counts entries of the list, not records: "1-2,4" has three entries,
    // so below it reads 1 to 3 although the last record is 4.
    EXPECT_EQ(Values(*list), (std::vector<int32>{0, 1, 3}));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Send(c.code, c.args), c.answer);
        EXPECT_EQ(range->first, 1);
        EXPECT_EQ(range->last, 3);
        EXPECT_EQ(Values(*list), (std::vector<int32>{0, 1, 3})) << "the old list is kept";
    }
}

TEST_F(SessionRequestsHost, MergeParamsStoreCopyFittingAndStopAtABadValue)
{
    ASSERT_EQ(Init(), 0);
    const int32 first = 2, last = 4, zero = 0, five = 5, eleven = 11, off = -1, keep = -2, three = 3;
    // The order of the cases matters, since the settings carry over: 5 stores index 5, -2 leaves
    // it and the switch alone, -1 turns the switch off but keeps the index, and the refused 11
    // finds both that way.
    struct Case {
        const char* what;
        const int32* fit;
        int32 answer;
        uint8 fitOn;
        int16 setting;
        int32 fitRequests;   // to the copy-fitting plug-in
        int32 first, last;
    } cases[] = {
        {"0: the frames' own setting, nothing to select", &zero, 0, 1, 12, 0, 2, 4},
        {"5: selected at the copy-fitting plug-in", &five, 0, 1, 5, 1, 2, 4},
        {"-2: unchanged", &keep, 0, 1, 5, 0, 2, 4},
        {"-1: off", &off, 0, 0, 5, 0, 2, 4},
        {"11: refused before the range", &eleven, -6039, 0, 5, 0, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Set to 1 to 1 before each request, so 2 to 4 shows that the range was stored, and 1 to 1
        // that the request stopped before it.
        range->first = range->last = 1;
        // Forgets earlier calls, so the count below covers this request alone.
        resetStubs();
        EXPECT_EQ(Send(1205, {&first, &last, nullptr, nullptr, nullptr, c.fit}), c.answer);
        EXPECT_EQ(PrefsByte(kPrefsFitAfterMerge), c.fitOn);
        EXPECT_EQ(PrefsInt16(kPrefsFitSettingIndex), c.setting);
        // Null means that the copy-fitting module got no call, which counts as 0.
        const BusStubCall* call = lastCall(kCopyFitting);
        EXPECT_EQ(call ? call->count : 0, c.fitRequests);
        EXPECT_EQ(range->first, c.first);
        EXPECT_EQ(range->last, c.last);
    }
    // The seventh argument is checked as well: 3 is refused with an answer of its own, -6038.
    EXPECT_EQ(Send(1205, {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &three}), -6038);
}

// A script's whole build: 610 "1-5,7" on five records drops the seventh,
// the start prepares the run at once and the dispatcher takes it to the end.
TEST_F(SessionRequestsHost, ABuildSessionRunsToTheEnd)
{
    EXPECT_EQ(Send(1212), -6022) << "no session yet";
    EXPECT_EQ(job->sessionState, 0);
    UIDRef plain;
    // A document without a linked frame is refused by 508, and the session stays at 0.
    ASSERT_EQ(host::NewDocument(&plain), kSuccess);
    EXPECT_EQ(Send(508, {&plain}), -6024) << "a document without links";
    EXPECT_EQ(job->sessionState, 0);
    ASSERT_EQ(Init(), 0);
    EXPECT_EQ(job->sessionState, 1);
    const PMString text("1-5,7");
    ASSERT_EQ(Send(610, {&text}), 0);
    // The request doesn't look at the data yet: "1-5,7" has six entries, so the range ends at 6.
    EXPECT_EQ(range->last, 6);
    EXPECT_EQ(Send(1212), 0);
    // The start compares the list with the five records: entry 7 goes, five remain, and range,
    // count and list agree again.
    EXPECT_EQ(range->last, 5);
    EXPECT_EQ(job->recordCount, 5);
    EXPECT_EQ(Values(*list), (std::vector<int32>{0, 1, 2, 3, 4}));
    EXPECT_EQ(run->mergeCommand, 0x10001);
    EXPECT_EQ(PrefsInt32(kPrefsMergeCommand), 0x10001);
    // The start only asks for the run; nothing is merged until the ticks that follow.
    EXPECT_EQ(job->runState, 1);
    EXPECT_EQ(job->sessionState, 1) << "the dispatcher's prepare step makes it 2";
    RunToIdle();
    EXPECT_EQ(job->sessionState, 0);
}

TEST_F(SessionRequestsHost, APrintStartNeedsARegisteredDriverAndCannotBeRepeatedMidRun)
{
    // None of the four print starts finds a driver yet. Each failure ends the session, so every
    // round opens a new one.
    for (const int32 start : {1210, 1246, 1248, 1250}) {
        SCOPED_TRACE(start);
        ASSERT_EQ(Init(), 0);
        EXPECT_EQ(Send(start), -6021);
        EXPECT_EQ(job->sessionState, 0);
    }

    auto setJob = reinterpret_cast<TestDriverSetJobFn>(Symbol("testdriver.so", "TestDriverSetJob"));
    ASSERT_TRUE(setJob);
    // Registration happens on a tick, so this one has to come after the refusals above and before
    // the print start.
    Tick(500);   // the test driver registers for PDF
    setJob(0, 3);
    ASSERT_EQ(Init(), 0);
    ASSERT_EQ(Send(1246), 0);
    EXPECT_EQ(PrefsInt32(kPrefsSelectedFormatId), 11007);
    Tick(500);
    ASSERT_EQ(job->runState, 2) << "the driver runs the job";
    ASSERT_EQ(job->sessionState, 2);
    const int32 one = 1;
    // While the job runs, starting, opening a session and changing its range or parameters all
    // answer -6022 and change neither state.
    for (const int32 code : {1246, 1212, 508, 506, 610, 1205}) {
        SCOPED_TRACE(code);
        // 506 gets both numbers, as without them it would leave its reply as sent and the refusal
        // wouldn't show.
        EXPECT_EQ(Send(code, {code == 506 ? &one : nullptr, code == 506 ? &one : nullptr}), -6022);
        EXPECT_EQ(job->sessionState, 2) << "the running session stays";
        EXPECT_EQ(job->runState, 2);
    }
    RunToIdle();
    EXPECT_EQ(job->sessionState, 0);
}

// The start time a run merges is the time of its start request, not of the
// session's set-up before it.
TEST_F(SessionRequestsHost, TheStartTimeIsTakenWhenTheRunStarts)
{
    // A second linked frame, which is why 508 is sent directly below: Init() expects exactly one
    // link.
    const UID clock = LinkNewFrame(PMRect(0, 60, 100, 110), "_TimeStart");
    const int64 setUp = 1709812800;   // 7 March 2024, noon UTC
    // Three hours and seven minutes on, 15:07 UTC against 12:00 at the set-up, so the two differ
    // in any time zone.
    const int64 start = setUp + 3 * 3600 + 7 * 60;
    HostClock::SetWallSeconds(setUp);
    ASSERT_EQ(Send(508, {&document}), 0);
    HostClock::SetWallSeconds(start);
    ASSERT_EQ(Send(1211), 0);
    // Moved on by another hour before the ticks, so a time taken during the merge would give 16:07
    // UTC and fail as well.
    HostClock::SetWallSeconds(start + 3600);
    RunToIdle();
    HostClock::SetWallSeconds(-1);   // the system's clock again

    const std::time_t at = std::time_t(start);
    // The merged text is in local time, so the expected one is made with the same zone rather than
    // written out.
    std::tm local{};
    ASSERT_NE(localtime_r(&at, &local), nullptr);
    char expected[8];
    std::strftime(expected, sizeof expected, "%H:%M", &local);
    // Read from the frame in the job document after the run, so it is the text that was merged.
    EXPECT_EQ(PMString::FromUTF16(host::FrameText(UIDRef(document.db, clock))).GetUTF8String(), expected);
}
