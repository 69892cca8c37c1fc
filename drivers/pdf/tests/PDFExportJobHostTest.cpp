// The PDF driver (pdfwriter) with the real engine (vdpcore) in the real host:
// jobs started by the engine's session requests over the bus, as a script
// starts them (1245 to the driver, then 1209, 508, 1205 and 1246 to the
// engine), records merged batch by batch inside the host's PDF export, and
// the files checked by pdftotext, pdfinfo and qpdf.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "common/ModuleBus.h"
#include "drivers/framework/DriverJob.h"
#include "engine/run/MergeJobState.h"
#include "platform/host/Documents.h"
#include "platform/host/HostCommands.h"
#include "tests/support/DataSourceHost.h"
#include "tests/support/PascalStrings.h"
#include "tests/support/ToolRunner.h"

namespace {

using namespace engine_host_test;

int32 SendAsScripting(uint32 code, int32 reserved, ModuleMessage* message)
{
    return RouteModuleMessage(kScriptlinkRoutingCodes, code, reserved, message);
}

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
};

class PDFDriverJobHost : public DataSourceHost {
protected:
    // `pages` pages a record, each with a text frame linked to field A (the
    // first page) or B (the others); `records` records "rNN".
    void StartJob(int32 records, int32 pages, const DriverOptions& options)
    {
        // The first line names the fields.
        std::string data = "A,B,C,D\n";
        for (int32 r = 1; r <= records; ++r) {
            char line[64];
            std::snprintf(line, sizeof line, "r%02d,s%02d,c,d\n", r, r);
            data += line;
        }
        const fs::path dataFile = WriteDataFile("rows.csv", data);
        definition = StartWithDefinition(RowsDefinitions(), "Rows", {"slugtags.so", "pdfwriter.so"});
        ASSERT_NE(definition, nullptr);
        ASSERT_EQ(SelectDefinition("Rows"), 0);
        job = &Engine<VXCVMergeJob& (*)()>("_Z11GetMergeJobv")();
        driverJob = reinterpret_cast<OutputJobState& (*)()>(Symbol("pdfwriter.so", "_Z12GetOutputJobv"));
        ASSERT_TRUE(job && driverJob);
        Tick(500);   // the driver registers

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
            const UID frame =
                host::CreateTextFrame(document, page, PMRect(b.left + 36, b.top + 36, b.left + 300, b.top + 80), u"x");
            dbLinkRec link;
            std::memset(&link, 0, sizeof link);
            test_support::SetP(link.extractionRecord, p == 0 ? "A" : "B");
            test_support::SetP(link.key, "1");
            ASSERT_EQ(setFrameLink(document.db, frame, &link), 0);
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
        params.SetArg(8, folder.c_str());
        params.SetArg(9, &options.metadata);
        // No preflight results are stored with the document.
        const uint8 checkPreflight = 0;
        params.SetArg(11, &checkPreflight);
        ASSERT_EQ(params.Send(&SendAsScripting, kPDFDriverModuleCode), 0);

        logFile = root / "merge.log";
        ASSERT_EQ(Send(1204, {logFile.c_str()}), 0);
        ASSERT_EQ(Send(1209, {dataFile.c_str()}), 0);
        int32 links = -1, perDocument = -1;
        ASSERT_EQ(Send(508, {&document, nullptr, nullptr, nullptr, nullptr, &links, &perDocument}), 0);
        const int32 first = 1, last = records;
        ASSERT_EQ(Send(1205, {&first, &last}), 0);
        ASSERT_EQ(Send(1246), 0);
        for (int32 k = 0; k < 400 && (job->runState != 0 || driverJob().jobState != kDriverStateIdle); ++k)
            Tick(50);
        EXPECT_EQ(job->runState, 0);
        EXPECT_EQ(driverJob().jobState, kDriverStateIdle);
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
    const std::vector<fs::path> files = OutputFiles();
    ASSERT_EQ(files.size(), 3u) << Story();
    const int sizes[] = {4, 4, 2};
    int record = 1;
    for (size_t f = 0; f < files.size(); ++f) {
        SCOPED_TRACE(files[f].filename().string());
        ASSERT_EQ(PageCount(files[f]), sizes[f]);
        int status = -1;
        Tool({"qpdf", "--check", files[f].string()}, &status);
        EXPECT_EQ(status, 0);
        for (int p = 1; p <= sizes[f]; ++p, ++record) {
            char want[16];
            std::snprintf(want, sizeof want, "r%02d", record);
            EXPECT_NE(PageText(files[f], p).find(want), std::string::npos) << "page " << p << " " << PageText(files[f], p);
        }
    }
    const std::vector<int32> visits = {1,  2,  5,  3,  4,  6,  15, 7,  17, 8,  30, 11, 14, 15, 16, 17,
                                       18, 30, 19, 20, 21, 19, 20, 21, 19, 20, 21, 19, 22, 38, 42, 39,
                                       40, 41, 44, 0};
    EXPECT_EQ(driverJob().stateTrail, visits);
}
