// The PDF driver's host hooks inside the real host with the real engine: the
// form-XObject provider's modes, numbers and group hashes for item sequences
// (links through request 548 to the engine, page rules through 2002 to the
// rules stand-in of busstubs), a PDF/VT export whose static items are one
// form XObject on every page (qpdf, pdftotext), and a print to PostScript
// that the print-setup provider redirects and the draw handler filters
// (Ghostscript). The driver's hook context is set as its export and print
// runners set it.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

#include "common/ModuleBus.h"
#include "drivers/framework/DriverSettings.h"
#include "drivers/pdf/PDFFormXObjects.h"
#include "drivers/framework/OutputCommands.h"
#include "engine/tags/LinkRecords.h"
#include "platform/host/Documents.h"
#include "platform/sdk/CmdUtils.h"
#include "platform/sdk/HostObject.h"
#include "platform/sdk/IGraphicStyle.h"
#include "platform/sdk/IHierarchy.h"
#include "platform/sdk/IK2ServiceProvider.h"
#include "platform/sdk/IPDFExportCmdData.h"
#include "platform/sdk/IPDFExportSetupProvider.h"
#include "platform/sdk/IPDFFormXObjectSetupProvider.h"
#include "platform/sdk/IPDFPrePass.h"
#include "platform/sdk/IPrintSetupProvider.h"
#include "platform/sdk/ISpread.h"
#include "platform/sdk/ISwatches.h"
#include "platform/sdk/ITextModel.h"
#include "platform/sdk/IUIDData.h"
#include "platform/sdk/IWorkspace.h"
#include "platform/sdk/Utils.h"
#include "platform/host/HostCommands.h"
#include "tests/support/FixtureDocuments.h"
#include "tests/support/HostFixture.h"
#include "tests/support/ToolRunner.h"

namespace {

// The three driver classes below are created directly by ClassID, so their sums must match what
// the plug-in registers; the form provider, for example, is 0x178C00 + 0x15 = 0x178C15.
constexpr uint32 kPrefix = 0x178C00;
constexpr ClassID kFormProviderBoss = kPrefix + 0x15;
constexpr ClassID kDrawHandlerBoss = kPrefix + 0x11;
constexpr ClassID kStrategyBoss = kPrefix + 0x14;

// A stand-in for the driver's export provider: each page message puts the
// record's text into the linked frame.
constexpr ImplementationID kRecordServiceImpl = 0x1BA101;
// Both implementation IDs and the boss lie outside the driver's 0x178Cxx range, so the test's
// class cannot collide with one of the driver's.
constexpr ImplementationID kRecordProviderImpl = 0x1BA102;
constexpr ClassID kRecordProviderBoss = 0x1BA110;
// The host creates RecordProvider from its boss and passes nothing about the test, so the story to
// rewrite reaches it through this global. kInvalidUID means that no test has chosen a story.
UID gRecordStory = kInvalidUID;

// Puts the boss under the PDF export setup service; RecordProvider, on the same boss, then does
// the work when the host calls the providers of that service.
class RecordService : public CServiceProvider {
public:
    explicit RecordService(IPMUnknown* boss) : CServiceProvider(boss) {}
    ServiceID GetServiceID() const override { return kPDFExportSetupService; }
};
CREATE_PMINTERFACE(RecordService, kRecordServiceImpl);

class RecordProvider : public CPMUnknown<IPDFExportSetupProvider> {
public:
    explicit RecordProvider(IPMUnknown* boss) : CPMUnknown<IPDFExportSetupProvider>(boss) {}
    // Only the begin-page message changes text, so the new record is in the story before the
    // page's items are drawn. The other messages just answer 1.
    int16 HandlePDFExportMessage(const PDFExportMessage& m, int32 position) override
    {
        InterfacePtr<ITextModel> t(m.db, gRecordStory, IID_ITEXTMODEL);
        // The replaced range stops one character before the end, which keeps the story's closing
        // character. Position counts from 0, so position 2 gives "Record C".
        if (m.kind == PDFExportMessage::kBeginPage && t)
            host::cmds::ReplaceText(m.db, gRecordStory, 0, t->TotalLength() - 1,
                                    u"Record " + std::u16string(1, u'A' + position));
        return 1;
    }
};
CREATE_PMINTERFACE(RecordProvider, kRecordProviderImpl);

// Runs an external program and returns what it printed. The exit code goes to status if the caller
// passes one; callers that pass none judge the output alone.
std::string Tool(const std::vector<std::string>& argv, int* status = nullptr)
{
    const auto run = test_support::RunToolCollecting(argv, test_support::ToolErrors::WithOutput);
    if (status)
        *status = run.exitCode;
    return run.out;
}

// Computes the expected group key independently of the driver. Order matters: UIDs 1 and 2 give
// 124, then 124 * 529 + 2 + 123 = 65721, while 2 and 1 give 66249. An empty list gives 0.
int32 Key(std::initializer_list<UID> uids)
{
    int64 h = 0;
    // The mask after each step keeps h below 2^32, so the next product fits easily in 64 bits and
    // the result is the sum modulo 2^32. The cast at the end may turn a large key negative, as a
    // signed registry key would be.
    for (UID u : uids)
        h = (h * 529 + int64(u) + 123) & 0xFFFFFFFF;
    return int32(uint32(h));
}

// Fixture that loads the real plug-ins and reaches into their memory: the tests set the hook
// context and settings directly, call the driver's classes through the host, and then read the
// XObject tables. This state belongs to the plug-ins, not to the fixture, so each test sets what
// it depends on.
class PDFHooksHost : public test_support::HostFixture {
protected:
    PDFHooksHost() : HostFixture("pdfwriter-hooks") {}

    void SetUp() override
    {
        HostFixture::SetUp();
        ASSERT_TRUE(StartHost({"pdfwriter.so", "vdpcore.so", "slugtags.so", "busstubs.so"}));
        // These are C++ functions, so they are looked up by mangled name. The name encodes the
        // parameters but not the return type, so a changed parameter list makes the lookup fail,
        // while a changed return type must be followed by hand in the cast.
        auto context = reinterpret_cast<OutputHookContext& (*)()>(Symbol("pdfwriter.so", "_Z20GetOutputHookContextv"));
        // An accessor that was not found leaves the pointer null, which the combined assertion
        // below reports instead of a crash here.
        ctx = context ? &context() : nullptr;
        // A global variable has no mangled name and is itself the object, so its address is cast
        // directly and nothing is called.
        xobjects = static_cast<PDFXObjectData*>(Symbol("pdfwriter.so", "gPDFXObjects"));
        auto settings = reinterpret_cast<DriverSettings& (*)()>(Symbol("pdfwriter.so", "_Z17GetDriverSettingsv"));
        setFrameLink = reinterpret_cast<int16 (*)(IDataBase*, UID, const dbLinkRec*)>(
            Symbol("vdpcore.so", "_Z18SetFrameLinkRecordP9IDataBasejPK9dbLinkRec"));
        setAnswer = reinterpret_cast<BusStubsSetAnswerFn>(Symbol("busstubs.so", "BusStubsSetAnswer"));
        lastCall = reinterpret_cast<BusStubsLastCallFn>(Symbol("busstubs.so", "BusStubsLastCall"));
        auto reset = reinterpret_cast<BusStubsResetFn>(Symbol("busstubs.so", "BusStubsReset"));
        ASSERT_TRUE(ctx && xobjects && settings && setFrameLink && setAnswer && lastCall && reset);
        // The stub is reset before its answer is set, so the answer for request 2001 is the one in
        // force when the test body starts.
        reset();
        setAnswer(kRulesModuleCode, 2001, {0, 0, ""});   // no item has a rule
        // The address of the plug-in's own settings is kept, not a copy, so bytes written by a
        // test are what the driver reads.
        driverSettings = &settings();
        ASSERT_EQ(host::NewDocument(&doc), kSuccess);
        db = doc.db;
        page0 = host::PageUID(doc, 0);
    }
    void TearDown() override
    {
        // The context may hold pointers to lists and files that were locals of the test body and
        // are already gone, so it is cleared before the documents are closed. The check is needed
        // because TearDown also runs after a failed SetUp, when ctx can still be null.
        if (ctx)
            *ctx = OutputHookContext{};
        // The UID belongs to a document that is about to close, and the same number could name
        // something else in the next one.
        gRecordStory = kInvalidUID;
        host::CloseAllDocuments();
        HostFixture::TearDown();
    }

    // The record's integers are little-endian, as this machine's.
    void SetGrouping(int32 mode)
    {
        // The option sits at a byte offset inside a raw record, so it is copied with memcpy, which
        // needs no alignment. The offset is relative to the current family C block, not to the
        // start of the settings.
        std::memcpy(driverSettings->bytes + kFamilyC.current + kPDFFormXObjectOption, &mode, sizeof mode);
    }
    UID Text(PMReal top, const std::u16string& text)
    {
        return host::CreateTextFrame(doc, page0, PMRect(36, top, 300, top + 40), text);
    }
    // Rectangles start at x = 320 and text frames end at x = 300, so the two kinds never overlap
    // whatever top is given. The black fill gives the frame something to draw.
    UID Rect(PMReal top)
    {
        const UID r = host::CreateGraphicFrame(doc, page0, PMRect(320, top, 400, top + 40));
        InterfacePtr<IGraphicStyle> style(db, r, IID_IGRAPHICSTYLE);
        if (style)
            style->Apply(GraphicAttributeUtils::FillColor(Utils<ISwatchUtils>()->FindSwatch(db, "Black")));
        return r;
    }
    // Makes a frame variable for the provider by attaching a link record. A failed assertion
    // leaves only this helper, not the calling test, though the test is still marked as failed.
    void Link(UID frame)
    {
        dbLinkRec link{};
        link.key[0] = 1;
        link.key[1] = '7';
        ASSERT_EQ(setFrameLink(db, frame, &link), 0);
    }
    // Each call creates a new provider object, but the groups it finds are kept in the plug-in's
    // gPDFXObjects, so a new provider does not start from empty tables unless xobjects->Reset is
    // called.
    InterfacePtr<IPDFFormXObjectSetupProvider> Provider()
    {
        return InterfacePtr<IPDFFormXObjectSetupProvider>(static_cast<IPDFFormXObjectSetupProvider*>(
            hostsdk::CreateObject(kFormProviderBoss, IID_IPDFFORMXOBJECTSETUPPROVIDER)));
    }
    // Returns one string per page, in page order. A page without form XObjects gives an empty
    // string, and several names on a page are separated by commas.
    std::vector<std::string> PageForms(const std::string& pdf)
    {
        const std::string script = std::string(VDP_SOURCE_DIR) + "/platform/host/tests/tools/page_xobjects.py";
        std::istringstream lines(Tool({"python3", script, pdf}));
        std::vector<std::string> out;
        for (std::string line; std::getline(lines, line);)
            out.push_back(line);
        return out;
    }
    // Exports the pages at the given indices, counted from 0, in that order. An index may repeat:
    // {0, 0, 0, 0} writes the first page four times, which is how the PDF/VT test gets one page
    // per record.
    ErrorCode ExportPDF(const std::string& path, const std::vector<int32>& indices)
    {
        InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kPDFExportCmdBoss));
        InterfacePtr<IUIDData> bound(cmd, IID_IUIDDATA);
        InterfacePtr<ISysFileData> file(cmd, IID_ISYSFILEDATA);
        InterfacePtr<IOutputPages> pages(cmd, IID_IOUTPUTPAGES);
        if (!bound || !file || !pages)
            return kFailure;
        bound->Set(UIDRef(db, db->GetRootUID()));
        file->Set(IDFile(path));
        // The list is emptied and bound to the database before any page is appended to it.
        pages->Clear();
        pages->InitializeFrom(db);
        for (int32 i : indices)
            pages->AppendOutputPageUIDRef(UIDRef(db, host::PageUID(doc, i)));
        return CmdUtils::ProcessCommand(cmd);
    }
    std::string Path(const char* name) const { return (root / name).string(); }

    OutputHookContext* ctx = nullptr;
    PDFXObjectData* xobjects = nullptr;
    DriverSettings* driverSettings = nullptr;
    int16 (*setFrameLink)(IDataBase*, UID, const dbLinkRec*) = nullptr;
    BusStubsSetAnswerFn setAnswer = nullptr;
    BusStubsLastCallFn lastCall = nullptr;
    UIDRef doc;
    IDataBase* db = nullptr;
    UID page0 = kInvalidUID;
};

// One page's items through the provider: each item's mode and number, then
// the page end's.
struct Answer {
    // The cases below show the modes: 0 nothing to do, 1 starts a group, 2 continues it, 3 closes
    // a known group, 4 joins and closes, 5 closes a new group, 6 closes one and starts the next.
    // The number belongs to the group being closed; the modes that close nothing carry 0.
    int32 mode, number;
    bool operator==(const Answer&) const = default;
};
// The page end must be asked after the last item, because a group still open there gets its number
// only then. For n items the result therefore has n + 1 answers.
std::vector<Answer> RunPage(IPDFFormXObjectSetupProvider* p, IDataBase* db, int32 page, const std::vector<UID>& items)
{
    std::vector<Answer> out;
    p->BeginPage(page);
    for (UID uid : items) {
        InterfacePtr<IPMUnknown> obj(db, uid, IID_IHIERARCHY);
        // Starting from -1 shows up an answer that the provider left unset, since neither a mode
        // nor a number is expected to be -1.
        Answer a{-1, -1};
        p->GetItemMode(obj.get(), a.mode, a.number);
        out.push_back(a);
    }
    Answer end{-1, -1};
    std::vector<int32> used;
    p->GetPageMode(end.mode, end.number, used);
    out.push_back(end);
    return out;
}

// Runs item sequences under each grouping mode and compares three views of the same work: the
// answers given, the keys registered and the numbers filed for the page. It then repeats a page to
// see known groups recognised, and switches each activity flag off in turn.
TEST_F(PDFHooksHost, ModesNumbersAndGroupKeysOfItemSequences)
{
    const UID a = Text(36, u"static a"), b = Text(86, u"static b"), c = Rect(136);
    const UID linked = Text(186, u"linked");
    Link(linked);
    const UID picture = host::CreateGraphicFrame(doc, page0, PMRect(320, 200, 400, 280),
                                                 test_support::PagesFixture("disc.png").string());
    InterfacePtr<IHierarchy> pictureH(db, picture, IID_IHIERARCHY);
    // The frame's first child is the placed image itself. The frame and its content are separate
    // items, and grouping mode 2 treats them differently.
    const UID image = pictureH ? pictureH->GetChildUID(0) : kInvalidUID;
    ASSERT_NE(image, kInvalidUID);
    InterfacePtr<IHierarchy> pageH(db, page0, IID_IHIERARCHY);
    const UID layer = pageH ? pageH->GetParentUID() : kInvalidUID;   // the pages layer (769)
    ASSERT_EQ(db->GetClass(layer), kSpreadLayerBoss);

    struct Case {
        const char* what;
        int32 grouping;
        std::vector<UID> items;
        std::vector<Answer> answers;   // the items', then the page end's
        std::vector<int32> keys;       // registered, in order
    } cases[] = {
        {"three static items", 0, {a, b, c}, {{1, 0}, {2, 0}, {2, 0}, {5, 0}}, {Key({a, b, c})}},
        {"a linked item ends the group and is drawn", 0, {a, linked, b},
         {{1, 0}, {5, 0}, {1, 0}, {5, 1}}, {Key({a}), Key({b})}},
        {"a layer closes the group", 0, {a, layer, b}, {{1, 0}, {5, 0}, {1, 0}, {5, 1}}, {Key({a}), Key({b})}},
        {"a page closes the group", 0, {a, page0, b}, {{1, 0}, {5, 0}, {1, 0}, {5, 1}}, {Key({a}), Key({b})}},
        {"mode 2: a frame of one picture closes and starts", 2, {c, picture},
         {{1, 0}, {6, 0}, {5, 1}}, {Key({c}), Key({picture})}},
        {"mode 2: content joins and closes", 2, {c, image}, {{1, 0}, {4, 0}, {0, 0}}, {Key({c, image})}},
        {"mode 1: any frame closes and starts", 1, {a, b}, {{1, 0}, {6, 0}, {5, 1}}, {Key({a}), Key({b})}},
        {"mode 1: a linked item starts nothing", 1, {linked, a}, {{0, 0}, {1, 0}, {5, 0}}, {Key({a})}},
    };
    // Both flags are needed for the provider to be active; the end of this test clears them one at
    // a time.
    ctx->outputRunning = 1;
    ctx->vtActive = 1;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        SetGrouping(k.grouping);
        // Numbering starts again at 0 for each case, so the expected numbers do not depend on the
        // cases before it.
        xobjects->Reset(0);   // the page lists are made on first use
        auto p = Provider();
        ASSERT_TRUE(p);
        ASSERT_EQ(p->IsActive(), 1);
        p->ResetForExport();
        // Page index 2 is used rather than 0 so that the per-page bookkeeping is seen to follow
        // the index it was given.
        EXPECT_EQ(RunPage(p.get(), db, 2, k.items), k.answers);
        std::vector<int32> keys;
        for (const XObjectGroupEntry& e : xobjects->registry) {
            keys.push_back(e.key);
            EXPECT_EQ(e.pages, std::vector<int32>{2});
        }
        EXPECT_EQ(keys, k.keys);
        // The page lists grow up to the index in use: page 2 gives three lists, the first two for
        // pages never visited. All numbers handed out must be in the third, so its length equals
        // the counter; two closed groups give 2.
        ASSERT_EQ(xobjects->pageXObjects.size(), 3u);
        EXPECT_EQ(int32(xobjects->pageXObjects[2].size()), xobjects->xobjectCounter);
    }

    // The same page again (the next record): the group is known, no number.
    SetGrouping(0);
    xobjects->Reset(0);
    auto p = Provider();
    p->ResetForExport();
    EXPECT_EQ(RunPage(p.get(), db, 0, {a, b, c}), (std::vector<Answer>{{1, 0}, {2, 0}, {2, 0}, {5, 0}}));
    // The same items on the same page give the same key, so the page end answers 3 with the old
    // number 0 instead of 5 with a new one, and the counter stays at 1.
    EXPECT_EQ(RunPage(p.get(), db, 0, {a, b, c}), (std::vector<Answer>{{1, 0}, {2, 0}, {2, 0}, {3, 0}}));
    EXPECT_EQ(xobjects->xobjectCounter, 1);
    EXPECT_EQ(RunPage(p.get(), db, 1, {a, b, c}).back(), (Answer{5, 1}));   // another page: a number of its own

    // Inactive without PDF/VT or outside the driver's output.
    ctx->vtActive = 0;
    EXPECT_EQ(p->IsActive(), 0);
    ctx->vtActive = 1;
    ctx->outputRunning = 0;
    EXPECT_EQ(p->IsActive(), 0);
}

// The pre-pass tables: each page's end files the pre-pass object's group and
// page forms of that page (from 1) in the two tables; the next export's
// start hands them back to the object, which keeps what it did not hold.
TEST_F(PDFHooksHost, PrePassTablesAreFiledPerPageAndHandedBack)
{
    InterfacePtr<IPDFPrePassResult> result(
        static_cast<IPDFPrePassResult*>(hostsdk::CreateObject(kPDFPrePassBoss, IID_IPDFPREPASSRESULT)));
    ASSERT_TRUE(result);
    const UID a = Text(36, u"static a"), b = Text(86, u"static b");
    // The arguments are a page counted from 1 and its groups, each with its UIDs and its number;
    // -1 stands for a group that got no new number.
    result->RecordPage(2, {{{a, b}, 4}, {{a, b}, -1}});   // the same group again, known
    result->RecordPage(3, {{{b}, -1}});                   // known, but never numbered: left out
    using Entry = IPDFPrePassResult::Entry;
    // A group entry has the form's number as key, and its list holds the page first and then the
    // UIDs: form 4, page 2, items a and b.
    const std::vector<Entry> groups{{4, {2, int32(a), int32(b)}}};
    EXPECT_EQ(result->GetGroups(1, 3), groups);
    // The range takes in its first page, 3, whose one group never got a number, so nothing comes
    // back.
    EXPECT_EQ(result->GetGroups(3, 9), std::vector<Entry>{});
    // In the page table the key is the page and the list holds its form numbers, the reverse of
    // the group table's layout.
    EXPECT_EQ(result->GetPageForms(1, 9), (std::vector<Entry>{{2, {4}}}));

    ctx->outputRunning = 1;
    ctx->vtActive = 1;
    ctx->prePassResult = result.get();
    SetGrouping(0);
    xobjects->Reset(0);
    auto p = Provider();
    p->ResetForExport();
    p->BeginPage(0);
    p->EndPage(nullptr);   // page 1: nothing there
    EXPECT_TRUE(xobjects->prePassFirst.empty());
    // BeginPage counts from 0 and the tables from 1, so index 1 files what was recorded for page
    // 2.
    p->BeginPage(1);
    p->EndPage(nullptr);
    ASSERT_EQ(xobjects->prePassFirst.size(), 1u);
    EXPECT_EQ(xobjects->prePassFirst[0].key, 4);
    EXPECT_EQ(xobjects->prePassFirst[0].list, groups[0].list);
    ASSERT_EQ(xobjects->prePassSecond.size(), 1u);
    EXPECT_EQ(xobjects->prePassSecond[0].list, std::vector<int32>{4});

    // Handed back with an entry the object did not hold.
    xobjects->prePassFirst.push_back({9, {5, int32(b)}});
    xobjects->prePassSecond.push_back({5, {9}});
    // Page 2 is now in the table twice, with {4} and with {4, 9}. After the hand-back it must
    // appear once with both numbers, without a second 4.
    xobjects->prePassSecond.push_back({2, {4, 9}});
    // The reset at the start of an export does the handing back, so the entries added above must
    // be in place before it.
    p->ResetForExport();
    EXPECT_EQ(result->GetGroups(1, 9), (std::vector<Entry>{{4, {2, int32(a), int32(b)}}, {9, {5, int32(b)}}}));
    EXPECT_EQ(result->GetPageForms(1, 9), (std::vector<Entry>{{2, {4, 9}}, {5, {9}}}));
    // The object is held by a local pointer that ends with this test, so the context lets go of it
    // first.
    ctx->prePassResult = nullptr;
}

// Grouping mode 0 asks the rules plug-in (2002) whether a master item's page
// has rules: with rules the item is variable and ends the group.
TEST_F(PDFHooksHost, MasterItemsOnAPageWithRulesAreVariable)
{
    const std::vector<UID> masters = host::MasterSpreads(doc);
    ASSERT_FALSE(masters.empty());
    InterfacePtr<ISpread> master(db, masters.front(), IID_ISPREAD);
    ASSERT_TRUE(master && master->GetNumPages() > 0);
    // The item is put on the master page itself, which makes the provider ask about rules when it
    // meets it on a document page.
    const UID onMaster = host::CreateTextFrame(doc, master->GetNthPageUID(0), PMRect(36, 400, 300, 440), u"master");
    ASSERT_NE(onMaster, kInvalidUID);
    const UID a = Text(36, u"static a");
    ctx->outputRunning = 1;
    ctx->vtActive = 1;
    SetGrouping(0);
    struct Case {
        const char* rules;   // the pages (from 1) that have rules
        std::vector<Answer> answers;
    } cases[] = {
        {"4=", {{1, 0}, {5, 0}, {0, 0}}},   // page index 3 is page 4
        {"1=", {{1, 0}, {2, 0}, {5, 0}}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.rules);
        // The answer is set before the page is run, since the provider asks for it while handling
        // the master item.
        setAnswer(kRulesModuleCode, 2002, BusStubAnswer{0, 0, k.rules});
        xobjects->Reset(0);
        auto p = Provider();
        p->ResetForExport();
        // With rules on page 4 the master item closes a's group with mode 5 and nothing is left
        // open, so the page end answers 0. With rules on page 1 only, it joins with mode 2 and the
        // page end closes the group.
        EXPECT_EQ(RunPage(p.get(), db, 3, {a, onMaster}), k.answers);
        EXPECT_EQ(lastCall(kRulesModuleCode)->requestCode, 2002);
        // The provider was given index 3 and the request carries 4, so the conversion to pages
        // counted from 1 happens before the question is sent.
        EXPECT_EQ(lastCall(kRulesModuleCode)->numbers[0], 4);
        EXPECT_EQ(lastCall(kRulesModuleCode)->numbers[1], 0);
    }
}

// PDF/VT: the page once per record; three static items and a linked one.
// The static items are one form XObject that every page names.
TEST_F(PDFHooksHost, PDFVTExportWritesTheStaticItemsOnce)
{
    Text(36, u"Static one");
    Text(86, u"Static two");
    Rect(136);
    // The linked frame is the last item created, so the three static ones before it form one
    // unbroken group that it then closes.
    const UID linked = Text(186, u"Record");
    Link(linked);
    gRecordStory = host::StoryOfFrame(UIDRef(db, linked));
    // The service and the provider are joined on one boss, so the host can find the provider
    // through its service and call it during the export.
    hostsdk::DefineClass({kRecordProviderBoss, kInvalidClass,
                          {{IID_IK2SERVICEPROVIDER, kRecordServiceImpl}, {IID_IPDFEXPORTSETUPPROVIDER, kRecordProviderImpl}}});
    SetGrouping(2);
    // The driver's own export provider acts too while output runs; with no
    // job to merge it writes every page only in per-record mode (the split
    // would follow).
    const int32 perRecord = kPageSetModePerRecord;
    std::memcpy(driverSettings->bytes + kSetPageSetMode, &perRecord, sizeof perRecord);
    // Four entries of index 0 make four records of the same page. The context and the export
    // command get the same list, so the driver and the host agree on the pages.
    std::vector<int32> pageList{0, 0, 0, 0};
    IDFile out(Path("vt.pdf"));
    *ctx = OutputHookContext{};
    ctx->outputRunning = 1;
    ctx->vtActive = 1;
    ctx->pageList = &pageList;
    ctx->outputFile = &out;
    xobjects->Reset(0);
    ASSERT_EQ(ExportPDF(out.GetPath(), pageList), kSuccess);
    ctx->outputRunning = 0;

    // Four pages are written but one number is handed out: the first record registers the group,
    // and the later ones find it already known.
    EXPECT_EQ(xobjects->xobjectCounter, 1);
    ASSERT_EQ(xobjects->registry.size(), 1u);
    EXPECT_EQ(xobjects->pageXObjects, (std::vector<std::vector<int32>>{{0}}));
    int status = -1;
    const std::string check = Tool({"qpdf", "--check", out.GetPath()}, &status);
    EXPECT_EQ(status, 0) << check;
    const std::vector<std::string> forms = PageForms(out.GetPath());
    ASSERT_EQ(forms.size(), 4u);
    EXPECT_FALSE(forms[0].empty());
    // No comma means that the page names a single form, so the three static items were not split
    // over several.
    EXPECT_EQ(forms[0].find(','), std::string::npos) << forms[0];
    for (const std::string& f : forms)
        EXPECT_EQ(f, forms[0]);
    for (int i = 0; i < 4; ++i) {
        const std::string text =
            Tool({"pdftotext", "-f", std::to_string(i + 1), "-l", std::to_string(i + 1), out.GetPath(), "-"});
        EXPECT_NE(text.find("Static one"), std::string::npos) << i;
        EXPECT_NE(text.find("Static two"), std::string::npos) << i;
        // The record text must differ from page to page, A to D, which shows that the linked item
        // was drawn anew and did not end up in the shared form.
        EXPECT_NE(text.find(std::string("Record ") + char('A' + i)), std::string::npos) << i;
    }

    // Without PDF/VT the provider is not active: no form XObjects.
    ctx->outputRunning = 1;
    ctx->vtActive = 0;
    ASSERT_EQ(ExportPDF(Path("plain.pdf"), pageList), kSuccess);
    ctx->outputRunning = 0;
    for (const std::string& f : PageForms(Path("plain.pdf")))
        EXPECT_TRUE(f.empty()) << f;
}

// A print the driver started: its pages in its order into its file, only the
// draw list's items drawn.
TEST_F(PDFHooksHost, PrintGoesToTheDriversFileWithOnlyTheDrawListsItems)
{
    const UID shown = Text(36, u"Shown item");
    Text(86, u"Hidden item");
    const UID page1 = host::AddPage(doc);
    const UID second = host::CreateTextFrame(doc, page1, PMRect(36, 36, 300, 76), u"Second page");
    // Page index 1 is listed twice around index 0, so the output can match neither the document's
    // own order nor a list with repeats dropped.
    std::vector<int32> pageList{1, 0, 1};
    // The list names one item on each page; the frame with the hidden text is left out on purpose,
    // so its absence from the output shows the filter at work.
    UIDList drawList(db);
    drawList.Append(shown);
    drawList.Append(second);
    IDFile out(Path("print.ps"));
    ctx->outputRunning = 1;
    ctx->pageList = &pageList;
    ctx->drawList = &drawList;
    ctx->outputFile = &out;
    ctx->printOptionA = 1;
    InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kPrintCmdBoss));
    InterfacePtr<IPrintCmdData> data(cmd, IID_IPRINTCMDDATA);
    ASSERT_TRUE(data);
    // The command is given a document but no file name; the output path comes from the context's
    // outputFile through the print-setup provider.
    data->SetDocument(UIDRef(db, db->GetRootUID()));
    data->SetOptions(14);
    ASSERT_EQ(CmdUtils::ProcessCommand(cmd), kSuccess);
    ctx->outputRunning = 0;

    int status = -1;
    // The nullpage device interprets the whole file without producing output, so exit code 0 shows
    // that the PostScript runs to its end.
    Tool({"gs", "-q", "-dSAFER", "-dNOPAUSE", "-dBATCH", "-sDEVICE=nullpage", out.GetPath()}, &status);
    EXPECT_EQ(status, 0);
    const std::string text =
        Tool({"gs", "-q", "-dSAFER", "-dNOPAUSE", "-dBATCH", "-sDEVICE=txtwrite", "-sOutputFile=-", out.GetPath()});
    EXPECT_EQ(text.find("Hidden"), std::string::npos) << text;
    // Pages 2, 1, 2.
    const size_t first = text.find("Second page"), shownAt = text.find("Shown item");
    ASSERT_NE(first, std::string::npos) << text;
    ASSERT_NE(shownAt, std::string::npos) << text;
    EXPECT_LT(first, shownAt);
    // The search starts after the shown item, so it finds the second printing of page 2 and not
    // the first one again.
    EXPECT_NE(text.find("Second page", shownAt), std::string::npos) << text;
}

// Calls the two hooks directly, without a print, to pin down their limits: which print data items
// the strategy claims, and when the draw handler suppresses an item.
TEST_F(PDFHooksHost, StrategyAndDrawHandlerAnswerOnlyWhileOutputRuns)
{
    InterfacePtr<IPrintDataHelperStrategy> strategy(static_cast<IPrintDataHelperStrategy*>(
        hostsdk::CreateObject(kStrategyBoss, IID_IPRINTDATAHELPERSTRATEGY)));
    InterfacePtr<IDrwEvtHandler> handler(
        static_cast<IDrwEvtHandler*>(hostsdk::CreateObject(kDrawHandlerBoss, IID_IDRWEVTHANDLER)));
    ASSERT_TRUE(strategy && handler);
    EXPECT_EQ(strategy->IsHandledPrintData(30), 0);
    ctx->outputRunning = 1;
    for (int32 item : {30, 32, 33, 34, 35, 61, 118})
        EXPECT_EQ(strategy->IsHandledPrintData(item), 1) << item;
    // These are mostly neighbours of the claimed numbers, so a test for a range such as 30 to 35
    // would fail at 31.
    for (int32 item : {0, 31, 36, 60, 117, 119})
        EXPECT_EQ(strategy->IsHandledPrintData(item), 0) << item;

    const UID one = Text(36, u"one"), two = Text(86, u"two"), three = Text(136, u"three");
    UIDRef other;
    ASSERT_EQ(host::NewDocument(&other), kSuccess);
    // UIDs count only within their own database, so an item of a second document must be told
    // apart by its database and not by its number.
    const UID elsewhere = host::CreateTextFrame(other, host::PageUID(other, 0), PMRect(36, 36, 200, 70), u"x");
    UIDList list(db);
    list.Append(one);
    list.Append(two);
    ctx->drawList = &list;
    // An answer of 1 keeps the item from being drawn. The first case gets it, and each later case
    // changes one condition, which is enough to bring the answer back to 0.
    struct Case {
        const char* what;
        int16 running;
        int32 event;
        UIDRef item;
        uint8 flags;
        bool16 answer;
    } cases[] = {
        {"a third item", 1, kDrawItemEvent, UIDRef(db, three), DrawEventData::kPrinting, 1},
        {"a listed item", 1, kDrawItemEvent, UIDRef(db, one), DrawEventData::kPrinting, 0},
        {"the other listed item", 1, kDrawItemEvent, UIDRef(db, two), DrawEventData::kPrinting, 0},
        {"another document's item", 1, kDrawItemEvent, UIDRef(other.db, elsewhere), DrawEventData::kPrinting, 0},
        {"after drawing", 1, kDrawItemDoneEvent, UIDRef(db, three), DrawEventData::kPrinting, 0},
        {"on screen", 1, kDrawItemEvent, UIDRef(db, three), DrawEventData::kScreen, 0},
        {"outside the driver's output", 0, kDrawItemEvent, UIDRef(db, three), DrawEventData::kPrinting, 0},
    };
    for (const Case& k : cases) {
        ctx->outputRunning = k.running;
        DrawEventData e;
        e.eventID = k.event;
        e.item = k.item;
        e.flags = k.flags;
        EXPECT_EQ(handler->HandleDrawEvent(k.event, &e), k.answer) << k.what;
    }
    ctx->outputRunning = 1;
    // The same unlisted item that was suppressed above is used again, so the empty list alone
    // accounts for the different answer.
    UIDList empty(db);
    ctx->drawList = &empty;
    DrawEventData e;
    e.item = UIDRef(db, three);
    e.flags = DrawEventData::kPrinting;
    EXPECT_EQ(handler->HandleDrawEvent(kDrawItemEvent, &e), 0) << "an empty list draws everything";
}

}  // namespace
