// Document building and record passes in the host, over the sample's
// catalogue definition with ten records of its own: a template of linked text
// frames duplicated page set by page set with its index, sections and timed
// building, the scan of its links, then the passes merging real records into
// the built pages (merge orders, the record counters, page rules that stop a
// run, a second text pass, marked and unused pages, the fonts noted) and a
// duplication the host refuses.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "common/ModelInterfaces.h"
#include "common/ModuleBus.h"
#include "engine/run/DocumentBuild.h"
#include "engine/run/JobLinkLists.h"
#include "engine/run/MergeJobState.h"
#include "engine/run/RecordSequence.h"
#include "engine/shell/EngineGlobals.h"
#include "engine/shell/VXCVIDs.h"
#include "engine/tags/DataTagManager.h"
#include "engine/tags/LinkRecords.h"
#include "platform/host/Documents.h"
#include "platform/sdk/CmdUtils.h"
#include "platform/sdk/HostClock.h"
#include "platform/sdk/ICommand.h"
#include "platform/sdk/ICommandInterceptor.h"
#include "platform/sdk/ICommandProcessor.h"
#include "platform/sdk/IDataBase.h"
#include "platform/sdk/IPageCommands.h"
#include "platform/sdk/ISectionList.h"
#include "platform/sdk/ISession.h"
#include "platform/sdk/ITextModel.h"
#include "platform/sdk/ObjectModel.h"
#include "tests/plugins/BusStubs.h"
#include "tests/support/DataSourceHost.h"
#include "tests/support/PascalStrings.h"
#include "tests/support/ToolRunner.h"

namespace {

using namespace engine_host_test;
using test_support::SetP;

constexpr uint32 kRules = 0x575A4B77;   // 'WZKw'
constexpr size_t kCopySections = 8890;
constexpr size_t kPageRulesOn = 19302;
constexpr size_t kFramesFirst = 3144;
constexpr size_t kConvertSmartTags = 3133;

const fs::path kSampleFolder = fs::path(VDP_SOURCE_DIR) / "samples" / "merge";

using BuildFn = int16 (*)(IDataBase*, UID, bool, bool, bool, bool, bool, int16);
using MergeFn = int16 (*)(IDataBase*, UID, int16, bool, bool, int16*, int16);
using ScanFn = int32 (*)(IDataBase*, UID);
using ResetFn = int16 (*)(IDataBase*, UID, int16);
using DeleteUnusedFn = int16 (*)(IDataBase*, UID, int16);
using SetFrameLinkFn = int16 (*)(IDataBase*, UID, const dbLinkRec*);
using EncodeFn = int16 (*)(const dbLinkRec*, Ptr*, int16);
using UpdateDefinitionFn = int16 (*)(ConstStringPtr, databaseRec*, ddfRec**, int16);

// Times each spread duplication on the virtual clock, or refuses it.
class DuplicationClock : public ICommandInterceptor {
public:
    IPMUnknown* QueryInterface(PMIID) const override { return nullptr; }
    void AddRef() const override {}
    void Release() const override {}
    InterceptResult InterceptProcessCommand(ICommand* command) override
    {
        if (hostsdk::GetClass(command) != kDuplicateSpreadCmdBoss)
            return kCmdNotHandled;
        if (refuse)
            return kCmdStopped;
        ++duplications;
        const int32 ticks = duplications <= fastDuplications ? fastTicks : slowTicks;
        // To the tick boundary ticks later, so each duplication takes exactly
        // that many ticks.
        const uint64 now = HostClock::Now();
        const uint64 target = ((now * 60 / 1000 + uint64(ticks)) * 1000 + 59) / 60;
        HostClock::Advance(target - now);
        return kCmdNotHandled;
    }
    InterceptResult InterceptScheduleCommand(ICommand*) override { return kCmdNotHandled; }
    InterceptResult InterceptExecuteDynamic(ICommand*) override { return kCmdNotHandled; }
    void InstallSelf() override { CmdUtils::GetCommandProcessor()->InstallInterceptor(this); }
    void DeinstallSelf() override { CmdUtils::GetCommandProcessor()->RemoveInterceptor(this); }
    InterceptResult InterceptExecuteImmediate(ICommand*) override { return kCmdNotHandled; }

    bool refuse = false;
    int32 duplications = 0;
    int32 fastDuplications = 0;
    int32 fastTicks = 0;
    int32 slowTicks = 0;
};

class DocumentBuildHost : public DataSourceHost {
protected:
    void SetUp() override
    {
        DataSourceHost::SetUp();
        folder = root / "job";
        WriteFile(folder / "swatch-1.png", ReadFile(kSampleFolder / "swatch-1.png"));
        std::string rows = "Id,Name,City,Note,Price,Picture,Sheet\n";
        for (int32 k = 1; k <= 10; ++k) {
            const std::string n = std::to_string(k);
            rows += std::to_string(100 + k) + ",Name " + n + ",City " + n + ",Note " + n + ",1.00,swatch-1.png,\n";
        }
        WriteFile(folder / "rows.csv", rows);
        definition = StartWithDefinition(ReadFile(kSampleFolder / "catalog-definitions.txt"), "Catalog",
                                         {"slugtags.so", "busstubs.so"});
        ASSERT_NE(definition, nullptr);
        ASSERT_EQ(SelectDefinition("Catalog"), 0);
        const OpenedSource opened = OpenSource(definition, false, folder / "rows.csv");
        ASSERT_EQ(opened.status, 0);
        auto update = Engine<UpdateDefinitionFn>("_Z30UpdateDefinitionFromDataSourcePKhP11databaseRecPP6ddfRecs");
        ASSERT_TRUE(update);
        ASSERT_EQ(update(test_support::P("Catalog"), opened.database, &definition, 0), 0);

        build = Engine<BuildFn>("_Z13BuildDocumentP9IDataBasejbbbbbs");
        merge = Engine<MergeFn>("_Z24MergeRecordsIntoDocumentP9IDataBasejsbbPss");
        scan = Engine<ScanFn>("_Z17ScanDocumentLinksP9IDataBasej");
        reset = Engine<ResetFn>("_Z13ResetJobListsP9IDataBasejs");
        deleteUnused = Engine<DeleteUnusedFn>("_Z17DeleteUnusedPagesP9IDataBasejs");
        setFrameLink = Engine<SetFrameLinkFn>("_Z18SetFrameLinkRecordP9IDataBasejPK9dbLinkRec");
        encode = Engine<EncodeFn>("_Z16EncodeLinkRecordPK9dbLinkRecPPcs");
        indexCount = Engine<int32 (*)()>("_Z17GetLinkIndexCountv");
        entryCount = Engine<int32 (*)()>("_Z17GetLinkEntryCountv");
        indexAt = Engine<VXCVJobLinkIndexEntry* (*)(int32)>("_Z20GetJobLinkIndexEntryi");
        entryAt = Engine<VXCVJobLinkEntry* (*)(int32)>("_Z15GetJobLinkEntryi");
        clearLists = Engine<void (*)()>("_Z17ClearJobLinkListsv");
        linkScan = Engine<documentLinkScan& (*)()>("_Z19GetDocumentLinkScanv");
        fontList = Engine<std::vector<resourceNoteRec>* (*)(int32)>("_Z20GetResourceCheckListi");
        clearLogs = Engine<void (*)()>("_Z14ClearMergeLogsv");
        errorOrder = Engine<std::vector<errorLogOrderEntry>& (*)()>("_Z16GetErrorLogOrderv");
        job = &Engine<VXCVMergeJob& (*)()>("_Z11GetMergeJobv")();
        run = &Engine<engineRunState& (*)()>("_Z17GetEngineRunStatev")();
        flags = &Engine<mergeRunState& (*)()>("_Z16GetMergeRunStatev")();
        range = &Engine<recordRangeSettings& (*)()>("_Z22GetRecordRangeSettingsv")();
        prefs = Engine<uint8* (*)()>("_Z11GetAppPrefsv")();
        stubsReset = reinterpret_cast<BusStubsResetFn>(Symbol("busstubs.so", "BusStubsReset"));
        stubAnswer = reinterpret_cast<BusStubsSetAnswerFn>(Symbol("busstubs.so", "BusStubsSetAnswer"));
        stubCall = reinterpret_cast<BusStubsLastCallFn>(Symbol("busstubs.so", "BusStubsLastCall"));
        ASSERT_TRUE(build && merge && scan && reset && deleteUnused && setFrameLink && encode && indexCount &&
                    entryCount && indexAt && entryAt && clearLists && linkScan && fontList && clearLogs &&
                    errorOrder && job && run && flags && range && prefs && stubsReset && stubAnswer && stubCall);

        // A merge session over the ten records, as its start leaves it; the
        // data file's first line (record 0) is its header.
        run->mergeSessionOpen = 1;
        flags->sessionKind = kSessionKindMerge;
        range->ruleContext = 2;
        job->recordDefinition = definition;
        job->database = opened.database;
        job->dataEncoding = opened.encoding;
        job->recordCount = 11;
        job->rangeStart = 0;
        job->rangeEnd = 11;
        job->sequencing = 1;
        job->currentRecord = 1;
        job->runState = 2;
        prefs[kConvertSmartTags] = 0;
        stubsReset();

        ISession* session = GetExecutionContextSession();
        ASSERT_TRUE(session);
        manager.reset(static_cast<IVXCVDataTagManager*>(session->QueryInterface(IID_IVXCVDATATAGMANAGER)));
        ASSERT_TRUE(manager);
    }
    void TearDown() override
    {
        if (clock.duplications || clock.refuse)
            clock.DeinstallSelf();
        if (run)
            *run = engineRunState();
        if (flags)
            *flags = mergeRunState();
        if (job) {
            job->runState = 0;
            job->recordDefinition = nullptr;
            job->database = nullptr;
        }
        if (clearLists)
            clearLists();
        manager.reset();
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
    // A template of `pages` pages, `perSpread` to a spread, each page with
    // one text frame per key linked to Name with that key.
    void Template(int32 pages, int32 perSpread, int32 keys)
    {
        host::NewDocumentOptions options;
        options.pageCount = pages;
        options.pagesPerSpread = perSpread;
        ASSERT_EQ(host::NewDocument(&doc, options), kSuccess);
        for (int32 p = 0; p < pages; ++p) {
            const UID page = host::PageUID(doc, p);
            const PMRect bounds = host::PageBounds(doc, page);
            for (int32 k = 1; k <= keys; ++k) {
                const PMRect at(bounds.Left() + 36, 36 + 40 * (k - 1), bounds.Left() + 300, 70 + 40 * (k - 1));
                const UID frame = host::CreateTextFrame(doc, page, at, u"Product");
                ASSERT_NE(frame, kInvalidUID);
                const dbLinkRec link = Link("Name", k);
                ASSERT_EQ(setFrameLink(doc.db, frame, &link), 0);
            }
        }
        ASSERT_EQ(host::SaveDocumentAs(doc, IDFile((folder / "template.vdoc").string())), kSuccess);
        run->jobDocument = doc;
    }
    // The texts of the frames on the page, top to bottom.
    std::vector<std::string> Texts(int32 pageIndex)
    {
        std::vector<std::pair<PMReal, std::string>> found;
        for (UID uid : host::ItemsOnPage(doc, host::PageUID(doc, pageIndex)))
            if (host::IsTextFrame(UIDRef(doc.db, uid)))
                found.push_back({host::ItemBounds(UIDRef(doc.db, uid)).Top(),
                                 PMString::FromUTF16(host::FrameText(UIDRef(doc.db, uid))).GetUTF8String()});
        std::sort(found.begin(), found.end());
        std::vector<std::string> texts;
        for (const auto& f : found)
            texts.push_back(f.second);
        return texts;
    }
    // Resets the lists to the job document and builds `passes` page sets.
    int16 Build(int32 passes, bool timed = false, bool copySections = false)
    {
        EXPECT_EQ(reset(doc.db, doc.uid, 0), 0);
        job->passCount = passes;
        return build(doc.db, doc.uid, timed, false, copySections, false, false, 0);
    }
    std::vector<std::pair<int32, int32>> Index()
    {
        std::vector<std::pair<int32, int32>> index;
        for (int32 i = 0; i < indexCount(); ++i)
            index.push_back({indexAt(i)->pageSetNumber, indexAt(i)->pagePosition});
        return index;
    }
    int16 Merge(int16 order, int16* cancel)
    {
        *cancel = 0;
        return merge(doc.db, doc.uid, order, true, false, cancel, 0);
    }
    ErrorCode StartSection(int32 pageIndex, const char* prefix, int32 start)
    {
        InterfacePtr<ICommand> command(CmdUtils::CreateCommand(kSectionCmdBoss));
        InterfacePtr<ISectionCmdData> data(command, IID_ISECTIONCMDDATA);
        if (!data)
            return kFailure;
        SectionSettings settings;
        settings.prefix = PMString(prefix);
        settings.startNumber = start;
        data->Set(UIDRef(doc.db, host::PageUID(doc, pageIndex)), settings);
        return CmdUtils::ProcessCommand(command);
    }
    std::vector<std::string> PageNames()
    {
        std::vector<std::string> names;
        for (int32 i = 0; i < host::PageCount(doc); ++i)
            names.push_back(host::PageName(doc, host::PageUID(doc, i)).GetUTF8String());
        return names;
    }
    // A one-page document with a linked text frame, a linked picture frame
    // and running text with one tagged run, saved beside the picture.
    void OrderDocument()
    {
        ASSERT_EQ(host::NewDocument(&doc), kSuccess);
        const UID page = host::PageUID(doc, 0);
        const UID name = host::CreateTextFrame(doc, page, PMRect(36, 36, 300, 72), u"Product");
        const UID picture = host::CreateGraphicFrame(doc, page, PMRect(36, 240, 136, 300));
        runningFrame = host::CreateTextFrame(doc, page, PMRect(36, 120, 400, 220), u"Our NOTE.");
        ASSERT_TRUE(name != kInvalidUID && picture != kInvalidUID && runningFrame != kInvalidUID);
        const dbLinkRec nameLink = Link("Name", 1), pictureLink = Link("Picture", 1);
        ASSERT_EQ(setFrameLink(doc.db, name, &nameLink), 0);
        ASSERT_EQ(setFrameLink(doc.db, picture, &pictureLink), 0);
        nameFrame = name;
        pictureFrame = picture;
        TagRun(u"NOTE", "Note", "");
        ASSERT_EQ(host::SaveDocumentAs(doc, IDFile((folder / "order.vdoc").string())), kSuccess);
        run->jobDocument = doc;
    }
    void TagRun(const std::u16string& word, const char* extraction, const char* ruleName)
    {
        const UID story = host::StoryOfFrame(UIDRef(doc.db, runningFrame));
        const int32 at = int32(host::StoryText(UIDRef(doc.db, story)).find(word));
        ASSERT_GE(at, 0);
        dbLinkRec link = Link(extraction, 1);
        SetP(link.ruleName, ruleName);
        Ptr blob = nullptr;
        ASSERT_EQ(encode(&link, &blob, 0), 0);
        tagDataRec info;
        Info(info);
        InterfacePtr<ITextModel> model(doc.db, story, IID_ITEXTMODEL);
        ASSERT_EQ(manager->ApplyDataTag(model, info, blob, at, int32(word.size())), 0);
    }
    static void Info(tagDataRec& info)
    {
        info[0] = PMString("Corvane");
        info[1] = PMString("Highlight");
        info[2] = PMString("Green");
        info[3] = PMString("Spare");
    }
    std::string RunningText()
    {
        return PMString::FromUTF16(host::FrameText(UIDRef(doc.db, runningFrame))).GetUTF8String();
    }
    // One pass of one record over the document as it is.
    void OnePass()
    {
        job->recordsPerPass = 1;
        job->recordsToProcess = 1;
        job->recordsProcessed = 0;
        ASSERT_EQ(Build(1), 0);
    }

    fs::path folder;
    UIDRef doc;
    UID nameFrame = kInvalidUID, pictureFrame = kInvalidUID, runningFrame = kInvalidUID;
    ddfRec* definition = nullptr;
    DuplicationClock clock;
    InterfacePtr<IVXCVDataTagManager> manager;
    BuildFn build = nullptr;
    MergeFn merge = nullptr;
    ScanFn scan = nullptr;
    ResetFn reset = nullptr;
    DeleteUnusedFn deleteUnused = nullptr;
    SetFrameLinkFn setFrameLink = nullptr;
    EncodeFn encode = nullptr;
    int32 (*indexCount)() = nullptr;
    int32 (*entryCount)() = nullptr;
    VXCVJobLinkIndexEntry* (*indexAt)(int32) = nullptr;
    VXCVJobLinkEntry* (*entryAt)(int32) = nullptr;
    void (*clearLists)() = nullptr;
    documentLinkScan& (*linkScan)() = nullptr;
    std::vector<resourceNoteRec>* (*fontList)(int32) = nullptr;
    void (*clearLogs)() = nullptr;
    std::vector<errorLogOrderEntry>& (*errorOrder)() = nullptr;
    BusStubsResetFn stubsReset = nullptr;
    BusStubsSetAnswerFn stubAnswer = nullptr;
    BusStubsLastCallFn stubCall = nullptr;
    VXCVMergeJob* job = nullptr;
    engineRunState* run = nullptr;
    mergeRunState* flags = nullptr;
    recordRangeSettings* range = nullptr;
    uint8* prefs = nullptr;
};

}  // namespace

namespace {

// Four template pages, two to a spread, three records to a page set: three
// passes give twelve pages, each page in the index with its page set and
// position, and merging fills every frame with the record of its page set
// and key. A second build builds nothing.
TEST_F(DocumentBuildHost, ThreePageSetsOfAFourPageTemplateHoldNineRecords)
{
    Template(4, 2, 3);
    ASSERT_EQ(scan(doc.db, doc.uid), 0);
    EXPECT_EQ(linkScan().textLinks, 12) << "the links of text frames count as text links";
    EXPECT_EQ(linkScan().frameLinks, 0);
    EXPECT_EQ(range->recordsPerDocument, 3) << "the highest key";

    job->recordsPerPass = 3;
    job->recordsToProcess = 9;
    job->recordsProcessed = 0;
    ASSERT_EQ(Build(3), 0);
    EXPECT_EQ(host::PageCount(doc), 12);
    std::vector<std::pair<int32, int32>> expected;
    for (int32 set = 0; set < 3; ++set)
        for (int32 position = 0; position < 4; ++position)
            expected.push_back({set, position});
    EXPECT_EQ(Index(), expected);
    EXPECT_EQ(entryCount(), 3);
    ASSERT_NE(entryAt(2), nullptr);
    ASSERT_NE(entryAt(2)->recordsUsed, nullptr);
    EXPECT_EQ(GetPtrSize(reinterpret_cast<Ptr>(entryAt(2)->recordsUsed)), Size(3 * sizeof(int32)))
        << "a slot per variable page";

    EXPECT_EQ(build(doc.db, doc.uid, false, false, false, false, false, 0), 0);
    EXPECT_EQ(host::PageCount(doc), 12) << "built already";
    EXPECT_EQ(indexCount(), 12);

    int16 cancel = 0;
    ASSERT_EQ(Merge(0, &cancel), 0);
    EXPECT_EQ(cancel, 0);
    for (int32 page = 0; page < 12; ++page) {
        SCOPED_TRACE(page);
        const int32 set = page / 4;
        EXPECT_EQ(Texts(page), (std::vector<std::string>{"Name " + std::to_string(3 * set + 1),
                                                         "Name " + std::to_string(3 * set + 2),
                                                         "Name " + std::to_string(3 * set + 3)}));
    }
    EXPECT_EQ(entryAt(1)->lowestRecord, 4);
    EXPECT_EQ(entryAt(1)->highestRecord, 6);
    EXPECT_EQ(job->recordsProcessed, 9);
    EXPECT_EQ(job->currentRecord, 10);
}

// With copy sections and the section switch on, each page set starts a
// section of its own that goes on numbering; without the switch the one
// section of the template numbers every page.
TEST_F(DocumentBuildHost, CopiedSectionsStartOnePerPageSetAndContinueTheNumbering)
{
    for (const bool copy : {true, false}) {
        SCOPED_TRACE(copy);
        Template(1, 1, 1);
        ASSERT_EQ(StartSection(0, "S-", 5), kSuccess);
        prefs[kCopySections] = copy ? 1 : 0;
        ASSERT_EQ(Build(3, false, true), 0);
        EXPECT_EQ(PageNames(), (std::vector<std::string>{"S-5", "S-6", "S-7"}));
        InterfacePtr<ISectionList> sections(doc.db, doc.uid, IID_ISECTIONLIST);
        ASSERT_TRUE(sections);
        EXPECT_EQ(sections->GetSectionCount(), copy ? 3 : 1);
        if (copy) {
            EXPECT_EQ(sections->GetSectionStartPageIndex(2), 2);
        }
        host::CloseAllDocuments();
    }
    prefs[kCopySections] = 0;
}

// Timed building: the baseline is the mean of the first five sets (the
// template's own set takes no time); from the sixth set on a running mean
// above 1.2 times the baseline is slow, and the 10th slow set cuts the
// passes to the sets built.
TEST_F(DocumentBuildHost, TimedBuildingCutsThePassesAtTheTenthSlowSet)
{
    Template(1, 1, 1);
    clock.InstallSelf();
    clock.fastTicks = 10;
    clock.slowTicks = 10;
    clock.fastDuplications = 1000;
    ASSERT_EQ(Build(30, true), 0);
    EXPECT_EQ(job->passCount, 30) << "steady sets are never slow";
    EXPECT_EQ(host::PageCount(doc), 30);

    host::CloseAllDocuments();
    Template(1, 1, 1);
    clock.duplications = 0;
    clock.fastDuplications = 5;
    clock.slowTicks = 30;
    ASSERT_EQ(Build(40, true), 0);
    // Set times 0, 10 x 5, then 30: the running mean passes 11.25 from the
    // seventh set on, and the tenth such set is the sixteenth.
    EXPECT_EQ(job->passCount, 16);
    EXPECT_EQ(entryCount(), 16);
    EXPECT_EQ(host::PageCount(doc), 16);
    EXPECT_EQ(indexCount(), 16);

    // Untimed, the same slow sets build every pass.
    host::CloseAllDocuments();
    Template(1, 1, 1);
    clock.duplications = 0;
    ASSERT_EQ(Build(20, false), 0);
    EXPECT_EQ(host::PageCount(doc), 20);
}

// A spread the host does not duplicate ends the build with an error before
// its page enters the index: index and pages stay one to one.
TEST_F(DocumentBuildHost, AFailedDuplicationEndsTheBuildWithoutAnIndexEntry)
{
    Template(4, 2, 1);
    clock.refuse = true;
    clock.InstallSelf();
    EXPECT_EQ(Build(3), kPageSetNotBuiltErr);
    EXPECT_EQ(host::PageCount(doc), 4);
    EXPECT_EQ(indexCount(), 4) << "the template's own pages only";
    EXPECT_EQ(entryCount(), 1);
    for (int32 i = 0; i < indexCount(); ++i)
        EXPECT_EQ(indexAt(i)->pageSetNumber, 0);
}

// Merge order 1 runs the text pass only (text frames and tagged runs), 2
// the frame pass only (the picture frame), 0 both.
TEST_F(DocumentBuildHost, TheMergeOrderChoosesThePasses)
{
    struct Case {
        int16 order;
        bool framesFirst;
        const char* name;
        const char* running;
        bool picture;
    } cases[] = {
        {1, false, "Name 1", "Our Note 1.", false},
        {2, false, "Product", "Our NOTE.", true},
        {0, false, "Name 1", "Our Note 1.", true},
        {0, true, "Name 1", "Our Note 1.", true},
    };
    // The scan sees the same split: the picture frame's link is a frame link,
    // the text frame's and the run's are text links.
    OrderDocument();
    ASSERT_EQ(scan(doc.db, doc.uid), 0);
    EXPECT_EQ(linkScan().frameLinks, 1);
    EXPECT_EQ(linkScan().textLinks, 2);
    EXPECT_EQ(linkScan().totalLinks, 3);
    host::CloseAllDocuments();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "order " << c.order << (c.framesFirst ? ", frames first" : ""));
        OrderDocument();
        prefs[kFramesFirst] = c.framesFirst ? 1 : 0;
        OnePass();
        int16 cancel = 0;
        ASSERT_EQ(Merge(c.order, &cancel), 0);
        EXPECT_EQ(cancel, 0);
        EXPECT_EQ(PMString::FromUTF16(host::FrameText(UIDRef(doc.db, nameFrame))).GetUTF8String(), c.name);
        EXPECT_EQ(RunningText(), c.running);
        EXPECT_EQ(fs::path(host::FrameLinkPath(UIDRef(doc.db, pictureFrame))).filename(),
                  c.picture ? "swatch-1.png" : "");
        EXPECT_EQ(job->recordsProcessed, 1);
        host::CloseAllDocuments();
        job->currentRecord = 1;
    }
    prefs[kFramesFirst] = 0;
}

// Sequencing 1, ten records three to a page set, two page sets a pass: the
// first pass counts six records, the second the four left; a preview holds
// its record.
TEST_F(DocumentBuildHost, PassesCountTheirRecordsAndMoveTheCurrentRecord)
{
    struct Case {
        bool hold;
        int32 processed[2];
        int32 current[2];
    } cases[] = {
        {false, {6, 10}, {7, 11}},
        {true, {6, 10}, {1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hold);
        Template(1, 1, 3);
        job->recordCount = 11;
        job->recordsPerPass = 3;
        job->recordsToProcess = 10;
        job->recordsProcessed = 0;
        job->currentRecord = 1;
        job->holdRecord = c.hold ? 1 : 0;
        for (int32 pass = 0; pass < 2; ++pass) {
            SCOPED_TRACE(pass);
            ASSERT_EQ(Build(2), 0);
            int16 cancel = 0;
            ASSERT_EQ(Merge(0, &cancel), 0);
            EXPECT_EQ(job->recordsProcessed, c.processed[pass]);
            EXPECT_EQ(job->currentRecord, c.current[pass]);
            host::CloseAllDocuments();
            Template(1, 1, 3);
        }
        job->holdRecord = 0;
        host::CloseAllDocuments();
    }
}

// A page rule answering -2000 stops the run after this pass: nothing is
// merged, the counters stay, the cancel flag is set.
TEST_F(DocumentBuildHost, APageRuleAnsweringMinus2000MergesNothingAndEndsTheRun)
{
    Template(1, 1, 1);
    OnePass();
    prefs[kPageRulesOn] = 1;
    stubAnswer(kRules, 2007, {-2000, 0, nullptr});
    int16 cancel = 0;
    EXPECT_EQ(Merge(0, &cancel), 0);
    EXPECT_EQ(cancel, 1);
    EXPECT_EQ(Texts(0), (std::vector<std::string>{"Product"}));
    EXPECT_EQ(job->recordsProcessed, 0);
    EXPECT_EQ(job->currentRecord, 1);
    EXPECT_EQ(run->firstPage, 0) << "the page range is the whole document again";
    const BusStubCall* rules = stubCall(kRules);
    ASSERT_TRUE(rules);
    EXPECT_EQ(rules->requestCode, 2007);
    EXPECT_EQ(rules->numbers[0], 1) << "the page's number";
    EXPECT_EQ(rules->numbers[1], 1) << "with its document";

    // Without a stop the same rules let the pass merge.
    stubsReset();
    ASSERT_EQ(Merge(0, &cancel), 0);
    EXPECT_EQ(cancel, 0);
    EXPECT_EQ(Texts(0), (std::vector<std::string>{"Name 1"}));
    prefs[kPageRulesOn] = 0;
}

// A story whose frame carries an action-frame record needs a second text
// pass: the text visitors walk the page range twice, as the item rules that
// the frame visitor asks for its two text frames show (a tag read and an
// apply each, once per walk). The tagged run's own rule (2005) is asked once:
// the story visitor merges each story in one of the two walks.
TEST_F(DocumentBuildHost, ActionFramesMakeTheTextVisitorsWalkTwice)
{
    prefs[kPageRulesOn] = 1;
    int32 messages[2] = {0, 0};
    for (const bool action : {false, true}) {
        SCOPED_TRACE(action);
        OrderDocument();
        TagRun(u"Our", "City", "Twice");
        if (action) {
            tagDataRec info;
            Info(info);
            const std::string record =
                R"({"version":1,"actionFrameAttrRec":{"actionFrameCritList":[],"actionFrameActionList":[]}})";
            Ptr blob = NewPtr(Size(record.size()));
            std::memcpy(blob, record.data(), record.size());
            ASSERT_EQ(manager->SetFrameActionBlob(doc.db, runningFrame, info, blob), 0);
        }
        ASSERT_EQ(scan(doc.db, doc.uid), 0);
        EXPECT_EQ(linkScan().actionFrameCount, action ? 1 : 0);
        OnePass();
        stubsReset();
        int16 cancel = 0;
        ASSERT_EQ(Merge(1, &cancel), 0);
        EXPECT_EQ(RunningText(), "City 1 Note 1.");
        EXPECT_EQ(job->textPassesLeft, 0);
        const BusStubCall* rules = stubCall(kRules);
        ASSERT_TRUE(rules);
        messages[action ? 1 : 0] = rules->count;
        host::CloseAllDocuments();
        job->currentRecord = 1;
    }
    // The page's rules (its tag, its rules), the two frames' (four) and the
    // run's: seven in one walk; the second walk asks the frames' again.
    EXPECT_EQ(messages[0], 7);
    EXPECT_EQ(messages[1], 7 + 4);
    prefs[kPageRulesOn] = 0;
}

// A page marked for deletion (579) leaves the document and the index at the
// next pass; a build's unused page sets go, but the first and those omitted
// stay.
TEST_F(DocumentBuildHost, MarkedAndUnusedPagesLeaveTheDocumentAndTheIndex)
{
    Template(1, 1, 1);
    job->recordsPerPass = 1;
    job->recordsToProcess = 3;
    job->recordsProcessed = 0;
    ASSERT_EQ(Build(3), 0);
    const UID second = host::PageUID(doc, 1), third = host::PageUID(doc, 2);
    indexAt(1)->deleteFlag = 1;
    int16 cancel = 0;
    ASSERT_EQ(Merge(0, &cancel), 0);
    EXPECT_EQ(host::PageCount(doc), 2);
    EXPECT_EQ(host::PageUID(doc, 1), third);
    EXPECT_FALSE(doc.db->IsValidUID(second));
    EXPECT_EQ(Index(), (std::vector<std::pair<int32, int32>>{{0, 0}, {2, 0}}));
    EXPECT_EQ(Texts(1), (std::vector<std::string>{"Name 3"}));

    host::CloseAllDocuments();
    Template(1, 1, 1);
    ASSERT_EQ(Build(4), 0);
    const std::vector<UID> pages = {host::PageUID(doc, 0), host::PageUID(doc, 1), host::PageUID(doc, 2),
                                    host::PageUID(doc, 3)};
    for (int32 set = 0; set < 4; ++set)
        entryAt(set)->used = 0;
    entryAt(2)->omitted = 1;
    indexAt(3)->omittedFlags = 1;
    EXPECT_EQ(deleteUnused(doc.db, doc.uid, 0), 0);
    EXPECT_EQ(host::PageCount(doc), 3) << "the unused set 1 goes";
    EXPECT_EQ(host::PageUID(doc, 0), pages[0]);
    EXPECT_EQ(host::PageUID(doc, 1), pages[2]);
    EXPECT_EQ(host::PageUID(doc, 2), pages[3]);
}

// A pass notes the fonts of the document's text in resource-check list 4,
// each once, with its entry in the error log order.
TEST_F(DocumentBuildHost, APassNotesTheDocumentsFontsOnce)
{
    clearLogs();
    Template(1, 1, 1);
    OnePass();
    int16 cancel = 0;
    ASSERT_EQ(Merge(0, &cancel), 0);
    ASSERT_EQ(Merge(0, &cancel), 0);
    const std::vector<resourceNoteRec>* fonts = fontList(4);
    ASSERT_TRUE(fonts);
    ASSERT_EQ(fonts->size(), 1u);
    EXPECT_EQ((*fonts)[0].text1.GetUTF8String(), "DejaVu Sans");
    EXPECT_EQ((*fonts)[0].value2, 1);
    ASSERT_EQ(errorOrder().size(), 1u);
    EXPECT_EQ(errorOrder()[0].kind, 1);
    EXPECT_EQ(errorOrder()[0].index, 0);
    clearLogs();
}

}  // namespace

namespace {

int32 SendAsDriver(uint32 code, int32 reserved, ModuleMessage* message)
{
    return RouteModuleMessage(kDriverRoutingCodes, code, reserved, message);
}

// A step as the PDF driver sends it; R+0.
int32 DriverStep(int32 code, const ModuleParams& params)
{
    ModuleRequest request(code);
    request.SetSenderCode(kPDFDriverModuleCode);
    request.Params() = params;
    EXPECT_EQ(request.Send(&SendAsDriver, kCorvaneModuleCode), 0);
    EXPECT_EQ(request.Status(), 0);
    return request.Reply().result;
}

// Each story's text of a saved document, one a line in the order they were
// made, by python3's json module.
constexpr const char* kStoryTexts = R"(import json,sys
doc=json.load(open(sys.argv[1],encoding='utf-8'))
for o in sorted(doc['objects'],key=lambda o:o['uid']):
    for i in o['interfaces']:
        if 'textModel' in i: print(i['textModel']['text'])
)";

}  // namespace

// The build as a driver's steps make it: 573 computes the passes (a limit
// of 12 pages over the 4-page template, at most 3), 576 and 504 count and
// then merge the nine records into the three page sets, the output document
// is saved and read back from its file; 542 answers a page set's records.
TEST_F(DocumentBuildHost, TheDriversStepsBuildAndMergeThreePageSets)
{
    constexpr size_t kLimitOn = 9024, kLimit = 9028;
    Template(4, 2, 3);
    ASSERT_EQ(scan(doc.db, doc.uid), 0);
    // As a session with the header-record switch leaves it: ten records
    // after the header, the run at the first.
    job->sequenceBase = 1;
    job->recordCount = 10;
    job->currentRecord = 0;
    job->outputDocument = doc;
    prefs[kLimitOn] = 0;
    const int32 limit = 12;
    std::memcpy(prefs + kLimit, &limit, sizeof limit);

    ModuleParams build{};
    build.SetArg(0, &doc);
    build.Set<int32>(100, 3);
    build.Set<uint8>(2, 1);
    EXPECT_EQ(DriverStep(573, build), 0);
    EXPECT_EQ(job->passCount, 3);
    EXPECT_EQ(host::PageCount(doc), 12);
    std::vector<std::pair<int32, int32>> expected;
    for (int32 set = 0; set < 3; ++set)
        for (int32 position = 0; position < 4; ++position)
            expected.push_back({set, position});
    EXPECT_EQ(Index(), expected);

    ModuleParams window{};
    window.Set<int32>(100, 0);
    window.Set<int32>(104, 9);
    EXPECT_EQ(DriverStep(576, window), 0);
    int32 processed = -1;
    ModuleParams batch{};
    batch.SetArg(0, &doc);
    batch.Set<int32>(100, 0);
    batch.Set<int32>(104, 9);
    batch.Set<int32>(108, 3);
    batch.Set<int32>(112, 1);
    batch.SetArg(1, &processed);
    // The count (pass 0) answers the nine records and merges nothing; the
    // building pass (1) of the same records merges them.
    EXPECT_EQ(DriverStep(504, batch), 0);
    EXPECT_EQ(processed, 9);
    const fs::path counted = folder / "counted.vdoc";
    ASSERT_EQ(host::SaveDocumentAs(doc, IDFile(counted.string())), kSuccess);
    std::string out;
    ASSERT_TRUE(test_support::HaveTool("python3"));
    ASSERT_EQ(test_support::RunTool({"python3", "-c", kStoryTexts, counted.string()}, &out), 0);
    std::string unmerged;
    for (int32 frame = 0; frame < 36; ++frame)
        unmerged += "Product\n";
    EXPECT_EQ(out, unmerged);
    job->currentRecord = 0;
    processed = -1;
    batch.Set<uint8>(0, 1);
    EXPECT_EQ(DriverStep(504, batch), 0);
    EXPECT_EQ(processed, 9);

    const fs::path saved = folder / "merged.vdoc";
    ASSERT_EQ(host::SaveDocumentAs(doc, IDFile(saved.string())), kSuccess);
    ASSERT_EQ(test_support::RunTool({"python3", "-c", kStoryTexts, saved.string()}, &out), 0);
    // The template's twelve frames, then each duplicated set's, in the
    // order the sets were made.
    std::string want;
    for (int32 set = 0; set < 3; ++set)
        for (int32 page = 0; page < 4; ++page)
            for (int32 key = 1; key <= 3; ++key)
                want += "Name " + std::to_string(3 * set + key) + "\n";
    EXPECT_EQ(out, want);

    ModuleParams entry{};
    int32 firstRecord = -1, lastRecord = -1;
    entry.Set<int32>(100, 1);
    entry.SetArg(2, &firstRecord);
    entry.SetArg(3, &lastRecord);
    EXPECT_EQ(DriverStep(542, entry), 0);
    EXPECT_EQ(firstRecord, 4);
    EXPECT_EQ(lastRecord, 6);
}
