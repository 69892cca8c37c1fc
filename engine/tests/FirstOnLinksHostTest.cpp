// First-occurrence links by the real engine in the host: the tracker walks
// a page of a real document once, with its frame and text visitors through
// the data-tag manager, and answers the eight orders (within 1e-8), group
// names and the leader of all groups. Items in groups, inline frames and
// text runs count; items of other pages do not; a second question does not
// walk the page again. The spread's questions walk all pages of the spread.
#include "tests/support/DataSourceHost.h"

#include <cstring>

#include "engine/run/FirstOnLinks.h"
#include "engine/shell/VXCVIDs.h"
#include "engine/tags/DataTagManager.h"
#include "engine/tags/LinkRecords.h"
#include "platform/host/Documents.h"
#include "platform/sdk/CmdUtils.h"
#include "platform/sdk/ErrorUtils.h"
#include "platform/sdk/ICommand.h"
#include "platform/sdk/ISession.h"
#include "platform/sdk/ITextModel.h"
#include "platform/sdk/ITextStrands.h"
#include "platform/sdk/WideString.h"
#include "tests/support/PascalStrings.h"

namespace {

using namespace engine_host_test;
using test_support::P;
using test_support::SetP;
using test_support::Text;

using CtorFn = void (*)(void*, IDataBase*, UID);
using DtorFn = void (*)(FirstOnLinkTracker*);
using FindFn = bool (*)(FirstOnLinkTracker*, int32, int16, int16, ConstStr255Param, dbLinkRec*);
using SetLinkFn = int16 (*)(IDataBase*, UID, const dbLinkRec*);
using EncodeFn = int16 (*)(const dbLinkRec*, Ptr*, int16);
using ProductFn = const char* (*)();

const std::string kDefinition =
    "\"Shop\" recordDefinition;\r"
    "\t\"TARNELLDEF\" signature;\r"
    "\t\"Id\" keyField;\r"
    "\t1:\"Id\", 2:\"Name\", 3:\"City\" fieldName;\r"
    "\t0 dataAccessMode;\r\t0 dataType;\r\t44 fieldDelimiter;\r\t10 recordDelimiter;\r"
    "\tFALSE \"\" textQualifier;\r\r"
    "\t\"Name\" extractionRecord;\r\t\t\"Name\" field;\r\r"
    "\t\"City\" extractionRecord;\r\t\t\"City\" field;\r\r"
    "\t\"Zip\" extractionRecord;\r\t\t\"City\" field;\r\r";

class FirstOnLinksHost : public DataSourceHost {
protected:
    void SetUp() override
    {
        EngineHost::SetUp();
        ErrorUtils::PMResetGlobalErrorCode();
        ASSERT_TRUE(StartWithDefinition(kDefinition, "Shop", {"slugtags.so"}));
        ASSERT_EQ(SelectDefinition("Shop"), 0);
        construct = Engine<CtorFn>("_ZN18FirstOnLinkTrackerC1EP9IDataBasej");
        destroy = Engine<DtorFn>("_ZN18FirstOnLinkTrackerD1Ev");
        find = Engine<FindFn>("_ZN18FirstOnLinkTracker15FindFirstOnPageEissPKhP9dbLinkRec");
        findSpread = Engine<FindFn>("_ZN18FirstOnLinkTracker17FindFirstOnSpreadEissPKhP9dbLinkRec");
        setLink = Engine<SetLinkFn>("_Z18SetFrameLinkRecordP9IDataBasejPK9dbLinkRec");
        encode = Engine<EncodeFn>("_Z16EncodeLinkRecordPK9dbLinkRecPPcs");
        product = Engine<ProductFn>("_Z14GetProductNamev");
        ASSERT_TRUE(construct && destroy && find && findSpread && setLink && encode && product);
        host::NewDocumentOptions options;
        options.pageCount = 2;
        ASSERT_EQ(host::NewDocument(&doc, options), kSuccess);
    }
    void TearDown() override
    {
        if (tracker)
            destroy(tracker);
        host::CloseAllDocuments();
        EngineHost::TearDown();
    }

    static dbLinkRec Link(const char* extraction, const char* key)
    {
        dbLinkRec link;
        std::memset(&link, 0, sizeof link);
        link.reserved = 6;
        SetP(link.extractionRecord, extraction);
        SetP(link.key, key);
        return link;
    }
    // A 20 x 10 frame at (left, top) of the page with a frame link.
    UID Frame(int32 page, double left, double top, const char* extraction, const char* key)
    {
        const UID frame = host::CreateGraphicFrame(doc, host::PageUID(doc, page), PMRect(left, top, left + 20, top + 10));
        const dbLinkRec link = Link(extraction, key);
        EXPECT_EQ(setLink(doc.db, frame, &link), 0);
        return frame;
    }
    FirstOnLinkTracker& Tracker()
    {
        if (!tracker) {
            tracker = reinterpret_cast<FirstOnLinkTracker*>(storage);
            construct(storage, doc.db, doc.uid);
        }
        return *tracker;
    }
    // The key the question answers; "-" for false.
    std::string Ask(int32 page, int16 corner, int16 axis, const char* group)
    {
        dbLinkRec out;
        std::memset(&out, 0x5A, sizeof out);
        if (!find(&Tracker(), page, corner, axis, P(group), &out))
            return "-";
        return Text(out.key);
    }
    // The same for the spread of the page with that UID.
    std::string AskSpread(UID page, int16 corner, int16 axis, const char* group)
    {
        dbLinkRec out;
        std::memset(&out, 0x5A, sizeof out);
        if (!findSpread(&Tracker(), int32(page), corner, axis, P(group), &out))
            return "-";
        return Text(out.key);
    }
    // Tags [start, start + length) of the frame's text with a link of this product.
    void TagText(UID textFrame, int32 start, int32 length, const char* extraction, const char* key)
    {
        ISession* session = GetExecutionContextSession();
        InterfacePtr<IVXCVDataTagManager> manager(
            static_cast<IVXCVDataTagManager*>(session->QueryInterface(IID_IVXCVDATATAGMANAGER)));
        ASSERT_TRUE(manager);
        const dbLinkRec link = Link(extraction, key);
        Ptr blob = nullptr;
        ASSERT_EQ(encode(&link, &blob, 0), 0);
        tagDataRec info;
        info[0] = PMString(product());
        InterfacePtr<ITextModel> model(doc.db, host::StoryOfFrame(UIDRef(doc.db, textFrame)), IID_ITEXTMODEL);
        ASSERT_EQ(manager->ApplyDataTag(model, info, blob, start, length), 0);
    }

    // Items B (top within the tolerance of A's) in a group, a text frame
    // with a tagged run (Zip) and an inline frame (City), and on page 1 an
    // item that would lead every smallest-first order.
    void Layout()
    {
        Frame(0, 50, 100, "Name", "A");
        const UID b = Frame(0, 20, 100.000000005, "Name", "B");
        const UID other = host::CreateGraphicFrame(doc, host::PageUID(doc, 0), PMRect(450, 600, 470, 610));
        host::GroupItems(doc, {b, other});
        Frame(0, 10, 300, "Name", "C");
        Frame(0, 200, 300, "Name", "D");
        Frame(0, 400, 200, "Name", "E");
        Frame(1, 0, 0, "Name", "P1");

        const UID text = host::CreateTextFrame(doc, host::PageUID(doc, 0), PMRect(100, 400, 400, 500), u"Zed and more");
        const UID story = host::StoryOfFrame(UIDRef(doc.db, text));
        InterfacePtr<ICommand> cmd(OwnedItemUtils::BuildNewOwnedFrameCmd(UIDRef(doc.db, story), 4, PMRect(0, 0, 40, 12),
                                                                         0, 0, WideString(u"")));
        ASSERT_EQ(CmdUtils::ProcessCommand(cmd), kSuccess);
        const UID inlineFrame = cmd->GetItemList()->At(1);
        const dbLinkRec city = Link("City", "I");
        ASSERT_EQ(setLink(doc.db, inlineFrame, &city), 0);

        TagText(text, 0, 3, "Zip", "T");
    }

    UIDRef doc;
    alignas(FirstOnLinkTracker) unsigned char storage[sizeof(FirstOnLinkTracker)];
    FirstOnLinkTracker* tracker = nullptr;
    CtorFn construct = nullptr;
    DtorFn destroy = nullptr;
    FindFn find = nullptr;
    FindFn findSpread = nullptr;
    SetLinkFn setLink = nullptr;
    EncodeFn encode = nullptr;
    ProductFn product = nullptr;
};

TEST_F(FirstOnLinksHost, TheEightOrdersOfAWalkedPage)
{
    Layout();
    struct Case {
        int16 corner, axis;
        const char* leader;
    } cases[] = {
        {0, 0, "B"},   // tops within 1e-8: the smaller left
        {0, 1, "C"},
        {1, 0, "A"},
        {1, 1, "C"},
        {2, 0, "C"},   // the lowest top edge, then the smallest left
        {2, 1, "E"},
        {3, 0, "D"},   // one top, lefts 10 and 200: 200
        {3, 1, "E"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Ask(0, c.corner, c.axis, "Name"), c.leader) << c.corner << "/" << c.axis;
    ASSERT_EQ(Tracker().PageEntries().size(), 1u);
    EXPECT_EQ(Tracker().PageEntries()[0].groups.size(), 3u) << "Name, Zip and City";
    EXPECT_EQ(Ask(1, 0, 0, "Name"), "P1") << "page 1's own item only";
}

TEST_F(FirstOnLinksHost, GroupsTextRunsInlineFramesAndOneWalkPerPage)
{
    Layout();
    EXPECT_EQ(Ask(0, 0, 0, "Zip"), "T") << "a tagged text run";
    EXPECT_EQ(Ask(0, 0, 0, "City"), "I") << "an inline frame";
    EXPECT_EQ(Ask(0, 0, 0, "Nope"), "-");
    EXPECT_EQ(Ask(0, 0, 0, ""), "B") << "the leader of all groups";
    EXPECT_EQ(Ask(0, 3, 1, ""), "E");
    // A link added after the walk is not seen: the page is not walked again.
    Frame(0, 0, 0, "Name", "Late");
    EXPECT_EQ(Ask(0, 0, 0, "Name"), "B");
    EXPECT_EQ(Tracker().PageEntries().size(), 1u);
    // A page the document does not have keeps no entry.
    EXPECT_EQ(Ask(7, 0, 0, ""), "-");
    EXPECT_EQ(Tracker().PageEntries().size(), 1u);
}

// A spread of two pages beside a spread of one: the spread's entry holds
// the items of both its pages in spread coordinates (page 1 lies right of
// page 0: its items lead a left-first order on their page, not on the
// spread), nested and text links included; the pasteboard and the other
// spread do not count.
TEST_F(FirstOnLinksHost, FirstOnSpreadWalksEveryPageOfTheSpread)
{
    ASSERT_EQ(host::CloseDocument(doc), kSuccess);
    host::NewDocumentOptions options;
    options.pageCount = 3;
    options.pagesPerSpread = 2;
    ASSERT_EQ(host::NewDocument(&doc, options), kSuccess);
    const UID page0 = host::PageUID(doc, 0), page1 = host::PageUID(doc, 1), page2 = host::PageUID(doc, 2);

    Frame(0, 100, 100, "Name", "L0");
    // Bounds are the spread's: page 1 starts at 612, so R1's left is 10 on its page.
    const UID r1 = Frame(1, 622, 50, "Name", "R1");
    const UID board = Frame(1, 1300, 10, "Name", "Board");   // on the pasteboard right of page 1, grouped with R1
    host::GroupItems(doc, {r1, board});
    Frame(2, 0, 0, "Name", "P2");
    const UID text = host::CreateTextFrame(doc, page1, PMRect(912, 600, 1112, 700), u"Zed and more");
    TagText(text, 0, 3, "Zip", "T");

    struct Case {
        UID page;
        int16 corner, axis;
        const char* group;
        const char* leader;
    } cases[] = {
        {page0, 0, 0, "Name", "R1"},   // the smallest top of both pages
        {page0, 0, 1, "Name", "L0"},   // the smallest spread left
        {page1, 2, 1, "Name", "R1"},   // the largest left
        {page1, 2, 0, "Name", "L0"},   // the largest top
        {page1, 0, 0, "Zip", "T"},     // a tagged text run
        {page0, 2, 0, "", "T"},        // the lowest item of all groups
        {page2, 0, 0, "Name", "P2"},
        {page2, 0, 0, "Zip", "-"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AskSpread(c.page, c.corner, c.axis, c.group), c.leader)
            << "page UID " << c.page << " " << c.corner << "/" << c.axis << " " << c.group;
    EXPECT_EQ(Ask(0, 0, 0, "Name"), "L0") << "page 0 alone";
    EXPECT_EQ(Ask(1, 0, 1, "Name"), "R1") << "page 1 alone";
    ASSERT_EQ(Tracker().SpreadEntries().size(), 3u) << "one entry per page UID asked";
    EXPECT_EQ(Tracker().SpreadEntries()[0].mode, kFirstOnSpreadEntry);
    EXPECT_EQ(Tracker().SpreadEntries()[0].key, int32(page0));

    // A link added afterwards is not seen: the spread is not walked again.
    Frame(1, 612, 0, "Name", "Late");
    EXPECT_EQ(AskSpread(page1, 0, 0, "Name"), "R1");
    // A UID that is no page of the document keeps no entry.
    EXPECT_EQ(AskSpread(kInvalidUID, 0, 0, ""), "-");
    EXPECT_EQ(AskSpread(UID(987654), 0, 0, ""), "-");
    EXPECT_EQ(Tracker().SpreadEntries().size(), 3u);
}

}  // namespace
