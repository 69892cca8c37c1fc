// The reusable-item registry: its matching rules on geometry already read
// (position matching with and without a template page count, size matching
// with its overhang, transform, kind and content rules), then registering
// and finding placed frames of a document in the host stand-in.
#include <gtest/gtest.h>

#include "engine/pages/ReusableItems.h"

#include "engine/pages/ItemGeometry.h"
#include "engine/pages/PlaceFile.h"
#include "tests/support/PlacementTestSupport.h"

namespace {

// The common starting record: 100 wide, 200 high, on page 1, sticking out 4 to the right of the
// page and 1 to the right of the box. The cases below vary it, so changing a value here shifts the
// numbers they rely on.
reusableItemRec Entry()
{
    reusableItemRec e;
    e.kind = kReusablePictureFile;
    e.bounds = PMRect(10, 20, 110, 220);
    e.page = 1;
    e.classID = 0x6201;
    e.rotation = 15;
    e.skew = 0;
    e.scaleA = 1;
    e.scaleB = 1;
    e.pageOverhang = PMRect(0, 0, 4, 0);
    e.boxOverhang = PMRect(0, 0, 1, 0);
    e.childClassID = 0x6601;
    e.childLeft = -5;
    e.childTop = -5;
    e.childScaleA = 0.5;
    e.childScaleB = 0.5;
    return e;
}

struct PositionCase {
    const char* name;
    PMRect bounds;
    // Matches the entry's page 1 when the two lie a whole number of templates apart. With a count
    // of 3, page 4 falls on the same slot and page 5 on the next one.
    int32 page;
    // Zero or a negative count switches the slot rule off, and the page indexes must then be
    // equal.
    int32 templatePages;
    bool matches;
};

void PrintTo(const PositionCase& c, std::ostream* os) { *os << c.name; }

class PositionMatching : public ::testing::TestWithParam<PositionCase> {};

TEST_P(PositionMatching, BoundsAndPageSlot)
{
    const PositionCase& c = GetParam();
    EXPECT_EQ(ReusablePositionMatches(Entry(), c.bounds, c.page, c.templatePages), c.matches);
}

// The edges may differ by 1e-9 but not by 1e-6. The tolerance applies to each edge, so one moved
// edge is enough to lose the match.
INSTANTIATE_TEST_SUITE_P(
    Cases, PositionMatching,
    ::testing::Values(
        PositionCase{"SamePlaceSamePage", PMRect(10, 20, 110, 220), 1, 3, true},
        // The next record's pages: page index advanced by the template's count.
        PositionCase{"NextRecordSameSlot", PMRect(10, 20, 110, 220), 4, 3, true},
        PositionCase{"NextRecordOtherSlot", PMRect(10, 20, 110, 220), 5, 3, false},
        PositionCase{"MovedByMoreThanTheTolerance", PMRect(10, 20, 110 + 1e-6, 220), 1, 3, false},
        PositionCase{"MovedWithinTheTolerance", PMRect(10 + 1e-9, 20, 110, 220 - 1e-9), 1, 3, true},
        // Outside a pass the count is 0: pages compare directly, no division.
        PositionCase{"NoPassSamePage", PMRect(10, 20, 110, 220), 1, 0, true},
        PositionCase{"NoPassOtherPage", PMRect(10, 20, 110, 220), 4, 0, false},
        PositionCase{"NegativeCountIsNoPass", PMRect(10, 20, 110, 220), 1, -2, true}),
    [](const ::testing::TestParamInfo<PositionCase>& info) { return std::string(info.param.name); });

// This can be a plain TEST under the same name because the parameterised suite is registered with
// the prefix "Cases/", so the two do not clash.
TEST(PositionMatching, IgnoresKindAndClass)
{
    reusableItemRec entry = Entry();
    entry.kind = 7;
    entry.classID = 0x1234;
    EXPECT_TRUE(ReusablePositionMatches(entry, PMRect(10, 20, 110, 220), 1, 0));
}

struct SizeCase {
    const char* name;
    // Edits a candidate that starts out equal to the entry, so each case differs only in what its
    // lambda changes. The lambdas capture nothing, which lets them convert to this function
    // pointer.
    void (*change)(reusableItemRec& candidate);
    // Given both to the entry and to the call, so the kind rule is met throughout the table and
    // the other rules decide. KindMustEqualTheCallers covers differing kinds.
    int16 kind;
    bool matches;
};

void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.name; }

class SizeMatching : public ::testing::TestWithParam<SizeCase> {};

TEST_P(SizeMatching, Rules)
{
    const SizeCase& c = GetParam();
    reusableItemRec entry = Entry();
    entry.kind = c.kind;
    reusableItemRec candidate = Entry();
    c.change(candidate);
    // The argument order counts, since the overhang rule is one-sided: the candidate may stick out
    // further than the entry, but not less.
    EXPECT_EQ(ReusableSizeMatches(entry, candidate, c.kind), c.matches);
}

// The entry overhangs the page by 4 on the right. A candidate with 3 fails, one with 6 passes, and
// 4 - 5e-9 still counts as 4. Rotation passes at 5e-9 off and fails at 2e-8. Position and page
// play no part in size matching, which is why SameSizeElsewhere matches on page 9.
INSTANTIATE_TEST_SUITE_P(
    Cases, SizeMatching,
    ::testing::Values(
        SizeCase{"Identical", [](reusableItemRec&) {}, kReusablePictureFile, true},
        SizeCase{"SameSizeElsewhere", [](reusableItemRec& c) { c.bounds = PMRect(300, 400, 400, 600); c.page = 9; },
                 kReusablePictureFile, true},
        SizeCase{"Wider", [](reusableItemRec& c) { c.bounds.right += 1; }, kReusablePictureFile, false},
        SizeCase{"Taller", [](reusableItemRec& c) { c.bounds.bottom -= 1; }, kReusablePictureFile, false},
        // The entry stuck out of its page further than the candidate does.
        SizeCase{"EntryOverhangsFurther", [](reusableItemRec& c) { c.pageOverhang.right = 3; }, kReusablePictureFile,
                 false},
        SizeCase{"CandidateOverhangsFurther", [](reusableItemRec& c) { c.pageOverhang.right = 6; c.pageOverhang.top = 2; },
                 kReusablePictureFile, true},
        SizeCase{"EntryOverhangsTheBoxFurther", [](reusableItemRec& c) { c.boxOverhang.right = 0; },
                 kReusablePictureFile, false},
        SizeCase{"OverhangWithinTheTolerance", [](reusableItemRec& c) { c.pageOverhang.right = 4 - 5e-9; },
                 kReusablePictureFile, true},
        SizeCase{"OtherClass", [](reusableItemRec& c) { c.classID = 0x6202; }, kReusablePictureFile, false},
        SizeCase{"RotationWithinTheTolerance", [](reusableItemRec& c) { c.rotation += 5e-9; }, kReusablePictureFile,
                 true},
        SizeCase{"RotationBeyondTheTolerance", [](reusableItemRec& c) { c.rotation += 2e-8; }, kReusablePictureFile,
                 false},
        SizeCase{"OtherSkew", [](reusableItemRec& c) { c.skew = 3; }, kReusablePictureFile, false},
        SizeCase{"OtherScaleB", [](reusableItemRec& c) { c.scaleB = 2; }, kReusablePictureFile, false},
        // Kind 2 does not look at the content; kind 4 does.
        SizeCase{"OtherContentKind2", [](reusableItemRec& c) { c.childLeft = 0; c.childClassID = 1; },
                 kReusablePictureFile, true},
        SizeCase{"SameContentKind4", [](reusableItemRec&) {}, kReusableFrameWithContent, true},
        SizeCase{"ContentOffsetKind4", [](reusableItemRec& c) { c.childTop = 0; }, kReusableFrameWithContent, false},
        SizeCase{"ContentClassKind4", [](reusableItemRec& c) { c.childClassID = 1; }, kReusableFrameWithContent,
                 false},
        SizeCase{"ContentScaleKind4", [](reusableItemRec& c) { c.childScaleA = 1; }, kReusableFrameWithContent,
                 false}),
    [](const ::testing::TestParamInfo<SizeCase>& info) { return std::string(info.param.name); });

TEST(SizeMatching, KindMustEqualTheCallers)
{
    reusableItemRec entry = Entry();   // kind 2
    // The two records are identical here, so only the kind asked for can cause the refusal.
    EXPECT_FALSE(ReusableSizeMatches(entry, Entry(), kReusableFrameWithContent));
    EXPECT_FALSE(ReusableSizeMatches(entry, Entry(), 3));
}


// ---- Placed frames in the host -------------------------------------------------------

class ReusableItemsHost : public placement_test::PlacementHost {
protected:
    // The registry and both sets of run settings live outside the fixture and outlast a test. They
    // are cleared before and after each one, so that entries or modes do not carry over to the
    // next.
    void SetUp() override
    {
        PlacementHost::SetUp();
        ClearReusableItems();
        ClearReuseRunSettings();
        ClearRunGeometrySettings();
        picture = FixtureFile("disc.png");
        // Entries are registered and looked up under the picture's path string, so a file of the
        // same name in another folder is a different file.
        name = picture.GetPathString();
    }
    void TearDown() override
    {
        ClearReusableItems();
        ClearReuseRunSettings();
        ClearRunGeometrySettings();
        PlacementHost::TearDown();
    }
    // A frame holding the picture, on the page at those bounds.
    UID PictureFrame(int32 pageIndex, const PMRect& onPage)
    {
        const UID f = NewFrame(pageIndex, onPage);
        const UID none = kInvalidUID;
        // EXPECT rather than ASSERT, because GoogleTest's fatal assertions can only be used in
        // functions that return void.
        EXPECT_EQ(PlaceFileInFrame(db, picture, &f, &none, UIDList(db), 0, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0),
                  kPlaceFileDone);
        return f;
    }
    // Matching mode 0 compares positions and page slots, mode 1 sizes and overhangs. The settings
    // are replaced as a whole, so nothing of an earlier call remains.
    void Mode(int16 matching, int32 templatePages)
    {
        reuseRunSettings run;
        run.reuseAnalysis = 1;
        run.matchingMode = matching;
        run.templatePageCount = templatePages;
        SetReuseRunSettings(run);
    }
    uint32 Found(UID f, const PMString& file, int16 kind = kReusablePictureFile, int32 option = 0)
    {
        // Starts at a value no test expects, so a lookup that forgets to write the index is
        // noticed. Found also requires the boolean answer and the index to agree: not found means
        // -1.
        uint32 index = 77;
        const bool found = FindReusableItemByName(db, f, file, kind, &index, option);
        EXPECT_EQ(found, index != uint32(-1));
        return index;
    }

    IDFile picture;
    PMString name;
};

TEST_F(ReusableItemsHost, RegisteringReadsTheFramesGeometry)
{
    const UID f = PictureFrame(1, PMRect(10, 20, 110, 100));
    // Registering answers the index of the new entry, counted from 0, and -1 when it refuses.
    ASSERT_EQ(RegisterReusableItem(db, f, name, kReusablePictureFile, 3), 0);
    const reusableItemRec* entry = GetReusableItemEntry(0);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->page, 1);
    EXPECT_EQ(entry->option, 3);
    EXPECT_EQ(entry->fileName, name);
    EXPECT_EQ(entry->classID, db->GetClass(f));
    EXPECT_EQ(entry->childClassID, kImageItemBoss);
    placement_test::ExpectRect(entry->boundsOnPage, PMRect(10, 20, 110, 100));
    EXPECT_NEAR(entry->bounds.Width(), 100, 1e-9);
    // The frame is exactly as large as the 100 x 80 picture, so the content sits flush with its
    // left edge.
    EXPECT_NEAR(entry->childLeft, 0, 1e-9);
    EXPECT_NEAR(entry->scaleA, 1, 1e-9);
}

TEST_F(ReusableItemsHost, AFrameWithoutContentIsNotRegistered)
{
    EXPECT_EQ(RegisterReusableItem(db, frame, name, kReusablePictureFile, 0), -1);
    EXPECT_EQ(CountReusableItems(), 0);
}

TEST_F(ReusableItemsHost, PositionMatchingFollowsTheTemplatesPages)
{
    const UID first = PictureFrame(0, PMRect(10, 20, 110, 100));
    const UID nextRecord = PictureFrame(1, PMRect(10, 20, 110, 100));
    const UID moved = PictureFrame(1, PMRect(11, 20, 111, 100));
    // With a one-page template every page is the same slot, so the entry from page 0 is found for
    // the frame on page 1. The moved frame fails by a single point.
    Mode(0, 1);
    ASSERT_EQ(RegisterReusableItem(db, first, name, kReusablePictureFile, 0), 0);
    EXPECT_EQ(Found(nextRecord, name), 0u);
    EXPECT_EQ(Found(moved, name), uint32(-1));
    EXPECT_EQ(Found(nextRecord, PMString("/elsewhere/disc.png")), uint32(-1));
    // The option is part of the match: the entry was registered with 0 and is not found when 2 is
    // asked for.
    EXPECT_EQ(Found(nextRecord, name, kReusablePictureFile, 2), uint32(-1));   // another PDF page
    // Outside a pass the pages compare directly.
    Mode(0, 0);
    EXPECT_EQ(Found(nextRecord, name), uint32(-1));
    EXPECT_EQ(Found(first, name), 0u);
}

TEST_F(ReusableItemsHost, SizeMatchingLooksAtOverhangs)
{
    // 10 points beyond the right edge of its 612-point page.
    const UID over = PictureFrame(0, PMRect(522, 20, 622, 100));
    const UID inside = PictureFrame(1, PMRect(300, 300, 400, 380));
    // Reaches 632 - 612 = 20 points beyond the page, twice as far as the first frame.
    const UID overMore = PictureFrame(1, PMRect(532, 20, 632, 100));
    Mode(1, 0);
    // A media box of 1,000 points square holds all three.
    runGeometrySettings run;
    // The run's lengths are fixed-point numbers with 16 fraction bits, hence the shift.
    run.mediaBoxWidth = run.mediaBoxHeight = 1000 << 16;
    SetRunGeometrySettings(run);
    ASSERT_EQ(RegisterReusableItem(db, inside, name, kReusablePictureFile, 0), 0);
    ASSERT_EQ(RegisterReusableItem(db, over, name, kReusablePictureFile, 0), 1);
    placement_test::ExpectRect(GetReusableItemEntry(1)->pageOverhang, PMRect(0, 0, 10, 0));
    // The entry inside its page matches anywhere; the overhanging one only
    // items that stick out at least as far.
    EXPECT_EQ(Found(over, name), 0u);
    ClearReusableItems();
    ASSERT_EQ(RegisterReusableItem(db, over, name, kReusablePictureFile, 0), 0);
    EXPECT_EQ(Found(inside, name), uint32(-1));
    EXPECT_EQ(Found(overMore, name), 0u);
    // With run additions of 10 points the page area takes the overhang in.
    ClearReusableItems();
    // 6 + 4 = 10 points, exactly the overhang of the first frame, so its entry now records none.
    run.additionA = 6 << 16;
    run.additionB = 4 << 16;
    SetRunGeometrySettings(run);
    // Overhangs are stored in the entry when it is registered. New run settings therefore need the
    // registry cleared and the frame registered again to take effect.
    ASSERT_EQ(RegisterReusableItem(db, over, name, kReusablePictureFile, 0), 0);
    placement_test::ExpectRect(GetReusableItemEntry(0)->pageOverhang, PMRect());
    EXPECT_EQ(Found(inside, name), 0u);
}

TEST_F(ReusableItemsHost, KindFourComparesTheContent)
{
    // The frames are larger than the picture, so the content can change its offset while the frame
    // keeps its size.
    const UID a = PictureFrame(0, PMRect(10, 20, 154, 164));
    const UID b = PictureFrame(1, PMRect(10, 20, 154, 164));
    Mode(1, 0);
    ASSERT_EQ(RegisterReusableItem(db, a, name, kReusableFrameWithContent, 0), 0);
    EXPECT_EQ(Found(b, name, kReusableFrameWithContent), 0u);
    EXPECT_EQ(Found(b, name, kReusablePictureFile), uint32(-1));
    // Centred content sits at another offset in the frame.
    ASSERT_EQ(AlignContentInFrame(db, b, db, Child(b), 3, 3), 0);
    EXPECT_EQ(Found(b, name, kReusableFrameWithContent), uint32(-1));
}

TEST_F(ReusableItemsHost, CapacityGrowsByHalfAndClearingKeepsIt)
{
    const UID f = PictureFrame(0, PMRect(10, 20, 110, 100));
    EXPECT_EQ(ReusableItemsCapacity() == 0 || ReusableItemsCapacity() >= 8, true);
    // Room is made only when the registry is full: the ninth entry takes it from 8 to 8 + 4 = 12,
    // the thirteenth from 12 to 12 + 6 = 18.
    const int32 expected[] = {8, 8, 8, 8, 8, 8, 8, 8, 12, 12, 12, 12, 18};
    for (int32 i = 0; i < 13; ++i) {
        // The same frame and file are registered again and again with another option, and each
        // call gets an entry of its own.
        ASSERT_EQ(RegisterReusableItem(db, f, name, kReusablePictureFile, i), i);
        // Clearing keeps the capacity, so growth can be followed from the start only if no earlier
        // test in this process has enlarged the registry.
        if (i == 0 && ReusableItemsCapacity() != 8)
            GTEST_SKIP() << "an earlier test already grew the registry";
        EXPECT_EQ(ReusableItemsCapacity(), expected[i]) << "entries " << i + 1;
    }
    ClearReusableItems();
    EXPECT_EQ(CountReusableItems(), 0);
    EXPECT_EQ(ReusableItemsCapacity(), 18);
    Mode(0, 0);
    // The old entries must be out of reach after clearing even though their storage is kept.
    EXPECT_EQ(Found(f, name), uint32(-1));
}

}  // namespace
