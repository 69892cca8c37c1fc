// The PDF driver's work after the export, in the real host with the real
// engine (vdpcore) and the busstubs receivers for the scripting plug-in and
// the job queue: the job channels (xmllint and python3 read what they write),
// per-record files and omitted-page removal (qpdf, pdfinfo, pdfdetach,
// pdftotext), delivery (unzip; printing through a cupsd of the test's own,
// lpstat), text stamping through request 1295 and imposition through the
// dizerir script's request 1201.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "common/ModuleBus.h"
#include "drivers/framework/DriverJob.h"
#include "drivers/framework/DriverSettings.h"
#include "drivers/pdf/OutputFileJob.h"
#include "platform/mac/MacMemory.h"
#include "platform/sdk/IDFile.h"
#include "platform/sdk/PMString.h"
#include "tests/support/HostFixture.h"
#include "tests/support/TestPDFs.h"
#include "tests/support/ToolRunner.h"

namespace {

namespace fs = std::filesystem;
using namespace test_support;

int32 SendRouted(uint32 code, int32 reserved, ModuleMessage* message)
{
    return RouteModuleMessage(kScriptlinkRoutingCodes, code, reserved, message);
}

std::string Lines(Handle list)
{
    return list ? std::string(*list, size_t(GetHandleSize(list))) : std::string();
}

int FreePort()
{
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = -1;
    if (bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    close(s);
    return port;
}

bool Listening(int port)
{
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(uint16_t(port));
    const bool up = connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(s);
    return up;
}

// A cupsd of the test's own: its configuration, spool, cache, state, temporary
// files and logs under `folder`, listening on a free loopback port and
// nothing else, and CUPS_SERVER naming it for the test and the tools it runs.
// It is stopped, and waited for, when the object goes. When it cannot run,
// why says so.
class PrivateCupsd {
public:
    explicit PrivateCupsd(const fs::path& folder) : fFolder(folder)
    {
        for (const char* tool : {"cupsd", "lpadmin", "lpstat"})
            if (!HaveTool(tool) && access((std::string("/usr/sbin/") + tool).c_str(), X_OK) != 0) {
                why = std::string("no ") + tool + " on this machine";
                return;
            }
        fPort = FreePort();
        for (const char* sub : {"conf/ppd", "spool", "cache", "state", "log", "tmp"})
            fs::create_directories(folder / sub);
        // Filters run as lp and keep their own temporary files there.
        fs::permissions(folder / "tmp", fs::perms::all | fs::perms::sticky_bit);
        // The children that run as lp reach the spool through these folders.
        fs::permissions(folder, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
        const std::string f = folder.string();
        WriteFileBytes(folder / "conf" / "cupsd.conf",
                       "Listen 127.0.0.1:" + std::to_string(fPort) +
                           "\nLogLevel info\nWebInterface No\nBrowsing No\nDefaultAuthType None\n"
                           "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                           "<Location /admin>\n  Order allow,deny\n  Allow all\n</Location>\n"
                           "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n");
        WriteFileBytes(folder / "conf" / "cups-files.conf",
                       "ServerRoot " + f + "/conf\nRequestRoot " + f + "/spool\nCacheDir " + f +
                           "/cache\nStateDir " + f + "/state\nTempDir " + f + "/tmp\nErrorLog " + f +
                           "/log/error_log\nAccessLog " + f + "/log/access_log\nPageLog " + f +
                           "/log/page_log\nPrintcap " + f + "/state/printcap\nFileDevice Yes\n");
        const char* before = std::getenv("CUPS_SERVER");
        fHadServer = before != nullptr;
        if (before)
            fServerBefore = before;
        setenv("CUPS_SERVER", ("127.0.0.1:" + std::to_string(fPort)).c_str(), 1);
        const std::string cupsd = HaveTool("cupsd") ? "cupsd" : "/usr/sbin/cupsd";
        fPid = StartTool({cupsd, "-f", "-c", f + "/conf/cupsd.conf", "-s", f + "/conf/cups-files.conf"});
        for (int i = 0; i < 400 && fPid > 0 && !Listening(fPort); ++i) {
            int status = 0;
            if (waitpid(fPid, &status, WNOHANG) == fPid) {
                fPid = -1;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        if (fPid <= 0 || !Listening(fPort))
            why = "cupsd did not start: " + ReadFileBytes(folder / "log" / "error_log");
    }
    ~PrivateCupsd()
    {
        if (fPid > 0) {
            kill(fPid, SIGTERM);
            WaitForTool(fPid);
        }
        if (fHadServer)
            setenv("CUPS_SERVER", fServerBefore.c_str(), 1);
        else
            unsetenv("CUPS_SERVER");
    }
    PrivateCupsd(const PrivateCupsd&) = delete;
    PrivateCupsd& operator=(const PrivateCupsd&) = delete;

    // An administration tool against this server: its output and errors.
    ToolRun Run(const std::string& tool, std::vector<std::string> args) const
    {
        args.insert(args.begin(), HaveTool(tool) ? tool : "/usr/sbin/" + tool);
        return RunToolCollecting(args, ToolErrors::WithOutput, {{{"CUPS_SERVER", std::getenv("CUPS_SERVER")}}, true});
    }
    // The job lines lpstat lists for the queue (which: completed, all).
    std::string Jobs(const std::string& queue, const char* which) const
    {
        return Run("lpstat", {"-W", which, "-o", queue}).out;
    }

    std::string why;

private:
    fs::path fFolder;
    int fPort = -1;
    pid_t fPid = -1;
    bool fHadServer = false;
    std::string fServerBefore;
};

class PDFOutputHost : public BusStubsHost {
protected:
    PDFOutputHost() : BusStubsHost("pdfoutput-host") {}

    void SetUp() override
    {
        BusStubsHost::SetUp();
        setenv(kBusStubsWithoutVariable, "WzkF", 1);
        const bool started = StartHost({"pdfwriter.so", "vdpcore.so", "busstubs.so"});
        unsetenv(kBusStubsWithoutVariable);
        ASSERT_TRUE(started);
        ASSERT_TRUE(FindStubs());
        job = &Fn<OutputJobState& (*)()>("_Z12GetOutputJobv")();
        settings = &Fn<DriverSettings& (*)()>("_Z17GetDriverSettingsv")();
        postProcess = Fn<int16 (*)(OutputFileJob&, const char*)>("_Z21PostProcessOutputFileR13OutputFileJobPKc");
        out = root / "out" / "";
        temp = root / "temp" / "";
        fs::create_directories(out);
        fs::create_directories(temp);
        errors = NewHandle(0);
        files = NewHandle(0);
        SetPDF(kPDFZip, 0);
        SetPDF(kPDFIntermediateFile, 0);
        SetNumber(kFamilyC.current + kPDFDestination, kDestinationNone);
        SetNumber(kSetPageSetMode, kPageSetModeAll);
        SetText(kFamilyC.current + kPDFImpositionTemplate, "");
    }
    void TearDown() override
    {
        DisposeHandle(errors);
        DisposeHandle(files);
        if (outputPath)
            DisposePtr(outputPath);
        job = nullptr;
        BusStubsHost::TearDown();
    }

    template <class F>
    F Fn(const char* name)
    {
        F f = reinterpret_cast<F>(Symbol("pdfwriter.so", name));
        EXPECT_NE(f, nullptr) << name;
        return f;
    }
    void SetPDF(int32 offset, uint8 value) { settings->SetByte(kFamilyC.current + offset, value); }
    // The record's fields, written as the driver's accessors write them.
    void SetText(int32 offset, const std::string& text)
    {
        std::memset(settings->bytes + offset, 0, kPathFieldSize);
        std::memcpy(settings->bytes + offset, text.c_str(), text.size());
    }
    void SetNumber(int32 offset, int32 value) { std::memcpy(settings->bytes + offset, &value, sizeof value); }

    // A job for one file: exported at `exported`, its output path `output`.
    OutputFileJob Job(const fs::path& exported, const fs::path& output, bool writeDirectly)
    {
        exportPath = exported.string();
        if (outputPath)
            DisposePtr(outputPath);
        outputPath = NewPtr(Size(output.string().size() + 1));
        std::memcpy(outputPath, output.c_str(), output.string().size() + 1);
        OutputFileJob j;
        j.exportFilePath = exportPath.c_str();
        j.outputPath = &outputPath;
        outFolder = out.string();
        j.outputFolder = outFolder.c_str();
        j.writeDirectly = writeDirectly;
        j.jobName = reinterpret_cast<ConstStringPtr>("\x04Mail");
        j.pagesExported = 5;
        j.errorsList = errors;
        j.filesList = files;
        j.outputFilesWritten = &written;
        return j;
    }
    std::string OutputPath() const { return outputPath ? std::string(outputPath) : "(dropped)"; }

    // The engine's output list, one line per entry: name | final | copy | printer.
    std::string OutputList()
    {
        std::string list;
        for (uint32 i = 0;; ++i) {
            ModuleRequest r(1251);
            Str255 name = {0}, a = {0}, b = {0}, printer = {0};
            char* final = nullptr;
            char* copy = nullptr;
            r.SetArg(0, &i);
            r.SetArg(1, name);
            r.SetArg(2, a);
            r.SetArg(3, b);
            r.SetArg(4, &final);
            r.SetArg(5, &copy);
            r.SetArg(6, printer);
            r.Send(&SendRouted, kCorvaneModuleCode);
            if (r.ReplyResult() != 0)
                break;
            list += std::string(reinterpret_cast<char*>(name + 1), name[0]) + " | " + (final ? final : "") + " | " +
                    (copy ? copy : "") + " | " + std::string(reinterpret_cast<char*>(printer + 1), printer[0]) + "\n";
            if (final)
                DisposePtr(final);
            if (copy)
                DisposePtr(copy);
        }
        return list;
    }

    OutputJobState* job = nullptr;
    DriverSettings* settings = nullptr;
    int16 (*postProcess)(OutputFileJob&, const char*) = nullptr;
    fs::path out, temp;
    std::string exportPath, outFolder;
    Ptr outputPath = nullptr;
    Handle errors = nullptr, files = nullptr;
    int32 written = 0;
};

// ---- The job channels ----------------------------------------------------------------

TEST_F(PDFOutputHost, TheSessionStateFileIsWrittenWhenItsStepIsDue)
{
    auto write = Fn<void (*)()>("_Z17WriteSessionStatev");
    auto reset = Fn<void (*)()>("_Z16ResetJobChannelsv");
    const fs::path state = root / "state.xml";
    const IDFile file(state.string());
    job->sessionStateFile = &file;
    job->pageSetsPrinted = 4;
    job->pagesOmittedByRule = 2;
    struct Case {
        int32 step;
        std::vector<int32> percents;
        std::vector<bool> written;
    } cases[] = {{5, {0, 3, 6, 12}, {false, false, true, true}}, {0, {0, 3, 6, 12}, {true, true, true, true}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        reset();
        job->sessionStateStep = c.step;
        for (size_t k = 0; k < c.percents.size(); ++k) {
            // A longer text than the next one: what the write leaves must be its own.
            WriteFileBytes(state, std::string(400, 'x'));
            job->percentComplete = c.percents[k];
            write();
            const std::string text = ReadFileBytes(state);
            if (!c.written[k]) {
                EXPECT_EQ(text, std::string(400, 'x')) << c.percents[k];
                continue;
            }
            EXPECT_EQ(text, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<sessionstate error=\"0\" status=\"2\" "
                            "percentcomplete=\"" + std::to_string(c.percents[k]) +
                                "\" missingfonts=\"0\" oversetboxes=\"0\" missingpictures=\"0\" "
                                "pagesetsomitted=\"0\" pagesetsprinted=\"4\" pagesomittedbyrule=\"2\" />\n");
            std::string lint;
            EXPECT_EQ(RunTool({"xmllint", "--noout", state.string()}, &lint, true), 0) << lint;
        }
    }
    job->sessionStateFile = nullptr;
}

TEST_F(PDFOutputHost, TheResponseFileAndTheStatusReplyCancel)
{
    auto read = Fn<void (*)(uint8*)>("_Z18ReadSessionCommandPh");
    auto post = Fn<void (*)(uint8*)>("_Z18ZPXUpdateStatusUrlPh");
    auto reset = Fn<void (*)()>("_Z16ResetJobChannelsv");
    const fs::path response = root / "response.xml";
    const IDFile file(response.string());
    job->responseFile = &file;
    struct ResponseCase {
        const char* xml;
        uint8 cancel;
        const char* alert;
    } responses[] = {
        {"<sessioncommand action=\"cancel\"/>", 1, nullptr},
        {"<?xml version=\"1.0\"?><sessioncommand action=\"pause\"/>", 0, nullptr},
        {"<sessioncommand/>", 0, nullptr},
        {"<other action=\"cancel\"/>", 0, "sessioncommand element not found"},
        {"<sessioncommand action=", 0, "LoadBuffer failed"},
    };
    for (const ResponseCase& c : responses) {
        SCOPED_TRACE(c.xml);
        reset();
        AlertLog::Clear();
        WriteFileBytes(response, c.xml);
        uint8 cancel = 0;
        read(&cancel);
        EXPECT_EQ(cancel, c.cancel);
        size_t found = 0;
        for (const AlertRecord& a : AlertLog::Records())
            found += c.alert && a.text.find(c.alert) != std::string::npos;
        EXPECT_EQ(found, c.alert ? 1u : 0u);
    }
    job->responseFile = nullptr;

    const PMString url("http://jobs.example/status");
    job->statusURL = &url;
    job->percentComplete = 40;
    job->pageSetsOmitted = 1;
    // Nesting deeper than any stack holds is a parse error like another.
    const std::string deepReply(1000000, '[');
    struct StatusCase {
        const char* reply;
        uint8 cancel;
        bool parseAlert;
    } replies[] = {
        {"{\"status\":\"canceling\"}", 1, false},
        {"{\"status\":\"running\"}", 0, false},
        {"{\"status\":1}", 0, false},
        {"[\"canceling\"]", 0, false},
        {"not json", 0, true},
        {deepReply.c_str(), 0, true},
    };
    for (const StatusCase& c : replies) {
        SCOPED_TRACE(c.reply);
        reset();
        AlertLog::Clear();
        Answer(kQueueModuleCode, 1282, 0, 0, c.reply);
        uint8 cancel = 0;
        post(&cancel);
        EXPECT_EQ(cancel, c.cancel);
        EXPECT_STREQ(Last(kQueueModuleCode).text, "http://jobs.example/status");
        size_t parse = 0;
        for (const AlertRecord& a : AlertLog::Records())
            parse += a.kind == AlertKind::Error && a.text == std::string("ZPXUpdateStatusUrl: json parse error - ") + c.reply;
        EXPECT_EQ(parse, c.parseAlert ? 1u : 0u);
    }
    // The posted JSON: every member a string, in order.
    WriteFileBytes(root / "posted.json", Last(kQueueModuleCode).text2);
    std::string members;
    ASSERT_EQ(RunTool({"python3", "-c",
                       "import json,sys\n"
                       "d=json.load(open(sys.argv[1]),object_pairs_hook=list)\n"
                       "assert all(isinstance(v,str) for k,v in d)\n"
                       "print(' '.join(k+'='+v for k,v in d))",
                       (root / "posted.json").string()},
                      &members, true),
              0)
        << members;
    EXPECT_EQ(members,
              "errorCode=0 errorDescription= statusCode=2 percentComplete=40 missingFonts=0 oversetBoxes=0 "
              "missingPictures=0 pagesetsOmitted=1 pagesetsPrinted=0 pagesOmittedByRule=0\n");
    job->statusURL = nullptr;
}

// ---- Producing the file ----------------------------------------------------------------

TEST_F(PDFOutputHost, EveryRecordGetsItsOwnFileWithTheAttachmentAndIsDelivered)
{
    const fs::path exported = out / "export.pdf";
    ASSERT_TRUE(WriteTestPDF(exported, 5));
    WriteFileBytes(root / "terms.txt", "terms");
    ASSERT_TRUE(AttachToPDF(exported, root / "terms.txt"));
    SetNumber(kSetPageSetMode, kPageSetModePerRecord);
    SetNumber(kFamilyC.current + kPDFDestination, kDestinationFolder);
    fs::create_directories(root / "dest");
    SetText(kFamilyC.current + kPDFDestinationFolder, (root / "dest").c_str());
    const ExportPageList pages = {
        {1, 0, 1, 1, "../A/B"}, {2, 0, 1, 1, "../A/B"}, {3, 0, 2, 2, ""}, {4, 1, 2, 2, ""}, {5, 0, 2, 2, ""},
    };
    OutputFileJob j = Job(exported, out / "ignored.pdf", true);
    j.pageList = &pages;
    EXPECT_EQ(postProcess(j, (out / "ignored.pdf").c_str()), 0);

    // The record name is one component in the output folder; the other file
    // has the engine's generated name.
    const fs::path first = out / ".._A_B";
    ASSERT_TRUE(fs::exists(first));
    fs::path second;
    for (const auto& e : fs::directory_iterator(out))
        if (e.path() != first)
            second = e.path();
    ASSERT_FALSE(second.empty());
    EXPECT_FALSE(fs::exists(exported));
    struct Want {
        fs::path file;
        int pages;
        const char* text;
    } wants[] = {{first, 2, "Page 1\nPage 2\n"}, {second, 2, "Page 3\nPage 5\n"}};
    for (const Want& w : wants) {
        SCOPED_TRACE(w.file);
        EXPECT_EQ(PDFPageCount(w.file), w.pages);
        EXPECT_EQ(PDFInfoField(w.file, "Producer"), "Corvane Pro");
        EXPECT_NE(PDFAttachments(w.file).find("terms.txt"), std::string::npos);
        std::string text = PDFText(w.file);
        std::erase(text, '\f');
        EXPECT_EQ(text, w.text);
        // Each is delivered: copied into the destination folder.
        EXPECT_TRUE(fs::exists(root / "dest" / w.file.filename()));
    }
    EXPECT_EQ(written, 2);
    EXPECT_EQ(Lines(files), "\t../A/B\r");
    const std::string list = OutputList();
    EXPECT_NE(list.find(".._A_B | " + first.string() + " | " + (root / "dest" / ".._A_B").string()), std::string::npos)
        << list;
    EXPECT_EQ(std::count(list.begin(), list.end(), '\n'), 2);
}

TEST_F(PDFOutputHost, OmittedPagesAreRemovedAndTheRestKept)
{
    const fs::path exported = out / "export.pdf";
    ASSERT_TRUE(WriteTestPDF(exported, 5));
    ExportPageList pages;
    for (int32 p = 1; p <= 5; ++p)
        pages.push_back({p, int16(p == 2 || p == 4), 1, 1, ""});
    pages.push_back({9, 1, 1, 1, ""});   // beyond the file: reported and passed over
    OutputFileJob j = Job(exported, out / "Mail.pdf", true);
    j.pageList = &pages;
    j.keepAllPages = true;
    AlertLog::Clear();
    EXPECT_EQ(postProcess(j, (out / "Mail.pdf").c_str()), 0);
    EXPECT_EQ(PDFPageCount(out / "Mail.pdf"), 3);
    std::string text = PDFText(out / "Mail.pdf");
    std::erase(text, '\f');
    EXPECT_EQ(text, "Page 1\nPage 3\nPage 5\n");
    EXPECT_TRUE(PDFChecks(out / "Mail.pdf"));
    EXPECT_FALSE(fs::exists(exported));
    size_t invalid = 0;
    for (const AlertRecord& a : AlertLog::Records())
        invalid += a.text == "Error deleting omitted page from PDF output file. Invalid page number: 9";
    EXPECT_EQ(invalid, 1u);
}

// ---- Delivery ----------------------------------------------------------------------------

TEST_F(PDFOutputHost, DeliveryNeverLosesTheOnlyCopy)
{
    // Zip from TempFiles: the archive in the output folder holds the file
    // without its folders, and the temporary copy goes afterwards.
    {
        ASSERT_TRUE(WriteTestPDF(temp / "export.pdf", 2));
        SetPDF(kPDFZip, 1);
        OutputFileJob j = Job(temp / "export.pdf", temp / "Mail.pdf", false);
        EXPECT_EQ(postProcess(j, (temp / "Mail.pdf").c_str()), 0);
        std::string listing;
        ASSERT_EQ(RunTool({"unzip", "-Z1", (out / "Mail.zip").string()}, &listing), 0);
        EXPECT_EQ(listing, "Mail.pdf\n");
        EXPECT_FALSE(fs::exists(temp / "Mail.pdf"));
        EXPECT_FALSE(fs::exists(temp / "export.pdf"));
        ASSERT_EQ(RunTool({"unzip", "-o", "-q", (out / "Mail.zip").string(), "-d", (root / "unz").string()}, &listing),
                  0);
        EXPECT_EQ(PDFPageCount(root / "unz" / "Mail.pdf"), 2);
        SetPDF(kPDFZip, 0);
    }
    // A zip that cannot be written keeps the temporary copy and says so.
    {
        ASSERT_TRUE(WriteTestPDF(temp / "export.pdf", 1));
        SetPDF(kPDFZip, 1);
        OutputFileJob j = Job(temp / "export.pdf", temp / "Late.pdf", false);
        const std::string missing = (root / "no-such-folder" / "").string();
        j.outputFolder = missing.c_str();
        EXPECT_EQ(postProcess(j, (temp / "Late.pdf").c_str()), -1);
        EXPECT_TRUE(fs::exists(temp / "Late.pdf"));
        EXPECT_NE(Lines(errors).find("could not be put into the zip archive"), std::string::npos) << Lines(errors);
        SetPDF(kPDFZip, 0);
    }
    // Moved from TempFiles onto itself (the output folder is TempFiles): kept.
    {
        ASSERT_TRUE(WriteTestPDF(temp / "export.pdf", 1));
        SetPDF(kPDFIntermediateFile, 1);
        OutputFileJob j = Job(temp / "export.pdf", temp / "Self.pdf", false);
        const std::string same = temp.string();
        j.outputFolder = same.c_str();
        EXPECT_EQ(postProcess(j, (temp / "Self.pdf").c_str()), 0);
        EXPECT_EQ(PDFPageCount(temp / "Self.pdf"), 1);
        SetPDF(kPDFIntermediateFile, 0);
    }
    // An export that never wrote its file stops the job with an error line.
    {
        job->jobCancelled = 0;
        OutputFileJob j = Job(temp / "never.pdf", out / "Never.pdf", true);
        EXPECT_EQ(postProcess(j, (out / "Never.pdf").c_str()), -2);
        EXPECT_EQ(job->jobCancelled & 1, 1);
        EXPECT_EQ(outputPath, nullptr);
        EXPECT_NE(Lines(errors).find("did not write the output file Never.pdf"), std::string::npos);
        job->jobCancelled = 0;
    }
}

// A printer name that no CUPS destination has, by name or description: driver
// message 9 with the name, its error line, no printer in the output-list
// entry, and nothing printed (CUPS is never asked for its default). Runs
// unprivileged: the lookup needs no server of its own.
TEST_F(PDFOutputHost, APrinterNoDestinationHasGetsMessage9AndNoPrint)
{
    const char* before = std::getenv("CUPS_SERVER");
    const std::string saved = before ? before : "";
    setenv("CUPS_SERVER", (root / "no-cupsd.sock").c_str(), 1);
    ASSERT_TRUE(WriteTestPDF(out / "export.pdf", 1));
    SetNumber(kFamilyC.current + kPDFDestination, kDestinationPrinter);
    OutputFileJob j = Job(out / "export.pdf", out / "Mail.pdf", true);
    j.printerName = reinterpret_cast<ConstStringPtr>("\x0bNo Printer!");
    AlertLog::Clear();
    EXPECT_EQ(postProcess(j, (out / "Mail.pdf").c_str()), 0);
    EXPECT_NE(Lines(errors).find("\tThe output file could not be sent to the printer \"No Printer!\".\r"),
              std::string::npos)
        << Lines(errors);
    size_t shown = 0;
    for (const AlertRecord& a : AlertLog::Records())
        shown += a.text.find("could not be sent to the printer") != std::string::npos;
    EXPECT_EQ(shown, 1u);
    EXPECT_TRUE(fs::exists(out / "Mail.pdf"));
    EXPECT_EQ(OutputList(), "Mail.pdf | " + (out / "Mail.pdf").string() + " |  | \n");
    if (before)
        setenv("CUPS_SERVER", saved.c_str(), 1);
    else
        unsetenv("CUPS_SERVER");
}

// Where cups-pdf writes for this user (its Out folder); empty when unknown.
fs::path CupsPDFOutFolder()
{
    const std::string conf = ReadFileBytes("/etc/cups/cups-pdf.conf");
    std::smatch m;
    const passwd* user = getpwuid(geteuid());
    if (!user || !std::regex_search(conf, m, std::regex("(^|\\n)Out ([^\\n]+)")))
        return {};
    std::string folder = m[2];
    for (const auto& [name, value] :
         {std::pair<std::string, std::string>{"${HOME}", user->pw_dir}, {"${USER}", user->pw_name}})
        for (size_t at; (at = folder.find(name)) != std::string::npos;)
            folder.replace(at, name.size(), value);
    return folder;
}

// A name no other print has used: cups-pdf names its file after the job's
// title, in a folder that every run as this user shares.
std::string UniqueName(const std::string& stem)
{
    std::random_device random;
    char token[9];
    std::snprintf(token, sizeof token, "%08x", unsigned(random()));
    return stem + std::to_string(getpid()) + "x" + token;
}

// A network printer on a free loopback port that keeps what it is sent: each
// connection's bytes become `file` once the sender has closed it.
class SocketPrinter {
public:
    explicit SocketPrinter(const fs::path& file) : port(FreePort())
    {
        fPid = StartTool({"python3", "-c",
                          "import os,socket,sys\n"
                          "s=socket.socket();s.setsockopt(socket.SOL_SOCKET,socket.SO_REUSEADDR,1)\n"
                          "s.bind(('127.0.0.1',int(sys.argv[2])));s.listen(4)\n"
                          "while True:\n"
                          "  c,_=s.accept();data=b''\n"
                          "  while True:\n"
                          "    b=c.recv(65536)\n"
                          "    if not b: break\n"
                          "    data+=b\n"
                          "  c.close()\n"
                          "  if data:\n"
                          "    open(sys.argv[1]+'.part','wb').write(data);os.rename(sys.argv[1]+'.part',sys.argv[1])\n",
                          file.string(), std::to_string(port)});
        for (int i = 0; i < 400 && fPid > 0 && !Listening(port); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    ~SocketPrinter()
    {
        if (fPid > 0) {
            kill(fPid, SIGTERM);
            WaitForTool(fPid);
        }
    }
    SocketPrinter(const SocketPrinter&) = delete;
    SocketPrinter& operator=(const SocketPrinter&) = delete;

    const int port;

private:
    pid_t fPid = -1;
};

// Printing through a cupsd of the test's own, by the queue's description,
// to a cups-pdf queue (where cups-pdf can run here: it converts what it gets
// by its format) and to a raw queue of a network printer: the cups-pdf file
// holds the job's two pages with their texts, read back by pdftotext, the
// raw printer gets the file byte for byte, and lpstat lists one completed
// job on each. A name that differs only in case prints nothing, although the
// queue is the server's default.
TEST_F(PDFOutputHost, AFileIsPrintedThroughThePrivateCupsd)
{
    PrivateCupsd cupsd(root / "cups");
    if (!cupsd.why.empty())
        GTEST_SKIP() << cupsd.why;
    const bool cupsPDF = geteuid() == 0 && access("/usr/lib/cups/backend/cups-pdf", X_OK) == 0 &&
                         fs::exists("/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd") && !CupsPDFOutFolder().empty();
    struct Queue {
        std::string name, description;
        bool cupsPDF;
    };
    std::vector<Queue> queues;
    if (cupsPDF)
        queues.push_back({"vdp_pdf_" + std::to_string(getpid()), "Mail Room Printer", true});
    queues.push_back({"vdp_raw_" + std::to_string(getpid()), "Raw Room Printer", false});
    const fs::path rawFile = root / "printed.prn";
    SocketPrinter network(rawFile);
    for (const Queue& q : queues) {
        std::vector<std::string> add = {"-p", q.name, "-E", "-D", q.description};
        if (q.cupsPDF)
            add.insert(add.end(), {"-v", "cups-pdf:/", "-P", "/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd"});
        else
            add.insert(add.end(), {"-v", "socket://127.0.0.1:" + std::to_string(network.port), "-m", "raw"});
        const ToolRun added = cupsd.Run("lpadmin", add);
        ASSERT_EQ(added.exitCode, 0) << added.out;
    }
    ASSERT_EQ(cupsd.Run("lpadmin", {"-d", queues[0].name}).exitCode, 0);
    SetNumber(kFamilyC.current + kPDFDestination, kDestinationPrinter);

    std::string list;
    for (const Queue& q : queues) {
        SCOPED_TRACE(q.name);
        const std::string name = UniqueName("Mail") + ".pdf";
        ASSERT_TRUE(WriteTestPDF(out / "export.pdf", 2));
        OutputFileJob j = Job(out / "export.pdf", out / name, true);
        const std::string printer = char(q.description.size()) + q.description;
        j.printerName = reinterpret_cast<ConstStringPtr>(printer.c_str());
        EXPECT_EQ(postProcess(j, (out / name).c_str()), 0);
        EXPECT_EQ(Lines(errors), "");
        std::string jobs;
        for (int i = 0; i < 600 && jobs.find(q.name + "-") == std::string::npos; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            jobs = cupsd.Jobs(q.name, "completed");
        }
        ASSERT_NE(jobs.find(q.name + "-"), std::string::npos)
            << jobs << cupsd.Jobs(q.name, "all") << ReadFileBytes(root / "cups" / "log" / "error_log");
        EXPECT_EQ(std::count(jobs.begin(), jobs.end(), '\n'), 1) << jobs;

        fs::path printed = rawFile;
        if (!q.cupsPDF) {
            for (int i = 0; i < 600 && !fs::exists(rawFile); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            EXPECT_EQ(ReadFileBytes(rawFile), ReadFileBytes(out / name));
        } else {
            const std::string stem = name.substr(0, name.size() - 4);
            printed.clear();
            for (const auto& e : fs::directory_iterator(CupsPDFOutFolder()))
                if (e.path().filename().string().find(stem) != std::string::npos)
                    printed = e.path();
            ASSERT_FALSE(printed.empty()) << stem;
        }
        std::string text = PDFText(printed);
        std::erase(text, '\f');
        EXPECT_EQ(text, "Page 1\nPage 2\n") << ReadFileBytes(root / "cups" / "log" / "error_log");
        EXPECT_EQ(PDFPageCount(printed), 2);
        if (q.cupsPDF)
            fs::remove(printed);
        list += name + " | " + (out / name).string() + " |  | " + q.description + "\n";
    }

    // Differing in case: no destination, message 9, and no further job.
    ASSERT_TRUE(WriteTestPDF(out / "export.pdf", 1));
    OutputFileJob k = Job(out / "export.pdf", out / "Late.pdf", true);
    std::string lower = queues[0].description;
    for (char& c : lower)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    const std::string lowerName = char(lower.size()) + lower;
    k.printerName = reinterpret_cast<ConstStringPtr>(lowerName.c_str());
    EXPECT_EQ(postProcess(k, (out / "Late.pdf").c_str()), 0);
    EXPECT_NE(Lines(errors).find("could not be sent to the printer \"" + lower + "\""), std::string::npos)
        << Lines(errors);
    const std::string all = cupsd.Jobs(queues[0].name, "all");
    EXPECT_EQ(std::count(all.begin(), all.end(), '\n'), 1) << all;
    EXPECT_EQ(OutputList(), list + "Late.pdf | " + (out / "Late.pdf").string() + " |  | \n");
}

TEST_F(PDFOutputHost, RecordNamesBecomeOneSafeComponent)
{
    using Safe = std::string (*)(const std::string&);
    auto safe = Fn<Safe>("_Z21SafeFileNameComponentRKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEE");
    const std::string longName(300, 'n');
    const std::string accented = std::string(254, 'a') + "\xC3\xA9";   // the cap falls inside the letter
    struct Case {
        std::string in, out;
    } cases[] = {
        {"Smith", "Smith"}, {"a/b", "a_b"}, {"../etc/passwd", ".._etc_passwd"}, {"line\nbreak\x7F", "line_break_"},
        {".", ""},          {"..", ""},     {longName, std::string(255, 'n')},  {accented, std::string(254, 'a')},
        // C1 controls and the marks that turn a name around read as the other controls.
        {"exe‮fdp.", "exe_fdp."}, {"ab⁩c", "a_b_c"}, {"Zürich", "Zürich"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(safe(c.in), c.out) << c.in;

    using Replace = void (*)(StringPtr, ConstStringPtr);
    auto replace = Fn<Replace>("_Z16ReplaceExtensionPhPKh");
    struct ExtCase {
        const char* in;
        const char* out;
    } exts[] = {{"a.b.pdf", "a.b.zip"}, {"name", "name.zip"}, {".pdf", ".zip"}};
    for (const ExtCase& c : exts) {
        Str255 name;
        name[0] = uint8(std::strlen(c.in));
        std::memcpy(name + 1, c.in, name[0]);
        replace(name, reinterpret_cast<ConstStringPtr>("\x04.zip"));
        EXPECT_EQ(std::string(reinterpret_cast<char*>(name + 1), name[0]), c.out);
    }
}

// ---- Text stamping -------------------------------------------------------------------------

TEST_F(PDFOutputHost, StampedItemsLandOnTheirPages)
{
    const fs::path pdf = root / "stamp.pdf";
    ASSERT_TRUE(WriteTestPDF(pdf, 3));
    auto stamp = [&](const std::string& json, const std::string& destination) {
        ModuleRequest r(1295);
        r.Reply().result = 77;
        r.SetArg(0, pdf.c_str());
        r.SetArg(1, json.c_str());
        r.SetArg(2, destination.c_str());
        r.Send(&SendRouted, kPDFDriverModuleCode);
        EXPECT_EQ(r.Status(), 0);
        return r.Reply().result;
    };
    const std::string items =
        R"({"version":1,"text":[)"
        R"({"page":2,"type":"text-single","fName":"DejaVu Sans","fSize":14,"fStyle":"Bold","value":"Second page","pos":{"x":72,"y":500}},)"
        R"({"type":"ftext-single","value":"Boxed on one","bBox":{"left":100,"right":400,"top":600,"bottom":700},"align":"center"},)"
        R"({"page":2,"type":"text-single","value":"Again two","pos":{"x":72,"y":300}},)"
        R"({"page":3,"type":"unknown","value":"Never drawn"}]})";
    EXPECT_EQ(stamp(items, ""), 0);
    EXPECT_TRUE(PDFChecks(pdf));
    const std::string one = PDFText(pdf, 1), two = PDFText(pdf, 2), three = PDFText(pdf, 3);
    EXPECT_NE(one.find("Boxed on one"), std::string::npos) << one;
    EXPECT_NE(two.find("Second page"), std::string::npos) << two;
    EXPECT_NE(two.find("Again two"), std::string::npos) << two;
    EXPECT_EQ(three.find("Never"), std::string::npos) << three;
    EXPECT_EQ(two.find("Boxed"), std::string::npos);

    // Refused whole, the file untouched.
    const std::string before = ReadFileBytes(pdf);
    struct Refused {
        const char* what;
        std::string json;
    } refused[] = {
        {"a page as a string", R"({"version":1,"text":[{"page":"2","type":"text-single","value":"x"}]})"},
        {"a page beyond the file", R"({"version":1,"text":[{"page":9,"type":"text-single","value":"x"}]})"},
        {"a size as a string", R"({"version":1,"text":[{"fName":"DejaVu Sans","fSize":"12","value":"x"}]})"},
        {"a position as a string", R"({"version":1,"text":[{"type":"text-single","pos":{"x":"1","y":2}}]})"},
        {"text as an object", R"({"version":1,"text":{"page":1}})"},
        {"not JSON", "{version"},
        {"nested a million deep", std::string(1000000, '[')},
    };
    for (const Refused& c : refused) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(stamp(c.json, ""), -1);
        EXPECT_EQ(ReadFileBytes(pdf), before);
    }
    // Version 2 draws nothing but writes the file, here beside the source.
    EXPECT_EQ(stamp(R"({"version":2,"text":[{"type":"text-single","value":"no"}]})", (root / "v2.pdf").string()), 0);
    EXPECT_EQ(PDFPageCount(root / "v2.pdf"), 3);
    EXPECT_EQ(PDFText(root / "v2.pdf").find("no\n"), std::string::npos);
}

TEST_F(PDFOutputHost, StyleWordsGiveTheKitsFlags)
{
    using Flags = uint32 (*)(const std::string&);
    auto flags = Fn<Flags>("_Z15StampStyleFlagsRKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEE");
    struct Case {
        const char* style;
        uint32 value;
    } cases[] = {
        {"Bold Italic", 0x2BC00001}, {"SemiBold", 0x25800000},   {"doubledunderline", 0x20},
        {"nounderlined", 0x4},       {"Strike Oblique", 0x9},     {"semicondensed normal", 0x400 | 0x500},
        {"UltraExpanded", 0x900},    {"ExtraLight", 0x0C800000}, {"Light", 0x12C00000},
        {"Book", 0x19000000},        {"Medium", 0x1F400000},     {"ExtraBold", 0x32000000},
        {"UltraBlack", 0x3E800000},  {"Black", 0x38400000},      {"Thin", 0x06400000},
        {"", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(flags(c.style), c.value) << c.style;
}

// ---- Imposition ------------------------------------------------------------------------------

TEST_F(PDFOutputHost, TheDizerirScriptImposesTheOutputFile)
{
    ASSERT_TRUE(WriteTestPDF(root / "template.pdf", 1));
    SetText(kFamilyC.current + kPDFImpositionTemplate, (root / "template.pdf").c_str());
    const fs::path imposed = root / "imposed.pdf";
    ASSERT_TRUE(WriteTestPDF(imposed, 1));
    auto answer = [&](int result, int count, const std::string& entries) {
        return "(" R"({"Result":)" + std::to_string(result) + R"(,"FilesToImpose":{"Count":)" + std::to_string(count) +
               R"(,"FileInfo":[)" + entries + "]}})";
    };
    const std::string good = R"({"Name":"Mail.pdf","ImposedPath":")" + imposed.string() + R"(","ImposedErrorCode":0})";

    // Success: the imposed path replaces the output path.
    ASSERT_TRUE(WriteTestPDF(out / "export.pdf", 2));
    Answer(kScriptingModuleCode, 1201, 0, 0, answer(0, 1, good).c_str());
    OutputFileJob j = Job(out / "export.pdf", out / "Mail.pdf", true);
    EXPECT_EQ(postProcess(j, (out / "Mail.pdf").c_str()), 0);
    EXPECT_EQ(OutputPath(), imposed.string());
    EXPECT_NE(ScriptJournal().find("ZPX PDF Dizerir.jsxbin\t"), std::string::npos) << ScriptJournal();
    auto data = reinterpret_cast<const char* (*)()>(Symbol("busstubs.so", "BusStubsLastImpositionData"));
    ASSERT_NE(data, nullptr);
    WriteFileBytes(root / "sent.json", data());
    std::string sent;
    ASSERT_EQ(RunTool({"python3", "-c",
                       "import json,sys\n"
                       "d=json.load(open(sys.argv[1]))\n"
                       "f=d['FilesToImpose']\n"
                       "print(d['Command'],d['PageSetsPerJob'],d['BaseJobName'],f['Count'],f['FileInfo'][0]['Name'])",
                       (root / "sent.json").string()},
                      &sent, true),
              0)
        << sent;
    EXPECT_EQ(sent, "kPDFImposeFiles All Mail 1 Mail.pdf\n");

    // Answers checked member by member: a "Count" beyond the entries or a
    // path of the wrong type leaves the path as it is.
    struct Case {
        const char* what;
        std::string answer;
        int16 result;
        bool replaced;
    } cases[] = {
        {"Count beyond FileInfo", answer(0, 3, good), 0, false},
        {"Count as a string", "(" R"({"Result":0,"FilesToImpose":{"Count":"1","FileInfo":[)" + good + "]}})", 0, false},
        {"ImposedPath as a number", answer(0, 1, R"({"ImposedPath":5})"), 0, false},
        {"not JSON", "(nothing)", -1, false},
        {"nested a million deep", "(" + std::string(1000000, '[') + ")", -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(WriteTestPDF(out / "export.pdf", 1));
        Answer(kScriptingModuleCode, 1201, 0, 0, c.answer.c_str());
        OutputFileJob k = Job(out / "export.pdf", out / "Mail.pdf", true);
        EXPECT_EQ(postProcess(k, (out / "Mail.pdf").c_str()), c.result == 0 ? 0 : -1);
        EXPECT_EQ(OutputPath() == imposed.string(), c.replaced);
    }

    // A failed imposition: the error line and session error 7; the file is
    // dropped from the delivery.
    ASSERT_TRUE(WriteTestPDF(out / "export.pdf", 1));
    const std::string failed = R"({"Name":"Mail.pdf","ImposedErrorCode":3,"ImposedErrorMessage":"no room"})";
    Answer(kScriptingModuleCode, 1201, 0, 0, answer(3, 1, failed).c_str());
    OutputFileJob k = Job(out / "export.pdf", out / "Mail.pdf", true);
    EXPECT_EQ(postProcess(k, (out / "Mail.pdf").c_str()), -1);
    EXPECT_EQ(OutputPath(), "(dropped)");
    EXPECT_NE(Lines(errors).find("\tno room\r"), std::string::npos);
    int32 counters[3] = {9, 9, 9};
    int32 sessionErrors[10] = {};
    ModuleRequest r(1253);
    for (int k2 = 0; k2 < 3; ++k2)
        r.SetArg(k2, &counters[k2]);
    r.SetArg(3, sessionErrors);
    r.Send(&SendRouted, kCorvaneModuleCode);
    EXPECT_NE(std::find(std::begin(sessionErrors), std::end(sessionErrors), 7), std::end(sessionErrors));
    SetText(kFamilyC.current + kPDFImpositionTemplate, "");
}

}  // namespace
