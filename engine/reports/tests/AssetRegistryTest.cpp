// The asset registry on its own: indexes in registration order, one entry
// per name whatever its case or encoding, a second registration that keeps
// the first type, the counts of found and missing assets, and the clear.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/reports/AssetRegistry.h"

namespace {

class AssetRegistry : public ::testing::Test {
protected:
    void SetUp() override { ClearAssetRegistry(); }
    void TearDown() override { ClearAssetRegistry(); }

    static std::pair<int32, int32> Counts()
    {
        int32 found = -7;
        int32 missing = -7;
        CountRegisteredAssets(&found, &missing);
        return {found, missing};
    }
};

TEST_F(AssetRegistry, NamesAreOneEntryWhateverTheirCaseOrEncoding)
{
    uint32 index = 99;
    RegisterAssetText("Logo.tif", "/a/Logo.tif", kAssetNameUTF8, kAssetGenericFile, nullptr, &index);
    EXPECT_EQ(index, 0u);
    // "Café" in UTF-8 and in the platform encoding (Mac Roman é is 0x8E).
    RegisterAssetText("Caf\xC3\xA9.indd", "", kAssetNameUTF8, kAssetLayoutFile, nullptr, &index);
    EXPECT_EQ(index, 1u);

    struct Case {
        const char* name;
        int16 encoding;
        uint32 index;
    } cases[] = {
        {"logo.TIF", kAssetNameUTF8, 0},
        {"LOGO.tif", kAssetNamePlatform, 0},
        {"CAF\xC3\x89.INDD", kAssetNameUTF8, 1},   // Latin-1 capitals fold too
        {"Caf\x8E.indd", kAssetNamePlatform, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        char path[kAssetPathBufferSize] = "untouched";
        int32 type = -1;
        uint32 at = 99;
        ASSERT_TRUE(FindRegisteredAsset(c.name, path, c.encoding, &type, nullptr, &at));
        EXPECT_EQ(at, c.index);
        EXPECT_STREQ(path, c.index == 0 ? "/a/Logo.tif" : "");
        EXPECT_EQ(type, c.index == 0 ? kAssetGenericFile : kAssetLayoutFile);
    }

    char path[kAssetPathBufferSize] = "untouched";
    int32 type = 42;
    uint32 at = 42;
    EXPECT_FALSE(FindRegisteredAsset("Logo.tiff", path, kAssetNameUTF8, &type, nullptr, &at));
    EXPECT_STREQ(path, "untouched");
    EXPECT_EQ(type, 42);
    EXPECT_EQ(at, 42u);
    EXPECT_FALSE(FindRegisteredAsset(nullptr, path, kAssetNameUTF8, &type, nullptr, &at));
}

TEST_F(AssetRegistry, ASecondRegistrationReplacesThePathAndKeepsTheFirstType)
{
    RegisterAsset(PMString("Card.indd"), PMString(), kAssetNamePlatform, kAssetLayoutFile, nullptr, nullptr);
    assetStatusRec checked;
    checked.code = 200;
    checked.message = PMString("HTTP STATUS: OK");
    checked.check = kAssetVerified;
    uint32 index = 99;
    RegisterAsset(PMString("CARD.INDD"), PMString("/jobs/Card.indd"), kAssetNameUTF8, kAssetBarCodeFile, &checked,
                  &index);
    EXPECT_EQ(index, 0u);
    // Without a status the stored one stays.
    RegisterAsset(PMString("card.indd"), PMString("/jobs/Card2.indd"), kAssetNameUTF8, kAssetGenericFile, nullptr,
                  nullptr);

    PMString name;
    PMString path;
    int16 encoding = -1;
    int32 type = -1;
    assetStatusRec status;
    ASSERT_TRUE(GetRegisteredAsset(0, &name, &path, &encoding, &type, &status));
    EXPECT_EQ(name.GetUTF8String(), "Card.indd");
    EXPECT_EQ(path.GetUTF8String(), "/jobs/Card2.indd");
    EXPECT_EQ(encoding, kAssetNamePlatform);
    EXPECT_EQ(type, kAssetLayoutFile);
    EXPECT_EQ(status.code, 200);
    EXPECT_EQ(status.message.GetUTF8String(), "HTTP STATUS: OK");
    EXPECT_EQ(status.check, kAssetVerified);
    EXPECT_FALSE(GetRegisteredAsset(1, &name, &path, &encoding, &type, &status));

    // A new entry without a status has the untried one.
    RegisterAssetText("b.tif", nullptr, kAssetNameUTF8, kAssetGenericFile, nullptr, &index);
    EXPECT_EQ(index, 1u);
    ASSERT_TRUE(GetRegisteredAsset(1, nullptr, &path, nullptr, nullptr, &status));
    EXPECT_TRUE(path.IsEmpty());
    EXPECT_EQ(status.code, -1);
    EXPECT_TRUE(status.message.IsEmpty());
    EXPECT_TRUE(status.file.IsEmpty());
    EXPECT_EQ(status.check, kAssetNotChecked);
}

TEST_F(AssetRegistry, CountsTakeADamagedFileForMissing)
{
    EXPECT_EQ(Counts(), std::make_pair(0, 0));
    RegisterAssetText("found.tif", "/a/found.tif", kAssetNameUTF8, kAssetGenericFile, nullptr, nullptr);
    RegisterAssetText("missing.tif", "", kAssetNameUTF8, kAssetGenericFile, nullptr, nullptr);
    assetStatusRec verified;
    verified.check = kAssetVerified;
    RegisterAssetText("verified.tif", "/a/verified.tif", kAssetNameUTF8, kAssetGenericFile, &verified, nullptr);
    EXPECT_EQ(Counts(), std::make_pair(2, 1));

    assetStatusRec damaged;
    damaged.check = kAssetDamaged;
    RegisterAssetText("found.tif", "/a/found.tif", kAssetNameUTF8, kAssetGenericFile, &damaged, nullptr);
    EXPECT_EQ(Counts(), std::make_pair(1, 2));

    int32 missing = -7;
    CountRegisteredAssets(nullptr, &missing);
    EXPECT_EQ(missing, 2);
    CountRegisteredAssets(nullptr, nullptr);
}

TEST_F(AssetRegistry, ClearStartsTheIndexesAndTheMissingLogAgain)
{
    RegisterAssetText("a.tif", "", kAssetNameUTF8, kAssetGenericFile, nullptr, nullptr);
    EXPECT_TRUE(MarkMissingAssetLogged(PMString("a.tif")));
    EXPECT_FALSE(MarkMissingAssetLogged(PMString("A.TIF")));

    ClearAssetRegistry();
    EXPECT_EQ(Counts(), std::make_pair(0, 0));
    EXPECT_FALSE(GetRegisteredAsset(0, nullptr, nullptr, nullptr, nullptr, nullptr));
    EXPECT_FALSE(FindRegisteredAsset("a.tif", nullptr, kAssetNameUTF8, nullptr, nullptr, nullptr));
    uint32 index = 99;
    RegisterAssetText("b.tif", "", kAssetNameUTF8, kAssetGenericFile, nullptr, &index);
    EXPECT_EQ(index, 0u);
    EXPECT_TRUE(MarkMissingAssetLogged(PMString("a.tif")));
}

}  // namespace
