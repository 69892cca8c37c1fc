// The application's action manager and the move of a page item to a child
// index of its parent: a plug-in's action component is made and told the
// context and the point; every action performed is recorded with what was
// selected; the move is one undoable command that refuses what it cannot do.
// Send backward and the stacking order that the arranger reads.
#include "DocumentTestSupport.h"
#include "platform/host/Actions.h"
#include "platform/host/Selections.h"
#include "platform/sdk/Arranger.h"
#include "platform/sdk/CPMUnknown.h"
#include "platform/sdk/CmdUtils.h"
#include "platform/sdk/HostObject.h"
#include "platform/sdk/IActionManager.h"
#include "platform/sdk/IApplication.h"
#include "platform/sdk/ICommandProcessor.h"
#include "platform/sdk/IHierarchy.h"
#include "platform/sdk/ILayerUtils.h"
#include "platform/sdk/ISelectionUtils.h"
#include "platform/sdk/ITextAttributes.h"
#include "platform/sdk/ISession.h"
#include "platform/sdk/IUIDData.h"

using namespace testdoc;

namespace {

// These two action numbers differ in one thing: the first test ties kTestAction to
// kTestActionBoss, while kNobodysAction is tied to nothing, so performing it shows what happens
// when no component answers.
constexpr ActionID kTestAction = 0x1B9C40;
constexpr ActionID kNobodysAction = 0x1B9C41;
constexpr ImplementationID kTestActionImpl = 0x1B9C42;
constexpr ClassID kTestActionBoss = 0x1B9C43;

// What the component was last told. A new call overwrites each field except `calls`, which adds
// up, so a test resets the whole struct before it counts.
struct SeenAction {
    int calls = 0;
    ActionID action;
    PMPoint point;
    bool selection = false;
};
// Global because the test never holds the component itself: it gives only a class and an action
// number, and the component is made from those.
SeenAction gSeen;

class TestActionComponent : public CPMUnknown<IActionComponent> {
public:
    explicit TestActionComponent(IPMUnknown* boss) : CPMUnknown<IActionComponent>(boss) {}
    // A null context is taken as no selection. Only whether a selection manager came back is kept,
    // not what was selected; the performed-action records are checked for the items.
    void DoAction(IActiveContext* context, ActionID action, const PMPoint& point, IPMUnknown*) override
    {
        ++gSeen.calls;
        gSeen.action = action;
        gSeen.point = point;
        InterfacePtr<ISelectionManager> selection(context ? context->QueryContextSelection() : nullptr);
        gSeen.selection = selection != nullptr;
    }
};
CREATE_PMINTERFACE(TestActionComponent, kTestActionImpl);

class ActionsTest : public DocumentTest {
protected:
    void TearDown() override
    {
        // The selection is set through a host-wide function with this test's database, not through
        // the fixture, so it is cleared here before the base class tears down and no later test
        // starts with it.
        host::selection::Clear();
        DocumentTest::TearDown();
    }
    // Lists the children in index order, which is back to front: index 0 is the backmost. A parent
    // without a hierarchy gives an empty list, the same as one without children.
    std::vector<UID> Children(UID parent)
    {
        InterfacePtr<IHierarchy> h(doc.db, parent, IID_IHIERARCHY);
        std::vector<UID> out;
        for (int32 k = 0; h && k < h->GetChildCount(); ++k)
            out.push_back(h->GetChildUID(k));
        return out;
    }
    // The index is the place the item ends at, not a gap between its old siblings: moving the
    // first of four to 3 makes it last. A missing command or data interface also gives kFailure,
    // so a refusal means something only beside moves that succeed.
    ErrorCode Move(const UIDList& items, int32 index)
    {
        InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kMoveToChildIndexCmdBoss));
        InterfacePtr<IIntData> data(cmd, IID_IINTDATA);
        if (!cmd || !data)
            return kFailure;
        data->Set(index);
        cmd->SetItemList(items);
        return CmdUtils::ProcessCommand(cmd);
    }
    // Each test sets this with NewDoc before calling Children or Move, as both work on its
    // database.
    UIDRef doc;
};

TEST_F(ActionsTest, APlugInsActionRunsInTheContextAndEveryActionIsRecorded)
{
    hostsdk::DefineClass({kTestActionBoss, kInvalidClass, {{IID_IACTIONCOMPONENT, kTestActionImpl}}});
    host::AddActionDefinitions({{kTestAction, kTestActionBoss}});
    // The records outlive a single call, so both they and gSeen start empty here; the counts of 3
    // and 2 below depend on it.
    hostsdk::ClearPerformedActions();
    gSeen = {};
    doc = NewDoc(1);
    const UID a = host::CreateGraphicFrame(doc, host::PageUID(doc, 0), PMRect(0, 0, 10, 10));

    InterfacePtr<IApplication> application(GetExecutionContextSession()->QueryApplication());
    InterfacePtr<IActionManager> actions(application, IID_IACTIONMANAGER);
    ASSERT_TRUE(actions);
    InterfacePtr<IActiveContext> context(actions->QueryActiveContext());
    ASSERT_TRUE(context);

    actions->PerformAction(context, kTestAction, PMPoint(3, 4));
    // The same context is used before and after this line, so the second action passes only if the
    // context gives the selection as it is now, not as it was when queried.
    host::selection::SelectItems(doc.db, {a});
    actions->PerformAction(context, kTestAction, PMPoint(-1, -2));
    actions->PerformAction(context, kNobodysAction, PMPoint(5, 6));

    // Three actions were performed but only two reached the component, so gSeen still holds the
    // second call's point and not (5, 6).
    EXPECT_EQ(gSeen.calls, 2);
    EXPECT_EQ(gSeen.action, kTestAction);
    EXPECT_EQ(gSeen.point, PMPoint(-1, -2));
    EXPECT_TRUE(gSeen.selection) << "the context's selection is the one set";

    const std::vector<PerformedActionRecord> done = hostsdk::PerformedActions();
    ASSERT_EQ(done.size(), 3u);
    EXPECT_TRUE(done[0].handled);
    EXPECT_FALSE(done[0].hadSelection);
    EXPECT_TRUE(done[1].hadSelection);
    EXPECT_EQ(done[1].db, doc.db);
    EXPECT_EQ(done[1].items, std::vector<UID>{a});
    EXPECT_FALSE(done[2].handled) << "an action nobody does is only recorded";
    EXPECT_EQ(done[2].action, kNobodysAction);
    EXPECT_EQ(done[2].point, PMPoint(5, 6));
}

TEST_F(ActionsTest, AnItemMovesToAChildIndexOfItsParentInOneUndoableStep)
{
    doc = NewDoc(1);
    const UID page = host::PageUID(doc, 0);
    const UID a = host::CreateGraphicFrame(doc, page, PMRect(0, 0, 10, 10));
    const UID b = host::CreateGraphicFrame(doc, page, PMRect(20, 0, 30, 10));
    const UID c = host::CreateGraphicFrame(doc, page, PMRect(40, 0, 50, 10));
    const UID inGroup = host::CreateGraphicFrame(doc, page, PMRect(60, 0, 70, 10));
    const UID other = host::CreateGraphicFrame(doc, page, PMRect(80, 0, 90, 10));
    const UID group = host::GroupItems(doc, {inGroup, other});
    InterfacePtr<IHierarchy> ha(doc.db, a, IID_IHIERARCHY);
    // The frames were created with the page's UID, yet their siblings are found through the parent
    // that the hierarchy reports, so that parent is read from an item.
    const UID layer = ha->GetParentUID();
    // Grouping turned five frames into four children: the group stands in front, and its two
    // members are no longer listed here.
    ASSERT_EQ(Children(layer), (std::vector<UID>{a, b, c, group}));

    // The cases share one document and run in order, so each starts from the list the last one
    // left. With {b, c, group, a}, moving a to 0 restores {a, b, c, group}; moving group from 3 to
    // 1 then gives {a, group, b, c}. Four children allow indexes 0 to 3, so 4 is refused, and a
    // refused case expects an unchanged list.
    struct Case {
        const char* what;
        UIDList items;
        int32 index;
        bool ok;
        UID parent;
        std::vector<UID> after;
    } cases[] = {
        {"back to front", UIDList(UIDRef(doc.db, a)), 3, true, layer, {b, c, group, a}},
        {"front to back", UIDList(UIDRef(doc.db, a)), 0, true, layer, {a, b, c, group}},
        {"right after another", UIDList(UIDRef(doc.db, group)), 1, true, layer, {a, group, b, c}},
        {"where it is", UIDList(UIDRef(doc.db, b)), 2, true, layer, {a, group, b, c}},
        {"inside a group", UIDList(UIDRef(doc.db, inGroup)), 1, true, group, {other, inGroup}},
        {"past the children", UIDList(UIDRef(doc.db, c)), 4, false, layer, {a, group, b, c}},
        {"negative", UIDList(UIDRef(doc.db, c)), -1, false, layer, {a, group, b, c}},
        {"an empty list", UIDList(doc.db), 0, false, layer, {a, group, b, c}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        EXPECT_EQ(Move(k.items, k.index) == kSuccess, k.ok);
        EXPECT_EQ(Children(k.parent), k.after);
    }
    UIDList two(doc.db);
    two.Append(a);
    two.Append(b);
    EXPECT_NE(Move(two, 0), kSuccess) << "one item at a time";

    // Undo puts the group member back and leaves the layer as it was.
    ASSERT_EQ(CmdUtils::GetCommandProcessor()->Undo(doc.db), kSuccess);
    // The last move that succeeded was the one inside the group. The refused moves after it left
    // no undo step, so a single undo reaches it.
    EXPECT_EQ(Children(group), (std::vector<UID>{inGroup, other}));
    EXPECT_EQ(Children(layer), (std::vector<UID>{a, group, b, c}));
}

// Send backward moves each item one place back among its siblings and
// refuses the backmost one, so that a caller stepping an item behind another
// always ends. The stacking order puts a later layer's items in front and a
// group's members where the group lies.
TEST_F(ActionsTest, SendBackwardStepsBackAndTheStackingOrderFollowsLayersAndGroups)
{
    doc = NewDoc(1);
    const UID page = host::PageUID(doc, 0);
    const UID a = host::CreateGraphicFrame(doc, page, PMRect(0, 0, 10, 10));
    const UID b = host::CreateGraphicFrame(doc, page, PMRect(20, 0, 30, 10));
    const UID c = host::CreateGraphicFrame(doc, page, PMRect(40, 0, 50, 10));
    const UID inGroup = host::CreateGraphicFrame(doc, page, PMRect(60, 0, 70, 10));
    const UID other = host::CreateGraphicFrame(doc, page, PMRect(80, 0, 90, 10));
    const UID group = host::GroupItems(doc, {inGroup, other});
    InterfacePtr<IHierarchy> ha(doc.db, a, IID_IHIERARCHY);
    const UID layer = ha->GetParentUID();
    ASSERT_EQ(Children(layer), (std::vector<UID>{a, b, c, group}));
    // Takes any number of items, the empty list included, and needs no index: the step is counted
    // from where an item already lies.
    auto back = [&](std::vector<UID> items) {
        InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kSendBackwardCmdBoss));
        if (!cmd)
            return kFailure;
        UIDList list(doc.db);
        for (UID item : items)
            list.Append(item);
        cmd->SetItemList(list);
        return CmdUtils::ProcessCommand(cmd);
    };
    // These cases also build on each other: group goes from index 3 to 2 and then to 1, while a at
    // index 0 has nowhere to go. The final order, {a, group, b, c} with {other, inGroup} inside
    // the group, is what the sorting below starts from.
    struct Case {
        const char* what;
        std::vector<UID> items;
        bool ok;
        UID parent;
        std::vector<UID> after;
    } cases[] = {
        {"the frontmost", {group}, true, layer, {a, b, group, c}},
        {"one step more", {group}, true, layer, {a, group, b, c}},
        {"the backmost", {a}, false, layer, {a, group, b, c}},
        {"inside a group", {other}, true, group, {other, inGroup}},
        {"an empty list", {}, false, layer, {a, group, b, c}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        EXPECT_EQ(back(k.items) == kSuccess, k.ok);
        EXPECT_EQ(Children(k.parent), k.after);
    }

    // A new layer lies in front of the first: its item is in front of all.
    InterfacePtr<ICommand> newLayer(CmdUtils::CreateCommand(kNewLayerCmdBoss));
    InterfacePtr<INewLayerCmdData> layerData(newLayer, IID_INEWLAYERCMDDATA);
    ASSERT_TRUE(newLayer && layerData);
    layerData->Set(doc, PMString("Front"));
    ASSERT_EQ(CmdUtils::ProcessCommand(newLayer), kSuccess);
    InterfacePtr<ICommand> move(CmdUtils::CreateCommand(kMoveToLayerCmdBoss));
    InterfacePtr<IUIDData> target(move, IID_IUIDDATA);
    ASSERT_TRUE(move && target);
    // The new layer's reference is read from the command's own item list, which is why that
    // command must have been processed first.
    target->Set(newLayer->GetItemList()->GetRef(0));
    move->SetItemList(UIDList(UIDRef(doc.db, a)));
    ASSERT_EQ(CmdUtils::ProcessCommand(move), kSuccess);
    UIDList all(doc.db);
    // Appended out of order on purpose, and without the group itself, so the members must be
    // placed by where their group lies.
    for (UID item : {a, c, inGroup, b, other})
        all.Append(item);
    Arranger::SortItemsBackToFront(all);
    // The first layer now holds {group, b, c}, and the group gives its members in their own order,
    // so other and inGroup come first, then b and c. The item a was backmost before its move and
    // is now last, as its layer is in front.
    EXPECT_EQ(std::vector<UID>(all.begin(), all.end()), (std::vector<UID>{other, inGroup, b, c, a}));
    // True means the first item lies behind the second. Here the two have different parents, a
    // group and a layer; in the next check they are on different layers.
    EXPECT_TRUE(Arranger::IsLessThan(UIDRef(doc.db, other), UIDRef(doc.db, b)));
    EXPECT_TRUE(Arranger::IsLessThan(UIDRef(doc.db, c), UIDRef(doc.db, a)));
    // An item is not behind itself, as a strict ordering requires.
    EXPECT_FALSE(Arranger::IsLessThan(UIDRef(doc.db, a), UIDRef(doc.db, a)));
}

}  // namespace
