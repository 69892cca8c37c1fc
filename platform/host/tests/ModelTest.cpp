// The document model: the shape of a new document, page items and their
// pages, text runs, the object store's notes, and the dialog and menu
// records of a server.
#include "DocumentTestSupport.h"
#include "platform/sdk/HostObject.h"
#include "platform/sdk/IDialogMgr.h"
#include "platform/sdk/IDocument.h"
#include "platform/sdk/IGraphicFrameData.h"
#include "platform/sdk/IHierarchy.h"
#include "platform/sdk/ILayerList.h"
#include "platform/sdk/IMasterPage.h"
#include "platform/sdk/IMasterSpread.h"
#include "platform/sdk/IMenuManager.h"
#include "platform/sdk/IPageItemTypeUtils.h"
#include "platform/sdk/IPageList.h"
#include "platform/sdk/ISession.h"
#include "platform/sdk/ISpread.h"
#include "platform/sdk/ISpreadLayer.h"
#include "platform/sdk/ITextModel.h"
#include "platform/sdk/Utils.h"
#include "platform/sdk/IApplication.h"

using namespace testdoc;

namespace {

class ModelTest : public DocumentTest {};

TEST_F(ModelTest, NewDocumentHasSpreadsPagesLayersAndAMaster)
{
    UIDRef doc = NewDoc(3);
    EXPECT_EQ(host::DocumentName(doc).GetUTF8String().rfind("Untitled-", 0), 0u);
    EXPECT_FALSE(host::DocumentIsModified(doc));
    ASSERT_EQ(host::Spreads(doc).size(), 3u);
    ASSERT_EQ(host::MasterSpreads(doc).size(), 1u);
    InterfacePtr<IMasterSpread> master(doc.db, host::MasterSpreads(doc)[0], IID_IMASTERSPREAD);
    EXPECT_EQ(master->GetPrefix(), PMString("A"));

    InterfacePtr<IPageList> pages(doc, IID_IPAGELIST);
    ASSERT_EQ(pages->GetPageCount(), 3);
    for (int32 i = 0; i < 3; ++i) {
        const UID p = pages->GetNthPageUID(i);
        EXPECT_EQ(pages->GetPageIndex(p), i);
        PMString name;
        pages->GetPageString(p, &name);
        EXPECT_EQ(name.GetAsNumber(), i + 1);
        InterfacePtr<IMasterPage> mp(doc.db, p, IID_IMASTERPAGE);
        EXPECT_EQ(mp->GetMasterSpreadUID(), host::MasterSpreads(doc)[0]);
        EXPECT_EQ(host::PageBounds(doc, p), PMRect(0, 0, 612, 792));
    }
    // A master page is named by its master's prefix and is not in the list.
    InterfacePtr<ISpread> ms(doc.db, host::MasterSpreads(doc)[0], IID_ISPREAD);
    PMString mname;
    pages->GetPageString(ms->GetNthPageUID(0), &mname);
    EXPECT_EQ(mname, PMString("A"));
    EXPECT_EQ(pages->GetPageIndex(ms->GetNthPageUID(0)), -1);

    InterfacePtr<ILayerList> layers(doc, IID_ILAYERLIST);
    // Index 0 is the pages layer, whose part of a spread holds the pages;
    // user layers start at 1.
    ASSERT_EQ(layers->GetCount(), 2);
    EXPECT_EQ(doc.db->GetClass(layers->GetNthLayerUID(0)), kPagesLayerBoss);
    EXPECT_EQ(layers->FindByName("Layer 1"), layers->GetNthLayerUID(1));
    EXPECT_EQ(layers->FindByName("layer 1"), kInvalidUID);
    InterfacePtr<ISpread> spread(doc.db, host::Spreads(doc)[1], IID_ISPREAD);
    EXPECT_EQ(spread->GetSpreadLayerUID(layers->GetNthLayerUID(0)), spread->GetPagesLayerUID());
    const UID content = spread->GetSpreadLayerUID(layers->GetNthLayerUID(1));
    InterfacePtr<ISpreadLayer> sl(doc.db, content, IID_ISPREADLAYER);
    ASSERT_TRUE(sl);
    EXPECT_FALSE(sl->IsPagesLayer());
    InterfacePtr<IHierarchy> spreadTree(doc.db, host::Spreads(doc)[1], IID_IHIERARCHY);
    EXPECT_EQ(spreadTree->GetChildCount(), 2);   // the pages layer and one content layer

    InterfacePtr<IDocument> d(doc, IID_IDOCUMENT);
    EXPECT_EQ(doc.db->GetClass(d->GetDocWorkSpace().uid), kDocWorkspaceBoss);
}

TEST_F(ModelTest, FramesLieOnPagesOrThePasteboard)
{
    UIDRef doc = NewDoc(1);
    const UID page = host::PageUID(doc, 0);
    const UID text = host::CreateTextFrame(doc, page, PMRect(10, 10, 100, 100), u"abc");
    const UID pic = host::CreateGraphicFrame(doc, page, PMRect(50, 50, 150, 150), "/p.tif");
    const UID off = host::CreateGraphicFrame(doc, page, PMRect(-300, 10, -200, 100));
    EXPECT_EQ(host::ItemsOnPage(doc, page), (std::vector<UID>{text, pic}));
    EXPECT_EQ(host::PageOfItem(UIDRef(doc.db, pic)), page);
    EXPECT_EQ(host::PageOfItem(UIDRef(doc.db, off)), kInvalidUID);
    EXPECT_TRUE(host::IsTextFrame(UIDRef(doc.db, text)));
    EXPECT_FALSE(host::IsGraphicFrame(UIDRef(doc.db, text)));
    EXPECT_TRUE(host::IsGraphicFrame(UIDRef(doc.db, pic)));

    // A frame's content is the frame's first child; it lies on the frame's page.
    InterfacePtr<IGraphicFrameData> f(doc.db, pic, IID_IGRAPHICFRAMEDATA);
    const UID content = f->GetContentUID();
    EXPECT_EQ(doc.db->GetClass(content), kPlacedGraphicItemBoss);
    EXPECT_EQ(host::ItemParent(UIDRef(doc.db, content)), pic);
    EXPECT_EQ(host::PageOfItem(UIDRef(doc.db, content)), page);

    const UID group = host::GroupItems(doc, {pic, off});
    ASSERT_NE(group, kInvalidUID);
    EXPECT_EQ(host::ItemBounds(UIDRef(doc.db, group)), PMRect(-300, 10, 150, 150));
    EXPECT_EQ(host::AllPageItems(doc), (std::vector<UID>{text, group, pic, off}));
    // The group took the place of its topmost member.
    InterfacePtr<IHierarchy> layer(doc.db, host::ItemParent(UIDRef(doc.db, group)), IID_IHIERARCHY);
    EXPECT_EQ(layer->GetChildIndex(group), 1);

    // Deleting a text frame takes its column and story with it.
    const UID story = host::StoryOfFrame(UIDRef(doc.db, text));
    ASSERT_TRUE(doc.db->IsValidUID(story));
    ASSERT_EQ(host::DeleteItem(UIDRef(doc.db, text)), kSuccess);
    EXPECT_FALSE(doc.db->IsValidUID(story));
    EXPECT_EQ(host::ItemsOnPage(doc, page), (std::vector<UID>{group}));
}

// The type tests plug-ins ask of an item answer from what the item holds
// now: a frame whose picture was deleted is no graphic frame any more.
TEST_F(ModelTest, TypeTestsAnswerFromTheItemsContent)
{
    UIDRef doc = NewDoc(1);
    const UID page = host::PageUID(doc, 0);
    const UID text = host::CreateTextFrame(doc, page, PMRect(10, 10, 100, 100), u"abc");
    const UID pic = host::CreateGraphicFrame(doc, page, PMRect(50, 50, 150, 150), "/p.tif");
    const UID empty = host::CreateGraphicFrame(doc, page, PMRect(200, 50, 300, 150));
    const UID content = InterfacePtr<IGraphicFrameData>(doc.db, pic, IID_IGRAPHICFRAMEDATA)->GetContentUID();
    const UID group = host::GroupItems(doc, {text, empty});
    ASSERT_NE(group, kInvalidUID);
    Utils<IPageItemTypeUtils> types;
    ASSERT_TRUE(types);
    struct Case {
        const char* what;
        UID item;
        bool textFrame, graphic, graphicFrame, isGroup;
    } cases[] = {
        {"a text frame", text, true, false, false, false},
        {"a frame with a picture", pic, false, false, true, false},
        {"the placed picture", content, false, true, false, false},
        {"an empty frame", empty, false, false, false, false},
        {"a group", group, false, false, false, true},
        {"no item", UID(9999), false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const UIDRef item(doc.db, c.item);
        EXPECT_EQ(bool(types->IsTextFrame(item)), c.textFrame);
        EXPECT_EQ(bool(types->IsGraphic(item)), c.graphic);
        EXPECT_EQ(bool(types->IsGraphicFrame(item)), c.graphicFrame);
        EXPECT_EQ(bool(types->IsGroup(item)), c.isGroup);
    }
    ASSERT_EQ(host::DeleteItem(UIDRef(doc.db, content)), kSuccess);
    EXPECT_FALSE(types->IsGraphicFrame(UIDRef(doc.db, pic)));
    EXPECT_FALSE(types->IsGraphic(UIDRef(doc.db, content)));
}

TEST_F(ModelTest, TextRunsFollowEdits)
{
    UIDRef doc = NewDoc();
    const UID frame = host::CreateTextFrame(doc, host::PageUID(doc, 0), PMRect(0, 0, 9, 9), u"Hello World");
    InterfacePtr<ITextModel> m(doc.db, host::StoryOfFrame(UIDRef(doc.db, frame)), IID_ITEXTMODEL);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->TotalLength(), 12);
    EXPECT_EQ(m->GetText(6, 100), u"World\u0003");
    const TextAttribute bold{0x1B02, {1}};
    m->ApplyAttribute(6, 5, bold);
    ASSERT_EQ(m->GetRunCount(), 3);   // "Hello " plain, "World" bold, the closing character plain
    EXPECT_EQ(m->GetAttributeAt(5, 0x1B02), nullptr);
    ASSERT_NE(m->GetAttributeAt(6, 0x1B02), nullptr);
    // Text inserted takes the attributes of the character before it.
    m->Insert(11, u"!!");
    EXPECT_NE(m->GetAttributeAt(12, 0x1B02), nullptr);
    m->Insert(0, u">");
    EXPECT_EQ(m->GetAttributeAt(0, 0x1B02), nullptr);
    int32 sum = 0;
    for (int32 i = 0; i < m->GetRunCount(); ++i)
        sum += m->GetRun(i).length;
    EXPECT_EQ(sum, m->TotalLength());
    // The closing character cannot go.
    m->Delete(0, 1000);
    EXPECT_EQ(m->TotalLength(), 1);
    EXPECT_EQ(m->GetRunCount(), 1);
    EXPECT_EQ(m->GetText(0, 1), u"\u0003");
}

TEST_F(ModelTest, DatabaseKeepsStatesAndObjectsItCannotMake)
{
    host::Database db(kDocBoss);
    const UID frame = db.NewUID(kSplineItemBoss);
    ASSERT_NE(frame, kInvalidUID);
    EXPECT_EQ(db.NewUID(0xDEAD), kInvalidUID);   // undefined class
    SetTag(&db, frame, "one");
    const host::ObjectState one = db.CaptureState(frame);
    SetTag(&db, frame, "two");
    db.RestoreState(frame, one);
    EXPECT_EQ(Tag(&db, frame), "one");
    EXPECT_EQ(db.CaptureState(frame), one);

    // A state of a class nobody defines stays bytes and comes back as it was.
    host::ObjectState foreign;
    foreign.exists = true;
    foreign.cls = 0xABC10;
    foreign.data[0xABC00] = host::StoredImpl{0xABC01, {1, 2, 3}};
    db.RestoreState(50, foreign);
    EXPECT_TRUE(db.IsValidUID(50));
    EXPECT_EQ(db.Instantiate(50, IID_IHIERARCHY), nullptr);
    EXPECT_EQ(db.CaptureState(50), foreign);
    db.RestoreState(50, host::ObjectState{});
    EXPECT_FALSE(db.IsValidUID(50));

    // Outside a command nothing is noted, but the change still counts.
    db.SetModified(false);
    SetTag(&db, frame, "three");
    EXPECT_TRUE(db.IsModified());
    EXPECT_FALSE(host::Journal::IsRecording());
}

TEST_F(ModelTest, DialogsAndMenusAreRecorded)
{
    hostsdk::ClearDialogRecords();
    hostsdk::ClearMenuEntries();
    InterfacePtr<IApplication> app(GetExecutionContextSession()->QueryApplication());
    InterfacePtr<IDialogMgr> dialogs(app, IID_IDIALOGMGR);
    InterfacePtr<IMenuManager> menus(app, IID_IMENUMANAGER);
    ASSERT_TRUE(dialogs && menus);

    RsrcSpec spec{0, 0x1B9B00, FourCC("VIEW"), 1200};
    IDialog* dialog = dialogs->CreateNewDialog(spec, 3, 1);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialogs->CreateNewDialog(RsrcSpec{}, 0), nullptr);
    dialog->SetPosition(PMPoint(dialog->GetPosition().x, 200));
    dialog->Open();
    EXPECT_FALSE(dialog->IsOpen());
    EXPECT_EQ(dialog->GetResult(), IDialog::kCancelled);
    const auto records = hostsdk::DialogRecords();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].resourceID, 1200);
    EXPECT_EQ(records[0].plugin, PluginID(0x1B9B00));
    EXPECT_EQ(records[0].resourceType, FourCC("VIEW"));
    EXPECT_EQ(records[0].kind, 3);
    EXPECT_EQ(records[0].openCount, 1);
    EXPECT_EQ(records[0].position, PMPoint(100, 200));

    menus->AddMenuItem(0x1B9D31, "0x1B9B00kVXCVInternalPopupMenuNameKey", 9);
    menus->AddMenuItem(0x1B9D32, "0x1B9B00kVXCVInternalPopupMenuNameKey", 10, 1, 4);
    menus->RemoveMenuItem("0x1B9B00kVXCVInternalPopupMenuNameKey", 0x1B9D31);
    const auto entries = hostsdk::MenuEntries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].menuPath, "0x1B9B00kVXCVInternalPopupMenuNameKey");
    EXPECT_EQ(entries[0].action, ActionID(0x1B9D32));
    EXPECT_EQ(entries[0].position, 10);
    EXPECT_TRUE(entries[0].dynamic);
    EXPECT_EQ(entries[0].flags, 4u);
}

}  // namespace
