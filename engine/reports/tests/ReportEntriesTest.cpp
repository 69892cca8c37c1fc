// Report sections and entries: the order the settings choose, as a table
// over orders 2 to 13 (equal keys keep the order they came in), the key-flag
// slots of an entry, sections found again by name, and the row read past the
// end.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/reports/MergeReport.h"
#include "engine/reports/ReportEntries.h"
#include "engine/reports/ReportPrefs.h"
#include "engine/tags/LinkRecords.h"
#include "platform/mac/MacMemory.h"
#include "tests/support/FoundationTestFolders.h"
#include "tests/support/PascalStrings.h"

namespace {

using test_support::SetP;
using test_support::Text;

class ReportEntries : public ::testing::Test {
protected:
    void SetUp() override
    {
        foundation_test::RegisterEngineStrings();
        SetDefaultPreferences();
        FreeReportSections();
        ReportRequested() = 1;
    }
    void TearDown() override
    {
        FreeReportSections();
        ReportRequested() = 0;
        SetDefaultPreferences();
    }

    // The names of the entries in reading order (note 2 names each entry).
    static std::vector<std::string> Order()
    {
        std::vector<std::string> names;
        for (int32 i = 0;; ++i) {
            ReportRow row{};
            int16 found = 0;
            EXPECT_EQ(GetReportRow(i, &row, &found), 0);
            if (!found)
                break;
            names.push_back(Text(row.note2));
        }
        return names;
    }
};

TEST_F(ReportEntries, EachOrderSortsByItsFieldAndKeepsEqualKeysInArrival)
{
    // Four entries arrive as A, B, C, D with the sort values 2, 1, 2, 0 in
    // the field the order names; C's value equals A's (for the key: in
    // another case, which the key comparison ignores).
    const int values[] = {2, 1, 2, 0};
    const char* names[] = {"A", "B", "C", "D"};
    const std::vector<std::string> ascending = {"D", "B", "A", "C"};
    const std::vector<std::string> descending = {"A", "C", "B", "D"};
    for (int16 order = 1; order <= 13; ++order) {
        SCOPED_TRACE(order);
        FreeReportSections();
        GetAppPrefs().SetInt16(kPrefsReportSortOrder, order);
        ASSERT_EQ(BeginReportSection(test_support::P("doc"), 0), 0);
        for (int e = 0; e < 4; ++e) {
            const std::string v(1, char('a' + values[e]));
            dbLinkRec link;
            std::memset(&link, 0, sizeof link);
            SetP(link.key, order == 2 && e == 2 ? "C" : v, sizeof link.key);
            SetP(link.extractionRecord, order == 5 ? v : "x", sizeof(Str31));
            SetP(link.ruleName, order == 6 ? v : "x", sizeof(Str31));
            SetP(link.searchCriteria, order == 7 ? v : "x", sizeof(Str31));
            SetP(link.styleRecord, order == 8 ? v : "x", sizeof(Str31));
            SetP(link.note1, order == 9 ? v : "x");
            SetP(link.note2, names[e]);
            if (order == 10) {
                ASSERT_EQ(BeginReportSection(test_support::P(v), 0), 0);
            }
            const std::string newText = order == 3 ? v : "n", oldText = order == 4 ? v : "o";
            const int16 change = order == 12 ? int16(values[e]) : int16(0);
            const int16 status = order == 13 ? int16(values[e] - 3) : int16(0);
            ASSERT_EQ(ReportTextLinkMerge(&link, change, reinterpret_cast<const uint8*>(oldText.data()),
                                          int32(oldText.size()), reinterpret_cast<const uint8*>(newText.data()),
                                          int32(newText.size()), status, nullptr,
                                          test_support::P(order == 11 ? v : "p"), 0, 0, 0, nullptr, 0, 0, nullptr,
                                          0, 0),
                      0);
        }
        const std::vector<std::string> appended = {"A", "B", "C", "D"};
        EXPECT_EQ(Order(), order == 1 ? appended : order == 12 ? descending : ascending);
    }
}

TEST_F(ReportEntries, SlotsSectionsAndTheReadCursor)
{
    // Without a report asked for and without collecting, no section begins.
    ReportRequested() = 0;
    ASSERT_EQ(BeginReportSection(test_support::P("a.vdoc"), 0), 0);
    EXPECT_FALSE(HasReportEntries());
    GetAppPrefs().SetByte(kPrefsCollectReportEntries, 1);
    ASSERT_EQ(BeginReportSection(test_support::P("a.vdoc"), 0), 0);
    ASSERT_TRUE(HasReportEntries());

    dbLinkRec link;
    std::memset(&link, 0, sizeof link);
    SetP(link.key, "7", sizeof link.key);
    const uint8 aux[] = {2, 'k', '1', 3, 'k', '2', '2'};
    link.auxKeyData = NewHandle(sizeof aux);
    std::memcpy(*link.auxKeyData, aux, sizeof aux);
    ASSERT_EQ(ReportTextLinkMerge(&link, 1, nullptr, 0, nullptr, 0, 0, nullptr, nullptr, 0, 0, 0, nullptr, 0, 0,
                                  nullptr, 0, 0),
              0);
    DisposeHandle(link.auxKeyData);
    link.auxKeyData = nullptr;
    // A frame path is cut to its name unless full paths are reported.
    GetAppPrefs().SetByte(kPrefsReportFullPicturePath, 0);
    ASSERT_EQ(BeginReportSection(test_support::P("b.vdoc"), 0), 0);
    ASSERT_EQ(ReportFrameLinkMerge(&link, 0, test_support::P("/old/a.tif"), test_support::P("/pics/b.tif"), 0,
                                   kReportPictureMissing, nullptr, nullptr, 0, 1, 0, nullptr, nullptr, 0, 0),
              0);
    // Back to the first section by its name: it is reused.
    ASSERT_EQ(BeginReportSection(test_support::P("a.vdoc"), 0), 0);
    ASSERT_EQ(ReportTextLinkMerge(&link, 0, nullptr, 0, nullptr, 0, 0, nullptr, nullptr, 0, 0, 0, nullptr, 0, 0,
                                  nullptr, 0, 0),
              0);

    int32 count = 0;
    CountReportEntries(&count);
    EXPECT_EQ(count, 3);
    ReportRow row{};
    row.auxKeyData = NewHandle(0);
    int16 found = 0;
    ASSERT_EQ(GetReportRow(0, &row, &found), 0);
    ASSERT_EQ(found, 1);
    EXPECT_EQ(row.keyFlagCount, 4) << "key, two auxiliary keys, the pair slot";
    EXPECT_EQ(GetHandleSize(row.auxKeyData), Size(sizeof aux));
    ASSERT_EQ(GetReportRow(1, &row, &found), 0);
    EXPECT_EQ(row.kind, 1);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(row.newText), size_t(row.newLength)), "b.tif");
    EXPECT_EQ(row.keyFlagCount, 2) << "no auxiliary keys: still two slots";
    EXPECT_EQ(Text(row.sectionName), "b.vdoc");
    ASSERT_EQ(GetReportRow(2, &row, &found), 0);
    EXPECT_EQ(Text(row.sectionName), "a.vdoc");
    EXPECT_EQ(GetFirstReportSection(0), GetFirstReportSection(0));
    EXPECT_EQ(Text(GetFirstReportSection(0)->name), "b.vdoc") << "the most recently added section";
    EXPECT_EQ(GetFirstReportSection(1), nullptr);

    // Past the end: nothing found, the row left as it was.
    row.kind = 9;
    ASSERT_EQ(GetReportRow(3, &row, &found), 0);
    EXPECT_EQ(found, 0);
    EXPECT_EQ(row.kind, 9);
    DisposeHandle(row.auxKeyData);

    FreeReportSections();
    EXPECT_FALSE(HasReportEntries());
    CountReportEntries(&count);
    EXPECT_EQ(count, 0);
}

}  // namespace
