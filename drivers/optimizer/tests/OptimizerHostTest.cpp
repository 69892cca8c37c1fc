// The VDP optimiser (leanjob) in the real host beside the real engine, the
// model plug-in and the 2D bar-code plug-in: its settings file, request 571
// on documents of static and variable items (the layer, the replacement
// frames, their 'WZKp' data, the EPS files read back by Ghostscript and
// poppler), 574, 578 and unknown codes, undo, the export preferences, file
// names, and the faults it must not repeat.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "common/ModuleBus.h"
#include "common/PluginFamilies.h"
#include "engine/tags/LinkRecords.h"
#include "platform/host/Database.h"
#include "platform/host/Documents.h"
#include "platform/mac/MacMemory.h"
#include "platform/sdk/Arranger.h"
#include "platform/sdk/CAlert.h"
#include "platform/sdk/CmdUtils.h"
#include "platform/sdk/HostIDs.h"
#include "platform/sdk/CPMUnknown.h"
#include "platform/sdk/ICommand.h"
#include "platform/sdk/ICommandInterceptor.h"
#include "platform/sdk/IDocumentLayer.h"
#include "platform/sdk/IEPSExportPrefs.h"
#include "platform/sdk/IGraphicStyle.h"
#include "platform/sdk/IHierarchy.h"
#include "platform/sdk/ILayerList.h"
#include "platform/sdk/ILayerUtils.h"
#include "platform/sdk/IImportFileCmdData.h"
#include "platform/sdk/IMasterSpreadUtils.h"
#include "platform/sdk/IPDFExportCmdData.h"
#include "platform/sdk/ISession.h"
#include "platform/sdk/ISpread.h"
#include "platform/sdk/ISpreadCmdData.h"
#include "platform/sdk/ISpreadLayer.h"
#include "platform/sdk/ISwatches.h"
#include "platform/sdk/HostObject.h"
#include "platform/sdk/ObjectModel.h"
#include "platform/sdk/SnpGraphicHelper.h"
#include "platform/sdk/ITextAttributes.h"
#include "platform/sdk/IUIDData.h"
#include "platform/sdk/IWorkspace.h"
#include "platform/sdk/InterfacePtr.h"
#include "platform/sdk/Utils.h"
#include "tests/support/HostFixture.h"
#include "tests/support/KeptCopies.h"
#include "tests/support/TestPDFs.h"
#include "tests/support/ToolRunner.h"

namespace {

namespace fs = std::filesystem;
// The same number as kFrameTagDataIID in OptimizerIDs.h, written out again here, so a change of
// the ID there shows up as failing tests.
constexpr PMIID kOptimizerTagIID = 0x11B805;
constexpr PMIID kBarcode2DTagIID = 0x169B03;
// Nine points in 16.16 fixed point, 9 * 65536 = 589824. Optimize sends it for all four offsets,
// which is why the tests expect frames that reach 9 points beyond the page.
constexpr int32 kNine = 9 * 65536;

using SetFrameLinkFn = int16 (*)(IDataBase*, UID, const dbLinkRec*);
using SetBlobItemFn = int16 (*)(IDataBase*, UID, int16, uint32, Ptr, int32, int16);
using SanitizeFn = std::string (*)(const std::string&);

std::string ReadAll(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Counts what the log has taken in since its last Clear, start-up notices included, so a test that
// wants the alerts of one step clears the log just before it.
int Alerts(AlertKind kind)
{
    int n = 0;
    for (const AlertRecord& a : AlertLog::Records())
        n += a.kind == kind;
    return n;
}

// What the workspace's EPS export preferences hold when an EPS export starts.
struct EPSExportSeen {
    // The bleeds are indexed from 0 up to and including kBleedAmount, hence the one extra element.
    int32 settings[IEPSExportPrefs::kAllSettingCount] = {};
    double bleeds[IEPSExportPrefs::kBleedAmount + 1] = {};
    std::string range;
};
// Filled by RecordEPSExports. The test clears it before each request, so its size is the number of
// EPS exports that the request caused.
std::vector<EPSExportSeen> gEPSExports;

// Watches commands without taking them over: the four intercept methods answer kCmdNotHandled, so
// the host goes on as if nothing were installed. Looking at processed commands is enough, since
// ExportItemsToFile runs its export through CmdUtils::ProcessCommand.
class RecordEPSExports : public CPMUnknown<ICommandInterceptor> {
public:
    explicit RecordEPSExports(IPMUnknown* boss) : CPMUnknown<ICommandInterceptor>(boss) {}
    InterceptResult InterceptProcessCommand(ICommand* c) override { return See(c); }
    InterceptResult InterceptScheduleCommand(ICommand*) override { return kCmdNotHandled; }
    InterceptResult InterceptExecuteDynamic(ICommand*) override { return kCmdNotHandled; }
    InterceptResult InterceptExecuteImmediate(ICommand*) override { return kCmdNotHandled; }
    void InstallSelf() override { CmdUtils::GetCommandProcessor()->InstallInterceptor(this); }
    void DeinstallSelf() override { CmdUtils::GetCommandProcessor()->RemoveInterceptor(this); }

private:
    static InterceptResult See(ICommand* c)
    {
        // The interceptor is also called for other commands, which would spoil the count in
        // gEPSExports.
        if (hostsdk::GetClass(c) != kEPSExportCmdBoss)
            return kCmdNotHandled;
        // The preferences are read at this moment, before the export runs, because the pass puts
        // the user's own values back afterwards and they could not be seen from the test any more.
        InterfacePtr<IWorkspace> ws(GetExecutionContextSession()->QueryWorkspace());
        InterfacePtr<IEPSExportPrefs> eps(ws, IID_IEPSEXPORTPREFS);
        EPSExportSeen seen;
        for (int32 k = 0; k < IEPSExportPrefs::kAllSettingCount; ++k)
            seen.settings[k] = eps->GetSetting(k);
        for (int32 k = 0; k <= IEPSExportPrefs::kBleedAmount; ++k)
            seen.bleeds[k] = eps->GetBleed(k);
        seen.range = eps->GetPageRange().GetUTF8String();
        gEPSExports.push_back(seen);
        return kCmdNotHandled;
    }
};
// Numbers of the test's own. The macro registers the implementation; the class that carries it is
// defined only in the test that installs the recorder.
constexpr ImplementationID kRecordEPSExportsImpl = 0x7E0101;
CREATE_PMINTERFACE(RecordEPSExports, kRecordEPSExportsImpl);
constexpr ClassID kRecordEPSExportsBoss = 0x7E0102;

// Starts the host with four plug-ins for each test. doc is the current document, and helpers such
// as Text, Frames, Optimize and DocFolder work on it without being told, so NewDoc has to come
// before them and a later NewDoc redirects them all.
class OptimizerHost : public test_support::HostFixture {
protected:
    OptimizerHost() : HostFixture("leanjob-host") {}

    void SetUp() override
    {
        HostFixture::SetUp();
        Start();
    }
    void TearDown() override
    {
        host::CloseAllDocuments();
        HostFixture::TearDown();
    }
    // Runs again when a test stops and restarts the host. The engine's functions are looked up
    // anew each time, since addresses from a stopped run need not hold.
    void Start()
    {
        ASSERT_TRUE(StartHost({"vdpcore.so", "slugtags.so", "leanjob.so", "symbol2d.so"}));
        // The symbol is the mangled C++ name, which contains the parameter types. If the engine's
        // signature changes, the lookup no longer finds this name and the assertion fails, instead
        // of a call going through with the wrong arguments.
        setFrameLink = reinterpret_cast<SetFrameLinkFn>(
            Symbol("vdpcore.so", "_Z18SetFrameLinkRecordP9IDataBasejPK9dbLinkRec"));
        ASSERT_TRUE(setFrameLink);
        setBlobItem = reinterpret_cast<SetBlobItemFn>(Symbol("vdpcore.so", "_Z11SetBlobItemP9IDataBasejsjPcis"));
        ASSERT_TRUE(setBlobItem);
    }

    // Has to name the same file as PrefsPath in OptimizerShell.cpp: the base folder, then Config,
    // then the file name.
    fs::path PrefsFile() const { return root / "Application Data" / "Tarnell" / "Config" / "ZPX VDP Optimizer.prf"; }

    // A saved one-page document of 612 x 792 points in its own folder.
    UIDRef NewDoc(const std::string& name = "Spring Mailer.vdoc", const fs::path& folder = {})
    {
        // The document is saved at once because the optimiser puts its EPS files beside the
        // document's file. A test that needs a folder of its own passes one; otherwise the
        // documents share root / "docs" and need different names to keep their EPS files apart.
        const fs::path dir = folder.empty() ? root / "docs" : folder;
        fs::create_directories(dir);
        UIDRef d;
        EXPECT_EQ(host::NewDocument(&d), kSuccess);
        EXPECT_EQ(host::SaveDocumentAs(d, IDFile((dir / name).string())), kSuccess);
        doc = d;
        return d;
    }
    UIDRef Text(const PMRect& box, const std::u16string& text, UID page = kInvalidUID)
    {
        if (page == kInvalidUID)
            page = host::PageUID(doc, 0);
        // box is measured from the page's top left corner and is moved by the page's bounds. On a
        // page whose left edge is at 100, a box that starts at 36 gives a frame that starts at
        // 136.
        const PMRect b = host::PageBounds(doc, page);
        return UIDRef(doc.db, host::CreateTextFrame(doc, page,
                                                    PMRect(b.left + box.left, b.top + box.top, b.left + box.right,
                                                           b.top + box.bottom),
                                                    text));
    }
    // A frame with a data link: variable.
    UIDRef Variable(const PMRect& box, const std::u16string& text, UID page = kInvalidUID)
    {
        const UIDRef f = Text(box, text, page);
        // The key is a Pascal string: length 1, then the character '7'. The test of the masters
        // reads that character back to see that the link survived.
        dbLinkRec link{};
        link.key[0] = 1;
        link.key[1] = '7';
        EXPECT_EQ(setFrameLink(doc.db, f.uid, &link), 0);
        return f;
    }
    // A frame with a control-frame record and no data link: variable too.
    UIDRef Control(const PMRect& box, const std::u16string& text)
    {
        const UIDRef f = Text(box, text);
        // The record is eight bytes, zero but for the first. Note the two conventions of the
        // engine: setBlobItem is expected to answer 1 here, while setFrameLink above is expected
        // to answer 0.
        Ptr record = NewPtrClear(8);
        record[0] = 2;
        EXPECT_EQ(setBlobItem(doc.db, f.uid, 1, FourCC("wzkG"), record, 8, 0), 1);
        return f;
    }

    // The comma operator sends first and then returns the status. That is the dispatcher's own
    // answer, 0 or -1, and not the result in the reply, which callers read separately.
    int32 Send(int32 code, ModuleRequest& r) { return (r.Send(kVdpcoreRoutingCodes, kOptimizerModuleCode), r.Status()); }
    // 571 as the drivers send it; answers the reply's result.
    int32 Optimize(int32 mode, uint8 placeFile = 0, uint8* stop = nullptr, const UIDRef* target = nullptr)
    {
        // The positions are those that RunOptimizeCommand reads: 1 for the place-file flag, 100
        // for the mode and 104 to 116 for the offsets. stop may be null, as the handler tests
        // argument 1 before it writes. target replaces doc when it is given.
        ModuleRequest r(571);
        r.Params().Set<uint8>(1, placeFile);
        r.Params().Set<int32>(100, mode);
        for (int32 k = 0; k < 4; ++k)
            r.Params().Set<int32>(104 + 4 * size_t(k), kNine);
        r.SetArg(0, target ? target : &doc);
        r.SetArg(1, stop);
        EXPECT_EQ(Send(571, r), 0);
        return r.Reply().result;
    }
    // 574: the reply's result, the path and the rectangles.
    int32 ItemData(const UIDRef& item, std::string* path = nullptr, std::vector<PMRect>* rects = nullptr)
    {
        // The path comes back in a new block, which has to be disposed of here even when the
        // caller does not want it. When no block comes back, *path keeps its old value. Rectangles
        // are appended, so a caller that counts them has to pass an empty vector.
        ModuleRequest r(574);
        char* text = nullptr;
        r.SetArg(0, &item);
        r.SetArg(1, &text);
        r.SetArg(2, rects);
        EXPECT_EQ(Send(574, r), 0);
        if (text) {
            if (path)
                *path = text;
            DisposePtr(text);
        }
        return r.Reply().result;
    }

    UID OptimizerLayer()
    {
        // kInvalidUID means that no pass has left its layer in the document. The name is the one
        // that the layer-conflict alert gives, so a document for which this finds a layer is
        // refused by the next pass.
        InterfacePtr<ILayerList> layers(doc, IID_ILAYERLIST);
        return layers ? layers->FindByName(PMString("_Corvane_")) : kInvalidUID;
    }
    UID MasterPage()
    {
        InterfacePtr<ISpread> master(doc.db, host::MasterSpreads(doc).at(0), IID_ISPREAD);
        return master ? master->GetNthPageUID(0) : kInvalidUID;
    }
    // The page's items that carry 'WZKp', back to front.
    std::vector<UIDRef> Frames(UID page = kInvalidUID)
    {
        // Request 574 itself decides which items are replacement frames, so the tests need no list
        // of the UIDs the pass created. The items are sorted first, which lets a test compare
        // frame k with its expected run k.
        std::vector<UIDRef> out;
        UIDList all(doc.db);
        for (UID item : host::ItemsOnPage(doc, page == kInvalidUID ? host::PageUID(doc, 0) : page))
            all.Append(item);
        Arranger::SortItemsBackToFront(all);
        for (UID item : all)
            if (ItemData(UIDRef(doc.db, item)) == 0)
                out.emplace_back(doc.db, item);
        return out;
    }
    bool Exists(const UIDRef& item) { return item.db->IsValidUID(item.uid); }
    fs::path DocFolder() { return fs::path(host::DocumentFile(doc).GetPath()).parent_path(); }

    // What poppler reads from the EPS through ps2pdf -dEPSCrop.
    std::string EPSText(const fs::path& eps)
    {
        // The PDF takes the EPS file's name but goes to root, so the document's folder gains no
        // extra files. With "-" as the output name pdftotext writes to standard output, which
        // RunTool collects into text.
        const fs::path pdf = root / (eps.stem().string() + ".pdf");
        EXPECT_EQ(test_support::RunTool({"ps2pdf", "-dEPSCrop", eps.string(), pdf.string()}, nullptr), 0);
        std::string text;
        EXPECT_EQ(test_support::RunTool({"pdftotext", pdf.string(), "-"}, &text), 0);
        return text;
    }
    std::string BBox(const fs::path& eps)
    {
        // Ghostscript's bbox device reports its bounding box on standard error, which is why err
        // is returned and not the normal output.
        return test_support::RunToolCollecting({"gs", "-q", "-dSAFER", "-dNOPAUSE", "-dBATCH", "-sDEVICE=bbox",
                                                 eps.string()})
            .err;
    }

    UIDRef doc;
    SetFrameLinkFn setFrameLink = nullptr;
    SetBlobItemFn setBlobItem = nullptr;
};

TEST_F(OptimizerHost, FirstStartWritesTheSettingsFileAndReplacesAnotherVersion)
{
    // SetUp has already started the host once with no settings file, so what is read here is what
    // StartOptimizerPlugIn wrote from SetDefaultPrefs: the length byte 13, the 13 letters, and 116
    // at byte 32.
    std::string b = ReadAll(PrefsFile());
    ASSERT_EQ(b.size(), 52u);
    EXPECT_EQ(uint8(b[0]), 13);
    EXPECT_EQ(b.substr(1, 13), "VDP Optimizer");
    int32 version = 0;
    std::memcpy(&version, b.data() + 32, 4);
    EXPECT_EQ(version, 116);
    EXPECT_EQ(Alerts(AlertKind::Warning), 0) << "a missing file is written silently";
    EXPECT_EQ(Alerts(AlertKind::Information), 1) << "the running notice";

    std::string v115 = b;
    // On a little-endian machine byte 32 is the lowest byte of the version, so changing it alone
    // turns 116 into 115.
    v115[32] = 115;
    std::string kept = b;
    // Byte 40 lies outside the name and the version, which are what IsOwnRecord compares. The
    // record is therefore accepted, and the 7 has to be found in the file after the restart.
    kept[40] = 7;   // a reserved byte: the record is kept whole
    // after is b, the defaults, wherever the record is refused. "X" replaces the length byte, so
    // 88 is compared with 13 and the name fails at once. The padded file has 104 bytes and is no
    // whole record, hence one warning fewer than for version 115.
    struct Case {
        const char* what;
        std::string bytes;
        int warnings;
        std::string after;
    } cases[] = {
        // The reset warning of a whole record, and the one that says where
        // the file is kept.
        {"version 115", v115, 2, b},
        {"a short file", b.substr(0, 51), 1, b},
        {"another name", "X" + b.substr(1), 2, b},
        {"padded with zeros", kept + std::string(52, '\0'), 1, b},
        {"a valid file", kept, 0, kept},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The settings are read at start-up, so the file is exchanged while the host is stopped.
        // The log is cleared after the stop, so the warnings counted below come from the new
        // start.
        host::CloseAllDocuments();
        host.Stop();
        AlertLog::Clear();
        std::ofstream(PrefsFile(), std::ios::binary | std::ios::trunc) << c.bytes;
        Start();
        EXPECT_EQ(Alerts(AlertKind::Warning), c.warnings);
        if (c.warnings > 0)
            test_support::ExpectKeptOnce(PrefsFile(), c.bytes);
        EXPECT_TRUE(test_support::KeptCopies(PrefsFile()).empty());
        EXPECT_EQ(ReadAll(PrefsFile()), c.after);
    }
}

TEST_F(OptimizerHost, StaticRunsBecomeOneFrameAndOneEPSEachAndTheVariableItemsStay)
{
    NewDoc();
    // Victor overlaps Alpha from 200 to 300 across and from 60 to 100 down. Bravo starts at 400,
    // well below Victor's bottom edge of 130, so it can join Alpha in a run that lies behind
    // Victor without changing what is seen.
    const UIDRef a = Text(PMRect(36, 36, 300, 100), u"Alpha static");
    const UIDRef v = Variable(PMRect(200, 60, 500, 130), u"Victor variable");
    const UIDRef b = Text(PMRect(36, 400, 300, 460), u"Bravo static");
    // Taken before the pass, because both items are gone after it and the stored records have to
    // be compared with something.
    const PMRect boundsA = host::ItemBounds(a), boundsB = host::ItemBounds(b);
    const PMRect page = host::PageBounds(doc, host::PageUID(doc, 0));

    // 9 is neither of the flag's own values, so a 0 afterwards shows that the handler wrote it.
    uint8 stop = 9;
    ASSERT_EQ(Optimize(1, 0, &stop), 0);
    EXPECT_EQ(stop, 0);
    const UID layer = OptimizerLayer();
    ASSERT_NE(layer, kInvalidUID);
    EXPECT_FALSE(Exists(a));
    EXPECT_FALSE(Exists(b));
    ASSERT_TRUE(Exists(v));
    EXPECT_EQ(host::FrameText(v), u"Victor variable");

    const std::vector<UIDRef> frames = Frames();
    ASSERT_EQ(frames.size(), 1u);
    const UIDRef frame = frames[0];
    EXPECT_TRUE(Arranger::IsLessThan(frame, v)) << "the frame lies behind the item that ended the run";
    // The item's hierarchy names a spread layer. That one in turn names the document layer, which
    // is what OptimizerLayer returned, so two steps are needed for the comparison.
    InterfacePtr<IHierarchy> h(frame, IID_IHIERARCHY);
    InterfacePtr<ISpreadLayer> sl(doc.db, h->GetLayerUID(), IID_ISPREADLAYER);
    EXPECT_EQ(sl->GetDocLayerUID(), layer);
    const PMRect fb = host::ItemBounds(frame);
    // The frame covers the page and its offsets, not the bounds of the run: 9 points more on each
    // of the four sides.
    EXPECT_NEAR(fb.left, page.left - 9, 1e-6);
    EXPECT_NEAR(fb.top, page.top - 9, 1e-6);
    EXPECT_NEAR(fb.right, page.right + 9, 1e-6);
    EXPECT_NEAR(fb.bottom, page.bottom + 9, 1e-6);
    EXPECT_EQ(h->GetChildCount(), 0) << "an empty frame";
    InterfacePtr<IGraphicStyle> style(frame, IID_IGRAPHICSTYLE);
    InterfacePtr<ISwatch> fill(doc.db, style->GetFillSwatch(), IID_ISWATCH);
    InterfacePtr<ISwatch> stroke(doc.db, style->GetStrokeSwatch(), IID_ISWATCH);
    ASSERT_TRUE(fill && stroke);
    EXPECT_EQ(fill->GetName().GetUTF8String(), "None");
    EXPECT_EQ(stroke->GetName().GetUTF8String(), "None");
    EXPECT_EQ(style->GetStrokeWeight(), 0);

    // The stored item: the path, then one 16-byte bounds record per item.
    InterfacePtr<IPluginFrameTagData> tag(frame, kOptimizerTagIID);
    // The tag stands at bytes 12 to 15 and the item's data begin at 16. They are a path field of
    // 1024 bytes and two records of 16, 1056 bytes in all.
    ASSERT_TRUE(tag && tag->GetData());
    const std::string blob(tag->GetData(), size_t(tag->GetDataSize()));
    ASSERT_EQ(blob.substr(12, 4), "WZKp");
    const fs::path eps = DocFolder() / "vdp_Spring-Mailer_0001.eps";
    const std::string item = blob.substr(16);
    ASSERT_EQ(item.size(), 1024u + 2 * 16);
    EXPECT_EQ(std::string(item.c_str()), eps.string());
    // The records hold 16.16 numbers rounded to the nearest: index 0 is left, 1 is top and 3 is
    // bottom. A left edge of 36 points would be stored as 36 * 65536 = 2359296. The second record
    // starts at 1024 + 16 = 1040.
    int32 rec[4];
    std::memcpy(rec, item.data() + 1024, 16);
    EXPECT_EQ(rec[0], int32(std::floor(boundsA.left * 65536 + 0.5)));
    EXPECT_EQ(rec[3], int32(std::floor(boundsA.bottom * 65536 + 0.5)));
    std::memcpy(rec, item.data() + 1040, 16);
    EXPECT_EQ(rec[1], int32(std::floor(boundsB.top * 65536 + 0.5)));

    std::string path;
    std::vector<PMRect> rects;
    EXPECT_EQ(ItemData(frame, &path, &rects), 0);
    EXPECT_EQ(path, eps.string());
    ASSERT_EQ(rects.size(), 2u);
    // The tolerance is wider than for the frame's bounds, because this value has been through
    // 16.16 numbers, whose step is 1/65536 or about 0.000015.
    EXPECT_NEAR(rects[1].right, boundsB.right, 1e-4);
    // The variable item carries no optimiser data, so 574 answers 1 for it. The request still
    // counts as delivered, which ItemData checks through the status.
    EXPECT_EQ(ItemData(v, &path), 1);

    ASSERT_TRUE(fs::exists(eps));
    // Something is drawn, inside the page and its 9-point bleed.
    int x0 = -1, y0 = -1, x1 = -1, y1 = -1;
    const std::string box = BBox(eps);
    // Each %% in the format stands for one percent sign, so this matches a line that begins with
    // two. The limits below allow for 9 points at both ends of the page: 630 by 810.
    ASSERT_EQ(std::sscanf(box.c_str(), "%%%%BoundingBox: %d %d %d %d", &x0, &y0, &x1, &y1), 4) << box;
    EXPECT_LT(x0, x1);
    EXPECT_LT(y0, y1);
    EXPECT_LE(x1, 612 + 18);
    EXPECT_LE(y1, 792 + 18);
    const std::string text = EPSText(eps);
    EXPECT_NE(text.find("Alpha static"), std::string::npos) << text;
    EXPECT_NE(text.find("Bravo static"), std::string::npos) << text;
    EXPECT_EQ(text.find("Victor"), std::string::npos) << text;

    // Optimised before: refused with the layer-conflict alert.
    AlertLog::Clear();
    // The layer of the first pass is still in the document, and that is enough for a refusal. The
    // 1 comes back in the reply, while the status that Optimize checks stays 0.
    EXPECT_EQ(Optimize(1), 1);
    EXPECT_EQ(Alerts(AlertKind::Error), 1);
}

TEST_F(OptimizerHost, RunCasesCutThePageWhereAVariableItemCoversTheRun)
{
    struct Item {
        PMRect box;
        const char16_t* text;
        bool variable;
        bool control = false;   // variable by its control-frame record, not a link
    };
    // Charlie overlaps Victor from 400 to 500 across and from 100 to 130 down, so it cannot go
    // into a frame behind Victor and starts a second run. Bravo clears Victor and joins Alpha. In
    // the third case Victor touches neither of the static items, and the single frame ends up in
    // front of it.
    struct Case {
        const char* what;
        std::vector<Item> items;
        std::vector<std::vector<const char*>> runs;   // each frame's EPS texts, back to front
        // Per frame: whether it lies behind the variable item.
        std::vector<bool> behindVariable;
    } cases[] = {
        {"A, V over A, B not over V: one run behind V",
         {{PMRect(36, 36, 300, 100), u"Alpha", false}, {PMRect(200, 60, 500, 130), u"Victor", true},
          {PMRect(36, 400, 300, 460), u"Bravo", false}},
         {{"Alpha", "Bravo"}},
         {true}},
        {"A, V over A, C over V: two runs, the second in front of V",
         {{PMRect(36, 36, 300, 100), u"Alpha", false}, {PMRect(200, 60, 500, 130), u"Victor", true},
          {PMRect(400, 100, 560, 160), u"Charlie", false}},
         {{"Alpha"}, {"Charlie"}},
         {true, false}},
        {"a variable item over nothing of the run does not end it",
         {{PMRect(36, 36, 300, 100), u"Alpha", false}, {PMRect(36, 600, 300, 660), u"Victor", true},
          {PMRect(36, 400, 300, 460), u"Bravo", false}},
         {{"Alpha", "Bravo"}},
         {false}},
        {"a control frame over A ends the run as a linked item does",
         {{PMRect(36, 36, 300, 100), u"Alpha", false}, {PMRect(200, 60, 500, 130), u"Victor", true, true},
          {PMRect(400, 100, 560, 160), u"Charlie", false}},
         {{"Alpha"}, {"Charlie"}},
         {true, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        host::CloseAllDocuments();
        // &c - cases is the index of the case. It gives each document its own name, so the first
        // case writes vdp_runs-0_0001.eps and the next case does not overwrite it.
        NewDoc(std::string("runs ") + std::to_string(&c - cases) + ".vdoc");
        // Keeps the variable item for the comparison of the stacking order. One variable is
        // enough, since a case has just one such item.
        UIDRef v;
        for (const Item& i : c.items) {
            if (i.control)
                v = Control(i.box, i.text);
            else if (i.variable)
                v = Variable(i.box, i.text);
            else
                Text(i.box, i.text);
        }
        ASSERT_EQ(Optimize(1), 0);
        // Back to front, the order in which runs and behindVariable are written, so the index k
        // means the same frame in all three.
        const std::vector<UIDRef> frames = Frames();
        ASSERT_EQ(frames.size(), c.runs.size());
        for (size_t k = 0; k < frames.size(); ++k) {
            std::string path;
            ASSERT_EQ(ItemData(frames[k], &path), 0);
            EXPECT_NE(BBox(path).find("%%BoundingBox:"), std::string::npos) << path;
            const std::string text = EPSText(path);
            for (const char* t : c.runs[k])
                EXPECT_NE(text.find(t), std::string::npos) << t << " in " << path;
            EXPECT_EQ(text.find("Victor"), std::string::npos);
            EXPECT_EQ(bool(Arranger::IsLessThan(frames[k], v)), c.behindVariable[k]) << "frame " << k;
        }
        EXPECT_TRUE(Exists(v));
    }
}

// Every page of a longer document gets its own files, numbered in page
// order, each showing that page's static items only, and its own frame.
TEST_F(OptimizerHost, EachPageGetsItsOwnEPSAndFrame)
{
    NewDoc();
    const UID second = host::AddPage(doc);
    const UID third = host::AddPage(doc);
    ASSERT_EQ(host::PageCount(doc), 3);
    // Page 0 comes with the new document and the other two from AddPage. texts is indexed the same
    // way, so entry k is the static text of page k.
    const UID pages[] = {host::PageUID(doc, 0), second, third};
    const char16_t* texts[] = {u"Page one static", u"Page two static", u"Page three static"};
    for (size_t k = 0; k < 3; ++k) {
        Text(PMRect(36, 36, 300, 100), texts[k], pages[k]);
        Variable(PMRect(200, 60, 500, 130), u"Victor variable", pages[k]);
    }
    uint8 stop = 9;
    ASSERT_EQ(Optimize(1, 0, &stop), 0);
    EXPECT_EQ(stop, 0);
    const char* shown[] = {"Page one static", "Page two static", "Page three static"};
    // With one run on each page the file counter keeps step with the pages: for k = 1, the second
    // page, the name has to be vdp_Spring-Mailer_0002.eps. A counter that started again on a new
    // page would fail here.
    for (size_t k = 0; k < 3; ++k) {
        SCOPED_TRACE(shown[k]);
        const std::vector<UIDRef> frames = Frames(pages[k]);
        ASSERT_EQ(frames.size(), 1u);
        std::string path;
        ASSERT_EQ(ItemData(frames[0], &path), 0);
        char name[32];
        std::snprintf(name, sizeof name, "vdp_Spring-Mailer_%04d.eps", int(k + 1));
        EXPECT_EQ(path, (DocFolder() / name).string());
        const PMRect page = host::PageBounds(doc, pages[k]), fb = host::ItemBounds(frames[0]);
        EXPECT_NEAR(fb.left, page.left - 9, 1e-6);
        EXPECT_NEAR(fb.top, page.top - 9, 1e-6);
        EXPECT_NEAR(fb.right, page.right + 9, 1e-6);
        const std::string text = EPSText(path);
        // The text has to be found when j equals k and must be missing otherwise, so a file that
        // also shows a neighbouring page fails as well as one that is empty.
        for (size_t j = 0; j < 3; ++j)
            EXPECT_EQ(text.find(shown[j]) != std::string::npos, j == k) << text;
        EXPECT_EQ(text.find("Victor"), std::string::npos) << text;
    }
}

TEST_F(OptimizerHost, GroupsWithTaggedContentComeApartAndModeFourOnlyUngroups)
{
    // Mode 4 takes a group apart when a member is tagged and then ends, which is why no layer is
    // expected for it. Mode 1 goes on to the export and makes its layer in both cases.
    struct Case {
        int32 mode;
        bool tagged;
        bool groupStays;
        bool layer;
    } cases[] = {{4, true, false, false}, {4, false, true, false}, {1, true, false, true}, {1, false, false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " tagged " << c.tagged);
        host::CloseAllDocuments();
        NewDoc("group " + std::to_string(&c - cases) + ".vdoc");
        // The first member is static in all four cases. The second carries a data link only when
        // tagged is set, and that alone decides whether the group counts as tagged.
        const UIDRef one = Text(PMRect(36, 36, 300, 100), u"One");
        const UIDRef two = c.tagged ? Variable(PMRect(36, 200, 300, 260), u"Two") : Text(PMRect(36, 200, 300, 260), u"Two");
        const UIDRef group(doc.db, host::GroupItems(doc, {one.uid, two.uid}));
        ASSERT_TRUE(host::IsGroup(group));
        ASSERT_EQ(Optimize(c.mode), 0);
        EXPECT_EQ(OptimizerLayer() != kInvalidUID, c.layer);
        if (c.mode == 4) {
            EXPECT_EQ(Exists(group), c.groupStays);
            EXPECT_TRUE(Exists(one) && Exists(two));
            continue;
        }
        // Mode 1: static members are replaced; a whole static group goes as its members.
        EXPECT_FALSE(Exists(one));
        // With a tagged second member only One is replaced, which gives one rectangle. Without it
        // both members go and two rectangles are stored, one for each member rather than one for
        // the group.
        EXPECT_EQ(Exists(two), c.tagged);
        ASSERT_EQ(Frames().size(), 1u);
        std::vector<PMRect> rects;
        EXPECT_EQ(ItemData(Frames()[0], nullptr, &rects), 0);
        EXPECT_EQ(rects.size(), c.tagged ? 1u : 2u);
    }
}

// A tagged group inside another comes apart too, level by level; in mode 1
// the static members of both levels are then optimised one by one.
TEST_F(OptimizerHost, NestedTaggedGroupsComeApartLevelByLevel)
{
    for (int32 mode : {4, 1}) {
        SCOPED_TRACE(testing::Message() << "mode " << mode);
        host::CloseAllDocuments();
        NewDoc("nested " + std::to_string(mode) + ".vdoc");
        const UIDRef a = Text(PMRect(36, 36, 300, 100), u"Alpha static");
        const UIDRef v = Variable(PMRect(36, 200, 300, 260), u"Victor variable");
        const UIDRef b = Text(PMRect(36, 400, 300, 460), u"Bravo static");
        // inner holds Alpha and the variable Victor, outer holds inner and Bravo. The direct
        // members of outer carry no link themselves, so the pass has to look below them to see
        // that outer is tagged.
        const UIDRef inner(doc.db, host::GroupItems(doc, {a.uid, v.uid}));
        const UIDRef outer(doc.db, host::GroupItems(doc, {inner.uid, b.uid}));
        ASSERT_TRUE(host::IsGroup(inner) && host::IsGroup(outer));
        ASSERT_EQ(Optimize(mode), 0);
        EXPECT_FALSE(Exists(outer));
        EXPECT_FALSE(Exists(inner));
        ASSERT_TRUE(Exists(v));
        if (mode == 4) {
            EXPECT_TRUE(Exists(a) && Exists(b));
            continue;
        }
        EXPECT_FALSE(Exists(a) || Exists(b));
        const std::vector<UIDRef> frames = Frames();
        ASSERT_EQ(frames.size(), 1u);
        std::string path;
        std::vector<PMRect> rects;
        ASSERT_EQ(ItemData(frames[0], &path, &rects), 0);
        // One rectangle for Alpha and one for Bravo. They come from different levels, but Victor
        // overlaps neither of them, so they end up in the same run.
        EXPECT_EQ(rects.size(), 2u);
        const std::string text = EPSText(path);
        EXPECT_NE(text.find("Alpha static"), std::string::npos) << text;
        EXPECT_NE(text.find("Bravo static"), std::string::npos) << text;
        EXPECT_EQ(text.find("Victor"), std::string::npos) << text;
    }
}

// A tagged group locked in place over a text frame or a placed graphic stays
// whole; unlocked, or over nothing that blocks, it comes apart. The
// workspace's ungroup preference reads back unchanged.
TEST_F(OptimizerHost, LockedGroupsOverBlockingItemsStayWhole)
{
    ISession* session = GetExecutionContextSession();
    InterfacePtr<IWorkspace> ws(session->QueryWorkspace());
    InterfacePtr<IIntData> ungroupPrefs(ws, IID_IUNGROUPPREFS);
    ASSERT_TRUE(ungroupPrefs);
    // Set to 1 here and read again after each pass, so a pass that changed the preference for its
    // own ungrouping and did not put it back would be noticed.
    ungroupPrefs->Set(1);
    struct Case {
        const char* what;
        bool locked;
        const char* blocker;   // "text", "shape", "graphic" or nothing
        bool groupStays;
    } cases[] = {
        {"locked over a text frame", true, "text", true},
        {"unlocked over a text frame", false, "text", false},
        {"locked over nothing", true, nullptr, false},
        {"locked over an empty shape", true, "shape", false},
        {"locked over a placed graphic", true, "graphic", true},
    };
    // A real one-page PDF of 100 by 60 points, so the "graphic" case has something placed in its
    // frame. The "shape" case uses the same kind of frame with an empty path, and the two differ
    // in nothing else.
    const fs::path picture = root / "logo.pdf";
    ASSERT_TRUE(test_support::WriteTestPDF(picture, {{100, 60}}));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        host::CloseAllDocuments();
        NewDoc("keep " + std::to_string(&c - cases) + ".vdoc");
        const UIDRef one = Text(PMRect(36, 36, 300, 100), u"One");
        const UIDRef two = Variable(PMRect(36, 200, 300, 260), u"Two");
        const UIDRef group(doc.db, host::GroupItems(doc, {one.uid, two.uid}));
        if (c.blocker) {
            const UID page = host::PageUID(doc, 0);
            const PMRect b = host::PageBounds(doc, page);
            // Reaches from 80 to 220 down the page, so it overlaps the end of One, which stops at
            // 100, and the start of Two at 200. Across, it shares the stretch from 100 to 300 with
            // both.
            const PMRect over(b.left + 100, b.top + 80, b.left + 400, b.top + 220);
            if (std::string(c.blocker) == "text")
                host::CreateTextFrame(doc, page, over, u"Blocker");
            else
                host::CreateGraphicFrame(doc, page, over, std::string(c.blocker) == "graphic" ? picture.string() : "");
        }
        if (c.locked) {
            // The lock is set by a host command on the group after it has been made, so it is the
            // group that is locked in place and not its two members one by one.
            InterfacePtr<ICommand> lock(CmdUtils::CreateCommand(kSetLockPositionCmdBoss));
            InterfacePtr<IBoolData> value(lock, IID_IBOOLDATA);
            ASSERT_TRUE(lock && value);
            value->Set(1);
            lock->SetItemList(UIDList(group));
            ASSERT_EQ(CmdUtils::ProcessCommand(lock), kSuccess);
        }
        ASSERT_EQ(Optimize(4), 0);
        EXPECT_EQ(Exists(group), c.groupStays);
        EXPECT_EQ(ungroupPrefs->GetInt(), 1);
    }
}

// An empty graphic frame that the 2D bar-code plug-in knows as one of its
// codes is relinked to the file of the same name in the optimiser's
// TempFiles folder; another graphic frame keeps its link.
TEST_F(OptimizerHost, BarCodeGraphicsAreRelinkedToTheTempFilesFolder)
{
    // The folder that GetOptimizerTempFolder builds: the base folder, then Corvane, then
    // TempFiles. It is made here in advance, because the file to be found has to lie in it before
    // the pass runs.
    const fs::path temp = root / "Application Data" / "Tarnell" / "Corvane" / "TempFiles";
    const fs::path placed = root / "placed";
    fs::create_directories(temp);
    fs::create_directories(placed);
    const std::string eps = "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 100 100\n0 0 moveto 100 100 lineto stroke\n%%EOF\n";
    // The same file name is written to both folders. The path of the link is then the only thing
    // that shows whether a frame was relinked.
    for (const fs::path& dir : {temp, placed})
        std::ofstream(dir / "code.eps", std::ios::binary) << eps;
    // The 2D plug-in's settings item 'WZKk' (version 4, QR Code) in its tag data.
    std::string settings(10332, '\0');
    settings[3] = 4;
    settings[11] = 4;   // size mode
    // Puts two headers of eight bytes before the settings. The item's holds their size, 10332, and
    // the tag; the head in front holds 10332 + 8 = 10340, and 1 in its last byte. Sizes are
    // written high byte first: 24 - 8 * k shifts by 24, 16, 8 and 0.
    auto blob = [&] {
        std::string item(8, '\0'), head(8, '\0');
        const uint32 n = uint32(settings.size());
        for (int k = 0; k < 4; ++k) {
            item[size_t(k)] = char(n >> (24 - 8 * k));
            head[size_t(k)] = char((n + 8) >> (24 - 8 * k));
        }
        std::memcpy(item.data() + 4, "WZKk", 4);
        head[7] = 1;
        return head + item + settings;
    };
    struct Case {
        const char* what;
        bool barCode;
        fs::path after;
    } cases[] = {{"a 2D bar-code frame", true, temp / "code.eps"}, {"a plain graphic frame", false, placed / "code.eps"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        host::CloseAllDocuments();
        NewDoc("codes " + std::to_string(&c - cases) + ".vdoc");
        const UID page = host::PageUID(doc, 0);
        const PMRect b = host::PageBounds(doc, page);
        const UIDRef frame(doc.db, host::CreateGraphicFrame(doc, page, PMRect(b.left + 36, b.top + 36, b.left + 136,
                                                                                b.top + 136),
                                                            (placed / "code.eps").string()));
        // Makes sure of the starting point: without it, a frame that had no link to begin with
        // could not be told from one whose link was kept or changed.
        ASSERT_EQ(host::FrameLinkPath(frame), (placed / "code.eps").string());
        dbLinkRec link{};
        link.key[0] = 1;
        link.key[1] = '9';
        ASSERT_EQ(setFrameLink(doc.db, frame.uid, &link), 0);   // variable: the frame stays
        if (c.barCode) {
            InterfacePtr<IPluginFrameTagData> tag(frame, kBarcode2DTagIID);
            ASSERT_TRUE(tag);
            const std::string bytes = blob();
            // SetData is given a block from NewPtr and not the string's own memory, which ends
            // with this scope.
            Ptr block = NewPtr(Size(bytes.size()));
            std::memcpy(block, bytes.data(), bytes.size());
            tag->SetData(block);
        }
        ASSERT_EQ(Optimize(1), 0);
        ASSERT_TRUE(Exists(frame));
        EXPECT_EQ(host::FrameLinkPath(frame), c.after.string());
    }
}

TEST_F(OptimizerHost, PlaceFileShowsTheEPSAndKeepsAnEmptyPath)
{
    NewDoc();
    Text(PMRect(36, 36, 300, 100), u"Alpha static");
    ASSERT_EQ(Optimize(1, 1), 0);
    const std::vector<UIDRef> frames = Frames();
    ASSERT_EQ(frames.size(), 1u);
    // Starts as "x" so that the empty string has to come from the request: ItemData assigns it
    // only when a block was returned. Item data is thus present, but with an empty path field.
    std::string path = "x";
    EXPECT_EQ(ItemData(frames[0], &path), 0);
    EXPECT_EQ(path, "");
    // In this mode it is the frame's own link that leads to the EPS file, in place of the path in
    // the item data.
    EXPECT_EQ(host::FrameLinkPath(frames[0]), (DocFolder() / "vdp_Spring-Mailer_0001.eps").string());
}

TEST_F(OptimizerHost, OtherRequestsModeZeroAndMastersLeftAlone)
{
    ModuleRequest noOp(578);
    // An arbitrary value that has to be found again, which shows that the handler of 578 leaves
    // the reply alone although the status says the code is known.
    noOp.Reply().result = 0x5A5A;
    EXPECT_EQ(Send(578, noOp), 0);
    EXPECT_EQ(noOp.Reply().result, 0x5A5A) << "578 writes nothing";
    ModuleRequest unknown(572);
    EXPECT_EQ(Send(572, unknown), -1);
    ModuleRequest none(571);
    EXPECT_EQ(Send(571, none), 0);
    EXPECT_EQ(none.Reply().result, 0) << "mode 0 without a document";
    // Mode 1 gets past the early return for mode 0 and then fails for want of a document. The
    // status stays 0 because the code is known; the -1 is in the reply.
    ModuleRequest noDoc(571);
    noDoc.Params().Set<int32>(100, 1);
    EXPECT_EQ(Send(571, noDoc), 0);
    EXPECT_EQ(noDoc.Reply().result, -1);

    // Mode 2 leaves an empty master as it was and adds no pages.
    NewDoc();
    // The list with the masters' items less the list without them leaves the number of items on
    // masters. Taking the same difference after the pass makes the comparison independent of what
    // happened on the document page.
    const size_t masterItems = host::AllPageItems(doc, true).size() - host::AllPageItems(doc, false).size();
    Text(PMRect(36, 36, 300, 100), u"Alpha static");
    ASSERT_EQ(Optimize(2), 0);
    EXPECT_EQ(host::PageCount(doc), 1);
    EXPECT_EQ(host::AllPageItems(doc, true).size() - host::AllPageItems(doc, false).size(), masterItems);
}

// Modes 2 and 3 optimise the master's items as a page of their own and put
// the result back on the master; mode 1 leaves the master alone. No page or
// spread is left over either way.
TEST_F(OptimizerHost, MastersAreOptimisedInModesTwoAndThreeOnly)
{
    for (int32 mode : {1, 2, 3}) {
        SCOPED_TRACE(testing::Message() << "mode " << mode);
        host::CloseAllDocuments();
        NewDoc("master " + std::to_string(mode) + ".vdoc");
        const UID masterPage = MasterPage();
        ASSERT_NE(masterPage, kInvalidUID);
        const UIDRef ms = Text(PMRect(36, 36, 300, 100), u"Master static", masterPage);
        Variable(PMRect(200, 60, 500, 130), u"Master variable", masterPage);
        Text(PMRect(36, 400, 300, 460), u"Page static");
        // An item of the master on a hidden layer: no page takes it, so it stays.
        const UIDRef hidden = Text(PMRect(36, 600, 300, 660), u"Master hidden", masterPage);
        // Three commands in turn: make the layer, move the item to it, then hide the layer.
        InterfacePtr<ICommand> newLayer(CmdUtils::CreateCommand(kNewLayerCmdBoss));
        InterfacePtr<INewLayerCmdData> layerData(newLayer, IID_INEWLAYERCMDDATA);
        ASSERT_TRUE(newLayer && layerData);
        layerData->Set(doc, PMString("Hidden"), 1, 0, 1);
        ASSERT_EQ(CmdUtils::ProcessCommand(newLayer), kSuccess);
        // The command leaves the layer it made in its item list, so the reference can be read only
        // after the command has been processed.
        const UIDRef hiddenLayer = newLayer->GetItemList()->GetRef(0);
        InterfacePtr<ICommand> move(CmdUtils::CreateCommand(kMoveToLayerCmdBoss));
        InterfacePtr<IUIDData> target(move, IID_IUIDDATA);
        target->Set(hiddenLayer);
        move->SetItemList(UIDList(hidden));
        ASSERT_EQ(CmdUtils::ProcessCommand(move), kSuccess);
        InterfacePtr<ICommand> hide(CmdUtils::CreateCommand(kShowLayerCmdBoss));
        InterfacePtr<IBoolData> shown(hide, IID_IBOOLDATA);
        shown->Set(0);
        hide->SetItemList(UIDList(hiddenLayer));
        ASSERT_EQ(CmdUtils::ProcessCommand(hide), kSuccess);
        // Taken before the pass, so the frame is compared with the place the master page had at
        // the start.
        const PMRect masterBounds = host::PageBounds(doc, masterPage);
        // A page that was made for the master's items and not removed would raise either the page
        // count or the spread count, so both are checked after the pass.
        const size_t spreads = host::Spreads(doc).size();

        ASSERT_EQ(Optimize(mode), 0);
        EXPECT_EQ(host::PageCount(doc), 1);
        EXPECT_EQ(host::Spreads(doc).size(), spreads);
        ASSERT_EQ(Frames().size(), 1u) << "the document page is optimised in every mode";

        ASSERT_TRUE(Exists(hidden));
        EXPECT_EQ(host::FrameText(hidden), u"Master hidden");
        // The item on the hidden layer is a text frame as well and is left out by its UID. What
        // remains is what the pass had to decide about: two frames in mode 1, and the variable one
        // alone in modes 2 and 3.
        std::vector<UID> texts;
        for (UID item : host::ItemsOnPage(doc, masterPage))
            if (host::IsTextFrame(UIDRef(doc.db, item)) && item != hidden.uid)
                texts.push_back(item);
        const std::vector<UIDRef> frames = Frames(masterPage);
        if (mode == 1) {
            EXPECT_TRUE(Exists(ms));
            EXPECT_TRUE(frames.empty());
            EXPECT_EQ(texts.size(), 2u);
            continue;
        }
        // The master holds its variable item and one frame for its static one.
        EXPECT_FALSE(Exists(ms));
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_EQ(host::FrameText(UIDRef(doc.db, texts[0])), u"Master variable");
        // Reads the link back through the engine, the counterpart of the call in Variable. The
        // frame may have another UID than before, so its text and the character '7' in the key are
        // what identify it.
        auto getFrameLink = reinterpret_cast<int16 (*)(IDataBase*, UID, dbLinkRec*)>(
            Symbol("vdpcore.so", "_Z18GetFrameLinkRecordP9IDataBasejP9dbLinkRec"));
        ASSERT_TRUE(getFrameLink);
        dbLinkRec link{};
        EXPECT_EQ(getFrameLink(doc.db, texts[0], &link), 0);
        EXPECT_EQ(link.key[1], '7') << "the item keeps its data link";
        InterfacePtr<IMasterItem> mark(doc.db, texts[0], IID_IMASTERITEM);
        ASSERT_TRUE(mark);
        EXPECT_EQ(mark->GetMasterItemUID(), kInvalidUID) << "an item of the master, not an override";
        ASSERT_EQ(frames.size(), 1u);
        // On the master too the new frame has to lie behind the variable item, which overlaps the
        // replaced one from 200 to 300 across and from 60 to 100 down.
        EXPECT_TRUE(Arranger::IsLessThan(frames[0], UIDRef(doc.db, texts[0])));
        InterfacePtr<IHierarchy> h(frames[0], IID_IHIERARCHY);
        InterfacePtr<ISpreadLayer> sl(doc.db, h->GetLayerUID(), IID_ISPREADLAYER);
        EXPECT_EQ(sl->GetDocLayerUID(), OptimizerLayer());
        EXPECT_EQ(h->GetSpreadUID(), host::MasterSpreads(doc).at(0));
        const PMRect fb = host::ItemBounds(frames[0]);
        EXPECT_NEAR(fb.left, masterBounds.left - 9, 1e-6);
        EXPECT_NEAR(fb.bottom, masterBounds.bottom + 9, 1e-6);
        std::string path;
        std::vector<PMRect> rects;
        ASSERT_EQ(ItemData(frames[0], &path, &rects), 0);
        ASSERT_EQ(rects.size(), 1u);
        const std::string text = EPSText(path);
        EXPECT_NE(text.find("Master static"), std::string::npos) << text;
        EXPECT_EQ(text.find("Page static"), std::string::npos) << text;
        EXPECT_EQ(text.find("Master variable"), std::string::npos) << text;
    }
}

// A master based on another: each master's frame shows its own static items
// only, as the child master still shows its parent's.
TEST_F(OptimizerHost, AChildMasterKeepsOnlyItsOwnItems)
{
    NewDoc("child master.vdoc");
    const UID parent = host::MasterSpreads(doc).at(0);
    Text(PMRect(36, 36, 300, 100), u"Parent static", MasterPage());
    InterfacePtr<ICommand> make(CmdUtils::CreateCommand(kNewMasterSpreadCmdBoss));
    InterfacePtr<INewMasterCmdData> data(make, IID_INEWMASTERCMDDATA);
    ASSERT_TRUE(make && data);
    // The last argument bases the new master on the first, so the child shows "Parent static"
    // without owning it. That inherited item is the one that must not find its way into the
    // child's EPS file.
    data->Set(doc, PMString("B-Child"), PMString("B"), 1, parent);
    ASSERT_EQ(CmdUtils::ProcessCommand(make), kSuccess);
    const UID child = make->GetItemList()->At(0);
    InterfacePtr<ISpread> childSpread(doc.db, child, IID_ISPREAD);
    const UID childPage = childSpread->GetNthPageUID(0);
    Text(PMRect(36, 400, 300, 460), u"Child static", childPage);
    Utils<IMasterSpreadUtils> masters;
    // Puts the document's page on the child, so the page shows the items of both masters. The page
    // has no items of its own, and the pass has to leave the page count at 1.
    InterfacePtr<ICommand> apply(masters->QueryApplyMasterCmd(UIDList(UIDRef(doc.db, host::PageUID(doc, 0))),
                                                              UIDRef(doc.db, child)));
    ASSERT_EQ(CmdUtils::ProcessCommand(apply), kSuccess);

    ASSERT_EQ(Optimize(2), 0);
    EXPECT_EQ(host::PageCount(doc), 1);
    struct Case {
        const char* what;
        UID page;
        const char* shows;
        const char* notShown;
    } cases[] = {{"the parent", MasterPage(), "Parent static", "Child static"},
                 {"the child", childPage, "Child static", "Parent static"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<UIDRef> frames = Frames(c.page);
        ASSERT_EQ(frames.size(), 1u);
        // The master's static text has given way to the frame and nothing was added. A parent's
        // item copied on to the child would make this 2.
        EXPECT_EQ(host::ItemsOnPage(doc, c.page).size(), 1u) << "the frame alone";
        std::string path;
        ASSERT_EQ(ItemData(frames[0], &path), 0);
        const std::string text = EPSText(path);
        EXPECT_NE(text.find(c.shows), std::string::npos) << text;
        EXPECT_EQ(text.find(c.notShown), std::string::npos) << text;
    }
}

TEST_F(OptimizerHost, ThePassIsOneUndoStepAndLeavesTheExportPreferences)
{
    NewDoc();
    Text(PMRect(36, 36, 300, 100), u"Alpha static");
    Variable(PMRect(200, 60, 500, 130), u"Victor variable");
    // Saved before the pass, so there is a file to compare with once the pass has been undone and
    // the document saved again.
    ASSERT_EQ(host::SaveDocument(doc), kSuccess);
    const fs::path file = host::DocumentFile(doc).GetPath();
    const std::string before = ReadAll(file);

    ISession* session = GetExecutionContextSession();
    InterfacePtr<IWorkspace> ws(session->QueryWorkspace());
    InterfacePtr<IEPSExportPrefs> eps(ws, IID_IEPSEXPORTPREFS);
    InterfacePtr<IPDFExportPrefs> pdf(ws, IID_IPDFEXPORTPREFS);
    InterfacePtr<IIntData> value(ws, IID_IPRINTSESSIONVALUE);
    ASSERT_TRUE(eps && pdf && value);
    // Reads the live preferences each time it is called, so two calls can be compared as a whole.
    // The print session value is among them because ExportItemsToFile sets it to 999999 for its
    // own command.
    auto snapshot = [&] {
        std::vector<double> s;
        for (int32 k = 0; k < IEPSExportPrefs::kAllSettingCount; ++k)
            s.push_back(eps->GetSetting(k));
        for (int32 k = 0; k <= IEPSExportPrefs::kBleedAmount; ++k)
            s.push_back(eps->GetBleed(k));
        for (int32 k = 0; k < IPDFExportPrefs::kOptionCount; ++k)
            s.push_back(pdf->GetOption(k));
        s.push_back(pdf->GetBleedTop());
        s.push_back(value->GetInt());
        return std::make_pair(s, eps->GetPageRange().GetUTF8String());
    };
    const auto prefs = snapshot();

    ASSERT_EQ(Optimize(1), 0);
    EXPECT_EQ(snapshot(), prefs);
    // UndoName and Undo are called on the host's own Database class, hence the cast from the SDK
    // interface.
    auto* db = static_cast<host::Database*>(doc.db);
    EXPECT_EQ(db->UndoName().GetUTF8String(), "Optimize Document");
    // A single Undo has to be enough. If a change had been made outside the command sequence,
    // either the layer would remain or the saved bytes would differ from those before the pass.
    ASSERT_TRUE(db->Undo());
    EXPECT_EQ(OptimizerLayer(), kInvalidUID);
    ASSERT_EQ(host::SaveDocument(doc), kSuccess);
    EXPECT_EQ(ReadAll(file), before);
}

TEST_F(OptimizerHost, FileNamesFollowTheDocumentAndRestartEachPass)
{
    // The function is called inside the plug-in by its mangled name and std::string crosses the
    // library border, so the test and the plug-in have to be built with the same standard library
    // ABI, the __cxx11 one.
    auto sanitize = reinterpret_cast<SanitizeFn>(
        Symbol("leanjob.so", "_Z21SanitizedDocumentNameRKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEE"));
    ASSERT_TRUE(sanitize);
    // "a.b.c" loses what follows the last dot, and the dot that is left becomes '-'. ".hidden" has
    // its last dot at position 0, so nothing remains. The 30 characters are cut to 18, ending in
    // r. The accented letter is two bytes, which gives two '-'.
    struct Case {
        const char* name;
        const char* part;
    } cases[] = {
        {"Spring Mailer.vdoc", "Spring-Mailer"},
        {"a.b.c", "a-b"},
        {".hidden", ""},
        {"abcdefghijklmnopqrstuvwxyz0123", "abcdefghijklmnopqr"},
        {"Caf\xC3\xA9.vdoc", "Caf--"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sanitize(c.name), c.part) << c.name;

    // A real pass over a.b.c, twice: the second starts at 0001 again and
    // replaces the file.
    NewDoc("a.b.c");
    Text(PMRect(36, 36, 300, 100), u"First");
    ASSERT_EQ(Optimize(1), 0);
    const fs::path first = DocFolder() / "vdp_a-b_0001.eps";
    ASSERT_TRUE(fs::exists(first));
    // Undo takes the layer away, without which the second pass would be refused, and brings the
    // static item back. The EPS file is not part of the document and stays on disk, so the second
    // pass finds it there.
    ASSERT_TRUE(static_cast<host::Database*>(doc.db)->Undo());
    host::SetFrameText(UIDRef(doc.db, host::ItemsOnPage(doc, host::PageUID(doc, 0))[0]), u"Second");
    ASSERT_EQ(Optimize(1), 0);
    // A counter that ran on from the first pass would have produced this second name. The text
    // check then shows that 0001 holds the new content and not the old.
    EXPECT_FALSE(fs::exists(DocFolder() / "vdp_a-b_0002.eps"));
    EXPECT_NE(EPSText(first).find("Second"), std::string::npos);
}

// Only the optimiser's own export is filtered: another EPS export of the
// same page, or a host print to a file, draws every item into the file it
// asked for.
TEST_F(OptimizerHost, HooksLeaveOtherExportsAlone)
{
    NewDoc();
    Text(PMRect(36, 36, 300, 100), u"Alpha static");
    Variable(PMRect(36, 300, 300, 360), u"Victor variable");
    const UIDRef docRoot(doc.db, doc.db->GetRootUID());
    struct Case {
        const char* what;
        bool print;
    } cases[] = {{"an EPS export", false}, {"a host print to a PostScript file", true}};
    // No request 571 is sent here, so the hook context is in its empty state while the host
    // exports or prints. Victor's text has to appear in both files, although a static run would
    // leave it out.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path out = root / (c.print ? "plain.ps" : "plain.eps");
        InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(c.print ? kPrintCmdBoss : kEPSExportCmdBoss));
        ASSERT_TRUE(cmd);
        if (c.print) {
            InterfacePtr<IPrintCmdData> data(cmd, IID_IPRINTCMDDATA);
            ASSERT_TRUE(data);
            data->SetDocument(docRoot);
            data->SetOptions(14);
            data->SetOutputFile(IDFile(out.string()));
        } else {
            // The same Set call as in ExportItemsToFile, on the same kind of command. What is
            // missing is the filled hook context, and that is the difference under test.
            InterfacePtr<IEPSExportCmdData> data(cmd, IID_IEPSEXPORTCMDDATA);
            ASSERT_TRUE(data);
            data->Set(IDFile(out.string()), docRoot, 1, 0);
        }
        ASSERT_EQ(CmdUtils::ProcessCommand(cmd), kSuccess);
        ASSERT_TRUE(fs::exists(out));
        // The print writes plain PostScript and not EPS, but ps2pdf accepts both, so the same
        // helper reads either file.
        const std::string text = EPSText(out);
        EXPECT_NE(text.find("Alpha static"), std::string::npos) << text;
        EXPECT_NE(text.find("Victor variable"), std::string::npos) << text;
    }
}

// Items of a layer that does not show or print stay where they are, out of
// the EPS; a locked layer is unlocked and its items are optimised.
TEST_F(OptimizerHost, HiddenAndNonPrintingLayersKeepTheirItems)
{
    struct Case {
        const char* what;
        bool visible, printable, locked;
        bool optimised;
    } cases[] = {
        {"a hidden layer", false, true, false, false},
        {"a non-printing layer", true, false, false, false},
        {"a locked layer", true, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        host::CloseAllDocuments();
        NewDoc("layers " + std::to_string(&c - cases) + ".vdoc");
        // Alpha stays on the layer it was created on, so there is something to optimise in all
        // three cases and a frame can be expected even when the other item is passed over.
        Text(PMRect(36, 36, 300, 100), u"Alpha static");
        const UIDRef other = Text(PMRect(36, 400, 300, 460), u"Layered static");
        InterfacePtr<ICommand> newLayer(CmdUtils::CreateCommand(kNewLayerCmdBoss));
        InterfacePtr<INewLayerCmdData> layerData(newLayer, IID_INEWLAYERCMDDATA);
        ASSERT_TRUE(newLayer && layerData);
        layerData->Set(doc, PMString("Extra"));
        ASSERT_EQ(CmdUtils::ProcessCommand(newLayer), kSuccess);
        const UIDRef extra = newLayer->GetItemList()->GetRef(0);
        InterfacePtr<ICommand> move(CmdUtils::CreateCommand(kMoveToLayerCmdBoss));
        InterfacePtr<IUIDData> target(move, IID_IUIDDATA);
        target->Set(extra);
        move->SetItemList(UIDList(other));
        ASSERT_EQ(CmdUtils::ProcessCommand(move), kSuccess);
        InterfacePtr<IDocumentLayer> layer(extra, IID_IDOCUMENTLAYER);
        ASSERT_TRUE(layer);
        // Set after the item has been moved, so the move itself meets a layer that is still in the
        // state in which it was created.
        layer->SetVisible(c.visible);
        layer->SetPrintable(c.printable);
        layer->SetLocked(c.locked);

        ASSERT_EQ(Optimize(1), 0);
        // Holds in all three cases: the first two layers were not locked to begin with, and for
        // the third it shows that the pass took the lock off and left it off.
        EXPECT_FALSE(layer->IsLocked());
        const std::vector<UIDRef> frames = Frames();
        ASSERT_EQ(frames.size(), 1u);
        std::string path;
        std::vector<PMRect> rects;
        ASSERT_EQ(ItemData(frames[0], &path, &rects), 0);
        // Two rectangles when the item joined Alpha's run, one when it stayed on its layer.
        EXPECT_EQ(rects.size(), c.optimised ? 2u : 1u);
        const std::string text = EPSText(path);
        EXPECT_NE(text.find("Alpha static"), std::string::npos) << text;
        EXPECT_EQ(text.find("Layered static") != std::string::npos, c.optimised) << text;
        EXPECT_EQ(Exists(other), !c.optimised);
        if (!c.optimised) {
            InterfacePtr<IHierarchy> h(other, IID_IHIERARCHY);
            InterfacePtr<ISpreadLayer> sl(doc.db, h->GetLayerUID(), IID_ISPREADLAYER);
            EXPECT_EQ(sl->GetDocLayerUID(), extra.uid) << "not moved to the optimiser's layer";
        }
    }
}

TEST_F(OptimizerHost, DamagedOptimizerDataReadsAsNone)
{
    NewDoc();
    const UIDRef frame = Text(PMRect(36, 36, 300, 100), u"x");
    // Wraps data as stored item data: data size plus 8 in bytes 0 to 3, 1 in byte 7, the data size
    // in bytes 8 to 11 and the tag after it, high byte first. For the whole item these sizes are
    // 1048 and 1040. They match the data in each case, so a refusal is due to the item's content.
    auto item = [](const std::string& data) {
        std::string b(16, '\0');
        const uint32 n = uint32(data.size()), total = n + 8;
        for (int k = 0; k < 4; ++k) {
            b[size_t(k)] = char(total >> (24 - 8 * k));
            b[size_t(8 + k)] = char(n >> (24 - 8 * k));
        }
        b[7] = 1;
        std::memcpy(b.data() + 12, "WZKp", 4);
        return b + data;
    };
    // A path field of 1024 bytes, zero-filled so that the path ends in a NUL, and one record of 16
    // bytes for the bounds.
    std::string good(1024 + 16, '\0');
    std::memcpy(good.data(), "/tmp/a.eps", 10);
    std::string noNul = good;
    // Fills the whole field, so there is no NUL within its 1024 bytes to end the path.
    std::memset(noNul.data(), 'a', 1024);
    // The accepted lengths are 1024 plus a whole number of 16-byte records, none included. 1024 +
    // 8 leaves half a record, and 100 does not even fill the path field.
    struct Case {
        const char* what;
        std::string data;
        int32 result;
        size_t rects;
    } cases[] = {
        {"whole", good, 0, 1},
        {"no bounds", good.substr(0, 1024), 0, 0},
        {"short", good.substr(0, 100), 1, 0},
        {"no NUL in the path field", noNul, 1, 0},
        {"a cut record", good.substr(0, 1024 + 8), 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // One frame serves the cases in turn, and each SetData puts new data in place of those of
        // the case before.
        InterfacePtr<IPluginFrameTagData> tag(frame, kOptimizerTagIID);
        const std::string blob = item(c.data);
        Ptr block = NewPtr(Size(blob.size()));
        std::memcpy(block, blob.data(), blob.size());
        tag->SetData(block);
        std::vector<PMRect> rects;
        std::string path;
        EXPECT_EQ(ItemData(frame, &path, &rects), c.result);
        // A refused item must give no rectangles either, so a caller that looks at the list alone
        // does not act on half an item.
        EXPECT_EQ(rects.size(), c.rects);
    }
}

// A run whose file cannot be written or named keeps its items and stops the
// pass: nothing is replaced by a frame that shows nothing.
TEST_F(OptimizerHost, FailedRunsKeepTheirItemsAndSetTheStopFlag)
{
    struct Case {
        const char* what;
        bool longPath;
    } cases[] = {{"the export fails", false}, {"the path is 1024 bytes or more", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        host::CloseAllDocuments();
        AlertLog::Clear();
        fs::path folder = root / ("fail" + std::to_string(&c - cases));
        // Five names of 200 characters with their separators make 5 * 201 = 1005, and
        // "/vdp_Mailer_0001.eps" adds 20. That is 1025 before root is counted, while no single
        // name exceeds the usual limit of 255.
        if (c.longPath)
            for (int k = 0; k < 5; ++k)
                folder /= std::string(200, char('a' + k));
        NewDoc("Mailer.vdoc", folder);
        // A folder stands where the EPS file should go. It holds another folder, so the delete in
        // MakeOptimizerFileName cannot simply clear it away before the export.
        if (!c.longPath)
            fs::create_directories(folder / "vdp_Mailer_0001.eps" / "blocked");   // not a file the export can write
        const UIDRef a = Text(PMRect(36, 36, 300, 100), u"Alpha static");
        uint8 stop = 0;
        // The result is 0 even though the run failed: the failure is told by the stop flag, which
        // starts at 0 here so that the 1 has to come from the pass.
        EXPECT_EQ(Optimize(1, 0, &stop), 0);
        EXPECT_EQ(stop, 1);
        EXPECT_TRUE(Exists(a));
        EXPECT_TRUE(Frames().empty());
        // The two failures differ in what the user sees. The path that is too long brings up an
        // error alert, while the failed export sets the flag without one.
        EXPECT_EQ(Alerts(AlertKind::Error), c.longPath ? 1 : 0);
    }
}

// Each static run's EPS export runs with the optimiser's settings: the OPI
// values of option 1, the offsets as the four bleeds (top, left, bottom,
// right), no bleed when all are 0, else the first of top, bottom, left,
// right that is not 0 as the amount. The EPS reaches that far beyond the page.
TEST_F(OptimizerHost, StaticExportsTakeTheOptimiserSettingsAndBleed)
{
    // The class has to be defined before CreateObject can make an object of it. Once installed,
    // the recorder is called by the host for the commands of the requests below.
    hostsdk::DefineClass({kRecordEPSExportsBoss, kInvalidClass, {{IID_ICOMMANDINTERCEPTOR, kRecordEPSExportsImpl}}});
    InterfacePtr<ICommandInterceptor> recorder(
        static_cast<ICommandInterceptor*>(hostsdk::CreateObject(kRecordEPSExportsBoss, IID_ICOMMANDINTERCEPTOR)));
    ASSERT_TRUE(recorder);
    recorder->InstallSelf();
    // Used for its deleter alone, which takes the interceptor out again on every way out of the
    // test, a failed assertion included. It is declared after recorder and so destroyed before it,
    // while the object still exists.
    const std::unique_ptr<ICommandInterceptor, void (*)(ICommandInterceptor*)> installed(
        recorder.get(), [](ICommandInterceptor* i) { i->DeinstallSelf(); });
    // In the third case top is 0, so the search goes on to bottom and finds 7. The amount is
    // therefore 7 and not the 5 of left, which comes later in that order.
    const struct {
        const char* what;
        double top, left, bottom, right;
        uint8 fonts;
        int32 kind;
        double amount;
        int32 colorMode;
    } cases[] = {
        {"all nine", 9, 9, 9, 9, 0, IEPSExportPrefs::kBleedOn, 9, 29},
        {"none, fonts", 0, 0, 0, 0, 1, IEPSExportPrefs::kBleedOff, 0, 27},
        {"bottom before left", 0, 5, 7, 3, 0, IEPSExportPrefs::kBleedOn, 7, 29},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A folder for each case, because the document has the same name in all three and its file
        // would otherwise be the same vdp_Bleed_0001.eps.
        NewDoc("Bleed.vdoc", root / ("case" + std::to_string(++n)));
        // A black area over the whole page and beyond it on every side.
        const UID page = host::PageUID(doc, 0);
        const PMRect pb = host::PageBounds(doc, page);
        // 40 points is more than the largest bleed of 9, so the black ends where the export cuts
        // it off and not where the frame ends. The bounding box then measures the bleed.
        const UID area = host::CreateGraphicFrame(
            doc, page, PMRect(pb.left - 40, pb.top - 40, pb.right + 40, pb.bottom + 40));
        SnpGraphicHelper fill{UIDList(UIDRef(doc.db, area))};
        fill.SetFillColor(Utils<ISwatchUtils>()->FindSwatch(doc.db, PMString("Black")));
        ASSERT_EQ(fill.ApplyPending(), kSuccess);

        gEPSExports.clear();
        // Built here and not with Optimize, which sends nine points for each offset and sets
        // neither the fonts flag nor the two EPS options.
        ModuleRequest r(571);
        r.Params().Set<uint8>(0, c.fonts);
        r.Params().Set<int16>(20, 1);
        r.Params().Set<int16>(22, 2);
        r.Params().Set<int32>(100, 1);
        const double offsets[4] = {c.top, c.left, c.bottom, c.right};
        // Points to 16.16 numbers: 7 becomes 458752. The cases use whole points, so the cast to
        // int32 loses nothing.
        for (int32 k = 0; k < 4; ++k)
            r.Params().Set<int32>(104 + 4 * size_t(k), int32(offsets[k] * 65536));
        r.SetArg(0, &doc);
        ASSERT_EQ(Send(571, r), 0);
        ASSERT_EQ(r.Reply().result, 0);

        // One static item on one page is one run and so one export. The checks below read entry 0
        // and rely on this.
        ASSERT_EQ(gEPSExports.size(), 1u);
        const EPSExportSeen& e = gEPSExports[0];
        EXPECT_EQ(e.settings[IEPSExportPrefs::kPageOption], 4);
        EXPECT_EQ(e.settings[IEPSExportPrefs::kPostScriptLevel], 16);
        EXPECT_EQ(e.settings[IEPSExportPrefs::kColorMode], c.colorMode);
        EXPECT_EQ(e.settings[IEPSExportPrefs::kBleedKind], c.kind);
        EXPECT_EQ(e.settings[IEPSExportPrefs::kOmitOption], 45);
        EXPECT_EQ(e.settings[IEPSExportPrefs::kOPIEPS], 47);
        EXPECT_EQ(e.settings[IEPSExportPrefs::kOPIPDF], 49);
        EXPECT_EQ(e.settings[IEPSExportPrefs::kOPIBitmap], 26);
        EXPECT_EQ(e.settings[IEPSExportPrefs::kPreview], 20);
        EXPECT_EQ(e.settings[IEPSExportPrefs::kDataEncoding], 12);
        EXPECT_DOUBLE_EQ(e.bleeds[IEPSExportPrefs::kBleedAmount], c.amount);
        EXPECT_DOUBLE_EQ(e.bleeds[IEPSExportPrefs::kBleedTop], c.top);
        // The offsets are sent as top, left, bottom, right. Left is read back as the inside bleed
        // and right as the outside one.
        EXPECT_DOUBLE_EQ(e.bleeds[IEPSExportPrefs::kBleedInside], c.left);
        EXPECT_DOUBLE_EQ(e.bleeds[IEPSExportPrefs::kBleedBottom], c.bottom);
        EXPECT_DOUBLE_EQ(e.bleeds[IEPSExportPrefs::kBleedOutside], c.right);
        EXPECT_EQ(e.range, "+1");

        const fs::path eps = DocFolder() / "vdp_Bleed_0001.eps";
        int x0 = -1, y0 = -1, x1 = -1, y1 = -1;
        const std::string box = BBox(eps);
        ASSERT_EQ(std::sscanf(box.c_str(), "%%%%BoundingBox: %d %d %d %d", &x0, &y0, &x1, &y1), 4) << box;
        // In the third case the width is 612 + 5 + 3 = 620 and the height 792 + 0 + 7 = 799. One
        // point of tolerance is allowed because the bounding box is given in whole points.
        EXPECT_NEAR(x1 - x0, 612 + c.left + c.right, 1) << box;
        EXPECT_NEAR(y1 - y0, 792 + c.top + c.bottom, 1) << box;
    }
}

// An interactive item on the page is static content like a frame: it goes
// into the run's EPS and is replaced.
TEST_F(OptimizerHost, InteractiveItemsAreOptimisedLikeFrames)
{
    NewDoc();
    const UIDRef a = Text(PMRect(36, 36, 300, 100), u"Alpha static");
    // The text frame becomes the child of an interactive item. The run holds the parent, so
    // AppendSubtree has to add the child to the draw list for "Button static" to appear in the EPS
    // file.
    const UID button = host::GroupItems(doc, {Text(PMRect(36, 300, 300, 360), u"Button static").uid},
                                        kInteractiveItemBoss);
    ASSERT_NE(button, kInvalidUID);
    ASSERT_EQ(Optimize(1), 0);
    EXPECT_FALSE(Exists(a));
    EXPECT_FALSE(Exists(UIDRef(doc.db, button)));
    std::vector<PMRect> rects;
    const std::vector<UIDRef> frames = Frames();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(ItemData(frames[0], nullptr, &rects), 0);
    // One rectangle for Alpha and one for the button. The text frame inside it is covered by the
    // button's own and adds none.
    EXPECT_EQ(rects.size(), 2u);
    const std::string text = EPSText(DocFolder() / "vdp_Spring-Mailer_0001.eps");
    EXPECT_NE(text.find("Button static"), std::string::npos) << text;
}

}  // namespace
