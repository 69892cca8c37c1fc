// Clipping paths of placed graphics in the host stand-in: traced paths, the
// no-change case, copied and inset paths, inversion, the single picture
// inside a group, and re-applying settings carried over to a new picture.
#include "tests/support/PlacementTestSupport.h"

#include "engine/pages/ClippingPath.h"
#include "engine/pages/ItemGeometry.h"
#include "engine/pages/PlaceFile.h"
#include "platform/host/Documents.h"
#include "platform/sdk/IPathGeometry.h"

namespace {

using namespace placement_test;

// Each test starts with disc.png placed in a frame and not yet clipped. Paths are read from the
// picture and settings through the frame, so the tests see both places that a clipping call
// changes.
class ClippingPath : public PlacementHost {
protected:
    void SetUp() override
    {
        PlacementHost::SetUp();
        const UID none = kInvalidUID;
        ASSERT_EQ(PlaceFileInFrame(db, FixtureFile("disc.png"), &frame, &none, UIDList(db), 0, 1, 0, 0, 0, 0, 1, 0, 1,
                                   0, 0),
                  kPlaceFileDone);
        // The placed picture is the frame's child; its UID exists only after placing, so this has
        // to follow the call above.
        image = Child(frame);
        ASSERT_NE(image, kInvalidUID);
    }
    // The defaults give a plain call with no inset, no flags and threshold 100. Tests that leave
    // the threshold out compare the stored value with that 100.
    int32 Clip(UID item, int32 type, PMReal inset = 0, int32 flags = 0, PMReal threshold = 100)
    {
        return SetClippingPath(doc, db, item, type, 0, threshold, inset, 2.0, 0, flags);
    }
    PMPathList Paths()
    {
        InterfacePtr<IPathGeometry> paths(db, image, IID_IPATHGEOMETRY);
        // A picture without the path interface gives an empty list, the same answer as a picture
        // without a path.
        return paths ? paths->GetPaths() : PMPathList();
    }
    static PMRect Box(const PMPath& path)
    {
        // The box starts inside out, so the first point sets all four sides. A path without points
        // leaves left at 1e9 and right at -1e9, which matches no expected rectangle.
        PMRect r(1e9, 1e9, -1e9, -1e9);
        for (const PMPoint& p : path.points)
            r = PMRect(std::min(r.left, p.x), std::min(r.top, p.y), std::max(r.right, p.x), std::max(r.bottom, p.y));
        return r;
    }
    contentClipSettings Settings()
    {
        contentClipSettings s;
        // The answer of the read is not checked here; the tests judge the values that arrive in s.
        ReadContentClipSettings(db, frame, &s);
        return s;
    }
    // Depth 0 after a call means that each command sequence it began was also ended.
    int32 SequenceDepth() { return CmdUtils::GetCommandProcessor()->GetSequenceDepth(); }

    UID image = kInvalidUID;
};

TEST_F(ClippingPath, ReapplyingTypeZeroDoesNothing)
{
    // Placing the picture in SetUp changed the database, so the flag is cleared first; afterwards
    // it speaks for the re-apply call alone.
    db->SetModified(false);
    EXPECT_EQ(ReapplyContentClipping(db, image), 1);
    EXPECT_TRUE(Paths().empty());
    EXPECT_FALSE(db->IsModified());
}

TEST_F(ClippingPath, DetectedEdgesTraceThePicture)
{
    ASSERT_EQ(Clip(image, IClipSettings::kDetectEdges), 0);
    const PMPathList paths = Paths();
    ASSERT_EQ(paths.size(), 1u);
    // The disc: centre (50, 40), radius 30.
    ExpectRect(Box(paths[0]), PMRect(20, 10, 80, 70), 2.5);
    EXPECT_EQ(Settings().clippingType, IClipSettings::kDetectEdges);
    EXPECT_DOUBLE_EQ(Settings().threshold, 100);
    EXPECT_EQ(SequenceDepth(), 0);
}

TEST_F(ClippingPath, TheSameSettingsTwiceChangeNothing)
{
    ASSERT_EQ(Clip(image, IClipSettings::kDetectEdges), 0);
    const PMPathList first = Paths();
    // The first call had to modify the database, so the flag is cleared between the two calls.
    // Equal paths alone would not tell a skipped call from a second trace with the same result;
    // the flag does.
    db->SetModified(false);
    EXPECT_EQ(Clip(image, IClipSettings::kDetectEdges), 0);
    EXPECT_EQ(Paths(), first);
    EXPECT_FALSE(db->IsModified());
    EXPECT_EQ(SequenceDepth(), 0);
}

TEST_F(ClippingPath, AnotherThresholdTracesAgain)
{
    ASSERT_EQ(Clip(image, IClipSettings::kDetectEdges), 0);
    db->SetModified(false);
    // Only the threshold differs from the first call, 200 against 100, and that is enough to count
    // as a change.
    EXPECT_EQ(Clip(image, IClipSettings::kDetectEdges, 0, 0, 200), 0);
    EXPECT_TRUE(db->IsModified());
    EXPECT_DOUBLE_EQ(Settings().threshold, 200);
}

TEST_F(ClippingPath, TheFilesPathIsCopiedAndInset)
{
    // A picture without a path of its own starts from its bounds.
    ASSERT_EQ(Clip(image, IClipSettings::kEmbeddedPath, 5), 0);
    const PMPathList paths = Paths();
    ASSERT_EQ(paths.size(), 1u);
    // The bounds are (0, 0, 100, 80), and an inset of 5 moves each side inwards: 0 + 5, 0 + 5, 100
    // - 5 and 80 - 5.
    ExpectRect(Box(paths[0]), PMRect(5, 5, 95, 75));
    EXPECT_EQ(Settings().clippingType, IClipSettings::kEmbeddedPath);
    EXPECT_DOUBLE_EQ(Settings().inset, 5);
}

TEST_F(ClippingPath, InvertedClippingAddsTheBoundsFirst)
{
    ASSERT_EQ(Clip(image, IClipSettings::kDetectEdges, 0, kClipInvert), 0);
    const PMPathList paths = Paths();
    // Order matters here: the picture's bounds come first and the traced disc second.
    ASSERT_EQ(paths.size(), 2u);
    ExpectRect(Box(paths[0]), PMRect(0, 0, 100, 80));
    ExpectRect(Box(paths[1]), PMRect(20, 10, 80, 70), 2.5);
    EXPECT_TRUE(Settings().invert);
}

TEST_F(ClippingPath, FlagBitsAreStored)
{
    // Three bits are set in one call and the invert bit is left out, so the checks below show that
    // each is stored by itself and none spills into invert.
    ASSERT_EQ(Clip(image, IClipSettings::kDetectEdges, 0, kClipHighResolution | kClipRestrictToFrame | kClipUseFramePath),
              0);
    const contentClipSettings s = Settings();
    EXPECT_TRUE(s.useHighResImage);
    EXPECT_TRUE(s.restrictToFrame);
    EXPECT_TRUE(s.useFramePath);
    EXPECT_FALSE(s.invert);
}

TEST_F(ClippingPath, TypeZeroRemovesTheClipping)
{
    ASSERT_EQ(Clip(image, IClipSettings::kDetectEdges), 0);
    // Without this check the test would also pass if no path had been made in the first place.
    ASSERT_FALSE(Paths().empty());
    EXPECT_EQ(Clip(image, IClipSettings::kNone), 0);
    EXPECT_TRUE(Paths().empty());
    EXPECT_EQ(Settings().clippingType, IClipSettings::kNone);
}

TEST_F(ClippingPath, TheSinglePictureInAGroupIsTheTarget)
{
    // The clipping call gets the group, but the results are still read from the frame and picture
    // inside it, which shows that the call found its way down to them.
    const UID group = host::GroupItems(doc, {frame});
    ASSERT_NE(group, kInvalidUID);
    ASSERT_EQ(Clip(group, IClipSettings::kDetectEdges), 0);
    EXPECT_EQ(Settings().clippingType, IClipSettings::kDetectEdges);
    EXPECT_EQ(Paths().size(), 1u);
}

TEST_F(ClippingPath, NoTargetStillEndsTheSequence)
{
    // A frame with nothing placed in it gives no picture to clip. That counts as success, answer
    // 0, and the depth shows that this way out closes its sequence too.
    const UID empty = NewFrame(0, PMRect(300, 300, 400, 400));
    EXPECT_EQ(Clip(empty, IClipSettings::kDetectEdges), 0);
    EXPECT_EQ(SequenceDepth(), 0);
}

// Settings copied onto a new picture without a path: re-applying traces the
// new picture and leaves the settings as they were copied.
TEST_F(ClippingPath, ReapplyingCarriedSettingsKeepsThem)
{
    contentClipSettings carried;
    carried.clippingType = IClipSettings::kDetectEdges;
    carried.threshold = 100;
    carried.inset = 1;
    carried.includeInsideEdges = 1;
    // This writes the settings only and makes no path, which the next check confirms. The picture
    // then has settings without the path they describe.
    ASSERT_EQ(WriteContentClipSettings(db, frame, carried), kSuccess);
    ASSERT_TRUE(Paths().empty());
    // The answer is 1 here as well as for type zero, so it does not tell whether anything was
    // traced; the paths have to show that.
    EXPECT_EQ(ReapplyContentClipping(db, image), 1);
    const PMPathList paths = Paths();
    ASSERT_EQ(paths.size(), 1u);
    // The carried inset of 1 shrinks the disc's box (20, 10, 80, 70) by 1 on each side.
    ExpectRect(Box(paths[0]), PMRect(21, 11, 79, 69), 2.5);
    const contentClipSettings s = Settings();
    EXPECT_EQ(s.clippingType, carried.clippingType);
    EXPECT_DOUBLE_EQ(s.threshold, carried.threshold);
    EXPECT_DOUBLE_EQ(s.inset, carried.inset);
    // The inset and inside-edges values differ from the zeros that Clip passes by default, so a
    // re-apply that stored default values instead of the carried ones would show up here.
    EXPECT_EQ(s.includeInsideEdges, 1);
    EXPECT_EQ(s.invert, 0);
    EXPECT_EQ(s.useHighResImage, 0);
    EXPECT_EQ(s.restrictToFrame, 0);
    EXPECT_EQ(s.useFramePath, 0);
}

}  // namespace
