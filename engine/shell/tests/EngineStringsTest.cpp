// The engine's string table: a text for every key the engine translates,
// each usable where it goes.
#include "engine/shell/EngineStrings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "engine/shell/MessageKeys.h"
#include "platform/sdk/PMString.h"
#include "platform/sdk/StringTables.h"
#include "tests/support/FoundationTestFolders.h"
#include "tests/support/PascalStrings.h"

namespace {

using test_support::Text;

void RegisterEngineStrings()
{
    foundation_test::RegisterEngineStrings();
}

TEST(EngineStrings, EveryNumberedKeyHasItsOwnText)
{
    size_t count = 0;
    const StringTableEntry* table = GetEngineStringTable(&count);
    std::set<std::string> keys;
    for (size_t i = 0; i < count; ++i)
        EXPECT_TRUE(keys.insert(table[i].key).second) << "duplicate key " << table[i].key;
    for (int32 n = 1; n <= kMessageKeyCount; ++n)
        EXPECT_TRUE(keys.count(GetMsgKey(n))) << GetMsgKey(n);
    for (int32 n = 1; n <= kErrorKeyCount; ++n)
        EXPECT_TRUE(keys.count(GetErrKey(n))) << GetErrKey(n);
}

TEST(EngineStrings, TextsFitAPascalStringInThePlatformEncoding)
{
    size_t count = 0;
    const StringTableEntry* table = GetEngineStringTable(&count);
    for (size_t i = 0; i < count; ++i) {
        const std::string text = table[i].text;
        if (std::string(table[i].key).find("TransTableTemplateHeader") != std::string::npos)
            continue;   // written to a file, never held in a Pascal string
        const PMString host = PMString::FromUTF8(text);
        const std::string platform = host.GetPlatformString();
        EXPECT_LE(platform.size(), 255u) << table[i].key;
        // Every character has a form in the platform encoding.
        EXPECT_EQ(PMString(platform.c_str()).GetUTF8String(), text) << table[i].key;
    }
}

// Numbered error texts reach the user as Pascal texts, whose parameters are
// "^1" to "^3": a "^0" there would be dropped.
TEST(EngineStrings, NumberedErrorTextsUsePascalParameterMarkers)
{
    RegisterEngineStrings();
    for (int32 n = 1; n <= kErrorKeyCount; ++n) {
        Str255 out;
        GetErrStr(out, n);
        EXPECT_EQ(Text(out).find("^0"), std::string::npos) << "error " << n;
    }
}

TEST(EngineStrings, KeysTheEngineShellTranslatesAreThere)
{
    RegisterEngineStrings();
    const char* keys[] = {
        "0x1B9B00kVXCVContinueButtonTitleKey",
        "0x1B9B00kVXCVAbortButtonTitleKey",
        "0x1B9B00kVXCVNoPromptButtonTitleKey",
        "0x1B9B00kVXCVChooseFileButtonTitleKey",
        "0x1B9B00kVXCVIdleTaskKey",
        "0x1B9B00kVXCVInternalPopupMenuNameKey",
        "0x1B9D00kVXCVCorvanePSDriverNotInstalledKey",
        "0x1B9E00kVXCVErrorReplaceableParamErrorStringMemory",
        "0x1B9E00kVXCVRulesModuleVersionError",
        "0x1B9E00kVXCVRulesModuleMemoryError",
        "0x1B9E00kVXCVRulesModuleError",
        "0x1B9E00kVXCVDefaultNoDataString",
        "0x1B9E00kVXCVDefaultNoMatchString",
        "0x1B9E00kVXCVDefaultBadTagString",
        "0x1B9E00kVXCVDefaultMissingArticleString",
        "0x1B9E00kVXCVDefaultMissingPictureString",
        "0x1B9E00kVXCVDefaultEOFString",
        "0x1B9E00kVXCVDefaultStackPadString",
        "0x1B9E00kVXCVDefaultNoneString",
        "0x1B9E00kVXCVErrorReadingTransTable",
        "0x1B9E00kVXCVTransTableTemplateHeaderKey",
        "0x1DB400kVXCVUnableToWriteTestFileToFolderKey",
        "0x1DB400kZPXSupportContactMessageKey",
    };
    for (const char* key : keys)
        EXPECT_NE(StringTables::Lookup(key), nullptr) << key;

    const char* months[] = {"January", "February", "March", "April", "May", "June", "July",
                            "August", "September", "October", "November", "December"};
    for (const char* month : months) {
        const std::string key = std::string("0x1B9E00kVXCVMonth") + month;
        const char* text = StringTables::Lookup(key.c_str());
        ASSERT_NE(text, nullptr) << key;
        EXPECT_EQ(std::string(text), month);
    }
    // The built-in driver entry holds this text in a Str63.
    EXPECT_LE(std::strlen(StringTables::Lookup("0x1B9D00kVXCVCorvanePSDriverNotInstalledKey")), 63u);
}

}   // namespace
