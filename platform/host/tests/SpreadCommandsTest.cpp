// The spread commands of the optimiser's master pass: new pages at a
// position from their data, a spread's items onto a master spread at their
// pages' places, deleting a spread; and the ungroup preference's command.
#include "DocumentTestSupport.h"
#include "platform/host/Database.h"
#include "platform/sdk/CmdUtils.h"
#include "platform/sdk/IHierarchy.h"
#include "platform/sdk/IImportFileCmdData.h"
#include "platform/sdk/IMasterPage.h"
#include "platform/sdk/IMasterSpreadList.h"
#include "platform/sdk/IMasterSpreadUtils.h"
#include "platform/sdk/ISession.h"
#include "platform/sdk/ISpread.h"
#include "platform/sdk/ISpreadCmdData.h"
#include "platform/sdk/ISpreadList.h"
#include "platform/sdk/ITextAttributes.h"
#include "platform/sdk/IWorkspace.h"

using namespace testdoc;

namespace {

class SpreadCommandsTest : public DocumentTest {
protected:
    void SetUp() override
    {
        DocumentTest::SetUp();
        doc = NewDoc(1);
    }
    ErrorCode NewPages(int32 position, int32 count, int32 master, UIDList* pages = nullptr)
    {
        InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kNewPageCmdBoss));
        InterfacePtr<INewPageCmdData> data(cmd, IID_INEWPAGECMDDATA);
        InterfacePtr<IIntData> basedOn(cmd, IID_INEWPAGEMASTERDATA);
        if (!data || !basedOn)
            return kFailure;
        data->Set(doc, position, count, PMRect(0, 0, 300, 400));
        basedOn->Set(master);
        const ErrorCode err = CmdUtils::ProcessCommand(cmd);
        if (pages && err == kSuccess)
            *pages = *cmd->GetItemList();
        return err;
    }
    UID MasterSpread()
    {
        InterfacePtr<IMasterSpreadList> l(doc, IID_IMASTERSPREADLIST);
        return l->GetNthMasterSpreadUID(0);
    }
    UIDRef doc;
};

TEST_F(SpreadCommandsTest, NewPagesGoWhereTheirDataSays)
{
    struct Case {
        const char* what;
        int32 position, count, master;
        ErrorCode err;
        int32 spreadIndex;   // of the new spread
        bool basedOnMaster;
    } cases[] = {
        {"two at the end, no master", -1, 2, -1, kSuccess, 1, false},
        {"one in front, the first master", 0, 1, 0, kSuccess, 0, true},
        {"no pages", -1, 0, -1, kFailure, -1, false},
        {"past the end", 9, 1, -1, kFailure, -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        doc = NewDoc(1);
        UIDList pages(doc.db);
        ASSERT_EQ(NewPages(c.position, c.count, c.master, &pages), c.err);
        InterfacePtr<ISpreadList> spreads(doc, IID_ISPREADLIST);
        if (c.err != kSuccess) {
            EXPECT_EQ(spreads->GetSpreadCount(), 1);
            continue;
        }
        ASSERT_EQ(pages.Length(), c.count);
        InterfacePtr<ISpread> spread(doc.db, spreads->GetNthSpreadUID(c.spreadIndex), IID_ISPREAD);
        ASSERT_EQ(spread->GetNumPages(), c.count);
        EXPECT_EQ(spread->GetNthPageUID(0), pages[0]);
        EXPECT_EQ(host::PageCount(doc), 1 + c.count);
        EXPECT_EQ(host::PageBounds(doc, pages[0]).Width(), 300);
        InterfacePtr<IMasterPage> mp(doc.db, pages[0], IID_IMASTERPAGE);
        EXPECT_EQ(mp->GetMasterSpreadUID(), c.basedOnMaster ? MasterSpread() : kInvalidUID);
    }
}

// Items of a two-page spread land on the master page of their page's
// position, where they stood on their page, as items of the master; then
// the spread goes with its pages, and the last spread cannot.
TEST_F(SpreadCommandsTest, ItemsMoveOntoTheMasterAndTheSpreadIsDeleted)
{
    InterfacePtr<ICommand> master(CmdUtils::CreateCommand(kNewMasterSpreadCmdBoss));
    InterfacePtr<INewMasterCmdData> md(master, IID_INEWMASTERCMDDATA);
    md->Set(doc, PMString("B-Two"), PMString("B"), 2);
    ASSERT_EQ(CmdUtils::ProcessCommand(master), kSuccess);
    const UID twoUp = master->GetItemList()->At(0);
    InterfacePtr<ISpread> ms(doc.db, twoUp, IID_ISPREAD);
    UIDList pages(doc.db);
    ASSERT_EQ(NewPages(-1, 2, -1, &pages), kSuccess);
    const PMRect second = host::PageBounds(doc, pages[1]);
    const UID item = host::CreateTextFrame(doc, pages[1], PMRect(second.left + 10, second.top + 20, second.left + 110,
                                                                 second.top + 60),
                                           u"Moved");
    InterfacePtr<IMasterItem> mark(doc.db, item, IID_IMASTERITEM);
    mark->SetMasterItemUID(item);   // as an override would mark it
    InterfacePtr<IHierarchy> h(doc.db, pages[0], IID_IHIERARCHY);
    const UIDRef spread(doc.db, h->GetSpreadUID());

    InterfacePtr<ICommand> move(CmdUtils::CreateCommand(kMoveItemsToMasterCmdBoss));
    InterfacePtr<ISpreadPairCmdData> pair(move, IID_ISPREADPAIRCMDDATA);
    pair->Set(spread, UIDRef(doc.db, twoUp));
    ASSERT_EQ(CmdUtils::ProcessCommand(move), kSuccess);
    ASSERT_EQ(move->GetItemList()->Length(), 1);
    const UIDRef moved(doc.db, move->GetItemList()->At(0));
    const std::vector<UID> onMaster = host::ItemsOnPage(doc, ms->GetNthPageUID(1));
    ASSERT_EQ(onMaster.size(), 1u);
    EXPECT_EQ(onMaster[0], moved.uid);
    EXPECT_EQ(host::FrameText(moved), u"Moved");
    const PMRect mp = host::PageBounds(doc, ms->GetNthPageUID(1)), b = host::ItemBounds(moved);
    EXPECT_NEAR(b.left - mp.left, 10, 1e-6);
    EXPECT_NEAR(b.top - mp.top, 20, 1e-6);
    InterfacePtr<IMasterItem> after(moved, IID_IMASTERITEM);
    EXPECT_EQ(after->GetMasterItemUID(), kInvalidUID);
    EXPECT_TRUE(host::ItemsOnPage(doc, pages[1]).empty());

    auto drop = [&](const UIDRef& s) {
        InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kDeleteSpreadCmdBoss));
        InterfacePtr<IBoolData> data(cmd, IID_IBOOLDATA);
        data->Set(1);
        cmd->SetItemList(UIDList(s));
        return CmdUtils::ProcessCommand(cmd);
    };
    ASSERT_EQ(drop(spread), kSuccess);
    EXPECT_EQ(host::PageCount(doc), 1);
    EXPECT_FALSE(doc.db->IsValidUID(pages[0]));
    InterfacePtr<ISpreadList> spreads(doc, IID_ISPREADLIST);
    EXPECT_NE(drop(UIDRef(doc.db, spreads->GetNthSpreadUID(0))), kSuccess) << "a document keeps a spread";
    EXPECT_EQ(host::PageCount(doc), 1);
}

TEST_F(SpreadCommandsTest, TheUngroupPreferenceIsSetByItsCommand)
{
    InterfacePtr<IWorkspace> ws(GetExecutionContextSession()->QueryWorkspace());
    InterfacePtr<IIntData> prefs(ws, IID_IUNGROUPPREFS);
    ASSERT_TRUE(prefs);
    for (int32 v : {1, 0}) {
        InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kSetUngroupPrefsCmdBoss));
        InterfacePtr<IIntData> data(cmd, IID_IUNGROUPPREFSCMDDATA);
        ASSERT_TRUE(data);
        data->Set(v);
        ASSERT_EQ(CmdUtils::ProcessCommand(cmd), kSuccess);
        EXPECT_EQ(prefs->GetInt(), v);
    }
}

}  // namespace
