// A whole print session driven over the module bus as a script drives it,
// with the test driver standing in for the PDF driver: the data file
// (1209), the session on a tagged catalogue page (508), the merge
// parameters (1205), the PDF start (1246), then the status request with the
// idle-step switch (1206) until the session is over. No idle tick runs after
// the driver registered: each status request runs one engine step, whose
// poll runs one step of the driver's job. Between the requests the test
// reads what the session shows: the job block, the step journal, the folder
// 537 answers, the output list (1251), the document path (1277), and each
// merged page set, saved and read back by python3's json module.
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "common/ModuleBus.h"
#include "engine/run/MergeJobState.h"
#include "engine/shell/EngineGlobals.h"
#include "engine/shell/VXCVIDs.h"
#include "engine/tags/DataTagManager.h"
#include "engine/tags/LinkRecords.h"
#include "platform/host/Documents.h"
#include "platform/sdk/ISession.h"
#include "platform/sdk/ITextModel.h"
#include "tests/plugins/TestDriver.h"
#include "tests/support/DataSourceHost.h"
#include "tests/support/PascalStrings.h"
#include "tests/support/ScriptRequests.h"
#include "tests/support/ToolRunner.h"

namespace {

using namespace engine_host_test;
using test_support::SetP;

constexpr int32 kUntouched = 0x5A5A;
const fs::path kSampleFolder = fs::path(VDP_SOURCE_DIR) / "samples" / "merge";

using SetFrameLinkFn = int16 (*)(IDataBase*, UID, const dbLinkRec*);
using EncodeFn = int16 (*)(const dbLinkRec*, Ptr*, int16);

using test_support::SendAsScripting;

template <class T>
T At(const uint8* area, size_t offset)
{
    T value;
    std::memcpy(&value, area + offset, sizeof value);
    return value;
}

// The texts of a saved document's stories, one a line in the order they
// were made, read by python3's json module from the file alone.
constexpr const char* kFrameTexts = R"(import json,sys
doc=json.load(open(sys.argv[1],encoding='utf-8'))
for o in sorted(doc['objects'],key=lambda o:o['uid']):
    for i in o['interfaces']:
        if 'textModel' in i: print(i['textModel']['text'])
)";

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

class PrintSessionHost : public DataSourceHost {
protected:
    void SetUp() override
    {
        DataSourceHost::SetUp();
        folder = root / "catalog job";
        std::string rows = "Id,Name,City,Note,Price,Picture,Sheet\n";
        for (int32 k = 1; k <= 12; ++k) {
            const std::string n = std::to_string(k);
            rows += std::to_string(100 + k) + ",Name " + n + ",City " + n + ",Note " + n + ",1.00,,\n";
        }
        WriteFile(folder / "rows.csv", rows);
        definition = StartWithDefinition(ReadFile(kSampleFolder / "catalog-definitions.txt"), "Catalog",
                                         {"slugtags.so", "busstubs.so", "testdriver.so"});
        ASSERT_NE(definition, nullptr);
        ASSERT_EQ(SelectDefinition("Catalog"), 0);
        setSteps = reinterpret_cast<TestDriverSetStepsFn>(Symbol("testdriver.so", "TestDriverSetSteps"));
        driverLog = reinterpret_cast<TestDriverGetLogFn>(Symbol("testdriver.so", "TestDriverGetLog"));
        journal = reinterpret_cast<TestDriverJournalFn>(Symbol("testdriver.so", "TestDriverJournal"));
        job = &Engine<VXCVMergeJob& (*)()>("_Z11GetMergeJobv")();
        auto setFrameLink = Engine<SetFrameLinkFn>("_Z18SetFrameLinkRecordP9IDataBasejPK9dbLinkRec");
        encode = Engine<EncodeFn>("_Z16EncodeLinkRecordPK9dbLinkRecPPcs");
        ASSERT_TRUE(setSteps && driverLog && journal && job && setFrameLink && encode);

        // One catalogue page for two records: each record's name in a
        // linked frame, the first record's city in a tagged run.
        ASSERT_EQ(host::NewDocument(&document), kSuccess);
        const UID page = host::PageUID(document, 0);
        for (int32 key = 1; key <= 2; ++key) {
            const UID frame =
                host::CreateTextFrame(document, page, PMRect(36, 36 + 40 * key, 300, 70 + 40 * key), u"Product");
            const dbLinkRec link = Link("Name", key);
            ASSERT_EQ(setFrameLink(document.db, frame, &link), 0);
        }
        const UID running = host::CreateTextFrame(document, page, PMRect(36, 200, 400, 240), u"From CITY.");
        TagRun(running, u"CITY", Link("City", 1));
        source = folder / "catalog job.vdoc";
        ASSERT_EQ(host::SaveDocumentAs(document, IDFile(source.string())), kSuccess);
        Tick(500);   // the test driver registers for PDF
        AlertLog::Clear();
    }
    void TearDown() override
    {
        if (job) {
            job->runState = 0;
            job->sessionState = 0;
            job->displayFlag = 0;
        }
        if (setSteps)
            setSteps(nullptr);
        host::CloseAllDocuments();
        DataSourceHost::TearDown();
    }

    static dbLinkRec Link(const char* extraction, int32 key)
    {
        dbLinkRec link;
        std::memset(&link, 0, sizeof link);
        SetP(link.extractionRecord, extraction);
        SetP(link.key, std::to_string(key).c_str());
        return link;
    }
    void TagRun(UID frame, const std::u16string& word, const dbLinkRec& link)
    {
        const UID story = host::StoryOfFrame(UIDRef(document.db, frame));
        const int32 at = int32(host::StoryText(UIDRef(document.db, story)).find(word));
        ASSERT_GE(at, 0);
        Ptr blob = nullptr;
        ASSERT_EQ(encode(&link, &blob, 0), 0);
        tagDataRec info;
        info[0] = PMString("Corvane");
        info[1] = PMString("Highlight");
        info[2] = PMString("Green");
        info[3] = PMString("Spare");
        InterfacePtr<IVXCVDataTagManager> manager(static_cast<IVXCVDataTagManager*>(
            GetExecutionContextSession()->QueryInterface(IID_IVXCVDATATAGMANAGER)));
        ASSERT_TRUE(manager);
        InterfacePtr<ITextModel> model(document.db, story, IID_ITEXTMODEL);
        ASSERT_EQ(manager->ApplyDataTag(model, info, blob, at, int32(word.size())), 0);
    }

    // One request as a script sends it; R+0 (kUntouched when left as sent).
    int32 Send(int32 code, std::vector<const void*> args = {})
    {
        ModuleRequest request(code);
        request.Reply().result = kUntouched;
        for (size_t k = 0; k < args.size(); ++k)
            request.SetArg(int32(k), args[k]);
        EXPECT_EQ(request.Send(&SendAsScripting, kCorvaneModuleCode), 0);
        EXPECT_EQ(request.Status(), 0);
        return request.Reply().result;
    }
    // 1206 with the idle-step switch on; the session state it reads.
    int32 Status()
    {
        const uint8 on = 1;
        int32 state = -1;
        EXPECT_EQ(Send(1206, {nullptr, &on, &state}), 0);
        return state;
    }
    // The entries of the output list, by their first text.
    std::vector<std::string> OutputList()
    {
        std::vector<std::string> names;
        for (uint32 index = 0;; ++index) {
            Str255 name, format, kind, sixth;
            char* folderText = nullptr;
            char* fileText = nullptr;
            if (Send(1251, {&index, name, format, kind, &folderText, &fileText, sixth}) != 0)
                break;
            names.push_back(test_support::Text(name));
            DisposePtr(folderText);
            DisposePtr(fileText);
        }
        return names;
    }
    fs::path TempFolder()
    {
        char* path = nullptr;
        EXPECT_EQ(Send(537, {&path}), 0);
        if (!path)
            return {};
        const fs::path folder(path);
        DisposePtr(path);
        return folder;
    }

    fs::path folder, source;
    UIDRef document;
    ddfRec* definition = nullptr;
    EncodeFn encode = nullptr;
    TestDriverSetStepsFn setSteps = nullptr;
    TestDriverGetLogFn driverLog = nullptr;
    TestDriverJournalFn journal = nullptr;
    VXCVMergeJob* job = nullptr;
};

}  // namespace

TEST_F(PrintSessionHost, APrintSessionRunsEveryStepOfThePDFJobOverTheBus)
{
    const TestDriverSteps steps{1, 0, 0};
    setSteps(&steps);
    int32 count = -1;
    ASSERT_EQ(Send(1209, {(folder / "rows.csv").c_str(), &count}), 0);
    int32 links = -1, perDocument = -1;
    ASSERT_EQ(Send(508, {&document, nullptr, nullptr, nullptr, nullptr, &links, &perDocument}), 0);
    EXPECT_EQ(links, 3);
    EXPECT_EQ(perDocument, 2);
    PMString path;
    EXPECT_EQ(Send(1277, {&path}), 0);
    EXPECT_EQ(path.GetUTF8String(), source.string());
    const int32 first = 1, last = 10, two = 2, byRecord = 0;
    ASSERT_EQ(Send(1205, {&first, &last, nullptr, &two, &byRecord}), 0);
    ASSERT_EQ(Send(1246), 0);

    std::vector<int32> states;
    std::vector<std::string> setsSaved;
    size_t outputEntries = 0;
    bool restartTried = false;
    for (int32 k = 0; k < 200; ++k) {
        const int32 state = Status();
        states.push_back(state);
        if (state == 0)
            break;
        // A second start while the job runs.
        if (!restartTried && driverLog()->starts == 1) {
            restartTried = true;
            EXPECT_EQ(Send(1246), -6022);
            EXPECT_EQ(job->sessionState, 2);
        }
        // Each page set as the driver leaves it for its export.
        const std::vector<std::string> entries = OutputList();
        if (entries.size() > outputEntries) {
            outputEntries = entries.size();
            ASSERT_TRUE(host::IsOpenDocument(job->outputDocument));
            const fs::path copy = root / ("set " + std::to_string(outputEntries) + ".vdoc");
            ASSERT_EQ(host::SaveACopy(job->outputDocument, IDFile(copy.string())), kSuccess);
            setsSaved.push_back(copy.string());
            PMString path;
            EXPECT_EQ(Send(1277, {&path}), 0);
            EXPECT_EQ(path.GetUTF8String(), source.string()) << "the source, while the driver works on its copy";
        }
    }
    ASSERT_FALSE(states.empty());
    EXPECT_EQ(states.back(), 0);
    for (size_t k = 0; k + 1 < states.size(); ++k)
        EXPECT_EQ(states[k], 2) << "status request " << k;
    EXPECT_TRUE(restartTried);
    EXPECT_EQ(Status(), 0);

    // The job block.
    ASSERT_EQ(driverLog()->starts, 1);
    const uint8* block = driverLog()->jobBlock;
    EXPECT_EQ(At<int32>(block, 112), 1) << "current record";
    EXPECT_EQ(At<int32>(block, 116), 11) << "end of the run";
    EXPECT_EQ(At<int32>(block, 140), 5) << "passes";
    EXPECT_EQ(driverLog()->polls, int32(states.size())) << "one poll per status request until the driver stopped";

    const std::string text = journal();
    EXPECT_NE(text.find("job done"), std::string::npos) << text;
    std::vector<std::string> events;
    for (const std::string& line : Lines(text))
        if (line.rfind("402 ", 0) == 0)
            events.push_back(line);
    // Each document step, in the order of a PDF job, with its one answer.
    const std::vector<std::string> expected = {"402 WzkF 0 570 0", "402 WzkF 0 533 0", "402 WzkF 0 530 0",
                                               "402 WzkF 0 532 0", "402 WzkF 0 531 0", "402 WzkF 0 530 0",
                                               "402 WzkF 0 532 0", "402 WzkF 0 531 0", "402 WzkF 0 532 0",
                                               "402 WzkF 0 534 0"};
    EXPECT_EQ(events, expected) << text;

    const fs::path temp = TempFolder();
    EXPECT_EQ(temp, BaseFolder() / "Vellanix" / "TempFiles");
    EXPECT_TRUE(fs::is_regular_file(temp / "catalog job.vdoc")) << "the working copy";
    EXPECT_EQ(OutputList(), (std::vector<std::string>{"TestJob_1.pdf", "TestJob_2.pdf", "TestJob_3.pdf",
                                                      "TestJob_4.pdf", "TestJob_5.pdf"}));
    const UIDRef reopened = host::FindDocumentByFile(IDFile(source.string()));
    EXPECT_TRUE(reopened.db && host::IsOpenDocument(reopened)) << "534 reopened the source from its own file";
    EXPECT_EQ(Send(1277, {&path}), -6022) << "the run is over: no job document, no output document";
    EXPECT_EQ(AlertsOf(AlertKind::Error), 0u);

    ASSERT_EQ(setsSaved.size(), 5u);
    ASSERT_TRUE(test_support::HaveTool("python3"));
    for (size_t k = 0; k < setsSaved.size(); ++k) {
        SCOPED_TRACE(setsSaved[k]);
        std::string out;
        EXPECT_EQ(test_support::RunTool({"python3", "-c", kFrameTexts, setsSaved[k]}, &out), 0);
        const std::string n1 = std::to_string(2 * k + 1), n2 = std::to_string(2 * k + 2);
        EXPECT_EQ(out, "Name " + n1 + "\nName " + n2 + "\nFrom City " + n1 + ".\n");
    }
}
