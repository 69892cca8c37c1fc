// The application's PDF-place preferences through the engine's crop codes:
// every host crop value read, every engine code written, codes outside 1-7
// leaving the crop alone, and the exact save and restore.
#include "tests/support/PlacementTestSupport.h"

#include "engine/reports/PlacementPrefs.h"
#include "platform/sdk/IPlacedVectorItem.h"

namespace {

using namespace placement_test;

class PlacementPrefs : public PlacementHost {};

TEST_F(PlacementPrefs, HostCropValuesReadAsEngineCodes)
{
    const int32 engineCodeOf[8] = {1, 1, 3, 4, 5, 6, 7, 2};
    for (int32 host = 0; host < 8; ++host) {
        PlacePrefs()->SetCrop(host);
        PlacePrefs()->SetPageNumber(host + 1);
        PlacePrefs()->SetTransparentBackground(host % 2);
        int32 page = 0, crop = 0;
        int16 transparent = 9;
        ASSERT_EQ(GetPlacementPreference(&page, &crop, &transparent), 0);
        EXPECT_EQ(crop, engineCodeOf[host]) << "host crop " << host;
        EXPECT_EQ(page, host + 1);
        EXPECT_EQ(transparent, host % 2);
    }
}

TEST_F(PlacementPrefs, EngineCodesWriteHostCropValues)
{
    const int32 hostValueOf[8] = {-1, 0, 7, 2, 3, 4, 5, 6};
    for (int32 code = 1; code <= 7; ++code) {
        ASSERT_EQ(SetPlacementPreference(code, code, 0), 0);
        EXPECT_EQ(PlacePrefs()->GetCrop(), hostValueOf[code]) << "engine code " << code;
        EXPECT_EQ(PlacePrefs()->GetPageNumber(), code);
        EXPECT_EQ(PlacePrefs()->GetTransparentBackground(), 0);
    }
}

TEST_F(PlacementPrefs, CodesOutsideTheTableLeaveTheCrop)
{
    for (int32 code : {0, 8, -1}) {
        PlacePrefs()->SetCrop(kPDFCropTrim);
        ASSERT_EQ(SetPlacementPreference(2, code, 1), 0);
        EXPECT_EQ(PlacePrefs()->GetCrop(), kPDFCropTrim) << "engine code " << code;
        EXPECT_EQ(PlacePrefs()->GetPageNumber(), 2);
        EXPECT_EQ(PlacePrefs()->GetTransparentBackground(), 1);
    }
}

// The bounding box of all layers has no engine code: going through the
// engine codes would give the plain bounding box back.
TEST_F(PlacementPrefs, SavedPreferencesComeBackExactly)
{
    PlacePrefs()->SetCrop(kPDFCropBoundingBoxAllLayers);
    PlacePrefs()->SetPageNumber(4);
    PlacePrefs()->SetTransparentBackground(0);
    hostPlacementPrefs saved;
    ASSERT_TRUE(SaveHostPlacementPrefs(&saved));
    SetPlacementPreference(1, kEngineCropMedia, 1);
    RestoreHostPlacementPrefs(saved);
    EXPECT_EQ(PlacePrefs()->GetCrop(), kPDFCropBoundingBoxAllLayers);
    EXPECT_EQ(PlacePrefs()->GetPageNumber(), 4);
    EXPECT_EQ(PlacePrefs()->GetTransparentBackground(), 0);
}

TEST(PlacementPrefsWithoutHost, AnswerMinusOne)
{
    int32 page = 7;
    EXPECT_EQ(GetPlacementPreference(&page, nullptr, nullptr), -1);
    EXPECT_EQ(page, 7);
    EXPECT_EQ(SetPlacementPreference(1, 1, 1), -1);
}

}  // namespace
