// Where page items lie, on a two-page document of the host stand-in (one
// page per spread).
#include <gtest/gtest.h>

#include <string>

#include "common/StringHelpers.h"
#include "engine/shell/EngineStrings.h"
#include "engine/datasources/RecordDefinitionModel.h"
#include "engine/pages/PageLocation.h"
#include "engine/fetch/RuleStep.h"
#include "tests/support/PlacementTestSupport.h"
#include "platform/sdk/IDocument.h"
#include "platform/sdk/StringTables.h"

namespace {

// A Pascal string keeps its length in the first byte and has no terminating zero, so the text has
// to be cut by that length.
std::string PText(const uint8* p) { return std::string(reinterpret_cast<const char*>(p + 1), p[0]); }

class PageLocationHost : public placement_test::PlacementHost {
protected:
    // The pasteboard side names are looked up by key in the engine's string table, so the table is
    // registered before a test asks for them.
    void SetUp() override
    {
        PlacementHost::SetUp();
        size_t count = 0;
        const StringTableEntry* table = GetEngineStringTable(&count);
        StringTables::Register(table, count);
    }
};

// Page and spread are zero-based indexes while the name is what the user sees, so the second page
// answers 1 and "2".
TEST_F(PageLocationHost, ItemsOnPagesAndOnThePasteboard)
{
    const UID onSecond = NewFrame(1, PMRect(10, 20, 110, 220));
    int32 page = 9, spread = 9;
    int16 master = 9;
    Str255 pageName, documentName;
    GetItemPageInfo(db, onSecond, &page, &spread, pageName, documentName, 1, 1, 1, &master);
    EXPECT_EQ(page, 1);
    EXPECT_EQ(spread, 1);
    EXPECT_EQ(PText(pageName), "2");
    InterfacePtr<IDocument> document(doc, IID_IDOCUMENT);
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(PText(documentName), document->GetName().GetPlatformString());
    EXPECT_EQ(master, 0);
    EXPECT_EQ(GetItemPageUID(db, onSecond), Page(1).uid);

    // Left of the first page: no page, but the document; then the side.
    const UID left = NewFrame(0, PMRect(-300, 0, -200, 100));
    // The outputs still hold the second page's values from the call above, so -1 and the empty
    // name prove that they are reset for an item off the pages.
    GetItemPageInfo(db, left, &page, &spread, pageName, documentName, 1, 1, 1, nullptr);
    EXPECT_EQ(page, -1);
    EXPECT_EQ(spread, -1);
    EXPECT_EQ(pageName[0], 0);
    EXPECT_NE(documentName[0], 0);
    // With no page to name, the UID of the spread is answered instead, so a caller cannot assume
    // that the result is a page.
    EXPECT_EQ(GetItemPageUID(db, left), Spread(0).uid);

    // The return value tells the side: 0 for left, 1 for right and -1 for neither, in which case
    // the name is emptied. The frame from 500 to 700 crosses the right edge but still touches the
    // page, so it counts as neither.
    Str255 side;
    EXPECT_EQ(GetPasteboardSideName(db, left, side), 0);
    Str255 expected;
    GetTranslatedPStr("0x1B9E00kVXCVLeftPasteboardString", expected);
    EXPECT_EQ(PText(side), PText(expected));
    const UID right = NewFrame(1, PMRect(700, 0, 800, 100));
    EXPECT_EQ(GetPasteboardSideName(db, right, side), 1);
    GetTranslatedPStr("0x1B9E00kVXCVRightPasteboardString", expected);
    EXPECT_EQ(PText(side), PText(expected));
    // On the page but sticking out right: no pasteboard side.
    const UID overhang = NewFrame(0, PMRect(500, 0, 700, 100));
    EXPECT_EQ(GetPasteboardSideName(db, overhang, side), -1);
    EXPECT_EQ(side[0], 0);

    // A null database also resets the outputs: page still held -1 or an older value, and -1 is
    // what must be there.
    GetItemPageInfo(nullptr, onSecond, &page, &spread, pageName, documentName, 1, 1, 1, nullptr);
    EXPECT_EQ(page, -1);
    EXPECT_EQ(GetItemPageUID(db, kInvalidUID), kInvalidUID);
}

// A page index beyond the document makes both calls write -1 as the spread.
TEST_F(PageLocationHost, SpreadsOfPages)
{
    InterfacePtr<IDocument> document(doc, IID_IDOCUMENT);
    int32 spread = 9, position = 9;
    EXPECT_TRUE(FindSpreadOfPage(document, 1, &spread));
    EXPECT_EQ(spread, 1);
    EXPECT_FALSE(FindSpreadOfPage(document, 7, &spread));
    EXPECT_EQ(spread, -1);
    EXPECT_TRUE(GetPagePositionInSpread(document, 1, &spread, &position));
    EXPECT_EQ(spread, 1);
    EXPECT_EQ(position, 0);
    // Set to 9 again to show that a failed call leaves the position alone, unlike the spread. With
    // one page per spread a found page is at position 0.
    position = 9;
    EXPECT_FALSE(GetPagePositionInSpread(document, 7, &spread, &position));
    EXPECT_EQ(spread, -1);
    EXPECT_EQ(position, 9);
}

// Kind 0 succeeds and touches nothing, 1 hands back the rectangle passed in, 2 answers page
// coordinates, 3 the geometry's own bounds and 4 the pasteboard. Kind 5 is refused with 1. The
// return value is 0 on success, the opposite of the bool calls around it.
TEST_F(PageLocationHost, BoundsByKind)
{
    const UID item = NewFrame(1, PMRect(10, 20, 110, 220));
    InterfacePtr<IGeometry> geometry(db, item, IID_IGEOMETRY);
    ASSERT_NE(geometry, nullptr);
    const PMRect inner = geometry->GetPathBoundingBox();
    PMRect out(1, 2, 3, 4);
    // The edge outputs are passed as left and right before the rectangle, top and bottom after it,
    // so they are easily swapped. Kinds 2 to 4 also accept null for them.
    PMReal l = 7, r = 7, t = 7, b = 7;
    EXPECT_EQ(GetItemBoundsByKind(0, db, item, &out, &l, &r, inner, &t, &b), 0);
    placement_test::ExpectRect(out, PMRect(1, 2, 3, 4));
    EXPECT_EQ(l, 7);
    EXPECT_EQ(GetItemBoundsByKind(5, db, item, &out, &l, &r, inner, &t, &b), 1);
    EXPECT_EQ(GetItemBoundsByKind(1, db, item, &out, &l, &r, PMRect(5, 6, 7, 8), &t, &b), 0);
    placement_test::ExpectRect(out, PMRect(5, 6, 7, 8));
    EXPECT_EQ(GetItemBoundsByKind(2, db, item, &out, &l, &r, inner, &t, &b), 0);
    placement_test::ExpectRect(out, PMRect(10, 20, 110, 220));
    EXPECT_NEAR(l, 10, 1e-9);
    EXPECT_NEAR(b, 220, 1e-9);
    EXPECT_EQ(GetItemBoundsByKind(3, db, item, &out, nullptr, nullptr, inner, nullptr, nullptr), 0);
    placement_test::ExpectRect(out, geometry->GetBounds());
    PMRect pasteboard;
    GetItemBoundsInPasteboard(db, item, &pasteboard);
    EXPECT_EQ(GetItemBoundsByKind(4, db, item, &out, nullptr, nullptr, inner, nullptr, nullptr), 0);
    placement_test::ExpectRect(out, pasteboard);
    // Off every page there is no page to map into.
    const UID off = NewFrame(0, PMRect(-300, 0, -200, 100));
    // Kind 2 needs a holding page, so the item on the pasteboard answers 1.
    EXPECT_EQ(GetItemBoundsByKind(2, db, off, &out, nullptr, nullptr, inner, nullptr, nullptr), 1);
}

// The text inside the frame is a child item of it; only that child counts as content, and the
// frame itself does not.
TEST_F(PageLocationHost, FrameContent)
{
    const UID text = NewTextFrame(PMRect(0, 0, 100, 100));
    ASSERT_GT(ChildCount(text), 0);
    EXPECT_TRUE(IsFrameContentItem(db, Child(text)));
    EXPECT_FALSE(IsFrameContentItem(db, text));
    EXPECT_FALSE(IsFrameContentItem(nullptr, text));
}

TEST_F(PageLocationHost, WhichFramesTakeWhichExtractionKinds)
{
    const UID text = NewTextFrame(PMRect(0, 0, 100, 100));
    // Each record is zero but for its type, which equals its index, so a row's kind can be used
    // directly as the subscript.
    extractionRec kinds[4] = {};
    for (int16 k = 0; k < 4; ++k)
        kinds[k].type = k;
    // A row gives the item, the record's kind, the bar-code flag and the expected answer. The same
    // text frame without a record fits when the flag is off and fails when it is on.
    struct Case {
        UID item;
        int kind;   // -1: no extraction record
        bool barcode;
        bool fits;
    } cases[] = {
        // A text frame takes text but for kinds 2 and 3, and with the bar-code
        // flag (no 2D bar-code plug-in here) not without an extraction record.
        {text, 0, false, true},   {text, 1, false, true},   {text, -1, false, true},
        {text, 2, false, false},  {text, 3, false, false},  {text, 0, true, true},
        {text, -1, true, false},
        // An empty graphic frame takes nothing as text.
        {frame, -1, false, false}, {frame, 0, false, false}, {frame, 1, false, false},
        {frame, 2, false, false},  {frame, -1, true, false}, {frame, 0, true, false},
        {kInvalidUID, 0, false, false},
    };
    for (const Case& c : cases) {
        // Names the row in a failure message, as the expectation below has the same line for each
        // of them.
        SCOPED_TRACE(std::to_string(c.item) + "/" + std::to_string(c.kind) + "/" + std::to_string(c.barcode));
        EXPECT_EQ(ItemFitsExtractionKind(db, c.item, c.kind < 0 ? nullptr : &kinds[c.kind], c.barcode), c.fits);
    }
}

}  // namespace
