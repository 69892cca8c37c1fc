// Names of the merge commands, the front document and the definition in use.
#include <gtest/gtest.h>

#include <string>

#include "common/StringHelpers.h"
#include "engine/shell/AppPrefs.h"
#include "engine/shell/EngineGlobals.h"
#include "engine/shell/EngineStrings.h"
#include "engine/run/MergeCommandNames.h"
#include "platform/sdk/StringTables.h"
#include "tests/support/FoundationTestFolders.h"
#include "tests/support/PascalStrings.h"

namespace {

using test_support::SetP;
using test_support::Text;


class MergeNames : public ::testing::Test {
protected:
    void SetUp() override
    {
        foundation_test::RegisterEngineStrings();
        SetDefaultPreferences();
        ClearEngineJobSlug();
    }
    void TearDown() override
    {
        GetCurrentDefinitionName()[0] = 0;
        ClearEngineJobSlug();
        SetDefaultPreferences();
    }
};

TEST_F(MergeNames, EachCommandHasItsTranslatedName)
{
    const std::pair<int32, const char*> names[] = {
        {0x10001, "Build Document"},     {0x10002, "Merge Current Document"}, {0x20001, "Preview"},
        {0x20002, "Proof Links"},        {0x20004, "Shortest Line Test"},     {0x20005, "Longest Line Test"},
        {0x20007, "Test Item 8"},
    };
    for (const auto& [code, text] : names) {
        PMString name("left over");
        GetMergeCommandName(code, name);
        EXPECT_EQ(name.GetUTF8String(), text) << std::hex << code;
    }
    for (int32 code : {0, 0x10000, 0x10003, 0x20003, 0x20006, 0x20008, -1}) {
        PMString name("left over");
        GetMergeCommandName(code, name);
        EXPECT_TRUE(name.IsEmpty()) << std::hex << code;
    }
}

TEST_F(MergeNames, ServerHasNoFrontDocument) { EXPECT_EQ(Text(GetFrontDocumentName()), ""); }

TEST_F(MergeNames, ActiveDefinitionNameFollowsWhereTheDefinitionCameFrom)
{
    struct Case {
        const char* current;
        const char* slug;        // the job data's definition name
        uint8 useStoredName;     // settings byte 19922
        const char* expected;
    };
    // Message 18 ("Default") is the name a document's own definition is
    // installed under.
    const Case cases[] = {
        {"Orders", "", 1, "Orders"},
        {"Orders", "Orders", 0, "Orders"},
        {"Default", "", 0, "Default"},          // no document setup loaded
        {"Default", "Catalogue", 1, "Catalogue"},
        {"default", "Catalogue", 0, "Document"},
        {"", "Catalogue", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.current) + " / " + c.slug);
        SetP(GetCurrentDefinitionName(), c.current);
        SetP(GetEngineJobSlug() + kJobSlugDefinitionName, c.slug);
        GetAppPrefs().SetByte(kPrefsUseStoredDefinitionName, c.useStoredName);
        EXPECT_EQ(Text(GetActiveDefinitionName()), c.expected);
    }
    // Settings text 19923 is a Str33: a longer stored length is cut to it.
    SetP(GetCurrentDefinitionName(), "Default");
    SetP(GetEngineJobSlug() + kJobSlugDefinitionName, "Catalogue");
    GetAppPrefs().SetByte(kPrefsUseStoredDefinitionName, 0);
    GetAppPrefs().SetPStr(kPrefsDocumentDefinitionName, "Job", 34);
    EXPECT_EQ(Text(GetActiveDefinitionName()), "Job");
    GetAppPrefs().SetByte(kPrefsDocumentDefinitionName, 200);
    EXPECT_EQ(Text(GetActiveDefinitionName()).size(), 33u);
}

}  // namespace
