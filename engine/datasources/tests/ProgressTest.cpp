// Progress reports (silent on the server, in the log of a module-driven run)
// and the comma-list splitter.
#include "engine/datasources/Progress.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "engine/datasources/tests/DelimiterDetectionTestSupport.h"
#include "engine/shell/Alerts.h"
#include "platform/mac/MacMemory.h"
#include "platform/sdk/PMString.h"

namespace {

using namespace datasources_test;

// Checks two separate helpers: progress reports and the splitter for comma lists. The fixture adds
// the path and the contents of a log file under root, and the module-driven test compares that
// whole file with the expected text. The splitter tests use no fixture: they decode the packed
// handle with Items, then cover the items that are refused and the calls that cannot work at all.
class ProgressTest : public DataFileTest {
protected:
    std::string LogPath() const { return (root / "run.log").string(); }
    std::string LogText() const { return foundation_test::ReadFile(root / "run.log"); }
};

TEST_F(ProgressTest, PassesTheStatusThroughAndShowsNothing)
{
    // The fifth argument is a status that must come back unchanged from both calls, and also when
    // the report is a close.
    for (int16 status : {int16(0), int16(23), int16(-5)}) {
        EXPECT_EQ(UpdateProgress(P("Building index"), 40, true, 0, status, 0), status);
        EXPECT_EQ(UpdateProgressByKey("0x1B9B00kVXCVMsgStr16Key", kProgressClose, true, 0, status, 0), status);
    }
    EXPECT_TRUE(AlertLog::Records().empty());
}

TEST_F(ProgressTest, ModuleDrivenRunsWriteEachNewReportToTheLog)
{
    ASSERT_EQ(SetLogFilePath(LogPath().c_str()), 0);

    // Outside a module-driven run nothing is written.
    UpdateProgress(P("Building index"), 0, true, 0, 0, 0);
    // The path is already set here, so neither setting it nor an ordinary report creates the file.
    EXPECT_FALSE(fs::exists(LogPath()));

    SetModuleDrivenRun(true);
    UpdateProgressByKey("0x1B9B00kVXCVMsgStr16Key", 0, true, 0, 0, 0);
    UpdateProgressByKey("0x1B9B00kVXCVMsgStr16Key", 0, true, 0, 0, 0);   // repeated: one line
    UpdateProgress(P("Building index"), 20, true, 0, 0, 0);
    UpdateProgress(P("Building index"), 40, false, 0, 0, 0);            // not to be shown
    // Without a text the line is the percentage alone, with no leading space.
    UpdateProgress(P(""), 100, true, 0, 0, 0);
    UpdateProgress(P(""), kProgressClose, true, 0, 0, 0);
    UpdateProgress(P("Building index"), 20, true, 0, 0, 0);             // a new sequence
    SetModuleDrivenRun(false);

    // Seven reports were made in the mode and four lines remain: the repeat, the hidden 40 and the
    // close leave nothing.
    EXPECT_EQ(LogText(), "Building index 0 %\rBuilding index 20 %\r100 %\rBuilding index 20 %\r");
    EXPECT_TRUE(AlertLog::Records().empty());
}

// ---- Comma lists -------------------------------------------------------------------

std::vector<std::string> Items(Handle h)
{
    std::vector<std::string> items;
    const long size = GetHandleSize(h);
    const auto* p = reinterpret_cast<const uint8*>(*h);
    // An item is a length byte followed by that many characters, with no terminator. For a and b
    // the offset goes 0, 2, 4 and stops at the size.
    for (long at = 0; at < size; at += p[at] + 1)
        items.emplace_back(reinterpret_cast<const char*>(p + at + 1), p[at]);
    return items;
}

PMString FromUTF16(const std::u16string& s) { return PMString::FromUTF16(s); }

TEST(SplitCommaList, PacksTrimmedItems)
{
    // Characters are cut to their low byte, so U+0141 becomes 0x41, which is 'A'. Trimming comes
    // before the 64-character limit, so 2 + 64 + 2 characters with blanks at both ends still fit.
    const struct {
        const char* name;
        std::u16string text;
        std::vector<std::string> items;
    } cases[] = {
        {"empty items skipped, ends trimmed", u"a, b,,c ", {"a", "b", "c"}},
        {"empty string", u"", {}},
        {"only commas and blanks", u" , ,\t", {}},
        {"inner blanks stay", u"  first name  ,last\u00A0", {"first name", "last"}},
        {"line breaks and tabs are white space", u"\r\nx\t,\x0By\x0C", {"x", "y"}},
        {"low 8 bits of each character", u"\u0141\u00E9,\u20AC", {"A\xE9", "\xAC"}},
        {"64 characters fit", std::u16string(64, u'k') + u",z", {std::string(64, 'k'), "z"}},
        {"blanks do not count against the limit", u"  " + std::u16string(64, u'k') + u"  ", {std::string(64, 'k')}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The handle starts with three bytes so that a split into no items has to shrink it to
        // nothing.
        Handle h = NewHandle(3);
        ASSERT_EQ(SplitCommaList(FromUTF16(c.text), h), 0);
        EXPECT_EQ(Items(h), c.items);
        DisposeHandle(h);
    }
}

TEST(SplitCommaList, LongItemsStopTheSplitAndKeepTheHandle)
{
    // The expected value holds the stopping position in the high 16 bits and the offset where the
    // item starts in the low 16. In the first case the item starts at 3, after "ab,", and stops at
    // 3 + 65 = 68. Reading also stops after 255 raw characters, blanks included: 2 + 255 = 257.
    const struct {
        const char* name;
        std::u16string text;
        int32 expected;
    } cases[] = {
        {"65 characters between commas", u"ab," + std::u16string(65, u'k') + u",c", (68 << 16) | 3},
        {"65 characters at the end", u"a," + std::u16string(65, u'k'), (67 << 16) | 2},
        {"255 characters read into one item", u"x," + std::u16string(300, u' ') + u"y", (257 << 16) | 2},
        // The position at which it stopped keeps the result positive even for
        // an item that starts the list.
        {"255 characters at the start", std::u16string(255, u' '), 255 << 16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Holds one packed item, "q", so that a write by the refused split would show.
        Handle h = NewHandle(2);
        (*h)[0] = 1;
        (*h)[1] = 'q';
        const long live = macmem::LiveBlocks();
        EXPECT_EQ(SplitCommaList(FromUTF16(c.text), h), c.expected);
        EXPECT_GT(c.expected, 0);
        EXPECT_EQ(Items(h), std::vector<std::string>{"q"});
        EXPECT_EQ(macmem::LiveBlocks(), live);
        DisposeHandle(h);
    }
}

TEST(SplitCommaList, MissingHandleAndNoMemory)
{
    EXPECT_EQ(SplitCommaList(PMString("a,b"), nullptr), -1);
    Handle h = NewHandle(0);
    const long live = macmem::LiveBlocks();
    macmem::FailAllocations(0, -1);
    // A negative result means that the split could not run, while a positive one gives a position
    // in the text.
    EXPECT_EQ(SplitCommaList(PMString("a,b"), h), -1);
    macmem::FailAllocations(0, 0);
    EXPECT_EQ(macmem::LiveBlocks(), live);
    EXPECT_EQ(GetHandleSize(h), 0);
    DisposeHandle(h);
}

}   // namespace
