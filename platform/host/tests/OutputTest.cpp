// The host's outputs, checked by real tools: PDF export (pdfinfo, pdftotext,
// pdftoppm, pdfimages, qpdf), its export set-up hooks, document-part tree and
// form XObjects, EPS export and print to PostScript (Ghostscript), and print
// to a CUPS printer (a private cupsd).
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <set>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <regex>
#include <sstream>

#include "PlacementTestSupport.h"
#include "platform/host/HostCommands.h"
#include "platform/host/TextComposer.h"
#include "platform/sdk/CmdUtils.h"
#include "platform/sdk/Command.h"
#include "platform/sdk/HostObject.h"
#include "platform/sdk/IGraphicStyle.h"
#include "platform/sdk/IHierarchy.h"
#include "platform/sdk/IK2ServiceProvider.h"
#include "platform/sdk/IEPSExportPrefs.h"
#include "platform/sdk/IPageList.h"
#include "platform/sdk/IPDFExportCmdData.h"
#include "platform/sdk/IPDFExportSetupProvider.h"
#include "platform/sdk/IPDFFormXObjectSetupProvider.h"
#include "platform/sdk/ErrorUtils.h"
#include "platform/sdk/IPrintSetupProvider.h"
#include "platform/sdk/ISession.h"
#include "platform/sdk/ISwatches.h"
#include "platform/sdk/ITextAttributes.h"
#include "platform/sdk/ITextFrameColumn.h"
#include "platform/sdk/ITextModel.h"
#include "platform/sdk/IUIDData.h"
#include "platform/sdk/IWorkspace.h"
#include "platform/sdk/Utils.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/ToolRunner.h"

namespace {

using testplace::RunProgram;

// IDs of the test's stand-in driver (numbers of its own).
constexpr ImplementationID kTestExportServiceImpl = 0x1BA001;
constexpr ImplementationID kTestExportProviderImpl = 0x1BA002;
constexpr ImplementationID kTestPrintServiceImpl = 0x1BA003;
constexpr ImplementationID kTestPrintProviderImpl = 0x1BA004;
constexpr ImplementationID kTestDrawServiceImpl = 0x1BA005;
constexpr ImplementationID kTestDrawHandlerImpl = 0x1BA006;
constexpr ImplementationID kTestFormServiceImpl = 0x1BA007;
constexpr ImplementationID kTestFormProviderImpl = 0x1BA008;
constexpr ClassID kTestExportProviderBoss = 0x1BA010;
constexpr ClassID kTestPrintProviderBoss = 0x1BA011;
constexpr ClassID kTestDrawHandlerBoss = 0x1BA012;
constexpr ClassID kTestFormProviderBoss = 0x1BA013;

// What the stand-in driver does; reset by each test.
struct Driver {
    std::vector<std::pair<int32, int32>> messages;   // kind, position
    std::vector<int32> skip;                         // positions answered 0
    std::function<void(const PDFExportMessage&, int32)> onMessage;
    // Print: where the print goes, the page indices, the items drawn (empty: all).
    std::string printFile;
    std::vector<int32> pageList;
    UIDList drawList;
    std::vector<int32> printSkip;
    std::function<void()> onDraw;   // at each item drawn for an output
    // The print hooks called, in order, and the print object's page list.
    std::string calls;
    std::vector<int32> pageListSeen;
    // Form XObjects: active when any item is static; each answer as
    // {page index, uid, mode, number} (uid 0: the page end).
    std::vector<UID> staticItems;
    std::vector<std::array<int32, 4>> modes;
};
Driver& TheDriver()
{
    static Driver d;
    return d;
}


class TestExportService : public CServiceProvider {
public:
    explicit TestExportService(IPMUnknown* boss) : CServiceProvider(boss) {}
    ServiceID GetServiceID() const override { return kPDFExportSetupService; }
};
CREATE_PMINTERFACE(TestExportService, kTestExportServiceImpl);

class TestExportProvider : public CPMUnknown<IPDFExportSetupProvider> {
public:
    explicit TestExportProvider(IPMUnknown* boss) : CPMUnknown<IPDFExportSetupProvider>(boss) {}
    int16 HandlePDFExportMessage(const PDFExportMessage& m, int32 position) override
    {
        Driver& d = TheDriver();
        d.messages.emplace_back(m.kind, position);
        if (d.onMessage)
            d.onMessage(m, position);
        const bool skip = std::find(d.skip.begin(), d.skip.end(), position) != d.skip.end();
        return m.kind == PDFExportMessage::kBeginPage && skip ? 0 : 1;
    }
};
CREATE_PMINTERFACE(TestExportProvider, kTestExportProviderImpl);

class TestPrintService : public CServiceProvider {
public:
    explicit TestPrintService(IPMUnknown* boss) : CServiceProvider(boss) {}
    ServiceID GetServiceID() const override { return kPrintSetupService; }
};
CREATE_PMINTERFACE(TestPrintService, kTestPrintServiceImpl);

class TestPrintProvider : public CPrintSetupProvider {
public:
    explicit TestPrintProvider(IPMUnknown* boss) : CPrintSetupProvider(boss) {}
    void SetUpPrintOutputFile(bool16& handled, IPrintData* data) override
    {
        if (TheDriver().printFile.empty())
            return;
        handled = 1;
        data->SetPrintToFile(1);
        data->SetOutputFile(IDFile(TheDriver().printFile));
    }
    void SetUpPrinterInfo(bool16& handled, IPrintData*, IPrintContext* ctx) override
    {
        if (TheDriver().pageList.empty())
            return;
        handled = 1;
        InterfacePtr<IPageList> list(ctx->GetDataBase(), ctx->GetDataBase()->GetRootUID(), IID_IPAGELIST);
        UIDList pages(ctx->GetDataBase());
        for (int32 i : TheDriver().pageList)
            pages.Append(list->GetNthPageUID(i));
        ctx->ClearPageList();
        ctx->SetPageList(pages);
    }
    void SetUpPrintToFile(bool16&, IPrintData*) override { TheDriver().calls += "tofile "; }
    void BeginPrintPages(IPrintObject* printObject, const std::vector<int32>& skip) override
    {
        TheDriver().calls += "begin ";
        CPrintSetupProvider::BeginPrintPages(printObject, skip);
        if (printObject)
            printObject->SetPageList(TheDriver().printSkip);
    }
    bool16 PreparePrintPage(IPrintObject* printObject, int32 position) override
    {
        TheDriver().calls += "page" + std::to_string(position) + " ";
        if (printObject)
            TheDriver().pageListSeen = printObject->GetPageList();
        const auto& s = TheDriver().printSkip;
        return std::find(s.begin(), s.end(), position) == s.end();
    }
    void EndPrintPages() override { TheDriver().calls += "end"; }
    void AbortPrintPages() override { TheDriver().calls += "abort"; }
};
CREATE_PMINTERFACE(TestPrintProvider, kTestPrintProviderImpl);

class TestDrawService : public CServiceProvider {
public:
    explicit TestDrawService(IPMUnknown* boss) : CServiceProvider(boss) {}
    ServiceID GetServiceID() const override { return kDrawEventHandlerService; }
};
CREATE_PMINTERFACE(TestDrawService, kTestDrawServiceImpl);

class TestDrawHandler : public CPMUnknown<IDrwEvtHandler> {
public:
    explicit TestDrawHandler(IPMUnknown* boss) : CPMUnknown<IDrwEvtHandler>(boss) {}
    void RegisterDrawEvents(IDrwEvtDispatcher* d) override { d->RegisterHandler(kDrawItemEvent, this, 1); }
    void UnregisterDrawEvents(IDrwEvtDispatcher* d) override { d->UnRegisterHandler(kDrawItemEvent, this); }
    bool16 HandleDrawEvent(int32 eventID, DrawEventData* e) override
    {
        if (TheDriver().onDraw && (e->flags & DrawEventData::kPrinting))
            TheDriver().onDraw();
        const UIDList& list = TheDriver().drawList;
        return eventID == kDrawItemEvent && (e->flags & DrawEventData::kPrinting) && !list.IsEmpty() &&
               e->item.db == list.GetDataBase() && !list.Contains(e->item.uid);
    }
};
CREATE_PMINTERFACE(TestDrawHandler, kTestDrawHandlerImpl);

class TestFormService : public CServiceProvider {
public:
    explicit TestFormService(IPMUnknown* boss) : CServiceProvider(boss) {}
    ServiceID GetServiceID() const override { return kPDFFormXObjectSetupService; }
};
CREATE_PMINTERFACE(TestFormService, kTestFormServiceImpl);

// Groups each run of static items; a run seen before on the same page
// answers 3, as the PDF driver does for a page gone through again.
class TestFormProvider : public CPMUnknown<IPDFFormXObjectSetupProvider> {
public:
    explicit TestFormProvider(IPMUnknown* boss) : CPMUnknown<IPDFFormXObjectSetupProvider>(boss) {}
    int16 IsActive() const override { return !TheDriver().staticItems.empty(); }
    void ResetForExport() override
    {
        fSeen.clear();
        fNext = 0;
    }
    void BeginPage(int32 pageIndex) override
    {
        fPage = pageIndex;
        fOpen.clear();
    }
    void GetItemMode(IPMUnknown* item, int32& mode, int32& number) override
    {
        const UID uid = ::GetUID(item);
        const auto& s = TheDriver().staticItems;
        mode = number = 0;
        if (std::find(s.begin(), s.end(), uid) != s.end()) {
            mode = fOpen.empty() ? kStartGroup : kJoinGroup;
            fOpen.push_back(uid);
        } else if (!fOpen.empty()) {
            Close(mode, number);
        }
        TheDriver().modes.push_back({fPage, int32(uid), mode, number});
    }
    void GetPageMode(int32& mode, int32& number, std::vector<int32>&) override
    {
        mode = number = 0;
        if (!fOpen.empty())
            Close(mode, number);
        TheDriver().modes.push_back({fPage, 0, mode, number});
    }
    int16 EndPage(IPMUnknown*) override { return 1; }

private:
    void Close(int32& mode, int32& number)
    {
        if (fSeen.count({fPage, fOpen})) {
            mode = kGroupKnown;
        } else {
            mode = kCloseBefore;
            number = fNext++;
            fSeen.insert({fPage, fOpen});
        }
        fOpen.clear();
    }
    int32 fPage = 0, fNext = 0;
    std::vector<UID> fOpen;
    std::set<std::pair<int32, std::vector<UID>>> fSeen;
};
CREATE_PMINTERFACE(TestFormProvider, kTestFormProviderImpl);

// Standard output (and, when asked, standard error) of a tool.
std::string Tool(const std::vector<std::string>& argv, int* status = nullptr, bool withErrors = false)
{
    const auto run = test_support::RunToolCollecting(argv, withErrors ? test_support::ToolErrors::WithOutput
                                                                      : test_support::ToolErrors::Collect);
    if (status)
        *status = run.exitCode;
    return run.out;
}

std::string PageText(const std::string& pdf, int page)
{
    return Tool({"pdftotext", "-f", std::to_string(page), "-l", std::to_string(page), pdf, "-"});
}

int PageCount(const std::string& pdf)
{
    std::smatch m;
    const std::string info = Tool({"pdfinfo", pdf});
    return std::regex_search(info, m, std::regex("Pages:\\s+(\\d+)")) ? std::stoi(m[1]) : -1;
}

class OutputTest : public testplace::PlacementTest {
protected:
    void SetUp() override
    {
        PlacementTest::SetUp();
        if (::testing::Test::IsSkipped() || HasFatalFailure())
            return;
        TheDriver() = Driver{};
        hostsdk::DefineClass({kTestExportProviderBoss, kInvalidClass,
                              {{IID_IK2SERVICEPROVIDER, kTestExportServiceImpl},
                               {IID_IPDFEXPORTSETUPPROVIDER, kTestExportProviderImpl}}});
        hostsdk::DefineClass({kTestPrintProviderBoss, kInvalidClass,
                              {{IID_IK2SERVICEPROVIDER, kTestPrintServiceImpl},
                               {IID_IPRINTSETUPPROVIDER, kTestPrintProviderImpl}}});
        hostsdk::DefineClass({kTestDrawHandlerBoss, kInvalidClass,
                              {{IID_IK2SERVICEPROVIDER, kTestDrawServiceImpl}, {IID_IDRWEVTHANDLER, kTestDrawHandlerImpl}}});
        hostsdk::DefineClass({kTestFormProviderBoss, kInvalidClass,
                              {{IID_IK2SERVICEPROVIDER, kTestFormServiceImpl},
                               {IID_IPDFFORMXOBJECTSETUPPROVIDER, kTestFormProviderImpl}}});
        // Page 1: a text frame, a black rectangle and a picture (the frame
        // PlacementTest made); page 2: a text frame.
        ASSERT_EQ(host::cmds::NewPage(doc.db, &page2), kSuccess);
        text1 = host::CreateTextFrame(doc, page, PMRect(36, 36, 400, 80), u"Alpha on the first page");
        text2 = host::CreateTextFrame(doc, page2, Offset(page2, PMRect(36, 36, 400, 80)), u"Bravo on the second page");
        rect = host::CreateGraphicFrame(doc, page, PMRect(350, 100, 450, 200));
        InterfacePtr<IGraphicStyle> style(doc.db, rect, IID_IGRAPHICSTYLE);
        ASSERT_TRUE(style);
        style->Apply(GraphicAttributeUtils::FillColor(Utils<ISwatchUtils>()->FindSwatch(doc.db, "Black")));
        ASSERT_TRUE(testplace::Render(testplace::PagePostScript(40, 30, 10, 10, 20, 10), "png16m", 72, Path("pic.png")));
        ASSERT_EQ(PlaceInto(frame, Path("pic.png")), kSuccess);
    }

    PMRect Offset(UID p, const PMRect& r) const
    {
        const PMRect b = Bounds(p);
        return PMRect(r.left + b.left, r.top + b.top, r.right + b.left, r.bottom + b.top);
    }

    UID StoryOf(UID textFrame) const
    {
        InterfacePtr<IHierarchy> h(doc.db, textFrame, IID_IHIERARCHY);
        InterfacePtr<ITextFrameColumn> c(doc.db, h ? h->GetChildUID(0) : kInvalidUID, IID_ITEXTFRAMECOLUMN);
        return c ? c->GetStoryUID() : kInvalidUID;
    }

    std::u16string Text(UID textFrame) const
    {
        InterfacePtr<ITextModel> m(doc.db, StoryOf(textFrame), IID_ITEXTMODEL);
        return m ? m->GetText(0, m->TotalLength() - 1) : u"";
    }

    ErrorCode ExportPDF(const std::string& path, const std::vector<int32>& indices)
    {
        InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kPDFExportCmdBoss));
        InterfacePtr<IPDFExportPrefs> prefs(cmd, IID_IPDFEXPORTPREFS);
        InterfacePtr<IUIDData> bound(cmd, IID_IUIDDATA);
        InterfacePtr<ISysFileData> file(cmd, IID_ISYSFILEDATA);
        InterfacePtr<IOutputPages> pages(cmd, IID_IOUTPUTPAGES);
        if (!prefs || !bound || !file || !pages)
            return kFailure;
        InterfacePtr<IWorkspace> ws(GetExecutionContextSession()->QueryWorkspace());
        InterfacePtr<IPDFExportPrefs> defaults(ws, IID_IPDFEXPORTPREFS);
        prefs->CopyFrom(defaults.get());
        bound->Set(UIDRef(doc.db, doc.db->GetRootUID()));
        file->Set(IDFile(path));
        pages->Clear();
        pages->InitializeFrom(doc.db);
        for (int32 i : indices)
            pages->AppendOutputPageUIDRef(UIDRef(doc.db, host::PageUID(doc, i)));
        return CmdUtils::ProcessCommand(cmd);
    }

    ErrorCode Print(int32 options = 14)
    {
        InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kPrintCmdBoss));
        InterfacePtr<IPrintCmdData> data(cmd, IID_IPRINTCMDDATA);
        if (!data)
            return kFailure;
        data->SetDocument(UIDRef(doc.db, doc.db->GetRootUID()));
        data->SetOptions(options);
        return CmdUtils::ProcessCommand(cmd);
    }

    UID page2 = kInvalidUID, text1 = kInvalidUID, text2 = kInvalidUID, rect = kInvalidUID;
};

// A P6 picture from pdftoppm: the colour at a point.
struct Pixmap {
    int width = 0, height = 0;
    std::string pixels;
    bool Read(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::string magic;
        int maxval = 0;
        in >> magic >> width >> height >> maxval;
        in.get();
        pixels.assign(size_t(width) * size_t(height) * 3, '\0');
        in.read(pixels.data(), std::streamsize(pixels.size()));
        return magic == "P6" && in.good();
    }
    int Grey(int x, int y) const
    {
        const size_t i = (size_t(y) * size_t(width) + size_t(x)) * 3;
        return (uint8(pixels[i]) + uint8(pixels[i + 1]) + uint8(pixels[i + 2])) / 3;
    }
};

TEST_F(OutputTest, PDFExportWritesPagesWithTextShapesAndPictures)
{
    const std::string pdf = Path("out.pdf");
    ASSERT_EQ(ExportPDF(pdf, {0, 1}), kSuccess);
    int status = -1;
    Tool({"qpdf", "--check", pdf}, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(PageCount(pdf), 2);
    const PMRect b = Bounds(page);
    std::ostringstream size;
    size << "Page size:\\s+" << b.Width() << " x " << b.Height() << " pts";
    EXPECT_TRUE(std::regex_search(Tool({"pdfinfo", pdf}), std::regex(size.str())));
    EXPECT_NE(PageText(pdf, 1).find("Alpha on the first page"), std::string::npos);
    EXPECT_EQ(PageText(pdf, 1).find("Bravo"), std::string::npos);
    EXPECT_NE(PageText(pdf, 2).find("Bravo on the second page"), std::string::npos);
    // The picture is an image of page 1, at its pixel size.
    const std::string images = Tool({"pdfimages", "-list", pdf});
    EXPECT_TRUE(std::regex_search(images, std::regex("\\n\\s+1\\s+\\d+\\s+image\\s+40\\s+30\\s"))) << images;
    // The rectangle is black, the page around it white.
    ASSERT_EQ(RunProgram({"pdftoppm", "-r", "72", "-f", "1", "-l", "1", pdf, Path("p")}), 0);
    Pixmap px;
    ASSERT_TRUE(px.Read(Path("p-1.ppm")));
    EXPECT_LT(px.Grey(400, 150), 40);
    EXPECT_GT(px.Grey(500, 150), 215);
    EXPECT_GT(px.Grey(340, 150), 215);
}

// Each kind of picture is decoded from the bytes the import read and drawn
// at its size: its black bar where the file has it.
TEST_F(OutputTest, PicturesOfEveryKindAreDrawnFromTheirFiles)
{
    struct Case {
        const char* device;
        const char* name;
        PMReal left;
    } cases[] = {{"png16m", "k.png", 36}, {"jpeg", "k.jpg", 136}, {"tiff24nc", "k.tif", 236}, {"tiffg4", "g.tif", 336}};
    for (const Case& c : cases) {
        ASSERT_TRUE(testplace::Render(testplace::PagePostScript(40, 30, 10, 10, 20, 10), c.device, 72, Path(c.name)));
        const UID f = host::CreateGraphicFrame(doc, page2, Offset(page2, PMRect(c.left, 400, c.left + 40, 430)));
        ASSERT_EQ(PlaceInto(f, Path(c.name)), kSuccess) << c.name;
    }
    const std::string pdf = Path("kinds.pdf");
    ASSERT_EQ(ExportPDF(pdf, {1}), kSuccess);
    // Four pictures, the JPEG as its own bytes.
    const std::string images = Tool({"pdfimages", "-list", pdf});
    const std::regex picture("\\n\\s+1\\s+\\d+\\s+image\\s+40\\s+30\\s+\\w+\\s+\\d+\\s+\\d+\\s+(\\w+)");
    std::vector<std::string> encodings;
    for (auto it = std::sregex_iterator(images.begin(), images.end(), picture); it != std::sregex_iterator(); ++it)
        encodings.push_back((*it)[1]);
    EXPECT_EQ(encodings.size(), 4u) << images;
    EXPECT_EQ(std::count(encodings.begin(), encodings.end(), "jpeg"), 1) << images;
    ASSERT_EQ(RunProgram({"pdftoppm", "-r", "72", pdf, Path("kinds")}), 0);
    Pixmap px;
    ASSERT_TRUE(px.Read(Path("kinds-1.ppm")));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_LT(px.Grey(int(c.left) + 20, 415), 60);    // the bar
        EXPECT_GT(px.Grey(int(c.left) + 5, 405), 200);    // the white around it
    }
}

// cairo puts a transparency group on every page; only a page that paints
// something transparent (here a picture with an alpha channel) keeps it, so
// that a print of the others is not drawn as pictures of the pages.
TEST_F(OutputTest, OnlyAPageThatPaintsTransparencyKeepsItsTransparencyGroup)
{
    ASSERT_TRUE(testplace::Render("<< /PageSize [40 30] >> setpagedevice 0 0 0 setrgbcolor 10 10 20 10 rectfill showpage\n",
                                  "pngalpha", 72, Path("alpha.png")));
    const UID alphaFrame = host::CreateGraphicFrame(doc, page2, Offset(page2, PMRect(100, 300, 140, 330)));
    ASSERT_EQ(PlaceInto(alphaFrame, Path("alpha.png")), kSuccess);
    const std::string pdf = Path("groups.pdf");
    ASSERT_EQ(ExportPDF(pdf, {0, 1, 0}), kSuccess);
    int status = -1;
    Tool({"qpdf", "--check", pdf}, &status);
    EXPECT_EQ(status, 0);
    // Each page's group as qpdf reads it, in page order.
    const std::string groups = Tool({"python3", "-c", R"(
import json, subprocess, sys
doc = json.loads(subprocess.run(['qpdf', '--json', '--json-key=pages', '--json-key=qpdf', sys.argv[1]],
                                capture_output=True, text=True).stdout)
objects = doc['qpdf'][1]
for p in doc['pages']:
    print(objects['obj:' + p['object']]['value'].get('/Group', {}).get('/S', 'none'))
)", pdf});
    EXPECT_EQ(groups, "none\n/Transparency\nnone\n");
    EXPECT_NE(PageText(pdf, 1).find("Alpha on the first page"), std::string::npos);
    EXPECT_NE(PageText(pdf, 2).find("Bravo on the second page"), std::string::npos);
    // The picture keeps its soft mask.
    EXPECT_TRUE(std::regex_search(Tool({"pdfimages", "-list", pdf}), std::regex("\\n\\s+2\\s+\\d+\\s+smask\\s+40\\s+30\\s")));
}

// Drawing shows the lines the composer placed; a story composed long before
// it is drawn (its layouts let go meanwhile) comes out as one composed just
// before: the same words at the same places in their frames.
TEST_F(OutputTest, TextComposedLongBeforeItIsDrawnComesOutTheSame)
{
    std::vector<PMRect> boxes;
    std::vector<UID> frames;
    for (int i = 0; i < 40; ++i) {
        boxes.emplace_back(36 + (i % 4) * 130, 100 + (i / 4) * 60, 156 + (i % 4) * 130, 150 + (i / 4) * 60);
        frames.push_back(host::CreateTextFrame(doc, page2, Offset(page2, boxes.back()), u"Same words wrap over two lines"));
        ASSERT_NE(frames.back(), kInvalidUID);
    }
    for (UID f : frames)
        ASSERT_NE(host::text::Compose(doc.db, StoryOf(f)), nullptr);
    const std::string pdf = Path("composed.pdf");
    ASSERT_EQ(ExportPDF(pdf, {1}), kSuccess);
    // Each word of a frame, where pdftotext finds it from the frame's corner.
    const std::string boxText = Tool({"pdftotext", "-bbox", pdf, "-"});
    auto wordsIn = [&](const PMRect& box) {
        std::vector<std::pair<std::string, std::pair<double, double>>> words;
        const std::regex word("<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\"[^>]*>([^<]*)</word>");
        for (auto it = std::sregex_iterator(boxText.begin(), boxText.end(), word); it != std::sregex_iterator(); ++it) {
            const double x = std::stod((*it)[1]), y = std::stod((*it)[2]);
            if (x >= box.left - 1 && x < box.right && y >= box.top - 1 && y < box.bottom)
                words.push_back({(*it)[3], {x - box.left, y - box.top}});
        }
        return words;
    };
    const auto first = wordsIn(boxes.front()), last = wordsIn(boxes.back());
    ASSERT_EQ(first.size(), 6u) << boxText;
    ASSERT_EQ(last.size(), first.size());
    for (size_t i = 0; i < first.size(); ++i) {
        EXPECT_EQ(last[i].first, first[i].first);
        EXPECT_NEAR(last[i].second.first, first[i].second.first, 0.01) << first[i].first;
        EXPECT_NEAR(last[i].second.second, first[i].second.second, 0.01) << first[i].first;
    }
    EXPECT_GT(first.back().second.second, first.front().second.second + 10);   // two lines
}

// What a story draws never depends on what the composer still keeps of it:
// a page exported while its stories' lines are kept, and again after
// hundreds of other stories were composed, draws the same. A story of the
// same text in another colour draws in its own.
TEST_F(OutputTest, TextComesOutTheSameWhetherItsLinesWereKeptOrLetGo)
{
    // Runs of one style side by side, as merged data leaves them.
    const std::u16string text = u"Our Coral Stool, Cork seat, now at 63.00 EUR only. Same words wrap over lines";
    auto runs = [&](UID frame, UID colour) {
        const UIDRef story(doc.db, StoryOf(frame));
        for (auto [start, length] : {std::pair{4, 11}, {17, 9}, {35, 5}, {40, 4}}) {
            InterfacePtr<ITextAttrRealNumber> size(
                CreateObject2<ITextAttrRealNumber>(kTextAttrPointSizeBoss, IID_ITEXTATTRREALNUMBER));
            size->SetRealNumber(12);
            AttributeBossList list;
            list.ApplyAttribute(size);
            if (colour != kInvalidUID) {
                InterfacePtr<ITextAttrUID> fill(CreateObject2<ITextAttrUID>(kTextAttrColorBoss, IID_ITEXTATTRUID));
                fill->SetUIDData(colour);
                list.ApplyAttribute(fill);
            }
            if (host::cmds::ApplyTextAttributes(story, start, length, list) != kSuccess)
                return false;
        }
        return true;
    };
    const PMRect box = Offset(page2, PMRect(36, 100, 300, 160));
    const UID plain = host::CreateTextFrame(doc, page2, box, text);
    ASSERT_TRUE(runs(plain, kInvalidUID));
    // The pages' content streams, as qpdf writes them out uncompressed.
    auto contents = [&](const std::string& pdf) {
        const std::string qdf = pdf + ".qdf";
        int status = -1;
        Tool({"qpdf", "--qdf", "--object-streams=disable", pdf, qdf}, &status);
        EXPECT_EQ(status, 0);
        std::ifstream in(qdf, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), {});
        std::string out;
        const std::regex stream("%% Contents for page \\d+\\n[^]*?\\nstream\\n([^]*?)endstream");
        for (auto it = std::sregex_iterator(bytes.begin(), bytes.end(), stream); it != std::sregex_iterator(); ++it)
            out += (*it)[1].str() + "\n";
        return out;
    };
    ASSERT_NE(host::text::Compose(doc.db, StoryOf(plain)), nullptr);
    ASSERT_EQ(ExportPDF(Path("kept.pdf"), {1}), kSuccess);
    const std::string kept = contents(Path("kept.pdf"));
    ASSERT_NE(kept.find("Tj"), std::string::npos);
    ASSERT_NE(PageText(Path("kept.pdf"), 1).find("now at 63.00\nEUR only."), std::string::npos);
    for (int i = 0; i < 600; ++i)
        ASSERT_NE(host::text::Compose(doc.db, StoryOf(host::CreateTextFrame(doc, page, PMRect(36, 300, 300, 360),
                                                                              u"Filler " + std::u16string(1, u'A' + i % 26) +
                                                                                  std::u16string(size_t(i / 26 + 1), u'z')))),
                  nullptr);
    ASSERT_EQ(ExportPDF(Path("let-go.pdf"), {1}), kSuccess);
    EXPECT_EQ(contents(Path("let-go.pdf")), kept);

    // The same text and runs in red, on the same spot of another spread.
    {
        InterfacePtr<ICommand> swatch(Utils<ISwatchUtils>()->QueryNewProcessCMYKSwatchCmd(doc.db, PMString("Red"), 0, 1, 1, 0));
        ASSERT_EQ(CmdUtils::ProcessCommand(swatch), kSuccess);
    }
    const UID red = Utils<ISwatchUtils>()->FindSwatch(doc.db, PMString("Red"));
    ASSERT_NE(red, kInvalidUID);
    UID page3 = kInvalidUID;
    ASSERT_EQ(host::cmds::NewPage(doc.db, &page3), kSuccess);
    ASSERT_EQ(Bounds(page3), Bounds(page2));
    ASSERT_TRUE(runs(host::CreateTextFrame(doc, page3, Offset(page3, PMRect(36, 100, 300, 160)), text), red));
    ASSERT_EQ(ExportPDF(Path("red.pdf"), {1, 2}), kSuccess);
    const std::string both = contents(Path("red.pdf"));
    EXPECT_NE(both.find("\n1 0 0 rg"), std::string::npos) << both;
}

TEST_F(OutputTest, PageListRepeatsPagesAndProvidersSkipThem)
{
    TheDriver().skip = {2};
    const std::string pdf = Path("list.pdf");
    ASSERT_EQ(ExportPDF(pdf, {1, 0, 1, 0}), kSuccess);
    ASSERT_EQ(PageCount(pdf), 3);
    EXPECT_NE(PageText(pdf, 1).find("Bravo"), std::string::npos);
    EXPECT_NE(PageText(pdf, 2).find("Alpha"), std::string::npos);
    EXPECT_NE(PageText(pdf, 3).find("Alpha"), std::string::npos);
    const std::vector<std::pair<int32, int32>> expected{{0, 0}, {1, 0}, {1, 1}, {1, 2}, {1, 3}, {4, 4}};
    EXPECT_EQ(TheDriver().messages, expected);
}

// As the PDF driver merges records: each page message rolls the previous
// batch back and merges the next one into the document, inside a sequence.
TEST_F(OutputTest, EachPageIsDrawnAfterItsPageMessage)
{
    ICommandSequence* open = nullptr;
    const UID story = StoryOf(text1);
    TheDriver().onMessage = [&](const PDFExportMessage& m, int32 position) {
        if (open)
            CmdUtils::AbortCommandSequence(open);
        open = nullptr;
        if (m.kind != PDFExportMessage::kBeginPage)
            return;
        open = CmdUtils::BeginCommandSequence();
        InterfacePtr<ITextModel> t(m.db, story, IID_ITEXTMODEL);
        host::cmds::ReplaceText(m.db, story, 0, t->TotalLength() - 1, u"Record number " + std::u16string(1, u'A' + position));
    };
    const std::string pdf = Path("records.pdf");
    ASSERT_EQ(ExportPDF(pdf, {0, 0, 0}), kSuccess);
    ASSERT_EQ(PageCount(pdf), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_NE(PageText(pdf, i + 1).find(std::string("Record number ") + char('A' + i)), std::string::npos) << i;
    EXPECT_EQ(open, nullptr);
    EXPECT_EQ(Text(text1), u"Alpha on the first page");   // every batch rolled back
}

// Opens of files as the kernel reports them (inotify), so that the count
// shares no code with the host it counts. Opens and closes are both watched:
// identical unread events would be merged into one.
class OpenCounter {
public:
    explicit OpenCounter(const std::vector<std::string>& paths) : fFD(inotify_init1(IN_NONBLOCK))
    {
        for (const std::string& p : paths)
            fPaths[inotify_add_watch(fFD, p.c_str(), IN_OPEN | IN_CLOSE)] = p;
    }
    ~OpenCounter() { close(fFD); }
    // The opens of each file since the last call.
    std::map<std::string, int> Take()
    {
        std::map<std::string, int> opens;
        for (const auto& [wd, p] : fPaths)
            opens[p] = 0;
        alignas(inotify_event) char buf[4096];
        for (ssize_t n; (n = read(fFD, buf, sizeof buf)) > 0;)
            for (ssize_t at = 0; at < n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(buf + at);
                if (e->mask & IN_OPEN)
                    ++opens[fPaths[e->wd]];
                at += ssize_t(sizeof(inotify_event) + e->len);
            }
        return opens;
    }

private:
    int fFD;
    std::map<int, std::string> fPaths;
};

// True when this process has `path` open.
bool HoldsOpen(const std::string& path)
{
    const std::filesystem::path wanted = std::filesystem::canonical(path);
    std::error_code ec;
    for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd", ec))
        if (std::filesystem::read_symlink(fd.path(), ec) == wanted)
            return true;
    return false;
}

std::string TextPDFPostScript(const std::string& text)
{
    return "<< /PageSize [200 100] >> setpagedevice\n/Helvetica findfont 14 scalefont setfont 20 40 moveto (" + text +
           ") show showpage\n";
}

// As a merge places its records: each page message rolls the last record
// back and places the next one.
void PlaceEachRecord(std::function<void(int32 position)> place)
{
    auto open = std::make_shared<ICommandSequence*>(nullptr);
    TheDriver().onMessage = [open, place](const PDFExportMessage& m, int32 position) {
        if (*open)
            CmdUtils::AbortCommandSequence(*open);
        *open = nullptr;
        if (m.kind != PDFExportMessage::kBeginPage)
            return;
        *open = CmdUtils::BeginCommandSequence();
        place(position);
    };
}

bool PageHasImage(const std::string& imageList, int page, int width, int height)
{
    return std::regex_search(imageList, std::regex("\\n\\s+" + std::to_string(page) + "\\s+\\d+\\s+image\\s+" +
                                                       std::to_string(width) + "\\s+" + std::to_string(height) + "\\s"));
}

// Three records place the same PDF page and picture: the files are read for
// the first one only, every page shows them, and the job keeps no file open.
TEST_F(OutputTest, AFilePlacedForEveryRecordIsReadOnceAndHeldNoLongerThanTheJob)
{
    const std::string sheet = Path("sheet.pdf"), swatch = Path("swatch.png");
    ASSERT_TRUE(testplace::Render(TextPDFPostScript("Sheet of every record"), "pdfwrite", 72, sheet));
    ASSERT_TRUE(testplace::Render(testplace::PagePostScript(24, 18, 4, 4, 8, 8), "png16m", 72, swatch));
    const UID sheetFrame = NewGraphicFrame(PMRect(100, 300, 300, 400));
    const UID swatchFrame = NewGraphicFrame(PMRect(350, 300, 398, 336));
    OpenCounter opens({sheet, swatch});
    std::map<std::string, int> firstRecord;
    PlaceEachRecord([&](int32 position) {
        if (position == 1)
            firstRecord = opens.Take();   // the first record placed and its page drawn
        EXPECT_EQ(PlaceInto(sheetFrame, sheet), kSuccess) << position;
        EXPECT_EQ(PlaceInto(swatchFrame, swatch), kSuccess) << position;
    });
    const std::string pdf = Path("records.pdf");
    ASSERT_EQ(ExportPDF(pdf, {0, 0, 0}), kSuccess);
    std::map<std::string, int> laterRecords = opens.Take();
    EXPECT_GT(firstRecord[sheet], 0);
    EXPECT_GT(firstRecord[swatch], 0);
    EXPECT_EQ(laterRecords[sheet], 0);
    EXPECT_EQ(laterRecords[swatch], 0);
    ASSERT_EQ(PageCount(pdf), 3);
    const std::string images = Tool({"pdfimages", "-list", pdf});
    for (int i = 1; i <= 3; ++i) {
        EXPECT_NE(PageText(pdf, i).find("Sheet of every record"), std::string::npos) << i;
        EXPECT_TRUE(PageHasImage(images, i, 24, 18)) << i << images;
    }
    EXPECT_FALSE(HoldsOpen(sheet));
    EXPECT_FALSE(HoldsOpen(swatch));
}

// Between the first and the second record the PDF gets other content of the
// same size and a later time, the picture another size: the second record
// reads both again and its page shows what they hold now.
TEST_F(OutputTest, AFileChangedDuringTheJobIsReadAgainAndItsNewContentShows)
{
    const std::string sheet = Path("sheet.pdf"), swatch = Path("swatch.png");
    ASSERT_TRUE(testplace::Render(TextPDFPostScript("Sheet Alpha"), "pdfwrite", 72, sheet));
    ASSERT_TRUE(testplace::Render(TextPDFPostScript("Sheet Bravo"), "pdfwrite", 72, Path("bravo.pdf")));
    ASSERT_TRUE(testplace::Render(testplace::PagePostScript(24, 18, 4, 4, 8, 8), "png16m", 72, swatch));
    ASSERT_TRUE(testplace::Render(testplace::PagePostScript(60, 45, 4, 4, 8, 8), "png16m", 72, Path("bigger.png")));
    // Readers stop at the end of the PDF: blank lines after it make both as long.
    std::string alpha = testplace::ReadFile(sheet), bravo = testplace::ReadFile(Path("bravo.pdf"));
    alpha.resize(std::max(alpha.size(), bravo.size()), '\n');
    bravo.resize(alpha.size(), '\n');
    testplace::WriteFile(sheet, alpha);
    const UID sheetFrame = NewGraphicFrame(PMRect(100, 300, 300, 400));
    const UID swatchFrame = NewGraphicFrame(PMRect(350, 300, 410, 345));
    PlaceEachRecord([&](int32 position) {
        if (position == 1) {
            struct stat before {};
            ASSERT_EQ(::stat(sheet.c_str(), &before), 0);
            testplace::WriteFile(sheet, bravo);
            timespec times[2] = {before.st_atim, before.st_mtim};
            times[1].tv_sec += 2;
            ASSERT_EQ(::utimensat(AT_FDCWD, sheet.c_str(), times, 0), 0);
            testplace::WriteFile(swatch, testplace::ReadFile(Path("bigger.png")));
        }
        EXPECT_EQ(PlaceInto(sheetFrame, sheet), kSuccess) << position;
        EXPECT_EQ(PlaceInto(swatchFrame, swatch), kSuccess) << position;
    });
    const std::string pdf = Path("changed.pdf");
    ASSERT_EQ(ExportPDF(pdf, {0, 0}), kSuccess);
    ASSERT_EQ(PageCount(pdf), 2);
    EXPECT_NE(PageText(pdf, 1).find("Sheet Alpha"), std::string::npos);
    EXPECT_EQ(PageText(pdf, 1).find("Sheet Bravo"), std::string::npos);
    EXPECT_NE(PageText(pdf, 2).find("Sheet Bravo"), std::string::npos);
    EXPECT_EQ(PageText(pdf, 2).find("Sheet Alpha"), std::string::npos);
    const std::string images = Tool({"pdfimages", "-list", pdf});
    EXPECT_TRUE(PageHasImage(images, 1, 24, 18)) << images;
    EXPECT_TRUE(PageHasImage(images, 2, 60, 45)) << images;
    EXPECT_FALSE(PageHasImage(images, 2, 24, 18)) << images;
    EXPECT_FALSE(HoldsOpen(sheet));
}

// PDF/VT: the same page once per record, its three static items (the picture
// frame, a text frame and a rectangle) one group, its fourth item the
// record's text. The group is one form XObject that every page names.
TEST_F(OutputTest, StaticItemsOfEveryRecordAreOneFormXObject)
{
    const UID variable = host::CreateTextFrame(doc, page, PMRect(36, 300, 400, 340), u"Record 0");
    const UID story = StoryOf(variable);
    TheDriver().staticItems = {frame, text1, rect};
    TheDriver().onMessage = [&](const PDFExportMessage& m, int32 position) {
        InterfacePtr<ITextModel> t(m.db, story, IID_ITEXTMODEL);
        if (m.kind == PDFExportMessage::kBeginPage)
            host::cmds::ReplaceText(m.db, story, 0, t->TotalLength() - 1, u"Record " + std::u16string(1, u'A' + position));
    };
    const std::string pdf = Path("vt.pdf");
    ASSERT_EQ(ExportPDF(pdf, {0, 0, 0, 0}), kSuccess);

    // Page index 0 each time: the first record closes the group with number
    // 0, the others as known.
    const int32 f = int32(frame), t1 = int32(text1), r = int32(rect), v = int32(variable);
    std::vector<std::array<int32, 4>> expected;
    for (int32 p = 0; p < 4; ++p) {
        expected.push_back({0, f, 1, 0});
        expected.push_back({0, t1, 2, 0});
        expected.push_back({0, r, 2, 0});
        expected.push_back({0, v, p == 0 ? 5 : 3, 0});
        expected.push_back({0, 0, 0, 0});
    }
    EXPECT_EQ(TheDriver().modes, expected);

    int status = -1;
    const std::string check = Tool({"qpdf", "--check", pdf}, &status, true);
    EXPECT_EQ(status, 0) << check;
    const std::string script = std::string(VDP_SOURCE_DIR) + "/platform/host/tests/tools/page_xobjects.py";
    std::istringstream lines(Tool({"python3", script, pdf}));
    std::vector<std::string> forms;
    for (std::string line; std::getline(lines, line);)
        forms.push_back(line);
    ASSERT_EQ(forms.size(), 4u);
    EXPECT_FALSE(forms[0].empty());
    EXPECT_EQ(forms[0].find(','), std::string::npos) << forms[0];   // one form, the group
    for (const std::string& line : forms)
        EXPECT_EQ(line, forms[0]);
    for (int i = 0; i < 4; ++i) {
        const std::string text = PageText(pdf, i + 1);
        EXPECT_NE(text.find("Alpha on the first page"), std::string::npos) << i;
        EXPECT_NE(text.find(std::string("Record ") + char('A' + i)), std::string::npos) << i;
    }
    // The picture is in the form: the page still shows it.
    EXPECT_NE(Tool({"pdfimages", "-list", pdf}).find("image"), std::string::npos);
}

// A run closed at the page's end is a form too; a page without static items
// names none.
TEST_F(OutputTest, ARunClosedAtThePageEndIsAFormXObject)
{
    TheDriver().staticItems = {rect};
    ASSERT_EQ(ExportPDF(Path("one.pdf"), {0, 1}), kSuccess);
    const std::string script = std::string(VDP_SOURCE_DIR) + "/platform/host/tests/tools/page_xobjects.py";
    std::istringstream lines(Tool({"python3", script, Path("one.pdf")}));
    std::string first, second;
    std::getline(lines, first);
    std::getline(lines, second);
    EXPECT_FALSE(first.empty());   // the rectangle, closed at the page end
    EXPECT_TRUE(second.empty());   // page 2 has no static item
    EXPECT_NE(PageText(Path("one.pdf"), 1).find("Alpha"), std::string::npos);
}

// The document-part tree the PDF driver builds: a root with CIP4 metadata,
// one record node per record, each with a page node.
TEST_F(OutputTest, DocumentPartTreeGoesIntoThePDF)
{
    IPDFDocumentParts::NodeHandle root = 0;
    std::vector<int32> pending;
    TheDriver().skip = {3};
    TheDriver().onMessage = [&](const PDFExportMessage& m, int32 position) {
        InterfacePtr<IPDFDocumentParts> parts(m.session, IID_IPDFDOCUMENTPARTS);
        InterfacePtr<IPDFMetadataDicts> meta(m.session, IID_IPDFMETADATADICTS);
        ASSERT_TRUE(parts && meta);
        auto closeRecord = [&] {
            if (pending.empty())
                return;
            const auto record = parts->AddChildNode(root, 0);
            const auto pageNode = parts->AddChildNode(record, 1);
            for (size_t i = 0; i < pending.size(); ++i)
                parts->AddPage(pageNode, pending[i], i + 1 == pending.size());
            pending.clear();
        };
        if (m.kind == PDFExportMessage::kStartExport) {
            parts->SetLevelNames({PMString("Root"), PMString("Record"), PMString("Page")});
            parts->SetRecordLevel(1);
            root = parts->CreateRootNode(0);
            const int32 outer = meta->CreateDictionary(1), middle = meta->CreateDictionary(1),
                        inner = meta->CreateDictionary(1);
            meta->SetTextValue(inner, "Conformance", "base");
            meta->SetTextValue(inner, "JobID", "JOB_ID_PLACEHOLDER");
            meta->AddDictionary(middle, "Metadata", inner);
            meta->AddDictionary(outer, "CIP4:Root", middle);
            EXPECT_EQ(parts->AttachMetadata(root, outer), kSuccess);
        } else if (m.kind == PDFExportMessage::kBeginPage) {
            // Two pages a record; position 3 is left out.
            if (position % 2 == 0)
                closeRecord();
            if (position != 3)
                pending.push_back(position);
        } else {
            closeRecord();
        }
    };
    const std::string pdf = Path("parts.pdf");
    ASSERT_EQ(ExportPDF(pdf, {0, 1, 0, 1, 0, 1}), kSuccess);
    int status = -1;
    const std::string check = Tool({"qpdf", "--check", pdf}, &status);
    EXPECT_EQ(status, 0) << check;
    // qpdf's JSON read by Python: the records under the root, their pages, the metadata.
    const std::string script = R"(
import json, sys
doc = json.load(open(sys.argv[1]))
objs = {k[4:].split(' ')[0] if k.startswith('obj:') else k: v.get('value', v) for k, v in doc['qpdf'][1].items()}
def get(ref): return objs[ref.split(' ')[0]] if isinstance(ref, str) and ref.endswith(' R') else ref
trailer = objs['trailer']
catalog = get(trailer['/Root'])
dproot = get(catalog['/DPartRoot'])
pages = [get(catalog['/Pages'])['/Kids']][0]
root = get(dproot['/DPartRootNode'])
print('names', ' '.join(dproot['/NodeNameList']), 'level', dproot['/RecordLevel'])
print('meta', ' '.join(sorted(get(get(root['/DPM'])['/CIP4:Root'])['/Metadata'].keys())))
for rec in root['/DParts'][0]:
    leaf = get(get(rec)['/DParts'][0][0])
    first = pages.index(leaf['/Start'])
    last = pages.index(leaf['/End']) if '/End' in leaf else first
    print('record', first, last, get(pages[first])['/DPart'] == get(rec)['/DParts'][0][0])
)";
    testplace::WriteFile(Path("tree.py"), script);
    ASSERT_EQ(RunProgram({"qpdf", "--json", "--json-key=qpdf", "--json-output", pdf}, Path("parts.json")), 0);
    const std::string out = Tool({"python3", Path("tree.py"), Path("parts.json")}, &status, true);
    ASSERT_EQ(status, 0) << out;
    // Positions {0,1}, {2}, {4,5} are pages 0-1, 2, 3-4 of the file.
    EXPECT_EQ(out, "names /Root /Record /Page level 1\n"
                   "meta /Conformance /JobID\n"
                   "record 0 1 True\nrecord 2 2 True\nrecord 3 4 True\n");
}

// A tree over many pages, shaped as the PDF driver shapes it (a record node
// and a page node per record, one to three pages each) but for a few
// records: two whose pages are all left out, one filed two levels deep under
// the first of them, one whose first page goes to an earlier record's page
// node. qpdf's JSON, walked by Python, must show the tree a plain model
// of the same calls expects: the nodes depth first with each leaf's first
// and last page, each page's leaf, every node's parent.
TEST_F(OutputTest, ADocumentPartTreeOverManyPagesReadsBackWhole)
{
    constexpr int32 kPositions = 1500;
    // Records: sizes 1, 2, 3, 1, ...; the record of each position.
    std::vector<int32> recordStart;
    for (int32 p = 0; p < kPositions; p += 1 + int32(recordStart.size()) % 3)
        recordStart.push_back(p);
    recordStart.push_back(kPositions);
    const size_t kAllLeftOut = 10, kUnderEarlier = 50, kEarlier = kAllLeftOut, kFirstPageMoved = 60, kTakesIt = 30;
    std::set<int32> skipped;
    for (int32 p = 0; p < kPositions; p += 97)
        skipped.insert(p);
    for (int32 p = recordStart[kAllLeftOut]; p < recordStart[kAllLeftOut + 2]; ++p)
        skipped.insert(p);
    TheDriver().skip.assign(skipped.begin(), skipped.end());

    // The model: each node's parent and the positions added to it.
    struct Node {
        int32 parent;
        std::vector<int32> positions;
    };
    std::map<IPDFDocumentParts::NodeHandle, Node> model;
    std::vector<IPDFDocumentParts::NodeHandle> made;   // in the order made
    std::vector<IPDFDocumentParts::NodeHandle> recordNodes, pageNodes;
    IPDFDocumentParts* parts = nullptr;
    auto child = [&](IPDFDocumentParts::NodeHandle parent, int32 level) {
        const auto h = parts->AddChildNode(parent, level);
        EXPECT_NE(h, 0);
        model[h] = Node{int32(parent), {}};
        made.push_back(h);
        return h;
    };
    auto add = [&](IPDFDocumentParts::NodeHandle leaf, int32 p) {
        EXPECT_EQ(parts->AddPage(leaf, p, 0), kSuccess);
        model[leaf].positions.push_back(p);
    };
    IPDFDocumentParts::NodeHandle root = 0;
    auto file = [&](size_t r) {
        IPDFDocumentParts::NodeHandle record = 0, leaf = 0;
        if (r == kUnderEarlier) {
            record = child(child(recordNodes[kEarlier], 1), 2);
            leaf = child(record, 3);
        } else {
            record = child(root, 0);
            leaf = child(record, 1);
        }
        recordNodes.push_back(record);
        pageNodes.push_back(leaf);
        for (int32 p = recordStart[r]; p < recordStart[r + 1]; ++p)
            add(r == kFirstPageMoved && p == recordStart[r] ? pageNodes[kTakesIt] : leaf, p);
    };
    size_t filed = 0;
    TheDriver().onMessage = [&](const PDFExportMessage& m, int32 position) {
        InterfacePtr<IPDFDocumentParts> session(m.session, IID_IPDFDOCUMENTPARTS);
        ASSERT_TRUE(session);
        parts = session.get();
        if (m.kind == PDFExportMessage::kStartExport) {
            root = parts->CreateRootNode(0);
            model[root] = Node{0, {}};
            made.push_back(root);
            return;
        }
        // A record is filed once its pages have gone by.
        const int32 until = m.kind == PDFExportMessage::kBeginPage ? position : kPositions;
        for (; filed + 1 < recordStart.size() && recordStart[filed + 1] <= until; ++filed)
            file(filed);
    };
    std::vector<int32> indices(kPositions);
    for (int32 p = 0; p < kPositions; ++p)
        indices[size_t(p)] = p % 2;
    const std::string pdf = Path("many.pdf");
    ASSERT_EQ(ExportPDF(pdf, indices), kSuccess);
    int status = -1;
    const std::string check = Tool({"qpdf", "--check", pdf}, &status);
    EXPECT_EQ(status, 0) << check;

    // What the model expects: the written page of each position, the nodes
    // holding one depth first, a later leaf winning a page two cover.
    std::map<int32, int32> pageOf;
    for (int32 p = 0, written = 0; p < kPositions; ++p)
        if (!skipped.count(p))
            pageOf[p] = written++;
    std::map<IPDFDocumentParts::NodeHandle, std::vector<IPDFDocumentParts::NodeHandle>> children;
    for (auto h : made)
        if (model[h].parent)
            children[model[h].parent].push_back(h);
    std::function<std::pair<int32, int32>(IPDFDocumentParts::NodeHandle)> span = [&](auto h) {
        std::pair<int32, int32> s{INT32_MAX, -1};
        for (int32 p : model[h].positions)
            if (pageOf.count(p))
                s = {std::min(s.first, pageOf[p]), std::max(s.second, pageOf[p])};
        for (auto c : children[h]) {
            const auto cs = span(c);
            s = {std::min(s.first, cs.first), std::max(s.second, cs.second)};
        }
        return s;
    };
    std::vector<int32> leafOfPage(pageOf.size(), -1);
    std::map<IPDFDocumentParts::NodeHandle, int32> leafNumber;
    std::string expected;
    std::function<void(IPDFDocumentParts::NodeHandle, int)> walk = [&](auto h, int depth) {
        const auto s = span(h);
        if (s.second < 0)
            return;
        if (children[h].empty()) {
            leafNumber[h] = int32(leafNumber.size());
            expected += std::to_string(depth) + " " + std::to_string(s.first) + " " + std::to_string(s.second) + "\n";
        } else {
            expected += std::to_string(depth) + " -\n";
        }
        for (auto c : children[h])
            walk(c, depth + 1);
    };
    walk(root, 0);
    for (auto h : made)
        if (leafNumber.count(h)) {
            const auto s = span(h);
            std::fill(leafOfPage.begin() + s.first, leafOfPage.begin() + s.second + 1, leafNumber[h]);
        }
    expected += "pages";
    for (int32 l : leafOfPage)
        expected += " " + std::to_string(l);
    expected += "\nparents ok\n";

    const std::string script = R"(
import json, sys
doc = json.load(open(sys.argv[1]))
objs = {k[4:]: v.get('value', v) for k, v in doc['qpdf'][1].items() if k.startswith('obj:')}
trailer = doc['qpdf'][1]['trailer']['value']
catalog = objs[trailer['/Root']]
pages = objs[catalog['/Pages']]['/Kids']
root = objs[catalog['/DPartRoot']]['/DPartRootNode']
leaves, parents = {}, True
def walk(ref, depth):
    global parents
    node = objs[ref]
    if '/DParts' in node:
        print(depth, '-')
        for kids in node['/DParts']:
            for kid in kids:
                parents = parents and objs[kid]['/Parent'] == ref
                walk(kid, depth + 1)
    else:
        leaves[ref] = len(leaves)
        print(depth, pages.index(node['/Start']), pages.index(node.get('/End', node['/Start'])))
walk(root, 0)
print('pages', ' '.join(str(leaves.get(objs[p].get('/DPart'), -1)) for p in pages))
print('parents ok' if parents else 'parents wrong')
)";
    testplace::WriteFile(Path("walk.py"), script);
    ASSERT_EQ(RunProgram({"qpdf", "--json", "--json-key=qpdf", "--json-output", pdf}, Path("many.json")), 0);
    const std::string out = Tool({"python3", Path("walk.py"), Path("many.json")}, &status, true);
    ASSERT_EQ(status, 0) << out;
    EXPECT_EQ(out, expected);
}

TEST_F(OutputTest, EPSExportWritesOnePageThatGhostscriptReads)
{
    const std::string eps = Path("page.eps");
    InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kEPSExportCmdBoss));
    InterfacePtr<IEPSExportCmdData> data(cmd, IID_IEPSEXPORTCMDDATA);
    ASSERT_TRUE(data);
    data->Set(IDFile(eps), UIDRef(doc.db, doc.db->GetRootUID()), 1, 0);
    ASSERT_EQ(CmdUtils::ProcessCommand(cmd), kSuccess);
    EXPECT_EQ(RunProgram({"gs", "-q", "-dSAFER", "-dNOPAUSE", "-dBATCH", "-sDEVICE=nullpage", eps}), 0);
    const std::string text = testplace::ReadFile(eps);
    EXPECT_EQ(text.rfind("%!PS-Adobe-3.0 EPSF-3.0", 0), 0u);
    std::smatch m;
    ASSERT_TRUE(std::regex_search(text, m, std::regex("%%BoundingBox: (-?\\d+) (-?\\d+) (-?\\d+) (-?\\d+)")));
    // The page's box (cairo's own would be what is drawn).
    const PMRect b = Bounds(page);
    EXPECT_EQ(std::stoi(m[1]), 0);
    EXPECT_EQ(std::stoi(m[2]), 0);
    EXPECT_EQ(std::stoi(m[3]), int(std::ceil(b.Width())));
    EXPECT_EQ(std::stoi(m[4]), int(std::ceil(b.Height())));
    // Ghostscript measures what is drawn inside it: the text frame's text to the rectangle.
    const std::string measured =
        test_support::RunToolCollecting({"gs", "-q", "-dSAFER", "-dNOPAUSE", "-dBATCH", "-sDEVICE=bbox", eps}).err;
    ASSERT_TRUE(std::regex_search(measured, m, std::regex("%%BoundingBox: (\\d+) (\\d+) (\\d+) (\\d+)"))) << measured;
    EXPECT_NEAR(std::stoi(m[1]), 36, 3);
    EXPECT_NEAR(std::stoi(m[3]), 450, 1);
    EXPECT_NEAR(std::stoi(m[4]), b.Height() - 36, 12);
}

// The EPS export draws the first page of the print-setup provider's page
// list, leaves out each item a draw handler answers 1 for, and grows its box
// by the preferences' bleed on every side.
TEST_F(OutputTest, EPSExportTakesTheProvidersPageTheDrawHandlerAndTheBleed)
{
    InterfacePtr<IWorkspace> ws(GetExecutionContextSession()->QueryWorkspace());
    InterfacePtr<IEPSExportPrefs> prefs(ws, IID_IEPSEXPORTPREFS);
    ASSERT_TRUE(prefs);
    prefs->SetPageRange(PMString(""));
    const PMRect b = Bounds(page);
    const struct {
        const char* what;
        std::vector<int32> pages;
        bool rectangleOnly;
        double bleed;
        const char* shown;
        const char* hidden;
        int left;   // of what is drawn, as Ghostscript measures it
    } cases[] = {
        {"the provider's first page", {1, 0}, false, 0, "Bravo", "Alpha", 36},
        {"a draw handler keeps the rectangle alone", {}, true, 0, "", "Alpha", 350},
        {"a bleed of 9 points", {}, false, 9, "Alpha", "Bravo", 36 + 9},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TheDriver().pageList = c.pages;
        TheDriver().drawList = c.rectangleOnly ? UIDList(UIDRef(doc.db, rect)) : UIDList();
        prefs->SetSetting(IEPSExportPrefs::kBleedKind, c.bleed > 0 ? IEPSExportPrefs::kBleedOn : IEPSExportPrefs::kBleedOff);
        for (int32 side = IEPSExportPrefs::kBleedTop; side <= IEPSExportPrefs::kBleedOutside; ++side)
            prefs->SetBleed(side, c.bleed);
        const std::string eps = Path("object" + std::to_string(++n) + ".eps");
        InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kEPSExportCmdBoss));
        InterfacePtr<IEPSExportCmdData> data(cmd, IID_IEPSEXPORTCMDDATA);
        ASSERT_TRUE(data);
        data->Set(IDFile(eps), UIDRef(doc.db, doc.db->GetRootUID()), 1, 0);
        ASSERT_EQ(CmdUtils::ProcessCommand(cmd), kSuccess);
        std::smatch m;
        const std::string text = testplace::ReadFile(eps);
        ASSERT_TRUE(std::regex_search(text, m, std::regex("%%BoundingBox: (-?\\d+) (-?\\d+) (-?\\d+) (-?\\d+)")));
        EXPECT_EQ(std::stoi(m[3]), int(std::ceil(b.Width() + 2 * c.bleed)));
        EXPECT_EQ(std::stoi(m[4]), int(std::ceil(b.Height() + 2 * c.bleed)));
        const std::string measured =
            test_support::RunToolCollecting({"gs", "-q", "-dSAFER", "-dNOPAUSE", "-dBATCH", "-sDEVICE=bbox", eps}).err;
        ASSERT_TRUE(std::regex_search(measured, m, std::regex("%%BoundingBox: (\\d+) (\\d+) (\\d+) (\\d+)"))) << measured;
        EXPECT_NEAR(std::stoi(m[1]), c.left, 3) << measured;
        const std::string pdf = Path("object" + std::to_string(n) + ".pdf");
        ASSERT_EQ(RunProgram({"gs", "-q", "-dSAFER", "-dNOPAUSE", "-dBATCH", "-dEPSCrop", "-sDEVICE=pdfwrite", "-o", pdf, eps}),
                  0);
        const std::string words = PageText(pdf, 1);
        EXPECT_NE(words.find(c.shown), std::string::npos) << words;
        EXPECT_EQ(words.find(c.hidden), std::string::npos) << words;
    }
    prefs->SetSetting(IEPSExportPrefs::kBleedKind, IEPSExportPrefs::kBleedOff);
}

TEST_F(OutputTest, PrintToPostScriptFileFollowsThePageAndDrawLists)
{
    TheDriver().printFile = Path("print.ps");
    TheDriver().pageList = {1, 0, 1};
    TheDriver().printSkip = {};
    TheDriver().drawList = UIDList(doc.db);
    TheDriver().drawList.Append(text2);   // page 1 shows nothing of its own
    ASSERT_EQ(Print(), kSuccess);
    const std::string ps = TheDriver().printFile;
    EXPECT_EQ(RunProgram({"gs", "-q", "-dSAFER", "-dNOPAUSE", "-dBATCH", "-sDEVICE=nullpage", ps}), 0);
    ASSERT_EQ(RunProgram({"gs", "-q", "-dSAFER", "-dNOPAUSE", "-dBATCH", "-sDEVICE=pdfwrite", "-o", Path("print.pdf"), ps}), 0);
    ASSERT_EQ(PageCount(Path("print.pdf")), 3);
    EXPECT_NE(PageText(Path("print.pdf"), 1).find("Bravo"), std::string::npos);
    EXPECT_EQ(PageText(Path("print.pdf"), 2).find("Alpha"), std::string::npos);
    EXPECT_NE(PageText(Path("print.pdf"), 3).find("Bravo"), std::string::npos);

    // Without a draw list everything prints; a skipped position is left out.
    TheDriver().drawList = UIDList();
    TheDriver().printSkip = {0};
    ASSERT_EQ(Print(), kSuccess);
    ASSERT_EQ(RunProgram({"gs", "-q", "-dSAFER", "-dNOPAUSE", "-dBATCH", "-sDEVICE=pdfwrite", "-o", Path("print2.pdf"), ps}), 0);
    ASSERT_EQ(PageCount(Path("print2.pdf")), 2);
    EXPECT_NE(PageText(Path("print2.pdf"), 1).find("Alpha"), std::string::npos);
}

}  // namespace

namespace {

// The print's hooks in order: each page, the page-list call a hook made seen
// by the later page calls, the end; a settings run (option 0) calls the
// set-up hooks and prints nothing; a print that fails aborts.
TEST_F(OutputTest, PrintCallsItsHooksInOrderAndASettingsRunPrintsNothing)
{
    TheDriver().printFile = Path("hooks.ps");
    TheDriver().pageList = {0, 1, 0};
    TheDriver().printSkip = {1};
    ASSERT_EQ(Print(), kSuccess);
    EXPECT_EQ(TheDriver().calls, "tofile begin page0 page1 page2 end");
    EXPECT_EQ(TheDriver().pageListSeen, std::vector<int32>{1});
    ASSERT_EQ(RunProgram({"gs", "-q", "-dSAFER", "-dNOPAUSE", "-dBATCH", "-sDEVICE=pdfwrite", "-o", Path("hooks.pdf"),
                          Path("hooks.ps")}),
              0);
    EXPECT_EQ(PageCount(Path("hooks.pdf")), 2);

    TheDriver().calls.clear();
    TheDriver().printFile = Path("settings.ps");
    ASSERT_EQ(Print(0), kSuccess);
    EXPECT_EQ(TheDriver().calls, "tofile ");
    EXPECT_FALSE(std::filesystem::exists(Path("settings.ps")));

    TheDriver().calls.clear();
    TheDriver().printFile = Path("missing-folder/x.ps");
    EXPECT_NE(Print(), kSuccess);
    ErrorUtils::PMResetGlobalErrorCode();
    EXPECT_EQ(TheDriver().calls.substr(TheDriver().calls.size() - 5), "abort") << TheDriver().calls;
}

// The EPS export and the print to a PostScript file show a file under the
// output name only once it is whole: none while the pages are drawn. When
// the disk fills as they write (no file of the process may grow past a
// limit: a kilobyte, or a byte short of the whole file), the command fails
// and leaves no file under the name, cut short or empty, nor a temporary.
TEST_F(OutputTest, EPSAndPostScriptAreUnderTheirNameOnlyWholeAndNotAtAllOnAFullDisk)
{
    const auto exportEPS = [&](const std::string& path) {
        InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kEPSExportCmdBoss));
        InterfacePtr<IEPSExportCmdData> data(cmd, IID_IEPSEXPORTCMDDATA);
        data->Set(IDFile(path), UIDRef(doc.db, doc.db->GetRootUID()), 1, 0);
        return CmdUtils::ProcessCommand(cmd);
    };
    const auto print = [&](const std::string& path) {
        TheDriver().printFile = path;
        return Print();
    };
    const std::pair<std::string, std::function<ErrorCode(const std::string&)>> outputs[] = {{"eps", exportEPS},
                                                                                            {"ps", print}};
    for (const auto& [kind, run] : outputs) {
        const std::string whole = Path("whole." + kind);
        bool named = true;
        TheDriver().onDraw = [&] { named = std::filesystem::exists(whole); };
        ASSERT_EQ(run(whole), kSuccess) << kind;
        TheDriver().onDraw = nullptr;
        EXPECT_FALSE(named) << kind << " was under its name before it was whole";
        const uintmax_t size = std::filesystem::file_size(whole);
        for (const uintmax_t limit : {uintmax_t(1024), size - 1}) {
            SCOPED_TRACE(kind + " cut at " + std::to_string(limit) + " of " + std::to_string(size) + " bytes");
            const std::string path = Path("full." + kind);
            ErrorCode result = kSuccess;
            {
                const test_support::FileSizeLimit full(limit);
                ASSERT_TRUE(full.Active());
                result = run(path);
            }
            EXPECT_NE(result, kSuccess);
            ErrorUtils::PMResetGlobalErrorCode();
            EXPECT_FALSE(std::filesystem::exists(path));
            EXPECT_FALSE(std::filesystem::exists(path + ".writing"));
        }
    }
}

// The print-options object keeps one print's settings for later ones.
TEST_F(OutputTest, PrintOptionsKeepWhatTheyTook)
{
    InterfacePtr<IPrintOptions> options(
        static_cast<IPrintOptions*>(hostsdk::CreateObject(kPrintOptionsBoss, IID_IPRINTOPTIONS)));
    ASSERT_TRUE(options);
    InterfacePtr<IPrintData> a(static_cast<IPrintData*>(hostsdk::CreateObject(kPrintDataBoss, IID_IPRINTDATA)));
    InterfacePtr<IPrintData> b(static_cast<IPrintData*>(hostsdk::CreateObject(kPrintDataBoss, IID_IPRINTDATA)));
    ASSERT_TRUE(a && b);
    EXPECT_FALSE(options->IsSet());
    EXPECT_FALSE(options->GiveTo(b.get()));
    a->SetCopies(3);
    a->SetOutputFile(IDFile("/tmp/a.ps"));
    options->TakeFrom(a.get(), 1);
    a->SetCopies(5);
    options->TakeFrom(a.get(), 0);   // kept: not replaced
    ASSERT_TRUE(options->GiveTo(b.get()));
    EXPECT_EQ(b->GetCopies(), 3);
    EXPECT_EQ(b->GetOutputFile().GetPath(), "/tmp/a.ps");
}

}  // namespace

// A placed PDF whose font is not embedded leaves that font in poppler's own
// cache for the life of the process; stopping the host must not free
// cairo's font data under it (the process aborted here), and the host
// starts again and draws text.
TEST_F(OutputTest, TheHostStopsAndStartsAfterDrawingAPlacedPDFWithoutItsFont)
{
    ASSERT_TRUE(testplace::Render("<< /PageSize [200 100] >> setpagedevice\n"
                                  "/Helvetica findfont 14 scalefont setfont 20 40 moveto (Placed text) show showpage\n",
                                  "pdfwrite", 72, Path("text.pdf")));
    ASSERT_NE(Tool({"pdffonts", Path("text.pdf")}).find("Helvetica"), std::string::npos);
    const UID placed = NewGraphicFrame(PMRect(100, 300, 300, 400));
    ASSERT_EQ(PlaceInto(placed, Path("text.pdf")), kSuccess);
    ASSERT_EQ(ExportPDF(Path("out.pdf"), {0}), kSuccess);
    EXPECT_NE(PageText(Path("out.pdf"), 1).find("Placed text"), std::string::npos);

    const HostConfig config = fHost.Config();
    fHost.Stop();
    std::string error;
    ASSERT_TRUE(fHost.Start(config, &error)) << error;
    doc = NewDoc();
    page = host::PageUID(doc, 0);
    host::CreateTextFrame(doc, page, PMRect(36, 36, 400, 80), u"Again after the restart");
    ASSERT_EQ(ExportPDF(Path("again.pdf"), {0}), kSuccess);
    EXPECT_NE(PageText(Path("again.pdf"), 1).find("Again after the restart"), std::string::npos);
}
