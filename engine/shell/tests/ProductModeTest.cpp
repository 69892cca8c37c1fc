// The product mode: the mode flags that follow each mode through its own
// slot of the settings, the settings written before the switch and the rules
// plug-in told of it (request 2031, answered by the busstubs stand-in), and
// the names and classes chosen by mode.
#include "engine/shell/ProductMode.h"

#include <gtest/gtest.h>

#include "common/FileLayer.h"
#include "common/ModelInterfaces.h"
#include "engine/shell/AppPrefs.h"
#include "engine/shell/EngineGlobals.h"
#include "tests/support/StubHostFixture.h"

namespace {

using namespace foundation_test;

// Switches the product mode and checks where four live flag bytes go: into the slot of the mode
// saved last, then replaced from the slot of the new mode. A switch also writes the settings file
// and sends request 2031 to the rules plug-in. The settings and the current mode outlive a test,
// so the fixture resets both before and after each one.
constexpr int32 kLive[4] = {kPrefsModeFlagA, kPrefsModeFlagB, kPrefsModeFlagC, kPrefsModeFlagD};

class ProductModeTest : public StubHost {
protected:
    void SetUp() override
    {
        StubHost::SetUp();
        SetCurrentProductMode(kCorvaneMode);
        SetDefaultPreferences();
        char path[kPathBufferSize];
        GetPreferencesFilePath(path);
        // Kept so that a test can delete the file and see whether a switch writes it again.
        prefsFile = path;
    }
    void TearDown() override
    {
        SetCurrentProductMode(kCorvaneMode);
        SetDefaultPreferences();
        StubHost::TearDown();
    }

    static void SetFlags(int32 at, const uint8 (&v)[4])
    {
        // A slot holds its four flags in consecutive bytes, from at to at + 3.
        for (int32 i = 0; i < 4; ++i)
            GetAppPrefs().SetByte(at + i, v[i]);
    }
    static void SetLive(const uint8 (&v)[4])
    {
        // The live flags have offsets of their own, so they go through kLive and not through a
        // base plus an index.
        for (int32 i = 0; i < 4; ++i)
            GetAppPrefs().SetByte(kLive[i], v[i]);
    }
    static std::string Flags(int32 at)
    {
        std::string s;
        // One digit per flag, so the bytes 0, 1, 0, 1 read "0101".
        for (int32 i = 0; i < 4; ++i)
            s += char('0' + GetAppPrefs().GetByte(at + i));
        return s;
    }
    static std::string Live()
    {
        std::string s;
        for (int32 at : kLive)
            s += char('0' + GetAppPrefs().GetByte(at));
        return s;
    }
    // Gives 0 when the latest request to the rules plug-in was not 2031, so the number is a count
    // of mode changes only while 2031 is the last request.
    int32 ModeChangedCalls() { return Last(kRulesModuleCode).requestCode == 2031 ? Last(kRulesModuleCode).count : 0; }

    fs::path prefsFile;
};

TEST_F(ProductModeTest, NothingHappensWhenTheModeIsCurrentAndOnlyChangesCount)
{
    // The 0 as second argument carries out the switch even if the mode is already current; with 1
    // a call for the current mode does nothing.
    SetProductMode(kTarifexMode, 0);
    // Taken after the first switch, so only the second call could raise it.
    const int32 calls = ModeChangedCalls();
    fs::remove(prefsFile);
    SetLive({1, 1, 1, 1});

    EXPECT_EQ(SetProductMode(kTarifexMode, 1), 0);
    EXPECT_FALSE(fs::exists(prefsFile));
    EXPECT_EQ(ModeChangedCalls(), calls);
    EXPECT_EQ(Live(), "1111");
}

TEST_F(ProductModeTest, FreshSettingsLoadTheModesSlotWithoutSavingIntoOne)
{
    // -1 means that no mode has been saved yet, so there is no slot to put the live flags into.
    ASSERT_EQ(GetAppPrefs().GetInt16(kPrefsModeLastSaved), -1);
    SetFlags(kPrefsModeSlot0, {0, 1, 0, 1});
    SetFlags(kPrefsModeSlot1, {1, 1, 1, 1});
    // Different from both slots: a wrong save would turn slot 0 or slot 1 into "0000".
    SetLive({0, 0, 0, 0});
    fs::remove(prefsFile);

    EXPECT_EQ(SetProductMode(kCorvaneMode, 0), 0);
    EXPECT_EQ(Live(), "0101");
    EXPECT_EQ(Flags(kPrefsModeSlot0), "0101");
    EXPECT_EQ(Flags(kPrefsModeSlot1), "1111");
    EXPECT_EQ(GetAppPrefs().GetInt16(kPrefsModeLastSaved), kCorvaneMode);

    // Written, with the mode saved, and the rules plug-in told.
    const std::string file = ReadFile(prefsFile);
    // The size is asserted because the checks below index into the content.
    ASSERT_EQ(file.size(), size_t(kAppPrefsSize));
    // The mode takes two bytes. The length is given because a string built from the bare literal
    // would end at its first zero byte.
    EXPECT_EQ(file.substr(kPrefsModeLastSaved, 2), std::string("\0\0", 2));
    // Flag B is 1 only after the slot has been loaded, so the file was written after the flags
    // changed.
    EXPECT_EQ(file[kPrefsModeFlagB], 1);
    EXPECT_EQ(Last(kRulesModuleCode).requestCode, 2031);
    EXPECT_EQ(GetCurrentProductMode(), kCorvaneMode);
}

TEST_F(ProductModeTest, EachModeKeepsItsFlagsAcrossSwitches)
{
    // Makes Corvane the mode saved last, so the next switch stores the live flags in slot 0.
    SetProductMode(kCorvaneMode, 0);
    SetFlags(kPrefsModeSlot1, {1, 0, 0, 1});
    SetLive({0, 1, 1, 0});   // changed in Corvane mode before the first switch

    SetProductMode(kTarifexMode, 1);
    EXPECT_EQ(GetCurrentProductMode(), kTarifexMode);
    EXPECT_EQ(Live(), "1001");
    // The live 0110 went into slot 0 before slot 1's 1001 replaced it; the opposite order would
    // leave 1001 in both.
    EXPECT_EQ(Flags(kPrefsModeSlot0), "0110");
    SetLive({1, 1, 0, 1});   // changed in Tarifex mode

    SetProductMode(kCorvaneMode, 1);
    EXPECT_EQ(Live(), "0110");
    EXPECT_EQ(Flags(kPrefsModeSlot1), "1101");
    SetProductMode(kTarifexMode, 1);
    EXPECT_EQ(Live(), "1101");
    EXPECT_EQ(ReadFile(prefsFile)[kPrefsModeLastSaved], kTarifexMode);
}

TEST_F(ProductModeTest, AnotherModeValueSkipsTheFlags)
{
    SetProductMode(kCorvaneMode, 0);
    SetLive({1, 0, 1, 0});
    // Mode 7 has no slot, so the live flags stay as they are, yet 7 is recorded as the mode saved
    // last.
    SetProductMode(7, 0);
    EXPECT_EQ(Live(), "1010");
    EXPECT_EQ(GetAppPrefs().GetInt16(kPrefsModeLastSaved), 7);
    // Coming back from it loads mode 0's slot without saving into any.
    SetFlags(kPrefsModeSlot0, {0, 0, 0, 1});
    // The last saved mode is 7, so the live 1010 is stored nowhere and slot 0's 0001 takes its
    // place.
    SetProductMode(kCorvaneMode, 0);
    EXPECT_EQ(Live(), "0001");
}

TEST_F(ProductModeTest, NamesAndClassesByMode)
{
    SetCurrentProductMode(kCorvaneMode);
    EXPECT_STREQ(GetProductName(), "Corvane");
    EXPECT_EQ(GetDataTagAttrClassID(), ClassID(0xC3906));
    SetCurrentProductMode(kTarifexMode);
    EXPECT_STREQ(GetProductName(), "Tarifex");
    EXPECT_EQ(GetDataTagAttrClassID(), ClassID(0xACE06));
}

}  // namespace
