// The PPML driver (ppmlwriter) with the real engine in the real host: jobs
// of three records started over the bus as a script starts them, the job
// files checked by xmllint, unzip and Ghostscript (the EPS objects' boxes).
#include <algorithm>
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
#include "platform/host/Documents.h"
#include "platform/host/HostCommands.h"
#include "platform/sdk/IEPSExportPrefs.h"
#include "platform/sdk/IPDFExportCmdData.h"
#include "platform/sdk/ISession.h"
#include "platform/sdk/IWorkspace.h"
#include "platform/sdk/InterfacePtr.h"
#include "tests/support/DataSourceHost.h"
#include "tests/support/PascalStrings.h"
#include "tests/support/TestPDFs.h"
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
    return run.out + run.err;
}

std::string FileBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

size_t Count(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
        ++n;
    return n;
}

struct JobOptions {
    uint8 zip = 1;
    int32 elementType = 1;
    int32 lineFeed = 2;
};

class ReuseDriverJobHost : public DataSourceHost {
protected:
    // Three records; each page holds a static text frame, a static picture
    // (a PDF page) and a text frame tagged with field A.
    void RunJob(const char* plugIn, uint32 driverCode, const JobOptions& options,
                const std::function<void()>& beforeStart = {})
    {
        const fs::path dataFile = WriteDataFile("rows.csv", "A,B,C,D\nr01,s,c,d\nr02,s,c,d\nr03,s,c,d\n");
        definition = StartWithDefinition(RowsDefinitions(), "Rows", {"slugtags.so", plugIn});
        ASSERT_NE(definition, nullptr);
        ASSERT_EQ(SelectDefinition("Rows"), 0);
        job = &Engine<VXCVMergeJob& (*)()>("_Z11GetMergeJobv")();
        driverJob = reinterpret_cast<OutputJobState& (*)()>(Symbol(plugIn, "_Z12GetOutputJobv"));
        auto settings = reinterpret_cast<DriverSettings& (*)()>(Symbol(plugIn, "_Z17GetDriverSettingsv"));
        ASSERT_TRUE(job && driverJob && settings);
        Tick(500);   // the driver registers
        if (beforeStart)
            beforeStart();

        const bool vps = driverCode == kVPSDriverModuleCode;
        const int32 b = vps ? kFamilyB.current : kFamilyA.current;
        DriverSettings& s = settings();
        // No VDP optimiser is loaded.
        s.SetByte(b + (vps ? 2868 : 2608), 0);
        s.SetByte(b + (vps ? 3138 : kPPMLZip), options.zip);
        // Little-endian int32 cells, as the record keeps them.
        auto setInt = [&s](int32 at, int32 value) {
            for (int k = 0; k < 4; ++k)
                s.SetByte(at + k, uint8(uint32(value) >> (8 * k)));
        };
        setInt(b + (vps ? 1564 : kPPMLElementType), options.elementType);
        setInt(b + (vps ? 2344 : 2084), options.lineFeed);

        ASSERT_EQ(host::NewDocument(&document), kSuccess);
        const UID page = host::PageUID(document, 0);
        const PMRect pb = host::PageBounds(document, page);
        host::CreateTextFrame(document, page, PMRect(pb.left + 36, pb.top + 36, pb.left + 300, pb.top + 80), u"Static");
        picture = root / "logo.pdf";
        ASSERT_TRUE(test_support::WriteTestPDF(picture, {{100, 60}}));
        host::CreateGraphicFrame(document, page, PMRect(pb.left + 36, pb.top + 200, pb.left + 136, pb.top + 260),
                                 picture.string());
        const UID tagged =
            host::CreateTextFrame(document, page, PMRect(pb.left + 36, pb.top + 400, pb.left + 300, pb.top + 440), u"x");
        auto setFrameLink = Engine<int16 (*)(IDataBase*, UID, const dbLinkRec*)>(
            "_Z18SetFrameLinkRecordP9IDataBasejPK9dbLinkRec");
        dbLinkRec link;
        std::memset(&link, 0, sizeof link);
        test_support::SetP(link.extractionRecord, "A");
        test_support::SetP(link.key, "1");
        ASSERT_EQ(setFrameLink(document.db, tagged, &link), 0);
        fs::create_directories(root / "job");
        ASSERT_EQ(host::SaveDocumentAs(document, IDFile((root / "job" / "Mailer.vdoc").string())), kSuccess);

        out = root / "out";
        fs::create_directories(out);
        const std::string folder = out.string() + "/";
        ModuleRequest params(1215);
        params.SetArg(10, folder.c_str());
        ASSERT_EQ(params.Send(&SendAsScripting, driverCode), 0);

        ASSERT_EQ(Send(1209, {dataFile.c_str()}), 0);
        int32 links = -1, perDocument = -1;
        ASSERT_EQ(Send(508, {&document, nullptr, nullptr, nullptr, nullptr, &links, &perDocument}), 0);
        const int32 first = 1, last = 3;
        ASSERT_EQ(Send(1205, {&first, &last}), 0);
        ASSERT_EQ(Send(1210), 0);
        for (int32 k = 0; k < 400 && (job->runState != 0 || driverJob().jobState != kDriverStateIdle); ++k)
            Tick(50);
        EXPECT_EQ(driverJob().jobState, kDriverStateIdle) << Story();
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
        for (int32 st : driverJob().stateTrail)
            text += " " + std::to_string(st);
        for (const AlertRecord& a : AlertLog::Records())
            text += "\nalert: " + a.text;
        for (const auto& e : fs::directory_iterator(out))
            text += "\nfile: " + e.path().filename().string();
        return text;
    }

    std::vector<fs::path> Files(const std::string& extension) const
    {
        std::vector<fs::path> files;
        for (const auto& e : fs::directory_iterator(out))
            if (e.path().extension() == extension)
                files.push_back(e.path());
        std::sort(files.begin(), files.end());
        return files;
    }

    ddfRec* definition = nullptr;
    VXCVMergeJob* job = nullptr;
    OutputJobState& (*driverJob)() = nullptr;
    UIDRef document;
    fs::path out, picture;
};

}  // namespace

// A zipped PPML job of three records: the container lists the job file and
// every object it names; the job file is well-formed; the picture used on
// every record is one REUSABLE_OBJECT referenced from three marks, the rest
// inline; every EPS object has a box; the output time is patched in.
TEST_F(ReuseDriverJobHost, PPMLJobDeclaresRecurringObjectsOnceAndZipsEverything)
{
    RunJob("ppmlwriter.so", kPPMLDriverModuleCode, {});
    const std::vector<fs::path> zips = Files(".zip");
    ASSERT_EQ(zips.size(), 1u) << Story();
    EXPECT_TRUE(Files(".ppml").empty()) << "the container holds the job file";
    const fs::path unpacked = root / "unpacked";
    fs::create_directories(unpacked);
    int status = -1;
    const std::string listing = Tool({"unzip", "-l", zips[0].string()}, &status);
    ASSERT_EQ(status, 0) << listing;
    Tool({"unzip", "-q", "-o", zips[0].string(), "-d", unpacked.string()}, &status);
    ASSERT_EQ(status, 0);
    fs::path jobFile;
    for (const auto& e : fs::directory_iterator(unpacked))
        if (e.path().extension() == ".ppml")
            jobFile = e.path();
    ASSERT_FALSE(jobFile.empty()) << listing;

    const std::string xml = FileBytes(jobFile);
    EXPECT_EQ(Tool({"xmllint", "--noout", "--nonet", jobFile.string()}, &status), "");
    EXPECT_EQ(status, 0);
    EXPECT_EQ(Count(xml, "<DOCUMENT Label=\"Mailer (Document "), 3u) << xml;
    EXPECT_EQ(Count(xml, "<REUSABLE_OBJECT>"), 1u) << xml;
    EXPECT_EQ(Count(xml, "<OCCURRENCE_REF Ref="), 3u) << xml;
    EXPECT_EQ(xml.find("%%" + std::string(53, ' ')), std::string::npos) << "the output time placeholder stays blank";
    EXPECT_NE(xml.find("\r\n"), std::string::npos);

    // Every object the file names is in the container and is a real EPS.
    const std::regex src("Src=\"([^\"]+)\"");
    int objects = 0;
    for (std::sregex_iterator m(xml.begin(), xml.end(), src), end; m != end; ++m, ++objects) {
        const fs::path object = unpacked / (*m)[1].str();
        ASSERT_TRUE(fs::exists(object)) << (*m)[1].str() << "\n" << listing;
        const std::string bbox = Tool({"gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=bbox",
                                       object.string()});
        EXPECT_NE(bbox.find("%%BoundingBox:"), std::string::npos) << object;
    }
    // One reusable picture, and per record an inline group and an inline text.
    EXPECT_GE(objects, 1 + 3);
}

// After a job the user's export preferences read back as they were.
TEST_F(ReuseDriverJobHost, UserExportPreferencesReadBackAfterAJob)
{
    InterfacePtr<IEPSExportPrefs> eps;
    InterfacePtr<IPDFExportPrefs> pdf;
    RunJob("ppmlwriter.so", kPPMLDriverModuleCode, {0, 1, 3}, [&] {
        ISession* session = GetExecutionContextSession();
        InterfacePtr<IWorkspace> ws(session ? session->QueryWorkspace() : nullptr);
        eps = InterfacePtr<IEPSExportPrefs>(ws, IID_IEPSEXPORTPREFS);
        pdf = InterfacePtr<IPDFExportPrefs>(ws, IID_IPDFEXPORTPREFS);
        ASSERT_TRUE(eps && pdf);
        eps->SetSetting(IEPSExportPrefs::kBleedKind, 77);
        eps->SetSetting(IEPSExportPrefs::kPreview, 5);
        eps->SetPageRange(PMString("+9"));
        pdf->SetBleed(1, 2, 3, 4);
    });
    ASSERT_TRUE(eps && pdf);
    const std::vector<fs::path> files = Files(".ppml");
    ASSERT_EQ(files.size(), 1u) << Story();
    // Zip off: the job file stays, LF line ends.
    const std::string xml = FileBytes(files[0]);
    EXPECT_EQ(xml.find('\r'), std::string::npos);
    EXPECT_EQ(eps->GetSetting(IEPSExportPrefs::kBleedKind), 77);
    EXPECT_EQ(eps->GetSetting(IEPSExportPrefs::kPreview), 5);
    EXPECT_EQ(eps->GetPageRange(), PMString("+9"));
    EXPECT_EQ(pdf->GetBleedTop(), 1);
    EXPECT_EQ(pdf->GetBleedOutside(), 4);
}
