// The document steps of a driver's job in the host: a whole print job driven
// by the test driver in the order a PDF job takes, with the host's
// after-signals inside the steps and on the next idle tick; then each step
// on its own (the source saved and remembered, the working copy in the
// folder that 537 answers, the output document closed twice, the source
// reopened), the document fonts copied for the driver, the folder asset files
// are looked up beside while a job runs, and the host preference a run sets
// for its length.
#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "common/ModuleBus.h"
#include "engine/requests/SessionStatus.h"
#include "engine/run/MergeJobState.h"
#include "engine/run/RecordSequence.h"
#include "engine/shell/EngineGlobals.h"
#include "platform/host/Documents.h"
#include "platform/sdk/IDataBase.h"
#include "platform/sdk/IPDFPlacePrefs.h"
#include "platform/sdk/ISession.h"
#include "platform/sdk/IWorkspace.h"
#include "platform/sdk/InterfacePtr.h"
#include "tests/plugins/TestDriver.h"
#include "tests/support/DataSourceHost.h"

namespace {

using namespace engine_host_test;

constexpr size_t kSelectedFormat = 22880;
constexpr size_t kCopyDocumentFonts = 9039;
constexpr size_t kOutputFormatIndex = 19888;
constexpr size_t kOutputFormatOption = 19892;
constexpr int32 kPrintToDriver = 1;

int32 SendToEngine(uint32 code, int32 reserved, ModuleMessage* message)
{
    return RouteModuleMessage(kDriverRoutingCodes, code, reserved, message);
}

// One step of the journal: what was sent, what R+0 said, and the job events
// that came inside the request and before the next step.
struct JournalStep {
    int32 code = 0;
    int32 result = 0;
    std::vector<std::string> eventsInside, eventsAfter;
};

std::vector<JournalStep> StepsOf(const std::string& journal)
{
    std::vector<JournalStep> steps;
    bool inside = false;
    std::istringstream lines(journal);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("> ", 0) == 0) {
            steps.push_back({});
            steps.back().code = std::stoi(line.substr(2));
            inside = true;
        } else if (line.rfind("< ", 0) == 0 && !steps.empty()) {
            steps.back().result = std::stoi(line.substr(line.rfind(' ') + 1));
            inside = false;
        } else if (line.rfind("402 ", 0) == 0 && !steps.empty()) {
            (inside ? steps.back().eventsInside : steps.back().eventsAfter).push_back(line);
        }
    }
    return steps;
}

InterfacePtr<IPDFPlacePrefs> PlacePrefs()
{
    InterfacePtr<IWorkspace> workspace(GetExecutionContextSession()->QueryWorkspace());
    return InterfacePtr<IPDFPlacePrefs>(workspace.get(), IID_IPDFPLACEPREFS);
}

class DriverStepsHost : public DataSourceHost {
protected:
    void SetUp() override
    {
        DataSourceHost::SetUp();
        // The record batches of a job merge with the definition in use.
        definition = StartWithDefinition(RowsDefinitions(), "Rows", {"slugtags.so", "testdriver.so"});
        ASSERT_NE(definition, nullptr);
        ASSERT_EQ(SelectDefinition("Rows"), 0);
        setSteps = reinterpret_cast<TestDriverSetStepsFn>(Symbol("testdriver.so", "TestDriverSetSteps"));
        reset = reinterpret_cast<TestDriverResetFn>(Symbol("testdriver.so", "TestDriverReset"));
        log = reinterpret_cast<TestDriverGetLogFn>(Symbol("testdriver.so", "TestDriverGetLog"));
        journal = reinterpret_cast<TestDriverJournalFn>(Symbol("testdriver.so", "TestDriverJournal"));
        ASSERT_TRUE(setSteps && reset && log && journal) << "testdriver.so is needed";
        job = &Engine<VXCVMergeJob& (*)()>("_Z11GetMergeJobv")();
        run = &Engine<engineRunState& (*)()>("_Z17GetEngineRunStatev")();
        range = &Engine<recordRangeSettings& (*)()>("_Z22GetRecordRangeSettingsv")();
        prefs = Engine<uint8* (*)()>("_Z11GetAppPrefsv")();
        setModuleDriven = Engine<void (*)(bool)>("_Z18SetModuleDrivenRunb");
        ASSERT_TRUE(job && run && range && prefs && setModuleDriven);
        Tick(500);   // the test driver registers
        reset();
    }

    void TearDown() override
    {
        host::SetAfterSignalsDeferred(false);
        if (setModuleDriven)
            setModuleDriven(false);
        EngineHost::TearDown();
    }

    // A saved document of one page at path.
    UIDRef SavedDocument(const fs::path& path)
    {
        UIDRef document;
        EXPECT_EQ(host::NewDocument(&document), kSuccess);
        fs::create_directories(path.parent_path());
        EXPECT_EQ(host::SaveDocumentAs(document, IDFile(path.string())), kSuccess);
        return document;
    }

    // A step request as the PDF driver sends it; answers R+0.
    int32 SendStep(int32 code, ModuleParams* params)
    {
        ModuleRequest request(code);
        request.SetSenderCode(kPDFDriverModuleCode);
        if (params)
            request.Params() = *params;
        else
            request.WithoutParams();
        EXPECT_EQ(request.Send(&SendToEngine, kCorvaneModuleCode), 0);
        EXPECT_EQ(request.Status(), 0);
        return request.Reply().result;
    }
    int32 SendStep(int32 code, const void* p0, uint8 b0 = 0)
    {
        ModuleParams params{};
        params.SetArg(0, p0);
        params.Set<uint8>(0, b0);
        return SendStep(code, &params);
    }

    // The folder 537 answers.
    fs::path TempFolder()
    {
        char* path = nullptr;
        EXPECT_EQ(SendStep(537, &path), 0);
        if (!path)
            return {};
        EXPECT_EQ(size_t(GetPtrSize(path)), std::strlen(path) + 1);
        const fs::path folder(path);
        DisposePtr(path);
        return folder;
    }

    // The one job event a lone step got, as "result step extra".
    std::string OnlyEvent() const
    {
        const TestDriverLog* l = log();
        if (l->events != 1)
            return "events: " + std::to_string(l->events);
        return std::to_string(l->eventResult) + " " + std::to_string(l->eventStep) + " " +
               std::to_string(l->eventExtra);
    }

    TestDriverSetStepsFn setSteps = nullptr;
    TestDriverResetFn reset = nullptr;
    TestDriverGetLogFn log = nullptr;
    TestDriverJournalFn journal = nullptr;
    VXCVMergeJob* job = nullptr;
    engineRunState* run = nullptr;
    recordRangeSettings* range = nullptr;
    uint8* prefs = nullptr;
    void (*setModuleDriven)(bool) = nullptr;
    ddfRec* definition = nullptr;
};

}  // namespace

// The test driver runs a PDF job's steps against the engine: each document
// step is answered by exactly one job event with 0, inside its request when
// the host tells its after-signals at once, and after it, on the next tick,
// when they are deferred; the job ends with the working copy in the
// temporary-files folder, the document fonts beside it, one output-list
// entry per page set and the source document open again.
TEST_F(DriverStepsHost, APrintJobsDocumentStepsAreEachAnsweredOnce)
{
    const std::vector<int32> order = {570, 533, 530, 532, 531, 573, 530, 532, 531, 576, 504, 1252,
                                      576, 504, 1252, 576, 504, 1252, 532, 534};
    for (const bool deferred : {false, true}) {
        SCOPED_TRACE(deferred ? "after-signals on the next tick" : "after-signals inside the call");
        host::CloseAllDocuments();
        AlertLog::Clear();
        reset();
        const fs::path folder = root / (deferred ? "deferred" : "direct");
        const fs::path source = folder / "job.vdoc";
        const UIDRef document = SavedDocument(source);
        WriteFile(folder / "Document fonts" / "Test Sans.otf", "font bytes");
        WriteFile(folder / "Document fonts" / "Bold" / "Test Sans Bold.otf", "bold font bytes");
        prefs[kCopyDocumentFonts] = 1;
        const size_t entriesBefore = Engine<const std::vector<outputListRec>& (*)()>("_Z20GetSessionOutputListv")().size();

        // Six records, two to a page set: three page sets.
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
        const TestDriverSteps steps{1, 1, 0};
        setSteps(&steps);
        host::SetAfterSignalsDeferred(deferred);
        const int32 format = 11007;
        std::memcpy(prefs + kSelectedFormat, &format, sizeof format);
        run->mergeCommand = kPrintToDriver;
        job->runState = 1;
        for (int32 tick = 0; tick < 100 && job->runState != 0; ++tick)
            Tick(500);
        host::SetAfterSignalsDeferred(false);
        EXPECT_EQ(job->runState, 0);

        const std::string text = journal();
        EXPECT_NE(text.find("job done"), std::string::npos) << text;
        const std::vector<JournalStep> sent = StepsOf(text);
        std::vector<int32> codes;
        for (const JournalStep& s : sent)
            codes.push_back(s.code);
        EXPECT_EQ(codes, order) << text;
        for (const JournalStep& s : sent) {
            SCOPED_TRACE(s.code);
            EXPECT_EQ(s.result, 0);
            const bool documentStep = s.code >= 530 && s.code <= 534;
            if (s.code == 570 || documentStep) {
                const std::string answer = "402 WzkF 0 " + std::to_string(s.code) + " 0";
                // The resource check has no host operation to wait for.
                const bool later = deferred && s.code != 570;
                EXPECT_EQ(s.eventsInside, later ? std::vector<std::string>{} : std::vector<std::string>{answer});
                EXPECT_EQ(s.eventsAfter, later ? std::vector<std::string>{answer} : std::vector<std::string>{});
            } else {
                EXPECT_TRUE(s.eventsInside.empty() && s.eventsAfter.empty()) << "not a step that waits";
            }
        }

        const fs::path temp = TempFolder();
        EXPECT_EQ(temp, BaseFolder() / "Vellanix" / "TempFiles");
        EXPECT_TRUE(fs::is_regular_file(temp / "job.vdoc")) << "the working copy";
        EXPECT_EQ(ReadFile(temp / "Document fonts" / "Test Sans.otf"), "font bytes");
        EXPECT_EQ(ReadFile(temp / "Document fonts" / "Bold" / "Test Sans Bold.otf"), "bold font bytes");
        EXPECT_EQ(job->jobDocumentFile.GetPath(), source.string());
        const UIDRef reopened = host::FindDocumentByFile(IDFile(source.string()));
        EXPECT_TRUE(reopened.db && host::IsOpenDocument(reopened)) << "the source is open again";
        EXPECT_EQ(host::OpenDocuments().size(), 1u) << "the working copy is closed";
        const auto& entries = Engine<const std::vector<outputListRec>& (*)()>("_Z20GetSessionOutputListv")();
        ASSERT_EQ(entries.size(), entriesBefore + 3);
        EXPECT_EQ(entries.back().texts[0].GetUTF8String(), "TestJob_3.pdf");
        EXPECT_EQ(AlertsOf(AlertKind::Error), 0u);
        fs::remove_all(temp);
    }
}

// A step that fails answers its driver once with -1, and its error is shown
// once; the test driver then closes and reopens what the job changed.
TEST_F(DriverStepsHost, AJobWhoseWorkingCopyCannotBeSavedIsCancelled)
{
    UIDRef untitled;
    ASSERT_EQ(host::NewDocument(&untitled), kSuccess);
    ASSERT_EQ(host::SetDocumentSecondFile(untitled, IDFile()), kSuccess);
    run->jobDocument = untitled;
    job->recordCount = 2;
    job->sequencing = 1;
    range->first = 1;
    range->last = 2;
    range->recordsPerDocument = 2;
    const TestDriverSteps steps{1, 0, 0};
    setSteps(&steps);
    const int32 format = 11007;
    std::memcpy(prefs + kSelectedFormat, &format, sizeof format);
    run->mergeCommand = kPrintToDriver;
    job->runState = 1;
    for (int32 tick = 0; tick < 50 && job->runState != 0; ++tick)
        Tick(500);
    EXPECT_EQ(job->runState, 0);
    const std::string text = journal();
    EXPECT_NE(text.find("job cancelled at 530"), std::string::npos) << text;
    const std::vector<JournalStep> sent = StepsOf(text);
    ASSERT_EQ(sent.size(), 3u) << text;
    EXPECT_EQ(sent[1].code, 533);
    EXPECT_EQ(sent[1].eventsInside, std::vector<std::string>{"402 WzkF 0 533 0"}) << "it cannot be saved: go on";
    EXPECT_EQ(sent[2].code, 530);
    EXPECT_EQ(sent[2].eventsInside, std::vector<std::string>{"402 WzkF -1 530 0"});
    // 533 found no file to remember, 530 none to copy.
    ASSERT_EQ(AlertsOf(AlertKind::Error), 2u);
    EXPECT_TRUE(host::IsOpenDocument(untitled));
}

// Each document step on its own, by what it finds.
TEST_F(DriverStepsHost, EachDocumentStepByWhatItFinds)
{
    const fs::path remembered = root / "earlier" / "remembered.vdoc";
    struct Case {
        const char* what;
        int32 code;
        const char* document;   // "saved", "untitled", "untitled without second file", "opened", "none"
        bool moduleDriven;
        const char* event;      // the one job event: result step extra
        size_t errorAlerts;
        const char* rememberedAfter;   // jobDocumentFile afterwards: "own", "second", "kept"
    } cases[] = {
        {"533 saves the source and remembers its file", 533, "saved", false, "0 533 0", 0, "own"},
        {"533 on a document its handler cannot save: answered 0, nothing to remember", 533, "untitled", false,
         "0 533 0", 1, "kept"},
        {"533 without a document", 533, "none", false, "-1 533 0", 1, "kept"},
        {"533 in a session's run saves an untitled document as its second file", 533, "untitled", true, "0 533 0",
         0, "second"},
        {"... and a document opened from a file as that file", 533, "opened", true, "0 533 0", 0, "own"},
        {"... and a new document saved under a name as that name", 533, "saved", true, "0 533 0", 0, "own"},
        {"... and fails without either", 533, "untitled without second file", true, "-1 533 0", 0, "kept"},
        {"530 saves a saved document's working copy", 530, "saved", false, "0 530 0", 0, "kept"},
        {"530 saves an untitled document's working copy under its second file's name", 530, "untitled", false,
         "0 530 0", 0, "kept"},
        {"530 on an untitled document without a second file", 530, "untitled without second file", false,
         "-1 530 0", 1, "kept"},
        {"530 without a document", 530, "none", false, "-1 530 0", 1, "kept"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        host::CloseAllDocuments();
        AlertLog::Clear();
        reset();
        setModuleDriven(c.moduleDriven);
        run->sessionRunActive = c.moduleDriven;
        job->jobDocumentFile = IDFile(remembered.string());
        job->outputDocument = UIDRef();
        job->outputDocumentSaved = 0;
        const std::string kind = c.document;
        const fs::path own = root / "jobs" / "job.vdoc";
        UIDRef document;
        if (kind == "saved" || kind == "opened") {
            document = SavedDocument(own);
            if (kind == "opened") {
                ASSERT_EQ(host::CloseDocument(document), kSuccess);
                ASSERT_EQ(host::OpenDocument(IDFile(own.string()), &document), kSuccess);
                ASSERT_EQ(document.db->GetSecondFile(), nullptr);
            }
        } else if (kind != "none") {
            ASSERT_EQ(host::NewDocument(&document), kSuccess);
            if (kind == "untitled without second file") {
                ASSERT_EQ(host::SetDocumentSecondFile(document, IDFile()), kSuccess);
            }
        }
        const std::string second =
            document.db && document.db->GetSecondFile() ? document.db->GetSecondFile()->GetPath() : "";
        const std::string untitledName = document.db ? host::DocumentName(document).GetUTF8String() : "";

        EXPECT_EQ(SendStep(c.code, kind == "none" ? nullptr : &document), 0);
        setModuleDriven(false);
        run->sessionRunActive = 0;
        EXPECT_EQ(OnlyEvent(), c.event);
        EXPECT_EQ(AlertsOf(AlertKind::Error), c.errorAlerts);
        EXPECT_EQ(*EngineStatus(), 0) << "shown and cleared";
        const std::string rememberedAfter = c.rememberedAfter;
        const std::string expected = rememberedAfter == "own"      ? own.string()
                                     : rememberedAfter == "second" ? second
                                                                   : remembered.string();
        EXPECT_EQ(job->jobDocumentFile.GetPath(), expected);
        if (rememberedAfter == "second") {
            EXPECT_TRUE(fs::is_regular_file(second));
        }
        if (c.code == 530) {
            const bool saved = std::string(c.event).rfind("0 ", 0) == 0;
            EXPECT_EQ(job->outputDocumentSaved, saved ? 1 : 0);
            EXPECT_EQ(job->outputDocument, saved ? document : UIDRef());
            if (saved) {
                const std::string name = kind == "saved" ? "job.vdoc" : untitledName + ".vdoc";
                const fs::path copy = TempFolder() / name;
                EXPECT_EQ(job->outputDocumentFile.GetPath(), copy.string());
                EXPECT_TRUE(fs::is_regular_file(copy));
                EXPECT_EQ(host::DocumentFile(document).GetPath(), copy.string())
                    << "the open document stands for the working copy";
            }
        }
    }
}

// 531, 532 and 534 on the working copy and the source file.
TEST_F(DriverStepsHost, TheWorkingCopyClosesOpensAndTheSourceReopens)
{
    const fs::path source = root / "jobs" / "job.vdoc";
    UIDRef document = SavedDocument(source);
    // Two page sets built when the working copy is saved: 530 keeps their
    // link lists with it, and 531 brings them back with the copy.
    auto appendEntry = Engine<int16 (*)(int32, int32, int16)>("_Z18AppendJobLinkEntryiis");
    auto clearLists = Engine<void (*)()>("_Z17ClearJobLinkListsv");
    auto entryCount = Engine<int32 (*)()>("_Z17GetLinkEntryCountv");
    ASSERT_TRUE(appendEntry && clearLists && entryCount);
    clearLists();
    ASSERT_EQ(appendEntry(0, 0, 0), 0);
    ASSERT_EQ(appendEntry(0, 0, 0), 0);
    EXPECT_EQ(SendStep(533, &document), 0);
    EXPECT_EQ(SendStep(530, &document), 0);
    clearLists();
    reset();

    // Closed twice: the second close finds no output document and answers
    // at once.
    for (int32 k = 0; k < 2; ++k) {
        SCOPED_TRACE(k);
        reset();
        UIDRef ref = document;
        EXPECT_EQ(SendStep(532, &ref), 0);
        EXPECT_EQ(OnlyEvent(), "0 532 0");
        EXPECT_EQ(ref, UIDRef());
        EXPECT_EQ(job->outputDocument, UIDRef());
    }
    EXPECT_TRUE(host::OpenDocuments().empty());

    reset();
    UIDRef output;
    EXPECT_EQ(SendStep(531, &output), 0);
    EXPECT_EQ(OnlyEvent(), "0 531 0");
    EXPECT_TRUE(host::IsOpenDocument(output));
    EXPECT_EQ(output, job->outputDocument);
    EXPECT_EQ(host::DocumentFile(output).GetPath(), (TempFolder() / "job.vdoc").string());
    EXPECT_EQ(entryCount(), 2) << "the link lists saved with the copy";
    UIDRef ref = output;
    EXPECT_EQ(SendStep(532, &ref), 0);

    // The source file, and again while it is open: the host raises nothing
    // then, and the step is answered at once all the same.
    for (int32 k = 0; k < 2; ++k) {
        SCOPED_TRACE(k);
        reset();
        UIDRef reopened;
        EXPECT_EQ(SendStep(534, &reopened), 0);
        EXPECT_EQ(OnlyEvent(), "0 534 0");
        EXPECT_TRUE(host::IsOpenDocument(reopened));
        EXPECT_EQ(host::DocumentFile(reopened).GetPath(), source.string());
        EXPECT_EQ(job->outputDocument, UIDRef()) << "the source is not the output document";
    }

    // Files that are gone.
    AlertLog::Clear();
    host::CloseAllDocuments();
    fs::remove(source);
    fs::remove(TempFolder() / "job.vdoc");
    struct Case {
        int32 code;
        const char* event;
    } gone[] = {{534, "-1 534 0"}, {531, "-1 531 0"}};
    for (const Case& c : gone) {
        SCOPED_TRACE(c.code);
        reset();
        UIDRef out;
        EXPECT_EQ(SendStep(c.code, &out), 0);
        EXPECT_EQ(OnlyEvent(), c.event);
        EXPECT_EQ(out, UIDRef());
    }
    EXPECT_EQ(AlertsOf(AlertKind::Error), 2u);
    EXPECT_EQ(job->outputDocument, UIDRef());
}

// 537 answers the folder in a block of its own, creating it; without an
// argument it answers -1. The folder goes whole with DeletePluginSubfolder.
TEST_F(DriverStepsHost, TheTemporaryFilesFolder)
{
    const fs::path expected = BaseFolder() / "Vellanix" / "TempFiles";
    fs::remove_all(expected);
    EXPECT_EQ(SendStep(537, static_cast<ModuleParams*>(nullptr)), -1);
    ModuleParams none{};
    EXPECT_EQ(SendStep(537, &none), -1);
    EXPECT_EQ(TempFolder(), expected);
    EXPECT_TRUE(fs::is_directory(expected));
    EXPECT_EQ(log()->events, 0) << "not a step that waits";

    WriteFile(expected / "inner" / "file.txt", "x");
    auto deleteFolder = Engine<int32 (*)(const char*)>("_Z21DeletePluginSubfolderPKc");
    ASSERT_TRUE(deleteFolder);
    EXPECT_EQ(deleteFolder("TempFiles"), 0);
    EXPECT_FALSE(fs::exists(expected));
    EXPECT_TRUE(fs::is_directory(BaseFolder() / "Vellanix")) << "only the named folder goes";
}

// 530 with its fonts byte copies the "Document fonts" folder beside the job
// document into the folder that 537 answers, when the output settings ask
// for it; a failed copy is reported and the working copy is saved anyway.
TEST_F(DriverStepsHost, DocumentFontsGoIntoTheTemporaryFilesFolder)
{
    struct Case {
        const char* what;
        uint8 option, fontsByte;
        bool fontsFolder;
        bool blocked;   // a file where the target folder belongs
        bool copied;
        size_t errorAlerts;
    } cases[] = {
        {"copied", 1, 1, true, false, true, 0},
        {"not asked by the step", 1, 0, true, false, false, 0},
        {"not asked by the output settings", 0, 1, true, false, false, 0},
        {"no fonts folder: nothing, and nothing told", 1, 1, false, false, false, 0},
        {"a failed copy is told once and stops nothing", 1, 1, true, true, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        host::CloseAllDocuments();
        AlertLog::Clear();
        reset();
        const fs::path folder = root / "fonts case";
        fs::remove_all(folder);
        const fs::path temp = TempFolder();
        fs::remove_all(temp / "Document fonts");
        UIDRef document = SavedDocument(folder / "job.vdoc");
        if (c.fontsFolder)
            WriteFile(folder / "Document fonts" / "Serif" / "A Serif.ttf", "serif");
        if (c.blocked)
            WriteFile(temp / "Document fonts", "in the way");
        prefs[kCopyDocumentFonts] = c.option;
        EXPECT_EQ(SendStep(530, &document, c.fontsByte), 0);
        EXPECT_EQ(OnlyEvent(), "0 530 0") << "the working copy is saved in any case";
        EXPECT_EQ(fs::is_regular_file(temp / "Document fonts" / "Serif" / "A Serif.ttf"), c.copied);
        EXPECT_EQ(AlertsOf(AlertKind::Error), c.errorAlerts);
        if (c.errorAlerts) {
            EXPECT_NE(AlertLog::Records().back().text.find("document fonts"), std::string::npos)
                << AlertLog::Records().back().text;
        }
        fs::remove_all(temp / "Document fonts");
    }
}

// While a job has its output document (the working copy in TempFiles),
// assets are looked up beside the job's source file.
TEST_F(DriverStepsHost, AssetsAreLookedUpBesideTheSourceWhileAJobRuns)
{
    auto folderText = Engine<int16 (*)(IDataBase*, char*, int32)>("_Z21GetDocumentFolderTextP9IDataBasePci");
    ASSERT_TRUE(folderText);
    const fs::path source = root / "sources" / "job.vdoc";
    UIDRef document = SavedDocument(source);
    char text[1024] = "stale";
    EXPECT_EQ(folderText(document.db, text, sizeof text), 0);
    EXPECT_EQ(std::string(text), (root / "sources").string());
    EXPECT_EQ(SendStep(533, &document), 0);
    EXPECT_EQ(SendStep(530, &document), 0);
    ASSERT_EQ(host::DocumentFile(document).GetPath(), (TempFolder() / "job.vdoc").string());
    EXPECT_EQ(folderText(document.db, text, sizeof text), 0);
    EXPECT_EQ(std::string(text), (root / "sources").string()) << "not TempFiles";
    EXPECT_EQ(folderText(document.db, text, 4), 0);
    EXPECT_EQ(std::string(text), "") << "a folder that does not fit";
    UIDRef ref = document;
    EXPECT_EQ(SendStep(532, &ref), 0);
    UIDRef untitled;
    ASSERT_EQ(host::NewDocument(&untitled), kSuccess);
    EXPECT_EQ(folderText(untitled.db, text, sizeof text), 0);
    EXPECT_EQ(std::string(text), "") << "no output document, and no file of its own";
}

// A run sets the host's PDF-place crop and transparent background from the
// output-format preference for its length and puts them back at its end;
// the page number is not the run's.
TEST_F(DriverStepsHost, ARunSetsTheHostPreferenceForItsLength)
{
    struct Case {
        const char* what;
        int32 formatIndex;
        int16 option;
        int32 cropDuring;
        bool16 transparentDuring;
    } cases[] = {
        {"index 3 gives the host's format 2", 3, 0, 2, 0},
        {"index 2 gives 7", 2, 1, 7, 1},
        {"no output-format preference: nothing changes", 0, 0, 4, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reset();
        PlacePrefs()->SetCrop(4);
        PlacePrefs()->SetTransparentBackground(1);
        PlacePrefs()->SetPageNumber(3);
        std::memcpy(prefs + kOutputFormatIndex, &c.formatIndex, sizeof c.formatIndex);
        std::memcpy(prefs + kOutputFormatOption, &c.option, sizeof c.option);
        const int32 format = 11007;
        std::memcpy(prefs + kSelectedFormat, &format, sizeof format);
        run->mergeCommand = kPrintToDriver;
        job->runState = 1;
        Tick(500);
        ASSERT_EQ(job->runState, 2) << "the driver's job runs";
        EXPECT_EQ(PlacePrefs()->GetCrop(), c.cropDuring);
        EXPECT_EQ(PlacePrefs()->GetTransparentBackground(), c.transparentDuring);
        PlacePrefs()->SetPageNumber(5);
        for (int32 tick = 0; tick < 10 && job->runState != 0; ++tick)
            Tick(500);
        ASSERT_EQ(job->runState, 0);
        EXPECT_EQ(PlacePrefs()->GetCrop(), 4);
        EXPECT_EQ(PlacePrefs()->GetTransparentBackground(), 1);
        EXPECT_EQ(PlacePrefs()->GetPageNumber(), 5);
    }
}
