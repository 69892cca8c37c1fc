// The PDF driver (pdfwriter) with the real engine (vdpcore) in the real host:
// jobs started by the engine's session requests over the bus, as a script
// starts them (1245 to the driver, then 1209, 508, 1205 and 1246 to the
// engine), records merged batch by batch inside the host's PDF export, and
// the files checked by pdftotext, pdfinfo and qpdf.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "common/ModuleBus.h"
#include "drivers/framework/DriverDialogs.h"
#include "drivers/framework/DriverJob.h"
#include "drivers/framework/OutputCommands.h"
#include "drivers/pdf/ExportPageList.h"
#include "drivers/pdf/PDFFormXObjects.h"
#include "engine/run/MergeJobState.h"
#include "engine/shell/AppPrefs.h"
#include "engine/shell/VXCVIDs.h"
#include "engine/tags/DataTagManager.h"
#include "layout/montage/MontageShell.h"
#include "platform/host/Documents.h"
#include "platform/host/HostCommands.h"
#include "platform/sdk/CmdUtils.h"
#include "platform/sdk/HostObject.h"
#include "platform/sdk/ISession.h"
#include "platform/sdk/ITextModel.h"
#include "platform/sdk/ITextStrands.h"
#include "platform/sdk/IK2ServiceProvider.h"
#include "platform/sdk/IOpenFileDialog.h"
#include "platform/sdk/IPDFExportSetupProvider.h"
#include "platform/sdk/IPDFPrePass.h"
#include "platform/sdk/ITransform.h"
#include "platform/sdk/InterfacePtr.h"
#include "platform/sdk/Utils.h"
#include "tests/support/DataSourceHost.h"
#include "tests/support/DizerirScript.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/FixtureDocuments.h"
#include "tests/support/PascalStrings.h"
#include "tests/support/ScriptRequests.h"
#include "tests/support/ToolRunner.h"
#include "tests/plugins/BusStubs.h"

namespace {

using namespace engine_host_test;

using test_support::SendAsScripting;

std::string Tool(const std::vector<std::string>& argv, int* status = nullptr)
{
    const auto run = test_support::RunToolCollecting(argv, test_support::ToolErrors::Collect);
    if (status)
        *status = run.exitCode;
    return run.out;
}

int PageCount(const fs::path& pdf)
{
    std::smatch m;
    const std::string info = Tool({"pdfinfo", pdf.string()});
    return std::regex_search(info, m, std::regex("Pages:\\s+(\\d+)")) ? std::stoi(m[1]) : -1;
}

std::string PageText(const fs::path& pdf, int page)
{
    return Tool({"pdftotext", "-f", std::to_string(page), "-l", std::to_string(page), pdf.string(), "-"});
}

// Options of message 1245 (the PDF driver's print parameters).
struct DriverOptions {
    int32 pageSets = 0;        // p1: 0 all in one file, n files of n page sets
    uint8 vt = 0;              // p3
    uint8 metadata = 0;        // p9
    int32 mode = 1;            // p4, the PDF mode: above 1 the VDP optimiser prepares the document
    const char* preset = nullptr;   // p5, the PDF export style
    const char* jobName = nullptr;  // p0, the job's base name
    const char* impositionTemplate = nullptr;   // p12
};

class PDFDriverJobHost : public DataSourceHost {
protected:
    // `pages` pages a record, each with a text frame linked to field A (the
    // first page) or B (the others); `records` records "rNN".
    // `beforeStart` runs once the host runs, before the job starts;
    // `eachTick` before every tick of the job.
    void StartJob(int32 records, int32 pages, const DriverOptions& options,
                  const std::function<void()>& beforeStart = {}, const std::function<void()>& eachTick = {})
    {
        // The first line names the fields.
        std::string data = "A,B,C,D\n";
        for (int32 r = 1; r <= records; ++r) {
            char line[128];
            std::snprintf(line, sizeof line, "r%02d,s%02d,%s,%s\n", r, r, fieldC, fieldD);
            data += line;
        }
        const fs::path dataFile = WriteDataFile("rows.csv", data);
        std::vector<std::string> plugIns = {"slugtags.so", "pdfwriter.so"};
        if (withJobQueue)
            plugIns.push_back("queuelink.so");   // the job queue posts for real
        if (withScripting)
            plugIns.push_back("scriptlink.so");   // runs the imposition script
        if (withGroupPictures)
            plugIns.push_back("montagekit.so");   // places group pictures for real
        definition = StartWithDefinition(RowsDefinitions() + extraDefinitions, "Rows", plugIns);
        ASSERT_NE(definition, nullptr);
        ASSERT_EQ(SelectDefinition("Rows"), 0);
        job = &Engine<VXCVMergeJob& (*)()>("_Z11GetMergeJobv")();
        driverJob = reinterpret_cast<OutputJobState& (*)()>(Symbol("pdfwriter.so", "_Z12GetOutputJobv"));
        ASSERT_TRUE(job && driverJob);
        Tick(500);   // the driver registers
        if (beforeStart)
            beforeStart();

        ASSERT_EQ(host::NewDocument(&document), kSuccess);
        auto setFrameLink = Engine<int16 (*)(IDataBase*, UID, const dbLinkRec*)>(
            "_Z18SetFrameLinkRecordP9IDataBasejPK9dbLinkRec");
        ASSERT_TRUE(setFrameLink);
        for (int32 p = 0; p < pages; ++p) {
            if (p > 0) {
                UID added = kInvalidUID;
                ASSERT_EQ(host::cmds::NewPage(document.db, &added), kSuccess);
            }
            const UID page = host::PageUID(document, p);
            const PMRect b = host::PageBounds(document, page);
            std::vector<const char*> links = frameLinks;
            if (links.empty())
                links.push_back(p == 0 ? "A" : "B");
            for (size_t k = 0; k < links.size(); ++k) {
                const PMReal top = b.top + 36 + 50 * PMReal(k);
                const UID frame =
                    host::CreateTextFrame(document, page, PMRect(b.left + 36, top, b.left + 300, top + 44), u"x");
                dbLinkRec link;
                std::memset(&link, 0, sizeof link);
                test_support::SetP(link.extractionRecord, links[k]);
                test_support::SetP(link.key, "1");
                ASSERT_EQ(setFrameLink(document.db, frame, &link), 0);
            }
            if (onEachPage)
                onEachPage(page);
        }
        fs::create_directories(root / "job");
        ASSERT_EQ(host::SaveDocumentAs(document, IDFile((root / "job" / "job.vdoc").string())), kSuccess);

        out = root / "out";
        fs::create_directories(out);
        const std::string folder = out.string() + "/";
        ModuleRequest params(1245);
        params.SetArg(1, &options.pageSets);
        params.SetArg(3, &options.vt);
        params.SetArg(4, &options.mode);
        Str255 jobName = {0};
        if (options.jobName) {
            test_support::SetP(jobName, options.jobName);
            params.SetArg(0, jobName);
        }
        Str255 preset = {0};
        if (options.preset) {
            test_support::SetP(preset, options.preset);
            params.SetArg(5, preset);
        }
        params.SetArg(8, folder.c_str());
        params.SetArg(9, &options.metadata);
        if (options.impositionTemplate)
            params.SetArg(12, options.impositionTemplate);
        // Only a preflight run stores results with the document.
        const uint8 checkPreflight = preflightFirst ? 1 : 0;
        params.SetArg(11, &checkPreflight);
        ASSERT_EQ(params.Send(&SendAsScripting, kPDFDriverModuleCode), 0);

        logFile = root / "merge.log";
        ASSERT_EQ(Send(1204, {logFile.c_str()}), 0);
        ASSERT_EQ(Send(1209, {dataFile.c_str()}), 0);
        int32 links = -1, perDocument = -1;
        ASSERT_EQ(Send(508, {&document, nullptr, nullptr, responseFile, &channelStep, &links, &perDocument, statusURL,
                             &channelStep}),
                  0);
        const int32 first = 1, last = records;
        ASSERT_EQ(Send(1205, {&first, &last}), 0);
        if (preflightFirst) {
            // The preflight of the whole range stores its results with the
            // document, which the job then reads and clones from.
            const std::string report = (root / "preflight.txt").string();
            const int32 copyMode = 0;
            const uint8 verify = 0, store = 1;
            ASSERT_EQ(Send(1240, {report.c_str(), nullptr, &copyMode, &verify, &store}), 0);
            for (int32 k = 0; k < 200 && job->runState != 0; ++k)
                Tick(50);
            ASSERT_EQ(job->runState, 0);
            // The output job is a session of its own.
            ASSERT_EQ(Send(508, {&document, nullptr, nullptr, responseFile, &channelStep, &links, &perDocument,
                                 statusURL, &channelStep}),
                      0);
            ASSERT_EQ(Send(1205, {&first, &last}), 0);
        }
        ASSERT_EQ(Send(1246), 0);
        for (int32 k = 0; k < 400 && (job->runState != 0 || driverJob().jobState != kDriverStateIdle); ++k) {
            if (eachTick)
                eachTick();
            Tick(50);
        }
        EXPECT_EQ(job->runState, 0);
        EXPECT_EQ(driverJob().jobState, kDriverStateIdle);
    }

    // The disk fills while the host writes the file (no file of the process may
    // grow past a few kilobytes from the export on): the job stops at that file
    // with an error line, and no cut-short file is left under the output name.
    void ExpectAFullDiskStopsTheJob(uint8 vt)
    {
        std::optional<test_support::FileSizeLimit> full;
        StartJob(12, 1, {.vt = vt}, {}, [&] {
            const std::vector<int32>& t = driverJob().stateTrail;
            const auto seen = [&](int32 state) { return std::find(t.begin(), t.end(), state) != t.end(); };
            if (!full && seen(kDriverStateSaveWorkingCopy) && !seen(kDriverStateExportPDF))
                full.emplace(4096);
        });
        ASSERT_TRUE(full && full->Active());
        full.reset();
        EXPECT_EQ(OutputFiles(), std::vector<fs::path>{}) << Story();
        ExpectTheJobStoppedAtItsFile();
    }

    // The export of the file failed: the job went from it straight to the
    // cancel path (no 20 and 21 for the file) and its report says so.
    void ExpectTheJobStoppedAtItsFile()
    {
        const std::vector<int32>& trail = driverJob().stateTrail;
        const auto at = std::find(trail.begin(), trail.end(), kDriverStateExportPDF);
        ASSERT_NE(at, trail.end()) << Story();
        EXPECT_EQ(*(at + 1), kDriverStateCancelJob) << Story();
        const std::string log = ReadFile(logFile);
        EXPECT_NE(log.find("The output file could not be written."), std::string::npos) << log;
        EXPECT_NE(log.find("0 files written to disk"), std::string::npos) << log;
    }

    // A frame whose transform is all zero cannot be drawn: it is left out
    // with a warning that names it, and every record's page comes out with
    // the rest of what it shows.
    void ExpectAFlatFrameLeftOut(uint8 vt)
    {
        onEachPage = [&](UID page) {
            const PMRect b = host::PageBounds(document, page);
            const UID flat = host::CreateTextFrame(document, page,
                                                   PMRect(b.left + 36, b.top + 200, b.left + 300, b.top + 244), u"flat");
            InterfacePtr<ITransform> t(document.db, flat, IID_ITRANSFORM);
            ASSERT_TRUE(t);
            t->SetInnerToParentMatrix(PMMatrix(0, 0, 0, 0, 0, 0));
        };
        StartJob(5, 1, {.vt = vt});
        ForEachOutputPage({5}, [](const fs::path& file, int page, const std::string& record) {
            const std::string text = PageText(file, page);
            EXPECT_NE(text.find(record), std::string::npos) << text;
            EXPECT_EQ(text.find("flat"), std::string::npos) << text;
        });
        ASSERT_EQ(OutputFiles().size(), 1u);
        int status = -1;
        Tool({"qpdf", "--check", OutputFiles()[0].string()}, &status);
        EXPECT_EQ(status, 0);
        bool warned = false;
        for (const AlertRecord& a : AlertLog::Records())
            warned = warned || std::regex_search(a.text, std::regex("page item \\d+ has a transform that cannot be drawn"));
        EXPECT_TRUE(warned) << Story();
        // The job's report lists it among its warnings.
        const std::string log = ReadFile(logFile);
        EXPECT_TRUE(std::regex_search(log, std::regex("\tPDF export: the page item \\d+ has a transform that cannot be "
                                                      "drawn \\(it flattens the item to nothing\\); it is left out\r")))
            << log;
        EXPECT_EQ(log.find("No warnings"), std::string::npos) << log;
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

    // What went on, for failure messages: the states and the alerts.
    std::string Story() const
    {
        std::string text = "states:";
        for (int32 s : driverJob().stateTrail)
            text += " " + std::to_string(s);
        for (const AlertRecord& a : AlertLog::Records())
            text += "\nalert: " + a.text;
        for (const auto& f : OutputFiles())
            text += "\n" + f.filename().string() + ": " + Tool({"pdftotext", f.string(), "-"});
        std::ifstream log(logFile);
        text += "\nlog: " + std::string(std::istreambuf_iterator<char>(log), {});
        return text;
    }

    // The output folder holds files of these page counts, in name order;
    // `check` sees each page with its number in its file and the name of its
    // record ("r01" for the first), under a trace naming both.
    void ForEachOutputPage(const std::vector<int>& sizes,
                           const std::function<void(const fs::path&, int, const std::string&)>& check) const
    {
        const std::vector<fs::path> files = OutputFiles();
        ASSERT_EQ(files.size(), sizes.size()) << Story();
        int record = 1;
        for (size_t f = 0; f < files.size(); ++f) {
            ASSERT_EQ(PageCount(files[f]), sizes[f]) << files[f];
            for (int p = 1; p <= sizes[f]; ++p, ++record) {
                SCOPED_TRACE(testing::Message() << files[f].filename().string() << " page " << p);
                char name[16];
                std::snprintf(name, sizeof name, "r%02d", record);
                check(files[f], p, name);
            }
        }
    }

    // The PDF files of the output folder, by name.
    std::vector<fs::path> OutputFiles() const
    {
        std::vector<fs::path> files;
        for (const auto& e : fs::directory_iterator(out))
            if (e.path().extension() == ".pdf")
                files.push_back(e.path());
        std::sort(files.begin(), files.end());
        return files;
    }

    // Extraction records added to the definition, and the frames of every
    // page, one per extraction record, top to bottom (none: one frame linked
    // to A on the first page and to B on the others).
    std::string extraDefinitions;
    std::vector<const char*> frameLinks;
    // Run for each page of the job document once its linked frame is there.
    std::function<void(UID page)> onEachPage;
    // The job's channels (508): a response file and a status URL, each
    // acting on every page set; busstubs' job queue posts the status.
    const IDFile* responseFile = nullptr;
    const PMString* statusURL = nullptr;
    const int32 channelStep = 0;
    bool withJobQueue = false;
    bool withScripting = false;
    bool withGroupPictures = false;
    bool preflightFirst = false;
    // Fields C and D of every record.
    const char* fieldC = "c";
    const char* fieldD = "d";
    ddfRec* definition = nullptr;
    VXCVMergeJob* job = nullptr;
    OutputJobState& (*driverJob)() = nullptr;
    UIDRef document;
    fs::path out, logFile;
};

}  // namespace

// Ten one-page records, four page sets a file: three files of 4, 4 and 2
// pages, each page its own record's value, and the job's states in the
// order the machine's drawing gives.
TEST_F(PDFDriverJobHost, TenRecordsFourToAFileMakeThreeFiles)
{
    StartJob(10, 1, {.pageSets = 4});
    ForEachOutputPage({4, 4, 2}, [](const fs::path& file, int page, const std::string& record) {
        if (page == 1) {
            int status = -1;
            Tool({"qpdf", "--check", file.string()}, &status);
            EXPECT_EQ(status, 0);
        }
        EXPECT_NE(PageText(file, page).find(record), std::string::npos) << PageText(file, page);
    });
    const std::vector<fs::path> files = OutputFiles();
    const std::vector<int32> visits = {1,  2,  5,  3,  4,  6,  15, 7,  17, 8,  30, 11, 14, 15, 16, 17,
                                       18, 30, 19, 20, 21, 19, 20, 21, 19, 20, 21, 19, 22, 38, 42, 39,
                                       40, 41, 44, 0};
    EXPECT_EQ(driverJob().stateTrail, visits);
    // The job report (in the main plug-in's log) lists the three files.
    const std::string log = ReadFile(logFile);
    EXPECT_NE(log.find("3 files written to disk, records 1 to 10:"), std::string::npos) << log;
    for (const fs::path& f : files)
        EXPECT_NE(log.find("\t" + f.string() + "\r"), std::string::npos) << f;
}

// The same job with each page's sheet number in its file and in the job:
// every new file starts its sheets at 1, while the job's run on.
TEST_F(PDFDriverJobHost, SheetNumbersRestartInEachFileAndRunOnInTheJob)
{
    extraDefinitions = "\t\"_SheetCounter\" extractionRecord;\r\t\t\"A\" field;\r\r"
                       "\t\"_JobSheetCounter\" extractionRecord;\r\t\t\"A\" field;\r\r";
    frameLinks = {"A", "_SheetCounter", "_JobSheetCounter"};
    StartJob(10, 1, {.pageSets = 4});
    int inJob = 0;
    ForEachOutputPage({4, 4, 2}, [&inJob](const fs::path& file, int page, const std::string& record) {
        std::istringstream words(PageText(file, page));
        const std::vector<std::string> got{std::istream_iterator<std::string>(words), {}};
        EXPECT_EQ(got, (std::vector<std::string>{record, std::to_string(page), std::to_string(++inJob)}));
    });
}

// The host cannot write the file (its folder went away after the job's
// set-up checked it): the job stops at that file with an error line, and
// nothing is listed or post-processed as if it had been written.
TEST_F(PDFDriverJobHost, AFileTheExportDidNotWriteStopsTheJob)
{
    bool removed = false;
    StartJob(3, 1, {.pageSets = 1}, {}, [&] {
        const std::vector<int32>& t = driverJob().stateTrail;
        const auto seen = [&](int32 state) { return std::find(t.begin(), t.end(), state) != t.end(); };
        if (!removed && seen(kDriverStateSaveWorkingCopy) && !seen(kDriverStateExportPDF)) {
            fs::remove_all(out);
            removed = true;
        }
    });
    ASSERT_TRUE(removed) << Story();
    EXPECT_FALSE(fs::exists(out));
    ExpectTheJobStoppedAtItsFile();
    EXPECT_EQ(job->runState, 0);
}

TEST_F(PDFDriverJobHost, AFullDiskStopsAPlainPDFJob) { ExpectAFullDiskStopsTheJob(0); }
TEST_F(PDFDriverJobHost, AFullDiskStopsAPDFVTJob) { ExpectAFullDiskStopsTheJob(1); }

TEST_F(PDFDriverJobHost, AFlatFrameIsLeftOutOfAPlainPDFJob) { ExpectAFlatFrameLeftOut(0); }
TEST_F(PDFDriverJobHost, AFlatFrameIsLeftOutOfAPDFVTJob) { ExpectAFlatFrameLeftOut(1); }

// Page-set mode 5 (a file per record, split afterwards): every page is
// written and gets an entry of the export page list; the count of good
// records so far tells the split which record's file a page goes to.
TEST_F(PDFDriverJobHost, PerRecordModeListsEveryPageForTheSplit)
{
    StartJob(3, 1, {.pageSets = -1});
    auto list = reinterpret_cast<ExportPageList& (*)()>(Symbol("pdfwriter.so", "_Z17GetExportPageListv"));
    ASSERT_TRUE(list);
    std::string entries;
    for (const ExportPageEntry& e : list())
        entries += std::to_string(e.page) + " " + std::to_string(e.omitted) + " " + std::to_string(e.goodRecords) + "\n";
    EXPECT_EQ(entries, "1 0 1\n2 0 2\n3 0 3\n") << Story();
    // The split then makes a file of each record.
    ASSERT_EQ(OutputFiles().size(), 3u);
    for (const auto& file : OutputFiles())
        EXPECT_EQ(PageCount(file), 1) << file;
}

// After a cancel order the job's trail: the first file whole (19, 20, 21),
// the second file's export stopped at its first page set and the job on its
// cancel path; only the first file is in the output folder.
void ExpectCancelledAtTheSecondFile(const std::vector<int32>& trail, const std::string& story)
{
    std::vector<size_t> exports;
    for (size_t k = 0; k < trail.size(); ++k)
        if (trail[k] == kDriverStateExportPDF)
            exports.push_back(k);
    ASSERT_EQ(exports.size(), 2u) << story;
    EXPECT_EQ(std::count(trail.begin(), trail.end(), kDriverStateFinishPDFFile), 1) << story;
    ASSERT_LT(exports[1] + 1, trail.size());
    EXPECT_EQ(trail[exports[1] + 1], kDriverStateCancelJob) << story;
}

// The job server's reply to the status post (1282, posted for real to a
// python3 server on 127.0.0.1, once per page set) says "canceling" at the
// fifth post, the first page set of the second file: the job stops there. The posts carry the
// status JSON's members in order, each a string (python3's json reads them).
TEST_F(PDFDriverJobHost, TheStatusReplyCancelsAtTheNextPageSet)
{
    if (!test_support::HaveTool("python3"))
        GTEST_SKIP() << "no python3";
    const fs::path portFile = root / "status.port", journal = root / "posts.jsonl";
    const std::string script = std::string(VDP_SOURCE_DIR) + "/drivers/pdf/tests/tools/status_server.py";
    struct Server {
        pid_t pid;
        ~Server()
        {
            if (pid > 0) {
                kill(pid, SIGTERM);
                test_support::WaitForTool(pid);
            }
        }
    } server{test_support::StartTool({"python3", script, portFile.string(), journal.string(), "5"})};
    ASSERT_GT(server.pid, 0);
    for (int i = 0; i < 400 && !fs::exists(portFile); ++i)
        usleep(25 * 1000);
    ASSERT_TRUE(fs::exists(portFile)) << "the status server did not start";
    const PMString url = PMString::FromUTF8("http://127.0.0.1:" + ReadFile(portFile) + "/status");
    statusURL = &url;
    withJobQueue = true;
    StartJob(10, 1, {.pageSets = 4});
    ExpectCancelledAtTheSecondFile(driverJob().stateTrail, Story());
    ASSERT_EQ(OutputFiles().size(), 1u) << Story();
    EXPECT_EQ(PageCount(OutputFiles()[0]), 4);

    int status = -1;
    const std::string posts = Tool({"python3", "-c",
                                    "import json,sys\n"
                                    "for line in open(sys.argv[1]):\n"
                                    "    d=json.loads(line)\n"
                                    "    assert all(isinstance(v,str) for v in d.values())\n"
                                    "    print(' '.join(d), d['percentComplete'], d['statusCode'])\n",
                                    journal.string()},
                                   &status);
    ASSERT_EQ(status, 0) << posts;
    const std::string members = "errorCode errorDescription statusCode percentComplete missingFonts oversetBoxes "
                                "missingPictures pagesetsOmitted pagesetsPrinted pagesOmittedByRule";
    std::string want;
    for (const char* percent : {"0", "10", "20", "30", "40"})
        want += members + " " + percent + " 2\n";
    EXPECT_EQ(posts, want);
}

// A response file whose sessioncommand says "cancel", written once the first
// file is done (a missing file is passed over until then), cancels the job
// at its next page set.
TEST_F(PDFDriverJobHost, TheResponseFileCancelsAtTheNextPageSet)
{
    const fs::path response = root / "response.xml";
    const IDFile file(response.string());
    responseFile = &file;
    StartJob(10, 1, {.pageSets = 4}, {}, [&] {
        const std::vector<int32>& t = driverJob().stateTrail;
        if (!fs::exists(response) && std::count(t.begin(), t.end(), kDriverStateFinishPDFFile) == 1)
            test_support::WriteFileInFolders(response, "<?xml version=\"1.0\"?>\n<sessioncommand action=\"cancel\"/>\n");
    });
    ASSERT_TRUE(fs::exists(response));
    ExpectCancelledAtTheSecondFile(driverJob().stateTrail, Story());
    ASSERT_EQ(OutputFiles().size(), 1u) << Story();
    EXPECT_EQ(PageCount(OutputFiles()[0]), 4);
}

// PDF/VT: the first export of the job runs the pre-pass over the distinct
// pages of its page list (the one record slot) once; the later files reuse
// it, and the end of the job releases it.
TEST_F(PDFDriverJobHost, APDFVTJobRunsOnePrePassForAllItsFiles)
{
    int32 passes = -1, pages = -1;
    IPMUnknown* afterFile[2] = {nullptr, nullptr};
    OutputHookContext& (*context)() = nullptr;
    StartJob(4, 1, {.pageSets = 2, .vt = 1}, [&] {
        context = reinterpret_cast<OutputHookContext& (*)()>(Symbol("pdfwriter.so", "_Z20GetOutputHookContextv"));
    }, [&] {
        const std::vector<int32>& t = driverJob().stateTrail;
        const auto files = std::count(t.begin(), t.end(), kDriverStateFinishPDFFile);
        if (!context || files < 1 || files > 2 || afterFile[files - 1])
            return;
        afterFile[files - 1] = context().prePassResult;
        InterfacePtr<IPDFPrePassResult> result(context().prePassResult, IID_IPDFPREPASSRESULT);
        if (result) {
            passes = result->GetPassCount();
            pages = result->GetPassPages(0).Length();
        }
    });
    ASSERT_TRUE(context);
    EXPECT_EQ(OutputFiles().size(), 2u) << Story();
    EXPECT_NE(afterFile[0], nullptr);
    EXPECT_EQ(afterFile[1], afterFile[0]) << "the second file reuses the pre-pass";
    EXPECT_EQ(passes, 1);
    EXPECT_EQ(pages, 1);
    EXPECT_EQ(context().prePassResult, nullptr) << "released at the end of the job";
}

// The style the script named for the job ([Press]: 9 points of bleed on
// every side) goes into the session's export settings at the job's set-up:
// the exported pages carry the bleed around their trim box, and the job
// keeps the offsets in 16.16 for its merge requests.
TEST_F(PDFDriverJobHost, TheJobsExportStyleGivesItsFilesTheirBleed)
{
    StartJob(2, 1, {.pageSets = 0, .preset = "[Press]"});
    const std::vector<fs::path> files = OutputFiles();
    ASSERT_EQ(files.size(), 1u) << Story();
    const std::string boxes = Tool({"pdfinfo", "-box", files[0].string()});
    auto box = [&](const char* name) {
        std::smatch m;
        const std::regex pattern(std::string(name) + ":\\s+([-\\d.]+)\\s+([-\\d.]+)\\s+([-\\d.]+)\\s+([-\\d.]+)");
        std::vector<double> v;
        if (std::regex_search(boxes, m, pattern))
            for (int k = 1; k <= 4; ++k)
                v.push_back(std::stod(m[k]));
        return v;
    };
    const std::vector<double> media = box("MediaBox"), trim = box("TrimBox");
    ASSERT_EQ(media.size(), 4u) << boxes;
    ASSERT_EQ(trim.size(), 4u) << boxes;
    EXPECT_NEAR(trim[0] - media[0], 9, 0.01) << boxes;
    EXPECT_NEAR(trim[1] - media[1], 9, 0.01) << boxes;
    EXPECT_NEAR(media[2] - trim[2], 9, 0.01) << boxes;
    EXPECT_NEAR(media[3] - trim[3], 9, 0.01) << boxes;
    for (int32 offset : driverJob().optimizerOffsets)
        EXPECT_EQ(offset, 9 * 65536);
}

// PDF/VT, three static items beside the linked frame, four one-page records
// in one file: the pre-pass finds the static items' group, every page of the
// file paints the same form XObject (qpdf's JSON read by Python), each page
// holds its record's text, and each exported page filed the pre-pass
// object's group and page forms in the provider's two tables.
TEST_F(PDFDriverJobHost, StaticItemsAreOneFormXObjectOnEveryPage)
{
    std::vector<UID> statics;
    onEachPage = [&](UID page) {
        const PMRect b = host::PageBounds(document, page);
        for (int k = 0; k < 3; ++k)
            statics.push_back(host::CreateTextFrame(
                document, page, PMRect(b.left + 36, b.top + 100 + 40 * k, b.left + 300, b.top + 130 + 40 * k),
                u"Static " + std::u16string(1, char16_t(u'A' + k))));
    };
    StartJob(4, 1, {.pageSets = 0, .vt = 1});
    const std::vector<fs::path> files = OutputFiles();
    ASSERT_EQ(files.size(), 1u) << Story();
    ASSERT_EQ(PageCount(files[0]), 4);
    int status = -1;
    const std::string check = Tool({"qpdf", "--check", files[0].string()}, &status);
    EXPECT_EQ(status, 0) << check;
    const std::string script = std::string(VDP_SOURCE_DIR) + "/platform/host/tests/tools/page_xobjects.py";
    const std::string forms = Tool({"python3", script, files[0].string()}, &status);
    ASSERT_EQ(status, 0) << forms;
    const std::string first = forms.substr(0, forms.find('\n'));
    EXPECT_FALSE(first.empty()) << forms;
    EXPECT_EQ(first.find(','), std::string::npos) << forms;
    EXPECT_EQ(forms, first + "\n" + first + "\n" + first + "\n" + first + "\n");
    for (int p = 1; p <= 4; ++p) {
        const std::string text = PageText(files[0], p);
        EXPECT_NE(text.find("Static C"), std::string::npos) << p;
        char want[16];
        std::snprintf(want, sizeof want, "r%02d", p);
        EXPECT_NE(text.find(want), std::string::npos) << p << ": " << text;
    }

    // The group the pre-pass found: XObject 0 on page 1, its items the three
    // static frames; the file's four pages each filed it and the page's forms.
    auto* xobjects = static_cast<PDFXObjectData*>(Symbol("pdfwriter.so", "gPDFXObjects"));
    ASSERT_TRUE(xobjects);
    std::vector<int32> group{1};
    group.insert(group.end(), statics.begin(), statics.end());
    ASSERT_EQ(xobjects->prePassFirst.size(), 4u) << Story();
    ASSERT_EQ(xobjects->prePassSecond.size(), 4u);
    for (size_t k = 0; k < 4; ++k) {
        EXPECT_EQ(xobjects->prePassFirst[k].key, 0);
        EXPECT_EQ(xobjects->prePassFirst[k].list, group);
        EXPECT_EQ(xobjects->prePassSecond[k].key, 1);
        EXPECT_EQ(xobjects->prePassSecond[k].list, std::vector<int32>{0});
    }
}

namespace {

// A second export hook, after the driver's: it leaves out the positions it
// is told to (no rules plug-in omits pages here; the host drops a position
// that any hook answered 0 for, and so does the document-part tree).
constexpr ImplementationID kSkipServiceImpl = 0x1BC001;
constexpr ImplementationID kSkipProviderImpl = 0x1BC002;
constexpr ClassID kSkipProviderBoss = 0x1BC010;
std::vector<int32> gSkippedPositions;

class SkipService : public CServiceProvider {
public:
    explicit SkipService(IPMUnknown* boss) : CServiceProvider(boss) {}
    ServiceID GetServiceID() const override { return kPDFExportSetupService; }
};
CREATE_PMINTERFACE(SkipService, kSkipServiceImpl);

class SkipProvider : public CPMUnknown<IPDFExportSetupProvider> {
public:
    explicit SkipProvider(IPMUnknown* boss) : CPMUnknown<IPDFExportSetupProvider>(boss) {}
    int16 HandlePDFExportMessage(const PDFExportMessage& m, int32 position) override
    {
        const auto& s = gSkippedPositions;
        return m.kind == PDFExportMessage::kBeginPage && std::find(s.begin(), s.end(), position) != s.end() ? 0 : 1;
    }
};
CREATE_PMINTERFACE(SkipProvider, kSkipProviderImpl);

// qpdf's JSON read by Python: the level names, the root's CIP4 values, and
// for each Record node the 0-based pages of its Page node.
constexpr const char* kTreeScript = R"(
import json, sys
doc = json.load(open(sys.argv[1]))
objs = {k[4:].split(' ')[0] if k.startswith('obj:') else k: v.get('value', v) for k, v in doc['qpdf'][1].items()}
def get(ref): return objs[ref.split(' ')[0]] if isinstance(ref, str) and ref.endswith(' R') else ref
catalog = get(objs['trailer']['/Root'])
dproot = get(catalog['/DPartRoot'])
pages = get(catalog['/Pages'])['/Kids']
root = get(dproot['/DPartRootNode'])
print('names', ' '.join(dproot['/NodeNameList']), 'level', dproot['/RecordLevel'])
meta = get(get(root['/DPM'])['/CIP4:Root'])['/Metadata']
for key in sorted(meta):
    print('meta', key, get(meta[key])[2:])
for rec in get(root['/DParts'])[0]:
    kids = get(get(rec)['/DParts'])[0]
    leaf = get(kids[0])
    first = pages.index(leaf['/Start'])
    last = pages.index(leaf['/End']) if '/End' in leaf else first
    print('record', len(kids), first, last)
)";

struct PartsCase {
    const char* what;
    std::vector<int32> skipped;   // positions of the export left out
    int pages;
    std::string records;          // "record <page nodes> <first> <last>" per record
};

class PDFDocumentPartsHost : public PDFDriverJobHost, public ::testing::WithParamInterface<PartsCase> {};

}  // namespace

// Document parts on (PDF/VT and metadata), six records of two pages in one
// file: one Record node per record holding a Page node with its pages, and
// the CIP4 metadata on the root; checked by qpdf and by Python reading
// qpdf's JSON.
TEST_P(PDFDocumentPartsHost, OneRecordNodePerRecordHoldsItsPages)
{
    const PartsCase& c = GetParam();
    gSkippedPositions = c.skipped;
    StartJob(6, 2, {.pageSets = 0, .vt = 1, .metadata = 1}, [] {
        hostsdk::DefineClass({kSkipProviderBoss, kInvalidClass,
                              {{IID_IK2SERVICEPROVIDER, kSkipServiceImpl}, {IID_IPDFEXPORTSETUPPROVIDER, kSkipProviderImpl}}});
    });
    gSkippedPositions.clear();
    const std::vector<fs::path> files = OutputFiles();
    ASSERT_EQ(files.size(), 1u) << Story();
    const fs::path pdf = files[0];
    int status = -1;
    const std::string check = Tool({"qpdf", "--check", pdf.string()}, &status);
    EXPECT_EQ(status, 0) << check;
    ASSERT_EQ(PageCount(pdf), c.pages);
    // Each record's first page shows its A value, its second its B value.
    int page = 1;
    for (int32 position = 0; position < 12; ++position) {
        if (std::find(c.skipped.begin(), c.skipped.end(), position) != c.skipped.end())
            continue;
        char want[16];
        std::snprintf(want, sizeof want, "%c%02d", position % 2 ? 's' : 'r', position / 2 + 1);
        EXPECT_NE(PageText(pdf, page).find(want), std::string::npos) << "page " << page << ": " << PageText(pdf, page);
        ++page;
    }
    test_support::WriteFileInFolders(root / "tree.py", kTreeScript);
    const std::string json = Tool({"qpdf", "--json", "--json-key=qpdf", pdf.string()});
    test_support::WriteFileInFolders(root / "tree.json", json);
    const std::string out = Tool({"python3", (root / "tree.py").string(), (root / "tree.json").string()}, &status);
    ASSERT_EQ(status, 0) << out;
    EXPECT_EQ(out, "names /Root /Record /Page level 1\n"
                   "meta /Conformance base\n"
                   "meta /Creator Corvane PDF Driver\n"
                   "meta /JobID JOB_ID_PLACEHOLDER\n"
                   "meta /ModificationDate MODIFICATION_DATE_PLACEHOLDER\n" +
                       c.records);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PDFDocumentPartsHost,
    ::testing::Values(PartsCase{"all pages", {}, 12,
                                "record 1 0 1\nrecord 1 2 3\nrecord 1 4 5\nrecord 1 6 7\nrecord 1 8 9\nrecord 1 10 11\n"},
                      PartsCase{"page 3 left out", {2}, 11,
                                "record 1 0 1\nrecord 1 2 2\nrecord 1 3 4\nrecord 1 5 6\nrecord 1 7 8\nrecord 1 9 10\n"}),
    [](const ::testing::TestParamInfo<PartsCase>& info) { return info.index == 0 ? "AllPages" : "PageThreeLeftOut"; });

// A script's job name becomes a file name inside the output folder: what
// would lead out of it or cannot be in a file name is made safe; a name that
// makes the output name too long stops the job with its reason, in the
// report and as the session's cancel.
TEST_F(PDFDriverJobHost, JobNamesNeverLeaveTheOutputFolder)
{
    struct Case {
        std::string name;
        const char* file;   // null: the job is refused
    } cases[] = {
        {"../escaped", "--_escaped_1-2.pdf"},
        {"a/b c", "a_b_c_1-2.pdf"},
        {std::string(150, 'n'), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DriverOptions options;
        options.jobName = c.name.c_str();
        StartJob(2, 1, options);
        const std::vector<fs::path> files = OutputFiles();
        for (const auto& e : fs::directory_iterator(root))
            EXPECT_NE(e.path().extension(), ".pdf") << e.path();
        if (c.file) {
            ASSERT_EQ(files.size(), 1u) << Story();
            EXPECT_EQ(files[0].filename().string(), c.file);
            EXPECT_EQ(PageCount(files[0]), 2);
        } else {
            EXPECT_TRUE(files.empty()) << Story();
            const std::string log = Story();
            EXPECT_NE(log.find("too long"), std::string::npos) << log;
            EXPECT_EQ(log.find("No errors"), std::string::npos) << log;
            auto errors = Engine<const int32* (*)()>("_Z19GetSessionErrorListv");
            ASSERT_TRUE(errors);
            EXPECT_EQ(errors()[0], 1) << "the session learns that the job was cancelled";
        }
        TearDown();
        SetUp();
    }
}

// The job document's copies control box says 2: every record's page set is
// written twice, in record order, and the box agrees with the copies the
// engine hands the driver, so nothing is warned about.
TEST_F(PDFDriverJobHost, ACopiesControlBoxWritesEachPageSetItsNumberOfTimes)
{
    auto setBlobItem = [&] {
        return Engine<int16 (*)(IDataBase*, UID, int16, uint32, Ptr, int32, int16)>(
            "_Z11SetBlobItemP9IDataBasejsjPcis");
    };
    onEachPage = [&](UID page) {
        const PMRect b = host::PageBounds(document, page);
        const UID box = host::CreateTextFrame(document, page, PMRect(b.left + 36, b.top + 300, b.left + 100, b.top + 330), u"2");
        const int32 copiesKind = 1;
        Ptr record = NewPtr(8);
        std::memset(record, 0, 8);
        std::memcpy(record, &copiesKind, sizeof copiesKind);
        ASSERT_EQ(setBlobItem()(document.db, box, 1, FourCC("wzkG"), record, 8, 0), 1);
    };
    StartJob(3, 1, {}, [&] { Engine<uint8* (*)()>("_Z11GetAppPrefsv")()[kPrefsNamedBoxesEnabled] = 1; });
    const std::vector<fs::path> files = OutputFiles();
    ASSERT_EQ(files.size(), 1u) << Story();
    ASSERT_EQ(PageCount(files[0]), 6) << Story();
    const char* records[] = {"r01", "r01", "r02", "r02", "r03", "r03"};
    for (int p = 1; p <= 6; ++p)
        EXPECT_NE(PageText(files[0], p).find(records[p - 1]), std::string::npos) << "page " << p << ": " << PageText(files[0], p);
    for (const AlertRecord& a : AlertLog::Records())
        EXPECT_EQ(a.text.find("opies"), std::string::npos) << a.text;
}

// A file of an earlier run under the output name gives way to the new one,
// and the job report says so.
TEST_F(PDFDriverJobHost, AnOutputFileThatReplacesAnotherSaysSo)
{
    DriverOptions options;
    options.jobName = "Twice";
    StartJob(2, 1, options, [&] {
        fs::create_directories(root / "out");
        WriteFile(root / "out" / "Twice_1-2.pdf", "old");
    });
    const std::vector<fs::path> files = OutputFiles();
    ASSERT_EQ(files.size(), 1u) << Story();
    EXPECT_EQ(PageCount(files[0]), 2);
    const std::string log = ReadFile(logFile);
    EXPECT_NE(log.find("\tThe output file Twice_1-2.pdf replaced a file of that name in " + (root / "out").string() +
                       "/.\r"),
              std::string::npos)
        << log;
}

// A folder under the output name is no file to replace: the job fails with
// that cause (in its report and as the session's cancel), the folder stays,
// and the merged file stays whole under the name the export gave it.
TEST_F(PDFDriverJobHost, AnOutputNameTakenByAFolderFailsTheJobAndKeepsTheMergedFile)
{
    DriverOptions options;
    options.jobName = "Taken";
    StartJob(3, 1, options, [&] { fs::create_directories(root / "out" / "Taken_1-3.pdf" / "inside"); });
    EXPECT_TRUE(fs::is_directory(root / "out" / "Taken_1-3.pdf" / "inside"));
    const std::string log = ReadFile(logFile);
    EXPECT_EQ(log.find("replaced a file of that name"), std::string::npos) << log;
    EXPECT_EQ(log.find("No errors"), std::string::npos) << log;
    const std::string said = "\tThe output file Taken_1-3.pdf could not be completed in " + (root / "out").string() +
                             "/: a folder of that name is there; the merged file is kept as ";
    const size_t at = log.find(said);
    ASSERT_NE(at, std::string::npos) << log;
    const size_t end = log.find(".\r", at + said.size() + 1);
    ASSERT_NE(end, std::string::npos) << log;
    const fs::path kept = root / "out" / log.substr(at + said.size(), end - (at + said.size()));
    ASSERT_TRUE(fs::is_regular_file(kept)) << kept << "\n" << log;
    int status = -1;
    Tool({"qpdf", "--check", kept.string()}, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(PageCount(kept), 3);
    for (int page = 1; page <= 3; ++page)
        EXPECT_NE(PageText(kept, page).find("r0" + std::to_string(page)), std::string::npos);
    auto errors = Engine<const int32* (*)()>("_Z19GetSessionErrorListv");
    ASSERT_TRUE(errors);
    EXPECT_EQ(errors()[0], 1) << "the session learns that the job failed";
}

// With an imposition template the job asks the imposition script, once and
// before any output, which template to use: the job's own copy of it, or the
// one the script answers, which then imposes every file; or the script stops
// the job, which is then cancelled before anything is written.
TEST_F(PDFDriverJobHost, TheImpositionScriptAdjustsTheJobBeforeItsOutput)
{
    struct Case {
        const char* what;
        std::string onAdjust;
        const char* sheet;   // pdfinfo's size of the imposed sheets; null: the job stops
        int sheets;
    };
    const Case cases[] = {
        {"the job's copy", "", "1224 x 792 pts", 1},
        {"the script's template", "d.PDFImpositionTemplatePath = TALL;", "792 x 1224 pts", 2},
        {"the script stops the job", "d.Result = -1;", nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Two letter pages to a wide sheet, one to a tall sheet.
        const fs::path wide = root / "templates" / "sheet-wide.pdf", tall = root / "templates" / "sheet-tall.pdf";
        ASSERT_TRUE(test_support::WriteImpositionTemplate(wide, 1224, 792, {{0, 0, 612, 792}, {612, 0, 1224, 792}}));
        ASSERT_TRUE(test_support::WriteImpositionTemplate(tall, 792, 1224, {{90, 216, 702, 1008}}));
        test_support::WriteDizerirScript(root, "var TALL = '" + tall.string() + "';\n" + c.onAdjust);
        withScripting = true;
        DriverOptions options;
        options.impositionTemplate = wide.c_str();
        StartJob(2, 1, options);

        // One adjust run before the impose runs, on the job's copy of the
        // template; the impose runs name the template the job then uses.
        const std::string journal = test_support::DizerirJournal(host);
        const std::string adjust = "kPDFAdjustSettings\t";
        ASSERT_EQ(journal.rfind(adjust, 0), 0u) << journal;
        EXPECT_EQ(journal.find(adjust, 1), std::string::npos) << journal;
        const std::string copy = journal.substr(adjust.size(), journal.find('\n') - adjust.size());
        EXPECT_NE(copy.find("/Imposition/TempFiles/sheet-wide.pdf"), std::string::npos) << copy;
        EXPECT_TRUE(fs::exists(copy)) << copy;
        const std::string log = ReadFile(logFile);
        if (!c.sheet) {
            EXPECT_EQ(journal.find("kPDFImposeFiles"), std::string::npos) << journal;
            EXPECT_TRUE(OutputFiles().empty()) << Story();
            EXPECT_NE(log.find("The imposition script stopped the job."), std::string::npos) << log;
            EXPECT_EQ(log.find("No errors"), std::string::npos) << log;
            const std::vector<int32> visits = {1, 2, 43, 41, 44, 0};
            EXPECT_EQ(driverJob().stateTrail, visits);
            auto errors = Engine<const int32* (*)()>("_Z19GetSessionErrorListv");
            ASSERT_TRUE(errors);
            EXPECT_EQ(errors()[0], 1) << "the session learns that the job was cancelled";
        } else {
            const std::string used = c.onAdjust.empty() ? copy : tall.string();
            EXPECT_NE(journal.find("\nkPDFImposeFiles\t" + used + "\n"), std::string::npos) << journal;
            // The job lists the imposed file, imposed on the template it used.
            std::smatch m;
            ASSERT_TRUE(std::regex_search(log, m, std::regex("\t([^\t\r]*-imposed\\.pdf)\r"))) << log << Story();
            const fs::path imposed = m[1].str();
            EXPECT_EQ(PageCount(imposed), c.sheets);
            EXPECT_NE(Tool({"pdfinfo", imposed.string()}).find(c.sheet), std::string::npos)
                << Tool({"pdfinfo", imposed.string()});
            EXPECT_NE(PageText(imposed, 1).find("r01"), std::string::npos) << PageText(imposed, 1);
        }
        TearDown();
        SetUp();
    }
}

// A job with alerts on may show dialogs: set up in the driver's dialog, it
// asks in the host's save dialog where its file goes, proposing the output
// folder and the job's name. Cancelled, as a server answers, the job makes
// no file and says it was cancelled; confirmed, the file goes into the
// chosen folder under the chosen name (its extension the driver's).
TEST_F(PDFDriverJobHost, AnAttendedJobAsksWhereToSaveItsFile)
{
    for (const bool chosen : {false, true}) {
        SCOPED_TRACE(chosen ? "chosen" : "cancelled");
        const fs::path picked = root / "picked";
        StartJob(2, 1, {}, [&] {
            const uint8 on = 1;
            ASSERT_EQ(Send(1213, {&on}), 0);
            hostsdk::SetDialogAnswer(0x178C00, kSetUpDialogResource, 1);
            fs::create_directories(picked);
            hostsdk::SetChooserFile(chosen ? IDFile((picked / "Mailing.pdf").string()) : IDFile());
        });
        EXPECT_EQ(hostsdk::ChooserUseCount(), 1);
        EXPECT_EQ(hostsdk::LastSaveChooserTitle().GetUTF8String(), "Save the PDF file as");
        EXPECT_EQ(hostsdk::LastSaveChooserFolder().GetPath(), out.string());
        EXPECT_EQ(hostsdk::LastSaveChooserFilename().GetUTF8String(), "job");
        EXPECT_TRUE(OutputFiles().empty()) << Story();
        std::vector<fs::path> files;
        for (const auto& e : fs::directory_iterator(picked))
            files.push_back(e.path());
        if (chosen) {
            ASSERT_EQ(files.size(), 1u) << Story();
            EXPECT_EQ(files[0].filename().string(), "Mailing_1-2.pdf");
            EXPECT_EQ(PageCount(files[0]), 2);
        } else {
            EXPECT_TRUE(files.empty());
            EXPECT_NE(ReadFile(logFile).find("The job was cancelled."), std::string::npos) << Story();
        }
        TearDown();
        SetUp();
    }
}

// A preflighted job whose records all place one group picture into each of
// two frames of the same size and one picture into an anchored frame: each
// placement is cloned once before the merge (with the sharing preference
// the second frame's clone and group are copies of the first's). Every page
// shows its own record's text in both group pictures (their keys the
// record's once the clones take the frames' places) and no parked group;
// the anchored frame's clone is made without a clone error.
TEST_F(PDFDriverJobHost, APreflightedJobShowsEachRecordInItsSharedGroupPicture)
{
    ASSERT_TRUE(test_support::HaveTool("pdftotext"));
    const auto setFrameLink = [&] {
        return Engine<int16 (*)(IDataBase*, UID, const dbLinkRec*)>("_Z18SetFrameLinkRecordP9IDataBasejPK9dbLinkRec");
    };
    const auto linkTo = [](const char* extraction, const char* key) {
        dbLinkRec link;
        std::memset(&link, 0, sizeof link);
        test_support::SetP(link.extractionRecord, extraction);
        test_support::SetP(link.key, key);
        return link;
    };
    for (const uint8 share : {0, 1}) {
        SCOPED_TRACE(share ? "frames share clones" : "each frame its own clone");
        withGroupPictures = true;
        preflightFirst = true;
        fieldC = "letter.mt";
        fieldD = "disc.png";
        extraDefinitions = "\t\"G\" extractionRecord;\r\t\t\"C\" field;\r\t\t3 type;\r\r"
                           "\t\"P\" extractionRecord;\r\t\t\"D\" field;\r\t\t1 type;\r\r";
        onEachPage = [&](UID page) {
            const PMRect b = host::PageBounds(document, page);
            for (const PMReal top : {200, 300}) {
                const UID frame =
                    host::CreateGraphicFrame(document, page, PMRect(b.left + 36, b.top + top, b.left + 336, b.top + top + 80));
                const dbLinkRec group = linkTo("G", "1");
                ASSERT_EQ(setFrameLink()(document.db, frame, &group), 0);
            }
            const UID text = host::CreateTextFrame(
                document, page, PMRect(b.left + 36, b.top + 400, b.left + 336, b.top + 500), u"Swatch: ");
            const UIDRef story(document.db, host::StoryOfFrame(UIDRef(document.db, text)));
            InterfacePtr<ICommand> anchor(OwnedItemUtils::BuildNewOwnedFrameCmd(story, 8, PMRect(0, 0, 40, 40), 1, 0,
                                                                                WideString(std::u16string())));
            ASSERT_EQ(CmdUtils::ProcessCommand(anchor), kSuccess);
            const dbLinkRec picture = linkTo("P", "1");
            ASSERT_EQ(setFrameLink()(document.db, anchor->GetItemList()->At(1), &picture), 0);
        };
        StartJob(3, 1, {}, [&] {
            Engine<appPrefsRec& (*)()>("_Z11GetAppPrefsv")().SetByte(kPrefsSharePreflightClones, share);
            fs::create_directories(root / "job");
            WriteFile(root / "job" / "disc.png", ReadFile(test_support::PagesFixture("disc.png")));
            // The group picture: "Dear " and field B of the record its key names.
            UIDRef source;
            ASSERT_EQ(host::NewDocument(&source, host::NewDocumentOptions{}), kSuccess);
            IDataBase* sdb = source.GetDataBase();
            const UID sourcePage = host::PageUID(source, 0);
            const PMRect sb = host::PageBounds(source, sourcePage);
            const UID letter = host::CreateTextFrame(source, sourcePage,
                                                     PMRect(sb.left, sb.top, sb.left + 200, sb.top + 40), u"Dear NAME");
            const UID box = host::CreateGraphicFrame(source, sourcePage,
                                                     PMRect(sb.left, sb.top + 50, sb.left + 60, sb.top + 70));
            const dbLinkRec name = linkTo("B", "OLD");
            Ptr blob = nullptr;
            ASSERT_EQ(Engine<int16 (*)(const dbLinkRec*, Ptr*, int16)>("_Z16EncodeLinkRecordPK9dbLinkRecPPcs")(
                          &name, &blob, 0),
                      0);
            InterfacePtr<IVXCVDataTagManager> manager(static_cast<IVXCVDataTagManager*>(
                GetExecutionContextSession()->QueryInterface(IID_IVXCVDATATAGMANAGER)));
            ASSERT_TRUE(manager);
            tagDataRec info;
            info[0] = PMString("Corvane");
            info[1] = PMString("Highlight");
            info[2] = PMString("Green");
            info[3] = PMString("Spare");
            InterfacePtr<ITextModel> model(sdb, host::StoryOfFrame(UIDRef(sdb, letter)), IID_ITEXTMODEL);
            ASSERT_EQ(manager->ApplyDataTag(model, info, blob, 5, 4), 0);
            model.reset();
            UIDList items(sdb);
            items.Append(letter);
            items.Append(box);
            const IDFile file((root / "job" / "letter.mt").string());
            ASSERT_EQ(Utils<IMontageUtils>()->SaveMontageFile(&items, &file), kSuccess);
            host::CloseDocument(source);
        });
        ASSERT_FALSE(HasFatalFailure());
        ForEachOutputPage({3}, [](const fs::path& file, int page, const std::string& record) {
            const std::string text = PageText(file, page);
            const std::string own = "Dear s" + record.substr(1);
            const size_t first = text.find(own);
            ASSERT_NE(first, std::string::npos) << text;
            EXPECT_NE(text.find(own, first + 1), std::string::npos) << "both frames: " << text;
            size_t dears = 0;
            for (size_t at = text.find("Dear"); at != std::string::npos; at = text.find("Dear", at + 1))
                ++dears;
            EXPECT_EQ(dears, 2u) << "no parked group: " << text;
        });
        const int32* errors = Engine<const int32* (*)()>("_Z19GetSessionErrorListv")();
        ASSERT_NE(errors, nullptr);
        EXPECT_EQ(std::count(errors, errors + 10, 5), 0) << "a clone error";
        TearDown();
        SetUp();
    }
}
