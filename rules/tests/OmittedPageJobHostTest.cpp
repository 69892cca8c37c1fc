// A page rule through a whole merge job: the real engine, the real rules
// plug-in and the real PDF driver in the host, the job started by the
// engine's session requests as a script starts it. The template page's rules
// tag names a set whose rule omits the page for one record; the merged PDF
// (pdfinfo, pdftotext, qpdf) lacks that record's page and keeps the others.
#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "common/ModuleBus.h"
#include "drivers/framework/DriverJob.h"
#include "engine/run/MergeJobState.h"
#include "engine/shell/AppPrefs.h"
#include "platform/host/Documents.h"
#include "rules/tests/RulebookHost.h"
#include "tests/support/DataSourceHost.h"
#include "tests/support/PascalStrings.h"
#include "tests/support/ScriptRequests.h"
#include "tests/support/ToolRunner.h"

namespace {

using namespace engine_host_test;

// Returns what the tool printed. The exit code is handed over only when asked for; the other calls
// judge by the output.
std::string Tool(const std::vector<std::string>& argv, int* status = nullptr)
{
    const auto run = test_support::RunToolCollecting(argv, test_support::ToolErrors::Collect);
    if (status)
        *status = run.exitCode;
    return run.out;
}

// Drives the job through script requests and the host's ticks, with no direct call to start it.
// The plug-ins' job states are read only to see when the run has ended.
class OmittedPageJobHost : public DataSourceHost {
protected:
    void TearDown() override
    {
        // Documents are closed first, while the fixture beneath still stands.
        host::CloseAllDocuments();
        DataSourceHost::TearDown();
    }

    // Arguments go by address in their request order, so the values must outlive the call; null
    // fills the place of one that is not given.
    int32 Send(int32 code, const std::vector<const void*>& args = {})
    {
        return test_support::SendScriptRequest(kCorvaneModuleCode, code, args);
    }
};

}  // namespace

// Three records and one template page would give three PDF pages; the page's rule drops the second
// record's, which leaves two.
TEST_F(OmittedPageJobHost, APageRuleLeavesItsRecordsPageOutOfTheMergedPDF)
{
    const fs::path dataFile = WriteDataFile("rows.csv", "A,B,C,D\nr01,s,c,d\nr02,s,c,d\nr03,s,c,d\n");
    ddfRec* definition = StartWithDefinition(RowsDefinitions(), "Rows", {"slugtags.so", "pdfwriter.so", "rulebook.so"});
    ASSERT_NE(definition, nullptr);
    ASSERT_EQ(SelectDefinition("Rows"), 0);
    Engine<appPrefsRec& (*)()>("_Z11GetAppPrefsv")().SetByte(kPrefsEvaluateRules, 1);
    VXCVMergeJob* job = &Engine<VXCVMergeJob& (*)()>("_Z11GetMergeJobv")();
    // Kept as a function and not a reference: the wait loop asks the driver for its job state anew
    // each round.
    auto driverJob = reinterpret_cast<OutputJobState& (*)()>(Symbol("pdfwriter.so", "_Z12GetOutputJobv"));
    ASSERT_TRUE(job && driverJob);
    Tick(600);   // the driver registers; the rules plug-in's first step takes the definition's library

    // The library of the definition: set "Omit" leaves the page out for r02.
    rules_test::Cond second;
    second.source = 1;
    second.field = "A";
    second.values = {"r02"};
    // Only r02 meets the first rule; r01 and r03 go on to the second, which has no conditions.
    const std::string stream = rules_test::LibraryStream(
        "Rows", {rules_test::Set{"Omit", {rules_test::Rule{{second}, {{20, ""}}}, rules_test::Rule{{}, {{1, ""}}}}}});
    ASSERT_EQ(rules_test::LoadRuleLibrary(stream), 0);

    UIDRef document;
    ASSERT_EQ(host::NewDocument(&document), kSuccess);
    const UID page = host::PageUID(document, 0);
    const PMRect b = host::PageBounds(document, page);
    const UID frame = host::CreateTextFrame(document, page, PMRect(b.left + 36, b.top + 36, b.left + 300, b.top + 80), u"x");
    auto setFrameLink =
        Engine<int16 (*)(IDataBase*, UID, const dbLinkRec*)>("_Z18SetFrameLinkRecordP9IDataBasejPK9dbLinkRec");
    ASSERT_TRUE(setFrameLink);
    // Links the frame to column A, so each merged page carries its own record's r01 to r03. The
    // text search at the end relies on this to tell which page is missing.
    dbLinkRec link;
    std::memset(&link, 0, sizeof link);
    test_support::SetP(link.extractionRecord, "A");
    test_support::SetP(link.key, "1");
    ASSERT_EQ(setFrameLink(document.db, frame, &link), 0);
    // Same record layout as in the engine's tag test: version 2, then at byte 5 the length 4
    // followed by "Omit".
    std::string tag(588, '\0');
    const int32 two = 2;
    std::memcpy(tag.data(), &two, 4);
    tag[5] = 4;
    std::memcpy(tag.data() + 6, "Omit", 4);
    rules_test::Record tagging;
    // No item is named, unlike for a frame: the page tag request gets the document and the 1 at
    // offset 32.
    tagging.Put<IDataBase*>(88, document.db);
    tagging.Put<int32>(32, 1);
    tagging.Put<void*>(128, tag.data());
    ASSERT_EQ(rules_test::SendRulesRequest(2004, &tagging), 0);
    fs::create_directories(root / "job");
    // Saved after linking and tagging, so the file on disk holds both.
    ASSERT_EQ(host::SaveDocumentAs(document, IDFile((root / "job" / "job.vdoc").string())), kSuccess);

    const fs::path out = root / "out";
    fs::create_directories(out);
    const std::string folder = out.string() + "/";
    // These stay in scope until the request is sent, because SetArg is given their addresses.
    const int32 allInOne = 0, mode = 1;
    const uint8 off = 0;
    ModuleRequest params(1245);
    params.SetArg(1, &allInOne);
    params.SetArg(3, &off);
    params.SetArg(4, &mode);
    params.SetArg(8, folder.c_str());
    params.SetArg(9, &off);
    params.SetArg(11, &off);
    ASSERT_EQ(params.Send(&test_support::SendAsScripting, kPDFDriverModuleCode), 0);
    const fs::path log = root / "merge.log";
    ASSERT_EQ(Send(1204, {log.c_str()}), 0);
    ASSERT_EQ(Send(1209, {dataFile.c_str()}), 0);
    int32 links = -1, perDocument = -1;
    ASSERT_EQ(Send(508, {&document, nullptr, nullptr, nullptr, nullptr, &links, &perDocument}), 0);
    const int32 first = 1, last = 3;
    // The range takes in all three records, so r02 can be absent only through the rule and not
    // because it was never asked for.
    ASSERT_EQ(Send(1205, {&first, &last}), 0);
    ASSERT_EQ(Send(1246), 0);
    // The start request returns before the merge is finished, and the work goes on in the ticks.
    // The engine and the driver must both be at rest before the file is read; after 400 rounds the
    // wait gives up, and the check below reports an engine still running.
    for (int32 k = 0; k < 400 && (job->runState != 0 || driverJob().jobState != kDriverStateIdle); ++k)
        Tick(50);
    ASSERT_EQ(job->runState, 0);

    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(out))
        if (e.path().extension() == ".pdf")
            files.push_back(e.path());
    // One file for the whole run; fatal because the checks below open the first entry.
    ASSERT_EQ(files.size(), 1u);
    std::smatch m;
    // Held in a named string because the match results point into it.
    const std::string info = Tool({"pdfinfo", files[0].string()});
    ASSERT_TRUE(std::regex_search(info, m, std::regex("Pages:\\s+(\\d+)"))) << info;
    EXPECT_EQ(std::stoi(m[1]), 2);
    std::string text = Tool({"pdftotext", files[0].string(), "-"});
    EXPECT_NE(text.find("r01"), std::string::npos) << text;
    EXPECT_EQ(text.find("r02"), std::string::npos) << text;
    EXPECT_NE(text.find("r03"), std::string::npos) << text;
    // Starts at -1 so that a status that was never filled in cannot pass for success.
    int status = -1;
    Tool({"qpdf", "--check", files[0].string()}, &status);
    EXPECT_EQ(status, 0);
}
