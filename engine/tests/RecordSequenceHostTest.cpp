// Record sequence and build preparation in the loaded engine over a real
// data source: duplication by a field, copies from a copies control frame,
// the label layout and copies requests (611, 613, 1294) and the
// build-document command.
#include <cstring>
#include <string>
#include <vector>

#include "common/ModuleBus.h"
#include "engine/run/MergeJobState.h"
#include "engine/run/RecordSequence.h"
#include "engine/shell/AppPrefs.h"
#include "platform/host/Documents.h"
#include "tests/support/DataSourceHost.h"
#include "tests/support/PascalStrings.h"
#include "tests/support/ScriptRequests.h"

using namespace engine_host_test;

namespace {

using ExpandFn = int32 (*)(ddfRec*, databaseRec*, int32, const PMString&);
using ReadFrameFn = bool (*)(const UIDRef&, int32*, PMString*, int32*);
using ReadCopiesFn = int32 (*)(ddfRec*, databaseRec*, int32, int32, const PMString&, int32);
using PrepareFn = int16 (*)(int32, const uint8*);
using RequestBuildFn = void (*)(int32, int32, const char*, const PMString*);
using RangeFn = recordRangeSettings& (*)();
using ListFn = recordNumberList& (*)();
using DuplicationFn = recordDuplication& (*)();
using MergeJobFn = VXCVMergeJob& (*)();
using AppPrefsFn = appPrefsRec& (*)();
using GetLayoutFn = int16 (*)(const UIDRef*, uint8*);
using UpdateDefinitionFn = int16 (*)(ConstStr255Param, databaseRec*, ddfRec**, int16);

// Header record, then B the duplication count and C a copies count.
const std::string kData = "A,B,C,D\nr0,2,3,x\nr1,0,three,x\nr2,1,3,x\n";

using test_support::SendAsScripting;

std::vector<int32> Values(const recordNumberList& list) { return std::vector<int32>(list.begin(), list.end()); }

// Fixture that loads the engine with one definition, "Rows", over a three-record CSV file and
// calls engine functions directly through pointers looked up by symbol name. range(), list(),
// copies(), duplication(), job() and prefs() return references, so a test sets up engine state by
// writing through them and reads the results back the same way.
class RecordSequenceHost : public DataSourceHost {
protected:
    void SetUp() override
    {
        EngineHost::SetUp();
        const fs::path data = WriteDataFile("rows.csv", kData);
        definition = StartWithDefinition(RowsDefinitions(), "Rows", {"slugtags.so"});
        ASSERT_NE(definition, nullptr);
        ASSERT_EQ(SelectDefinition("Rows"), 0);
        const OpenedSource opened = OpenSource(definition, true, data);
        ASSERT_EQ(opened.status, 0);
        database = opened.database;
        auto update = Engine<UpdateDefinitionFn>("_Z30UpdateDefinitionFromDataSourcePKhP11databaseRecPP6ddfRecs");
        ASSERT_TRUE(database && update);
        // The definition is passed by address, so the call may replace the pointer. The tests must
        // use the value it holds afterwards.
        ASSERT_EQ(update(test_support::P("Rows"), database, &definition, 0), 0);

        // These are mangled C++ names, which encode the parameter types but not the return type. A
        // changed engine signature needs both its string here and its alias above changed, and a
        // wrong return type in an alias would not show up as a failed lookup.
        expand = Engine<ExpandFn>("_Z23ExpandRecordDuplicationP6ddfRecP11databaseReciRK8PMString");
        readFrame = Engine<ReadFrameFn>("_Z22ReadCopiesControlFrameRK6UIDRefPiP8PMStringS2_");
        readCopies = Engine<ReadCopiesFn>("_Z16ReadRecordCopiesP6ddfRecP11databaseReciiRK8PMStringi");
        prepare = Engine<PrepareFn>("_Z19PrepareBuildRecordsiPKh");
        requestBuild = Engine<RequestBuildFn>("_Z20RequestBuildDocumentiiPKcPK8PMString");
        buildCommand = Engine<RequestBuildFn>("_Z26HandleBuildDocumentCommandiiPKcPK8PMString");
        range = Engine<RangeFn>("_Z22GetRecordRangeSettingsv");
        list = Engine<ListFn>("_Z22GetJobRecordNumberListv");
        copies = Engine<ListFn>("_Z19GetRecordCopiesListv");
        duplication = Engine<DuplicationFn>("_Z20GetRecordDuplicationv");
        job = Engine<MergeJobFn>("_Z11GetMergeJobv");
        prefs = Engine<AppPrefsFn>("_Z11GetAppPrefsv");
        getLayout = Engine<GetLayoutFn>("_Z14GetLabelLayoutPK6UIDRefPh");
        // A missing symbol ends SetUp here, and GoogleTest then skips the test body, so the tests
        // call the pointers without checking them.
        ASSERT_TRUE(expand && readFrame && readCopies && prepare && requestBuild && buildCommand && range && list &&
                    copies && duplication && job && prefs && getLayout);
        // Alerts raised while loading are dropped, because the tests count alerts exactly.
        AlertLog::Clear();
    }
    void TearDown() override
    {
        // TearDown also runs when SetUp stopped early, and job is still null if that happened
        // before the lookups.
        if (job)
            job().runState = 0;   // no run was meant to start
        host::CloseAllDocuments();
        EngineHost::TearDown();
    }
    // Gives a case its starting point: a record range counted from 1 and an empty record list, so
    // entries from an earlier expansion can't carry over. recordsPerDocument is left as it was.
    void Range(int32 first, int32 last, int32 count)
    {
        list().clear();
        range().first = first;
        range().last = last;
        job().recordCount = count;
    }
    // One request to the engine; R+0.
    int32 Send(int32 code, std::vector<const void*> args)
    {
        ModuleRequest request(code);
        // A marker no handler is expected to answer. It separates a handler that answered 0 from
        // one that never wrote a result, which the last 613 case relies on.
        request.Reply().result = 0x5A5A;
        // Arguments go by position. A nullptr in the list marks one as not given, and outputs are
        // passed the same way as inputs, as addresses the handler writes to.
        for (size_t k = 0; k < args.size(); ++k)
            request.SetArg(int32(k), args[k]);
        EXPECT_EQ(request.Send(&SendAsScripting, kCorvaneModuleCode), 0);
        EXPECT_EQ(request.Status(), 0);
        return request.Reply().result;
    }
    // The settings record's fields, read and written as its bytes.
    int32 PrefsInt32(int32 offset)
    {
        int32 v = 0;
        std::memcpy(&v, prefs().bytes + offset, sizeof v);
        return v;
    }
    void SetPrefsInt32(int32 offset, int32 v) { std::memcpy(prefs().bytes + offset, &v, sizeof v); }
    void SetPrefsInt16(int32 offset, int16 v) { std::memcpy(prefs().bytes + offset, &v, sizeof v); }
    // Text of the newest alert, or an empty string when there is none, since back() on an empty
    // list is undefined.
    std::string LastAlert() const
    {
        return AlertLog::Records().empty() ? std::string() : AlertLog::Records().back().text;
    }

    ddfRec* definition = nullptr;
    databaseRec* database = nullptr;
    ExpandFn expand = nullptr;
    ReadFrameFn readFrame = nullptr;
    ReadCopiesFn readCopies = nullptr;
    PrepareFn prepare = nullptr;
    RequestBuildFn requestBuild = nullptr;
    RequestBuildFn buildCommand = nullptr;
    RangeFn range = nullptr;
    ListFn list = nullptr;
    ListFn copies = nullptr;
    DuplicationFn duplication = nullptr;
    MergeJobFn job = nullptr;
    AppPrefsFn prefs = nullptr;
    GetLayoutFn getLayout = nullptr;
};

}  // namespace

TEST_F(RecordSequenceHost, DuplicationByFieldRepeatsAndDropsRecords)
{
    Range(1, 3, 3);
    ASSERT_EQ(expand(definition, database, 0, PMString("B")), 0);
    // Column B holds 2, 0 and 1, so record 0 comes twice, record 1 drops out and record 2 comes
    // once. The list counts records from 0, while the range counts from 1.
    EXPECT_EQ(Values(list()), (std::vector<int32>{0, 0, 2}));
    EXPECT_EQ(range().first, 1);
    EXPECT_EQ(range().last, 3);
    EXPECT_EQ(job().recordCount, 3);
    EXPECT_TRUE(AlertLog::Records().empty());

    // "three" in record 2 (as the user counts) stops the duplication.
    Range(1, 3, 3);
    EXPECT_EQ(expand(definition, database, 0, PMString("C")), 1);
    ASSERT_EQ(AlertLog::Records().size(), 1u);
    EXPECT_NE(LastAlert().find("\"C\" of record 2"), std::string::npos) << LastAlert();
}

TEST_F(RecordSequenceHost, CopiesControlFrameGivesTheCopiesOfEveryPageSet)
{
    UIDRef doc;
    ASSERT_EQ(host::NewDocument(&doc), kSuccess);
    const UIDRef frame(doc.db, host::CreateTextFrame(doc, host::PageUID(doc, 0), PMRect(0, 0, 100, 50), u"3"));
    // Start values that differ from every expected answer, so an output left unwritten fails the
    // checks below.
    int32 number = -1, position = -1;
    PMString field("stale");
    // True means failure here, so a good frame answers false. A numeric text fills number and
    // empties field.
    ASSERT_FALSE(readFrame(frame, &number, &field, &position)) << LastAlert();
    EXPECT_EQ(number, 3);
    EXPECT_TRUE(field.IsEmpty());
    EXPECT_EQ(position, 1);

    // Four records, two a document: two page sets of three copies, which the
    // driver's request 1294 finds.
    range().first = 1;
    range().last = 4;
    range().recordsPerDocument = 2;
    ASSERT_EQ(readCopies(definition, database, 1, number, field, position), 0);
    EXPECT_EQ(Values(copies()), (std::vector<int32>{3, 3}));
    // The driver reads the table through the record's pointer at offset 8:
    // the count, then the copies of each page set.
    const uint8* record = nullptr;
    EXPECT_EQ(Send(1294, {&record}), 0);
    ASSERT_NE(record, nullptr);
    const int32* table = nullptr;
    std::memcpy(&table, record + 8, sizeof table);
    ASSERT_NE(table, nullptr);
    // table[0] is 2, so 1 + 2 integers are read: the count itself and one entry for each page set.
    EXPECT_EQ(std::vector<int32>(table, table + 1 + table[0]), (std::vector<int32>{2, 3, 3}));
    copies().clear();
    // record still holds the pointer from the first request, so finding null afterwards proves
    // that the handler wrote it.
    EXPECT_EQ(Send(1294, {&record}), 0);
    EXPECT_EQ(record, nullptr) << "an empty list is none";

    // Copies by field: record 1's "three" is no count.
    range().recordsPerDocument = 1;
    range().last = 3;
    EXPECT_EQ(readCopies(definition, database, 1, 0, PMString("C"), 1), 1);
    // Reading stops at the bad value but keeps what was read before it: column C gives 3 for the
    // first record, then fails on the second. A caller must go by the return value, not by whether
    // the list is filled.
    EXPECT_EQ(Values(copies()), (std::vector<int32>{3}));
    EXPECT_NE(LastAlert().find("record 2"), std::string::npos) << LastAlert();

    AlertLog::Clear();
    ASSERT_EQ(host::SetFrameText(frame, u"three"), kSuccess);
    number = -1;
    EXPECT_TRUE(readFrame(frame, &number, &field, &position));
    EXPECT_EQ(AlertLog::Records().size(), 1u);
    // A frame with unusable text sets number to 0 and raises an alert, whereas a missing frame,
    // checked next, leaves number alone.
    EXPECT_EQ(number, 0);

    number = -1;
    EXPECT_TRUE(readFrame(UIDRef(), &number, &field, &position)) << "no frame";
    EXPECT_EQ(number, -1);
}

TEST_F(RecordSequenceHost, LabelLayoutRequestStoresOnTheDocument)
{
    UIDRef doc;
    ASSERT_EQ(host::NewDocument(&doc), kSuccess);
    const int32 across = 2, down = 3, order = 3;
    const int16 blanks = 0;
    int32 cancelled = -1, outAcross = -1, outDown = -1, outOrder = -1;
    int16 outBlanks = -1, outReverse = -1;
    // Slot 0 is the document, 1 the dialog flag, 2 to 5 the values to set, 7 the cancelled flag
    // and 8 to 12 the resulting layout.
    EXPECT_EQ(Send(611, {&doc, nullptr, &across, &down, &order, &blanks, nullptr, &cancelled, &outAcross, &outDown,
                         &outOrder, &outBlanks, &outReverse}),
              0);
    EXPECT_EQ(cancelled, 0);
    EXPECT_EQ(outAcross, 2);
    EXPECT_EQ(outDown, 3);
    EXPECT_EQ(outOrder, 3);
    EXPECT_EQ(outBlanks, 0);
    EXPECT_EQ(outReverse, 0);
    uint8 record[20];
    ASSERT_EQ(getLayout(&doc, record), 0);
    int32 stored[3];
    // The record begins with three 32-bit integers: across, down and order. Order goes in as 3, is
    // stored as 2 and is answered as 3 again.
    std::memcpy(stored, record, sizeof stored);
    EXPECT_EQ(stored[0], 2);
    EXPECT_EQ(stored[1], 3);
    EXPECT_EQ(stored[2], 2) << "the record counts the order from 0";
    // The request also writes the layout to the settings, with the order at the same offset of 8
    // and also counted from 0.
    EXPECT_EQ(PrefsInt32(kPrefsLabelLayout + 8), 2);

    // Across or down below 1 would divide by zero in the sequencing.
    for (const int32 zero : {0, -2}) {
        outAcross = -1;
        EXPECT_EQ(Send(611, {&doc, nullptr, &zero, nullptr, nullptr, nullptr, nullptr, &cancelled, &outAcross}),
                  -6026);
        // The refusal comes before any output is written, and the comparison after the loop shows
        // that the stored record is unchanged too.
        EXPECT_EQ(outAcross, -1);
        EXPECT_EQ(Send(611, {&doc, nullptr, nullptr, &zero}), -6026);
    }
    uint8 again[20];
    ASSERT_EQ(getLayout(&doc, again), 0);
    EXPECT_EQ(std::memcmp(record, again, sizeof record), 0);

    // The document's record without values is answered as it is.
    SetPrefsInt32(kPrefsLabelLayout, 7);
    EXPECT_EQ(Send(611, {&doc, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &outAcross, nullptr,
                         &outOrder}),
              0);
    EXPECT_EQ(outAcross, 2);
    EXPECT_EQ(outOrder, 3);

    // The dialog of a server ends cancelled and changes nothing.
    const int16 dialog = 1;
    // The across slot is given 3 here, so an answer of 2 shows that the cancelled dialog discarded
    // it.
    EXPECT_EQ(Send(611, {&doc, &dialog, &down, nullptr, nullptr, nullptr, nullptr, &cancelled, &outAcross}), 0);
    EXPECT_EQ(cancelled, 1);
    EXPECT_EQ(outAcross, 2);
}

TEST_F(RecordSequenceHost, CopiesRequestSetsTheDuplicationByNumberOrText)
{
    const int32 four = 4;
    const PMString empty, text("B");
    int32 cancelled = -1, value = -1;
    PMString answered("stale");
    EXPECT_EQ(Send(613, {nullptr, &four, &empty, &cancelled, &value, &answered}), 0);
    EXPECT_EQ(cancelled, 0);
    EXPECT_EQ(value, 4);
    EXPECT_TRUE(answered.IsEmpty());
    EXPECT_EQ(duplication().count, 4);

    // A text that isn't empty wins over the number: 4 is passed again, but the answered value is 0
    // and the field becomes "B".
    EXPECT_EQ(Send(613, {nullptr, &four, &text, &cancelled, &value, &answered}), 0);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(answered, PMString("B"));
    EXPECT_EQ(duplication().field, PMString("B"));

    const int16 dialog = 1;
    EXPECT_EQ(Send(613, {&dialog, &four, nullptr, &cancelled, &value}), 0);
    EXPECT_EQ(cancelled, 1);
    EXPECT_EQ(value, 4) << "a cancelled dialog keeps the values given";

    value = -1;
    // With nothing to set, the handler writes neither its result nor the outputs, so the marker
    // from Send comes back.
    EXPECT_EQ(Send(613, {nullptr, nullptr, &empty, &cancelled, &value}), 0x5A5A) << "no number and no text";
    EXPECT_EQ(value, -1);
}

TEST_F(RecordSequenceHost, BuildPreparationDuplicatesSequencesAndRequestsTheRun)
{
    prefs().bytes[kPrefsRecordDuplication] = 1;
    SetPrefsInt16(kPrefsLabelLayoutOn, 1);
    SetPrefsInt32(kPrefsLabelLayout, 1);
    SetPrefsInt32(kPrefsLabelLayout + 4, 2);
    duplication().count = 0;
    duplication().field = PMString("B");
    // All zeros, yet the expected list draws on the first and last records of the source, so
    // preparation works out the range and count itself.
    Range(0, 0, 0);
    ASSERT_EQ(prepare(0x10001, nullptr), 0);
    EXPECT_EQ(job().runState, 1);
    EXPECT_EQ(job().database, database);
    // {0, 0, 2} duplicated, then one across and two down: two sheets, the
    // blank on the last.
    EXPECT_EQ(Values(list()), (std::vector<int32>{0, 0, 2, kPadRecord}));
    // The range now covers the prepared list, blank included: three entries at two per sheet fill
    // two sheets, which makes four positions.
    EXPECT_EQ(range().last, 4);

    job().runState = 0;
    // The source has only three records, so a range of 5 to 6 is refused with one alert. runState
    // was reset first so that a wrongly requested run would show.
    Range(5, 6, 0);
    AlertLog::Clear();
    EXPECT_EQ(prepare(0x10001, nullptr), 191);
    EXPECT_EQ(job().runState, 0);
    EXPECT_EQ(AlertLog::Records().size(), 1u);
}

// On a server the command only says that there is no document; what it does
// for one: a command without data is requested at once, a build of a job
// document without links is refused.
TEST_F(RecordSequenceHost, BuildDocumentCommandRequestsARun)
{
    buildCommand(0x10001, 0, "Build", nullptr);
    ASSERT_EQ(AlertLog::Records().size(), 1u);
    EXPECT_EQ(AlertLog::Records()[0].kind, AlertKind::Information);
    EXPECT_EQ(job().runState, 0);
    EXPECT_EQ(range().buildRequested, 0);

    const PMString text("2-3");
    // The text "2-3" is parsed into first and last and turns allRecords off. Calling requestBuild
    // directly passes by the document check that stopped buildCommand above.
    requestBuild(0x20003, 0, "Report", &text);
    EXPECT_EQ(job().runState, 1);
    EXPECT_EQ(range().first, 2);
    EXPECT_EQ(range().last, 3);
    EXPECT_EQ(range().allRecords, 0);
    EXPECT_EQ(range().buildRequested, 0) << "taken by the build";
    EXPECT_EQ(PrefsInt32(kPrefsMergeCommand), 0x20003);

    job().runState = 0;
    AlertLog::Clear();
    requestBuild(1, 11007, "Print", nullptr);
    EXPECT_EQ(job().runState, 0);
    // The format is stored even though the build is refused, so a refusal does not leave the
    // settings as they were.
    EXPECT_EQ(PrefsInt32(kPrefsSelectedFormatId), 11007);
    ASSERT_EQ(AlertLog::Records().size(), 1u);
    EXPECT_NE(LastAlert().find("no data links"), std::string::npos) << LastAlert();
}
