// The merge dispatcher's runs in the host, started the way a start request
// leaves them (command code and run state 1 set on the engine's state): each
// command from state 1 through 2 and 3 back to 0, its passes inside one
// command sequence named after the command, the report dialogs a server
// cannot show, a run with nothing to process, and the command code a
// preflight session saved, which returns at the finish and reaches the
// settings file. The bus stubs stand in for the 2D bar-code plug-in, which
// is told to clear its temporary files when a run starts and when it ends.
#include <cstring>
#include <string>
#include <vector>

#include "engine/run/MergeJobState.h"
#include "engine/run/RecordSequence.h"
#include "engine/shell/EngineGlobals.h"
#include "platform/host/Documents.h"
#include "platform/sdk/ICommandProcessor.h"
#include "platform/sdk/IPageCommands.h"
#include "platform/sdk/ObjectModel.h"
#include "platform/sdk/IDialogMgr.h"
#include "tests/plugins/BusStubs.h"
#include "tests/support/CommandWatch.h"
#include "tests/support/DataSourceHost.h"

namespace {

using namespace engine_host_test;

constexpr uint32 k2DBarCodes = 0x577A6B36;   // 'Wzk6'
constexpr PluginID kEngine(0x1B9B00);
constexpr size_t kMergeCommandField = 22392;
constexpr size_t kReportOversetAfterBuild = 19876;
constexpr size_t kPreviewWindowX = 19336;

constexpr int32 kBuildDocument = 0x10001;
constexpr int32 kMergeCurrentDocument = 0x10002;
constexpr int32 kPreview = 0x20001;
constexpr int32 kProofLinks = 0x20002;
constexpr int32 kLinkReport = 0x20003;
constexpr int32 kShortestLineTest = 0x20004;
constexpr int32 kPreflight = 0x20006;
constexpr int32 kOversetReport = 0x20009;

class MergeDispatcherHost : public DataSourceHost {
protected:
    void SetUp() override
    {
        DataSourceHost::SetUp();
        // A run merges with the definition and data source a session opened.
        definition = StartWithDefinition(RowsDefinitions(), "Rows", plugIns);
        ASSERT_NE(definition, nullptr);
        ASSERT_EQ(SelectDefinition("Rows"), 0);
        std::string rows;
        for (int32 k = 1; k <= 10; ++k)
            rows += std::to_string(k) + ",b,c,d\n";
        dataFile = WriteDataFile("rows.csv", rows);
        resetStubs = reinterpret_cast<BusStubsResetFn>(Symbol("busstubs.so", "BusStubsReset"));
        lastCall = reinterpret_cast<BusStubsLastCallFn>(Symbol("busstubs.so", "BusStubsLastCall"));
        ASSERT_TRUE(resetStubs && lastCall) << "busstubs.so is needed";
        job = &Engine<VXCVMergeJob& (*)()>("_Z11GetMergeJobv")();
        run = &Engine<engineRunState& (*)()>("_Z17GetEngineRunStatev")();
        range = &Engine<recordRangeSettings& (*)()>("_Z22GetRecordRangeSettingsv")();
        prefs = Engine<uint8* (*)()>("_Z11GetAppPrefsv")();
        ASSERT_TRUE(job && run && prefs);
        ASSERT_EQ(host::NewDocument(&document), kSuccess);
    }

    // Ten records, all of them, two to a document, as a session leaves them.
    void RequestRun(int32 command, int32 first = 1, int32 last = 10)
    {
        resetStubs();
        hostsdk::ClearSequenceRecords();
        hostsdk::ClearDialogRecords();
        AlertLog::Clear();
        run->jobDocument = document;
        run->mergeCommand = command;
        range->first = first;
        range->last = last;
        range->recordsPerDocument = 2;
        job->recordCount = 10;
        job->sequencing = 1;
        const OpenedSource opened = OpenSource(definition, false, dataFile);
        ASSERT_EQ(opened.status, 0);
        job->recordDefinition = definition;
        job->database = opened.database;
        job->percentComplete = 0;
        job->sessionState = 1;
        job->runState = 1;
    }

    int32 DialogsOpened(int32 resourceID)
    {
        int32 n = 0;
        for (const DialogRecord& d : hostsdk::DialogRecords())
            n += d.resourceID == resourceID && d.plugin == kEngine ? d.openCount : 0;
        return n;
    }

    void ExpectIdleAfterTheRun()
    {
        EXPECT_EQ(job->runState, 0);
        EXPECT_EQ(job->sessionState, 0) << "the session's run is over";
        EXPECT_EQ(job->keepProcessing, 0);
        EXPECT_EQ(run->mergeRunActive, 0);
        EXPECT_EQ(job->percentComplete, 100);
        const BusStubCall* barCodes = lastCall(k2DBarCodes);
        ASSERT_TRUE(barCodes);
        EXPECT_EQ(barCodes->count, 2) << "temporary files cleared when the run starts and when it ends";
        EXPECT_EQ(barCodes->requestCode, 1331);
        EXPECT_EQ(barCodes->statusOnEntry, -1);
        EXPECT_EQ(barCodes->hadReply, 1);
    }

    std::vector<std::string> plugIns{"slugtags.so", "busstubs.so"};
    BusStubsResetFn resetStubs = nullptr;
    BusStubsLastCallFn lastCall = nullptr;
    VXCVMergeJob* job = nullptr;
    engineRunState* run = nullptr;
    recordRangeSettings* range = nullptr;
    uint8* prefs = nullptr;
    UIDRef document;
    ddfRec* definition = nullptr;
    fs::path dataFile;
};

// What a preparation command of the host was given.
struct PreparedDocument {
    UIDRef document;
    int32 flags;
    bool16 compose;
};

// With a plug-in that gives the workspace the merge-active signal.
class SignalledMergeDispatcherHost : public MergeDispatcherHost {
protected:
    SignalledMergeDispatcherHost() { plugIns.push_back("mergesignal.so"); }
    std::string SignalJournal()
    {
        auto journal = reinterpret_cast<const char* (*)()>(Symbol("mergesignal.so", "MergeSignalJournal"));
        return journal ? journal() : "(no mergesignal.so)";
    }
};

}  // namespace

TEST_F(SignalledMergeDispatcherHost, TheWorkspaceHearsEachRunStartAndEnd)
{
    EXPECT_EQ(SignalJournal(), "");
    RequestRun(kProofLinks);
    Tick(500);
    ExpectIdleAfterTheRun();
    EXPECT_EQ(SignalJournal(), "started;ended;");
    RequestRun(kBuildDocument);
    Tick(500);
    ExpectIdleAfterTheRun();
    EXPECT_EQ(SignalJournal(), "started;ended;started;ended;");
}

TEST_F(MergeDispatcherHost, ABuildPreparesItsDocumentThroughTheHostsCommandData)
{
    std::vector<PreparedDocument> prepared;
    {
        test_support::CommandWatch watch([&](ICommand* c) {
            InterfacePtr<IPrepareDocumentCmdData> data(c, IID_IPREPAREDOCUMENTCMDDATA);
            if (hostsdk::GetClass(c) == kPrepareDocumentCmdBoss)
                prepared.push_back(data ? PreparedDocument{data->GetDocument(), data->GetFlags(), data->GetCompose()}
                                        : PreparedDocument{UIDRef(), -1, -1});
            return ICommandInterceptor::kCmdNotHandled;
        });
        ASSERT_TRUE(watch.Installed());
        RequestRun(kBuildDocument);
        Tick(500);
    }
    ExpectIdleAfterTheRun();
    // Each pass builds, so each prepares the document first.
    ASSERT_FALSE(prepared.empty());
    for (const PreparedDocument& p : prepared) {
        EXPECT_EQ(p.document, document);
        EXPECT_EQ(p.flags, 0);
        EXPECT_EQ(p.compose, 1);
    }
    EXPECT_EQ(AlertsOf(AlertKind::Error), 0u);
}

TEST_F(MergeDispatcherHost, ARunGoesFromRequestedToIdleInOneSequenceNamedAfterItsCommand)
{
    struct Case {
        const char* what;
        int32 command;
        const char* nameKey;   // null: no name, and no undo step of its own
        int32 recordsMoved;    // currentRecord after the run, from record 1
        int32 dialog;          // the report the run opened, 0 none
    } cases[] = {
        {"build document", kBuildDocument, "0x1B9D00kVXCVCorvaneMergeResultsFileBuildDocKey", 10, 0},
        {"merge current document: one page set of 2", kMergeCurrentDocument,
         "0x1B9D00kVXCVCorvaneMergeResultsMergeCurrentDocumentKey", 2, 0},
        {"proof links: one pass", kProofLinks, "0x1B9D00kVXCVCorvaneMergeResultsProofLinksKey", 0, 0},
        {"shortest-line test: one record, then the overset report", kShortestLineTest,
         "0x1B9D00kVXCVCorvaneMergeResultsShortestLineTestKey", 1, 309},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RequestRun(c.command);
        Tick(500);
        ExpectIdleAfterTheRun();
        const std::vector<SequenceRecord> sequences = hostsdk::SequenceRecords();
        ASSERT_EQ(sequences.size(), 1u);
        EXPECT_EQ(sequences[0].name.GetUTF8String(), c.nameKey ? Translated(c.nameKey) : std::string());
        EXPECT_EQ(sequences[0].undoability, c.nameKey ? ICommand::kRegularUndo : ICommand::kAutoUndo);
        EXPECT_EQ(sequences[0].depth, 0);
        EXPECT_FALSE(sequences[0].rolledBack);
        EXPECT_EQ(job->currentRecord, c.recordsMoved);
        EXPECT_EQ(job->recordsProcessed, 0) << "reset by the finish";
        EXPECT_EQ(job->recordsToProcess, 0);
        EXPECT_FALSE(run->jobDocument.db) << "the finish forgets the job document";
        if (c.dialog) {
            EXPECT_EQ(DialogsOpened(c.dialog), 1);
        }
        EXPECT_EQ(job->reportShown, 0);
        EXPECT_EQ(job->oversetReportShown, 0);
        EXPECT_EQ(AlertsOf(AlertKind::Error), 0u);
    }
}

TEST_F(MergeDispatcherHost, ARunWithNothingToProcessRunsNoPass)
{
    struct Case {
        const char* what;
        int32 command;
        int32 first, last;
    } cases[] = {
        {"a build over an empty range", kBuildDocument, 5, 4},
        {"a preview: the window drives its passes", kPreview, 1, 10},
        {"a preflight of a document without frame links or shared values", kPreflight, 1, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RequestRun(c.command, c.first, c.last);
        Tick(500);
        ExpectIdleAfterTheRun();
        EXPECT_TRUE(hostsdk::SequenceRecords().empty());
        EXPECT_EQ(job->currentRecord, c.first - 1);
        EXPECT_EQ(job->holdRecord, 0);
        EXPECT_EQ(job->inPlaceMerge, 0);
    }
}

TEST_F(MergeDispatcherHost, APassThatAdvancesNoRecordEndsTheRun)
{
    // Without a job document a pass merges nothing and counts nothing; the
    // loop must not spin on it, nor the run wait for it tick after tick.
    for (int32 command : {kBuildDocument}) {
        SCOPED_TRACE(command);
        RequestRun(command);
        run->jobDocument = UIDRef();
        Tick(500);
        ExpectIdleAfterTheRun();
        EXPECT_EQ(job->currentRecord, 0);
        EXPECT_EQ(hostsdk::SequenceRecords().size(), 1u);
    }
}

// A server shows no dialog: each report run opens its dialog, which ends at
// once, and the run finishes instead of waiting in state 2.
TEST_F(MergeDispatcherHost, AReportRunWhoseDialogCannotStayOpenStillFinishes)
{
    struct Case {
        const char* what;
        int32 command;
        bool reportOversetAfterBuild;
        int32 dialog;
    } cases[] = {
        {"link report", kLinkReport, false, 281},
        {"overset report", kOversetReport, false, 309},
        {"build with the overset report after it", kBuildDocument, true, 309},
        {"merge current document with the overset report", kMergeCurrentDocument, true, 309},
        {"preflight report", kPreflight, false, 299},
        {"preview window", kPreview, false, 278},
    };
    const int32 previewAt[2] = {40, 60};
    std::memcpy(prefs + kPreviewWindowX, previewAt, sizeof previewAt);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        prefs[kReportOversetAfterBuild] = c.reportOversetAfterBuild ? 1 : 0;
        RequestRun(c.command);
        Tick(500);
        ExpectIdleAfterTheRun();
        EXPECT_EQ(DialogsOpened(c.dialog), 1);
        if (c.command == kPreview) {
            const std::vector<DialogRecord> dialogs = hostsdk::DialogRecords();
            ASSERT_EQ(dialogs.size(), 1u);
            EXPECT_EQ(dialogs[0].position, PMPoint(40, 60)) << "where the settings keep the preview window";
        }
        Tick(500);
        EXPECT_EQ(DialogsOpened(c.dialog), 1) << "nothing runs once the run is over";
    }
    prefs[kReportOversetAfterBuild] = 0;
}

TEST_F(MergeDispatcherHost, ASavedCommandCodeReturnsAtTheFinishAndIsWrittenToTheSettingsFile)
{
    RequestRun(kPreflight);
    run->savedMergeCommand = kBuildDocument;
    Tick(500);
    ExpectIdleAfterTheRun();
    EXPECT_EQ(run->mergeCommand, kBuildDocument);
    EXPECT_EQ(run->savedMergeCommand, -1);
    EXPECT_EQ(Int32At(ReadFile(PrefsFile()), kMergeCommandField), kBuildDocument);

    // Without a saved code the command stays.
    RequestRun(kProofLinks);
    Tick(500);
    ExpectIdleAfterTheRun();
    EXPECT_EQ(run->mergeCommand, kProofLinks);
    EXPECT_EQ(Int32At(ReadFile(PrefsFile()), kMergeCommandField), kBuildDocument);
}
