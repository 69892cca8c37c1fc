// Bar-code keyword links before their encoders exist: which links are
// bar-code links, and the encoding error a bar-code link answers.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "engine/datasources/RecordDefinitionModel.h"
#include "engine/run/BarcodeLinks.h"
#include "platform/mac/MacMemory.h"
#include "platform/sdk/CAlert.h"
#include "tests/support/Blocks.h"
#include "tests/support/FoundationTestFolders.h"
#include "tests/support/PascalStrings.h"

namespace {

using test_support::BlockText;
using test_support::NewBlock;
using test_support::SetP;

class BarcodeLinks : public ::testing::Test {
protected:
    void SetUp() override
    {
        foundation_test::RegisterEngineStrings();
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
        Ptr value = NewBlock("12345");
        int32 length = 5;
        int16 plainText = 0;
        int16 isBarCode = 0;
        const int16 result =
            GetBarcodeLinkValue(extraction.get(), &value, &length, &plainText, 0, 1, 0, &isBarCode, 0);
        EXPECT_EQ(result, c.barcode ? kBarcodeInternalError : 0);
        EXPECT_EQ(BlockText(value, length), c.barcode ? kBarcodeProcessErrorText : "12345");
        EXPECT_EQ(plainText, 0) << "no font text was made";
        DisposePtr(value);
    }
    EXPECT_FALSE(IsBarcodeLinkName(nullptr));
}

TEST_F(BarcodeLinks, AnEncodingErrorIsShownWithTheRecordAndKeyword)
{
    Name("Zip", "_BARCODE_CODE39");
    Ptr value = NewBlock("12345");
    int32 length = 5;
    int16 plainText = 0;
    int16 isBarCode = 0;
    EXPECT_EQ(GetBarcodeLinkValue(extraction.get(), &value, &length, &plainText, 0, 1, 0, &isBarCode, 0),
              kBarcodeInternalError);
    DisposePtr(value);
    ASSERT_EQ(AlertLog::Records().size(), 1u);
    EXPECT_EQ(AlertLog::Records()[0].kind, AlertKind::Error);
    const std::string& text = AlertLog::Records()[0].text;
    EXPECT_NE(text.find("\"Zip\""), std::string::npos) << text;
    EXPECT_NE(text.find("_BARCODE_CODE39"), std::string::npos) << text;
}

TEST_F(BarcodeLinks, AFieldWithoutDataOrAStatusIsLeftAlone)
{
    Name("Zip", "_BARCODE_CODE39");
    for (int16 fieldStatus : {int16(-1), int16(-2)}) {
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
