#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "engine/datasources/RecordDefinitionModel.h"
#include "engine/shell/AppPrefs.h"
#include "engine/shell/EngineStrings.h"
#include "engine/fetch/LinkDataFetch.h"
#include "engine/run/KeywordLinks.h"
#include "platform/mac/MacMemory.h"
#include "tests/support/Blocks.h"
#include "platform/sdk/StringTables.h"
#include "tests/support/FoundationTestFolders.h"
#include "tests/support/PascalStrings.h"

namespace {

using test_support::SetP;

using test_support::BlockText;
using test_support::NewBlock;


class KeywordLinks : public ::testing::Test {
protected:
    void SetUp() override
    {
        foundation_test::RegisterEngineStrings();
        SetDefaultPreferences();
        extraction = std::make_unique<extractionRec>();
        std::memset(extraction.get(), 0, sizeof(extractionRec));
    }
    void TearDown() override { SetDefaultPreferences(); }
    std::unique_ptr<extractionRec> extraction;
};

TEST_F(KeywordLinks, KnownKeywordsReplaceTheDataOthersLeaveIt)
{
    struct Case {
        const char* function;
        const char* name;
        const char* expected;
    } cases[] = {
        {"", "_RecordNumber", "42"},
        {"_RecordNumber", "Price", "42"},          // the data function wins over the name
        {"Upper", "_RecordNumber", "data"},        // a data function that is no keyword
        {"", "_Unknown", "data"},
        {"", "RecordNumber", "data"},              // no leading underscore
        {"", "_recordnumber", "data"},             // the translated name exactly
        {"", "_PageNumber", "data"},               // no page item: not reachable
        {"", "_DocumentName", "data"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.function) + "/" + c.name);
        SetP(extraction->dataFunction, c.function);
        SetP(extraction->name, c.name);
        Ptr data = NewBlock("data");
        int32 length = 4;
        EXPECT_EQ(GetKeywordLinkValue(extraction.get(), &data, &length, 42, nullptr, nullptr, 0, 0), 0);
        EXPECT_EQ(BlockText(data, length), c.expected);
        DisposePtr(data);
    }
}

TEST_F(KeywordLinks, DateAndTimeGiveTexts)
{
    for (const char* name : {"_Date", "_Time"}) {
        SCOPED_TRACE(name);
        SetP(extraction->name, name);
        Ptr data = nullptr;
        int32 length = 0;
        EXPECT_EQ(GetKeywordLinkValue(extraction.get(), &data, &length, 1, nullptr, nullptr, 0, 0), 0);
        ASSERT_NE(data, nullptr);
        EXPECT_GT(length, 0);
        DisposePtr(data);
    }
    // A non-zero status is answered unchanged, leaving the data.
    SetP(extraction->name, "_RecordNumber");
    Ptr data = NewBlock("x");
    int32 length = 1;
    EXPECT_EQ(GetKeywordLinkValue(extraction.get(), &data, &length, 5, nullptr, nullptr, 0, 9), 9);
    EXPECT_EQ(BlockText(data, length), "x");
    DisposePtr(data);
}

TEST_F(KeywordLinks, FormatExtractedDataWrapsTheKeywordValueInTheAffixes)
{
    SetP(extraction->name, "_RecordNumber");
    extraction->usePrefix = 1;
    SetP(extraction->prefix, "No. ");
    extraction->useSuffix = 1;
    SetP(extraction->suffix, ".");
    Ptr data = NewBlock("ignored");
    int32 length = 7;
    int16 fetchStatus = 0;
    EXPECT_EQ(FormatExtractedData(extraction.get(), nullptr, false, &fetchStatus, &data, &length, nullptr, nullptr,
                                  nullptr, 7, 0),
              0);
    EXPECT_EQ(BlockText(data, length), "No. 7.");
    DisposePtr(data);

    SetP(extraction->name, "Plain");
    data = NewBlock("abc");
    length = 3;
    EXPECT_EQ(FormatExtractedData(extraction.get(), nullptr, false, &fetchStatus, &data, &length, nullptr, nullptr,
                                  nullptr, 7, 0),
              0);
    EXPECT_EQ(BlockText(data, length), "No. abc.");
    DisposePtr(data);
}

}  // namespace
