// The sample merge of samples/merge/ inside the real host: the tagged
// catalogue document (text frames linked to fields, tagged runs in running
// text with a price run under a style record, a picture frame and a PDF
// frame, a Code 128 with its text in a frame under it, an EAN-13 whose
// bar-code font draws its digits and a QR Code frame), its record definitions,
// its delimited data file and its pictures.
// The document is built here and must equal the committed one; merging its
// second record page item by page item with MergeIntoPageItem, then saving,
// closing and reopening, shows that record everywhere, read back by the host
// and by python3's json module from the saved file; the QR Code of the
// record's URL that the real 2D plug-in built is decoded from the exported
// page.
//
// VDP_WRITE_SAMPLES=1 writes the built document over the committed one.
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "barcodes/symbol2d/tests/Symbol2DHost.h"
#include "common/ModelInterfaces.h"
#include "common/ModuleBus.h"
#include "engine/merge/PullFrame.h"
#include "engine/run/MergeJobState.h"
#include "engine/shell/AppPrefs.h"
#include "engine/shell/EngineGlobals.h"
#include "engine/shell/VXCVIDs.h"
#include "engine/tags/DataTagManager.h"
#include "engine/tags/LinkRecords.h"
#include "platform/host/Documents.h"
#include "platform/host/HostCommands.h"
#include "platform/sdk/CmdUtils.h"
#include "platform/sdk/ICommand.h"
#include "platform/sdk/IFontMgr.h"
#include "platform/sdk/IHierarchy.h"
#include "platform/sdk/IPDFExportCmdData.h"
#include "platform/sdk/ISession.h"
#include "platform/sdk/ITextAttributes.h"
#include "platform/sdk/ITextModel.h"
#include "platform/sdk/IUIDData.h"
#include "platform/sdk/IWorkspace.h"
#include "tests/plugins/BusStubs.h"
#include "tests/support/HostExport.h"
#include "tests/support/DataSourceHost.h"
#include "tests/support/PascalStrings.h"
#include "tests/support/ScriptRequests.h"
#include "tests/support/ToolRunner.h"

namespace {

using namespace engine_host_test;
using test_support::SetP;

using MergeItemFn = int32 (*)(IHierarchy*);
using SetFrameLinkFn = int16 (*)(IDataBase*, UID, const dbLinkRec*);
using EncodeFn = int16 (*)(const dbLinkRec*, Ptr*, int16);
using DecodeFn = int16 (*)(Ptr, int16, dbLinkRec*, int16);
using UpdateDefinitionFn = int16 (*)(ConstStringPtr, databaseRec*, ddfRec**, int16);
using RunStateFn = engineRunState& (*)();
using MergeRunStateFn = mergeRunState& (*)();
using MergeJobFn = VXCVMergeJob& (*)();
using AppendEntryFn = int16 (*)(int32, int32, int16);
using ClearListsFn = void (*)();

const fs::path kSampleFolder = fs::path(VDP_SOURCE_DIR) / "samples" / "merge";
constexpr const char* kSampleFiles[] = {"catalog-definitions.txt", "catalog.csv", "catalog.vdoc", "swatch-1.png",
                                        "swatch-2.png", "swatch-3.png", "sheet-1.pdf", "sheet-2.pdf",
                                        "sheet-3.pdf"};

// Where each piece of the sample lies, so the merge finds them again after
// the document was reopened.
const PMRect kNameFrame(36, 36, 300, 72);
const PMRect kCityFrame(36, 80, 300, 110);
const PMRect kRunningFrame(36, 120, 400, 220);
const PMRect kPictureFrame(36, 240, 136, 300);
const PMRect kSheetFrame(160, 240, 400, 400);
const PMRect kCode128Frame(36, 420, 400, 446);
const PMRect kCode128TextFrame(36, 446, 400, 462);
const PMRect kEAN13Frame(36, 480, 400, 540);
const PMRect kQRFrame(420, 420, 560, 560);

constexpr char16_t kRunningText[] = u"Our NAME, NOTE, now at PRICE only.";
// The running text with the second record.
constexpr char16_t kMergedRunning[] = u"Our Azure Lamp, Brass shade, now at 49.90 EUR only.";

class SampleMergeHost : public DataSourceHost {
protected:
    void SetUp() override
    {
        DataSourceHost::SetUp();
        // The sample is merged from a copy: the document and its data file
        // lie beside the pictures, as they do in samples/merge/.
        folder = root / "sample";
        for (const char* name : kSampleFiles)
            WriteFile(folder / name, ReadFile(kSampleFolder / name));
        AdjustSample();
        // The real bar-code plug-ins in place of the stubs' receivers.
        setenv(kBusStubsWithoutVariable, "WZKk,Wzk6", 1);
        definition = StartWithDefinition(ReadFile(folder / "catalog-definitions.txt"), "Catalog",
                                         {"slugtags.so", "busstubs.so", "symbol1d.so", "symbol2d.so"});
        unsetenv(kBusStubsWithoutVariable);
        ASSERT_NE(definition, nullptr);
        ASSERT_EQ(SelectDefinition("Catalog"), 0);
        const OpenedSource opened = OpenSource(definition, false, folder / "catalog.csv");
        ASSERT_EQ(opened.status, 0);
        ASSERT_EQ(opened.encoding, 1);
        auto update = Engine<UpdateDefinitionFn>("_Z30UpdateDefinitionFromDataSourcePKhP11databaseRecPP6ddfRecs");
        ASSERT_TRUE(update);
        ASSERT_EQ(update(test_support::P("Catalog"), opened.database, &definition, 0), 0);

        mergeItem = Engine<MergeItemFn>("_Z17MergeIntoPageItemP10IHierarchy");
        setFrameLink = Engine<SetFrameLinkFn>("_Z18SetFrameLinkRecordP9IDataBasejPK9dbLinkRec");
        encode = Engine<EncodeFn>("_Z16EncodeLinkRecordPK9dbLinkRecPPcs");
        decode = Engine<DecodeFn>("_Z16DecodeLinkRecordPcsP9dbLinkRecs");
        runState = Engine<RunStateFn>("_Z17GetEngineRunStatev");
        mergeState = Engine<MergeRunStateFn>("_Z16GetMergeRunStatev");
        job = Engine<MergeJobFn>("_Z11GetMergeJobv");
        // Frames with 2D settings get their codes.
        auto prefs = Engine<uint8* (*)()>("_Z11GetAppPrefsv");
        ASSERT_TRUE(prefs);
        prefs()[kPrefs2DBarCodes] = 1;
        appendEntry = Engine<AppendEntryFn>("_Z18AppendJobLinkEntryiis");
        appendIndex = Engine<AppendEntryFn>("_Z23AppendJobLinkIndexEntryiis");
        clearLists = Engine<ClearListsFn>("_Z17ClearJobLinkListsv");
        ASSERT_TRUE(mergeItem && setFrameLink && encode && decode && runState && mergeState && job && appendEntry &&
                    appendIndex && clearLists);
        OnePageSession(2);

        ISession* session = GetExecutionContextSession();
        ASSERT_TRUE(session);
        manager.reset(static_cast<IVXCVDataTagManager*>(session->QueryInterface(IID_IVXCVDATATAGMANAGER)));
        ASSERT_TRUE(manager);
    }
    void TearDown() override
    {
        if (runState)
            runState().mergeSessionOpen = 0;
        if (mergeState)
            mergeState() = mergeRunState();
        if (clearLists)
            clearLists();
        manager.reset();
        host::CloseAllDocuments();
        DataSourceHost::TearDown();
    }

    // What a derived fixture changes in the copy before the engine reads it.
    virtual void AdjustSample() {}
    // A merge session of one page set with one page on the record: the links
    // of key 1 read it.
    void OnePageSession(int32 record)
    {
        clearLists();
        ASSERT_EQ(appendEntry(0, 0, 0), 0);
        ASSERT_EQ(appendIndex(0, 0, 0), 0);
        job().sequencing = 1;
        job().recordsPerPass = 1;
        job().sequenceBase = 0;
        job().currentRecord = record;
        runState().mergeSessionOpen = 1;
        mergeState().sessionKind = kSessionKindMerge;
    }

    static dbLinkRec Link(const char* extraction, const char* style = "")
    {
        dbLinkRec link;
        std::memset(&link, 0, sizeof link);
        SetP(link.extractionRecord, extraction);
        SetP(link.styleRecord, style);
        SetP(link.key, "1");
        return link;
    }
    static void Info(tagDataRec& info)
    {
        info[0] = PMString("Corvane");
        info[1] = PMString("Highlight");
        info[2] = PMString("Green");
        info[3] = PMString("Spare");
    }
    InterfacePtr<ITextModel> Model(UID story) { return InterfacePtr<ITextModel>(doc.db, story, IID_ITEXTMODEL); }
    std::u16string StoryText(UID story) { return host::StoryText(UIDRef(doc.db, story)); }

    // The sample document, as samples/merge/catalog.vdoc holds it.
    void BuildSample()
    {
        ASSERT_EQ(host::NewDocument(&doc), kSuccess);
        const UID page = host::PageUID(doc, 0);
        auto linked = [&](const PMRect& bounds, const char* extraction, bool text) {
            const UID uid = text ? host::CreateTextFrame(doc, page, bounds, u"Product")
                                 : host::CreateGraphicFrame(doc, page, bounds);
            ASSERT_NE(uid, kInvalidUID);
            const dbLinkRec link = Link(extraction);
            ASSERT_EQ(setFrameLink(doc.db, uid, &link), 0);
        };
        linked(kNameFrame, "Name", true);
        linked(kCityFrame, "City", true);
        const UID running = host::CreateTextFrame(doc, page, kRunningFrame, kRunningText);
        ASSERT_NE(running, kInvalidUID);
        const UID story = host::StoryOfFrame(UIDRef(doc.db, running));
        struct {
            const char16_t* word;
            const char* extraction;
            const char* style;
        } runs[] = {{u"NAME", "Name", ""}, {u"NOTE", "Note", ""}, {u"PRICE", "Price", "Price"}};
        for (const auto& run : runs) {
            const std::u16string word(run.word);
            const int32 at = int32(StoryText(story).find(word));
            ASSERT_GE(at, 0);
            const dbLinkRec link = Link(run.extraction, run.style);
            Ptr blob = nullptr;
            ASSERT_EQ(encode(&link, &blob, 0), 0);
            tagDataRec info;
            Info(info);
            ASSERT_EQ(manager->ApplyDataTag(Model(story), info, blob, at, int32(word.size())), 0);
        }
        linked(kPictureFrame, "Picture", false);
        linked(kSheetFrame, "Sheet", false);
        // The bar codes, each in its font.
        struct {
            const PMRect& bounds;
            const char* extraction;
            const char* font;
            double size;
        } codes[] = {{kCode128Frame, "_ZPX_BARCODE_CODE128_", "ZPX Bar Space", 24},
                     {kEAN13Frame, "_ZPX_BARCODE_EAN13_", "ZPX EAN UPC", 36}};
        InterfacePtr<IDocFontMgr> fonts(doc, IID_IDOCFONTMGR);
        ASSERT_TRUE(fonts);
        for (const auto& code : codes) {
            linked(code.bounds, code.extraction, true);
            ASSERT_EQ(fonts->AddFontFamily(PMString(code.font)), kSuccess);
            InterfacePtr<ITextAttrUID> family(CreateObject2<ITextAttrUID>(kTextAttrFontFamilyBoss, IID_ITEXTATTRUID));
            family->SetUIDData(fonts->GetFontFamilyUID(PMString(code.font)));
            InterfacePtr<ITextAttrRealNumber> points(
                CreateObject2<ITextAttrRealNumber>(kTextAttrPointSizeBoss, IID_ITEXTATTRREALNUMBER));
            points->SetRealNumber(code.size);
            AttributeBossList list;
            list.ApplyAttribute(family);
            list.ApplyAttribute(points);
            const UIDRef story(doc.db, host::StoryOfFrame(UIDRef(doc.db, ItemAt(code.bounds))));
            ASSERT_EQ(host::cmds::ApplyTextAttributes(story, 0, 8, list), kSuccess);
        }
        // The bar-space letters of the Code 128 draw no text, so the Id it
        // encodes is set under its bars in a frame of its own.
        linked(kCode128TextFrame, "Id", true);
        // The QR Code of the record's URL (the Id behind the extraction's
        // prefix), in the 2D plug-in's font form: settings that match the
        // previous code's width (size mode 5), else fill the frame.
        const UID qr = host::CreateTextFrame(doc, page, kQRFrame, u"");
        ASSERT_NE(qr, kInvalidUID);
        const dbLinkRec link = Link("Url");
        ASSERT_EQ(setFrameLink(doc.db, qr, &link), 0);
        SYMX2DSettings settings = symbol2d_test::Settings(0);
        settings.sizeMode = 5;
        settings.qrLevel = 2;
        const std::string blob = symbol2d_test::Blob({{"WZKk", symbol2d_test::Stored(settings)}});
        InterfacePtr<IPluginFrameTagData> tag(doc.db, qr, symbol2d_test::kFrameTagDataIID);
        ASSERT_TRUE(tag);
        Ptr block = NewPtr(Size(blob.size()));
        std::memcpy(block, blob.data(), blob.size());
        tag->SetAll(PMString("2D Bar Code"), PMString(), PMString(), PMString(), 0, block);
    }

    ErrorCode ExportPDF(const std::string& path) { return test_support::ExportDocumentPDF(doc, path, {0}); }
    // ZXingReader's text of the one code in the frame's part of the exported
    // page (with a quiet zone); empty when it reads none.
    std::string DecodeFrame(const std::string& pdf, const PMRect& frame, const char* format)
    {
        const auto px = [](PMReal pt) { return std::to_string(int(double(pt) * 100 / 72)); };
        const std::string prefix = (root / "qr").string();
        const PMRect page = host::PageBounds(doc, host::PageUID(doc, 0));
        if (test_support::RunToolCollecting({"pdftoppm", "-r", "100", "-gray", "-png", "-singlefile", "-x",
                                             px(frame.left - page.left - 18), "-y", px(frame.top - page.top - 18),
                                             "-W", px(frame.right - frame.left + 36), "-H",
                                             px(frame.bottom - frame.top + 36), pdf, prefix})
                .exitCode != 0)
            return std::string();
        const test_support::ToolRun read =
            test_support::RunToolCollecting({"ZXingReader", "-format", format, prefix + ".png"});
        const size_t open = read.out.find("Text:");
        if (open == std::string::npos)
            return std::string();
        const size_t q1 = read.out.find('"', open), q2 = read.out.find("\"\n", q1 + 1);
        return q2 == std::string::npos ? std::string() : read.out.substr(q1 + 1, q2 - q1 - 1);
    }

    // The top-level page item whose bounds are these.
    UID ItemAt(const PMRect& bounds)
    {
        for (UID uid : host::ItemsOnPage(doc, host::PageUID(doc, 0)))
            if (host::ItemBounds(UIDRef(doc.db, uid)) == bounds)
                return uid;
        return kInvalidUID;
    }
    UID RunningStory() { return host::StoryOfFrame(UIDRef(doc.db, ItemAt(kRunningFrame))); }

    // The tagged run at the position: its text, extraction and style record.
    struct TagAt {
        std::u16string text;
        std::string extraction;
        std::string style;
    };
    TagAt ReadTag(UID story, int32 position)
    {
        tagDataRec info;
        Info(info);
        int32 start = position, length = 0, s = -1, l = -1;
        Ptr blob = nullptr;
        manager->GetDataTagAt(Model(story), info, &start, &length, &blob, &s, &l);
        if (!blob)
            return {};
        dbLinkRec link;
        std::memset(&link, 0, sizeof link);
        EXPECT_EQ(decode(blob, 1, &link, 0), 0);
        return {StoryText(story).substr(size_t(s), size_t(l)), test_support::Text(link.extractionRecord),
                test_support::Text(link.styleRecord)};
    }

    // What the second record shows, checked in the open document.
    void CheckSecondRecord(const std::u16string& running)
    {
        EXPECT_EQ(host::FrameText(UIDRef(doc.db, ItemAt(kNameFrame))), u"Azure Lamp");
        EXPECT_EQ(host::FrameText(UIDRef(doc.db, ItemAt(kCityFrame))), u"Z\u00FCrich");
        const UID story = RunningStory();
        EXPECT_EQ(StoryText(story), running);
        struct {
            std::u16string text;
            const char* extraction;
            const char* style;
        } runs[] = {{u"Azure Lamp", "Name", ""}, {u"Brass shade", "Note", ""}, {u"49.90", "Price", "Price"}};
        for (const auto& run : runs) {
            SCOPED_TRACE(run.extraction);
            const int32 at = int32(running.find(run.text));
            ASSERT_GE(at, 0);
            const TagAt tag = ReadTag(story, at);
            EXPECT_NE(tag.text.find(run.text), std::u16string::npos);
            EXPECT_EQ(tag.extraction, run.extraction);
            EXPECT_EQ(tag.style, run.style);
        }
        EXPECT_EQ(ReadTag(story, 0).extraction, "");   // "Our " stays untagged
        EXPECT_EQ(fs::path(host::FrameLinkPath(UIDRef(doc.db, ItemAt(kPictureFrame)))).filename(), "swatch-2.png");
        EXPECT_EQ(fs::path(host::FrameLinkPath(UIDRef(doc.db, ItemAt(kSheetFrame)))).filename(), "sheet-2.pdf");
        // The placed page is sheet-2's: 150 x 75 points.
        InterfacePtr<IHierarchy> sheet(doc.db, ItemAt(kSheetFrame), IID_IHIERARCHY);
        ASSERT_TRUE(sheet && sheet->GetChildCount() == 1);
        const PMRect placed = host::ItemBounds(UIDRef(doc.db, sheet->GetChildUID(0)));
        EXPECT_NEAR(double(placed.Right() - placed.Left()), 150, 1e-6);
        EXPECT_NEAR(double(placed.Bottom() - placed.Top()), 75, 1e-6);
        // Code 128 of "102" (start B ... stop) and EAN-13 of 400638133102
        // (4 human-readable, guard, 0 in set A, 0 in set B ...) in their fonts.
        const std::u16string code128 = host::FrameText(UIDRef(doc.db, ItemAt(kCode128Frame)));
        EXPECT_EQ(code128.substr(0, 3), u"EBD");
        EXPECT_EQ(code128.substr(code128.size() - 4), u"GIAH");
        EXPECT_EQ(host::FrameText(UIDRef(doc.db, ItemAt(kCode128TextFrame))), u"102");
        EXPECT_EQ(host::FrameText(UIDRef(doc.db, ItemAt(kEAN13Frame))).substr(0, 8), u"Y(0A63IB");
    }

    fs::path folder;
    UIDRef doc;
    ddfRec* definition = nullptr;
    InterfacePtr<IVXCVDataTagManager> manager;
    MergeItemFn mergeItem = nullptr;
    SetFrameLinkFn setFrameLink = nullptr;
    EncodeFn encode = nullptr;
    DecodeFn decode = nullptr;
    RunStateFn runState = nullptr;
    MergeRunStateFn mergeState = nullptr;
    MergeJobFn job = nullptr;
    ClearListsFn clearLists = nullptr;
    AppendEntryFn appendEntry = nullptr;
    AppendEntryFn appendIndex = nullptr;
};

// Whether two saved documents hold the same JSON, and the strings of one
// that contain each given text, both by python3's json module.
constexpr const char* kSameJson = "import json,sys\n"
                                  "a,b=(json.load(open(p,encoding='utf-8')) for p in sys.argv[1:3])\n"
                                  "sys.exit(0 if a==b else 1)\n";
constexpr const char* kStringsWith = "import json,sys\n"
                                     "def strings(v):\n"
                                     "    if isinstance(v,str): yield v\n"
                                     "    elif isinstance(v,dict):\n"
                                     "        for x in v.values(): yield from strings(x)\n"
                                     "    elif isinstance(v,list):\n"
                                     "        for x in v: yield from strings(x)\n"
                                     "found=list(strings(json.load(open(sys.argv[1],encoding='utf-8'))))\n"
                                     "missing=[t for t in sys.argv[2:] if not any(t in s for s in found)]\n"
                                     "print('\\n'.join(missing))\n"
                                     "sys.exit(1 if missing else 0)\n";

TEST_F(SampleMergeHost, TheCommittedSampleIsTheDocumentTheTestBuilds)
{
    BuildSample();
    const fs::path built = root / "built.vdoc";
    ASSERT_EQ(host::SaveDocumentAs(doc, IDFile(built.string())), kSuccess);
    if (const char* write = std::getenv("VDP_WRITE_SAMPLES"); write && std::strcmp(write, "1") == 0)
        WriteFile(kSampleFolder / "catalog.vdoc", ReadFile(built));
    ASSERT_TRUE(test_support::HaveTool("python3"));
    const fs::path committed = kSampleFolder / "catalog.vdoc";
    EXPECT_EQ(test_support::RunTool({"python3", "-c", kSameJson, built.string(), committed.string()}, nullptr), 0);
}

TEST_F(SampleMergeHost, TheSecondRecordFillsEveryFrameAndRunThroughSaveAndReopen)
{
    ASSERT_EQ(host::OpenDocument(IDFile((folder / "catalog.vdoc").string()), &doc), kSuccess);
    const std::vector<UID> items = host::ItemsOnPage(doc, host::PageUID(doc, 0));
    ASSERT_EQ(items.size(), 9u);
    for (UID uid : items) {
        InterfacePtr<IHierarchy> item(doc.db, uid, IID_IHIERARCHY);
        ASSERT_TRUE(item);
        EXPECT_EQ(mergeItem(item), 0);
    }
    const std::u16string running = kMergedRunning;
    CheckSecondRecord(running);
    // The 2D plug-in's QR Code of the record's URL, set in the 2D font.
    ASSERT_TRUE(test_support::HaveTool("ZXingReader") && test_support::HaveTool("pdftoppm"));
    const std::string pdf = (folder / "merged.pdf").string();
    ASSERT_EQ(ExportPDF(pdf), kSuccess);
    EXPECT_EQ(DecodeFrame(pdf, kQRFrame, "QRCode"), "https://example.com/p/102");

    const fs::path merged = folder / "merged.vdoc";
    ASSERT_EQ(host::SaveDocumentAs(doc, IDFile(merged.string())), kSuccess);
    ASSERT_EQ(host::CloseDocument(doc), kSuccess);
    ASSERT_EQ(host::OpenDocument(IDFile(merged.string()), &doc), kSuccess);
    CheckSecondRecord(running);

    std::string missing;
    EXPECT_EQ(test_support::RunTool({"python3", "-c", kStringsWith, merged.string(), "Azure Lamp", "Z\xC3\xBCrich",
                                     PMString::FromUTF16(running).GetUTF8String(), "swatch-2.png", "sheet-2.pdf"},
                                    &missing),
              0)
        << missing;
}

}  // namespace

// A bad tag in product mode 0 raises the merge's own stop flag: the group's
// children after it (walked from the last) keep their text, the item answers
// 0 and the job keeps the bad-tag error.
TEST_F(SampleMergeHost, ABadTagEndsTheWalkOfTheRemainingChildren)
{
    ASSERT_EQ(host::NewDocument(&doc), kSuccess);
    const UID page = host::PageUID(doc, 0);
    std::vector<UID> frames;
    for (const char* extraction : {"Name", "Nowhere", "City"}) {
        const int32 top = 36 + 40 * int32(frames.size());
        const UID uid = host::CreateTextFrame(doc, page, PMRect(36, top, 300, top + 36), u"Product");
        const dbLinkRec link = Link(extraction);
        ASSERT_EQ(setFrameLink(doc.db, uid, &link), 0);
        frames.push_back(uid);
    }
    const UID group = host::GroupItems(doc, frames);
    ASSERT_NE(group, kInvalidUID);
    InterfacePtr<IHierarchy> item(doc.db, group, IID_IHIERARCHY);
    ASSERT_TRUE(item);
    ASSERT_EQ(item->GetChildUID(2), frames[2]);
    EXPECT_EQ(mergeItem(item), 0);
    EXPECT_EQ(host::FrameText(UIDRef(doc.db, frames[2])), u"Z\u00FCrich");
    EXPECT_EQ(host::FrameText(UIDRef(doc.db, frames[0])), u"Product");
    EXPECT_EQ(job().jobErrorCode, kJobErrorBadTag);
}

namespace {

// The sample with a data file whose first two records share swatch-1, whose
// third names no picture and whose fourth names swatch-3; the picture frame
// is left as it is without data (no-data action 1).
class SampleCloneHost : public SampleMergeHost {
protected:
    void AdjustSample() override
    {
        std::string definitions = ReadFile(folder / "catalog-definitions.txt");
        const std::string picture = "\"Picture\" field;\r\t\t1 type;\r";
        const size_t at = definitions.find(picture);
        ASSERT_NE(at, std::string::npos);
        definitions.insert(at + picture.size(), "\t\t1 nodata;\r");
        WriteFile(folder / "catalog-definitions.txt", definitions);
        WriteFile(folder / "catalog.csv", "Id,Name,City,Note,Price,Picture,Sheet,Ean\n"
                                          "101,Crimson Chair,Lyon,Oak legs,129.50,swatch-1.png,,400638133101\n"
                                          "102,Azure Lamp,Lyon,Brass shade,49.90,swatch-1.png,,400638133102\n"
                                          "103,Olive Rug,Porto,Hand woven,310.00,,,400638133103\n"
                                          "104,Teak Desk,Porto,Oiled,99.00,swatch-3.png,,400638133104\n");
    }
    int32 Send(int32 code, std::vector<const void*> args)
    {
        ModuleRequest request(code);
        for (size_t k = 0; k < args.size(); ++k)
            request.SetArg(int32(k), args[k]);
        EXPECT_EQ(request.Send(&test_support::SendAsScripting, kCorvaneModuleCode), 0);
        return request.ReplyResult();
    }
    // The width and height of every image on the exported page, by pdfimages.
    std::string ImagesOnPage()
    {
        const std::string pdf = (folder / "record.pdf").string();
        EXPECT_EQ(ExportPDF(pdf), kSuccess);
        const test_support::ToolRun list = test_support::RunToolCollecting({"pdfimages", "-list", pdf});
        EXPECT_EQ(list.exitCode, 0) << list.err;
        std::string sizes;
        std::istringstream lines(list.out);
        std::string line;
        for (int n = 0; std::getline(lines, line); ++n) {
            std::istringstream fields(line);
            std::string page, num, type, width, height;
            if (n >= 2 && fields >> page >> num >> type >> width >> height && type == "image")
                sizes += width + "x" + height + " ";
        }
        return sizes;
    }
};

// A preflight of records 1 to 3 stores its results; 616 clones swatch-1,
// which two records use, and the frame's first look. Each record is then
// merged in a sequence that is rolled back, as an output job does: the
// shared picture comes as its clone, the record without a picture shows the
// copy of the frame's first look, and the frame itself steps aside.
TEST_F(SampleCloneHost, APreflightedMergeShowsTheClonesInThePictureFrame)
{
    ASSERT_TRUE(test_support::HaveTool("pdfimages"));
    ASSERT_EQ(host::OpenDocument(IDFile((folder / "catalog.vdoc").string()), &doc), kSuccess);
    const UID frame = ItemAt(kPictureFrame);
    ASSERT_NE(frame, kInvalidUID);
    InterfacePtr<IHierarchy> picture(doc.db, frame, IID_IHIERARCHY);
    // An earlier merge left record 4's swatch in the frame: its first look.
    OnePageSession(4);
    ASSERT_EQ(mergeItem(picture), 0);
    ASSERT_EQ(fs::path(host::FrameLinkPath(UIDRef(doc.db, frame))).filename(), "swatch-3.png");

    int32 links = -1, perDocument = -1;
    ASSERT_EQ(Send(508, {&doc, nullptr, nullptr, nullptr, nullptr, &links, &perDocument}), 0);
    const int32 first = 1, last = 3;
    ASSERT_EQ(Send(506, {&first, &last}), 0);
    const std::string report = (folder / "preflight.txt").string();
    const int32 copyMode = 0;
    const uint8 verify = 0, store = 1;
    ASSERT_EQ(Send(1240, {report.c_str(), nullptr, &copyMode, &verify, &store}), 0);
    for (int32 k = 0; k < 60 && job().runState != 0; ++k)
        Tick(500);
    ASSERT_EQ(job().runState, 0);
    // The output job that follows collects no assets.
    Engine<int16 (*)(int16)>("_Z17FreePreflightLists")(0);
    bool stopped = false;
    ASSERT_EQ(Send(616, {&doc, &stopped}), 0);
    ASSERT_FALSE(stopped);
    const PMRect page = host::PageBounds(doc, host::PageUID(doc, 0));
    struct Case {
        int32 record;
        const char* shows;    // the file of the item over the frame
        const char* images;   // what the page shows
    } cases[] = {{1, "swatch-1.png", "30x20 "}, {3, "swatch-3.png", "50x20 "}, {2, "swatch-1.png", "30x20 "}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.record);
        ICommandSequence* sequence = CmdUtils::BeginCommandSequence();
        OnePageSession(c.record);
        EXPECT_EQ(mergeItem(picture), 0);
        const UID shown = ItemAt(kPictureFrame);
        EXPECT_NE(shown, frame) << "a clone lies over the frame";
        EXPECT_EQ(fs::path(host::FrameLinkPath(UIDRef(doc.db, shown))).filename(), c.shows);
        const PMRect aside = host::ItemBounds(UIDRef(doc.db, frame));
        EXPECT_EQ(aside.right, page.left) << "the frame stepped aside";
        EXPECT_EQ(aside.top, kPictureFrame.top);
        EXPECT_EQ(ImagesOnPage(), c.images);
        CmdUtils::AbortCommandSequence(sequence);
        EXPECT_EQ(ItemAt(kPictureFrame), frame) << "rolled back";
    }
}

}  // namespace
