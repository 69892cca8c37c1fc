// The parts of the graphic placement that need no document: the preflight
// object list that a preflight run fills, and the registration of a file
// chosen for a missing asset.
#include "engine/merge/GraphicPlacement.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/merge/ItemRecords.h"
#include "engine/reports/AssetRegistry.h"
#include "platform/sdk/IDFile.h"

namespace {

class PreflightObjects : public ::testing::Test {
protected:
    void SetUp() override
    {
        ClearPreflightObjectList();
        g.preflightActive = 1;
    }
    void TearDown() override { ClearPreflightObjectList(); }

    graphicPlacementRec g;
};

TEST_F(PreflightObjects, OneEntryPerItemAndOneCloneEntryPerAssetAndOptions)
{
    NoteCloneUse(g, 10, 4, 1, 0, 1);
    NoteCloneUse(g, 10, 4, 1, 0, 1);   // the same frame visited again
    NoteCloneUse(g, 11, 4, 1, 0, 1);   // another frame, the same picture
    NoteCloneUse(g, 10, 4, 2, 0, 1);   // another page of it
    NoteCloneUse(g, 10, 4, 1, 3, 1);   // another crop
    NoteCloneUse(g, 10, 4, 1, 0, 0);   // another background
    NoteCloneUse(g, 12, -1, 0, 0, 1);  // no asset

    const std::vector<PreflightObjectRec>& list = GetPreflightObjectList();
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].uid, 10);
    EXPECT_EQ(list[0].cloneUid, 0);
    ASSERT_EQ(list[0].clones.size(), 4u);
    const CloneRec& first = list[0].clones[0];
    EXPECT_EQ(first.index, 4);
    EXPECT_EQ(first.useCount, 2);
    EXPECT_EQ(first.objectIndex, -1);
    EXPECT_EQ(first.cloneIndex, -1);
    EXPECT_EQ(list[0].clones[1].page, 2);
    EXPECT_EQ(list[0].clones[2].cropTo, 3);
    EXPECT_EQ(list[0].clones[3].transparentBackground, 0);
    for (size_t i = 1; i < 4; ++i)
        EXPECT_EQ(list[0].clones[i].useCount, 1);
    EXPECT_EQ(list[1].uid, 11);
    ASSERT_EQ(list[1].clones.size(), 1u);
    EXPECT_EQ(list[1].clones[0].useCount, 1);
    ASSERT_EQ(list[2].clones.size(), 1u);
    EXPECT_EQ(list[2].clones[0].index, -1);
}

TEST_F(PreflightObjects, NothingIsNotedOutsideAPreflightRun)
{
    g.preflightActive = 0;
    NoteCloneUse(g, 10, 4, 1, 0, 1);
    EXPECT_TRUE(GetPreflightObjectList().empty());
}

// The chosen file is registered under the missing name, read in the data's
// encoding; the kind follows the missing name's extension, whatever the
// chosen file is called.
TEST(ChosenAssetFile, IsRegisteredUnderTheMissingName)
{
    struct Case {
        const char* missing;   // as the data holds it
        int16 dataIsUTF8;
        const char* registeredAs;   // UTF-8
        const char* chosen;
        uint32 kind;
    } cases[] = {
        {"Brochure.INDD", 1, "Brochure.INDD", "/art/brochure.pdf", kAssetLayoutFile},
        {"group.Mt", 1, "group.Mt", "/art/group.png", kAssetLayoutFile},
        {"/jobs/old.indd/logo.png", 1, "/jobs/old.indd/logo.png", "/art/logo.indd", kAssetGenericFile},
        {"caf\xC3\xA9.indd", 1, "caf\xC3\xA9.indd", "/art/cafe.png", kAssetLayoutFile},
        {"th\x8E.png", 0, "th\xC3\xA9.png", "/art/the.png", kAssetGenericFile},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.registeredAs);
        ClearAssetRegistry();
        graphicPlacementRec g;
        g.dataIsUTF8 = c.dataIsUTF8;
        if (c.dataIsUTF8 == 1)
            g.dataText.SetFromUTF8(c.missing);
        else
            g.dataText.SetCString(c.missing);
        UseChosenAssetFile(g, PMString::FromUTF8(c.chosen));
        EXPECT_EQ(g.assetFound, 1);
        EXPECT_EQ(g.assetKind, c.kind);
        EXPECT_EQ(g.dataText.GetUTF8String(), c.chosen);

        char path[kAssetPathBufferSize] = {0};
        int32 type = -1;
        uint32 index = 99;
        ASSERT_TRUE(FindRegisteredAsset(c.registeredAs, path, kAssetNameUTF8, &type, nullptr, &index));
        EXPECT_STREQ(path, c.chosen);
        EXPECT_EQ(uint32(type), c.kind);
        EXPECT_EQ(index, g.assetIndex);
    }
    ClearAssetRegistry();
}

// Without a clone made for the frame the file is placed as usual and
// nothing is restored (the swap itself: PreflightClonesHostTest).
TEST_F(PreflightObjects, ClonesAreFoundOnlyForTheirFileAndOptions)
{
    ClearAssetRegistry();
    uint32 logo = 0, other = 0;
    RegisterAssetText("logo.png", "/art/logo.png", kAssetNameUTF8, int32(kAssetGenericFile), nullptr, &logo);
    RegisterAssetText("other.png", "/art/other.png", kAssetNameUTF8, int32(kAssetGenericFile), nullptr, &other);
    const IDFile file(std::string("/art/logo.png"));
    UIDRef frame(nullptr, UID(10));
    int32 value = 7;
    EXPECT_FALSE(CheckPreflightClone(&frame, file, 1, 0, 1, &value)) << "an empty list";
    EXPECT_EQ(value, 0);
    EXPECT_EQ(RestorePreflightClone(frame), 0);

    NoteCloneUse(g, 10, int32(logo), 1, 0, 1);
    NoteCloneUse(g, 10, int32(logo), 1, 0, 1);
    NoteCloneUse(g, 10, int32(other), 2, 0, 1);
    EXPECT_FALSE(CheckPreflightClone(&frame, file, 1, 0, 1, &value)) << "no clone made yet";
    EXPECT_EQ(RestorePreflightClone(frame), 0);

    ClearAssetRegistry();
}

}  // namespace
