// Page-item graphics: the graphic-attribute command over a list of items
// and the SDK's graphic helper over it, non-printing items, moving items to
// a layer, and the command classes plug-ins reach by number; each one
// undoable step, and the styles saved and opened exactly.
#include "DocumentTestSupport.h"
#include "platform/sdk/CmdUtils.h"
#include "platform/sdk/ErrorUtils.h"
#include "platform/sdk/ICommandProcessor.h"
#include "platform/sdk/IDocumentLayer.h"
#include "platform/sdk/IGeometry.h"
#include "platform/sdk/IGraphicStyle.h"
#include "platform/sdk/IHierarchy.h"
#include "platform/sdk/IImportFileCmdData.h"
#include "platform/sdk/ILayerList.h"
#include "platform/sdk/ILayerUtils.h"
#include "platform/sdk/IMasterPage.h"
#include "platform/sdk/IMasterSpreadUtils.h"
#include "platform/sdk/IPageItemUtils.h"
#include "platform/sdk/ISpread.h"
#include "platform/sdk/ISwatches.h"
#include "platform/sdk/IUIDData.h"
#include "platform/sdk/SnpGraphicHelper.h"
#include "platform/sdk/Utils.h"

using namespace testdoc;

namespace {

class GraphicStylesTest : public DocumentTest {
protected:
    void SetUp() override
    {
        DocumentTest::SetUp();
        doc = NewDoc(1);
        page = host::PageUID(doc, 0);
        a = host::CreateGraphicFrame(doc, page, PMRect(0, 0, 50, 50));
        b = host::CreateTextFrame(doc, page, PMRect(60, 0, 110, 50), u"b");
    }
    ErrorCode Run(ICommand* raw)
    {
        InterfacePtr<ICommand> cmd(raw);
        return cmd ? CmdUtils::ProcessCommand(cmd) : kFailure;
    }
    UID Swatch(const char* name)
    {
        EXPECT_EQ(Run(Utils<ISwatchUtils>()->QueryNewProcessCMYKSwatchCmd(doc.db, PMString(name), 0, 1, 1, 0)),
                  kSuccess);
        return Utils<ISwatchUtils>()->FindSwatch(doc.db, PMString(name));
    }
    UIDList List(std::initializer_list<UID> uids)
    {
        UIDList list(doc.db);
        for (UID u : uids)
            list.Append(u);
        return list;
    }
    InterfacePtr<IGraphicStyle> Style(UID uid) { return InterfacePtr<IGraphicStyle>(doc.db, uid, IID_IGRAPHICSTYLE); }

    UIDRef doc;
    UID page = kInvalidUID, a = kInvalidUID, b = kInvalidUID;
};

}  // namespace

TEST_F(GraphicStylesTest, AttributesApplyToEveryItemAsOneUndoableStep)
{
    const UID red = Swatch("Red");
    EXPECT_EQ(Style(a)->GetFillSwatch(), kInvalidUID);
    EXPECT_DOUBLE_EQ(Style(a)->GetFillTint(), 100);

    SnpGraphicHelper helper(List({a, b}));
    helper.SetFillColor(red);
    helper.SetStrokeColor(red);
    helper.SetStrokeWeight(3);
    ASSERT_EQ(helper.ApplyPending(), kSuccess);
    InterfacePtr<ICommand> tint(GraphicAttributeUtils::CreateApplyCmd(List({a, b})));
    InterfacePtr<IGraphicAttrCmdData> data(tint, IID_IGRAPHICATTRCMDDATA);
    data->AddAttribute(GraphicAttributeUtils::FillTint(140));   // clamped
    data->AddAttribute(GraphicAttributeUtils::StrokeTint(25));
    ASSERT_EQ(CmdUtils::ProcessCommand(tint), kSuccess);
    for (UID item : {a, b}) {
        EXPECT_EQ(Style(item)->GetFillSwatch(), red);
        EXPECT_EQ(Style(item)->GetStrokeSwatch(), red);
        EXPECT_DOUBLE_EQ(Style(item)->GetStrokeWeight(), 3);
        EXPECT_DOUBLE_EQ(Style(item)->GetFillTint(), 100);
        EXPECT_DOUBLE_EQ(Style(item)->GetStrokeTint(), 25);
    }
    const std::string styled = Serialized(doc);
    ASSERT_EQ(host::SaveDocumentAs(doc, FileIn("styled.vdoc")), kSuccess);
    ASSERT_EQ(CmdUtils::GetCommandProcessor()->Undo(doc.db), kSuccess);
    EXPECT_DOUBLE_EQ(Style(a)->GetStrokeTint(), 100);
    EXPECT_EQ(Style(a)->GetFillSwatch(), red);

    // A swatch of no document, an empty list or no attributes: nothing changes.
    SnpGraphicHelper bad(List({a}));
    bad.SetFillColor(page);
    EXPECT_NE(bad.ApplyPending(), kSuccess);
    ErrorUtils::PMSetGlobalErrorCode(kSuccess);
    EXPECT_EQ(GraphicAttributeUtils::CreateApplyCmd(UIDList(doc.db)), nullptr);
    EXPECT_NE(Run(GraphicAttributeUtils::CreateApplyCmd(List({a}))), kSuccess);
    ErrorUtils::PMSetGlobalErrorCode(kSuccess);

    UIDRef reopened;
    ASSERT_EQ(host::CloseDocument(doc), kSuccess);
    ASSERT_EQ(host::OpenDocument(FileIn("styled.vdoc"), &reopened), kSuccess);
    doc = reopened;
    EXPECT_EQ(Serialized(doc), styled);
}

TEST_F(GraphicStylesTest, NonPrintingLayersAndParentPagesByNumber)
{
    ASSERT_EQ(Run(Utils<IPageItemUtils>()->QueryNonPrintingCmd(List({a}), 1)), kSuccess);
    EXPECT_TRUE(Style(a)->IsNonPrinting());
    EXPECT_FALSE(Style(b)->IsNonPrinting());
    EXPECT_EQ(Run(Utils<IPageItemUtils>()->QueryPageLayoutCmd(UIDRef(doc.db, page))), kSuccess);
    EXPECT_NE(Run(Utils<IPageItemUtils>()->QueryPageLayoutCmd(UIDRef(doc.db, a))), kSuccess);
    ErrorUtils::PMSetGlobalErrorCode(kSuccess);

    ASSERT_EQ(Run(Utils<ILayerUtils>()->QueryNewLayerCmd(doc, PMString("Back"))), kSuccess);
    InterfacePtr<ILayerList> layers(doc, IID_ILAYERLIST);
    const UID back = layers->FindByName(PMString("Back"));
    {
        InterfacePtr<ICommand> hide(CmdUtils::CreateCommand(kShowHideLayerCmdBoss));
        InterfacePtr<IBoolData> show(hide, IID_IBOOLDATA);
        show->Set(0);
        hide->SetItemList(UIDList(UIDRef(doc.db, back)));
        ASSERT_EQ(CmdUtils::ProcessCommand(hide), kSuccess);
        EXPECT_FALSE(InterfacePtr<IDocumentLayer>(doc.db, back, IID_IDOCUMENTLAYER)->IsVisible());
    }
    {
        InterfacePtr<ICommand> move(CmdUtils::CreateCommand(kMoveToLayerCmdBoss));
        InterfacePtr<IUIDData> target(move, IID_IUIDDATA);
        target->Set(UIDRef(doc.db, back));
        move->SetItemList(List({a}));
        ASSERT_EQ(CmdUtils::ProcessCommand(move), kSuccess);
        InterfacePtr<IHierarchy> h(doc.db, a, IID_IHIERARCHY);
        InterfacePtr<ISpread> spread(doc.db, h->GetSpreadUID(), IID_ISPREAD);
        EXPECT_EQ(h->GetParentUID(), spread->GetSpreadLayerUID(back));
        ASSERT_EQ(CmdUtils::GetCommandProcessor()->Undo(doc.db), kSuccess);
        EXPECT_NE(InterfacePtr<IHierarchy>(doc.db, a, IID_IHIERARCHY)->GetParentUID(), spread->GetSpreadLayerUID(back));
    }
    {
        InterfacePtr<ICommand> del(CmdUtils::CreateCommand(kDeleteItemsCmdBoss));
        del->SetItemList(List({b}));
        ASSERT_EQ(CmdUtils::ProcessCommand(del), kSuccess);
        EXPECT_EQ(host::AllPageItems(doc).size(), 1u);
    }
    // 5133: a parent page; option 0 also takes its size; invalid: none.
    InterfacePtr<ICommand> newMaster(CmdUtils::CreateCommand(kNewMasterSpreadCmdBoss));
    InterfacePtr<INewMasterCmdData> masterData(newMaster, IID_INEWMASTERCMDDATA);
    masterData->Set(doc, PMString("B-Parent"), PMString("B"), 1, kInvalidUID);
    ASSERT_EQ(CmdUtils::ProcessCommand(newMaster), kSuccess);
    const UID master = newMaster->GetItemList()->At(0);
    const UID masterPage = InterfacePtr<ISpread>(doc.db, master, IID_ISPREAD)->GetNthPageUID(0);
    InterfacePtr<IGeometry>(doc.db, masterPage, IID_IGEOMETRY)->SetBounds(PMRect(0, 0, 300, 400));
    const PMRect before = InterfacePtr<IGeometry>(doc.db, page, IID_IGEOMETRY)->GetBounds();
    struct Case {
        UID parent;
        int32 option;
        PMRect bounds;
    } cases[] = {{master, 1, before}, {master, 0, PMRect(0, 0, 300, 400)}, {kInvalidUID, 1, PMRect(0, 0, 300, 400)}};
    for (const Case& c : cases) {
        InterfacePtr<ICommand> apply(CmdUtils::CreateCommand(kApplyParentPageCmdBoss));
        InterfacePtr<IApplyMasterCmdData> data(apply, IID_IAPPLYMASTERCMDDATA);
        data->Set(UIDRef(doc.db, c.parent), c.option);
        apply->SetItemList(UIDList(UIDRef(doc.db, page)));
        ASSERT_EQ(CmdUtils::ProcessCommand(apply), kSuccess);
        EXPECT_EQ(InterfacePtr<IMasterPage>(doc.db, page, IID_IMASTERPAGE)->GetMasterSpreadUID(), c.parent);
        EXPECT_EQ(InterfacePtr<IGeometry>(doc.db, page, IID_IGEOMETRY)->GetBounds(), c.bounds);
    }
}
