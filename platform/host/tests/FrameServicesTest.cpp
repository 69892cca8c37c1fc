// What the merge of one record asks of the host around a frame: the frame's
// kind and content, converting frames to text frames and placing files into
// text frames, anchoring an existing item inline with its anchor settings, a
// text frame's "needs composing", applying no master, and the answers of
// dialogs and file choosers. Each change is checked through undo and, where
// it persists, through save and reopen.
#include <optional>

#include "PlacementTestSupport.h"
#include "platform/host/HostCommands.h"
#include "platform/host/TextModelSupport.h"
#include "platform/sdk/IAnchoredObject.h"
#include "platform/sdk/IApplication.h"
#include "platform/sdk/IComposeScanner.h"
#include "platform/sdk/IDialogMgr.h"
#include "platform/sdk/IDocumentUtils.h"
#include "platform/sdk/IFrameType.h"
#include "platform/sdk/IGraphicFrameData.h"
#include "platform/sdk/IHierarchy.h"
#include "platform/sdk/ILockPosition.h"
#include "platform/sdk/IMasterPage.h"
#include "platform/sdk/IMasterSpreadUtils.h"
#include "platform/sdk/IOpenFileDialog.h"
#include "platform/sdk/ISession.h"
#include "platform/sdk/ITextFrameComposeState.h"
#include "platform/sdk/ITextModel.h"
#include "platform/sdk/ITextModelCmds.h"
#include "platform/sdk/ITextStrands.h"
#include "platform/sdk/Utils.h"
#include "tests/support/HostFixture.h"

using namespace testplace;

namespace {

const std::u16string kAnchor(1, host::text::kOwnedItemChar);

class FrameServices : public PlacementTest {
protected:
    ErrorCode Run(ICommand* raw, UIDList* result = nullptr)
    {
        InterfacePtr<ICommand> cmd(raw);
        if (!cmd)
            return kFailure;
        const ErrorCode err = CmdUtils::ProcessCommand(cmd);
        ErrorUtils::PMResetGlobalErrorCode();
        if (result)
            *result = *cmd->GetItemList();
        return err;
    }
    ICommand* Command(ClassID cls, const std::vector<UID>& items)
    {
        ICommand* cmd = CmdUtils::CreateCommand(cls);
        UIDList list(doc.db);
        for (UID uid : items)
            list.Append(uid);
        if (cmd)
            cmd->SetItemList(list);
        return cmd;
    }
    IDataBase* DB() const { return doc.db; }
    host::Database* Store() const { return static_cast<host::Database*>(doc.db); }
    IFrameType::FrameKind Kind(UID item)
    {
        InterfacePtr<IFrameType> t(doc.db, item, IID_IFRAMETYPE);
        return t ? t->GetFrameKind() : IFrameType::FrameKind(-1);
    }
    bool HoldsGraphic(UID item)
    {
        InterfacePtr<IFrameType> t(doc.db, item, IID_IFRAMETYPE);
        return t && t->HoldsGraphicContent();
    }
    void SaveAndReopen(const char* name)
    {
        const std::string before = Serialized(doc);
        const IDFile file = FileIn(name);
        ASSERT_EQ(host::SaveDocumentAs(doc, file), kSuccess);
        ASSERT_EQ(host::CloseDocument(doc), kSuccess);
        ASSERT_EQ(host::OpenDocument(file, &doc), kSuccess);
        EXPECT_EQ(Serialized(doc), before);
    }
    UID Column(UID textFrame)
    {
        InterfacePtr<IGraphicFrameData> f(doc.db, textFrame, IID_IGRAPHICFRAMEDATA);
        return f ? f->GetTextContentUID() : kInvalidUID;
    }
};

// A PNG of 72 x 36 points.
class FramesWithPictures : public FrameServices {
protected:
    void SetUp() override
    {
        FrameServices::SetUp();
        if (!HaveGhostscript())
            GTEST_SKIP() << "Ghostscript is needed to make the picture";
        ASSERT_TRUE(Render(PagePostScript(72, 36, 18, 9, 36, 18), "png16m", 72, Path("pic.png")));
    }
};

TEST_F(FramesWithPictures, KindsFollowTheContentThroughConversionPlacementAndUndo)
{
    const UID text = host::CreateTextFrame(doc, page, PMRect(100, 300, 300, 400), u"old words");
    const UID picture = NewGraphicFrame(PMRect(350, 100, 450, 200));
    ASSERT_EQ(PlaceInto(picture, Path("pic.png")), kSuccess);
    struct Case {
        UID frame;
        IFrameType::FrameKind kind;
        bool graphic;
    } cases[] = {{frame, IFrameType::kGraphicFrame, false},
                 {picture, IFrameType::kGraphicFrame, true},
                 {text, IFrameType::kTextFrame, false}};
    for (const Case& c : cases) {
        EXPECT_EQ(Kind(c.frame), c.kind) << c.frame;
        EXPECT_EQ(HoldsGraphic(c.frame), c.graphic) << c.frame;
    }
    // Page items that are no frames have no frame kind.
    EXPECT_FALSE(InterfacePtr<IFrameType>(doc.db, Content(picture), IID_IFRAMETYPE));

    // Converting: the placed picture goes, an empty story comes; a text frame
    // stays as it is. One undo step gives both frames back exactly.
    const UID oldGraphic = Content(picture);
    ASSERT_EQ(Run(Command(kConvertToTextFrameCmdBoss, {picture, frame, text})), kSuccess);
    for (UID f : {picture, frame, text})
        EXPECT_EQ(Kind(f), IFrameType::kTextFrame);
    EXPECT_FALSE(HoldsGraphic(picture));
    EXPECT_FALSE(DB()->IsValidUID(oldGraphic));
    EXPECT_EQ(host::FrameText(UIDRef(doc.db, picture)), u"");
    EXPECT_EQ(host::FrameText(UIDRef(doc.db, text)), u"old words");
    EXPECT_EQ(host::ItemBounds(UIDRef(doc.db, Column(picture))), host::ItemBounds(UIDRef(doc.db, picture)));
    ASSERT_EQ(host::SetFrameText(UIDRef(doc.db, picture), u"now text"), kSuccess);
    SaveAndReopen("converted.vdoc");
    EXPECT_EQ(Kind(picture), IFrameType::kTextFrame);
    EXPECT_EQ(host::FrameText(UIDRef(doc.db, picture)), u"now text");

    // A text frame refuses a placed file and keeps its text and kind.
    const std::string converted = Serialized(doc);
    EXPECT_NE(PlaceInto(text, Path("pic.png")), kSuccess);
    ErrorUtils::PMResetGlobalErrorCode();
    EXPECT_EQ(Kind(text), IFrameType::kTextFrame);
    EXPECT_EQ(host::FrameText(UIDRef(doc.db, text)), u"old words");
    // A graphic frame anchored in text takes a file as one on a spread does.
    const UIDRef storyRef(doc.db, host::StoryOfFrame(UIDRef(doc.db, text)));
    InterfacePtr<ITextModelCmds> storyCmds(storyRef, IID_ITEXTMODELCMDS);
    InterfacePtr<ICommand> anchor(storyCmds->InsertCmd(0, WideString(kAnchor)));
    ASSERT_EQ(CmdUtils::ProcessCommand(anchor), kSuccess);
    const UID inlineFrame = NewGraphicFrame(PMRect(0, 0, 40, 20));
    InterfacePtr<ICommand> place(Utils<IAnchoredObjectUtils>()->QueryPlaceInlineCmd(storyRef, 0, inlineFrame));
    ASSERT_EQ(CmdUtils::ProcessCommand(place), kSuccess);
    ASSERT_EQ(PlaceInto(inlineFrame, Path("pic.png")), kSuccess);
    EXPECT_TRUE(HoldsGraphic(inlineFrame));
    EXPECT_NE(Serialized(doc), converted);

    // A locked frame, or an item that is no frame, fails the whole command.
    const UID locked = NewGraphicFrame(PMRect(10, 10, 50, 50));
    InterfacePtr<ICommand> lock(Command(kSetLockPositionCmdBoss, {locked}));
    InterfacePtr<IBoolData>(lock, IID_IBOOLDATA)->Set(1);
    ASSERT_EQ(CmdUtils::ProcessCommand(lock), kSuccess);
    const std::string before = Serialized(doc);
    EXPECT_NE(Run(Command(kConvertToTextFrameCmdBoss, {frame, locked})), kSuccess);
    EXPECT_NE(Run(Command(kConvertToTextFrameCmdBoss, {page})), kSuccess);
    EXPECT_EQ(Serialized(doc), before);
}

TEST_F(FrameServices, ConversionIsOneUndoStep)
{
    const std::string before = Serialized(doc);
    ASSERT_EQ(Run(Command(kConvertToTextFrameCmdBoss, {frame})), kSuccess);
    const std::string after = Serialized(doc);
    EXPECT_EQ(Kind(frame), IFrameType::kTextFrame);
    ASSERT_TRUE(Store()->Undo());
    EXPECT_EQ(Serialized(doc), before);
    EXPECT_EQ(Kind(frame), IFrameType::kGraphicFrame);
    ASSERT_TRUE(Store()->Redo());
    EXPECT_EQ(Serialized(doc), after);
}

// A text frame with "ab" U+FFFC "cd", the character inserted through the
// story's own commands, and a graphic frame on the page to anchor there.
class Anchoring : public FrameServices {
protected:
    void SetUp() override
    {
        FrameServices::SetUp();
        anchorUtils.emplace();
        ASSERT_TRUE(Anchors());
        text = host::CreateTextFrame(doc, page, PMRect(100, 300, 400, 400), u"abcd");
        story = UIDRef(doc.db, host::StoryOfFrame(UIDRef(doc.db, text)));
        ASSERT_EQ(Run(InterfacePtr<ITextModelCmds>(story, IID_ITEXTMODELCMDS)->InsertCmd(2, WideString(kAnchor))),
                  kSuccess);
    }
    ICommand* PlaceInline(int32 index, UID item) { return Anchors()->QueryPlaceInlineCmd(story, index, item); }
    AnchoredObjectSettings SettingsOf(UID item)
    {
        AnchoredObjectSettings s;
        EXPECT_TRUE(Anchors()->GetSettings(UIDRef(doc.db, item), &s));
        return s;
    }
    bool HolderIsAnchored(UID item)
    {
        InterfacePtr<IOwnedItemHolder> h(Anchors()->GetHolder(UIDRef(doc.db, item)), IID_IOWNEDITEMHOLDER);
        return h && h->IsAnchored();
    }

    // Made once the host runs (the fixture is made before it starts).
    std::optional<Utils<IAnchoredObjectUtils>> anchorUtils;
    IAnchoredObjectUtils* Anchors() const { return anchorUtils->get(); }
    UID text = kInvalidUID;
    UIDRef story;
};

TEST_F(Anchoring, PlacesAnItemInlineWithSettingsThatSaveReopenAndUndo)
{
    UIDList made;
    ASSERT_EQ(Run(PlaceInline(2, frame), &made), kSuccess);
    ASSERT_EQ(made.Length(), 2);
    const UID holder = made.At(0);
    EXPECT_EQ(made.At(1), frame);
    EXPECT_EQ(DB()->GetClass(holder), kInlineBoss);
    EXPECT_EQ(host::ItemParent(UIDRef(doc.db, frame)), holder);
    const std::vector<UID> onPage = host::ItemsOnPage(doc, page);
    EXPECT_EQ(std::count(onPage.begin(), onPage.end(), frame), 0);
    InterfacePtr<ITextModel> m(story, IID_ITEXTMODEL);
    ASSERT_EQ(m->GetOwnedItemCount(), 1);
    EXPECT_EQ(m->GetNthOwnedItem(0).index, 2);
    EXPECT_EQ(m->GetNthOwnedItem(0).holder, holder);
    m.reset();
    UIDRef holding;
    int32 index = -1;
    ASSERT_TRUE(Anchors()->GetAnchor(UIDRef(doc.db, frame), &holding, &index));
    EXPECT_EQ(holding, UIDRef(doc.db, text));
    EXPECT_EQ(index, 2);
    EXPECT_FALSE(Anchors()->GetAnchor(UIDRef(doc.db, text), &holding, &index));
    EXPECT_EQ(index, -1);
    // A new anchor is inline, with the default settings.
    EXPECT_EQ(SettingsOf(frame), AnchoredObjectSettings{});
    EXPECT_FALSE(HolderIsAnchored(frame));

    AnchoredObjectSettings s;
    s.position = AnchoredObjectSettings::kAboveLine;
    s.alignment = AnchoredObjectSettings::kAlignRight;
    s.anchorPoint = 4;
    s.xOffset = 3.5;
    s.yOffset = -2.25;
    s.spaceBefore = 6;
    s.spaceAfter = 1;
    s.lockPosition = 1;
    ASSERT_EQ(Run(Anchors()->QuerySetSettingsCmd(UIDList(UIDRef(doc.db, frame)), s)), kSuccess);
    EXPECT_EQ(SettingsOf(frame), s);
    EXPECT_TRUE(HolderIsAnchored(frame));
    SaveAndReopen("anchored.vdoc");
    EXPECT_EQ(SettingsOf(frame), s);
    EXPECT_TRUE(HolderIsAnchored(frame));

    // Back to inline through the holder: the anchored position is kept for
    // later, the item takes its room in the line again.
    AnchoredObjectSettings inlineAgain = s;
    inlineAgain.position = AnchoredObjectSettings::kInline;
    ASSERT_EQ(Run(Anchors()->QuerySetSettingsCmd(UIDList(UIDRef(doc.db, holder)), inlineAgain)), kSuccess);
    EXPECT_EQ(SettingsOf(frame), inlineAgain);
    EXPECT_FALSE(HolderIsAnchored(frame));
    ASSERT_TRUE(Store()->Undo());
    EXPECT_EQ(SettingsOf(frame), s);

    // Undo takes the settings and then the anchor back; the frame is on its page again.
    ASSERT_EQ(host::CloseDocument(doc), kSuccess);
    ASSERT_EQ(host::OpenDocument(FileIn("anchored.vdoc"), &doc), kSuccess);
    story.db = doc.db;
    ASSERT_EQ(Run(Anchors()->QuerySetSettingsCmd(UIDList(UIDRef(doc.db, frame)), AnchoredObjectSettings{})), kSuccess);
    EXPECT_EQ(SettingsOf(frame), AnchoredObjectSettings{});
    ASSERT_TRUE(Store()->Undo());
    EXPECT_EQ(SettingsOf(frame), s);
}

TEST_F(Anchoring, PlaceInlineIsOneUndoStepAndRefusesWhatCannotBeAnchored)
{
    const std::string before = Serialized(doc);
    const UID other = NewGraphicFrame(PMRect(10, 10, 40, 40));
    const std::string withOther = Serialized(doc);
    struct Case {
        const char* what;
        int32 index;
        UID item;
    } refused[] = {
        {"not an anchor character", 1, other},
        {"the closing character", 5, other},
        {"the story's own frame", 2, text},
        {"a page", 2, page},
        {"a frame's column", 2, Column(text)},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.what);
        EXPECT_NE(Run(PlaceInline(c.index, c.item)), kSuccess);
        EXPECT_EQ(Serialized(doc), withOther);
    }
    ASSERT_EQ(Run(PlaceInline(2, frame)), kSuccess);
    // The character holds an item now; an item anchored already stays where it is.
    EXPECT_NE(Run(PlaceInline(2, other)), kSuccess);
    ASSERT_EQ(Run(InterfacePtr<ITextModelCmds>(story, IID_ITEXTMODELCMDS)->InsertCmd(0, WideString(kAnchor))),
              kSuccess);
    EXPECT_NE(Run(PlaceInline(0, frame)), kSuccess);
    ASSERT_TRUE(Store()->Undo());   // the second character
    ASSERT_TRUE(Store()->Undo());   // the anchor
    EXPECT_EQ(Serialized(doc), withOther);
    ASSERT_TRUE(Store()->Undo());   // the other frame
    EXPECT_EQ(Serialized(doc), before);
}

TEST_F(Anchoring, DeletingAnAnchoredItemTakesItsCharacter)
{
    ASSERT_EQ(Run(PlaceInline(2, frame)), kSuccess);
    const UID holder = Anchors()->GetHolder(UIDRef(doc.db, frame)).uid;
    const std::string placed = Serialized(doc);
    ASSERT_EQ(host::cmds::DeleteItems(UIDList(UIDRef(doc.db, frame))), kSuccess);
    EXPECT_FALSE(DB()->IsValidUID(frame));
    EXPECT_FALSE(DB()->IsValidUID(holder));
    EXPECT_EQ(host::StoryText(story), u"abcd");
    InterfacePtr<ITextModel> m(story, IID_ITEXTMODEL);
    EXPECT_EQ(m->GetOwnedItemCount(), 0);
    m.reset();
    ASSERT_TRUE(Store()->Undo());
    EXPECT_EQ(Serialized(doc), placed);
    // The holder itself is no page item of its own.
    EXPECT_NE(host::cmds::DeleteItems(UIDList(UIDRef(doc.db, holder))), kSuccess);
    ErrorUtils::PMResetGlobalErrorCode();
    EXPECT_EQ(Serialized(doc), placed);
}

TEST_F(FrameServices, TextFrameNeedsComposingAfterItsTextChanges)
{
    const UID text = host::CreateTextFrame(doc, page, PMRect(100, 300, 300, 400), u"some words");
    const UIDRef storyRef(doc.db, host::StoryOfFrame(UIDRef(doc.db, text)));
    auto needs = [&] {
        InterfacePtr<ITextFrameComposeState> s(doc.db, Column(text), IID_ITEXTFRAMECOMPOSESTATE);
        EXPECT_TRUE(s);
        return s && s->NeedsComposing();
    };
    auto recompose = [&] {
        InterfacePtr<IDocumentRecompose> r(doc, IID_IDOCUMENTRECOMPOSE);
        ASSERT_TRUE(r);
        ASSERT_EQ(r->Recompose(), kSuccess);
    };
    recompose();
    EXPECT_FALSE(needs());
    // Asking composes nothing: it stays so until something composes.
    ASSERT_EQ(host::ReplaceStoryText(storyRef, 0, 4, u"other"), kSuccess);
    EXPECT_TRUE(needs());
    EXPECT_TRUE(needs());
    recompose();
    EXPECT_FALSE(needs());
    // Undo changes the text back, which the last composition does not show.
    ASSERT_TRUE(Store()->Undo());
    EXPECT_TRUE(needs());
    // Reading the composition composes it.
    InterfacePtr<IComposeScanner> scanner(storyRef, IID_ICOMPOSESCANNER);
    ASSERT_TRUE(scanner);
    scanner->GetLineCount();
    EXPECT_FALSE(needs());
    // The frame's size is an input of composition too.
    ASSERT_EQ(host::cmds::SetBounds(UIDList(UIDRef(doc.db, Column(text))), PMRect(100, 300, 200, 400)), kSuccess);
    EXPECT_TRUE(needs());
    // A column of no story needs nothing.
    InterfacePtr<ITextFrameComposeState> none(
        static_cast<ITextFrameComposeState*>(CreateObject(kMultiColumnItemBoss, IID_ITEXTFRAMECOMPOSESTATE)));
    ASSERT_TRUE(none);
    EXPECT_FALSE(none->NeedsComposing());
}

TEST_F(FrameServices, ApplyingNoMasterDetachesThePagesSavesAndUndoes)
{
    doc = NewDoc(3);
    std::vector<UID> pages = {host::PageUID(doc, 0), host::PageUID(doc, 2)};
    Utils<IMasterSpreadUtils> masters;
    UIDList masterList(doc.db);
    masters->GetMasterSpreadOrder(doc.db, &masterList);
    ASSERT_GE(masterList.Length(), 1);
    EXPECT_EQ(masters->CountPagesUsing(masterList), 3);
    UIDList list(doc.db);
    for (UID p : pages)
        list.Append(p);
    ASSERT_EQ(Run(masters->QueryApplyMasterCmd(list, UIDRef())), kSuccess);
    for (UID p : pages) {
        InterfacePtr<IMasterPage> mp(doc.db, p, IID_IMASTERPAGE);
        EXPECT_EQ(mp->GetMasterSpreadUID(), kInvalidUID);
    }
    EXPECT_EQ(masters->CountPagesUsing(masterList), 1);
    SaveAndReopen("nomaster.vdoc");
    masters->GetMasterSpreadOrder(doc.db, &masterList);
    EXPECT_EQ(masters->CountPagesUsing(masterList), 1);
    // The last page based on the master drops it too; undo gives it back.
    const std::string detached = Serialized(doc);
    ASSERT_EQ(Run(masters->QueryApplyMasterCmd(UIDList(UIDRef(doc.db, host::PageUID(doc, 1))), UIDRef())), kSuccess);
    EXPECT_EQ(masters->CountPagesUsing(masterList), 0);
    ASSERT_TRUE(Store()->Undo());
    EXPECT_EQ(Serialized(doc), detached);
}

class DialogAnswers : public FrameServices {
protected:
    IDialog* Dialog(PluginID plugin, int32 resource)
    {
        InterfacePtr<IApplication> app(GetExecutionContextSession()->QueryApplication());
        InterfacePtr<IDialogMgr> dialogs(app, IID_IDIALOGMGR);
        return dialogs ? dialogs->CreateNewDialog(RsrcSpec{0, plugin, FourCC("VIEW"), resource}, 3) : nullptr;
    }
    // What an opened dialog answered: result and button.
    std::pair<IDialog::Result, int32> Open(PluginID plugin, int32 resource)
    {
        IDialog* d = Dialog(plugin, resource);
        if (!d)
            return {IDialog::kNotAnswered, -1};
        d->Open();
        EXPECT_FALSE(d->IsOpen());
        return {d->GetResult(), d->GetChosenButton()};
    }
    std::pair<bool, std::string> Choose()
    {
        InterfacePtr<IOpenFileDialog> chooser(
            static_cast<IOpenFileDialog*>(CreateObject(kOpenFileDialogBoss, IID_IOPENFILEDIALOG)));
        EXPECT_TRUE(chooser);
        IDFile chosen("/stale");
        const bool ok = chooser && chooser->DoDialog(&chosen, PMString("Choose"));
        return {ok, chosen.GetPath()};
    }
};

TEST_F(DialogAnswers, ServerAnswersCancelledUnlessATestConfiguredTheButtonAndFile)
{
    using R = std::pair<IDialog::Result, int32>;
    const PluginID engine(0x1B9B00), other(0x129A00);
    EXPECT_EQ(Open(engine, 306), R(IDialog::kCancelled, 0));
    EXPECT_EQ(Choose(), std::make_pair(false, std::string()));

    hostsdk::SetDialogAnswer(engine, 306, 4);
    hostsdk::SetChooserFile(IDFile(Path("chosen.png")));
    EXPECT_EQ(Open(engine, 306), R(IDialog::kOK, 4));
    EXPECT_EQ(Open(engine, 306), R(IDialog::kOK, 4));
    // Other resources, and the same resource of another plug-in, still cancel.
    EXPECT_EQ(Open(engine, 307), R(IDialog::kCancelled, 0));
    EXPECT_EQ(Open(other, 306), R(IDialog::kCancelled, 0));
    EXPECT_EQ(Choose(), std::make_pair(true, Path("chosen.png")));
    EXPECT_EQ(hostsdk::ChooserUseCount(), 2);

    // Forgetting an answer, or starting a new host, cancels again.
    hostsdk::SetDialogAnswer(engine, 306, 0);
    EXPECT_EQ(Open(engine, 306), R(IDialog::kCancelled, 0));
    hostsdk::SetDialogAnswer(engine, 306, 2);
    ASSERT_EQ(host::CloseDocument(doc), kSuccess);
    fHost.Stop();
    ASSERT_TRUE(test_support::StartHost(fHost, fDir / "base2", {}, {}));
    EXPECT_EQ(Open(engine, 306), R(IDialog::kCancelled, 0));
    EXPECT_EQ(Choose(), std::make_pair(false, std::string()));
    EXPECT_EQ(hostsdk::ChooserUseCount(), 1);
}

}  // namespace
