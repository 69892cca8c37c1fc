// PlaceFileInFrame in the host stand-in: what a placement keeps (lock,
// clipping, the application's PDF-place preferences), what it replaces, how
// it fits and aligns, and that every failure leaves the frame, the place gun
// and the preferences as they were and answers its own result.
#include "tests/support/PlacementTestSupport.h"

#include "engine/pages/ClippingPath.h"
#include "engine/pages/ItemGeometry.h"
#include "engine/pages/PlaceFile.h"
#include "platform/sdk/ILink.h"
#include "platform/sdk/ILockPosition.h"
#include "platform/sdk/IPathGeometry.h"
#include "platform/sdk/IPlacedVectorItem.h"
#include "engine/reports/PlacementPrefs.h"

namespace {

using namespace placement_test;

// Place fills in the arguments these tests do not vary, so a test names only what it is about. Its
// defaults are page 1, crop 0, a transparent background, no fitting, no alignment and no link
// update.
class PlaceFile : public PlacementHost {
protected:
    int16 Place(const IDFile& file, UID target, int16 fitting = 0, int32 pdfPage = 1, int32 crop = 0,
                int16 transparent = 1, int16 h = 0, int16 v = 0, int16 updateLink = 0)
    {
        const UID none = kInvalidUID;
        return PlaceFileInFrame(db, file, &target, &none, UIDList(db), 0, 1, 0, 0, fitting, updateLink, pdfPage,
                                crop, transparent, h, v);
    }
    // An item that has no lock interface answers false here, the same as one that is unlocked.
    bool Locked(UID item)
    {
        InterfacePtr<ILockPosition> lock(db, item, IID_ILOCKPOSITION);
        return lock && lock->IsLocked();
    }
    // The settings come through the item passed in. The tests pass the frame rather than the
    // picture in it, so one call works before and after the content is exchanged.
    contentClipSettings Clip(UID item)
    {
        contentClipSettings s;
        ReadContentClipSettings(db, item, &s);
        return s;
    }
};

TEST_F(PlaceFile, PlacesAPictureIntoAnEmptyFrame)
{
    ASSERT_EQ(Place(FixtureFile("disc.png"), frame), kPlaceFileDone);
    ASSERT_EQ(ChildCount(frame), 1);
    EXPECT_EQ(db->GetClass(Child(frame)), kImageItemBoss);
    // The rectangle is relative to the frame's top-left corner. Without fitting the 100 x 80
    // picture keeps its size and sits in that corner of the larger frame.
    ExpectRect(InFrame(Child(frame), frame), PMRect(0, 0, 100, 80));
    EXPECT_EQ(PlaceGunCount(), 0);
    EXPECT_EQ(ErrorUtils::PMGetGlobalErrorCode(), kSuccess);
}

// A locked frame whose picture is clipped, and application preferences with
// a crop value that has no engine code of its own.
class PlaceIntoPreparedFrame : public PlaceFile {
protected:
    // The order matters: the clipping path is set on the frame's child, so the picture has to be
    // placed first. A failed assertion in here keeps the test body from running, so no test starts
    // from a half-prepared frame.
    void SetUp() override
    {
        PlaceFile::SetUp();
        ASSERT_EQ(Place(FixtureFile("disc.png"), frame), kPlaceFileDone);
        ASSERT_EQ(SetClippingPath(doc, db, Child(frame), IClipSettings::kDetectEdges, 0, 100, 2, 2.0, 1,
                                  kClipInvert | kClipUseFramePath),
                  0);
        clip = Clip(frame);
        ASSERT_EQ(clip.clippingType, IClipSettings::kDetectEdges);
        SetFrameLocked(db, frame, 1);
        ASSERT_TRUE(Locked(frame));
        // These values differ from the page, crop or transparency that the derived tests pass to
        // Place. A placement that left its own options in the application preferences would
        // therefore show up in ExpectPrefsAsBefore.
        PlacePrefs()->SetPageNumber(1);
        PlacePrefs()->SetCrop(kPDFCropBoundingBoxAllLayers);
        PlacePrefs()->SetTransparentBackground(0);
        // Kept so that later checks can tell the original picture from an equal one placed anew,
        // which would have another UID.
        oldContent = Child(frame);
    }
    void ExpectPrefsAsBefore()
    {
        EXPECT_EQ(PlacePrefs()->GetPageNumber(), 1);
        EXPECT_EQ(PlacePrefs()->GetCrop(), kPDFCropBoundingBoxAllLayers);
        EXPECT_EQ(PlacePrefs()->GetTransparentBackground(), 0);
    }
    // Compares with the settings SetUp read back from the frame, not with the arguments given to
    // SetClippingPath, so any conversion on the way in does not matter.
    void ExpectClipAsBefore(UID item)
    {
        const contentClipSettings now = Clip(item);
        EXPECT_EQ(now.clippingType, clip.clippingType);
        EXPECT_DOUBLE_EQ(now.threshold, clip.threshold);
        EXPECT_DOUBLE_EQ(now.inset, clip.inset);
        EXPECT_EQ(now.includeInsideEdges, clip.includeInsideEdges);
        EXPECT_EQ(now.invert, clip.invert);
        EXPECT_EQ(now.useHighResImage, clip.useHighResImage);
        EXPECT_EQ(now.restrictToFrame, clip.restrictToFrame);
        EXPECT_EQ(now.useFramePath, clip.useFramePath);
    }
    // The frame still shows its old picture with its clipping path.
    void ExpectFrameAsBefore()
    {
        EXPECT_TRUE(Locked(frame));
        // This assertion ends only the helper, not the calling test. The checks after it, the
        // preferences among them, are then skipped.
        ASSERT_EQ(ChildCount(frame), 1);
        EXPECT_EQ(Child(frame), oldContent);
        ExpectClipAsBefore(frame);
        InterfacePtr<IPathGeometry> paths(db, oldContent, IID_IPATHGEOMETRY);
        EXPECT_GT(paths->GetNumPaths(), 0);
        EXPECT_EQ(PlaceGunCount(), 0);
        EXPECT_EQ(ErrorUtils::PMGetGlobalErrorCode(), kSuccess);
        ExpectPrefsAsBefore();
    }

    contentClipSettings clip;
    UID oldContent = kInvalidUID;
};

TEST_F(PlaceIntoPreparedFrame, PageThreeKeepsLockClippingAndPreferences)
{
    // The caller counts pages from 1 and the placed item from 0, so page 3 is read back as 2. The
    // engine's crop code is likewise translated to the host's own constant, which is why two
    // different names are compared.
    ASSERT_EQ(Place(FixtureFile("three-pages.pdf"), frame, 0, 3, kEngineCropCrop, 1), kPlaceFileDone);
    EXPECT_TRUE(Locked(frame));
    ASSERT_EQ(ChildCount(frame), 1);
    const UID placed = Child(frame);
    EXPECT_NE(placed, oldContent);
    // Replacing deletes the old picture from the database instead of merely detaching it from the
    // frame.
    EXPECT_FALSE(db->IsValidUID(oldContent));
    InterfacePtr<IPDFAttributes> pdf(db, placed, IID_IPDFATTRIBUTES);
    ASSERT_TRUE(pdf);
    EXPECT_EQ(pdf->GetPageNumber(), 2);
    EXPECT_EQ(pdf->GetCrop(), kPDFCropCrop);
    EXPECT_TRUE(pdf->GetTransparentBackground());
    // The page is larger than the frame. With fitting 0 it is neither scaled nor cut down, so its
    // box runs past the frame's edges.
    ExpectRect(InFrame(placed, frame), PMRect(0, 0, 400, 200));
    ExpectClipAsBefore(frame);
    // The clipping path is the new graphic's own.
    InterfacePtr<IPathGeometry> paths(db, placed, IID_IPATHGEOMETRY);
    EXPECT_GT(paths->GetNumPaths(), 0);
    ExpectPrefsAsBefore();
    EXPECT_EQ(PlaceGunCount(), 0);
}

TEST_F(PlaceIntoPreparedFrame, AMissingPageIsReportedAsAnotherPage)
{
    // The file has three pages, so page 5 does not exist. The placement still stands and only the
    // answer differs from kPlaceFileDone, so a caller must not take every other answer to mean
    // that the frame is unchanged.
    EXPECT_EQ(Place(FixtureFile("three-pages.pdf"), frame, 0, 5), kPlaceFileOtherPDFPage);
    InterfacePtr<IPDFAttributes> pdf(db, Child(frame), IID_IPDFATTRIBUTES);
    ASSERT_TRUE(pdf);
    EXPECT_EQ(pdf->GetPageNumber(), 2);   // the host placed the last page
    EXPECT_TRUE(Locked(frame));
    ExpectPrefsAsBefore();
}

TEST_F(PlaceIntoPreparedFrame, ADamagedPictureLeavesEverythingAsItWas)
{
    // Page 2, the media crop and transparency 1 all differ from the prepared preferences, so this
    // also shows that the preferences are put back on the failing path.
    EXPECT_EQ(Place(Truncated("disc.jpg", 1500, "cut.jpg"), frame, 0, 2, kEngineCropMedia, 1),
              kPlaceFileImportFailed);
    ExpectFrameAsBefore();
}

TEST_F(PlaceIntoPreparedFrame, AFileOfNoKnownKindIsAnImportFailure)
{
    const fs::path text = base / "files" / "notes.txt";
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before Place opens it.
    std::ofstream(text) << "not a picture\n";
    EXPECT_EQ(Place(IDFile(text.string()), frame), kPlaceFileImportFailed);
    ExpectFrameAsBefore();
}

TEST_F(PlaceIntoPreparedFrame, FittingKindFourKeepsTheOldContent)
{
    // With kFitNone the new picture is added behind the old one instead of replacing it: child 0
    // stays the old content and the count goes from 1 to 2.
    ASSERT_EQ(Place(FixtureFile("disc.jpg"), frame, kFitNone), kPlaceFileDone);
    EXPECT_EQ(ChildCount(frame), 2);
    EXPECT_EQ(Child(frame, 0), oldContent);
    EXPECT_TRUE(Locked(frame));
}

TEST_F(PlaceIntoPreparedFrame, ACallersAbortedSequenceTakesThePlacementBack)
{
    // The placement has to be undoable as a part of a larger sequence. It succeeds first, and
    // aborting then brings the deleted picture back under its old UID together with its clipping
    // path.
    ICommandSequence* sequence = CmdUtils::BeginCommandSequence();
    ASSERT_EQ(Place(FixtureFile("three-pages.pdf"), frame, 0, 2), kPlaceFileDone);
    CmdUtils::AbortCommandSequence(sequence);
    ExpectFrameAsBefore();
}

class PlaceRefused : public PlaceFile {};

TEST_F(PlaceRefused, ATextFrameIsRefusedAndLeftAlone)
{
    const UID textFrame = NewTextFrame(PMRect(200, 200, 400, 300));
    // A text frame's single child is its column. The test keeps the UID to show that the refusal
    // came without the column being replaced or joined by a graphic.
    const UID column = Child(textFrame);
    // Differs from the requested page 2, so a refusal that left the request in the preferences
    // would be noticed.
    PlacePrefs()->SetPageNumber(1);
    EXPECT_EQ(Place(FixtureFile("three-pages.pdf"), textFrame, 0, 2), kPlaceFileRefused);
    EXPECT_EQ(ChildCount(textFrame), 1);
    EXPECT_EQ(Child(textFrame), column);
    EXPECT_EQ(PlaceGunCount(), 0);
    EXPECT_EQ(PlacePrefs()->GetPageNumber(), 1);
    EXPECT_EQ(ErrorUtils::PMGetGlobalErrorCode(), kSuccess);
}

TEST_F(PlaceRefused, NoDatabaseIsNotASuccess)
{
    const UID none = kInvalidUID;
    // The arguments are written out because Place would pass the fixture's database. The null
    // database gets an answer of its own, distinct from kPlaceFileDone.
    EXPECT_EQ(PlaceFileInFrame(nullptr, FixtureFile("disc.png"), &frame, &none, UIDList(), 0, 1, 0, 0, 0, 0, 1, 0,
                               1, 0, 0),
              kPlaceFileNoImportCommand);
}

TEST_F(PlaceRefused, WithoutAFrameOnlyTheImportIsDone)
{
    const UID none = kInvalidUID;
    // With an invalid target the import alone counts as done. The fixture's frame stays empty, and
    // the place gun must not be left loaded with the imported item.
    EXPECT_EQ(PlaceFileInFrame(db, FixtureFile("disc.png"), &none, &none, UIDList(db), 0, 1, 0, 0, 0, 0, 1, 0, 1,
                               0, 0),
              kPlaceFileDone);
    EXPECT_EQ(ChildCount(frame), 0);
    EXPECT_EQ(PlaceGunCount(), 0);
}

// Fitting and alignment of a 100 x 80 picture in a 144 x 144 frame, relative
// to the frame's top-left corner.
struct FitCase {
    const char* name;
    // Selects how content and frame are sized to each other. The value 9, beyond the known kinds,
    // gives the same result as 0.
    int16 fitting;
    // Applied after the fitting, each axis on its own: 0 keeps what the fitting gave, 1 is left or
    // top, 2 the centre, 3 right or bottom. Fitting 5 with 0 and 3 therefore stays centred across
    // (22) and moves to the bottom (64).
    int16 horizontal, vertical;
    // The expected content box as left, top, right, bottom.
    PMRect content;
};

// GoogleTest finds this by argument lookup and prints the case's name in failure messages instead
// of the raw bytes.
void PrintTo(const FitCase& c, std::ostream* os) { *os << c.name; }

class PlaceFitting : public PlaceFile, public ::testing::WithParamInterface<FitCase> {};

TEST_P(PlaceFitting, ContentEndsWhereTheOptionsSay)
{
    const FitCase& c = GetParam();
    // Another picture goes in first, so each case also shows that the new one replaces it and that
    // the fitting is worked out for the new one.
    ASSERT_EQ(Place(FixtureFile("disc.jpg"), frame), kPlaceFileDone);   // old content to replace
    ASSERT_EQ(Place(FixtureFile("disc.png"), frame, c.fitting, 1, 0, 1, c.horizontal, c.vertical), kPlaceFileDone);
    ASSERT_EQ(ChildCount(frame), 1);
    EXPECT_EQ(db->GetClass(Child(frame)), kImageItemBoss);
    ExpectRect(InFrame(Child(frame), frame), c.content);
}

// Filling takes the larger ratio, 144/80 = 1.8, giving 180 x 144 from the top-left corner. Fitting
// takes the smaller, 1.44, giving 144 x 115.2 with (144 - 115.2) / 2 = 14.4 above it. Centring
// leaves (144 - 100) / 2 = 22 and (144 - 80) / 2 = 32. ContentToFrame stretches each axis by its
// own ratio.
INSTANTIATE_TEST_SUITE_P(
    Cases, PlaceFitting,
    ::testing::Values(FitCase{"TopLeft", 0, 0, 0, PMRect(0, 0, 100, 80)},
                      FitCase{"FillProportionally", 1, 0, 0, PMRect(0, 0, 180, 144)},
                      FitCase{"FitProportionallyAndCentre", 2, 0, 0, PMRect(0, 14.4, 144, 129.6)},
                      FitCase{"FrameToContent", 3, 0, 0, PMRect(0, 0, 100, 80)},
                      FitCase{"Centre", 5, 0, 0, PMRect(22, 32, 122, 112)},
                      FitCase{"ContentToFrame", 8, 0, 0, PMRect(0, 0, 144, 144)},
                      FitCase{"NoFittingAboveEight", 9, 0, 0, PMRect(0, 0, 100, 80)},
                      FitCase{"CentredByAlignment", 0, 2, 2, PMRect(22, 32, 122, 112)},
                      FitCase{"RightBottom", 0, 3, 3, PMRect(44, 64, 144, 144)},
                      FitCase{"LeftTopAfterCentring", 5, 1, 1, PMRect(0, 0, 100, 80)},
                      FitCase{"OnlyVertical", 5, 0, 3, PMRect(22, 64, 122, 144)}),
    [](const ::testing::TestParamInfo<FitCase>& info) { return std::string(info.param.name); });

// The parameterised case measures the content relative to the frame and cannot see the frame's own
// size. Here the 144 x 144 frame must shrink to the picture's 100 x 80.
TEST_F(PlaceFile, FrameToContentResizesTheFrame)
{
    ASSERT_EQ(Place(FixtureFile("disc.png"), frame, 3), kPlaceFileDone);
    EXPECT_NEAR(Bounds(frame).Width(), 100, 1e-6);
    EXPECT_NEAR(Bounds(frame).Height(), 80, 1e-6);
}

// ---- Links ------------------------------------------------------------------------

TEST_F(PlaceFile, ContentNameOfAnEmptyFrame)
{
    // Both outputs start with values the call must overwrite. An empty frame answers 1, yet still
    // gets the in-order state and an empty name.
    int32 state = 9;
    Str255 name = {3, 'a', 'b', 'c'};
    EXPECT_EQ(GetFrameContentName(db, frame, &state, name), 1);
    EXPECT_EQ(state, kLinkInOrder);
    EXPECT_EQ(name[0], 0);
}

TEST_F(PlaceFile, ContentNameAndLinkStates)
{
    // A private copy, because the test later overwrites and deletes the file.
    const IDFile file = Copy("disc.png", "picture.png");
    ASSERT_EQ(Place(file, frame), kPlaceFileDone);
    int32 state = 9;
    Str255 name = {0};
    ASSERT_EQ(GetFrameContentName(db, frame, &state, name), 0);
    EXPECT_EQ(state, kLinkInOrder);
    // The name is a length-prefixed string: byte 0 holds the count and the characters start at
    // byte 1. It is the full path, not only the file's name.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(name + 1), name[0]), file.GetPath());

    // Changed on disk: out of date; updating brings it back in order.
    fs::copy_file(Fixture("disc.jpg"), file.GetPath(), fs::copy_options::overwrite_existing);
    // The time is moved on by an hour so that the file is clearly newer than at placing, whatever
    // resolution the file system's times have.
    fs::last_write_time(file.GetPath(), fs::last_write_time(file.GetPath()) + std::chrono::hours(1));
    EXPECT_EQ(GetFrameContentName(db, frame, &state, nullptr), 0);
    EXPECT_EQ(state, kLinkOutOfDate);
    EXPECT_EQ(UpdateFrameContentLink(db, frame), 0);
    EXPECT_EQ(GetFrameContentName(db, frame, &state, nullptr), 0);
    EXPECT_EQ(state, kLinkInOrder);
    EXPECT_EQ(UpdateFrameContentLink(db, frame), 0);   // nothing to do

    fs::remove(file.GetPath());
    EXPECT_EQ(GetFrameContentName(db, frame, &state, nullptr), 0);
    EXPECT_EQ(state, kLinkMissing);
}

TEST_F(PlaceFile, RelinkToAnotherFile)
{
    const IDFile first = Copy("disc.png", "first.png");
    const IDFile second = Copy("disc.jpg", "second.jpg");
    ASSERT_EQ(Place(first, frame), kPlaceFileDone);
    EXPECT_EQ(RelinkItemToFile(db, frame, second.GetPath().c_str()), 0);
    Str255 name = {0};
    ASSERT_EQ(GetFrameContentName(db, frame, nullptr, name), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(name + 1), name[0]), second.GetPath());
    // A frame without content has nothing to relink; no database is 1.
    const UID empty = NewFrame(0, PMRect(300, 300, 400, 400));
    // The answer 0 is the same as after a real relink, so it does not tell a caller whether
    // anything was relinked.
    EXPECT_EQ(RelinkItemToFile(db, empty, second.GetPath().c_str()), 0);
    EXPECT_EQ(RelinkItemToFile(nullptr, frame, second.GetPath().c_str()), 1);
}

TEST_F(PlaceFile, GraphicFrameWithoutText)
{
    // A frame counts as graphic both when it is empty and when it holds a picture; only the text
    // frame and the null database give false.
    EXPECT_TRUE(IsGraphicFrameWithoutText(db, frame));
    ASSERT_EQ(Place(FixtureFile("disc.png"), frame), kPlaceFileDone);
    EXPECT_TRUE(IsGraphicFrameWithoutText(db, frame));
    EXPECT_FALSE(IsGraphicFrameWithoutText(db, NewTextFrame(PMRect(200, 200, 300, 300))));
    EXPECT_FALSE(IsGraphicFrameWithoutText(nullptr, frame));
}

}  // namespace
