// The report and preflight entry points that the merge visitors call, while
// no report section is begun and no preflight run collects.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/datasources/RecordDefinitionModel.h"
#include "engine/reports/PreflightAssetList.h"
#include "engine/reports/ReportEntries.h"
#include "engine/tags/LinkRecords.h"

namespace {

TEST(ReportEntryPoints, NothingCollectsAndStatusesPassThrough)
{
    EXPECT_FALSE(HasReportEntries());
    EXPECT_FALSE(IsPreflightListActive());

    dbLinkRec link;
    std::memset(&link, 0, sizeof link);
    const uint8 text[] = "abc";
    EXPECT_EQ(ReportTextLinkMerge(&link, 1, text, 3, text, 3, 0, nullptr, nullptr, 1, 0, 0, nullptr, 0, 4,
                                  nullptr, 0, 0),
              0);
    EXPECT_EQ(ReportTextLinkMerge(&link, 1, text, 3, text, 3, 0, nullptr, nullptr, 1, 0, 0, nullptr, 0, 4,
                                  nullptr, 0, 12),
              12);
    EXPECT_EQ(ReportFrameLinkMerge(&link, 0, nullptr, nullptr, 0, 0, nullptr, nullptr, 1, 0, 0, nullptr,
                                   nullptr, 0, 0),
              0);
    EXPECT_EQ(ReportFrameLinkMerge(&link, 0, nullptr, nullptr, 0, 0, nullptr, nullptr, 1, 0, 0, nullptr,
                                   nullptr, 0, 13),
              13);

    extractionRec extraction;
    std::memset(&extraction, 0, sizeof extraction);
    bool recorded = true;
    EXPECT_EQ(AddPreflightAsset(&extraction, 1, "a.tif", 5, 1, 0, &recorded, 0), 0);
    EXPECT_FALSE(recorded) << "no run was collecting";
    recorded = true;
    EXPECT_EQ(AddPreflightAsset(&extraction, 1, "a.tif", 5, 1, 0, &recorded, 370), 370);
    EXPECT_TRUE(recorded) << "a status stops the call before it looks";
}

}  // namespace
