// The first-occurrence tracker: the eight reading orders with their
// tolerance and ties, group selection, and the page and spread questions
// without a document.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/run/FirstOnLinks.h"
#include "platform/sdk/CAlert.h"
#include "tests/support/PascalStrings.h"

namespace {

using test_support::P;
using test_support::SetP;
using test_support::Text;

// A link whose key names the item.
dbLinkRec Link(const std::string& key)
{
    dbLinkRec link;
    std::memset(&link, 0, sizeof link);
    SetP(link.key, key, sizeof link.key);
    return link;
}

struct Item {
    const char* key;
    const char* group;
    double top;
    double left;
};

// A tracker whose page 0 holds the items, collected in the order given, as
// the page walk collects them.
class FirstOnLinks : public ::testing::Test {
protected:
    void Collect(std::initializer_list<Item> items)
    {
        firstOnPageEntry entry{0, kFirstOnPageEntry, {}};
        for (const Item& item : items)
            RecordFirstOnItem(entry, P(item.group), {item.left, item.top, item.left + 10, item.top + 10},
                              Link(item.key));
        tracker.PageEntries().push_back(entry);
    }
    // The key of the page's answer, or "-" when there is none.
    std::string Ask(int16 corner, int16 axis, const std::string& group = "")
    {
        dbLinkRec out = Link("stale");
        if (!tracker.FindFirstOnPage(0, corner, axis, P(group), &out))
            return Text(out.key).empty() ? "-" : "stale";
        return Text(out.key);
    }
    FirstOnLinkTracker tracker{nullptr, kInvalidUID};
};

TEST_F(FirstOnLinks, EachOrderPicksItsLeader)
{
    Collect({{"a", "Name", 10, 10}, {"b", "Name", 10, 200}, {"c", "Name", 300, 50}, {"d", "Name", 300, 5}});
    struct Case {
        int16 corner;
        int16 axis;
        const char* leader;
    } cases[] = {
        {0, 0, "a"},   // smallest top, then smallest left
        {0, 1, "d"},   // smallest left
        {1, 0, "b"},   // smallest top, then largest left
        {1, 1, "d"},   // smallest left, then largest top
        {2, 0, "d"},   // largest top, then smallest left
        {2, 1, "b"},   // largest left
        {3, 0, "c"},   // largest top, then largest left
        {3, 1, "b"},   // largest left, then largest top
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "corner " << c.corner << " axis " << c.axis);
        EXPECT_EQ(Ask(c.corner, c.axis), c.leader);
    }
}

TEST_F(FirstOnLinks, CoordinatesWithinTheToleranceAreEqual)
{
    Collect({{"right", "Name", 100, 50}, {"left", "Name", 100.000000005, 20}, {"same", "Name", 100, 20}});
    EXPECT_EQ(Ask(0, 0), "left") << "the tops tie, the smaller left leads";
    // Within the tolerance on both coordinates the item recorded first stays.
    EXPECT_EQ(Ask(0, 1), "left");
    EXPECT_EQ(Ask(2, 1), "right");
}

TEST_F(FirstOnLinks, IdenticalPointsKeepTheFirstItemInEveryOrder)
{
    Collect({{"first", "Name", 40, 40}, {"second", "Name", 40, 40}});
    for (int16 corner = 0; corner < 4; ++corner) {
        for (int16 axis = 0; axis < 2; ++axis)
            EXPECT_EQ(Ask(corner, axis), "first") << corner << " " << axis;
    }
}

TEST_F(FirstOnLinks, AGroupNameLimitsTheContest)
{
    Collect({{"name", "Name", 50, 50}, {"city", "City", 10, 10}, {"city2", "City", 5, 90}});
    EXPECT_EQ(Ask(0, 0, "Name"), "name");
    EXPECT_EQ(Ask(0, 0, "City"), "city2");
    EXPECT_EQ(Ask(0, 0, "Street"), "-");
    EXPECT_EQ(Ask(0, 0, "city"), "-") << "group names compare with case";
    EXPECT_EQ(Ask(0, 0), "city2") << "without a name all groups compete";
}

TEST_F(FirstOnLinks, WithoutAGroupNameTheEarlierGroupWinsATie)
{
    Collect({{"one", "Name", 20, 20}, {"two", "City", 20, 20}});
    EXPECT_EQ(Ask(0, 0), "one");
    EXPECT_EQ(Ask(3, 1), "one");
}

TEST_F(FirstOnLinks, ACornerPastTheTableFindsTheGroupButCopiesNothing)
{
    Collect({{"a", "Name", 20, 20}});
    dbLinkRec out = Link("stale");
    EXPECT_TRUE(tracker.FindFirstOnPage(0, 4, 0, P("Name"), &out));
    EXPECT_EQ(Text(out.key), "");
    EXPECT_FALSE(tracker.FindFirstOnPage(0, 4, 0, P("City"), &out));
}

TEST_F(FirstOnLinks, PagesAndSpreadsWithoutAWalkAnswerNothing)
{
    dbLinkRec out = Link("stale");
    EXPECT_FALSE(tracker.FindFirstOnPage(3, 0, 0, P(""), &out));
    EXPECT_EQ(Text(out.key), "") << "the out record is cleared";
    EXPECT_TRUE(tracker.PageEntries().empty()) << "a failed walk keeps no entry";

    out = Link("stale");
    AlertLog::SetEchoToStderr(false);
    AlertLog::Clear();
    EXPECT_FALSE(tracker.FindFirstOnSpread(77, 0, 0, P(""), &out));
    EXPECT_EQ(Text(out.key), "");
    EXPECT_FALSE(tracker.FindFirstOnSpread(77, 1, 1, P("Name"), nullptr));
    EXPECT_TRUE(tracker.SpreadEntries().empty()) << "a failed spread walk keeps no entry either";
    EXPECT_TRUE(AlertLog::Records().empty());
}

TEST_F(FirstOnLinks, CollectedLinksLeaveTheAuxiliaryKeyToTheVisitor)
{
    dbLinkRec link = Link("k");
    link.auxKeyData = reinterpret_cast<Handle>(0x1234);
    firstOnPageEntry entry{0, kFirstOnPageEntry, {}};
    RecordFirstOnItem(entry, P("Name"), {1, 2, 3, 4}, link);
    ASSERT_EQ(entry.groups.size(), 1u);
    for (const firstOnSlot& slot : entry.groups[0].slots) {
        EXPECT_EQ(Text(slot.link.key), "k");
        EXPECT_EQ(slot.link.auxKeyData, nullptr);
        EXPECT_EQ(slot.top, 2);
        EXPECT_EQ(slot.right, 3);
    }
    firstOnGroupEntry* group = nullptr;
    EXPECT_EQ(FindOrAddFirstOnGroup(entry.groups, P("Name"), &group), 1);
    EXPECT_EQ(group, &entry.groups[0]);
}

}  // namespace
