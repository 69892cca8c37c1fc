// How far an item sticks out of its page (widened by the run's additions)
// and out of the run's media box centred on the page, side by side, with the
// 1e-8 tolerance at the edges; then the geometry of page items in the host
// stand-in: bounds on the page, transform values, the content's offset, the
// clipping settings' indexes and master spreads by name.
#include <gtest/gtest.h>

#include "engine/pages/ItemGeometry.h"
#include "engine/pages/PlaceFile.h"
#include "tests/support/PlacementTestSupport.h"
#include "platform/host/Documents.h"
#include "platform/sdk/IMasterSpread.h"
#include "platform/sdk/TransformUtils.h"
#include "platform/sdk/Utils.h"

namespace {

// Page additions and media box sizes are integers in this unit, while item and page rectangles are
// plain PMReal points, so 4 * kOnePoint in a case means 4 points.
constexpr int32 kOnePoint = 65536;   // 16.16

// One row for both parameterized suites below. The expected rectangle holds four distances instead
// of a position: PMRect(10, 5, 3, 8) reads 10 out on the left, 5 at the top, 3 on the right and 8
// at the bottom, and a default PMRect means that nothing sticks out.
struct OverhangCase {
    const char* name;
    PMRect item;
    runGeometrySettings run;
    PMRect expected;   // left, top, right, bottom
};

// Since the page does not start at the origin, a computation that takes an item edge as the
// distance itself, without subtracting the page edge, misses the expected values.
const PMRect kPage(100, 50, 712, 842);   // 612 x 792 at (100, 50)

// GoogleTest finds this by argument-dependent lookup when it reports a parameter; without it a
// failing case would be printed as raw bytes.
void PrintTo(const OverhangCase& c, std::ostream* os) { *os << c.name; }

class PageOverhang : public ::testing::TestWithParam<OverhangCase> {};

// The 1e-12 allowed here is far tighter than the 1e-8 edge tolerance under test, so an overhang of
// 1e-7 cannot pass as 0.
TEST_P(PageOverhang, PerSide)
{
    const OverhangCase& c = GetParam();
    const PMRect got = ComputePageOverhang(c.item, kPage, c.run);
    EXPECT_NEAR(got.left, c.expected.left, 1e-12);
    EXPECT_NEAR(got.top, c.expected.top, 1e-12);
    EXPECT_NEAR(got.right, c.expected.right, 1e-12);
    EXPECT_NEAR(got.bottom, c.expected.bottom, 1e-12);
}

// With additions of 4 + 5 points the right edge moves from 712 to 721, so an item ending at 717 is
// inside. At the bottom 3 + 3 points move the edge to 848, and 852 - 848 leaves 4. Past the
// tolerance the whole distance is answered: 1e-7 beyond the edge gives 1e-7, with no tolerance
// subtracted.
INSTANTIATE_TEST_SUITE_P(
    Cases, PageOverhang,
    ::testing::Values(
        OverhangCase{"WhollyOnThePage", PMRect(110, 60, 300, 200), {}, PMRect()},
        OverhangCase{"TenBeyondTheRight", PMRect(600, 60, 722, 200), {}, PMRect(0, 0, 10, 0)},
        OverhangCase{"EveryEdge", PMRect(90, 45, 715, 850), {}, PMRect(10, 5, 3, 8)},
        // Additions A + B of 9 points widen the page to the right only.
        OverhangCase{"AdditionsAbsorbTheRight", PMRect(600, 60, 717, 200),
                     {4 * kOnePoint, 5 * kOnePoint, 0, 0, 0, 0}, PMRect()},
        OverhangCase{"AdditionsDoNotMoveTheLeft", PMRect(95, 60, 300, 200),
                     {4 * kOnePoint, 5 * kOnePoint, 0, 0, 0, 0}, PMRect(5, 0, 0, 0)},
        OverhangCase{"BottomAdditionsCAndD", PMRect(110, 800, 300, 852),
                     {0, 0, 3 * kOnePoint, 3 * kOnePoint, 0, 0}, PMRect(0, 0, 0, 4)},
        OverhangCase{"WithinTheToleranceIsInside", PMRect(100 - 1e-9, 50 - 1e-9, 712 + 1e-9, 842 + 1e-9), {},
                     PMRect()},
        OverhangCase{"JustPastTheTolerance", PMRect(100, 50, 712 + 1e-7, 842), {}, PMRect(0, 0, 1e-7, 0)}),
    [](const ::testing::TestParamInfo<OverhangCase>& info) { return std::string(info.param.name); });

// A suite of its own, because INSTANTIATE_TEST_SUITE_P feeds its rows to each TEST_P of the named
// suite; sharing PageOverhang would run the page cases against the media box as well.
class MediaBoxOverhang : public ::testing::TestWithParam<OverhangCase> {};

TEST_P(MediaBoxOverhang, PerSide)
{
    const OverhangCase& c = GetParam();
    const PMRect got = ComputeMediaBoxOverhang(c.item, kPage, c.run);
    EXPECT_NEAR(got.left, c.expected.left, 1e-12);
    EXPECT_NEAR(got.top, c.expected.top, 1e-12);
    EXPECT_NEAR(got.right, c.expected.right, 1e-12);
    EXPECT_NEAR(got.bottom, c.expected.bottom, 1e-12);
}

// A 632 x 812 box centred on the page reaches 10 points beyond each edge.
constexpr runGeometrySettings kBox{0, 0, 0, 0, 632 * kOnePoint, 812 * kOnePoint};

// The page centre is (406, 446), so kBox spans 90 to 722 across and 40 to 852 down. BeyondTheBox
// gives 90 - 85 = 5 and 40 - 35 = 5, then 725 - 722 = 3 and 855 - 852 = 3. With additions of 20
// points the box still ends at 722, hence 730 - 722 = 8. A width of 611 spans 100.5 to 711.5,
// which leaves half a point on either side of a page-wide item.
INSTANTIATE_TEST_SUITE_P(
    Cases, MediaBoxOverhang,
    ::testing::Values(OverhangCase{"InsideTheBleed", PMRect(92, 42, 720, 850), kBox, PMRect()},
                      OverhangCase{"BeyondTheBox", PMRect(85, 35, 725, 855), kBox, PMRect(5, 5, 3, 3)},
                      // The box ignores the page additions.
                      OverhangCase{"AdditionsDoNotWidenTheBox", PMRect(100, 50, 730, 842),
                                   {20 * kOnePoint, 0, 0, 0, 632 * kOnePoint, 812 * kOnePoint},
                                   PMRect(0, 0, 8, 0)},
                      // A box smaller than the page (odd sizes give half points).
                      OverhangCase{"SmallerBox", PMRect(100, 50, 712, 842), {0, 0, 0, 0, 611 * kOnePoint, 792 * kOnePoint},
                                   PMRect(0.5, 0, 0.5, 0)}),
    [](const ::testing::TestParamInfo<OverhangCase>& info) { return std::string(info.param.name); });


// ---- Page items in the host ---------------------------------------------------------

class ItemGeometryHost : public placement_test::PlacementHost {
protected:
    // Clears the run's geometry settings first, as they live outside the fixture and a media box
    // set by another test would still apply. The frame is 144 x 144 and the picture 100 x 80, so
    // centring puts the content at (144 - 100) / 2 = 22 and (144 - 80) / 2 = 32. If placing fails,
    // the fatal assertion keeps the test body from running.
    void SetUp() override
    {
        PlacementHost::SetUp();
        ClearRunGeometrySettings();
        placed = NewFrame(1, PMRect(50, 60, 194, 204));
        const UID none = kInvalidUID;
        ASSERT_EQ(PlaceFileInFrame(db, FixtureFile("disc.png"), &placed, &none, UIDList(db), 0, 1, 0, 0, 5, 0, 1, 0,
                                   1, 0, 0),
                  kPlaceFileDone);   // centred: content at (22, 32) in the frame
    }
    // The frame that holds the picture; Child(placed) is the picture itself. The inherited frame
    // serves as the counterpart without content.
    UID placed = kInvalidUID;
};

// The content's bounds are the frame's origin on the page plus the centring offset: 50 + 22 = 72
// and 60 + 32 = 92, then 100 and 80 further for right and bottom.
TEST_F(ItemGeometryHost, BoundsOnTheHoldingPage)
{
    PMRect onPage;
    ASSERT_TRUE(GetItemBoundsOnPage(db, placed, &onPage));
    placement_test::ExpectRect(onPage, PMRect(50, 60, 194, 204));
    EXPECT_EQ(GetItemHoldingPage(db, placed), Page(1).uid);
    // The content lies on the page of its frame.
    EXPECT_EQ(GetItemHoldingPage(db, Child(placed)), Page(1).uid);
    ASSERT_TRUE(GetItemBoundsOnPage(db, Child(placed), &onPage));
    placement_test::ExpectRect(onPage, PMRect(72, 92, 172, 172));
    // Off every page: no page, zero bounds on page.
    const UID pasteboard = NewFrame(0, PMRect(-400, 0, -300, 100));
    EXPECT_EQ(GetItemHoldingPage(db, pasteboard), kInvalidUID);
    // The call succeeds although the item has no page, so its return value does not tell a
    // pasteboard item from one on a page; GetItemHoldingPage does.
    ASSERT_TRUE(GetItemBoundsOnPage(db, pasteboard, &onPage));
    placement_test::ExpectRect(onPage, PMRect());
}

// The rectangle answered mixes two coordinate systems: left and top count from the frame's corner,
// right and bottom are spread coordinates. Subtracting left from right therefore does not give the
// content's width.
TEST_F(ItemGeometryHost, ContentGeometryIsRelativeToTheFrame)
{
    PMRect frameBounds;
    ASSERT_TRUE(GetItemBoundsInSpread(db, placed, &frameBounds));
    ClassID cls;
    PMRect content;
    // The 9s are values that the placed picture cannot have, so an output the call left unwritten
    // would show up in the checks below.
    PMReal rotation = 9, skew = 9, scaleA = 9, scaleB = 9;
    ASSERT_TRUE(GetFrameContentGeometry(db, placed, &cls, frameBounds, &content, &rotation, &skew, &scaleA, &scaleB));
    EXPECT_EQ(cls, kImageItemBoss);
    EXPECT_NEAR(content.left, 22, 1e-9);
    EXPECT_NEAR(content.top, 32, 1e-9);
    // The offset 22 plus the picture's width of 100 gives 122 from the frame's left edge.
    EXPECT_NEAR(content.right, frameBounds.left + 122, 1e-9);   // right and bottom stay in the spread
    EXPECT_NEAR(rotation, 0, 1e-9);
    EXPECT_NEAR(scaleA, 1, 1e-9);
    EXPECT_FALSE(GetFrameContentGeometry(db, frame, &cls, frameBounds, &content, nullptr, nullptr, nullptr, nullptr));
}

// The content is scaled unevenly and turned, and the geometry call has to split the resulting
// matrix back into the same angle and the same two factors.
TEST_F(ItemGeometryHost, TransformValuesOfARotatedAndScaledContent)
{
    const UIDList content(UIDRef(db, Child(placed)));
    // The scaling has to act before the rotation. Stretching an item that is already turned by 2
    // and 0.5 would shear it, and the skew could not come back as 0.
    ASSERT_EQ(Utils<ITransformUtils>()->SetTransform(content, ITransformUtils::kItemTransform,
                                                     PMMatrix::Scaling(2, 0.5) * PMMatrix::Rotation(30)),
              kSuccess);
    ClassID cls;
    PMRect bounds;
    PMReal rotation = 0, skew = 9, scaleA = 0, scaleB = 0;
    ASSERT_TRUE(GetItemGeometry(db, Child(placed), &cls, &bounds, &rotation, &skew, &scaleA, &scaleB));
    EXPECT_NEAR(rotation, 30, 1e-9);
    EXPECT_NEAR(skew, 0, 1e-9);
    EXPECT_NEAR(scaleA, 2, 1e-9);
    EXPECT_NEAR(scaleB, 0.5, 1e-9);
    EXPECT_FALSE(GetItemGeometry(nullptr, placed, &cls, nullptr, nullptr, nullptr, nullptr, nullptr));
}

// The first rectangle has the picture's own size of 100 x 80, so just the position changes. The
// second is 50 x 40, so the item is resized too. Both times the bounds read back equal the
// rectangle that was passed in.
TEST_F(ItemGeometryHost, MovingKeepsTheSize)
{
    const UID content = Child(placed);
    ASSERT_TRUE(SetItemBoundsInSpread(db, content, PMRect(0, 0, 100, 80)));
    PMRect bounds;
    ASSERT_TRUE(GetItemBoundsInSpread(db, content, &bounds));
    placement_test::ExpectRect(bounds, PMRect(0, 0, 100, 80));
    ASSERT_TRUE(SetItemBoundsInSpread(db, content, PMRect(10, 10, 60, 50)));
    ASSERT_TRUE(GetItemBoundsInSpread(db, content, &bounds));
    placement_test::ExpectRect(bounds, PMRect(10, 10, 60, 50));
}

TEST_F(ItemGeometryHost, OverhangsOfARealItem)
{
    // On a page 612 points wide this frame ends at 622, which is 10 too far right, and it starts 5
    // above the top edge.
    const UID beyond = NewFrame(0, PMRect(600, -5, 622, 40));
    PMRect overhang;
    GetPageOverhang(&overhang, db, beyond);
    placement_test::ExpectRect(overhang, PMRect(0, 5, 10, 0));
    runGeometrySettings run;
    // A box of 632 points reaches (632 - 612) / 2 = 10 beyond the side edges, just enough to take
    // in the 10 points on the right. The default additions play no part in it.
    run.mediaBoxWidth = 632 << 16;
    run.mediaBoxHeight = 812 << 16;
    SetRunGeometrySettings(run);
    GetMediaBoxOverhang(&overhang, db, beyond);
    placement_test::ExpectRect(overhang, PMRect());
    // The settings are shared by the whole process, and a test outside this fixture would not go
    // through its SetUp to clear them.
    ClearRunGeometrySettings();
}

// The clipping type decides which index is stored: type 2 takes alphaIndex and type 3 takes
// pathIndex. The getter answers the type itself and hands out both indexes. After the second write
// the alpha index still reads 3 from the first one, although the struct then says 7.
TEST_F(ItemGeometryHost, ClipSettingsCarryTheIndexOfTheirType)
{
    contentClipSettings s;
    s.clippingType = 2;
    s.alphaIndex = 3;
    s.pathIndex = 5;
    ASSERT_EQ(WriteContentClipSettings(db, placed, s), kSuccess);
    PMReal threshold = 9;
    int16 alpha = 0, path = 0;
    EXPECT_EQ(GetContentClipSettings(db, placed, &threshold, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                     &alpha, &path),
              2);
    EXPECT_EQ(alpha, 3);
    // The 9 is overwritten with the struct's default threshold, which shows that the value was
    // really read back.
    EXPECT_DOUBLE_EQ(threshold, 0);
    s.clippingType = 3;
    s.alphaIndex = 7;
    ASSERT_EQ(WriteContentClipSettings(db, placed, s), kSuccess);
    EXPECT_EQ(GetContentClipSettings(db, placed, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &alpha,
                                     &path),
              3);
    EXPECT_EQ(path, 5);
    EXPECT_EQ(alpha, 3);   // the type-2 index is not written for type 3
    // No content: type 0, nothing to write.
    EXPECT_EQ(GetContentClipSettings(db, frame, &threshold, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                     nullptr, nullptr),
              0);
    // Writing to a frame without content counts as success, so callers cannot take kSuccess as
    // proof that something was stored.
    EXPECT_EQ(SetContentClipSettings(db, frame, 1, 0, 0, 0, 1, 1, 0, 0, 0, 0), kSuccess);
    // 9 is neither true nor false, so finding it again below proves that the flag is not written
    // when the frame has no content. Callers have to initialise it themselves.
    bool16 flag = 9;
    EXPECT_EQ(GetFrameContentInfo(db, frame, &flag), 0);
    EXPECT_EQ(flag, 9);
}

// The name is the path of the placed file and not just its last part. The flag becomes 1 along
// with a successful answer and keeps its 0 when the frame has no content.
TEST_F(ItemGeometryHost, ContentLinkName)
{
    PMString name;
    bool16 flag = 0;
    ASSERT_TRUE(GetContentLinkName(db, placed, &name, &flag));
    EXPECT_EQ(name.GetUTF8String(), placement_test::Fixture("disc.png").string());
    EXPECT_EQ(flag, 1);
    flag = 0;
    EXPECT_FALSE(GetContentLinkName(db, frame, &name, &flag));
    EXPECT_EQ(flag, 0);
    PMRect bounds;
    // A frame without content has no placement to answer. On the filled frame the same call
    // succeeds with the last three outputs null, so those are optional.
    EXPECT_FALSE(GetItemPlacement(db, frame, &bounds, &name, nullptr, nullptr, nullptr));
    EXPECT_TRUE(GetItemPlacement(db, placed, &bounds, &name, nullptr, nullptr, nullptr));
}

// A hit answers the position in the document's list of masters, so the first master's own name
// gives 0. A miss writes -1 instead of leaving the old 9, and an invalid document answers false.
TEST_F(ItemGeometryHost, MasterSpreadsByName)
{
    const std::vector<UID> masters = host::MasterSpreads(doc);
    ASSERT_FALSE(masters.empty());
    InterfacePtr<IMasterSpread> master(db, masters[0], IID_IMASTERSPREAD);
    const std::string name = master->GetName().GetPlatformString();
    int32 index = 9;
    EXPECT_TRUE(FindMasterSpreadByName(doc, name.c_str(), &index));
    EXPECT_EQ(index, 0);
    EXPECT_FALSE(FindMasterSpreadByName(doc, "Z-Nowhere", &index));
    EXPECT_EQ(index, -1);
    EXPECT_FALSE(FindMasterSpreadByName(UIDRef(), name.c_str(), nullptr));
}

}  // namespace
