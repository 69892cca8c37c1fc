// Page-item editing, master spreads and layers: duplicate, ungroup and
// delete as single undoable commands, master overrides, the layer states,
// and documents holding all of it saving and opening exactly.
#include <algorithm>
#include <functional>
#include <tuple>

#include "DocumentTestSupport.h"
#include "platform/host/HostCommands.h"
#include "platform/sdk/CmdUtils.h"
#include "platform/sdk/ErrorUtils.h"
#include "platform/sdk/IComposeScanner.h"
#include "platform/sdk/IDocFileHandler.h"
#include "platform/sdk/IDocumentLayer.h"
#include "platform/sdk/IDocumentUtils.h"
#include "platform/sdk/IGeometry.h"
#include "platform/sdk/IHierarchy.h"
#include "platform/sdk/IImportFileCmdData.h"
#include "platform/sdk/ILayerList.h"
#include "platform/sdk/ILayerUtils.h"
#include "platform/sdk/IMasterPage.h"
#include "platform/sdk/IMasterSpreadList.h"
#include "platform/sdk/IMasterSpreadUtils.h"
#include "platform/sdk/IPageItemUtils.h"
#include "platform/sdk/ISpread.h"
#include "platform/sdk/IAnchoredObject.h"
#include "platform/sdk/ITextStrands.h"
#include "platform/sdk/ITextFrameOptions.h"
#include "platform/sdk/Utils.h"

using namespace testdoc;

namespace {

// Runs page-item, master and layer commands on a new two-page document and checks the result
// through the host functions and the SDK interfaces. The main proof in most tests is Serialized():
// the document is written to a string before a step and compared after an undo, a failed command,
// an aborted sequence or a reopening, so a leftover in any part it writes shows up. A command
// expected to fail is followed by a reset of the global error code, so that the next step starts
// from kSuccess. The helpers run on the members doc and page, which SetUp must fill first.
class PageEditingTest : public DocumentTest {
protected:
    void SetUp() override
    {
        DocumentTest::SetUp();
        doc = NewDoc(2);
        page = host::PageUID(doc, 0);
    }
    ICommandProcessor* Processor() { return CmdUtils::GetCommandProcessor(); }
    // Callers pass a newly made command straight in and keep no pointer to it; cmd holds it until
    // its item list has been copied. A null command gives kFailure and leaves the result
    // untouched.
    ErrorCode Run(ICommand* raw, UIDList* result = nullptr)
    {
        InterfacePtr<ICommand> cmd(raw);
        if (!cmd)
            return kFailure;
        const ErrorCode err = CmdUtils::ProcessCommand(cmd);
        // The list is read after processing because commands such as duplicate, ungroup and
        // override put their results in it. It is copied even when the command failed, so its
        // content means something only together with kSuccess.
        if (result)
            *result = *cmd->GetItemList();
        return err;
    }
    // Index 0 is the master the new document starts with, and masters made by NewMaster follow it,
    // so after one call the new one is Master(1). The index is not checked here.
    UID Master(int32 i)
    {
        InterfacePtr<IMasterSpreadList> l(doc.db, doc.uid, IID_IMASTERSPREADLIST);
        return l->GetNthMasterSpreadUID(i);
    }
    // The second string passed is the first letter of the name, so "B-Master" gives "B". A failure
    // comes back as kInvalidUID, which the tests check before they use the master.
    UID NewMaster(const char* name, UID basedOn)
    {
        InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kNewMasterSpreadCmdBoss));
        InterfacePtr<INewMasterCmdData> data(cmd, IID_INEWMASTERCMDDATA);
        data->Set(doc, PMString(name), PMString(std::string(1, name[0]).c_str()), 1, basedOn);
        return CmdUtils::ProcessCommand(cmd) == kSuccess ? cmd->GetItemList()->At(0) : kInvalidUID;
    }
    // Threads the two text frames with the link command.
    ErrorCode Link(UID from, UID to)
    {
        // The link command works on the text columns, not on the frames: the column is the first
        // child of its frame. The order in the list is the order of the thread, so the text runs
        // from the first frame into the second.
        InterfacePtr<ICommand> link(CmdUtils::CreateCommand(kTextLinkCmdBoss));
        UIDList columns(doc.db);
        for (UID frame : {from, to}) {
            InterfacePtr<IHierarchy> h(doc.db, frame, IID_IHIERARCHY);
            columns.Append(h->GetChildUID(0));
        }
        link->SetItemList(columns);
        return CmdUtils::ProcessCommand(link);
    }
    // The first page of the master spread. Items meant for a master are created on this page, not
    // on the spread itself.
    UID MasterPage(UID master)
    {
        InterfacePtr<ISpread> s(doc.db, master, IID_ISPREAD);
        return s->GetNthPageUID(0);
    }

    UIDRef doc;
    UID page = kInvalidUID;
};

TEST_F(PageEditingTest, EditsAreSingleUndoableCommands)
{
    // The items form a nested group: outer holds inner and other, and inner holds text and pic.
    // Each command is given outer alone and so has to deal with everything beneath it.
    const UID text = host::CreateTextFrame(doc, page, PMRect(10, 10, 110, 60), u"words");
    const UID pic = host::CreateGraphicFrame(doc, page, PMRect(200, 10, 300, 110), "/a.pdf");
    SetTag(doc.db, text, "tag-1");
    const UID inner = host::GroupItems(doc, {text, pic});
    const UID other = host::CreateGraphicFrame(doc, page, PMRect(10, 300, 50, 340));
    const UID outer = host::GroupItems(doc, {inner, other});
    ASSERT_NE(outer, kInvalidUID);

    // A command is built by make only when its turn comes, not when the table is filled. Each case
    // leaves the document as it found it, so the UIDs caught by the lambdas hold for the next one;
    // the delete case relies on this as much as the first.
    struct Case {
        const char* name;
        std::function<ICommand*()> make;
        std::function<void(const UIDList&)> check;
    };
    Utils<IPageItemUtils> utils;
    const Case cases[] = {
        {"duplicate with offset",
         [&] {
             return utils->QueryDuplicateCmd(UIDList(UIDRef(doc.db, outer)), UIDRef(), 1, 5, 7);
         },
         [&](const UIDList& out) {
             // One item went in, so one comes out: the list names the copied outer group and not
             // the items inside it.
             ASSERT_EQ(out.Length(), 1);
             const UID copy = out.At(0);
             EXPECT_NE(copy, outer);
             const PMRect a = host::ItemBounds(UIDRef(doc.db, outer)), b = host::ItemBounds(UIDRef(doc.db, copy));
             EXPECT_EQ(b.left, a.left + 5);
             EXPECT_EQ(b.top, a.top + 7);
             // The copied text frame has its own story and keeps its plug-in data.
             std::vector<UID> all = host::AllPageItems(doc);
             // The output does not name the nested copies, so the copied text frame is searched
             // for. The document had one text frame before, so any other text frame found now must
             // be the copy.
             UID copiedText = kInvalidUID;
             for (UID uid : all)
                 if (uid != text && host::IsTextFrame(UIDRef(doc.db, uid)))
                     copiedText = uid;
             ASSERT_NE(copiedText, kInvalidUID);
             EXPECT_EQ(host::FrameText(UIDRef(doc.db, copiedText)), u"words");
             EXPECT_NE(host::StoryOfFrame(UIDRef(doc.db, copiedText)), host::StoryOfFrame(UIDRef(doc.db, text)));
             EXPECT_EQ(Tag(doc.db, copiedText), "tag-1");
             EXPECT_EQ(host::FrameLinkPath(UIDRef(doc.db, all.back())).empty(), true);
         }},
        {"ungroup",
         [&] { return utils->QueryUngroupCmd(UIDList(UIDRef(doc.db, outer))); },
         [&](const UIDList& out) {
             // The former members come out in the order in which they were grouped. Only one level
             // is dissolved: inner comes out still as one item, and both members now share a
             // parent.
             ASSERT_EQ(out.Length(), 2);
             EXPECT_EQ(out.At(0), inner);
             EXPECT_EQ(out.At(1), other);
             EXPECT_FALSE(doc.db->IsValidUID(outer));
             EXPECT_EQ(host::ItemParent(UIDRef(doc.db, inner)), host::ItemParent(UIDRef(doc.db, other)));
         }},
        {"delete",
         [&] { return utils->QueryDeleteCmd(UIDList(UIDRef(doc.db, outer))); },
         [&](const UIDList&) {
             EXPECT_FALSE(doc.db->IsValidUID(text));
             EXPECT_TRUE(host::AllPageItems(doc).empty());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string before = Serialized(doc);
        UIDList out;
        ASSERT_EQ(Run(c.make(), &out), kSuccess);
        c.check(out);
        // Shows that the command did change something; otherwise the comparison after the undo
        // would also pass for a command that does nothing. The strings are compared inside the
        // macro's argument, so a failure does not print two whole documents.
        EXPECT_FALSE(Serialized(doc) == before);
        // A single undo has to bring everything back. If a command left several steps behind, the
        // comparison that follows would find part of the edit still in place.
        ASSERT_EQ(Processor()->Undo(doc.db), kSuccess);
        EXPECT_TRUE(Serialized(doc) == before);
    }
    // Ungrouping something that is not a group fails and changes nothing.
    const std::string before = Serialized(doc);
    EXPECT_NE(Run(utils->QueryUngroupCmd(UIDList(UIDRef(doc.db, text)))), kSuccess);
    ErrorUtils::PMSetGlobalErrorCode(kSuccess);
    EXPECT_TRUE(Serialized(doc) == before);
}

TEST_F(PageEditingTest, DuplicateIntoAnotherLayerAndAThreadStaysOneStory)
{
    InterfacePtr<ICommand> newLayer(Utils<ILayerUtils>()->QueryNewLayerCmd(doc, PMString("Variable")));
    ASSERT_EQ(CmdUtils::ProcessCommand(newLayer), kSuccess);
    const UID layer = newLayer->GetItemList()->At(0);
    InterfacePtr<IHierarchy> ph(doc.db, page, IID_IHIERARCHY);
    InterfacePtr<ISpread> spread(doc.db, ph->GetSpreadUID(), IID_ISPREAD);
    // A document layer has its own counterpart on each spread, and that spread layer is the parent
    // of the items. The duplicate command therefore needs this UID as its target, not the UID of
    // the document layer.
    const UID target = spread->GetSpreadLayerUID(layer);
    ASSERT_NE(target, kInvalidUID);

    const UID a = host::CreateTextFrame(doc, page, PMRect(0, 0, 50, 20), u"a long text that runs on and on");
    const UID b = host::CreateTextFrame(doc, page, PMRect(100, 0, 150, 20));
    ASSERT_EQ(Link(a, b), kSuccess);

    UIDList both(doc.db);
    both.Append(a);
    both.Append(b);
    UIDList out;
    ASSERT_EQ(Run(Utils<IPageItemUtils>()->QueryDuplicateCmd(both, UIDRef(doc.db, target)), &out), kSuccess);
    ASSERT_EQ(out.Length(), 2);
    for (UID copy : out)
        EXPECT_EQ(host::ItemParent(UIDRef(doc.db, copy)), target);
    // The two frames share one story, so their copies must share one new story as well. Copied one
    // by one, they would end up with a story each, or with the text twice; the whole text is
    // compared to rule that out.
    const UID s0 = host::StoryOfFrame(UIDRef(doc.db, out.At(0)));
    EXPECT_EQ(s0, host::StoryOfFrame(UIDRef(doc.db, out.At(1))));
    EXPECT_NE(s0, host::StoryOfFrame(UIDRef(doc.db, a)));
    EXPECT_EQ(host::StoryText(UIDRef(doc.db, s0)), u"a long text that runs on and on");

    // A pages layer is no target.
    EXPECT_NE(Run(Utils<IPageItemUtils>()->QueryDuplicateCmd(both, UIDRef(doc.db, spread->GetPagesLayerUID()))),
              kSuccess);
    ErrorUtils::PMSetGlobalErrorCode(kSuccess);
}

// An anchored item lies in text, in no layer: it is copied only onto a
// layer given, as a free item there, and stays anchored itself.
TEST_F(PageEditingTest, AnAnchoredItemIsCopiedOnlyOntoAGivenLayer)
{
    const UID text = host::CreateTextFrame(doc, page, PMRect(0, 0, 200, 100), u"Anchor");
    const UIDRef story(doc.db, host::StoryOfFrame(UIDRef(doc.db, text)));
    UIDList made;
    // Position 3 in "Anchor" lies between "Anc" and "hor". The new frame is the second entry of
    // the command's item list.
    ASSERT_EQ(Run(OwnedItemUtils::BuildNewOwnedFrameCmd(story, 3, PMRect(0, 0, 40, 30), 1, 0, WideString()), &made),
              kSuccess);
    const UID anchored = made.At(1);
    InterfacePtr<IHierarchy> th(doc.db, text, IID_IHIERARCHY);
    const UID layer = th->GetParentUID();

    const std::string before = Serialized(doc);
    EXPECT_NE(Run(Utils<IPageItemUtils>()->QueryDuplicateCmd(UIDList(UIDRef(doc.db, anchored)), UIDRef())), kSuccess)
        << "no layer of its own";
    ErrorUtils::PMSetGlobalErrorCode(kSuccess);
    EXPECT_TRUE(Serialized(doc) == before);

    UIDList out;
    ASSERT_EQ(Run(Utils<IPageItemUtils>()->QueryDuplicateCmd(UIDList(UIDRef(doc.db, anchored)), UIDRef(doc.db, layer)),
                  &out),
              kSuccess);
    ASSERT_EQ(out.Length(), 1);
    EXPECT_EQ(host::ItemParent(UIDRef(doc.db, out.At(0))), layer);
    EXPECT_FALSE(Utils<IAnchoredObjectUtils>()->GetAnchor(UIDRef(doc.db, out.At(0)), nullptr, nullptr));
    // Starts at a value that is no text position, so the check for 3 passes only if GetAnchor has
    // filled it in.
    int32 at = -1;
    ASSERT_TRUE(Utils<IAnchoredObjectUtils>()->GetAnchor(UIDRef(doc.db, anchored), nullptr, &at));
    EXPECT_EQ(at, 3);
    InterfacePtr<IGeometry> original(doc.db, anchored, IID_IGEOMETRY);
    InterfacePtr<IGeometry> copy(doc.db, out.At(0), IID_IGEOMETRY);
    ASSERT_TRUE(original && copy);
    EXPECT_EQ(copy->GetBounds(), original->GetBounds());
    const std::u16string kept = host::StoryText(story);
    // U+FFFC is the character that stands in the text for an anchored item. One of them means that
    // the original is still in its place and that the copy has added no anchor of its own.
    EXPECT_EQ(std::count(kept.begin(), kept.end(), u'\uFFFC'), 1);
}

TEST_F(PageEditingTest, MastersApplyOverrideAndChain)
{
    const UID a = Master(0);
    const UID b = NewMaster("B-Master", a);
    ASSERT_NE(b, kInvalidUID);
    Utils<IMasterSpreadUtils> utils;
    EXPECT_TRUE(utils->IsBasedOn(UIDRef(doc.db, b), a));
    EXPECT_FALSE(utils->IsBasedOn(UIDRef(doc.db, a), b));
    UIDList related;
    // The relation is followed from B towards the master it is based on; B itself is not in the
    // list.
    utils->GetRelatedMasterSpreads(UIDRef(doc.db, b), &related);
    ASSERT_EQ(related.Length(), 1);
    EXPECT_EQ(related.At(0), a);

    // Items on both masters; page 1 goes to B.
    const UID onA = host::CreateTextFrame(doc, MasterPage(a), PMRect(10, 10, 100, 40), u"from A");
    const UID onB = host::CreateGraphicFrame(doc, MasterPage(b), PMRect(10, 100, 100, 200));
    ASSERT_NE(onA, kInvalidUID);
    ASSERT_NE(onB, kInvalidUID);
    ASSERT_EQ(Run(utils->QueryApplyMasterCmd(UIDList(UIDRef(doc.db, page)), UIDRef(doc.db, b))), kSuccess);
    EXPECT_TRUE(utils->IsPageBasedOn(UIDRef(doc.db, page), b));
    UIDList justA(doc.db);
    justA.Append(a);
    // Only direct use counts. The first page now uses B, and although B is based on A, that page
    // is not counted for A.
    EXPECT_EQ(utils->CountPagesUsing(justA), 1);   // the second page still uses A

    // A master cannot be based on a master based on it.
    EXPECT_NE(Run(utils->QueryApplyMasterCmd(UIDList(UIDRef(doc.db, MasterPage(a))), UIDRef(doc.db, b))), kSuccess);
    ErrorUtils::PMSetGlobalErrorCode(kSuccess);

    const std::string before = Serialized(doc);
    UIDList copies;
    // The page takes items from the whole chain: B, which is applied to it, and A, on which B is
    // based. Each copy records the master item it came from, and this is how the checks below tell
    // them apart.
    ASSERT_EQ(Run(utils->QueryOverrideMasterItemsCmd(UIDList(UIDRef(doc.db, page))), &copies), kSuccess);
    ASSERT_EQ(copies.Length(), 2);   // A's item first (below), then B's
    InterfacePtr<IMasterItem> m0(doc.db, copies.At(0), IID_IMASTERITEM), m1(doc.db, copies.At(1), IID_IMASTERITEM);
    EXPECT_EQ(m0->GetMasterItemUID(), onA);
    EXPECT_EQ(m1->GetMasterItemUID(), onB);
    EXPECT_TRUE(m0->GetOverrideFlag());
    EXPECT_EQ(host::FrameText(UIDRef(doc.db, copies.At(0))), u"from A");
    EXPECT_EQ(host::PageOfItem(UIDRef(doc.db, copies.At(0))), page);
    // The item was placed at 10, 10 on the master page, so its copy must lie 10 from the left and
    // top edges of this page. The page's own bounds are subtracted because the two rectangles are
    // compared in the same outer coordinates.
    const PMRect r = host::ItemBounds(UIDRef(doc.db, copies.At(0)));
    const PMRect p = host::PageBounds(doc, page);
    EXPECT_EQ(r.left - p.left, 10);
    EXPECT_EQ(r.top - p.top, 10);
    // Overriding again copies nothing more.
    UIDList again;
    ASSERT_EQ(Run(utils->QueryOverrideMasterItemsCmd(UIDList(UIDRef(doc.db, page))), &again), kSuccess);
    EXPECT_EQ(again.Length(), 0);
    // Then the page drops its master; undo of the two steps that changed
    // something gives the start back (an override that copies nothing is none).
    ASSERT_EQ(Run(utils->QueryApplyMasterCmd(UIDList(UIDRef(doc.db, page)), UIDRef())), kSuccess);
    InterfacePtr<IMasterPage> mp(doc.db, page, IID_IMASTERPAGE);
    EXPECT_EQ(mp->GetMasterSpreadUID(), kInvalidUID);
    // The first undo gives the page its master B back, the second removes the two copies. The
    // string was taken after B had been applied, so that step must stay.
    for (int i = 0; i < 2; ++i)
        ASSERT_EQ(Processor()->Undo(doc.db), kSuccess);
    EXPECT_TRUE(Serialized(doc) == before);
}

TEST_F(PageEditingTest, LayerStatesAndNewLayerRules)
{
    Utils<ILayerUtils> utils;
    InterfacePtr<ICommand> cmd(utils->QueryNewLayerCmd(doc, PMString("Rules")));
    ASSERT_EQ(CmdUtils::ProcessCommand(cmd), kSuccess);
    const UID layer = cmd->GetItemList()->At(0);
    InterfacePtr<IDocumentLayer> l(doc.db, layer, IID_IDOCUMENTLAYER);
    EXPECT_TRUE(l->IsVisible());
    EXPECT_FALSE(l->IsLocked());
    EXPECT_TRUE(l->IsPrintable());
    EXPECT_TRUE(utils->IsUserLayer(UIDRef(doc.db, layer)));
    EXPECT_FALSE(utils->IsUserLayer(UIDRef(doc.db, page)));

    // A name in use and an empty name fail.
    for (const char* name : {"Rules", ""}) {
        InterfacePtr<ICommand> bad(utils->QueryNewLayerCmd(doc, PMString(name)));
        EXPECT_NE(CmdUtils::ProcessCommand(bad), kSuccess) << name;
        ErrorUtils::PMSetGlobalErrorCode(kSuccess);
    }

    const UID frame = host::CreateGraphicFrame(doc, page, PMRect(0, 0, 10, 10));
    InterfacePtr<IHierarchy> fh(doc.db, frame, IID_IHIERARCHY);
    const UIDRef spreadLayer = utils->GetSpreadLayerOfItem(fh);
    ASSERT_NE(spreadLayer.uid, kInvalidUID);
    EXPECT_TRUE(utils->IsSpreadLayerShown(spreadLayer));

    struct Case {
        ClassID cls;
        bool16 (IDocumentLayer::*get)() const;
    };
    const Case cases[] = {{kShowLayerCmdBoss, &IDocumentLayer::IsVisible},
                          {kLockLayerCmdBoss, &IDocumentLayer::IsLocked},
                          {kPrintLayerCmdBoss, &IDocumentLayer::IsPrintable}};
    InterfacePtr<ILayerList> layers(doc.db, doc.uid, IID_ILAYERLIST);
    // Index 1 is the layer on which the frame above was created, even though "Rules" has been
    // added since; the last check of the test depends on it.
    const UID first = layers->GetNthLayerUID(1);
    InterfacePtr<IDocumentLayer> fl(doc.db, first, IID_IDOCUMENTLAYER);
    for (const Case& c : cases) {
        // Each state is set to the opposite of what it was, so no row depends on the starting
        // value. A visible, unlocked, printable layer ends hidden, locked and not printable.
        const bool16 was = (fl.get()->*c.get)();
        InterfacePtr<ICommand> set(CmdUtils::CreateCommand(c.cls));
        InterfacePtr<IBoolData> data(set, IID_IBOOLDATA);
        data->Set(!was);
        set->SetItemList(UIDList(UIDRef(doc.db, first)));
        ASSERT_EQ(CmdUtils::ProcessCommand(set), kSuccess);
        EXPECT_EQ((fl.get()->*c.get)(), !was);
    }
    EXPECT_FALSE(utils->IsSpreadLayerShown(spreadLayer));   // its layer is hidden now
}

TEST_F(PageEditingTest, SavedDocumentOpensExactlyWithThreadsMastersAndLayers)
{
    // Without a file the handler says it cannot save.
    InterfacePtr<IDocFileHandler> handler(Utils<IDocumentUtils>()->QueryDocFileHandler(doc));
    ASSERT_TRUE(handler);
    EXPECT_FALSE(handler->CanSave(doc));
    EXPECT_FALSE(Utils<IDocumentUtils>()->QueryDocFileHandler(UIDRef(doc.db, page)));

    const UID a = host::CreateTextFrame(doc, page, PMRect(0, 0, 60, 30), u"threaded text over two frames");
    const UID b = host::CreateTextFrame(doc, page, PMRect(100, 0, 160, 30));
    ASSERT_EQ(Link(a, b), kSuccess);
    ASSERT_NE(NewMaster("C-Master", Master(0)), kInvalidUID);
    host::CreateTextFrame(doc, MasterPage(Master(1)), PMRect(5, 5, 50, 50), u"m");
    ASSERT_EQ(Run(Utils<IMasterSpreadUtils>()->QueryOverrideMasterItemsCmd(UIDList(UIDRef(doc.db, page)), Master(1))),
              kSuccess);
    // The 0 asks the show command to hide the layer, so the file also has to carry a layer state
    // that differs from the default.
    InterfacePtr<ICommand> hide(Utils<ILayerUtils>()->QueryShowLayerCmd(
        UIDList(UIDRef(doc.db, InterfacePtr<ILayerList>(doc.db, doc.uid, IID_ILAYERLIST)->GetNthLayerUID(1))), 0));
    ASSERT_EQ(CmdUtils::ProcessCommand(hide), kSuccess);

    InterfacePtr<ICommand> options(CmdUtils::CreateCommand(kSetTextFrameOptionsCmdBoss));
    InterfacePtr<ITextFrameOptions> od(options, IID_ITEXTFRAMEOPTIONS);
    od->SetColumnCount(2);
    od->SetGutter(6);
    od->SetInsets(PMRect(1, 2, 3, 4));
    // Like the link command, this one is given the column inside the frame. The new column count,
    // gutter and insets change where the lines fall, so the lines are read only after it has run.
    options->SetItemList(UIDList(UIDRef(doc.db, InterfacePtr<IHierarchy>(doc.db, a, IID_IHIERARCHY)->GetChildUID(0))));
    ASSERT_EQ(CmdUtils::ProcessCommand(options), kSuccess);
    auto lines = [](const UIDRef& story) {
        std::vector<std::tuple<int32, int32, PMReal, PMReal>> out;
        InterfacePtr<IComposeScanner> s(story, IID_ICOMPOSESCANNER);
        // Without a scanner the loop does not run and the list stays empty. The caller therefore
        // checks that the list is not empty; otherwise two missing compositions would compare as
        // equal.
        for (int32 i = 0; s && i < s->GetLineCount(); ++i) {
            ComposedLine l;
            s->GetLine(i, &l);
            out.emplace_back(l.textStart, l.textSpan, l.x, l.y);
        }
        return out;
    };
    const auto composed = lines(UIDRef(doc.db, host::StoryOfFrame(UIDRef(doc.db, a))));
    ASSERT_FALSE(composed.empty());

    const IDFile file = FileIn("editing.vdpdoc");
    ASSERT_EQ(host::SaveDocumentAs(doc, file), kSuccess);
    EXPECT_TRUE(handler->CanSave(doc));
    // Taken after the save, so that anything saving itself changes in the document is part of what
    // the reopened one is compared with.
    const std::string saved = Serialized(doc);
    ASSERT_EQ(host::CloseDocument(doc), kSuccess);
    UIDRef back;
    ASSERT_EQ(host::OpenDocument(file, &back), kSuccess);
    EXPECT_TRUE(Serialized(back) == saved);
    // The UIDs of the frames are kept in the file, so a and b name the same frames in the reopened
    // database. Only the database pointer differs, and the old one must not be used after the
    // close.
    EXPECT_EQ(host::StoryOfFrame(UIDRef(back.db, a)), host::StoryOfFrame(UIDRef(back.db, b)));
    EXPECT_EQ(lines(UIDRef(back.db, host::StoryOfFrame(UIDRef(back.db, a)))), composed);
    // The fixture's reference now points to the open document instead of the closed one.
    doc = back;
}

TEST_F(PageEditingTest, AbortedSequenceOfEditsLeavesTheDocumentExactly)
{
    const UID a = host::CreateTextFrame(doc, page, PMRect(0, 0, 60, 30), u"one two three four five six");
    const UID b = host::CreateTextFrame(doc, page, PMRect(100, 0, 160, 30), u"seven");
    host::CreateTextFrame(doc, host::PageUID(doc, 1), PMRect(0, 0, 10, 10));
    const UID group = host::GroupItems(doc, {b});
    const std::string before = Serialized(doc);

    // From here to the abort the commands belong to one sequence, and each works on what the one
    // before it left. They cover new items, a removed group, a joined thread and a dropped master,
    // all of which the abort has to take back together.
    ICommandSequence* seq = CmdUtils::BeginCommandSequence();
    Utils<IPageItemUtils> items;
    ASSERT_EQ(Run(items->QueryDuplicateCmd(UIDList(UIDRef(doc.db, a)), UIDRef(), 1, 0, 100)), kSuccess);
    ASSERT_EQ(Run(items->QueryUngroupCmd(UIDList(UIDRef(doc.db, group)))), kSuccess);
    ASSERT_EQ(Link(a, b), kSuccess);
    ASSERT_EQ(Run(Utils<IMasterSpreadUtils>()->QueryApplyMasterCmd(UIDList(UIDRef(doc.db, page)), UIDRef())),
              kSuccess);
    CmdUtils::AbortCommandSequence(seq);
    ErrorUtils::PMSetGlobalErrorCode(kSuccess);
    EXPECT_TRUE(Serialized(doc) == before);
    // Linking had put b into the thread of a. Its own text coming back shows that the frame has
    // its separate story again.
    EXPECT_EQ(host::FrameText(UIDRef(doc.db, b)), u"seven");
}

}  // namespace
