// The copy-fitting plug-in's selection suites, facade walks, preferences
// holder and tag adornment in the real host: suites on layout, text and
// table selections set through the host; the facade on the host's utilities
// over layers, anchored frames and text on a path; the set-prefs command on
// the session workspace with undo; the tag icon read back from the layout
// view's PNG at three zoom levels.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <sstream>

#include "common/ModuleBus.h"
#include "layout/textrim/TextrimFacade.h"
#include "layout/textrim/TextrimPrefsHolder.h"
#include "layout/textrim/TextrimSuites.h"
#include "layout/textrim/TextrimTags.h"
#include "layout/textrim/tests/TextrimTestRecords.h"
#include "platform/host/Database.h"
#include "platform/host/Documents.h"
#include "platform/host/PageRenderer.h"
#include "platform/host/Selections.h"
#include "platform/sdk/CmdUtils.h"
#include "platform/sdk/ErrorUtils.h"
#include "platform/sdk/IFrameList.h"
#include "platform/sdk/IHierarchy.h"
#include "platform/sdk/ILayerList.h"
#include "platform/sdk/ILayerUtils.h"
#include "platform/sdk/IPathTextData.h"
#include "platform/sdk/ISelectionUtils.h"
#include "platform/sdk/ISession.h"
#include "platform/sdk/ISpreadLayer.h"
#include "platform/sdk/ITextAttributes.h"
#include "platform/sdk/ITextModel.h"
#include "platform/sdk/ITextModelCmds.h"
#include "platform/sdk/ITextStrands.h"
#include "platform/sdk/IWorkspace.h"
#include "platform/sdk/ObjectModel.h"
#include "platform/sdk/TransformUtils.h"
#include "platform/sdk/Utils.h"
#include "tests/support/HostFixture.h"
#include "tests/support/ToolRunner.h"

namespace {

namespace fs = std::filesystem;
namespace sel = host::selection;
using textrim_test::Defaults;

constexpr PMIID kSuiteIID = 0xF4B03;
const std::u16string kThree = u"Alpha beta gamma\rDelta epsilon zeta eta theta\rIota kappa";
const PMRect kBox(0, 0, 100, 50);

class TextrimSelection : public test_support::HostFixture {
protected:
    TextrimSelection() : HostFixture("textrimkit-selection") {}
    void SetUp() override
    {
        HostFixture::SetUp();
        ASSERT_TRUE(StartHost({"textrimkit.so"}));
        host::NewDocumentOptions o;
        o.pageCount = 2;
        ASSERT_EQ(host::NewDocument(&doc, o), kSuccess);
        db = doc.db;
    }
    void TearDown() override
    {
        sel::Clear();
        host::CloseAllDocuments();
        HostFixture::TearDown();
    }

    UID Frame(const std::u16string& text, const PMRect& box = kBox, int32 page = 0)
    {
        return host::CreateTextFrame(doc, host::PageUID(doc, page), box, text);
    }
    UIDRef Story(UID frame) { return UIDRef(db, host::StoryOfFrame(UIDRef(db, frame))); }
    bool Overset(const UIDRef& story)
    {
        InterfacePtr<IFrameList> fl(story, IID_IFRAMELIST);
        InterfacePtr<ITextModel> m(story, IID_ITEXTMODEL);
        return fl->GetLastComposedIndex() < m->TotalLength() - 1;
    }
    bool Overset(UID frame) { return Overset(Story(frame)); }
    double Tracking(const UIDRef& story)
    {
        InterfacePtr<ITextModel> m(story, IID_ITEXTMODEL);
        InterfacePtr<IAttributeStrand> s(
            static_cast<IAttributeStrand*>(m->QueryStrand(kCharAttrStrandBoss, IID_IATTRIBUTESTRAND)));
        InterfacePtr<ITextAttrRealNumber> v(
            static_cast<ITextAttrRealNumber*>(s->QueryAttributeAt(0, kTextAttrTrackingBoss, IID_ITEXTATTRREALNUMBER)));
        return v ? double(v->GetRealNumber()) : 0.0;
    }
    InterfacePtr<ITextrimSuite> Suite()
    {
        InterfacePtr<ISelectionManager> manager(Utils<ISelectionUtils>()->QueryActiveSelection());
        return InterfacePtr<ITextrimSuite>(manager ? static_cast<ITextrimSuite*>(manager->QueryInterface(kSuiteIID))
                                                   : nullptr);
    }
    static textrimslug HostTag(int16 preset)
    {
        textrimslug t{};
        t.version = 6;
        t.settings = Defaults();
        t.presetIndex = preset;
        return t;
    }
    int16 TagOf(UID frame, textrimslug* out = nullptr)
    {
        return Utils<ITextrimFacade>()->GetTextrimTag(UIDRef(db, frame), out);
    }
    ErrorCode Link(UID from, UID to)
    {
        InterfacePtr<ICommand> link(CmdUtils::CreateCommand(kTextLinkCmdBoss));
        UIDList columns(db);
        for (UID frame : {from, to})
            columns.Append(InterfacePtr<IHierarchy>(db, frame, IID_IHIERARCHY)->GetChildUID(0));
        link->SetItemList(columns);
        return CmdUtils::ProcessCommand(link);
    }
    std::string UndoName() { return CmdUtils::GetCommandProcessor()->GetUndoName(db).GetPlatformString(); }

    UIDRef doc;
    IDataBase* db = nullptr;
};

// A group of two text frames and a picture frame counts two text frames; a
// frame of a threaded chain carries its tag on the chain's first frame; a
// tag command is reported to the selection only when it changes the tag
// carrier of what is selected.
TEST_F(TextrimSelection, TheLayoutSuiteTagsTextFramesOnTheirCarriersInOneUndoStep)
{
    const UID c = Frame(u"C", PMRect(0, 100, 100, 150)), d = Frame(u"D", PMRect(0, 160, 100, 210));
    const UID picture = host::CreateGraphicFrame(doc, host::PageUID(doc, 0), PMRect(120, 100, 200, 150));
    const UID group = host::GroupItems(doc, {c, d, picture});
    ASSERT_NE(group, kInvalidUID);
    sel::SelectItems(db, {group});
    InterfacePtr<ITextrimSuite> suite = Suite();
    ASSERT_TRUE(suite);
    EXPECT_EQ(suite->CanTagSelection(), 1);
    EXPECT_EQ(suite->CanGoToNextOverset(), 0) << "two text frames";
    EXPECT_EQ(suite->HasTaggedSelection(), 0);
    EXPECT_EQ(suite->TagSelection(HostTag(2)), 0);
    EXPECT_EQ(TagOf(c), 1);
    EXPECT_EQ(TagOf(d), 1);
    EXPECT_EQ(TagOf(picture), 0);
    EXPECT_EQ(suite->HasTaggedSelection(), 1);
    EXPECT_EQ(suite->IsSelectionTagged(), 0) << "only for exactly one frame";
    ASSERT_EQ(CmdUtils::GetCommandProcessor()->Undo(db), kSuccess);
    EXPECT_EQ(TagOf(c), 0);
    EXPECT_EQ(TagOf(d), 0);

    const UID a = Frame(kThree + u" and more text to thread on", PMRect(0, 0, 100, 40));
    const UID b = Frame(u"", PMRect(120, 0, 220, 40));
    ASSERT_EQ(Link(a, b), kSuccess);
    sel::SelectItems(db, {b});
    suite = Suite();
    EXPECT_EQ(suite->TagSelection(HostTag(4)), 0);
    InterfacePtr<ITextrimFrameTagData> onA(db, a, PMIID(0xF4B05)), onB(db, b, PMIID(0xF4B05));
    EXPECT_EQ(onA->HasTag(), 1);
    EXPECT_EQ(onB->HasTag(), 0);
    textrimslug got{};
    EXPECT_EQ(suite->IsSelectionTagged(), 1);
    EXPECT_EQ(suite->GetSelectionTag(&got), 1);
    EXPECT_EQ(got.presetIndex, 4);
    EXPECT_EQ(got.settings.strategy, 3);

    // Reported: a change of the selected chain's carrier, once; not one of
    // another frame.
    sel::SelectItems(db, {b});
    suite = Suite();
    const textrimslug other = HostTag(1);
    ASSERT_EQ(Utils<ITextrimFacade>()->SetTextrimTag(UIDList(UIDRef(db, c)), &other), kSuccess);
    EXPECT_FALSE(sel::LastNoticeData().Contains(kSuiteIID));
    ASSERT_EQ(Utils<ITextrimFacade>()->SetTextrimTag(UIDList(UIDRef(db, a)), nullptr), kSuccess);
    ASSERT_EQ(sel::LastNoticeData().entries.size(), 1u);
    EXPECT_TRUE(sel::LastNoticeData().Contains(kSuiteIID));
    EXPECT_EQ(suite->IsSelectionTagged(), 0);

    // Nothing to tag: the plug-in's own code, and no undo step.
    sel::SelectItems(db, {picture});
    suite = Suite();
    const std::string undo = UndoName();
    EXPECT_EQ(suite->CanTagSelection(), 0);
    EXPECT_EQ(suite->UntagSelection(), 0xF4B00);
    EXPECT_EQ(UndoName(), undo);
}

// Stepping between overset frames selects the found frame's text; at the
// last one nothing changes. With a layout and a text part on offer the
// single-part operations answer 0; the text part fits its story.
TEST_F(TextrimSelection, OversetSteppingAndTheTextSuite)
{
    const UID first = Frame(kThree), fits = Frame(u"Fits", PMRect(0, 60, 100, 110)),
              last = Frame(kThree, PMRect(0, 120, 100, 170));
    ASSERT_TRUE(Overset(first) && !Overset(fits) && Overset(last));

    struct Case {
        const char* what;
        UID from;
        bool next;
        UID lands;   // kInvalidUID: none, the selection stays
    };
    for (const Case& c : {Case{"next after a fitting frame", fits, true, last},
                          Case{"previous from the last", last, false, first},
                          Case{"next after the last", last, true, kInvalidUID},
                          Case{"previous before the first", first, false, kInvalidUID}}) {
        SCOPED_TRACE(c.what);
        sel::SelectItems(db, {c.from});
        InterfacePtr<ITextrimSuite> suite = Suite();
        EXPECT_EQ(suite->CanGoToNextOverset(), 1);
        EXPECT_EQ(c.next ? suite->GoToNextOverset() : suite->GoToPreviousOverset(), c.lands != kInvalidUID);
        if (c.lands == kInvalidUID) {
            EXPECT_EQ(sel::Current().kind, sel::State::kItems);
            EXPECT_EQ(sel::Current().items, std::vector<UID>{c.from});
        } else {
            EXPECT_EQ(sel::Current().kind, sel::State::kText);
            EXPECT_EQ(sel::Current().story, Story(c.lands).uid);
            EXPECT_EQ(sel::Current().start, 0);
        }
    }

    sel::SelectItems(db, {first, last});
    EXPECT_EQ(Suite()->CanGoToNextOverset(), 0);
    EXPECT_EQ(Suite()->IsSelectionOverset(0), 1);

    sel::SelectText(db, Story(first).uid, 2, 3, first);   // layout and text parts
    InterfacePtr<ITextrimSuite> both = Suite();
    ASSERT_TRUE(both);
    const textrimslug tag = HostTag(0);
    ASSERT_EQ(Utils<ITextrimFacade>()->SetTextrimTag(UIDList(UIDRef(db, first)), &tag), kSuccess);
    EXPECT_EQ(both->CanGoToNextOverset(), 0);
    EXPECT_EQ(both->IsSelectionTagged(), 0);
    EXPECT_EQ(both->HasTaggedSelection(), 1);

    sel::SelectText(db, Story(first).uid, 2, 3);
    InterfacePtr<ITextrimSuite> text = Suite();
    EXPECT_EQ(text->IsSelectionTagged(), 1);
    EXPECT_EQ(text->CanGoToNextOverset(), 1);
    prm grow = Defaults();
    grow.fitMode = 2;
    EXPECT_EQ(text->CanFitSelection(grow), 0) << "overset text does not grow";
    EXPECT_EQ(text->CanFitSelection(Defaults()), 1);
    int32 status = -1;
    EXPECT_EQ(text->FitSelection(Defaults(), &status), 0);
    EXPECT_EQ(status, 0);
    EXPECT_FALSE(Overset(first));
    EXPECT_EQ(text->IsSelectionOverset(0), 0);
    EXPECT_EQ(text->UntagSelection(), 0);
    EXPECT_EQ(TagOf(first), 0);
}

// Selected cells: measured in their cells and fitted in one list; the table
// suite cannot tag.
TEST_F(TextrimSelection, TheTableSuiteFitsTheSelectedCellsAndCannotTag)
{
    const UID frame = Frame(u"Table", PMRect(0, 0, 240, 50));
    const UID table = host::CreateTable(UIDRef(db, frame), 1, 3);
    std::vector<UIDRef> cells;
    for (UID cell : host::CellsOfTable(UIDRef(db, table)))
        cells.emplace_back(db, host::CellStory(UIDRef(db, cell)));
    ASSERT_EQ(cells.size(), 3u);
    InterfacePtr<ITextModelCmds> cmds(cells[1], IID_ITEXTMODELCMDS);
    InterfacePtr<ICommand> insert(
        cmds->InsertCmd(0, WideString(u"Alpha beta gamma delta epsilon zeta eta theta iota kappa lambda")));
    ASSERT_EQ(CmdUtils::ProcessCommand(insert), kSuccess);
    ASSERT_TRUE(Overset(cells[1]));
    sel::SelectCells(db, table, GridArea{0, 0, 1, 3});
    InterfacePtr<ITextrimSuite> suite = Suite();
    ASSERT_TRUE(suite);
    EXPECT_EQ(suite->IsSelectionOverset(0), 1);
    EXPECT_EQ(suite->IsSelectionTagged(), 0);
    EXPECT_EQ(suite->CanTagSelection(), 0);
    EXPECT_EQ(suite->TagSelection(HostTag(0)), 1);
    // The refusal is left as the host's error code for the caller to clear.
    EXPECT_EQ(ErrorUtils::PMGetGlobalErrorCode(), 1);
    ErrorUtils::PMSetGlobalErrorCode(kSuccess);
    EXPECT_EQ(suite->CanGoToNextOverset(), 1);
    EXPECT_EQ(suite->CanFitSelection(Defaults()), 1);
    int32 status = -1;
    EXPECT_EQ(suite->FitSelection(Defaults(), &status), 0);
    EXPECT_EQ(status, 0);
    EXPECT_FALSE(Overset(cells[1]));
    EXPECT_LT(Tracking(cells[1]), 0);
    EXPECT_NEAR(Tracking(cells[0]), 0, 1e-9);
}

// The facade is found on the host's utilities; a hidden layer is left out
// of every scope; anchored frames and the text on a path are fitted with
// the frame that holds them.
TEST_F(TextrimSelection, TheFacadeWalksLayersAnchoredFramesAndTextOnPaths)
{
    Utils<ITextrimFacade> facade;
    ASSERT_TRUE(facade);
    const prm settings = Defaults();
    const UID onLayer = Frame(kThree);
    const UIDRef spreadLayer(db, host::ItemParent(UIDRef(db, onLayer)));
    InterfacePtr<ISpreadLayer> sl(spreadLayer, IID_ISPREADLAYER);
    ASSERT_TRUE(sl);
    auto show = [&](bool16 visible) {
        InterfacePtr<ICommand> cmd(
            Utils<ILayerUtils>()->QueryShowLayerCmd(UIDList(UIDRef(db, sl->GetDocLayerUID())), visible));
        return CmdUtils::ProcessCommand(cmd);
    };
    ASSERT_EQ(show(0), kSuccess);
    EXPECT_EQ(facade->FitTextrimLayers(spreadLayer, &settings, 0), 0);
    EXPECT_EQ(facade->FitTextrimDocument(doc, &settings, 0, 0, 0), 0xF4B02);
    EXPECT_TRUE(Overset(onLayer));
    ASSERT_EQ(show(1), kSuccess);
    EXPECT_EQ(facade->FitTextrimLayers(spreadLayer, &settings, 0), 0);
    EXPECT_FALSE(Overset(onLayer));
    EXPECT_EQ(UndoName(), "Copy Fit");
    EXPECT_TRUE(facade->IsLastUndoTextrim(doc));
    EXPECT_EQ(facade->UndoLastTextrim(doc), kSuccess);
    EXPECT_TRUE(Overset(onLayer));

    // An anchored frame in a frame on page 2: the page fit reaches it.
    const UID holder = Frame(u"Holds: ", PMRect(0, 0, 200, 100), 1);
    InterfacePtr<ICommand> anchor(OwnedItemUtils::BuildNewOwnedFrameCmd(Story(holder), 7, PMRect(0, 0, 100, 50), 1, 1,
                                                                        WideString(kThree)));
    ASSERT_EQ(CmdUtils::ProcessCommand(anchor), kSuccess);
    const UID anchored = anchor->GetItemList()->At(1);
    ASSERT_TRUE(Overset(anchored)) << host::FrameText(UIDRef(db, anchored)).size() << " " << db->GetClass(anchored).v;
    EXPECT_EQ(facade->FitTextrimPages(UIDRef(db, host::PageUID(doc, 1)), &settings, 0), 0);
    EXPECT_FALSE(Overset(anchored));

    // Text on a path: fitted as the spline's own text.
    const UID spline = host::CreateGraphicFrame(doc, host::PageUID(doc, 1), PMRect(0, 150, 120, 160));
    InterfacePtr<ICommand> top(TextOnPathUtils::BuildNewTextOnPathCmd(UIDRef(db, spline),
                                                                      WideString(u"Words along a short path, a little too long for it to hold")));
    ASSERT_EQ(CmdUtils::ProcessCommand(top), kSuccess);
    InterfacePtr<IPathTextData> path(db, spline, IID_IPATHTEXTDATA);
    const UIDRef pathStory(db, path->GetStoryUID());
    ASSERT_TRUE(Overset(pathStory));
    EXPECT_EQ(facade->FitTextrimFrames(UIDList(UIDRef(db, spline)), &settings, 0), 0);
    EXPECT_FALSE(Overset(pathStory));
    EXPECT_LT(Tracking(pathStory), 0);
}

// The set-prefs command stores a record on the session workspace's holder,
// named for undo; undo returns the holder to holding none, whose stored form
// is the version and the flag alone.
TEST_F(TextrimSelection, TheSetPrefsCommandStoresTheRecordOnTheWorkspace)
{
    InterfacePtr<IWorkspace> ws(GetExecutionContextSession()->QueryWorkspace());
    InterfacePtr<ITextrimPrefs> held(ws.get(), PMIID(0xF4B00));
    ASSERT_TRUE(held);
    ASSERT_EQ(held->HasPrefs(), 0);
    auto* wsdb = static_cast<host::Database*>(ws->GetDataBase());
    const UID wsUID = ::GetUID(ws.get());
    auto storedSize = [&] {
        const host::ObjectState state = wsdb->CaptureState(wsUID);
        for (const auto& [iid, impl] : state.data)
            if (impl.impl == ImplementationID(0xF4B01))
                return impl.Bytes().size();
        return size_t(0);
    };
    const size_t empty = storedSize();

    TextrimPrefsRecord record{};
    record.version = 105;
    record.currentPreset = 7;
    InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kTextrimSetPrefsCmdBoss));
    InterfacePtr<ITextrimPrefs> data(cmd, PMIID(0xF4B00));
    ASSERT_TRUE(cmd && data);
    data->SetPrefs(&record);
    ASSERT_EQ(CmdUtils::ProcessCommand(cmd), kSuccess);
    EXPECT_EQ(held->HasPrefs(), 1);
    EXPECT_EQ(held->GetPrefs()->currentPreset, 7);
    EXPECT_EQ(storedSize(), empty + sizeof(TextrimPrefsRecord));
    EXPECT_EQ(CmdUtils::GetCommandProcessor()->GetUndoName(wsdb).GetPlatformString(), "Set Copy Fit Preferences");
    ASSERT_EQ(CmdUtils::GetCommandProcessor()->Undo(wsdb), kSuccess);
    EXPECT_EQ(held->HasPrefs(), 0);
    EXPECT_EQ(storedSize(), empty);
    EXPECT_EQ(empty, sizeof(int32) + sizeof(int16));
}

// The tag icon in the layout view, read from its PNG: inside the frame's
// top-right corner, one pixel from the right edge and two below the top, at
// its own pixel size whatever the zoom, following a mirrored frame; not on
// an untagged frame, not in an export pass.
TEST_F(TextrimSelection, TheTagIconKeepsItsPixelSizeInsideTheTopRightCorner)
{
    // A small page keeps the 400 % view small enough to read quickly.
    host::NewDocumentOptions small;
    small.pageWidth = 200;
    small.pageHeight = 200;
    ASSERT_EQ(host::NewDocument(&doc, small), kSuccess);
    db = doc.db;
    const UID tagged = Frame(u"Tagged", PMRect(40, 40, 140, 90));
    Frame(u"Plain", PMRect(40, 120, 140, 170));
    const textrimslug tag = HostTag(0);
    ASSERT_EQ(Utils<ITextrimFacade>()->SetTextrimTag(UIDList(UIDRef(db, tagged)), &tag), kSuccess);
    const PMRect origin = host::ItemBounds(UIDRef(db, host::PageUID(doc, 0)));
    const std::string plum = "140 38 115 2";   // 0.55, 0.15, 0.45

    struct Pass {
        double scale;
        int32 flags;
        bool icon, mirrored;
    };
    int n = 0;
    for (const Pass& p : {Pass{1, 0, true, false}, Pass{4, 0, true, false}, Pass{0.5, 0, true, false},
                          Pass{1, kDrawFlagPrintOrExport, false, false}, Pass{1, 0, true, true}}) {
        SCOPED_TRACE(testing::Message() << "zoom " << p.scale << " flags " << p.flags << " mirrored " << p.mirrored);
        // Mirrored, the frame's inner right edge lies on the left in the view.
        if (p.mirrored) {
            ASSERT_EQ(Utils<ITransformUtils>()->SetTransform(UIDList(UIDRef(db, tagged)), ITransformUtils::kItemTransform,
                                                            PMMatrix(-1, 0, 0, 1, 0, 0)),
                      kSuccess);
        }
        const std::string png = (root / ("view" + std::to_string(++n) + ".png")).string();
        std::string why;
        ASSERT_TRUE(host::render::WritePageView(db, host::PageUID(doc, 0), png, p.scale, p.flags, &why)) << why;
        auto px = [&](PMReal v, PMReal o) { return int(std::lround((v - o) * p.scale)); };
        const PMRect at = host::ItemBounds(UIDRef(db, tagged));
        const int right = px(at.right, origin.left), left = px(at.left, origin.left), top = px(at.top, origin.top),
                  bottom = px(170, origin.top);
        auto box = [&](int x0, int y0, int x1, int y1) {
            return "count " + std::to_string(x0) + " " + std::to_string(y0) + " " + std::to_string(x1) + " " +
                   std::to_string(y1) + " " + plum;
        };
        const int x0 = p.mirrored ? left + 1 : right - 13, x1 = x0 + 12;
        const std::vector<std::string> queries = {
            box(x0, top + 2, x1, top + 12),                                     // the icon: 12 x 10 less its white T (24)
            p.mirrored ? box(left - 3, top, left + 1, top + 14) : box(right - 1, top, right + 3, top + 14),   // the gap
            box(x0, top - 2, x1, top + 2),                                      // above the icon
            box(0, top + 14, right + 20, bottom + 4),                           // the untagged frame and the rest
        };
        std::vector<std::string> args = {"python3", std::string(VDP_SOURCE_DIR) + "/engine/tests/png_pixels.py", png};
        for (const std::string& q : queries) {
            std::istringstream words(q);
            for (std::string w; words >> w;)
                args.push_back(w);
        }
        std::string out;
        ASSERT_EQ(test_support::RunTool(args, &out), 0) << out;
        EXPECT_EQ(out, (p.icon ? "96\n" : "0\n") + std::string("0\n0\n0\n"));
    }
}

}  // namespace
