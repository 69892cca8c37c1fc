// The engine's whole print job of engine/tests/DriverStepsHostTest.cpp (six
// records, two to a page set, the document fonts copied) with the real PDF
// driver in the test driver's place: the document steps end alike (the
// working copy and its fonts in the temporary-files folder, the source open
// again, the copy closed, no error), and the records reach a PDF file. Where
// the real driver differs from the test driver, the test says so.
#include <algorithm>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "common/ModuleBus.h"
#include "drivers/framework/DriverJob.h"
#include "engine/requests/SessionStatus.h"
#include "engine/run/MergeJobState.h"
#include "engine/run/RecordSequence.h"
#include "engine/shell/EngineGlobals.h"
#include "platform/host/Documents.h"
#include "tests/support/DataSourceHost.h"
#include "tests/support/PascalStrings.h"
#include "tests/support/ToolRunner.h"

namespace {

using namespace engine_host_test;

constexpr size_t kSelectedFormat = 22880;
constexpr size_t kCopyDocumentFonts = 9039;
constexpr int32 kPrintToDriver = 1;

class PDFDriverStepsHost : public DataSourceHost {
protected:
    void SetUp() override
    {
        DataSourceHost::SetUp();
        definition = StartWithDefinition(RowsDefinitions(), "Rows", {"slugtags.so", "pdfwriter.so"});
        ASSERT_NE(definition, nullptr);
        ASSERT_EQ(SelectDefinition("Rows"), 0);
        job = &Engine<VXCVMergeJob& (*)()>("_Z11GetMergeJobv")();
        run = &Engine<engineRunState& (*)()>("_Z17GetEngineRunStatev")();
        range = &Engine<recordRangeSettings& (*)()>("_Z22GetRecordRangeSettingsv")();
        prefs = Engine<uint8* (*)()>("_Z11GetAppPrefsv")();
        setModuleDriven = Engine<void (*)(bool)>("_Z18SetModuleDrivenRunb");
        driverJob = reinterpret_cast<OutputJobState& (*)()>(Symbol("pdfwriter.so", "_Z12GetOutputJobv"));
        ASSERT_TRUE(job && run && range && prefs && setModuleDriven && driverJob);
        Tick(500);   // the driver registers
    }
    void TearDown() override
    {
        if (setModuleDriven)
            setModuleDriven(false);
        host::CloseAllDocuments();
        EngineHost::TearDown();
    }

    ddfRec* definition = nullptr;
    VXCVMergeJob* job = nullptr;
    engineRunState* run = nullptr;
    recordRangeSettings* range = nullptr;
    uint8* prefs = nullptr;
    void (*setModuleDriven)(bool) = nullptr;
    OutputJobState& (*driverJob)() = nullptr;
};

}  // namespace

TEST_F(PDFDriverStepsHost, TheEnginesPrintJobRunsWithThePDFDriver)
{
    const fs::path folder = root / "direct";
    const fs::path source = folder / "job.vdoc";
    UIDRef document;
    ASSERT_EQ(host::NewDocument(&document), kSuccess);
    // Difference 4: the test driver prints its page sets from a document
    // without links; the real driver outputs the pages of the engine's
    // record list, which only the linked page sets of a merge session fill
    // (508 makes the session; here, as the engine's test does without it,
    // the session kind is set directly). One frame linked to A.
    Engine<mergeRunState& (*)()>("_Z16GetMergeRunStatev")().sessionKind = kSessionKindMerge;
    auto setFrameLink = Engine<int16 (*)(IDataBase*, UID, const dbLinkRec*)>(
        "_Z18SetFrameLinkRecordP9IDataBasejPK9dbLinkRec");
    ASSERT_TRUE(setFrameLink);
    const UID page = host::PageUID(document, 0);
    const PMRect b = host::PageBounds(document, page);
    const UID frame = host::CreateTextFrame(document, page, PMRect(b.left + 36, b.top + 36, b.left + 300, b.top + 80), u"x");
    dbLinkRec link;
    std::memset(&link, 0, sizeof link);
    test_support::SetP(link.extractionRecord, "A");
    test_support::SetP(link.key, "1");
    ASSERT_EQ(setFrameLink(document.db, frame, &link), 0);
    fs::create_directories(folder);
    ASSERT_EQ(host::SaveDocumentAs(document, IDFile(source.string())), kSuccess);
    WriteFile(folder / "Document fonts" / "Test Sans.otf", "font bytes");
    prefs[kCopyDocumentFonts] = 1;
    const auto& entries = Engine<const std::vector<outputListRec>& (*)()>("_Z20GetSessionOutputListv")();
    const size_t entriesBefore = entries.size();

    const OpenedSource opened =
        OpenSource(definition, false, WriteDataFile("rows.csv", "1,b,c,d\n2,b,c,d\n3,b,c,d\n4,b,c,d\n5,b,c,d\n6,b,c,d\n"));
    ASSERT_EQ(opened.status, 0);
    job->recordDefinition = definition;
    job->database = opened.database;
    run->jobDocument = document;
    job->recordCount = 6;
    job->sequencing = 1;
    range->first = 1;
    range->last = 6;
    range->recordsPerDocument = 2;
    const int32 format = 11007;
    std::memcpy(prefs + kSelectedFormat, &format, sizeof format);
    run->mergeCommand = kPrintToDriver;
    // Difference 2: the driver's default PDF settings (PDF mode 3, the
    // preflight check) want the VDP optimiser and stored preflight results,
    // which this job has not; a script sets them off as it would (1245).
    const int32 pdfMode = 1;
    const uint8 off = 0;
    ModuleRequest options(1245);
    options.SetArg(4, &pdfMode);
    options.SetArg(11, &off);
    ASSERT_EQ(options.Send(
                  [](uint32 code, int32 reserved, ModuleMessage* m) {
                      return RouteModuleMessage(kScriptlinkRoutingCodes, code, reserved, m);
                  },
                  kPDFDriverModuleCode),
              0);
    const std::string logFile = (root / "merge.log").string();
    {
        ModuleRequest setLog(1204);
        setLog.SetArg(0, logFile.c_str());
        setLog.Send([](uint32 code, int32 reserved, ModuleMessage* m) {
            return RouteModuleMessage(kScriptlinkRoutingCodes, code, reserved, m);
        }, kCorvaneModuleCode);
    }
    // Difference 1: the test driver runs its job whatever the engine says;
    // the real driver opens its set-up dialog (a server cancels it) unless
    // the job is driven over the bus, as a session's start makes it.
    setModuleDriven(true);
    job->runState = 1;
    for (int32 tick = 0; tick < 200 && (job->runState != 0 || driverJob().jobState != kDriverStateIdle); ++tick)
        Tick(50);
    EXPECT_EQ(job->runState, 0);
    EXPECT_EQ(driverJob().jobState, kDriverStateIdle);
    EXPECT_EQ(driverJob().stateTrail.back(), kDriverStateIdle);
    std::string trail;
    for (int32 s : driverJob().stateTrail)
        trail += std::to_string(s) + " ";
    for (const AlertRecord& a : AlertLog::Records())
        trail += "\n" + a.text;
    trail += "\n" + ReadFile(logFile);
    EXPECT_EQ(std::count(driverJob().stateTrail.begin(), driverJob().stateTrail.end(), kDriverStateCancelJob), 0)
        << trail;

    const fs::path temp = BaseFolder() / "Vellanix" / "TempFiles";
    EXPECT_TRUE(fs::is_regular_file(temp / "job.vdoc")) << "the working copy";
    EXPECT_EQ(ReadFile(temp / "Document fonts" / "Test Sans.otf"), "font bytes");
    const UIDRef reopened = host::FindDocumentByFile(IDFile(source.string()));
    EXPECT_TRUE(reopened.db && host::IsOpenDocument(reopened)) << "the source is open again";
    EXPECT_EQ(host::OpenDocuments().size(), 1u) << "the working copy is closed";
    EXPECT_EQ(AlertsOf(AlertKind::Error), 0u);

    // Difference 3: the test driver writes one entry per page set to the
    // session's output list (1252) and names them itself; the real driver
    // writes its files into the temporary-files folder (no output folder
    // was given), one file of all three page sets (page-set mode 1), which
    // its post-processing enters in the output list once.
    EXPECT_EQ(entries.size(), entriesBefore + 1);
    std::vector<fs::path> pdfs;
    for (const auto& e : fs::directory_iterator(temp))
        if (e.path().extension() == ".pdf")
            pdfs.push_back(e.path());
    ASSERT_EQ(pdfs.size(), 1u);
    EXPECT_EQ(test_support::RunToolCollecting({"qpdf", "--check", pdfs[0].string()}).exitCode, 0);
    std::smatch m;
    const std::string info = test_support::RunToolCollecting({"pdfinfo", pdfs[0].string()}).out;
    ASSERT_TRUE(std::regex_search(info, m, std::regex("Pages:\\s+(\\d+)")));
    EXPECT_EQ(std::stoi(m[1]), 3) << "one page a page set";
}
