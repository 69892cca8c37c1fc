// Keyword links over a host document of eight pages: which names are
// keywords and in which order they are tried, the page, page-set, sheet and
// side numbers, record and consecutive numbers, the data keywords, the
// no-data status, and the job values captured across midnight.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "engine/datasources/RecordDefinitionModel.h"
#include "engine/fetch/LinkDataFetch.h"
#include "engine/requests/SessionRequests.h"
#include "engine/run/JobLinkLists.h"
#include "engine/run/KeywordLinks.h"
#include "engine/run/MergeJobState.h"
#include "engine/run/RecordList.h"
#include "engine/shell/AppPrefs.h"
#include "engine/shell/EngineGlobals.h"
#include "platform/host/Documents.h"
#include "platform/host/Host.h"
#include "platform/mac/MacMemory.h"
#include "platform/sdk/CAlert.h"
#include "platform/sdk/HostClock.h"
#include "platform/sdk/IDataBase.h"
#include "platform/sdk/StringTables.h"
#include "tests/support/Blocks.h"
#include "tests/support/FoundationTestFolders.h"
#include "tests/support/PascalStrings.h"

namespace {

namespace fs = std::filesystem;
using test_support::BlockText;
using test_support::NewBlock;
using test_support::SetP;

class KeywordLinks : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = fs::temp_directory_path() / ("keywords-" + std::to_string(getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        fs::create_directories(root);
        AlertLog::SetEchoToStderr(false);
        AlertLog::Clear();
        HostConfig config;
        config.base = root.string();
        config.pluginFolders = {VDP_PLUGIN_DIR};
        config.onlyPlugIns = {"slugtags.so"};
        config.virtualClock = true;
        std::string error;
        ASSERT_TRUE(host.Start(config, &error)) << error;
        foundation_test::RegisterEngineStrings();
        InitEngineGlobals();
        SetDefaultPreferences();
        host::NewDocumentOptions options;
        options.pageCount = 8;
        ASSERT_EQ(host::NewDocument(&doc, options), kSuccess);
        extraction = std::make_unique<extractionRec>();
        std::memset(extraction.get(), 0, sizeof(extractionRec));
        ClearJobKeywordValues();
    }
    void TearDown() override
    {
        ClearJobKeywordValues();
        ClearJobLinkLists();
        FreeJobLinkLists(0);
        GetMergeJob().templatePageCount = 0;
        GetMergeSession().documentPageCount = 0;
        SetDefaultPreferences();
        DisposeEngineGlobals();
        host::CloseAllDocuments();
        host.Stop();
        AlertLog::Clear();
        std::error_code ec;
        fs::remove_all(root, ec);
    }

    // The keyword value of the name (a data function when `function`) on a
    // page of the document, with the data "data".
    std::string Value(const std::string& name, int32 pageIndex = 0, int32 record = 42, int16* fieldStatus = nullptr,
                      const std::string& data = "data")
    {
        SetP(extraction->name, name);
        Ptr value = NewBlock(data.c_str());
        int32 length = int32(data.size());
        const UID page = pageIndex >= 0 ? host::PageUID(doc, pageIndex) : kInvalidUID;
        EXPECT_EQ(GetKeywordLinkValue(extraction.get(), &value, &length, &record, nullptr, kInvalidUID,
                                      pageIndex >= 0 ? doc.db : nullptr, page, fieldStatus, 0),
                  0);
        const std::string text = BlockText(value, length);
        DisposePtr(value);
        return text;
    }

    // A job link index of `pages` pages in page sets of `perSet`.
    void BuildIndex(int32 pages, int32 perSet)
    {
        ASSERT_EQ(AllocJobLinkLists(0), 0);
        GetMergeJob().templatePageCount = perSet;
        for (int32 p = 0; p < pages; ++p) {
            if (p % perSet == 0) {
                ASSERT_EQ(AppendJobLinkEntry(p / perSet, perSet, 0), 0);
            }
            ASSERT_EQ(AppendJobLinkIndexEntry(p / perSet, p % perSet, 0), 0);
        }
    }

    Host host;
    fs::path root;
    UIDRef doc;
    std::unique_ptr<extractionRec> extraction;
};

TEST_F(KeywordLinks, NamesMatchByPrefixInTableOrder)
{
    GetAppPrefs().SetInt32(kPrefsConsecutiveWidth, 0);
    struct Case {
        const char* function;
        const char* name;
        const char* expected;
    } cases[] = {
        {"", "_RecordNumber", "42"},
        {"", "_RecordNumberOfTheJob", "42"},      // longer names still match
        {"_RecordNumber", "Price", "42"},          // the data function wins over the name
        {"Upper", "_RecordNumber", "data"},        // a data function that is no keyword
        {"", "_Unknown", "data"},
        {"", "RecordNumber", "data"},              // no leading underscore
        {"", "X_RecordNumber", "data"},
        {"", "_recordnumber", "data"},             // with case
        {"", "_PageNumber", "1"},                  // page index 0
        {"", "_JobCount", "1"},
        {"", "_JobsToProcess", "1"},
        {"", "_PadDataLeft", "data"},              // no fill text: unchanged
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.function) + "/" + c.name);
        SetP(extraction->dataFunction, c.function);
        EXPECT_EQ(Value(c.name), c.expected);
    }
}

TEST_F(KeywordLinks, NamesFollowTheStringTablesAsTheyChange)
{
    EXPECT_EQ(Value("_RecordNumber"), "42");
    const StringTableEntry renamed[] = {{"0x1B9D00kVXCVKeywordLinksRecordNumKeywordStringKey", "_Satznummer"}};
    StringTables::Register(renamed, 1);
    EXPECT_EQ(Value("_Satznummer"), "42");
    EXPECT_EQ(Value("_RecordNumber"), "data");
    foundation_test::RegisterEngineStrings();
    EXPECT_EQ(Value("_RecordNumber"), "42");
    EXPECT_EQ(Value("_Satznummer"), "data");
}

TEST_F(KeywordLinks, LongerKeywordsWinOverTheShorterOnesThatBeginThem)
{
    HostClock::SetWallSeconds(1709812800);   // 7 March 2024, noon UTC
    setenv("TZ", "UTC", 1);
    tzset();
    struct Case {
        const char* name;
        const char* expected;
    } cases[] = {
        {"_DateLong", "March 7, 2024"}, {"_Date", "3/7/2024"},  {"_DateLongX", "March 7, 2024"},
        {"_MonthName", "March"},        {"_Month", "3"},        {"_YearLong", "2024"},
        {"_Year", "24"},                {"_Day", "7"},          {"_TimeStart", "12:00"},
        {"_Time", "12:00:00"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Value(c.name), c.expected) << c.name;
}

TEST_F(KeywordLinks, PagesPageSetsSheetsAndSides)
{
    // Pages 0-3 in page sets of two; page 2 of the second set (index 3) is
    // omitted.
    BuildIndex(4, 2);
    struct Case {
        const char* name;
        int16 sheetMode;
        int32 documentPages;
        int32 pageIndex;
        const char* expected;
    } cases[] = {
        {"_PageNumber", 0, 4, 0, "1"},
        {"_PageNumber", 0, 4, 3, "4"},
        {"_PageName", 0, 4, 2, "3"},
        {"_PageSetPageNumber", 0, 4, 1, "2"},
        {"_PageSetPageCount", 0, 4, 0, "2"},
        {"_SheetCounter", 0, 4, 2, "3"},
        {"_SheetCounter", 1, 4, 2, "2"},           // two pages a sheet
        {"_SheetCounter", 2, 3, 2, "3"},           // mode 2: odd page count, not halved
        {"_SideNumber", 1, 4, 1, "2"},
        {"_SideNumber", 1, 4, 2, "1"},
        {"_SideNumber", 0, 4, 1, "1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << " mode " << c.sheetMode << " page " << c.pageIndex);
        extraction->dataFunctionParams[0] = c.sheetMode;
        GetMergeSession().documentPageCount = c.documentPages;
        EXPECT_EQ(Value(c.name, c.pageIndex), c.expected);
    }

    // An omitted third page of its set.
    ClearJobLinkLists();
    BuildIndex(4, 4);
    GetJobLinkIndexEntry(2)->omittedFlags = 1;
    extraction->dataFunctionParams[0] = 0;
    EXPECT_EQ(Value("_PageSetPageNumber", 2), "OMITTED(3)");
    EXPECT_EQ(Value("_PageSetPageNumber", 3), "3");
    // No page at all.
    EXPECT_EQ(Value("_PageSetPageNumber", -1), "PP");
    EXPECT_EQ(Value("_PageNumber", -1), "0");
}

TEST_F(KeywordLinks, SheetModeTwoHalvesOnlyWithAnEvenPageCount)
{
    // One page a page set: the job sheet counter of page index n is n + 1.
    BuildIndex(8, 1);
    extraction->dataFunctionParams[0] = 2;
    GetMergeSession().documentPageCount = 4;
    EXPECT_EQ(Value("_JobSheetCounter", 4), "3");
    GetMergeSession().documentPageCount = 3;
    EXPECT_EQ(Value("_JobSheetCounter", 4), "5");
    extraction->dataFunctionParams[0] = 1;
    EXPECT_EQ(Value("_SideNumber", 6), "1");
    EXPECT_EQ(Value("_SideNumber", 7), "2");
}

TEST_F(KeywordLinks, RecordAndConsecutiveNumbers)
{
    appPrefsRec& prefs = GetAppPrefs();
    std::strcpy(reinterpret_cast<char*>(prefs.PStr(kPrefsConsecutiveStart)), "1000");
    std::strcpy(reinterpret_cast<char*>(prefs.PStr(kPrefsConsecutivePrefix)), "A-");
    prefs.SetInt32(kPrefsConsecutiveWidth, 6);
    GetMergeJob().firstRecordIndex = 4;
    // The record after the first of the range.
    EXPECT_EQ(Value("_ConsecutiveNumber", 0, 5), "A-001001");
    EXPECT_EQ(Value("_ConsecutiveNumber", 0, 4), "A-001000");
    GetMergeJob().firstRecordIndex = 0;
    EXPECT_EQ(Value("_RecordNumber", 0, 7), "7");
}

TEST_F(KeywordLinks, DataKeywordsAndTheNoDataStatus)
{
    SetP(extraction->dataFunctionArg, "*");
    extraction->dataFunctionParams[1] = 5;
    SetP(extraction->dataFunction, "_PadDataLeft");
    EXPECT_EQ(Value("Zip", 0, 1, nullptr, "42"), "***42");
    EXPECT_EQ(Value("Zip", 0, 1, nullptr, "123456"), "123456");
    SetP(extraction->dataFunction, "_PadDataRight");
    EXPECT_EQ(Value("Zip", 0, 1, nullptr, "42"), "42***");

    // Base64 of any length decodes whole.
    SetP(extraction->dataFunction, "");
    const std::string longText(150, 'x');
    std::string encoded;
    {
        static const char* kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        for (size_t i = 0; i < longText.size(); i += 3) {
            const uint32 v = uint32(uint8(longText[i])) << 16 | uint32(uint8(longText[i + 1])) << 8 |
                             uint32(uint8(longText[i + 2]));
            for (int k = 3; k >= 0; --k)
                encoded += kAlphabet[(v >> (6 * k)) & 63];
        }
    }
    EXPECT_EQ(Value("_DecodeBase64", 0, 1, nullptr, encoded), longText);
    AlertLog::Clear();
    EXPECT_EQ(Value("_DecodeBase64", 0, 1, nullptr, "not base64!"), "not base64!");
    ASSERT_EQ(AlertLog::Records().size(), 1u) << "invalid Base64 is said";
    EXPECT_NE(AlertLog::Records()[0].text.find("_DecodeBase64"), std::string::npos);

    // A keyword on a field without data stands in for it, padded with the
    // fill text to the data function's width.
    SetP(extraction->dataFunction, "_Day");
    SetP(extraction->dataFunctionArg, "0");
    extraction->dataFunctionParams[1] = 4;
    HostClock::SetWallSeconds(1709812800);
    setenv("TZ", "UTC", 1);
    tzset();
    int16 status = -3;
    EXPECT_EQ(Value("Day", 0, 1, &status, ""), "0007");
    EXPECT_EQ(status, 0);
    status = 0;
    EXPECT_EQ(Value("Day", 0, 1, &status, ""), "7");
}

TEST_F(KeywordLinks, StackPadRecordsGiveTheStackPadText)
{
    GetAppPrefs().SetPStr(kPrefsTextDefaults + 5 * kPrefsDefaultEntrySize + 1, "<pad>", 256);
    recordNumberList& list = GetJobRecordNumberList();
    list.clear();
    list.push_back(3);
    list.push_back(kPadRecord);
    EXPECT_EQ(Value("_RecordNumber", 0, 1), "<pad>");
    EXPECT_EQ(Value("_ConsecutiveNumber", 0, 1), "<pad>");
    EXPECT_EQ(Value("_RecordNumber", 0, 0), "3");
    list.clear();
}

TEST_F(KeywordLinks, CapturedValuesHoldAcrossMidnightUntilTheRunFinishes)
{
    setenv("TZ", "UTC", 1);
    tzset();
    HostClock::SetWallSeconds(1709855940);   // 7 March 2024, 23:59:00
    CaptureJobKeywordValues(doc.db, doc.db->GetRootUID());
    HostClock::Advance(120 * 1000);           // past midnight
    EXPECT_EQ(Value("_Date"), "3/7/2024");
    EXPECT_EQ(Value("_Day"), "7");
    EXPECT_EQ(Value("_TimeStart"), "23:59");
    EXPECT_EQ(Value("_Time"), "00:01:00") << "never captured";
    ClearJobKeywordValues();
    EXPECT_EQ(Value("_Date"), "3/8/2024");
    EXPECT_EQ(Value("_Day"), "8");
}

}  // namespace
