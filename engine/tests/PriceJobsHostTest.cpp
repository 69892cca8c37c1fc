// Price jobs in the host, driven as a script drives them: a price session on
// a document (550), its page range and parameters (560, 561), the start
// (562) and the status (567) until the price session state is 0 again; the
// update start (1273) that merges the selection at once; the batch processor over document files that tests put on its list; and the
// merge report the job writes when settings byte 20274 asks for one and the
// host's save chooser answers a file. Python's csv module reads the reports;
// the data export is read back through the engine's own delimited reader.
#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "common/ModelInterfaces.h"
#include "common/ModuleBus.h"
#include "engine/reports/ReportPrefs.h"
#include "engine/run/BatchProcessor.h"
#include "engine/run/MergeJobState.h"
#include "engine/run/PriceJobs.h"
#include "engine/shell/AppPrefs.h"
#include "engine/shell/EngineGlobals.h"
#include "engine/shell/VXCVIDs.h"
#include "engine/tags/DataTagManager.h"
#include "engine/tags/LinkRecords.h"
#include "platform/host/Documents.h"
#include "platform/host/Selections.h"
#include "platform/sdk/IOpenFileDialog.h"
#include "platform/sdk/ISession.h"
#include "platform/sdk/ITextModel.h"
#include "platform/sdk/StringTables.h"
#include "tests/support/DataSourceHost.h"
#include "tests/support/PascalStrings.h"
#include "tests/support/ScriptRequests.h"
#include "tests/support/ToolRunner.h"

using namespace engine_host_test;
namespace sel = host::selection;

namespace {

constexpr int32 kUntouched = 0x5A5A;

// Key A; B a name with a tab in one record (merged texts must not break the
// placeholder list's table); C a shared field; D plain.
std::string Definitions()
{
    return "\"Rows\" recordDefinition;\r"
           "\t\"TARNELLDEF\" signature;\r"
           "\t\"A\" keyField;\r"
           "\t1:\"A\", 2:\"B\", 3:\"C\", 4:\"D\" fieldName;\r"
           "\t0 dataAccessMode;\r"
           "\t0 dataType;\r"
           "\t44 fieldDelimiter;\r"
           "\t10 recordDelimiter;\r"
           "\tTRUE \"\\\"\" textQualifier;\r\r"
           "\t\"A\" extractionRecord;\r\t\t\"A\" field;\r\r"
           "\t\"B\" extractionRecord;\r\t\t\"B\" field;\r\r"
           "\t\"C\" extractionRecord;\r\t\t\"C\" field;\r\t\tshared;\r\r"
           "\t\"D\" extractionRecord;\r\t\t\"D\" field;\r\r";
}
const std::string kData = "A,B,C,D\nr1,Ann,c1,d1\nr2,\"Bob \"\"B\"\"\",c2,d2\nr3,Cy\tTab,c3,d3\nr4,Dee,c4,d4\n";

using MergeJobFn = VXCVMergeJob& (*)();
using AppPrefsFn = appPrefsRec& (*)();
using FlagsFn = priceJobFlags& (*)();
using EncodeFn = int16 (*)(const dbLinkRec*, Ptr*, int16);
using HookFn = void (*)(batch::ProgressHook);
using StateHookFn = void (*)(batch::StateHook);

using test_support::SendAsScripting;

std::vector<int32> gStates;
std::vector<std::pair<std::string, int32>> gProgress;
void NoteState(int32 state) { gStates.push_back(state); }
int32 NoteProgress(const PMString& text, int32 percent, int16, int16*)
{
    gProgress.emplace_back(text.GetUTF8String(), percent);
    return 0;
}

class PriceJobsHost : public DataSourceHost {
protected:
    void SetUp() override
    {
        EngineHost::SetUp();
        dataFile = WriteDataFile("rows.csv", kData);
        definition = StartWithDefinition(Definitions(), "Rows", {"slugtags.so"});
        ASSERT_NE(definition, nullptr);
        ASSERT_EQ(SelectDefinition("Rows"), 0);
        // The definition's data file, indexed once.
        const OpenedSource opened = OpenSource(definition, false, dataFile);
        ASSERT_EQ(opened.status, 0);
        ASSERT_NE(opened.database, nullptr);
        using UpdateFn = int16 (*)(ConstStringPtr, databaseRec*, ddfRec**, int16);
        auto update = Engine<UpdateFn>("_Z30UpdateDefinitionFromDataSourcePKhP11databaseRecPP6ddfRecs");
        ASSERT_TRUE(update);
        ASSERT_EQ(update(test_support::P("Rows"), opened.database, &definition, 0), 0);
        job = &Engine<MergeJobFn>("_Z11GetMergeJobv")();
        prefs = &Engine<AppPrefsFn>("_Z11GetAppPrefsv")();
        flags = &Engine<FlagsFn>("_Z16GetPriceJobFlagsv")();
        encode = Engine<EncodeFn>("_Z16EncodeLinkRecordPK9dbLinkRecPPcs");
        setProgress = Engine<HookFn>("_Z20SetBatchProgressHookPFiRK8PMStringisPsE");
        setStateHook = Engine<StateHookFn>("_Z17SetBatchStateHookPFviE");
        ASSERT_TRUE(job && prefs && flags && encode && setProgress && setStateHook);
        // Records without rules: the price walk's page rules stay quiet.
        prefs->SetByte(kPrefsEvaluateRules, 0);
        ISession* session = GetExecutionContextSession();
        manager.reset(static_cast<IVXCVDataTagManager*>(session->QueryInterface(IID_IVXCVDATATAGMANAGER)));
        batch.reset(static_cast<IKRLBatchProcessor*>(session->QueryInterface(IID_IKRLBATCHPROCESSOR)));
        ASSERT_TRUE(manager && batch);
        gStates.clear();
        gProgress.clear();
        hostsdk::SetChooserFile(IDFile());
        // Product mode 1 before the documents are tagged: its data tags.
        ASSERT_EQ(Send(1262), 0);
    }
    void TearDown() override
    {
        hostsdk::SetChooserFile(IDFile());
        sel::Clear();
        if (setProgress)
            setProgress(nullptr);
        if (setStateHook)
            setStateHook(nullptr);
        manager.reset();
        batch.reset();
        host::CloseAllDocuments();
        EngineHost::TearDown();
    }

    // The settings record's int16 fields, by their bytes (host tests do not
    // link the engine's accessors).
    void SetI16(int32 offset, int16 value) { std::memcpy(prefs->bytes + offset, &value, sizeof value); }
    int16 GetI16(int32 offset) const
    {
        int16 v;
        std::memcpy(&v, prefs->bytes + offset, sizeof v);
        return v;
    }

    int32 Send(int32 code, std::vector<const void*> args = {})
    {
        ModuleRequest request(code);
        request.Reply().result = kUntouched;
        for (size_t k = 0; k < args.size(); ++k)
            request.SetArg(int32(k), args[k]);
        EXPECT_EQ(request.Send(&SendAsScripting, kTarifexModuleCode), 0);
        EXPECT_EQ(request.Status(), 0);
        return request.Reply().result;
    }
    // 567 until the price session state is 0; the last job error code.
    int32 RunToEnd()
    {
        int32 state = -1, result = 0;
        for (int k = 0; k < 40 && state != 0; ++k) {
            Tick(500);
            result = Send(567, {nullptr, nullptr, &state});
        }
        EXPECT_EQ(state, 0) << "the price job did not end";
        return result;
    }

    struct Tag {
        std::u16string word;
        const char* key;
        const char* extraction;
        uint8 locked = 0;
    };
    // A document saved as `name`: one text frame whose words carry the
    // tags' links (product mode 1's data tags).
    UIDRef PriceDocument(const std::string& name, const std::u16string& text, const std::vector<Tag>& tags)
    {
        UIDRef doc;
        EXPECT_EQ(host::NewDocument(&doc), kSuccess);
        const UID frame = host::CreateTextFrame(doc, host::PageUID(doc, 0), PMRect(36, 36, 500, 300), text);
        const UID story = host::StoryOfFrame(UIDRef(doc.db, frame));
        InterfacePtr<ITextModel> model(doc.db, story, IID_ITEXTMODEL);
        for (const Tag& t : tags) {
            dbLinkRec link;
            std::memset(&link, 0, sizeof link);
            test_support::SetP(link.key, t.key, sizeof link.key);
            test_support::SetP(link.extractionRecord, t.extraction, sizeof(Str31));
            link.locked = t.locked;
            Ptr blob = nullptr;
            EXPECT_EQ(encode(&link, &blob, 0), 0);
            tagDataRec info;
            info[0] = PMString("Tarifex");
            info[1] = PMString("Highlight");
            info[2] = PMString("Green");
            info[3] = PMString("Spare");
            const std::u16string now = host::StoryText(UIDRef(doc.db, story));
            const int32 at = int32(now.find(t.word));
            EXPECT_GE(at, 0);
            EXPECT_EQ(manager->ApplyDataTag(model, info, blob, at, int32(t.word.size())), 0);
        }
        const IDFile file((root / name).string());
        fs::create_directories(fs::path(file.GetPath()).parent_path());
        EXPECT_EQ(host::SaveDocumentAs(doc, file), kSuccess);
        return doc;
    }
    std::u16string FirstStoryText(const UIDRef& doc)
    {
        const std::vector<UID> items = host::AllPageItems(doc);
        return items.empty() ? u"" : host::StoryText(UIDRef(doc.db, host::StoryOfFrame(UIDRef(doc.db, items[0]))));
    }

    // A report is asked for, into this file.
    fs::path AskForReport(int16 kind)
    {
        const fs::path file = root / "report.txt";
        fs::remove(file);
        hostsdk::SetChooserFile(IDFile(file.string()));
        SetI16(kPrefsReportKind, int16(kind));
        prefs->SetByte(kPrefsPriceReportRequest, 1);
        return file;
    }

    Rows Csv(const fs::path& file, const std::string& delimiter, const std::string& quote)
    {
        const fs::path out = root / "oracle.txt";
        fs::remove(out);
        const std::string script = std::string(VDP_SOURCE_DIR) + "/engine/tests/report_csv.py";
        EXPECT_EQ(test_support::WaitForTool(
                      test_support::StartTool({"python3", script, file.string(), delimiter, quote, out.string()})),
                  0);
        Rows rows;
        const std::string text = ReadFile(out);
        if (text.empty())
            return rows;
        size_t at = 0;
        for (;;) {
            const size_t end = text.find('\x1e', at);
            const std::string record = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
            std::vector<std::string> row;
            size_t f = 0;
            for (;;) {
                const size_t g = record.find('\x1f', f);
                row.push_back(record.substr(f, g == std::string::npos ? std::string::npos : g - f));
                if (g == std::string::npos)
                    break;
                f = g + 1;
            }
            if (record.empty())
                row.clear();
            rows.push_back(row);
            if (end == std::string::npos)
                break;
            at = end + 1;
        }
        return rows;
    }

    fs::path dataFile;
    ddfRec* definition = nullptr;
    VXCVMergeJob* job = nullptr;
    appPrefsRec* prefs = nullptr;
    priceJobFlags* flags = nullptr;
    EncodeFn encode = nullptr;
    HookFn setProgress = nullptr;
    StateHookFn setStateHook = nullptr;
    InterfacePtr<IVXCVDataTagManager> manager;
    InterfacePtr<IKRLBatchProcessor> batch;
};

TEST_F(PriceJobsHost, SessionRequestsRefuseBadValuesAndKeepWhatWasStoredBefore)
{
    const UIDRef none;
    EXPECT_EQ(Send(550, {&none}), -6005);
    EXPECT_EQ(job->priceSessionState, 0);
    const UIDRef doc = PriceDocument("one.vdoc", u"P1", {{u"P1", "r1", "B"}});
    ASSERT_EQ(Send(550, {&doc}), 0);
    EXPECT_EQ(job->priceSessionState, 1);

    const struct {
        int32 first, last;
        int32 result;
    } ranges[] = {{3, 2, -6026}, {-1, 2, -6026}, {0, 0, 0}, {2, 5, 0}};
    for (const auto& r : ranges) {
        SCOPED_TRACE(r.first);
        EXPECT_EQ(Send(560, {&r.first, &r.last}), r.result);
    }
    EXPECT_EQ(flags->firstPage, 2);
    EXPECT_EQ(flags->lastPage, 5);

    // 561: merge order 3 stores nothing; copy fitting 11 after the order.
    SetI16(kPrefsMergeOrder, int16(0));
    const int32 first = 1, last = 1, badOrder = 3, order = 1, badFit = 11, fit = -2;
    EXPECT_EQ(Send(561, {&first, &last, &fit, &badOrder}), -6038);
    EXPECT_EQ(GetI16(kPrefsMergeOrder), 0);
    EXPECT_EQ(flags->firstPage, 2);
    EXPECT_EQ(Send(561, {&first, &last, &badFit, &order}), -6039);
    EXPECT_EQ(GetI16(kPrefsMergeOrder), 1) << "stored before the copy-fitting test failed";
    EXPECT_EQ(flags->firstPage, 2);
    const int32 both = 0;
    EXPECT_EQ(Send(561, {&first, &last, &fit, &both}), 0);
    EXPECT_EQ(flags->firstPage, 1);

    // While the job runs every session request is refused, 550 too.
    flags->running = 1;
    for (int32 code : {550, 560, 561, 562}) {
        SCOPED_TRACE(code);
        EXPECT_EQ(Send(code, {&doc, &last}), -6022);
    }
    flags->running = 0;
    EXPECT_EQ(job->priceSessionState, 1);
}

// One document: the job merges the records by key in place and writes the
// placeholder list, then the exception list of the keys nobody used.
TEST_F(PriceJobsHost, OneDocumentIsPricedAndItsPlaceholderListReadsAsATable)
{
    const UIDRef doc = PriceDocument("one.vdoc", u"W1 W2 W3 W4",
                                     {{u"W1", "r1", "B"}, {u"W2", "r2", "B", 1}, {u"W3", "r3", "B"}, {u"W4", "r9", "B"}});
    const fs::path report = AskForReport(1);
    prefs->SetByte(kPrefsReportExceptionList, 1);
    ASSERT_EQ(Send(550, {&doc}), 0);
    prefs->SetByte(kPrefsPriceReportRequest, 1);   // 550 clears it
    ASSERT_EQ(Send(562), 0);
    EXPECT_EQ(job->priceSessionState, 2);
    EXPECT_EQ(Send(562), 0) << "not running until the next tick";
    RunToEnd();
    EXPECT_EQ(flags->running, 0);
    EXPECT_EQ(flags->requested, 0);
    const std::u16string merged = FirstStoryText(doc);
    EXPECT_NE(merged.find(u"Ann"), std::u16string::npos) << std::string(merged.begin(), merged.end());

    ASSERT_TRUE(fs::exists(report));
    const std::string bytes = ReadFile(report);
    EXPECT_EQ(bytes.find('\n'), std::string::npos) << "CR lines only";
    const Rows rows = Csv(report, "\t", "none");
    size_t heading = 0;
    while (heading < rows.size() && (rows[heading].empty() || rows[heading][0] != "Key"))
        ++heading;
    ASSERT_LT(heading, rows.size());
    const std::vector<std::string> columns = {"Key", "New Text", "Extraction Record", "Rule", "Search Criteria",
                                              "Style", "Note 1", "Document", "Page", "Changed", "Status"};
    EXPECT_EQ(rows[heading], columns);
    std::vector<std::vector<std::string>> table;
    for (size_t r = heading + 1; r < rows.size() && !rows[r].empty(); ++r)
        table.push_back(rows[r]);
    ASSERT_EQ(table.size(), 4u) << "one row per merged placeholder";
    for (const auto& row : table)
        EXPECT_EQ(row.size(), columns.size()) << "a tab of a merged text became a column";
    EXPECT_EQ(table[0][0], "r1");
    EXPECT_EQ(table[0][1], "Ann");
    EXPECT_EQ(table[0][10], "OK");
    EXPECT_EQ(table[1][10].substr(table[1][10].size() - 9), " | Locked");
    EXPECT_EQ(table[2][1], "Cy Tab");
    const std::string noMatch = Translated("0x1B9E00kVXCVDefaultNoMatchString");
    EXPECT_EQ(table[3][0], "r9");
    EXPECT_NE(table[3][10], "OK");

    // The unassigned keys: the data's keys (by Python's csv) less r1 to r3.
    const Rows data = Csv(dataFile, ",", "\"");
    std::vector<std::string> unused;
    for (const auto& row : data)
        if (!row.empty() && row[0] != "r1" && row[0] != "r2" && row[0] != "r3")
            unused.push_back(row[0]);
    const std::string title = Translated("0x1B9E00kVXCVReportTitleUnassignedKeys");
    size_t at = 0;
    while (at < rows.size() && !(rows[at].size() == 1 && rows[at][0] == title))
        ++at;
    ASSERT_LT(at, rows.size());
    std::vector<std::string> listed;
    for (size_t r = at + 1; r < rows.size(); ++r)
        if (!rows[r].empty() && !rows[r][0].empty())
            listed.push_back(rows[r][0]);
    std::sort(listed.begin(), listed.end());
    std::sort(unused.begin(), unused.end());
    EXPECT_EQ(listed, unused);
}

TEST_F(PriceJobsHost, WithoutAChosenFileThePriceJobStopsAndNothingIsMerged)
{
    const UIDRef doc = PriceDocument("one.vdoc", u"W1", {{u"W1", "r1", "B"}});
    ASSERT_EQ(Send(550, {&doc}), 0);
    prefs->SetByte(kPrefsPriceReportRequest, 1);
    ASSERT_EQ(Send(562), 0);
    RunToEnd();
    EXPECT_EQ(FirstStoryText(doc), u"W1");
    EXPECT_EQ(flags->running, 0);
}

// 1273 merges the tagged text of what is selected, the frame or a range of
// its text, at once and without a price job; with nothing selected nothing
// changes.
TEST_F(PriceJobsHost, TheUpdateSessionMergesTheSelection)
{
    struct Case {
        const char* what;
        int kind;   // 0 nothing, 1 the frame, 2 a range of its text
        std::u16string after;
    } cases[] = {
        {"the frame", 1, u"Ann and Dee"},
        {"a range of its text", 2, u"Ann and W4"},
        {"nothing", 0, u"W1 and W4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const UIDRef doc = PriceDocument("update.vdoc", u"W1 and W4", {{u"W1", "r1", "B"}, {u"W4", "r4", "B"}});
        const UID frame = host::AllPageItems(doc).at(0);
        const UID story = host::StoryOfFrame(UIDRef(doc.db, frame));
        if (c.kind == 1)
            sel::SelectItems(doc.db, {frame});
        else if (c.kind == 2)
            sel::SelectText(doc.db, story, 0, 3, frame);
        EXPECT_EQ(Send(1273), 0);
        sel::Clear();
        EXPECT_EQ(FirstStoryText(doc), c.after);
        EXPECT_EQ(flags->requested, 0) << "no price job asked for";
        ASSERT_EQ(host::CloseDocument(doc), kSuccess);
    }
}

// The data export, kind 2: one record per key in the definition's own
// format, which Python's csv and the engine's delimited reader both read;
// shared-field modes 1 and 3.
TEST_F(PriceJobsHost, DataExportReadsBackAsOneRecordPerKey)
{
    const std::string separator = "+";
    for (const int16 mode : {1, 3}) {
        SCOPED_TRACE(mode);
        const UIDRef doc = PriceDocument("export" + std::to_string(mode) + ".vdoc", u"N1 N2 S1 S2 D4",
                                         {{u"N1", "r1", "B"}, {u"N2", "r2", "B"}, {u"S1", "r1", "C"},
                                          {u"S2", "r1", "C"}, {u"D4", "r4", "D"}});
        const fs::path report = AskForReport(2);
        SetI16(kPrefsExportSharedFieldMode, int16(mode));
        test_support::SetP(prefs->PStr(kPrefsExportValueSeparator), separator);
        ASSERT_EQ(Send(550, {&doc}), 0);
        prefs->SetByte(kPrefsPriceReportRequest, 1);
        ASSERT_EQ(Send(562), 0);
        RunToEnd();
        ASSERT_TRUE(fs::exists(report));

        const Rows rows = Csv(report, ",", "\"");
        ASSERT_GE(rows.size(), 2u);
        const std::vector<std::string> header = {"A",       "B",           "C",    "D",
                                                 "Page(s)", "Document(s)", "Record Status", "Notes"};
        EXPECT_EQ(rows[0], header);
        EXPECT_TRUE(rows[1].empty()) << "an empty line after the header";
        std::map<std::string, std::vector<std::string>> records;
        for (size_t r = 2; r < rows.size(); ++r)
            if (!rows[r].empty())
                records[rows[r][0]] = rows[r];
        ASSERT_EQ(records.size(), 3u) << "one record per key: r1, r2, r4";
        EXPECT_EQ(records["r1"][1], "Ann");
        EXPECT_EQ(records["r2"][1], "Bob \"B\"") << "the qualifier doubled on the way out";
        EXPECT_EQ(records["r4"][3], "d4");
        if (mode == 1) {
            EXPECT_EQ(records["r1"][2], "c1");
            EXPECT_EQ(records["r1"][6], "Multiple references to exclusive field (C)");
        } else {
            EXPECT_EQ(records["r1"][2], "c1" + separator + "c1");
            EXPECT_EQ(records["r1"][6], "Data merged to shared field (C)");
        }
        EXPECT_EQ(records["r2"][6], "");

        // Back through the engine's reader, as the definition's data file.
        const OpenedSource opened = OpenSource(definition, false, report);
        ASSERT_EQ(opened.status, 0);
        const FieldRead name = ReadField(opened.database, FindExtraction(definition, "B"), -1, "r2");
        EXPECT_EQ(name.fetchStatus, 0);
        EXPECT_EQ(name.text, "Bob \"B\"");
        host::CloseAllDocuments();
    }
}

// The batch: two files that open and one that does not, through the
// processor's list; the machine's states, 50 and 100 for two entries, the
// skipped key; priced copies with the suffix before the name's '.'.
TEST_F(PriceJobsHost, ABatchVisitsEveryStateAndSavesPricedCopies)
{
    setStateHook(&NoteState);
    setProgress(&NoteProgress);
    const int32 owner = int32(kVXCVPluginPrefix.Get());
    // An empty batch ends at once.
    ASSERT_EQ(batch->ClearItems(owner), 0);
    ASSERT_EQ(batch->Start(owner, 0, 1, nullptr), 0);
    int16 running = 1;
    batch->Step(owner, &running);
    batch->Step(owner, &running);
    batch->Step(owner, &running);
    EXPECT_EQ(running, 0);
    EXPECT_EQ(gStates, (std::vector<int32>{0, 1, 8}));
    batch->Stop(owner, 1, nullptr);

    PriceDocument("a/b/x.vdoc", u"W1", {{u"W1", "r1", "B"}});
    PriceDocument("a/b/y.vdoc", u"W2", {{u"W2", "r2", "B"}});
    host::CloseAllDocuments();
    // The session a script opens first, on a document of its own; the
    // batch prices the files of the list.
    UIDRef session;
    ASSERT_EQ(host::NewDocument(&session), kSuccess);
    ASSERT_EQ(Send(550, {&session}), 0);
    gStates.clear();
    gProgress.clear();
    batch->AddItem(owner, IDFile((root / "a/b/x.vdoc").string()));
    batch->AddItem(owner, IDFile((root / "a/b/y.vdoc").string()));
    prefs->SetByte(kPrefsBatchRun, 1);
    prefs->SetByte(kPrefsPriceSaveCopy, 1);
    test_support::SetP(prefs->PStr(kPrefsPriceCopySuffix), "_p", kPrefsPriceCopySuffixSize);
    ASSERT_EQ(Send(562), 0);
    RunToEnd();
    EXPECT_EQ(gStates, (std::vector<int32>{0, 1, 2, 3, 4, 5, 6, 7, 1, 2, 3, 4, 5, 6, 7, 8, -1}));
    std::vector<int32> percents;
    for (const auto& [text, percent] : gProgress)
        if (text.rfind(Translated("0x1B9D00kKRLBatProcProgressDialogCompletedItemKey"), 0) == 0)
            percents.push_back(percent);
    EXPECT_EQ(percents, (std::vector<int32>{50, 100}));
    EXPECT_TRUE(fs::exists(root / "a/b/x_p.vdoc"));
    EXPECT_TRUE(fs::exists(root / "a/b/y_p.vdoc"));
    EXPECT_FALSE(fs::exists(root / "a/b/x.vdoc_p"));
    // The copy holds the priced text; the source is as it was.
    UIDRef copy;
    ASSERT_EQ(host::OpenDocument(IDFile((root / "a/b/x_p.vdoc").string()), &copy), kSuccess);
    EXPECT_EQ(FirstStoryText(copy), u"Ann");
    ASSERT_EQ(host::CloseDocument(copy), kSuccess);

    // A file that does not open is skipped with the skipped key and still
    // counts.
    batch->ClearItems(owner);
    batch->AddItem(owner, IDFile((root / "missing.vdoc").string()));
    gStates.clear();
    gProgress.clear();
    ASSERT_EQ(Send(550, {&session}), 0);
    ASSERT_EQ(Send(562), 0);
    RunToEnd();
    // It passes through opening while the host tries, then on at once.
    EXPECT_EQ(gStates, (std::vector<int32>{0, 1, 2, 3, 4, 5, 7, 8, -1}));
    bool skipped = false;
    for (const auto& [text, percent] : gProgress)
        skipped = skipped || (text == Translated("0x1B9D00kKRLBatProcProgressDialogSkippedItemKey") + "missing.vdoc" &&
                              percent == 100);
    EXPECT_TRUE(skipped);
}

// The responder moves the machine only for the current entry's document:
// another document's open or close while a batch waits changes nothing.
TEST_F(PriceJobsHost, OtherDocumentsSignalsLeaveTheBatchAlone)
{
    PriceDocument("x.vdoc", u"W1", {{u"W1", "r1", "B"}});
    PriceDocument("other.vdoc", u"W2", {{u"W2", "r2", "B"}});
    host::CloseAllDocuments();
    const int32 owner = int32(kVXCVPluginPrefix.Get());
    batch->AddItem(owner, IDFile((root / "x.vdoc").string()));
    setStateHook(&NoteState);
    ASSERT_EQ(batch->Start(owner, 0, 1, nullptr), 0);
    int16 running = 0;
    batch->Step(owner, &running);   // 0 -> 1
    batch->Step(owner, &running);   // opens x: 2, then its signal 3
    ASSERT_EQ(gStates.back(), 3);
    gStates.clear();
    UIDRef other;
    ASSERT_EQ(host::OpenDocument(IDFile((root / "other.vdoc").string()), &other), kSuccess);
    ASSERT_EQ(host::CloseDocument(other), kSuccess);
    EXPECT_TRUE(gStates.empty()) << "another document's signals moved the batch";
    batch->Stop(owner, 1, nullptr);
}

}  // namespace
