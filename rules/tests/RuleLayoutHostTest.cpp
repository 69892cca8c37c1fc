// The rules plug-in's actions on the layout, its tags on frames and pages,
// and its checks, on documents of the real host: colours and tints, layers,
// parent pages, scripts; tags with their adornment, version 1 tags, the
// status report and 'RMsd'; the problems of a set and what it refers to.
#include "rules/tests/RulebookHost.h"
#include "tests/support/HostExport.h"

#include <array>
#include <fstream>

#include "platform/sdk/CmdUtils.h"
#include "platform/sdk/IDataBase.h"
#include "platform/sdk/IDocumentLayer.h"
#include "platform/sdk/IGraphicStyle.h"
#include "platform/sdk/IHierarchy.h"
#include "platform/sdk/ISpread.h"
#include "platform/sdk/ILayerList.h"
#include "platform/sdk/ILayerUtils.h"
#include "platform/sdk/IMasterPage.h"
#include "platform/sdk/IMasterSpreadUtils.h"
#include "platform/sdk/IPDFExportCmdData.h"
#include "platform/sdk/IPageItemAdornmentList.h"
#include "platform/sdk/ISession.h"
#include "platform/sdk/IUIDData.h"
#include "platform/sdk/IWorkspace.h"
#include "platform/sdk/IStyles.h"
#include "platform/sdk/ISwatches.h"
#include "platform/sdk/Utils.h"
#include "platform/host/Selections.h"
#include "platform/sdk/ISelectionUtils.h"
#include "rules/RuleTagStatus.h"
#include "rules/RulesSuites.h"
#include "tests/support/ToolRunner.h"

using namespace rules_test;

namespace {

ErrorCode RunCmd(ICommand* made)
{
    InterfacePtr<ICommand> cmd(made);
    return cmd ? CmdUtils::ProcessCommand(cmd) : kFailure;
}

size_t Errors()
{
    size_t n = 0;
    for (const AlertRecord& a : AlertLog::Records())
        n += a.kind == AlertKind::Error;
    return n;
}

// The document's first page exported through the host's PDF export.
ErrorCode ExportFirstPage(const UIDRef& doc, const std::string& path)
{
    return test_support::ExportDocumentPDF(doc, path, {0});
}

// The RGB colour at a point of a P6 picture.
std::array<int, 3> Pixel(const fs::path& ppm, int x, int y)
{
    std::ifstream in(ppm, std::ios::binary);
    std::string magic;
    int width = 0, height = 0, maxval = 0;
    in >> magic >> width >> height >> maxval;
    in.get();
    std::string pixels(size_t(width) * size_t(height) * 3, '\0');
    in.read(pixels.data(), std::streamsize(pixels.size()));
    if (magic != "P6" || !in || x >= width || y >= height)
        return {-1, -1, -1};
    const size_t i = (size_t(y) * size_t(width) + size_t(x)) * 3;
    return {uint8(pixels[i]), uint8(pixels[i + 1]), uint8(pixels[i + 2])};
}

// The problem report of 2026.
struct Report {
    int16 count;
    struct {
        int16 usage, code;
        char text[2050];
    } entries[33];
};

// A 588-byte rules tag naming the set.
std::string Tag(const std::string& set)
{
    std::string t(588, '\0');
    t[0] = 0, t[3] = 2;
    const int32 two = 2;
    std::memcpy(t.data(), &two, 4);
    t[5] = char(set.size());
    std::memcpy(t.data() + 6, set.data(), set.size());
    return t;
}

class RuleLayoutHost : public RulebookHost {
protected:
    void SetUp() override
    {
        RulebookHost::SetUp();
        doc = NewDoc();
        page = host::PageUID(doc, 0);
        frame = host::CreateTextFrame(doc, page, PMRect(10, 10, 110, 60), u"text");
    }

    UID Swatch(const char* name)
    {
        EXPECT_EQ(RunCmd(Utils<ISwatchUtils>()->QueryNewProcessCMYKSwatchCmd(doc.db, PMString(name), 0, 1, 1, 0)),
                  kSuccess);
        return Utils<ISwatchUtils>()->FindSwatch(doc.db, PMString(name));
    }
    UID Layer(const char* name)
    {
        EXPECT_EQ(RunCmd(Utils<ILayerUtils>()->QueryNewLayerCmd(doc, PMString(name))), kSuccess);
        InterfacePtr<ILayerList> layers(doc, IID_ILAYERLIST);
        return layers->FindByName(PMString(name));
    }
    UID Parent(const char* name, const char* prefix)
    {
        InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kNewMasterSpreadCmdBoss));
        InterfacePtr<INewMasterCmdData> data(cmd, IID_INEWMASTERCMDDATA);
        data->Set(doc, PMString(name), PMString(prefix), 1, kInvalidUID);
        return CmdUtils::ProcessCommand(cmd) == kSuccess ? cmd->GetItemList()->At(0) : kInvalidUID;
    }
    // 2007 for page 1 with the set named in the request.
    int32 ApplyPage(const std::string& set)
    {
        RuleRequest request;
        request.Put<int32>(0, 1);
        request.Put<int32>(4, 1);
        request.PutP(48, "Lib");
        request.PutP(304, set);
        MatchList applied, deferred;
        Record r;
        r.Put<IDataBase*>(88, doc.db);
        r.Put<void*>(136, request.bytes);
        r.Put<void*>(144, &applied);
        r.Put<void*>(152, &deferred);
        return Send(2007, &r);
    }
    int32 Tagging(int32 code, UID uid, int32 pageValue, std::string* tag, K2Vector<int16>* kinds = nullptr)
    {
        Record r;
        r.Put<IDataBase*>(88, doc.db);
        r.Put<IDataBase*>(96, doc.db);
        r.Put<int32>(104, int32(uid));
        r.Put<int32>(32, pageValue);
        r.Put<void*>(128, tag ? tag->data() : nullptr);
        ModuleParams params{};
        params.SetArg(0, kinds);
        return Send(code, &r, &params);
    }
    bool Adorned(UID uid)
    {
        InterfacePtr<IPageItemAdornmentList> a(doc.db, uid, IID_IPAGEITEMADORNMENTLIST);
        return a && a->HasAdornment(ClassID(0xE6320));
    }

    UIDRef doc;
    UID page = kInvalidUID;
    UID frame = kInvalidUID;
};

}  // namespace

TEST_F(RuleLayoutHost, FrameColourAndShadeAreTheItemsFillAndSurviveSaving)
{
    const UID red = Swatch("Red");
    ASSERT_EQ(Load(LibraryStream("Lib", {Set{"Paint", {Rule{{}, {{14, "Red"}, {15, "40"}, {16, "Red"}, {18, "2.5"}}}}},
                                         Set{"Blue", {Rule{{}, {{14, "Blue"}}}}}})),
              0);
    EXPECT_EQ(Apply("Paint", "x", 0, 0, UIDRef(doc.db, frame)).status, 0);
    {
        InterfacePtr<IGraphicStyle> style(doc.db, frame, IID_IGRAPHICSTYLE);
        ASSERT_TRUE(style);
        EXPECT_EQ(style->GetFillSwatch(), red);
        EXPECT_DOUBLE_EQ(style->GetFillTint(), 40);
        EXPECT_EQ(style->GetStrokeSwatch(), red);
        EXPECT_DOUBLE_EQ(style->GetStrokeWeight(), 2.5);
    }
    const fs::path file = root / "painted.vdoc";
    ASSERT_EQ(host::SaveDocumentAs(doc, IDFile(file.string())), kSuccess);
    ASSERT_EQ(host::CloseDocument(doc), kSuccess);
    ASSERT_EQ(host::OpenDocument(IDFile(file.string()), &doc), kSuccess);
    InterfacePtr<IGraphicStyle> reopened(doc.db, frame, IID_IGRAPHICSTYLE);
    ASSERT_TRUE(reopened);
    EXPECT_EQ(reopened->GetFillSwatch(), red);
    EXPECT_DOUBLE_EQ(reopened->GetFillTint(), 40);

    AlertLog::Clear();
    EXPECT_EQ(Apply("Blue", "x", 0, 0, UIDRef(doc.db, frame)).status, -1064);
    EXPECT_EQ(Errors(), 1u);

    // "Omit Frame from Print" makes the frame non-printing and stops the rule.
    ASSERT_EQ(Load(LibraryStream("Lib", {Set{"Omit", {Rule{{}, {{32, ""}, {6, "never"}}}}}})), 0);
    const Outcome omit = Apply("Omit", "x", 0, 0, UIDRef(doc.db, frame));
    EXPECT_EQ(omit.status, 0);
    EXPECT_EQ(omit.data, "x");
    EXPECT_TRUE(reopened->IsNonPrinting());
}

// The fill that the rule gives is what the exported page shows: a 40 % tint
// of process red, rendered by pdftoppm, inside the frame; white beside it.
TEST_F(RuleLayoutHost, AColouredFrameIsFilledInTheExportedPage)
{
    Swatch("Red");
    const PMRect page1 = host::PageBounds(doc, page);
    const UID box = host::CreateGraphicFrame(
        doc, page, PMRect(page1.left + 100, page1.top + 200, page1.left + 300, page1.top + 300));
    ASSERT_EQ(Load(LibraryStream("Lib", {Set{"Paint", {Rule{{}, {{14, "Red"}, {15, "40"}}}}}})), 0);
    ASSERT_EQ(Apply("Paint", "x", 0, 0, UIDRef(doc.db, box)).status, 0);
    const fs::path pdf = root / "painted.pdf";
    ASSERT_EQ(ExportFirstPage(doc, pdf.string()), kSuccess);
    ASSERT_EQ(test_support::RunTool({"pdftoppm", "-r", "72", "-f", "1", "-l", "1", pdf.string(),
                                     (root / "p").string()},
                                    nullptr),
              0);
    const fs::path ppm = root / "p-1.ppm";
    const std::array<int, 3> inside = Pixel(ppm, 200, 250), beside = Pixel(ppm, 400, 250);
    EXPECT_GT(inside[0], 235) << "red stays full";
    for (int c : {inside[1], inside[2]}) {
        EXPECT_GT(c, 125) << "a 40 % tint, not the full colour";
        EXPECT_LT(c, 185) << "a 40 % tint, not white";
    }
    for (int c : beside)
        EXPECT_GT(c, 245);
}

TEST_F(RuleLayoutHost, LayersAndParentPages)
{
    const UID back = Layer("Back");
    const UID parent = Parent("B-Parent", "B");
    ASSERT_NE(parent, kInvalidUID);
    ASSERT_EQ(Load(LibraryStream("Lib", {Set{"Hide", {Rule{{}, {{25, "Back"}}}}},
                                         Set{"Nothing", {Rule{{}, {{25, ""}}}}},
                                         Set{"Nope", {Rule{{}, {{25, "Nope"}, {6, "never"}}}}},
                                         Set{"ToBack", {Rule{{}, {{29, "Back"}}}}},
                                         Set{"B", {Rule{{}, {{23, "B"}}}}},
                                         Set{"None", {Rule{{}, {{23, "[None]"}}}}},
                                         Set{"Z", {Rule{{}, {{24, "Z"}}}}}})),
              0);
    EXPECT_EQ(ApplyPage("Hide"), 0);
    InterfacePtr<IDocumentLayer> layer(doc.db, back, IID_IDOCUMENTLAYER);
    EXPECT_FALSE(layer->IsVisible());
    EXPECT_EQ(ApplyPage("Nothing"), 0);

    AlertLog::Clear();
    const Outcome nope = Apply("Nope", "x", 0, 0, UIDRef(doc.db, frame));
    EXPECT_EQ(nope.status, -1068);
    EXPECT_EQ(nope.data, "x") << "the run ends at the missing layer";
    EXPECT_EQ(Errors(), 1u);

    EXPECT_EQ(Apply("ToBack", "x", 0, 0, UIDRef(doc.db, frame)).status, 0);
    InterfacePtr<IHierarchy> h(doc.db, frame, IID_IHIERARCHY);
    EXPECT_EQ(h->GetLayerUID(), InterfacePtr<ISpread>(doc.db, h->GetSpreadUID(), IID_ISPREAD)->GetSpreadLayerUID(back));

    InterfacePtr<IMasterPage> master(doc.db, page, IID_IMASTERPAGE);
    EXPECT_EQ(ApplyPage("B"), 0);
    EXPECT_EQ(master->GetMasterSpreadUID(), parent);
    EXPECT_EQ(ApplyPage("None"), 0);
    EXPECT_EQ(master->GetMasterSpreadUID(), kInvalidUID);
    EXPECT_EQ(ApplyPage("Z"), -1067);
}

TEST_F(RuleLayoutHost, AScriptThatFailsShowsTheLaunchAlertAndKeepsTheData)
{
    host.Stop();
    Start(true);
    ASSERT_EQ(Load(LibraryStream("Lib", {Set{"Script", {Rule{{}, {{21, "/nowhere/<$Name>.jsx"}}}}}})), 0);
    AlertLog::Clear();
    const Outcome o = Apply("Script", "data");
    EXPECT_EQ(o.data, "data");
    ASSERT_EQ(Errors(), 1u);
    const std::string& text = AlertLog::Records().back().text;
    EXPECT_NE(text.find("/nowhere/<$Name>.jsx' (29446)"), std::string::npos) << text;
}

TEST_F(RuleLayoutHost, FrameAndPageTagsWithTheirAdornment)
{
    ASSERT_EQ(Load(LibraryStream("Lib", {Set{"Tagged", {Rule{{}, {{6, "a"}, {13, ""}}}}}})), 0);
    std::string tag = Tag("Tagged"), read(588, '\x55');
    ASSERT_EQ(Tagging(2003, frame, 0, &tag), 0);
    EXPECT_TRUE(Adorned(frame));
    K2Vector<int16> kinds;
    // The kinds come from the library named after the current definition,
    // which the engine has none of.
    ASSERT_EQ(Tagging(2001, frame, 0, &read, &kinds), 0);
    EXPECT_EQ(read.substr(0, 584), tag.substr(0, 584));
    int32 status = 1;
    std::memcpy(&status, read.data() + 584, 4);
    EXPECT_EQ(status, 0);
    ASSERT_EQ(Tagging(2032, frame, 0, nullptr), 0);
    EXPECT_FALSE(Adorned(frame));
    ASSERT_EQ(Tagging(2001, frame, 0, &read), 0);
    std::memcpy(&status, read.data() + 584, 4);
    EXPECT_EQ(status, -1) << "no tag: -1 at 584, the request itself answers 0";

    // Short of memory nothing is stored (never a short tag).
    macmem::FailAllocations(0, 1);
    EXPECT_EQ(Tagging(2003, frame, 0, &tag), -108);
    macmem::FailAllocations(0, 0);
    ASSERT_EQ(Tagging(2001, frame, 0, &read), 0);
    std::memcpy(&status, read.data() + 584, 4);
    EXPECT_EQ(status, -1);
    EXPECT_FALSE(Adorned(frame));

    // Pages: 2004 with the number from 1, 2033 with the index from 0.
    ASSERT_EQ(Tagging(2004, kInvalidUID, 1, &tag), 0);
    ASSERT_EQ(Tagging(2002, kInvalidUID, 1, &read), 0);
    std::memcpy(&status, read.data() + 584, 4);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(PStr(reinterpret_cast<const uint8*>(read.data()) + 5), "Tagged");
    ASSERT_EQ(Tagging(2033, kInvalidUID, 0, nullptr), 0);
    ASSERT_EQ(Tagging(2002, kInvalidUID, 1, &read), 0);
    std::memcpy(&status, read.data() + 584, 4);
    EXPECT_EQ(status, -1);
    // Objects that cannot carry a tag: the store's failure is the answer.
    EXPECT_EQ(Tagging(2001, kInvalidUID, 0, &read), -1004);
    EXPECT_EQ(Tagging(2002, kInvalidUID, 5, &read), -1005);

    // 2006 takes the set from the frame's tag.
    ASSERT_EQ(Tagging(2003, frame, 0, &tag), 0);
    RuleRequest request;
    request.Put<IDataBase*>(16, doc.db);
    request.Put<int32>(24, int32(frame));
    request.PutP(48, "Lib");
    MatchList applied, deferred;
    int16 mode = 1;
    Record r;
    r.Put<void*>(136, request.bytes);
    r.Put<void*>(144, &applied);
    r.Put<void*>(152, &deferred);
    r.Put<void*>(160, &mode);
    EXPECT_EQ(Send(2006, &r), 0);
    ASSERT_EQ(applied.count, 1);
    EXPECT_EQ(applied.entries[0].kind, 6);
    EXPECT_EQ(applied.entries[0].status, -1016) << "a frame's rules have no link data; the run goes on";
    EXPECT_TRUE(InterfacePtr<IHierarchy>(doc.db, frame, IID_IHIERARCHY)) << "mode 1 deletes no frame";
}

TEST_F(RuleLayoutHost, ADuplicatedSpreadsPagesCarryTheSameTags)
{
    std::string tag = Tag("Tagged"), read(588, '\0');
    ASSERT_EQ(Tagging(2004, kInvalidUID, 1, &tag), 0);
    InterfacePtr<ICommand> dup(CmdUtils::CreateCommand(kDuplicateSpreadCmdBoss));
    dup->SetItemList(UIDList(UIDRef(doc.db, host::Spreads(doc)[0])));
    ASSERT_EQ(CmdUtils::ProcessCommand(dup), kSuccess);
    ASSERT_EQ(host::PageCount(doc), 2);
    ASSERT_EQ(Tagging(2002, kInvalidUID, 2, &read), 0);
    int32 status = 1;
    std::memcpy(&status, read.data() + 584, 4);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(PStr(reinterpret_cast<const uint8*>(read.data()) + 5), "Tagged");
}

TEST_F(RuleLayoutHost, TheFrameSuiteTagsTheSelectedFramesInOneUndoStep)
{
    namespace sel = host::selection;
    using rulebook::IVXCVSuiteFrame;
    const UID second = host::CreateTextFrame(doc, page, PMRect(10, 100, 110, 160), u"b");
    const UID third = host::CreateTextFrame(doc, page, PMRect(10, 200, 110, 260), u"c");
    const UID group = host::GroupItems(doc, {second, third});
    const UID column = InterfacePtr<IHierarchy>(doc.db, frame, IID_IHIERARCHY)->GetChildUID(0);
    const auto suite = [] {
        InterfacePtr<ISelectionManager> manager(Utils<ISelectionUtils>()->QueryActiveSelection());
        return InterfacePtr<IVXCVSuiteFrame>(
            manager ? static_cast<IVXCVSuiteFrame*>(manager->QueryInterface(rules_ids::kSuiteFrameIID)) : nullptr);
    };

    // The frame's text column stands for the frame; a page has no frame
    // above it; the group stays only when groups are kept.
    sel::SelectItems(doc.db, {column, page, group, frame});
    InterfacePtr<IVXCVSuiteFrame> frames = suite();
    ASSERT_TRUE(frames);
    struct Filter {
        int16 keepGroups;
        std::vector<UID> expected;
    } filters[] = {{1, {frame, group}}, {0, {frame}}};
    for (const Filter& f : filters) {
        SCOPED_TRACE(f.keepGroups);
        UIDList got(doc.db);
        EXPECT_EQ(frames->GetSelectedFrames(got, f.keepGroups), 0);
        EXPECT_EQ(std::vector<UID>(got.begin(), got.end()), f.expected);
    }
    UIDList mixed(doc.db);
    for (UID uid : {column, frame, group, second})
        mixed.Append(uid);
    frames->RemoveUntaggableItems(mixed);
    EXPECT_EQ(std::vector<UID>(mixed.begin(), mixed.end()), (std::vector<UID>{frame, second}));

    // Tagging the selected frames: both carry the tag and its adornment, and
    // the suite is reported changed; one undo takes both tags off.
    sel::SelectItems(doc.db, {frame, second});
    frames = suite();
    UIDList targets(doc.db);
    frames->GetSelectedFrames(targets, 0);
    std::string tag = Tag("Tagged");
    objectRuleSlugRec record;
    std::memcpy(&record, tag.data(), sizeof record);
    EXPECT_EQ(frames->ApplyRuleTag(targets, 0, &record, -7), -7) << "a failed step before it is answered at once";
    EXPECT_FALSE(Adorned(frame));
    EXPECT_EQ(frames->ApplyRuleTag(targets, 0, &record, 0), 0);
    EXPECT_TRUE(Adorned(frame) && Adorned(second));
    EXPECT_TRUE(sel::LastNoticeData().Contains(rules_ids::kSuiteFrameIID));
    std::string read(588, '\0');
    ASSERT_EQ(Tagging(2001, second, 0, &read), 0);
    EXPECT_EQ(PStr(reinterpret_cast<const uint8*>(read.data()) + 5), "Tagged");
    objectRuleSlugRec got{};
    EXPECT_EQ(frames->GetRuleTag(targets, 0, &got, 0), 0);
    EXPECT_EQ(got.readStatus, 0);
    EXPECT_EQ(PStr(got.setName), "Tagged");
    ASSERT_EQ(CmdUtils::GetCommandProcessor()->Undo(doc.db), kSuccess);
    EXPECT_FALSE(Adorned(frame) || Adorned(second));
    EXPECT_EQ(frames->GetRuleTag(targets, 0, &got, 0), 0);
    EXPECT_EQ(got.readStatus, -1);

    // Clearing takes the tags and adornments off again.
    ASSERT_EQ(frames->ApplyRuleTag(targets, 0, &record, 0), 0);
    EXPECT_EQ(frames->ClearRuleTags(targets, 0, 0), 0);
    EXPECT_FALSE(Adorned(frame) || Adorned(second));
    EXPECT_EQ(frames->GetRuleTag(targets, 0, &got, 0), 0);
    EXPECT_EQ(got.readStatus, -1);
    sel::Clear();
}

TEST_F(RuleLayoutHost, RMsdShowsTheTagDataAsHexAndOnlyWholeTagsAreRead)
{
    std::string tag = Tag("Tagged");
    ASSERT_EQ(Tagging(2003, frame, 0, &tag), 0);
    const fs::path file = root / "slug.vdoc";
    ASSERT_EQ(host::SaveDocumentAs(doc, IDFile(file.string())), kSuccess);
    const fs::path script = root / "rmsd.jsx";
    test_support::WriteFileInFolders(
        script, "var f = app.documents[0].allPageItems[0];\n"
                "print(f.RMsd.length);\n"
                "var before = f.RMsd;\n"
                "var odd = false; try { f.RMsd = '0A f'; } catch (e) { odd = true; } print(odd && f.RMsd == before);\n"
                "f.RMsd = '0A ff';\n"
                "app.documents[0].save('" + file.string() + "'); app.documents[0].close();\n"
                "print(app.open('" + file.string() + "').allPageItems[0].RMsd);\n");
    const test_support::ScriptRun run = test_support::RunScriptFile(script);
    ASSERT_TRUE(run.ok) << run.error;
    // The whole blob: header, item header and the 588-byte tag, two digits a byte.
    EXPECT_EQ(run.out, std::to_string(2 * (8 + 8 + 588)) + "\ntrue\n0AFF\n");

    // A version 1 tag (332 bytes) reads as version 2; any other size is no tag.
    doc = host::OpenDocuments().back();
    const auto put = [&](const std::string& bytes) {
        std::string item = std::string("\0\0\0\0WZKf", 8) + bytes;
        const uint32 n = uint32(bytes.size());
        item[0] = char(n >> 24), item[1] = char(n >> 16), item[2] = char(n >> 8), item[3] = char(n);
        std::string blob = std::string(8, '\0') + item;
        const uint32 total = uint32(item.size());
        blob[0] = char(total >> 24), blob[1] = char(total >> 16), blob[2] = char(total >> 8), blob[3] = char(total);
        blob[7] = 1;
        std::string hex;
        for (unsigned char c : blob) {
            static const char d[] = "0123456789ABCDEF";
            hex += d[c >> 4];
            hex += d[c & 15];
        }
        test_support::WriteFileInFolders(script, "app.documents[0].allPageItems[0].RMsd = '" + hex + "';\n");
        return test_support::RunScriptFile(script).ok;
    };
    std::string v1 = Tag("Old").substr(0, 332);
    v1[3] = 1;
    const int32 stored = 7;
    std::memcpy(v1.data() + 328, &stored, 4);
    std::memset(v1.data() + 326, 0, 2);
    ASSERT_TRUE(put(v1));
    const UID item = host::AllPageItems(doc)[0];
    std::string read(588, '\x55');
    ASSERT_EQ(Tagging(2001, item, 0, &read), 0);
    int32 version = 0, status = 1;
    std::memcpy(&version, read.data(), 4);
    std::memcpy(&status, read.data() + 584, 4);
    EXPECT_EQ(version, 2);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(PStr(reinterpret_cast<const uint8*>(read.data()) + 5), "Old");
    EXPECT_EQ(read[326], 0);
    for (size_t size : {size_t(0), size_t(331), size_t(333), size_t(587), size_t(589)}) {
        SCOPED_TRACE(size);
        ASSERT_TRUE(put(std::string(size, '\x01')));
        ASSERT_EQ(Tagging(2001, item, 0, &read), 0);
        std::memcpy(&status, read.data() + 584, 4);
        EXPECT_EQ(status, -1);
    }
}

TEST_F(RuleLayoutHost, TheStatusReportListsFramesThenPages)
{
    // The report looks sets up in the library named after the current record
    // definition, as the engine names it.
    ModuleRequest name(528);
    name.Send(kDriverRoutingCodes, kCorvaneModuleCode);
    ASSERT_TRUE(name.Answered());
    ASSERT_EQ(Load(LibraryStream(PStr(name.Reply().Bytes(56)), {Set{"Known", {Rule{{}, {{1, ""}}}}}})), 0);
    std::string known = Tag("Known"), unknown = Tag("Gone");
    const UID second = host::CreateTextFrame(doc, page, PMRect(10, 100, 110, 160), u"b");
    ASSERT_EQ(Tagging(2003, frame, 0, &known), 0);
    ASSERT_EQ(Tagging(2003, second, 0, &unknown), 0);
    ASSERT_EQ(Tagging(2004, kInvalidUID, 1, &known), 0);
    K2Vector<RuleStatusOutput> list;
    Record r;
    r.Put<IDataBase*>(88, doc.db);
    r.Put<void*>(200, &list);
    ASSERT_EQ(Send(2036, &r), 0);
    ASSERT_EQ(list.size(), 3u);
    const auto kind = [&](size_t i) {
        int32 k = 0;
        std::memcpy(&k, list[i].bytes + 768, 4);
        return k;
    };
    EXPECT_EQ(kind(0), 2);
    EXPECT_EQ(kind(1), 2);
    EXPECT_EQ(kind(2), 3);
    EXPECT_EQ(PStr(list[0].bytes), "Known");
    EXPECT_EQ(PStr(list[0].bytes + 512), "Ok");
    EXPECT_EQ(PStr(list[1].bytes + 512), "rule not defined");
    EXPECT_EQ(PStr(list[2].bytes + 256), "1");
    Record none;
    EXPECT_EQ(Send(2036, &none), -1019);
}

TEST_F(RuleLayoutHost, ChecksAndReferences)
{
    Rule empties;
    for (int i = 0; i < 40; ++i)
        empties.conditions.push_back(Cond{5, 1, 0, 0, true, "", {}});
    empties.actions = {{1, ""}};
    Rule fields;
    fields.conditions = {Cond{1, 5, 0, 0, true, "First", {}}, Cond{1, 5, 0, 0, true, "Second", {}}};
    fields.actions = {{7, "Link"}, {6, ""}};
    Rule last;
    last.conditions = {Cond{1, 5, 0, 0, true, "OnlyLast", {}}};
    last.actions = {{7, "Other"}};
    ASSERT_EQ(Load(LibraryStream("Lib", {Set{"Empties", {empties, Rule{{}, {{1, ""}}}}},
                                         Set{"Refs", {fields, last}, 1, 1}})),
              0);
    const auto check = [&](const char* set, int16 usage, Report* report) {
        uint8 lib[] = "\x03Lib";
        uint8 name[256] = {uint8(std::strlen(set))};
        std::memcpy(name + 1, set, std::strlen(set));
        Record r;
        r.Put<void*>(48, lib);
        r.Put<void*>(64, name);
        r.Put<void*>(40, &usage);
        r.Put<void*>(144, report);
        return Send(2026, &r);
    };
    auto report = std::make_unique<Report>();
    ASSERT_EQ(check("Empties", 1, report.get()), 0);
    ASSERT_EQ(report->count, 33);
    for (int i = 0; i < 33; ++i)
        EXPECT_EQ(report->entries[i].code, -1051);
    ASSERT_EQ(check("Refs", 2, report.get()), 0);
    ASSERT_GE(report->count, 2);
    EXPECT_EQ(report->entries[0].code, -1042);
    EXPECT_EQ(report->entries[1].code, -1061) << "the empty Set Data text";
    EXPECT_EQ(check("Missing", 1, report.get()), -1014);
    EXPECT_EQ(report->entries[0].code, -1041);

    struct Name {
        uint8 bytes[32];
    };
    K2Vector<Name> fieldNames, linkNames;
    uint8 lib[] = "\x03Lib", set[] = "\x04Refs";
    Record r;
    r.Put<void*>(48, lib);
    r.Put<void*>(64, set);
    r.Put<void*>(184, &fieldNames);
    r.Put<void*>(192, &linkNames);
    ASSERT_EQ(Send(2035, &r), 0);
    std::vector<std::string> f, l;
    for (const Name& n : fieldNames)
        f.push_back(PStr(n.bytes));
    for (const Name& n : linkNames)
        l.push_back(PStr(n.bytes));
    EXPECT_EQ(f, (std::vector<std::string>{"First", "Second"})) << "the last rule is never tested";
    EXPECT_EQ(l, (std::vector<std::string>{"Link", "Other"}));

    // The engine knows every field (526 leaves the reply as sent).
    int32 count = -1;
    uint8 first[256] = {};
    Record c;
    c.Put<void*>(48, lib);
    c.Put<void*>(24, &count);
    c.Put<void*>(72, first);
    ASSERT_EQ(Send(2012, &c), 0);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(first[0], 0);
}

TEST_F(RuleLayoutHost, StyleChecksLookInTheDocumentTheSetIsCheckedFor)
{
    ASSERT_EQ(Load(LibraryStream("Lib", {Set{"Styled", {Rule{{}, {{11, "Emphasis"}, {10, "Lead"}}}}}})), 0);
    const UIDRef styledDoc = doc, plainDoc = NewDoc();
    for (ClassID strand : {kCharAttrStrandBoss, kParaAttrStrandBoss})
        ASSERT_EQ(RunCmd(TextStyleUtils::BuildNewStyleCmd(styledDoc.db, strand,
                                                          PMString(strand == kCharAttrStrandBoss ? "Emphasis" : "Lead"),
                                                          kInvalidUID, AttributeBossList())),
                  kSuccess);
    // The codes 2026 reports for the set checked in `checked` after a page
    // rule named `remembered`.
    const auto codes = [&](const UIDRef& checked, const UIDRef& remembered) {
        doc = remembered;
        EXPECT_EQ(ApplyPage("Missing"), -1014);
        doc = styledDoc;
        auto report = std::make_unique<Report>();
        uint8 lib[] = "\x03Lib", set[] = "\x06Styled";
        int16 usage = 1;
        Record r;
        r.Put<void*>(48, lib);
        r.Put<void*>(64, set);
        r.Put<void*>(40, &usage);
        r.Put<IDataBase*>(88, checked.db);
        r.Put<void*>(144, report.get());
        EXPECT_EQ(Send(2026, &r), 0);
        std::vector<int16> out;
        for (int i = 0; i < report->count; ++i)
            out.push_back(report->entries[i].code);
        return out;
    };
    EXPECT_EQ(codes(plainDoc, styledDoc), (std::vector<int16>{-1065, -1066}));
    EXPECT_EQ(codes(styledDoc, plainDoc), (std::vector<int16>{}));
    EXPECT_EQ(codes(UIDRef(), styledDoc), (std::vector<int16>{-1065, -1066})) << "no document, no styles";
}

TEST_F(RuleLayoutHost, TheBusyRuleLetsTagReadsThroughAndVersionProbesAlways)
{
    // A 2006 without a set name reads the frame's tag from this plug-in
    // itself while its own evaluation runs: that nested 2001 is handled.
    ASSERT_EQ(Load(LibraryStream("Lib", {Set{"Tagged", {Rule{{}, {{1, ""}}}}}})), 0);
    std::string tag = Tag("Tagged");
    ASSERT_EQ(Tagging(2003, frame, 0, &tag), 0);
    RuleRequest request;
    request.Put<IDataBase*>(16, doc.db);
    request.Put<int32>(24, int32(frame));
    request.PutP(48, "Lib");
    MatchList applied, deferred;
    Record r;
    r.Put<void*>(136, request.bytes);
    r.Put<void*>(144, &applied);
    r.Put<void*>(152, &deferred);
    EXPECT_EQ(Send(2006, &r), 0);
    ASSERT_EQ(applied.count, 1);
    EXPECT_EQ(applied.entries[0].kind, 1);

    EXPECT_EQ(Send(401, nullptr), 0);
    Record codes;
    for (int32 code : {2018, 2019, 2020, 2021, 2024, 2025, 2027, 2038})
        EXPECT_EQ(Send(code, &codes), -1018) << code;
    codes.bytes[0] = 9;
    EXPECT_EQ(Send(2030, &codes), 0);
    EXPECT_EQ(codes.bytes[0], 0);
}
