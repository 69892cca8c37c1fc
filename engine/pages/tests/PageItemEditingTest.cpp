// Page-item editing through the host's commands: deleting, duplicating in
// place and ungrouping are each one undoable command, nested groups come
// apart completely, and mixed item lists turn into frame lists.
#include "engine/pages/PageItemEditing.h"

#include "engine/pages/ReusablePictures.h"
#include "tests/support/DocumentOpsFixture.h"
#include "engine/reports/Preflight.h"
#include "platform/sdk/CmdUtils.h"
#include "platform/sdk/ICommandProcessor.h"
#include "platform/sdk/IDataBase.h"
#include "platform/sdk/IGraphicFrameData.h"
#include "platform/sdk/IHierarchy.h"
#include "platform/sdk/ISelectionUtils.h"
#include "platform/sdk/Utils.h"

namespace {

using namespace docops_test;

// Tests compare the document's item list before and after an edit. Undo takes back a single step,
// so finding the old state after one call proves that the edit was one command.
class PageItemEditing : public DocumentOps {
protected:
    std::vector<UID> Items() { return host::AllPageItems(doc); }
    bool Undo()
    {
        ICommandProcessor* processor = CmdUtils::GetCommandProcessor();
        return processor && processor->Undo(db) == kSuccess;
    }
};

// Undo has to bring back the same UID with its text, not just a frame in the same place.
TEST_F(PageItemEditing, DeleteIsOneUndoableCommand)
{
    const UID frame = TextFrame(0, PMRect(36, 36, 300, 200), u"Gone");
    const UID other = TextFrame(0, PMRect(36, 300, 300, 400), u"Stays");
    ASSERT_EQ(DeletePageItem(db, frame), kSuccess);
    EXPECT_FALSE(db->IsValidUID(frame));
    EXPECT_EQ(Items(), std::vector<UID>{other});
    ASSERT_TRUE(Undo());
    EXPECT_TRUE(db->IsValidUID(frame));
    EXPECT_EQ(host::FrameText(UIDRef(db, frame)), u"Gone");
}

TEST_F(PageItemEditing, DeleteOfAnInvalidItemAnswersTheCommandsError)
{
    EXPECT_NE(DeletePageItem(db, UID(999999)), kSuccess);
}

// DeletePageItems is called for its effect alone, so the item count shows what happened. The list
// knows its own database, yet without a document nothing is deleted.
TEST_F(PageItemEditing, DeleteListNeedsAnOwnerDatabase)
{
    const UID a = TextFrame(0, PMRect(36, 36, 100, 100));
    const UID b = TextFrame(1, PMRect(36, 36, 100, 100));
    UIDList list(db);
    list.Append(a);
    list.Append(b);
    DeletePageItems(nullptr, list);
    EXPECT_EQ(Items().size(), 2u);
    DeletePageItems(document, list);
    EXPECT_TRUE(Items().empty());
}

// The copy shares position and layer with the original but gets a story of its own, so editing its
// text leaves the original's alone. One Undo leaves just the original, although frame and story
// were both created.
TEST_F(PageItemEditing, DuplicateInPlaceIsOneUndoableCommand)
{
    const UID frame = TextFrame(0, PMRect(36, 36, 300, 200), u"Copy me");
    UID copy = kInvalidUID;
    ASSERT_EQ(DuplicateItem(db, frame, &copy), kSuccess);
    ASSERT_NE(copy, kInvalidUID);
    ASSERT_NE(copy, frame);
    EXPECT_EQ(host::FrameText(UIDRef(db, copy)), u"Copy me");
    EXPECT_NE(host::StoryOfFrame(UIDRef(db, copy)), host::StoryOfFrame(UIDRef(db, frame)));
    const PMRect a = host::ItemBounds(UIDRef(db, frame)), b = host::ItemBounds(UIDRef(db, copy));
    EXPECT_EQ(a.left, b.left);
    EXPECT_EQ(a.top, b.top);
    InterfacePtr<IHierarchy> h1(db, frame, IID_IHIERARCHY), h2(db, copy, IID_IHIERARCHY);
    EXPECT_EQ(h1->GetLayerUID(), h2->GetLayerUID());
    ASSERT_TRUE(Undo());
    EXPECT_EQ(Items(), std::vector<UID>{frame});
}

// An item without a hierarchy gives the plain answer 1, and the output stays invalid.
TEST_F(PageItemEditing, DuplicateWithoutHierarchyAnswers1)
{
    UID copy = kInvalidUID;
    EXPECT_EQ(DuplicateItem(db, UID(999999), &copy), 1);
    EXPECT_EQ(copy, kInvalidUID);
}

// The outer group holds the inner group and c, and the inner one holds a and b. Taking apart only
// the outer group would set the inner one free as a group on the page, so ungrouping has to go on
// with what it releases. In the end a, b and c remain as 3 items.
TEST_F(PageItemEditing, UngroupingANestedGroupLeavesNoGroup)
{
    const UID a = TextFrame(0, PMRect(36, 36, 100, 100));
    const UID b = TextFrame(0, PMRect(136, 36, 200, 100));
    const UID c = TextFrame(0, PMRect(236, 36, 300, 100));
    const UID inner = host::GroupItems(doc, {a, b});
    ASSERT_NE(inner, kInvalidUID);
    const UID outer = host::GroupItems(doc, {inner, c});
    ASSERT_NE(outer, kInvalidUID);
    UIDList list(db);
    list.Append(c);   // not a group: skipped
    list.Append(outer);
    UngroupItems(list);
    EXPECT_FALSE(db->IsValidUID(outer));
    EXPECT_FALSE(db->IsValidUID(inner));
    for (UID item : Items())
        EXPECT_FALSE(host::IsGroup(UIDRef(db, item)));
    EXPECT_EQ(host::ItemsOnPage(doc, Page(0)).size(), 3u);
}

// Each entry is replaced by the frame found at or above it: the text column becomes its text frame
// and the graphic frame stays itself. The second argument decides whether a group is kept as an
// entry (1) or dropped (0).
TEST_F(PageItemEditing, ResolveGivesTheFramesOfContentAndColumns)
{
    const UID textFrame = TextFrame(0, PMRect(36, 36, 300, 200), u"Text");
    const UID graphicFrame = host::CreateGraphicFrame(doc, Page(0), PMRect(36, 300, 300, 500));
    const UID plain = host::CreateGraphicFrame(doc, Page(1), PMRect(36, 36, 100, 100));
    ASSERT_NE(graphicFrame, kInvalidUID);
    InterfacePtr<IGraphicFrameData> textData(db, textFrame, IID_IGRAPHICFRAMEDATA);
    const UID column = textData->GetTextContentUID();
    ASSERT_NE(column, kInvalidUID);
    const UID group = host::GroupItems(doc, {plain});
    ASSERT_NE(group, kInvalidUID);

    UIDList list(db);
    list.Append(column);
    list.Append(graphicFrame);
    list.Append(group);
    list.Append(UIDRef(db, host::Spreads(doc).front()).uid);   // no frame above it: dropped
    // Resolving rewrites the list in place, so the second call needs an untouched copy of the same
    // mixed input.
    UIDList keepGroups = list;
    ResolveItemsToFrames(&keepGroups, 1);
    // Four entries went in and the spread fell out; the others keep their order.
    ASSERT_EQ(keepGroups.Length(), 3);
    EXPECT_EQ(keepGroups.At(0), textFrame);
    EXPECT_EQ(keepGroups.At(1), graphicFrame);
    EXPECT_EQ(keepGroups.At(2), group);

    ResolveItemsToFrames(&list, 0);   // a group has no frame above it either
    ASSERT_EQ(list.Length(), 2);
    EXPECT_EQ(list.At(0), textFrame);
    EXPECT_EQ(list.At(1), graphicFrame);
}

}  // namespace

namespace {

using namespace docops_test;

// The run's placed group-picture list and the preflight asset list, set up
// for one test and emptied after it.
class PlacedGroups : public DocumentOps {
protected:
    // The list is registered by address, so entries that a test appends to placed later are seen
    // by UngroupPlacedGroups. It can be built only after the base SetUp, which provides db.
    void SetUp() override
    {
        DocumentOps::SetUp();
        placed = UIDList(db);
        SetPlacedGroupPictureList(&placed);
    }
    // Withdraws the pointer before the fixture and its member go away, otherwise the engine would
    // keep the address of a destroyed list. The preflight assets are global as well and are
    // emptied here.
    void TearDown() override
    {
        SetPlacedGroupPictureList(nullptr);
        FreePreflightList(0);
        DocumentOps::TearDown();
    }
    UID Group(int32 page)
    {
        const UID a = TextFrame(page, PMRect(36, 36, 100, 100), u"a");
        const UID b = TextFrame(page, PMRect(136, 36, 200, 100), u"b");
        return host::GroupItems(doc, {a, b});
    }
    // Appends to the end of the global asset list. The order of calls matters, because the look-up
    // stops at the first asset that holds the clone.
    void AddAsset(int16 flag, std::initializer_list<UID> clones)
    {
        PreflightAsset asset;
        asset.flag = flag;
        asset.clones = UIDList(db);
        for (UID uid : clones)
            asset.clones.Append(uid);
        GetPreflightList().push_back(asset);
    }
    // Validity is asked first, since a group that came apart no longer exists and has no class to
    // ask for.
    bool IsGroup(UID uid) { return db->IsValidUID(uid) && db->GetClass(uid) == kGroupItemBoss; }

    UIDList placed;
};

// For a the asset with flag 3 comes before the one with 5, so 3 is answered. For b the first
// holder has flag 0, and that 0 wins over the later 3. The same 0 is answered when no asset holds
// the item.
TEST_F(PlacedGroups, PreflightFlagOfAClone)
{
    const UID a = Group(0), b = Group(1);
    EXPECT_EQ(FindPreflightObjectOfClone(db, a), 0);
    AddAsset(0, {b});
    AddAsset(3, {a, b});
    AddAsset(5, {a});
    EXPECT_EQ(FindPreflightObjectOfClone(db, a), 3);   // the first asset that holds it
    EXPECT_EQ(FindPreflightObjectOfClone(db, b), 0);
    EXPECT_EQ(FindPreflightObjectOfClone(nullptr, a), 0);   // another database
    // The freeing call hands back its argument, so a caller can free the list and return a result
    // code in one expression.
    EXPECT_EQ(FreePreflightList(7), 7);
    EXPECT_EQ(FindPreflightObjectOfClone(db, a), 0);
}

// A group comes apart when an asset lists it with a flag other than 0. The second group is listed
// with 0 and the third is not listed, so both stay. The frame is flagged but is no group, and it
// must survive.
TEST_F(PlacedGroups, OnlyGroupsThatAreFlaggedClonesComeApart)
{
    const UID flagged = Group(0), unflagged = Group(1), unknown = Group(2);
    const UID frame = TextFrame(0, PMRect(36, 300, 100, 400), u"frame");
    AddAsset(1, {flagged, frame});
    AddAsset(0, {unflagged});
    for (UID uid : {flagged, unflagged, unknown, frame})
        placed.Append(uid);
    UngroupPlacedGroups();
    EXPECT_FALSE(IsGroup(flagged));
    EXPECT_TRUE(IsGroup(unflagged));
    EXPECT_TRUE(IsGroup(unknown));
    EXPECT_TRUE(db->IsValidUID(frame));

    // Without a list nothing happens.
    SetPlacedGroupPictureList(nullptr);
    AddAsset(1, {unflagged});
    UngroupPlacedGroups();
    EXPECT_TRUE(IsGroup(unflagged));
}

// The selection utilities exist, but there is no active selection behind them. Both the look-up
// and DeselectAll have to cope with that null manager.
TEST_F(PlacedGroups, AServerHasNoSelection)
{
    Utils<ISelectionUtils> selection;
    ASSERT_TRUE(selection);
    EXPECT_EQ(InterfacePtr<ISelectionManager>(selection->QueryActiveSelection()), nullptr);
    const UID group = Group(0);
    EXPECT_FALSE(ListContainsUID(db, group));
    EXPECT_FALSE(ListContainsUID(nullptr, group));
    DeselectAll();
    // An error code left behind here would outlast the call and look like the failure of a later
    // operation.
    EXPECT_EQ(ErrorUtils::PMGetGlobalErrorCode(), kSuccess);
}

}  // namespace
