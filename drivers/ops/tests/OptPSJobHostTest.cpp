// The optimised-PostScript driver (opswriter) with the real engine (vdpcore)
// in the real host: its settings file and registration, and jobs started by
// the engine's session requests over the bus (1249 to the driver, then 1209,
// 508, 1205 and 1250 to the engine), printed by the host while the driver
// merges; the PostScript checked by Ghostscript (bbox counts the pages,
// ps2pdf then pdftotext reads them).
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "common/ModuleBus.h"
#include "drivers/framework/DriverJob.h"
#include "drivers/framework/DriverSettings.h"
#include "engine/run/MergeJobState.h"
#include "engine/shell/AppPrefs.h"
#include "engine/shell/VXCVIDs.h"
#include "engine/tags/DataTagManager.h"
#include "engine/tags/LinkRecords.h"
#include "platform/host/Documents.h"
#include "platform/host/HostCommands.h"
#include "platform/sdk/HostObject.h"
#include "platform/sdk/IK2ServiceProvider.h"
#include "platform/sdk/IPrintSetupProvider.h"
#include "platform/sdk/ISession.h"
#include "platform/sdk/ITextModel.h"
#include "platform/sdk/InterfacePtr.h"
#include "rules/tests/RulebookHost.h"
#include "tests/support/DataSourceHost.h"
#include "tests/support/DizerirScript.h"
#include "tests/support/PascalStrings.h"
#include "tests/support/ScriptRequests.h"
#include "tests/support/ToolRunner.h"

namespace {

using namespace engine_host_test;

using test_support::SendAsScripting;

// The scripting plug-in's router does not know the driver; the engine's does.
int32 SendToDriver(uint32 code, int32 reserved, ModuleMessage* message)
{
    return RouteModuleMessage(kVdpcoreRoutingCodes, code, reserved, message);
}

std::string Tool(const std::vector<std::string>& argv, int* status = nullptr)
{
    const auto run = test_support::RunToolCollecting(argv, test_support::ToolErrors::Collect);
    if (status)
        *status = run.exitCode;
    return run.out + run.err;
}

int PostScriptPages(const fs::path& ps) { return test_support::PostScriptPageCount(ps.string()); }

// ps2pdf, then each page's text by pdftotext.
std::vector<std::string> PostScriptPageTexts(const fs::path& ps)
{
    const fs::path pdf = fs::path(ps).replace_extension(".check.pdf");
    Tool({"ps2pdf", ps.string(), pdf.string()});
    std::vector<std::string> pages;
    for (int p = 1; p <= PostScriptPages(ps); ++p)
        pages.push_back(Tool({"pdftotext", "-f", std::to_string(p), "-l", std::to_string(p), pdf.string(), "-"}));
    fs::remove(pdf);
    return pages;
}

// A print-setup provider after the driver's: it keeps a copy of every file
// the host printed (the job may delete its own) and the print object's page
// list as the last page call saw it.
constexpr ImplementationID kWatchServiceImpl = 0x1BD001;
constexpr ImplementationID kWatchProviderImpl = 0x1BD002;
constexpr ClassID kWatchProviderBoss = 0x1BD010;
struct PrintWatch {
    fs::path folder;
    std::vector<fs::path> copies;
    std::vector<int32> pageList;
    std::string printed;   // the file of the print that runs
    std::function<void()> onBegin;   // before the print's first page
};
PrintWatch& Watch()
{
    static PrintWatch w;
    return w;
}

class WatchService : public CServiceProvider {
public:
    explicit WatchService(IPMUnknown* boss) : CServiceProvider(boss) {}
    ServiceID GetServiceID() const override { return kPrintSetupService; }
};
CREATE_PMINTERFACE(WatchService, kWatchServiceImpl);

class WatchProvider : public CPrintSetupProvider {
public:
    explicit WatchProvider(IPMUnknown* boss) : CPrintSetupProvider(boss) {}
    void SetUpPrintOutputFile(bool16&, IPrintData* data) override
    {
        Watch().printed = data && data->GetPrintToFile() ? data->GetOutputFile().GetPath() : "";
    }
    void BeginPrintPages(IPrintObject*, const std::vector<int32>&) override
    {
        if (Watch().onBegin)
            Watch().onBegin();
    }
    bool16 PreparePrintPage(IPrintObject* printObject, int32) override
    {
        if (printObject)
            Watch().pageList = printObject->GetPageList();
        return 1;
    }
    void EndPrintPages() override
    {
        PrintWatch& w = Watch();
        if (w.printed.empty() || w.folder.empty())
            return;
        const fs::path copy = w.folder / ("print" + std::to_string(w.copies.size() + 1) + ".ps");
        std::error_code ec;
        fs::copy_file(w.printed, copy, fs::copy_options::overwrite_existing, ec);
        if (!ec)
            w.copies.push_back(copy);
    }
};
CREATE_PMINTERFACE(WatchProvider, kWatchProviderImpl);

class OptPSDriverJobHost : public DataSourceHost {
protected:
    void Start(std::vector<std::string> plugIns = {"slugtags.so", "opswriter.so"})
    {
        const std::string data = "A,B,C,D\nr01,s01,c,d\n";
        dataFile = WriteDataFile("rows.csv", data);
        definition = StartWithDefinition(RowsDefinitions(), "Rows", plugIns);
        ASSERT_NE(definition, nullptr);
        ASSERT_EQ(SelectDefinition("Rows"), 0);
        job = &Engine<VXCVMergeJob& (*)()>("_Z11GetMergeJobv")();
        driverJob = reinterpret_cast<OutputJobState& (*)()>(Symbol("opswriter.so", "_Z12GetOutputJobv"));
        ASSERT_TRUE(job && driverJob);
        Tick(500);   // the driver registers
    }

    // One-page records "rNN" (field A in a text frame); `values` replaces the
    // value of some records; `pageSets` page sets a file (0: all in one).
    void RunJob(int32 records, int32 pageSets, const std::vector<std::pair<int32, std::string>>& values = {},
                const std::function<void()>& eachTick = {}, bool skipOversetRecords = false)
    {
        std::string data = "A,B,C,D\n";
        for (int32 r = 1; r <= records; ++r) {
            char line[64];
            std::snprintf(line, sizeof line, "r%02d", r);
            std::string value = line;
            for (const auto& [record, text] : values)
                if (record == r)
                    value = text;
            data += value + ",s,c,d\n";
        }
        dataFile = WriteDataFile("rows.csv", data);
        hostsdk::DefineClass({kWatchProviderBoss, kInvalidClass,
                              {{IID_IK2SERVICEPROVIDER, kWatchServiceImpl}, {IID_IPRINTSETUPPROVIDER, kWatchProviderImpl}}});
        Watch() = PrintWatch{};
        Watch().folder = root / "printed";
        fs::create_directories(Watch().folder);

        ASSERT_EQ(host::NewDocument(&document), kSuccess);
        auto setFrameLink = Engine<int16 (*)(IDataBase*, UID, const dbLinkRec*)>(
            "_Z18SetFrameLinkRecordP9IDataBasejPK9dbLinkRec");
        ASSERT_TRUE(setFrameLink);
        const UID page = host::PageUID(document, 0);
        const PMRect b = host::PageBounds(document, page);
        const UID frame =
            host::CreateTextFrame(document, page, PMRect(b.left + 36, b.top + 36, b.left + 300, b.top + 80), u"x");
        dbLinkRec link;
        std::memset(&link, 0, sizeof link);
        test_support::SetP(link.extractionRecord, "A");
        test_support::SetP(link.key, "1");
        ASSERT_EQ(setFrameLink(document.db, frame, &link), 0);
        if (skipOversetRecords)
            AddTaggedRun(page);
        if (tagPage)
            tagPage(page);
        fs::create_directories(root / "job");
        ASSERT_EQ(host::SaveDocumentAs(document, IDFile((root / "job" / "job.vdoc").string())), kSuccess);

        out = root / "out";
        fs::create_directories(out);
        const std::string folder = out.string() + "/";
        const uint8 toFolder = 1;
        ModuleRequest params(1249);
        params.SetArg(1, &pageSets);
        params.SetArg(3, &toFolder);
        params.SetArg(6, folder.c_str());
        ASSERT_EQ(params.Send(&SendToDriver, kOPSDriverModuleCode), 0);

        logFile = root / "merge.log";
        ASSERT_EQ(Send(1204, {logFile.c_str()}), 0);
        if (skipOversetRecords) {
            const uint8 on = 1;
            ASSERT_EQ(Send(1229, {nullptr, &on}), 0);
        }
        ASSERT_EQ(Send(1209, {dataFile.c_str()}), 0);
        int32 links = -1, perDocument = -1;
        ASSERT_EQ(Send(508, {&document, nullptr, nullptr, nullptr, nullptr, &links, &perDocument}), 0);
        const int32 first = 1, last = records;
        ASSERT_EQ(Send(1205, {&first, &last}), 0);
        ASSERT_EQ(Send(1250), 0);
        for (int32 k = 0; k < 400 && (job->runState != 0 || driverJob().jobState != kDriverStateIdle); ++k) {
            if (eachTick)
                eachTick();
            Tick(50);
        }
        EXPECT_EQ(job->runState, 0);
        EXPECT_EQ(driverJob().jobState, kDriverStateIdle);
    }

    // A small frame whose text is a run tagged with field A: a long value
    // leaves it overset.
    void AddTaggedRun(UID page)
    {
        auto encodeLink = reinterpret_cast<int16 (*)(const dbLinkRec*, Ptr*, int16)>(
            Symbol("vdpcore.so", "_Z16EncodeLinkRecordPK9dbLinkRecPPcs"));
        ASSERT_TRUE(encodeLink);
        const PMRect b = host::PageBounds(document, page);
        const UID frame =
            host::CreateTextFrame(document, page, PMRect(b.left + 36, b.top + 600, b.left + 300, b.top + 630), u"y");
        dbLinkRec link;
        std::memset(&link, 0, sizeof link);
        test_support::SetP(link.extractionRecord, "A");
        test_support::SetP(link.key, "1");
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
        InterfacePtr<ITextModel> model(document.db, host::StoryOfFrame(UIDRef(document.db, frame)), IID_ITEXTMODEL);
        ASSERT_EQ(manager->ApplyDataTag(model, info, blob, 0, 1), 0);
    }

    void TearDown() override
    {
        host::CloseAllDocuments();
        DataSourceHost::TearDown();
    }

    int32 Send(int32 code, std::vector<const void*> args = {})
    {
        ModuleRequest request(code);
        for (size_t k = 0; k < args.size(); ++k)
            request.SetArg(int32(k), args[k]);
        EXPECT_EQ(request.Send(&SendAsScripting, kCorvaneModuleCode), 0);
        return request.Reply().result;
    }

    std::string Story() const
    {
        std::string text = "states:";
        for (int32 s : driverJob().stateTrail)
            text += " " + std::to_string(s);
        for (const AlertRecord& a : AlertLog::Records())
            text += "\nalert: " + a.text;
        std::ifstream log(logFile);
        text += "\nlog: " + std::string(std::istreambuf_iterator<char>(log), {});
        return text;
    }

    std::vector<fs::path> OutputFiles() const
    {
        std::vector<fs::path> files;
        for (const auto& e : fs::directory_iterator(out))
            if (e.path().extension() == ".ps")
                files.push_back(e.path());
        std::sort(files.begin(), files.end());
        return files;
    }

    fs::path BaseFolder() const { return root / "Application Data" / "Tarnell"; }

    std::function<void(UID page)> tagPage;   // before the job document is saved
    ddfRec* definition = nullptr;
    VXCVMergeJob* job = nullptr;
    OutputJobState& (*driverJob)() = nullptr;
    UIDRef document;
    fs::path dataFile, out, logFile;
};

std::string Record(int32 r)
{
    char text[8];
    std::snprintf(text, sizeof text, "r%02d", r);
    return text;
}

}  // namespace

// The driver writes its settings file under its own record name, registers
// in entry 0 of the engine's driver table for format 11011, and answers the
// PDF driver's text stamping (1295) as unknown.
TEST_F(OptPSDriverJobHost, SettingsFileAndRegistration)
{
    Start();
    const std::string settings = ReadFile(BaseFolder() / "Config" / "ZPX CV OPS Driver.prf");
    ASSERT_EQ(settings.size(), 834900u);
    EXPECT_EQ(settings.substr(1, uint8(settings[0])), "Corvane OPS Driver");
    const std::string script = std::string(VDP_SOURCE_DIR) + "/engine/tests/driver_table.py";
    std::string table;
    ASSERT_EQ(test_support::RunTool({"python3", script, (BaseFolder() / "Config" / "Vellanix.prf").string()}, &table,
                                    true),
              0);
    EXPECT_EQ(table.rfind("0 11011 0 0 0 0 WzkD Corvane OPS Driver\n", 0), 0u) << table;

    ModuleRequest stamp(1295);
    EXPECT_EQ(stamp.Send(&SendToDriver, kOPSDriverModuleCode), 0);
    EXPECT_EQ(stamp.Status(), -1);
}

// Five one-page records, two page sets a file: three PostScript files of 2,
// 2 and 1 pages, each page its record's value, named in the output folder.
TEST_F(OptPSDriverJobHost, RecordsArePrintedIntoFilesOfTheirPageSets)
{
    Start();
    RunJob(5, 2);
    const std::vector<fs::path> files = OutputFiles();
    ASSERT_EQ(files.size(), 3u) << Story();
    const int sizes[] = {2, 2, 1};
    int32 record = 1;
    for (size_t f = 0; f < files.size(); ++f) {
        SCOPED_TRACE(files[f].filename().string());
        EXPECT_EQ(PostScriptPages(files[f]), sizes[f]);
        const std::vector<std::string> texts = PostScriptPageTexts(files[f]);
        for (const std::string& text : texts)
            EXPECT_NE(text.find(Record(record++)), std::string::npos) << text;
    }
    EXPECT_EQ(record, 6);
    const std::vector<int32> visits = {1, 2, 5, 3, 4, 6, 15, 7, 17, 8, 30, 9, 10, 11, 14, 15, 16, 17, 23, 30,
                                       24, 25, 26, 24, 25, 26, 24, 25, 26, 24, 27, 38, 42, 39, 40, 41, 44, 0};
    EXPECT_EQ(driverJob().stateTrail, visits) << Story();
    // Every page of the batch carries its text frame: its print position is
    // on the print object's page list.
    EXPECT_EQ(Watch().pageList, std::vector<int32>{0}) << "the one page of the last file's batch";
}

// The build pass fails on the first page (the engine's status holds an
// error when the print starts): every page is skipped but the last, which
// keeps the file from being empty, and the job is cancelled.
TEST_F(OptPSDriverJobHost, AFailedBuildPassPrintsOnlyTheLastPageAndCancels)
{
    Start();
    int16* status = EngineStatus();
    ASSERT_TRUE(status);
    bool failed = false;
    RunJob(3, 0, {}, [&] {
        Watch().onBegin = [&] {
            if (!failed)
                *status = 1;
            failed = true;
        };
    });
    *status = 0;
    ASSERT_TRUE(failed);
    ASSERT_EQ(Watch().copies.size(), 1u) << Story();
    EXPECT_EQ(PostScriptPages(Watch().copies[0]), 1) << Story();
    const std::vector<int32>& trail = driverJob().stateTrail;
    EXPECT_NE(std::find(trail.begin(), trail.end(), kDriverStateCancelJob), trail.end()) << Story();
    EXPECT_TRUE(OutputFiles().empty()) << Story();
}

// A record whose tagged text does not fit its frame is skipped when overset
// records are to be skipped: its page is not printed, the other records' pages are,
// one each, in order.
TEST_F(OptPSDriverJobHost, SkippedRecordsPagesAreNotPrinted)
{
    Start();
    const std::string overset(3000, 'w');
    RunJob(4, 0, {{2, overset}}, {}, true);
    const std::vector<fs::path> files = OutputFiles();
    ASSERT_EQ(files.size(), 1u) << Story();
    EXPECT_EQ(PostScriptPages(files[0]), 3) << Story();
    const std::vector<std::string> texts = PostScriptPageTexts(files[0]);
    ASSERT_EQ(texts.size(), 3u);
    const int32 kept[] = {1, 3, 4};
    for (size_t p = 0; p < texts.size(); ++p) {
        EXPECT_NE(texts[p].find(Record(kept[p])), std::string::npos) << texts[p];
        EXPECT_EQ(texts[p].find("www"), std::string::npos) << texts[p];
    }
}

// A page rule omits record r02's page while the print merges its batch (the
// rules plug-in's 541 during the build pass): the page is skipped, the other
// records' pages print, one each, in their files of two page sets.
TEST_F(OptPSDriverJobHost, APageOmittedByARuleIsNotPrinted)
{
    Start({"slugtags.so", "opswriter.so", "rulebook.so"});
    Tick(100);   // the rules plug-in's first step takes the definition's library
    Engine<appPrefsRec& (*)()>("_Z11GetAppPrefsv")().SetByte(kPrefsEvaluateRules, 1);
    auto rules = [](int32 code, rules_test::Record* record) {
        ModuleMessage m{kModuleUnknownRequest, code, record->bytes, nullptr};
        RouteModuleMessage(kDriverRoutingCodes, kRulesModuleCode, 0, &m);
        return m.status;
    };
    // Set "Omit": action 20 (omit the page) when A is r02, else action 1.
    rules_test::Cond second;
    second.source = 1;
    second.field = "A";
    second.values = {"r02"};
    const std::string stream = rules_test::LibraryStream(
        "Rows", {rules_test::Set{"Omit", {rules_test::Rule{{second}, {{20, ""}}}, rules_test::Rule{{}, {{1, ""}}}}}});
    Ptr bytes = const_cast<char*>(stream.data());
    int32 length = int32(stream.size());
    uint8 noName[1] = {0};
    rules_test::Record load;
    load.Put<void*>(0, &bytes);
    load.Put<void*>(8, &length);
    load.Put<void*>(48, noName);
    ASSERT_EQ(rules(2015, &load), 0);
    // The page's rules tag names the set.
    tagPage = [&](UID) {
        std::string tag(588, '\0');
        const int32 two = 2;
        std::memcpy(tag.data(), &two, 4);
        tag[5] = 4;
        std::memcpy(tag.data() + 6, "Omit", 4);
        rules_test::Record tagging;
        tagging.Put<IDataBase*>(88, document.db);
        tagging.Put<int32>(32, 1);
        tagging.Put<void*>(128, tag.data());
        ASSERT_EQ(rules(2004, &tagging), 0);
    };

    RunJob(5, 2);
    const std::vector<fs::path> files = OutputFiles();
    ASSERT_EQ(files.size(), 3u) << Story();
    const std::vector<std::vector<int32>> kept = {{1}, {3, 4}, {5}};
    for (size_t f = 0; f < files.size(); ++f) {
        SCOPED_TRACE(files[f].filename().string());
        EXPECT_EQ(PostScriptPages(files[f]), int(kept[f].size())) << Story();
        const std::vector<std::string> texts = PostScriptPageTexts(files[f]);
        ASSERT_EQ(texts.size(), kept[f].size());
        for (size_t p = 0; p < texts.size(); ++p) {
            EXPECT_NE(texts[p].find(Record(kept[f][p])), std::string::npos) << texts[p];
            EXPECT_EQ(texts[p].find(Record(2)), std::string::npos) << texts[p];
        }
    }
}

// The imposition script is asked at set-up by this driver too, on its copy
// of the template; a script that stops the job cancels it before anything
// is printed, and the log says why.
TEST_F(OptPSDriverJobHost, TheImpositionScriptCanStopTheJobAtSetUp)
{
    Start({"slugtags.so", "opswriter.so", "scriptlink.so"});
    const fs::path sheet = root / "templates" / "sheet.pdf";
    ASSERT_TRUE(test_support::WriteImpositionTemplate(sheet, 842, 595, {{0, 0, 842, 595}}));
    test_support::WriteDizerirScript(root, "d.Result = -1;");
    auto settings = reinterpret_cast<DriverSettings& (*)()>(Symbol("opswriter.so", "_Z17GetDriverSettingsv"));
    ASSERT_TRUE(settings);
    std::memcpy(settings().bytes + kFamilyC.current + kPDFImpositionTemplate, sheet.c_str(), sheet.string().size() + 1);
    RunJob(2, 0);
    const std::string journal = test_support::DizerirJournal(host);
    EXPECT_EQ(journal.rfind("kPDFAdjustSettings\t", 0), 0u) << journal;
    EXPECT_EQ(journal.find('\n'), journal.size() - 1) << "one run: " << journal;
    EXPECT_NE(journal.find("/Imposition/TempFiles/sheet.pdf"), std::string::npos) << journal;
    EXPECT_TRUE(OutputFiles().empty()) << Story();
    EXPECT_EQ(Watch().copies.size(), 0u) << Story();
    EXPECT_NE(Story().find("The imposition script stopped the job."), std::string::npos) << Story();
    auto errors = Engine<const int32* (*)()>("_Z19GetSessionErrorListv");
    ASSERT_TRUE(errors);
    EXPECT_EQ(errors()[0], 1) << "the session learns that the job was cancelled";
}
