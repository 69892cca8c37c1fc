// Bar-code keyword links: which links are bar-code links, POSTNET in both
// forms, the Intelligent Mail keyword's checks and texts, and the alerts
// that name the extraction record and the format.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "engine/datasources/RecordDefinitionModel.h"
#include "engine/run/BarcodeLinks.h"
#include "platform/mac/MacMemory.h"
#include "platform/sdk/CAlert.h"
#include "platform/sdk/PMString.h"
#include "tests/support/Blocks.h"
#include "tests/support/FoundationTestFolders.h"
#include "tests/support/PascalStrings.h"

namespace {

using test_support::BlockText;
using test_support::NewBlock;
using test_support::SetP;

std::string Translated(const char* key)
{
    PMString s(key);
    s.Translate();
    return s.GetUTF8String();
}

class BarcodeLinks : public ::testing::Test {
protected:
    void SetUp() override
    {
        foundation_test::RegisterEngineStrings();
        AlertLog::SetEchoToStderr(false);
        AlertLog::Clear();
        extraction = std::make_unique<extractionRec>();
        std::memset(extraction.get(), 0, sizeof(extractionRec));
    }
    void TearDown() override { AlertLog::Clear(); }
    void Name(const std::string& name, const std::string& format)
    {
        SetP(extraction->name, name, sizeof extraction->name);
        SetP(extraction->dataFormat, format, sizeof extraction->dataFormat);
    }
    // The link's value after the bar-code step, with its result and flags.
    std::string Value(const std::string& data, int16* result, int16* plainText = nullptr, int16* isBarCode = nullptr)
    {
        Ptr value = NewBlock(data.c_str());
        int32 length = int32(data.size());
        int16 plain = 0, barcode = 0;
        *result = GetBarcodeLinkValue(extraction.get(), &value, &length, &plain, 0, 1, 0, &barcode, 0);
        if (plainText)
            *plainText = plain;
        if (isBarCode)
            *isBarCode = barcode;
        const std::string text = BlockText(value, length);
        DisposePtr(value);
        return text;
    }
    std::unique_ptr<extractionRec> extraction;
};

TEST_F(BarcodeLinks, OnlyNamesThatStartWithAnUnderscoreAndHoldTheMarker)
{
    struct Case {
        const char* name;
        const char* format;
        bool barcode;
    } cases[] = {
        {"_BARCODE_POSTNET", "", true},
        {"Zip", "_BARCODE_CODE39", true},
        {"_BARCODE_CODE39", "Price", false},   // the data format is the name when it has one
        {"Zip", "_X_BARCODE_", true},
        {"Zip", "X_BARCODE_", false},
        {"Zip", "_barcode_code39", false},
        {"_RecordNumber", "", false},
        {"", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << " / " << c.format);
        Name(c.name, c.format);
        EXPECT_EQ(IsBarcodeLinkName(extraction.get()), c.barcode);
    }
    EXPECT_FALSE(IsBarcodeLinkName(nullptr));
}

TEST_F(BarcodeLinks, PostnetBothForms)
{
    const std::string badZip = Translated("0x1B9E00kVXCVErrorBadZipCode");
    struct Case {
        const char* keyword;
        uint8 checkDigit;
        const char* data;
        const std::string expected;
        int16 result;
    } cases[] = {
        {"_BARCODE_POSTNET", 0, "12345-6789", "/1234567895/", 0},
        {"_BARCODE_POSTNET", 0, "00000", "/000000/", 0},
        {"_BARCODE_POSTNET", 0, "12345-6789-01", "/123456789014/", 0},
        {"_BARCODE_POSTNET", 0, "12345", "/123455/", 0},
        {"_BARCODE_POSTNET", 0, "1234", badZip, -1},
        {"_BARCODE_POSTNET", 0, "123456", badZip, -1},
        {"_BARCODE_POSTNETX", 0, "12345", "/123455/", 0},   // prefix of the name
        {"_BARCODE_LETTERPOSTNET", 1, "123", "njknjlnjmokjnn", 0},
        {"_BARCODE_LETTERPOSTNET", 0, "123", "njknjlnjmon", 0},
        {"_BARCODE_LETTERPOSTNET", 1, " 123 ", "njknjlnjmokjnn", 0},   // trimmed
        {"_BARCODE_LETTERPOSTNET", 0, "abc", "nn", 0},
        {"_BARCODE_LETTERPOSTNET", 1, "abc", "nmjon", 0},
        {"_BARCODE_LETTERPOSTNET", 1, "", badZip, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.keyword << " \"" << c.data << "\"");
        Name("Zip", c.keyword);
        extraction->useDataFormat = c.checkDigit;
        int16 result = 99, plainText = 0, isBarCode = 0;
        EXPECT_EQ(Value(c.data, &result, &plainText, &isBarCode), c.expected);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(plainText, 1);
        EXPECT_EQ(isBarCode, 1);
    }
}

TEST_F(BarcodeLinks, LetterPostnetEncodesAnyLengthWhole)
{
    const std::string digits(250, '7');
    std::string out;
    ASSERT_EQ(EncodePostnetLetters(digits.c_str(), true, &out), 0);
    EXPECT_EQ(out.size(), 3 * digits.size() + 5);
    EXPECT_EQ(out.substr(out.size() - 4), "mjon") << "check digit 0";
    EXPECT_EQ(EncodePostnetLetters(nullptr, false, &out), 1100);
}

TEST_F(BarcodeLinks, IntelligentMailChecksAndTexts)
{
    struct Case {
        const char* data;
        const char* expected;
        int16 result;
        const char* details;
    } cases[] = {
        {"0123456709498765432101234", "DTTAFADDTTFTDTFTFDTDDADADAFADFATDDFTAAAFDTTADFAAATDFDTDFADDDTDFFT", 0, ""},
        {" 01234567094987654321 ", "ATTFATTDTTADTAATTDTDTATTDAFDDFADFDFTFFFFFTATFAAAATDFFTDAADFTFDTDT", 0, ""},
        {"012345670949876543210", kBarcodeLengthErrorText, kBarcodeBadLength, "0, 5, 9 or 11"},
        {"012345670949876543210123A", kBarcodeDataErrorText, kBarcodeInvalidData, "digits only"},
        {"01234567094987654321012345678901", kBarcodeLengthErrorText, kBarcodeBadLength, "20 to 31"},
        {"05234567094987654321", kBarcodeProcessErrorText, kBarcodeInternalError, "0 to 4"},
    };
    Name("Mail", "_BARCODE_USPSIM");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.data);
        AlertLog::Clear();
        int16 result = 99, plainText = 0;
        EXPECT_EQ(Value(c.data, &result, &plainText), c.expected);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(plainText, 0);
        if (c.result == 0) {
            EXPECT_TRUE(AlertLog::Records().empty());
            continue;
        }
        ASSERT_EQ(AlertLog::Records().size(), 1u);
        const std::string& text = AlertLog::Records()[0].text;
        EXPECT_NE(text.find("\"Mail\""), std::string::npos) << text;
        EXPECT_NE(text.find("USPS Intelligent Mail"), std::string::npos) << text;
        EXPECT_NE(text.find(c.details), std::string::npos) << text;
    }
}

TEST_F(BarcodeLinks, AFieldWithoutDataOrAStatusIsLeftAlone)
{
    Name("Zip", "_BARCODE_POSTNET");
    for (int16 fieldStatus : {int16(-1), int16(-2), int16(-3)}) {
        Ptr value = NewBlock("12345");
        int32 length = 5;
        EXPECT_EQ(GetBarcodeLinkValue(extraction.get(), &value, &length, nullptr, fieldStatus, 1, 0, nullptr, 0), 0);
        EXPECT_EQ(BlockText(value, length), "12345");
        DisposePtr(value);
    }
    Ptr value = NewBlock("12345");
    int32 length = 5;
    EXPECT_EQ(GetBarcodeLinkValue(extraction.get(), &value, &length, nullptr, 0, 1, 0, nullptr, 61), 61);
    EXPECT_EQ(BlockText(value, length), "12345");
    DisposePtr(value);
    EXPECT_TRUE(AlertLog::Records().empty());
}

}  // namespace
