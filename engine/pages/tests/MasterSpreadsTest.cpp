// Master spreads and layers: named layers are created once, a master based
// on a linked master counts as linked when it comes after it, look-ups of
// other UIDs answer 0, and a master is in use while pages are based on it.
#include "engine/pages/MasterSpreads.h"

#include "tests/support/DocumentOpsFixture.h"
#include "engine/tags/KeyedBlob.h"
#include "platform/mac/MacMemory.h"
#include "platform/sdk/CmdUtils.h"
#include "platform/sdk/IDataBase.h"
#include "platform/sdk/IMasterSpreadUtils.h"
#include "platform/sdk/ISpread.h"

namespace {

using namespace docops_test;

// Tests set up masters with NewMaster, put frames on them and mark some as variable;
// CollectLinkedMasterSpreads then fills a list that the look-ups read until it is cleared. With no
// item rules in the stub, the variable mark is what makes an item count as linked here.
class MasterSpreads : public DocumentOps {
protected:
    void SetUp() override
    {
        DocumentOps::SetUp();
        SetRules(2001, "");   // no item has a rule
    }
    // The collected list outlives the fixture and holds UIDs of this test's document, so it is
    // emptied before that document is taken down.
    void TearDown() override
    {
        ClearLinkedMasterSpreads();
        DocumentOps::TearDown();
    }

    // Runs the host's command and takes the new spread from the command's item list. Failure at
    // any step answers kInvalidUID, which the tests check; kInvalidUID as basedOn makes a master
    // without a parent.
    UID NewMaster(const char* name, const char* prefix, UID basedOn)
    {
        InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kNewMasterSpreadCmdBoss));
        InterfacePtr<INewMasterCmdData> data(cmd, IID_INEWMASTERCMDDATA);
        if (!cmd || !data)
            return kInvalidUID;
        data->Set(doc, PMString(name), PMString(prefix), 1, basedOn);
        if (CmdUtils::ProcessCommand(cmd) != kSuccess || cmd->GetItemList()->IsEmpty())
            return kInvalidUID;
        return cmd->GetItemList()->At(0);
    }

    UID FrameOnMaster(UID master)
    {
        InterfacePtr<ISpread> spread(db, master, IID_ISPREAD);
        return spread ? host::CreateTextFrame(doc, spread->GetNthPageUID(0), PMRect(36, 36, 200, 100), u"x")
                      : kInvalidUID;
    }

    // Stores a one-byte blob with the value 1 on the item.
    void MarkVariable(UID item)
    {
        Ptr data = NewPtr(1);
        data[0] = 1;
        ASSERT_EQ(SetBlobItem(db, item, kBlobStorePageItem, kBlobVariableContent, data, 1, 0), 1);
    }
};

// Creating answers 1 for a name that exists, for an empty name and for a null document. The
// look-up is case-sensitive, so "merge layer" is not found.
TEST_F(MasterSpreads, NamedLayersAreCreatedOnce)
{
    UIDRef layer(db, UID(77));
    EXPECT_EQ(CreateNamedLayer(document, PMString("Merge Layer"), &layer), kSuccess);
    EXPECT_NE(layer.uid, kInvalidUID);
    EXPECT_TRUE(LayerExists(document, PMString("Merge Layer")));
    EXPECT_FALSE(LayerExists(document, PMString("merge layer")));

    // UID 77 is a marker: it must be replaced by kInvalidUID when creation is refused, so that a
    // caller does not go on with a stale layer.
    UIDRef again(db, UID(77));
    EXPECT_EQ(CreateNamedLayer(document, PMString("Merge Layer"), &again), 1);
    EXPECT_EQ(again.uid, kInvalidUID);
    UIDRef empty(db, UID(77));
    EXPECT_EQ(CreateNamedLayer(document, PMString(""), &empty), 1);
    EXPECT_EQ(empty.uid, kInvalidUID);
    EXPECT_EQ(CreateNamedLayer(nullptr, PMString("Other"), nullptr), 1);
}

// A is linked through its own marked frame, B has no items and is linked through A, and C has a
// frame without a mark and so stays at 0.
TEST_F(MasterSpreads, MasterBasedOnALinkedMasterIsLinked)
{
    const UID a = host::MasterSpreads(doc).front();
    MarkVariable(FrameOnMaster(a));
    const UID b = NewMaster("B-Master", "B", a);
    const UID c = NewMaster("C-Master", "C", kInvalidUID);
    ASSERT_NE(b, kInvalidUID);
    ASSERT_NE(c, kInvalidUID);
    FrameOnMaster(c);   // an item without links

    EXPECT_EQ(CollectLinkedMasterSpreads(document), 0);
    // The list takes in unlinked masters too: A, B and C make 3, and the flag tells them apart.
    ASSERT_EQ(GetLinkedMasterSpreadCount(), 3);
    EXPECT_EQ(GetLinkedMasterSpread(0)->masterUID, a);
    EXPECT_EQ(GetLinkedMasterSpread(1)->name, PMString("B-Master"));
    EXPECT_EQ(GetMasterSpreadLinkFlag(&a), 1);
    EXPECT_EQ(GetMasterSpreadLinkFlag(&b), 1);
    EXPECT_EQ(GetMasterSpreadLinkFlag(&c), 0);
    const UID page = Page(0);
    EXPECT_EQ(GetMasterSpreadLinkFlag(&page), 0);
    EXPECT_EQ(GetMasterSpreadLinkFlag(nullptr), 0);

    ClearLinkedMasterSpreads();
    EXPECT_EQ(GetLinkedMasterSpreadCount(), 0);
    EXPECT_EQ(GetMasterSpreadLinkFlag(&a), 0);
}

// The document's pages start out on its first master, while nothing is based on the one just
// created.
TEST_F(MasterSpreads, InUseWhilePagesAreBasedOnIt)
{
    const UID a = host::MasterSpreads(doc).front();
    const UID c = NewMaster("C-Master", "C", kInvalidUID);
    EXPECT_TRUE(IsMasterSpreadInUse(document, a));
    EXPECT_FALSE(IsMasterSpreadInUse(document, c));
    EXPECT_FALSE(IsMasterSpreadInUse(nullptr, a));
}

// The stub answers request 909 with the copy-fitted frames as comma-separated UIDs. A frame counts
// when it is in that list and also has a link: the first is both, the second only fitted, the
// third only linked, which makes 1.
TEST_F(MasterSpreads, CountsCopyFittedFramesWithLinks)
{
    const UID fittedLinked = TextFrame(0, PMRect(36, 36, 200, 100), u"a");
    const UID fittedPlain = TextFrame(1, PMRect(36, 36, 200, 100), u"b");
    const UID linkedOnly = TextFrame(2, PMRect(36, 36, 200, 100), u"c");
    MarkVariable(fittedLinked);
    MarkVariable(linkedOnly);
    const std::string fitted = std::to_string(fittedLinked) + "," + std::to_string(fittedPlain);
    setAnswer(kTextrimModuleCode, 909, {0, 0, fitted.c_str()});
    EXPECT_EQ(CountLinkedTextrimFrames(document), 1);
    // The reply still carries the UIDs, but the error code makes them count for nothing.
    setAnswer(kTextrimModuleCode, 909, {-1018, 0, fitted.c_str()});   // no copy-fitting plug-in
    EXPECT_EQ(CountLinkedTextrimFrames(document), 0);
    EXPECT_EQ(CountLinkedTextrimFrames(nullptr), 0);
}

}  // namespace
