// The page-object analysis of the PPML and VPS drivers in the real host with
// the real engine: pages of a document given to the driver's state-34 step as
// a merged batch, and the tables it leaves read back. Static runs into one
// "_O" object, the overlap split, reuse in place and by size, pass-through
// images, master items first, non-output layers left out, the optimiser's
// covered bounds, and what one object's export takes with an item (its story
// thread, the items its text holds).
#include "drivers/ppml/tests/ReuseDriverHost.h"
#include "common/KeyedRecordStore.h"
#include "drivers/optimizer/OptimizerIDs.h"
#include "drivers/reuse/PageObjects.h"
#include "drivers/reuse/ReuseJob.h"
#include "platform/host/HostCommands.h"
#include "platform/mac/MacMemory.h"
#include "platform/sdk/CmdUtils.h"
#include "platform/sdk/ICommand.h"
#include "platform/sdk/IDocumentLayer.h"
#include "platform/sdk/IHierarchy.h"
#include "platform/sdk/ILayerUtils.h"
#include "platform/sdk/ITextStrands.h"
#include "platform/sdk/IImportFileCmdData.h"
#include "platform/sdk/ISpreadLayer.h"
#include "platform/sdk/InterfacePtr.h"
#include "platform/sdk/Utils.h"

using namespace reuse_test;

namespace {

class PageObjectAnalysisHost : public ReuseDriverJobHost {
protected:
    // A picture marked as pass-through, analysed by the driver: the
    // placements and whether the object is the image's own file.
    void PassThrough(const char* plugIn, const char* placements, bool passThrough)
    {
        StartDriver(plugIn);
        NewDocument(1);
        const UID frame = Picture(0, 100, 100);
        auto toggle = Engine<int16 (*)(IDataBase*, UID)>("_Z22TogglePassThroughImageP9IDataBasej");
        ASSERT_TRUE(toggle);
        ASSERT_EQ(toggle(document.db, frame), 0);
        Analyze({0}, true);
        EXPECT_EQ(Placements(), placements);
        ASSERT_EQ(objects().size(), 1u);
        // The driver's own test: its source and object file are one.
        EXPECT_EQ(objects()[0].objectFile == objects()[0].sourcePath, passThrough);
        if (passThrough) {
            EXPECT_NE(objects()[0].deliveryName, objects()[0].objectFile) << "a name of its own for delivery";
        }
        reinterpret_cast<void (*)(bool)>(Symbol(plugIn, "_Z19FreeReusableObjectsb"))(true);
        EXPECT_TRUE(fs::exists(picture)) << "the image's own file stays";
    }

    void StartDriver(const char* plugIn, std::vector<std::string> more = {})
    {
        so = plugIn;
        std::vector<std::string> plugIns{"slugtags.so", plugIn};
        plugIns.insert(plugIns.end(), more.begin(), more.end());
        definition = StartWithDefinition(RowsDefinitions(), "Rows", plugIns);
        ASSERT_NE(definition, nullptr);
        outputJob = reinterpret_cast<OutputJobState& (*)()>(Symbol(plugIn, "_Z12GetOutputJobv"));
        reuseJob = reinterpret_cast<ReuseJobValues& (*)()>(Symbol(plugIn, "_Z11GetReuseJobv"));
        entries = reinterpret_cast<std::vector<ObjectFileEntry>& (*)()>(Symbol(plugIn, "_Z15ObjectFileTablev"));
        objects = reinterpret_cast<std::vector<ReusableObject>& (*)()>(Symbol(plugIn, "_Z19ReusableObjectTablev"));
        pages = reinterpret_cast<std::vector<PageEntry>& (*)()>(Symbol(plugIn, "_Z9PageTablev"));
        analyze = reinterpret_cast<void (*)()>(
            Symbol(plugIn, std::string(plugIn) == "vpswriter.so" ? "_Z21AnalyzeVPSPageObjectsv" : "_Z18AnalyzePageObjectsv"));
        ASSERT_TRUE(outputJob && reuseJob && entries && objects && pages && analyze);
        picture = root / "logo.pdf";
        ASSERT_TRUE(test_support::WriteTestPDF(picture, {{100, 60}}));
        out = root / "objects";
        fs::create_directories(out);
        OutputJobState& job = outputJob();
        test_support::SetP(job.jobName, "Mailer");
        const std::string folder = out.string() + "/";
        job.outputFolder = NewPtrClear(Size(folder.size() + 1));
        std::memcpy(job.outputFolder, folder.data(), folder.size());
        job.useTempFolder = 0;
        job.pagesPerRecord = 1;
        ReuseJobValues& v = reuseJob();
        v.ppml = std::string(plugIn) != "vpswriter.so";
        v.objectsPdf = true;
        v.bleed = 0;
        v.pageWidth = v.paperWidth = 612 << 16;
        v.pageHeight = v.paperHeight = 792 << 16;
    }

    void NewDocument(int32 pageCount)
    {
        host::CloseAllDocuments();
        ASSERT_EQ(host::NewDocument(&document), kSuccess);
        while (host::PageCount(document) < pageCount)
            host::AddPage(document);
    }

    // A frame on page n at (x, y) from the page's corner, w x h points.
    UID Text(int32 n, double x, double y, double w, double h, const std::u16string& text = u"Static")
    {
        const UID page = host::PageUID(document, n);
        const PMRect p = host::PageBounds(document, page);
        return host::CreateTextFrame(document, page, PMRect(p.left + x, p.top + y, p.left + x + w, p.top + y + h), text);
    }
    UID Picture(int32 n, double x, double y, const fs::path& file = {})
    {
        const UID page = host::PageUID(document, n);
        const PMRect p = host::PageBounds(document, page);
        return host::CreateGraphicFrame(document, page, PMRect(p.left + x, p.top + y, p.left + x + 100, p.top + y + 60),
                                        (file.empty() ? picture : file).string());
    }

    // The driver's state 34 over these pages of the document.
    void Analyze(const std::vector<int32>& pageList, bool optimise, bool keepTogether = true, bool bySize = false)
    {
        Clear();
        OutputJobState& job = outputJob();
        job.jobDocument = document;
        job.jobCancelled = 0;
        job.totalBatchPages = 0;
        job.pendingState = kDriverStateFinishBatch;
        job.batchPagePositions = NewPtrClear(Size(pageList.size() * sizeof(int32)));
        job.batchPageFlags = NewPtrClear(Size(pageList.size() * sizeof(int32)));
        std::memcpy(job.batchPagePositions, pageList.data(), pageList.size() * sizeof(int32));
        ReuseJobValues& v = reuseJob();
        v.printOptimization = optimise;
        v.keepTogether = keepTogether;
        v.matchBySize = bySize;
        analyze();
        EXPECT_EQ(job.jobState, kDriverStateFinishBatch) << Alerts();
        DisposePtr(job.batchPagePositions);
        DisposePtr(job.batchPageFlags);
        job.batchPagePositions = job.batchPageFlags = nullptr;
    }

    void Clear()
    {
        reinterpret_cast<void (*)()>(Symbol(so.c_str(), "_Z14ClearPageTablev"))();
        reinterpret_cast<void (*)(bool)>(Symbol(so.c_str(), "_Z21FreeObjectFileEntriesb"))(false);
        reinterpret_cast<void (*)(bool)>(Symbol(so.c_str(), "_Z19FreeReusableObjectsb"))(false);
    }

    // The placements, one letter each: O a group object, P an exported
    // single item, = an object placed again, T a pass-through image by its
    // own path.
    std::string Placements() const
    {
        std::string s;
        for (const ObjectFileEntry& e : entries()) {
            const std::string name = fs::path(e.fileName).filename().string();
            if (e.fileName == picture.string())
                s += 'T';
            else if (e.reusableObject >= 0 && size_t(e.reusableObject) < objects().size() &&
                     objects()[size_t(e.reusableObject)].useCount > 1 &&
                     &e != &entries()[FirstUse(e.reusableObject)])
                s += '=';
            else
                s += name.find("_O") != std::string::npos ? 'O' : name.find("_P") != std::string::npos ? 'P' : '?';
        }
        return s;
    }
    size_t FirstUse(int32 object) const
    {
        for (size_t k = 0; k < entries().size(); ++k)
            if (entries()[k].reusableObject == object)
                return k;
        return 0;
    }

    std::string Alerts() const
    {
        std::string text;
        for (const AlertRecord& a : AlertLog::Records())
            text += "\nalert: " + a.text;
        return text;
    }

    std::string so;
    OutputJobState& (*outputJob)() = nullptr;
    ReuseJobValues& (*reuseJob)() = nullptr;
    std::vector<ObjectFileEntry>& (*entries)() = nullptr;
    std::vector<ReusableObject>& (*objects)() = nullptr;
    std::vector<PageEntry>& (*pages)() = nullptr;
    void (*analyze)() = nullptr;
};

}  // namespace

// One page, items back to front; a picture is a candidate, a text frame and
// a picture whose link name begins with chartbot are static. Each static run
// is one "_O" object, cut where a candidate lies on it and, without print
// optimisation or keep-together, at every candidate.
TEST_F(PageObjectAnalysisHost, StaticRunsShareOneGroupObjectCutWhereACandidateOverlaps)
{
    StartDriver("ppmlwriter.so");
    const fs::path chart = root / "ChartBot-7.pdf";
    fs::copy_file(picture, chart);
    const struct {
        const char* what;
        bool overlap, chartbot, optimise, keepTogether;
        const char* placements;
        size_t objects;
    } cases[] = {
        {"static only", false, true, true, true, "O", 0},
        {"overlap splits the run", true, false, true, true, "OPO", 1},
        {"no overlap: one run after the picture", false, false, true, true, "PO", 1},
        {"print optimisation off cuts at the picture", false, false, false, true, "OPO", 1},
        {"keep-together off cuts at the picture", false, false, true, false, "OPO", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        NewDocument(1);
        Text(0, 36, 36, 200, 40);
        // Below the first frame, or over it.
        Picture(0, 50, c.overlap ? 40 : 200, c.chartbot ? chart : fs::path());
        Text(0, 36, 500, 200, 40);
        Analyze({0}, c.optimise, c.keepTogether);
        EXPECT_EQ(Placements(), c.placements);
        EXPECT_EQ(objects().size(), c.objects);
        ASSERT_EQ(pages().size(), 1u);
        for (const ObjectFileEntry& e : entries()) {
            EXPECT_EQ(e.pageEntry, 0);
            EXPECT_NE(Tool({"qpdf", "--check", e.fileName}).find("No syntax or stream encoding errors"),
                      std::string::npos)
                << e.fileName;
        }
    }
}

// The same picture on two records' pages: in place it is exported once and
// placed again with offsets 0; moved by 10 points it is exported again, unless
// print optimisation matches by size, which places the first object with
// offsetX 10 x 65536.
TEST_F(PageObjectAnalysisHost, RecurringPictureReusedInPlaceOrBySizeWithItsOffset)
{
    StartDriver("ppmlwriter.so");
    const struct {
        const char* what;
        double move;
        bool optimise, bySize;
        const char* placements;
        size_t objects;
        int32 offsetX;
    } cases[] = {
        {"in place", 0, false, false, "P=", 1, 0},
        {"moved, by position", 10, false, false, "PP", 2, 0},
        {"moved, by size", 10, true, true, "P=", 1, 10 * 65536},
        {"moved left, by size", -10, true, true, "P=", 1, -10 * 65536},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        NewDocument(2);
        Picture(0, 100, 100);
        Picture(1, 100 + c.move, 100);
        Analyze({0, 1}, c.optimise, true, c.bySize);
        ASSERT_EQ(pages().size(), 2u);
        EXPECT_EQ(Placements(), c.placements);
        EXPECT_EQ(objects().size(), c.objects);
        ASSERT_EQ(entries().size(), 2u);
        EXPECT_EQ(entries()[1].pageEntry, 1);
        EXPECT_EQ(entries()[1].offsetX, c.offsetX);
        EXPECT_EQ(entries()[1].offsetY, 0);
        if (c.objects == 1) {
            EXPECT_EQ(objects()[0].useCount, 2);
            EXPECT_EQ(entries()[1].fileName, entries()[0].fileName);
        }
    }
}

// A picture marked as pass-through: the PPML driver places the image's own
// file and never deletes it; the VPS driver exports it like any other item.
TEST_F(PageObjectAnalysisHost, PassThroughImageByItsPathInPPML) { PassThrough("ppmlwriter.so", "T", true); }
TEST_F(PageObjectAnalysisHost, PassThroughImageExportedInVPS) { PassThrough("vpswriter.so", "P", false); }

// The page's items: its master page's first, then its own, each back to
// front; groups become their frames; items on a layer that does not print
// are left out.
TEST_F(PageObjectAnalysisHost, MasterItemsFirstAndNonOutputLayersLeftOut)
{
    StartDriver("ppmlwriter.so");
    auto collect = reinterpret_cast<std::vector<UIDRef> (*)(const UIDRef&, int32)>(
        Symbol(so.c_str(), "_Z16CollectPageItemsRK6UIDRefi"));
    ASSERT_TRUE(collect);
    NewDocument(1);
    const UID page = host::PageUID(document, 0);
    const UID own1 = Text(0, 36, 300, 100, 40);
    const UID g1 = Text(0, 36, 400, 100, 40), g2 = Picture(0, 200, 400);
    const UID group = host::GroupItems(document, {g1, g2});
    ASSERT_NE(group, kInvalidUID);
    // Two master items, drawn behind the page's own.
    const UID master = host::MasterSpreads(document).at(0);
    InterfacePtr<IHierarchy> ms(document.db, master, IID_IHIERARCHY);
    ASSERT_TRUE(ms && ms->GetChildCount() > 1);
    const PMRect p = host::PageBounds(document, page);
    UID m1 = kInvalidUID, m2 = kInvalidUID;
    const UID masterLayer = ms->GetChildUID(1);
    ASSERT_EQ(host::cmds::NewFrame(document.db, masterLayer, PMRect(p.left + 10, p.top + 10, p.left + 90, p.top + 40),
                                   host::model::FrameKind::Text, u"head", "", &m1),
              kSuccess);
    ASSERT_EQ(host::cmds::NewFrame(document.db, masterLayer, PMRect(p.left + 10, p.top + 700, p.left + 90, p.top + 740),
                                   host::model::FrameKind::Text, u"foot", "", &m2),
              kSuccess);
    auto uids = [](const std::vector<UIDRef>& items) {
        std::vector<UID> out;
        for (const UIDRef& r : items)
            out.push_back(r.uid);
        return out;
    };
    EXPECT_EQ(uids(collect(document, 0)), (std::vector<UID>{m1, m2, own1, g1, g2}));

    // A second layer that does not print: its item is not listed.
    Utils<ILayerUtils> layers;
    InterfacePtr<ICommand> add(layers->QueryNewLayerCmd(document, PMString("Hidden")));
    ASSERT_EQ(CmdUtils::ProcessCommand(add), kSuccess);
    const UID hiddenLayer = add->GetItemList()->At(0);
    InterfacePtr<IHierarchy> spread(document.db, InterfacePtr<IHierarchy>(document.db, page, IID_IHIERARCHY)->GetSpreadUID(),
                                    IID_IHIERARCHY);
    UID onHidden = kInvalidUID;
    for (int32 c = 0; c < spread->GetChildCount() && onHidden == kInvalidUID; ++c) {
        InterfacePtr<ISpreadLayer> sl(document.db, spread->GetChildUID(c), IID_ISPREADLAYER);
        if (sl && sl->GetDocLayerUID() == hiddenLayer) {
            ASSERT_EQ(host::cmds::NewFrame(document.db, spread->GetChildUID(c),
                                           PMRect(p.left + 300, p.top + 36, p.left + 400, p.top + 80),
                                           host::model::FrameKind::Text, u"hidden", "", &onHidden),
                      kSuccess);
        }
    }
    ASSERT_NE(onHidden, kInvalidUID);
    EXPECT_EQ(uids(collect(document, 0)), (std::vector<UID>{m1, m2, own1, g1, g2, onHidden}));
    InterfacePtr<ICommand> off(CmdUtils::CreateCommand(kPrintLayerCmdBoss));
    InterfacePtr<IBoolData>(off, IID_IBOOLDATA)->Set(0);
    off->SetItemList(UIDList(UIDRef(document.db, hiddenLayer)));
    ASSERT_EQ(CmdUtils::ProcessCommand(off), kSuccess);
    EXPECT_EQ(uids(collect(document, 0)), (std::vector<UID>{m1, m2, own1, g1, g2}));
}

// An interactive item (a page item shown by its child items) is printable
// like a frame, on the page and in a group; the object draws its content and
// the members of groups.
TEST_F(PageObjectAnalysisHost, InteractiveItemsAreListedAndDrawnInTheirObject)
{
    StartDriver("ppmlwriter.so");
    auto collect = reinterpret_cast<std::vector<UIDRef> (*)(const UIDRef&, int32)>(
        Symbol(so.c_str(), "_Z16CollectPageItemsRK6UIDRefi"));
    ASSERT_TRUE(collect);
    NewDocument(1);
    const UID plain = Text(0, 36, 36, 200, 40, u"Plain");
    const UID button = host::GroupItems(document, {Text(0, 36, 200, 200, 40, u"Button")}, kInteractiveItemBoss);
    const UID inner = host::GroupItems(document, {Text(0, 36, 400, 200, 40, u"Inner")}, kInteractiveItemBoss);
    const UID group = host::GroupItems(document, {inner, Text(0, 300, 400, 100, 40, u"Beside")});
    ASSERT_NE(button, kInvalidUID);
    ASSERT_NE(group, kInvalidUID);
    ASSERT_EQ(document.db->GetClass(button), kInteractiveItemBoss);
    std::vector<UID> listed;
    for (const UIDRef& r : collect(document, 0))
        listed.push_back(r.uid);
    ASSERT_EQ(listed.size(), 4u);
    EXPECT_EQ(listed[0], plain);
    EXPECT_EQ(listed[1], button);
    EXPECT_EQ(listed[2], inner);

    Analyze({0}, true);
    ASSERT_EQ(Placements(), "O");
    const std::string pdf = entries()[0].fileName;
    std::string text;
    ASSERT_EQ(test_support::RunTool({"pdftotext", pdf, "-"}, &text), 0);
    for (const char* word : {"Plain", "Button", "Inner", "Beside"})
        EXPECT_NE(text.find(word), std::string::npos) << word << " in " << text;
}

// An object of a text frame draws the frames its story flows into and the
// items its text holds, with their own contents.
TEST_F(PageObjectAnalysisHost, ExportSetTakesTheStoryThreadAndInlineItems)
{
    StartDriver("ppmlwriter.so");
    auto exportSet = reinterpret_cast<UIDList (*)(const std::vector<UIDRef>&, size_t, size_t)>(
        Symbol(so.c_str(), "_Z22CollectObjectExportSetRKSt6vectorI6UIDRefSaIS0_EEmm"));
    ASSERT_TRUE(exportSet);
    NewDocument(1);
    const UID first = Text(0, 36, 36, 200, 30, u"one two three four five six seven eight nine ten eleven twelve");
    const UID second = Text(0, 36, 300, 200, 200, u"");
    const UID alone = Text(0, 300, 300, 100, 100, u"alone");
    auto column = [&](UID frame) {
        InterfacePtr<IHierarchy> h(document.db, frame, IID_IHIERARCHY);
        return h->GetChildUID(0);
    };
    InterfacePtr<ICommand> link(CmdUtils::CreateCommand(kTextLinkCmdBoss));
    UIDList pair(UIDRef(document.db, column(first)));
    pair.Append(column(second));
    link->SetItemList(pair);
    ASSERT_EQ(CmdUtils::ProcessCommand(link), kSuccess);
    // An inline frame at the start of the story, which the first frame shows.
    const UIDRef story(document.db, host::StoryOfFrame(UIDRef(document.db, first)));
    InterfacePtr<ICommand> inlineCmd(
        OwnedItemUtils::BuildNewOwnedFrameCmd(story, 0, PMRect(0, 0, 20, 10), 0, 1, WideString(u"in")));
    ASSERT_TRUE(inlineCmd);
    ASSERT_EQ(CmdUtils::ProcessCommand(inlineCmd), kSuccess);
    const UID holder = inlineCmd->GetItemList()->At(0), inlineFrame = inlineCmd->GetItemList()->At(1);

    const std::vector<UIDRef> items{UIDRef(document.db, first), UIDRef(document.db, second),
                                    UIDRef(document.db, alone)};
    const struct {
        const char* what;
        size_t from, to;
        std::vector<UID> in, out;
    } cases[] = {
        {"the first frame", 0, 0, {first, column(first), second, column(second), holder, inlineFrame}, {alone}},
        {"the second frame leads back to the first", 1, 1, {first, second, inlineFrame}, {alone}},
        {"a frame of its own", 2, 2, {alone, column(alone)}, {first, second, holder, inlineFrame}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const UIDList set = exportSet(items, c.from, c.to);
        for (UID u : c.in)
            EXPECT_TRUE(set.Contains(u)) << u;
        for (UID u : c.out)
            EXPECT_FALSE(set.Contains(u)) << u;
    }
}

// An optimiser frame stands for the items it replaced: it splits the static
// run below it when those items' bounds overlap the run, whatever its own
// bounds are.
TEST_F(PageObjectAnalysisHost, OptimiserFrameOverlapIsDecidedByItsCoveredBounds)
{
    StartDriver("ppmlwriter.so", {"leanjob.so"});
    // The record an optimiser frame carries: its file's path in a field of
    // 1,024 bytes, then the 16.16 bounds of each item it replaced.
    auto store = [this](UID frame, const std::string& path, const PMRect& covered) {
        const int32 length = 1024 + 16;
        Ptr block = NewPtrClear(length);
        std::memcpy(block, path.data(), std::min<size_t>(path.size(), 1023));
        const int32 v[4] = {int32(covered.left * 65536), int32(covered.top * 65536), int32(covered.right * 65536),
                            int32(covered.bottom * 65536)};
        std::memcpy(block + 1024, v, sizeof v);
        return SetObjectBlobItem(kOptimizerRecordIDs, document.db, frame, kKeyedRecordPageItem, kOptimizerItemTag,
                                 block, length);
    };
    for (const bool coveredOverlaps : {false, true}) {
        SCOPED_TRACE(coveredOverlaps);
        NewDocument(1);
        Text(0, 36, 36, 200, 40);
        // The optimiser's frame lies away from the static frame; the item it
        // stands for lies on it or beside it.
        const UID frame = Text(0, 36, 600, 100, 60, u"");
        const PMRect p = host::PageBounds(document, host::PageUID(document, 0));
        const double x = p.left + (coveredOverlaps ? 40 : 400), y = p.top + 40;
        ASSERT_EQ(store(frame, picture.string(), PMRect(x, y, x + 50, y + 20)), 1);
        Text(0, 36, 300, 200, 40);
        Analyze({0}, true);
        // The optimiser's file is copied to a "_P" object of its own.
        EXPECT_EQ(Placements(), coveredOverlaps ? "OPO" : "PO");
    }
}

// An object's content geometry is what was recorded for the item: nothing
// for an optimiser frame (whatever it holds), the main plug-in's record for
// content it placed; the frame's own child only when neither answers.
TEST_F(PageObjectAnalysisHost, ContentGeometryComesFromWhatWasRecordedForTheItem)
{
    StartDriver("ppmlwriter.so", {"leanjob.so"});
    for (const bool optimiser : {true, false}) {
        SCOPED_TRACE(optimiser ? "optimiser frame" : "placed by the merge");
        NewDocument(1);
        const UID frame = Picture(0, 100, 100);
        const UIDRef item(document.db, frame);
        if (optimiser) {
            Ptr block = NewPtrClear(1024 + 16);
            std::memcpy(block, picture.string().data(), picture.string().size());
            ASSERT_EQ(SetObjectBlobItem(kOptimizerRecordIDs, document.db, frame, kKeyedRecordPageItem,
                                        kOptimizerItemTag, block, 1024 + 16),
                      1);
        } else {
            auto add = Engine<int32 (*)(IDataBase*, UID, const PMString&, int16, int32)>(
                "_Z20RegisterReusableItemP9IDataBasejRK8PMStringsi");
            auto mark = Engine<int16 (*)(IDataBase*, UID, int32, int32)>("_Z16SetItemReuseInfoP9IDataBasejii");
            ASSERT_TRUE(add && mark);
            const int32 index = add(document.db, frame, PMString::FromUTF8(picture.string()), 2, 5);
            ASSERT_GE(index, 0);
            ASSERT_EQ(mark(document.db, frame, index, 1), 1);
        }
        // What 575 tells about the item, asked as the driver asks.
        char* text = nullptr;
        int32 cls = -1;
        double bounds[4] = {0, 0, 0, 0}, t[4] = {0, 0, 0, 0};
        int16 repeat = 0;
        const int32 placed = Send(575, {&item, &text, &cls, bounds, &t[0], &t[1], &t[2], &t[3], &repeat});
        if (text)
            DisposePtr(text);
        EXPECT_EQ(placed == 0, !optimiser);

        Analyze({0}, true);
        ASSERT_EQ(objects().size(), 1u) << Placements();
        const ReusableObject& o = objects()[0];
        if (optimiser) {
            EXPECT_EQ(o.contentClass, 0);
            EXPECT_EQ(o.contentRect.left, 0);
            EXPECT_EQ(o.contentRect.right, 0);
            EXPECT_EQ(o.contentTransform.v[3], 0);
        } else {
            EXPECT_EQ(o.contentClass, cls);
            EXPECT_NE(o.contentClass, int32(kPlacedGraphicItemBoss.Get())) << "not the frame's child";
            EXPECT_DOUBLE_EQ(o.contentRect.left, bounds[0]);
            EXPECT_DOUBLE_EQ(o.contentRect.top, bounds[1]);
            EXPECT_DOUBLE_EQ(o.contentRect.right, bounds[2]);
            EXPECT_DOUBLE_EQ(o.contentRect.bottom, bounds[3]);
            for (int k = 0; k < 4; ++k)
                EXPECT_DOUBLE_EQ(o.contentTransform.v[k], t[k]) << k;
        }
    }
}

// The main plug-in places a picture the data repeats only once: the later
// frames keep no content and carry a repeat mark of the first placement.
// Each driver places such a frame by the first placement's object, in place
// or moved when matched by size; a repeat whose first placement the job never
// analysed has no object: its entry names no file and the report says so.
TEST_F(PageObjectAnalysisHost, ARepeatTheMergeLeftEmptyIsPlacedByTheFirstObject)
{
    for (const char* plugIn : {"ppmlwriter.so", "vpswriter.so"}) {
        SCOPED_TRACE(plugIn);
        StartDriver(plugIn);
        auto add = Engine<int32 (*)(IDataBase*, UID, const PMString&, int16, int32)>(
            "_Z20RegisterReusableItemP9IDataBasejRK8PMStringsi");
        auto mark = Engine<int16 (*)(IDataBase*, UID, int32, int32)>("_Z16SetItemReuseInfoP9IDataBasejii");
        auto clear = Engine<void (*)()>("_Z18ClearReusableItemsv");
        ASSERT_TRUE(add && mark && clear);
        const struct {
            const char* what;
            double move;
            bool bySize;
            std::vector<int32> pages;
            const char* placements;
            int32 offsetX;
        } cases[] = {
            {"in place", 0, false, {0, 1}, "P=", 0},
            {"moved, by size", 10, true, {0, 1}, "P=", 10 * 65536},
            {"first placement not output", 0, false, {1}, "?", 0},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            clear();
            NewDocument(2);
            // Placed as the merge places a file, with its image kind.
            const UID page0 = host::PageUID(document, 0);
            const PMRect p0 = host::PageBounds(document, page0);
            SDKLayoutHelper helper;
            const UIDRef spread(document.db, InterfacePtr<IHierarchy>(document.db, page0, IID_IHIERARCHY)->GetSpreadUID());
            const UID first = helper
                                  .PlaceFileInFrame(IDFile(picture.string()), helper.GetSpreadLayerRef(spread),
                                                    PMRect(p0.left + 100, p0.top + 100, p0.left + 200, p0.top + 160))
                                  .uid;
            ASSERT_NE(first, kInvalidUID);
            const UID page = host::PageUID(document, 1);
            const PMRect p = host::PageBounds(document, page);
            const UID repeat = host::CreateGraphicFrame(
                document, page, PMRect(p.left + 100 + c.move, p.top + 100, p.left + 200 + c.move, p.top + 160));
            const int32 index = add(document.db, first, PMString::FromUTF8(picture.string()), 2, 0);
            ASSERT_GE(index, 0);
            ASSERT_EQ(mark(document.db, first, index, 1), 1);
            ASSERT_EQ(mark(document.db, repeat, index, 0), 1);
            OutputJobState& job = outputJob();
            job.errorsList = NewHandle(0);
            Analyze(c.pages, true, true, c.bySize);
            EXPECT_EQ(Placements(), c.placements);
            const ObjectFileEntry& last = entries().back();
            EXPECT_EQ(last.offsetX, c.offsetX);
            const std::string errors(*job.errorsList, size_t(GetHandleSize(job.errorsList)));
            if (c.pages.size() == 2) {
                ASSERT_EQ(objects().size(), 1u);
                EXPECT_EQ(objects()[0].useCount, 2);
                EXPECT_EQ(last.fileName, entries()[0].fileName);
                EXPECT_EQ(errors, "");
            } else {
                EXPECT_TRUE(objects().empty());
                EXPECT_EQ(last.fileName, "");
                EXPECT_EQ(last.reusableObject, -1);
                EXPECT_EQ(errors, "\tA repeated picture on page 2 has no object to place it by and is left out.\r");
            }
            DisposeHandle(job.errorsList);
            job.errorsList = nullptr;
        }
        host::CloseAllDocuments();
        TearDown();
        SetUp();
    }
}
