// Character translation tables: entry parsing, loading with its cache and
// fall-backs, applying, and the template of a new TransTable folder.
#include "engine/shell/TranslationTables.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "common/FileLayer.h"
#include "tests/support/FoundationTestFolders.h"
#include "platform/sdk/CAlert.h"
#include "tests/support/PascalStrings.h"

namespace {

using namespace foundation_test;

using test_support::P;

// Every byte value once, through the table.
std::string ApplyAll(void (*apply)(void*, int32*))
{
    // Each byte's value equals its position, so the result shows what every value turns into.
    std::string bytes;
    for (int b = 0; b < 256; ++b)
        bytes.push_back(char(b));
    int32 length = int32(bytes.size());
    apply(bytes.data(), &length);
    // The table is applied in place and returns the new length; deleted bytes make it shorter, and
    // the leftover tail is cut off here.
    bytes.resize(size_t(length));
    return bytes;
}

std::string Identity()
{
    // The result to expect from ApplyAll when no table is in effect.
    std::string bytes;
    for (int b = 0; b < 256; ++b)
        bytes.push_back(char(b));
    return bytes;
}

// Works on its own copy, since a table both changes the bytes and may shorten them.
std::string Apply1(std::string bytes)
{
    int32 length = int32(bytes.size());
    ApplyTransTable1(bytes.data(), &length);
    bytes.resize(size_t(length));
    return bytes;
}

// Both tables live outside the fixture and survive a test. They are therefore unloaded before each
// test and again after it, so no mapping and no remembered file name reaches the next one.
class TransTables : public FoundationFolders {
protected:
    void SetUp() override
    {
        FoundationFolders::SetUp();
        LoadTransTable1(nullptr);   // no table: later loads start from scratch
        LoadTransTable2(nullptr);
    }
    void TearDown() override
    {
        LoadTransTable1(nullptr);
        LoadTransTable2(nullptr);
        FoundationFolders::TearDown();
    }
    fs::path Folder() const { return RoamingMakerFolder() / "Vellanix" / "TransTable"; }
    void WriteTable(const std::string& name, const std::string& text) { WriteFile(Folder() / name, text); }
    size_t ErrorAlerts() const
    {
        size_t n = 0;
        // Adds 1 for each error alert and 0 for alerts of other kinds.
        for (const AlertRecord& r : AlertLog::Records())
            n += r.kind == AlertKind::Error;
        return n;
    }
};

// ---- Entries ----------------------------------------------------------------------

TEST(TransTableEntry, ValueFormsAndTheirLimits)
{
    // A value is up to three decimal digits, '$' with two hex digits, or one character in angle
    // brackets, so 65, $41 and <A> are the same byte. "007" is accepted, but "0007" has a digit
    // too many although its value would fit. A keep of 0 means the byte is deleted, and -1 stands
    // for no target.
    struct Case {
        const char* line;
        int16 result;
        int source;
        int target;
        int keep;
    } cases[] = {
        {"65\t66", 0, 65, 66, 1},
        {"65\t", 0, 65, -1, 0},            // empty target deletes
        {"65", 0, 65, -1, 0},              // source alone deletes
        {"$41\t<B>", 0, 65, 66, 1},
        {"$0a\t$0B", 0, 10, 11, 1},
        {"  007\t255 \xCA", 0, 7, 255, 1},   // blanks and the no-break space are trimmed
        {"<\t>\t65", 0, 9, 65, 1},          // split at the last TAB: the source is a TAB
        {"< >\t0", 0, 32, 0, 1},
        {"$4G\t66", -1, 0, 0, 0},
        {"$4\t66", -1, 0, 0, 0},
        {"$411\t66", -1, 0, 0, 0},
        {"256\t1", -1, 0, 0, 0},
        {"0007", -1, 0, 0, 0},
        {"65\t256", -1, 0, 0, 0},
        {"<AB>\t1", -1, 0, 0, 0},
        {"<A\t1", -1, 0, 0, 0},
        {"6 5\t1", -1, 0, 0, 0},
        {"", -1, 0, 0, 0},
        {"   ", -1, 0, 0, 0},
    };
    for (const Case& c : cases) {
        // 9 is neither of the valid keep values, so an entry that never sets it is noticed.
        uint8 source = 0, target = 0, keep = 9;
        P line{std::string(c.line)};
        ASSERT_EQ(ParseTransTableEntry(line, &source, &target, &keep), c.result) << c.line;
        // A refused line promises nothing about its outputs, so they are not compared.
        if (c.result != 0)
            continue;
        EXPECT_EQ(source, c.source) << c.line;
        EXPECT_EQ(keep, c.keep) << c.line;
        // The target has no meaning when the byte is deleted.
        if (c.keep) {
            EXPECT_EQ(target, c.target) << c.line;
        }
    }
}

// ---- Loading and applying ---------------------------------------------------------

TEST_F(TransTables, TableMapsAndDeletesBytes)
{
    // Takes in a comment, a blank line, a deletion of A and two entries for B: first to C ($42 to
    // <C>), later to D (66 to 68).
    WriteTable("t.txt", "; swap and delete\n65\t\n$42\t<C>\n\n66\t68\n");
    ASSERT_EQ(LoadTransTable1(P("t.txt")), 0);
    // A deleted, B mapped twice (the later entry wins), the rest unchanged.
    EXPECT_EQ(Apply1("ABBA xyz B"), "DD xyz D");
    EXPECT_TRUE(AlertLog::Records().empty());
}

TEST_F(TransTables, TablesAreIndependent)
{
    // Both tables map A, but to different bytes, so shared storage would show in one of the two
    // results.
    WriteTable("one.txt", "65\t66\n");
    WriteTable("two.txt", "65\t67\n");
    ASSERT_EQ(LoadTransTable1(P("one.txt")), 0);
    ASSERT_EQ(LoadTransTable2(P("two.txt")), 0);
    std::string a = "A";
    int32 length = 1;
    ApplyTransTable2(a.data(), &length);
    EXPECT_EQ(a, "C");
    EXPECT_EQ(Apply1("A"), "B");
}

TEST_F(TransTables, LineEndsCrLfAndCrGiveTheSameTableAsLf)
{
    // Holds a comment, an empty line, a mapping, a deletion and the highest byte value, so a
    // carriage return left in an entry or a lost line changes the result or raises an alert.
    const std::vector<std::string> lines = {"; header", "", "$41\t<a>", "66", "255\t0"};
    std::string results[3];
    const char* ends[3] = {"\n", "\r\n", "\r"};
    for (int i = 0; i < 3; ++i) {
        std::string text;
        for (const std::string& l : lines)
            text += l + ends[i];
        // A name of its own for each line end, so that each load reads its file and is not
        // answered from the cache.
        const std::string name = "ends" + std::to_string(i) + ".txt";
        WriteTable(name, text);
        ASSERT_EQ(LoadTransTable1(P(name)), 0) << i;
        results[i] = ApplyAll(ApplyTransTable1);
    }
    EXPECT_EQ(results[1], results[0]);
    EXPECT_EQ(results[2], results[0]);
    // Without this, three tables that all failed to load would agree as well.
    EXPECT_NE(results[0], Identity());
    EXPECT_TRUE(AlertLog::Records().empty());
}

TEST_F(TransTables, LastLineWithoutLineEndCounts)
{
    // The second entry ends with the file and must still turn C into D.
    WriteTable("t.txt", "65\t66\n67\t68");
    ASSERT_EQ(LoadTransTable1(P("t.txt")), 0);
    EXPECT_EQ(Apply1("AC"), "BD");
}

TEST_F(TransTables, InvalidEntryNamesTheLineAndDisablesTheWholeTable)
{
    WriteTable("bad.txt", "; comment\n65\t66\n$4G\t66\n67\t68\n");
    // An invalid entry is reported by an alert only; the return value stays 0, so callers cannot
    // tell from it.
    EXPECT_EQ(LoadTransTable1(P("bad.txt")), 0);
    ASSERT_EQ(ErrorAlerts(), 1u);
    const std::string& text = AlertLog::Records()[0].text;
    EXPECT_NE(text.find("\"bad.txt\""), std::string::npos) << text;
    EXPECT_NE(text.find("line 3"), std::string::npos) << text;
    // The valid entries before and after the bad line are dropped too: a table applies as a whole
    // or not at all.
    EXPECT_EQ(ApplyAll(ApplyTransTable1), Identity());

    // The same file is not read (nor reported) again until it changes.
    AlertLog::Clear();
    EXPECT_EQ(LoadTransTable1(P("bad.txt")), 0);
    EXPECT_TRUE(AlertLog::Records().empty());
}

TEST_F(TransTables, LineOver255CharactersIsAnInvalidEntry)
{
    // 255 characters: still one valid entry (blanks trimmed).
    WriteTable("ok.txt", std::string(250, ' ') + "65\t66\n");
    // 250 blanks and the 5 characters of the entry make exactly 255.
    ASSERT_EQ(LoadTransTable1(P("ok.txt")), 0);
    EXPECT_EQ(Apply1("A"), "B");
    EXPECT_TRUE(AlertLog::Records().empty());

    // One more, and the line is refused instead of overrunning.
    WriteTable("long.txt", "67\t68\n" + std::string(251, ' ') + "65\t66\n");
    // 251 + 5 = 256 characters, one more than a Pascal text can hold.
    ASSERT_EQ(LoadTransTable1(P("long.txt")), 0);
    ASSERT_EQ(ErrorAlerts(), 1u);
    EXPECT_NE(AlertLog::Records()[0].text.find("line 2"), std::string::npos);
    // C stays C, so the valid first line is out of effect as well.
    EXPECT_EQ(Apply1("AC"), "AC");

    // A comment is no entry: skipped whatever its length.
    AlertLog::Clear();
    WriteTable("longcomment.txt", "65\t66\n;" + std::string(400, 'x') + "\n67\t68\n");
    ASSERT_EQ(LoadTransTable1(P("longcomment.txt")), 0);
    EXPECT_EQ(ErrorAlerts(), 0u);
    // C becomes D, so the entry after the long comment was read from its proper start.
    EXPECT_EQ(Apply1("AC"), "BD");
}

TEST_F(TransTables, LoadsAreCachedByNameAndModificationDate)
{
    const fs::path file = Folder() / "cached.txt";
    WriteTable("cached.txt", "65\t66\n");
    ASSERT_EQ(LoadTransTable1(P("cached.txt")), 0);
    // The date the cache has seen, needed below to make a changed file look unchanged.
    const auto stamp = fs::last_write_time(file);

    // New content under the old date: not read again.
    WriteTable("cached.txt", "65\t67\n");
    // Writing gave the file a new date, so the old one is put back before the load.
    fs::last_write_time(file, stamp);
    ASSERT_EQ(LoadTransTable1(P("cached.txt")), 0);
    EXPECT_EQ(Apply1("A"), "B");

    // A new date: read again.
    fs::last_write_time(file, stamp + std::chrono::seconds(10));
    // The date was moved by hand, so the test does not depend on how fine the file system's time
    // steps are.
    ASSERT_EQ(LoadTransTable1(P("cached.txt")), 0);
    EXPECT_EQ(Apply1("A"), "C");
}

TEST_F(TransTables, MissingFileGivesTheIdentity)
{
    WriteTable("t.txt", "65\t66\n");
    // Loads a working table first, so that the identity below proves the failed load cleared it.
    ASSERT_EQ(LoadTransTable1(P("t.txt")), 0);
    EXPECT_EQ(LoadTransTable1(P("none.txt")), fnfErr);
    EXPECT_EQ(ApplyAll(ApplyTransTable1), Identity());
    EXPECT_EQ(LoadTransTable1(P("none.txt")), fnfErr);   // cached: still reported
}

TEST_F(TransTables, EmptyNameDisablesTheTable)
{
    // This table deletes A, so if it were still active the result would be empty.
    WriteTable("t.txt", "65\t\n");
    ASSERT_EQ(LoadTransTable1(P("t.txt")), 0);
    EXPECT_EQ(LoadTransTable1(P("")), 0);
    EXPECT_EQ(Apply1("AAA"), "AAA");
    // Loaded again because the empty name has just disabled it; null must do the same from an
    // active table.
    ASSERT_EQ(LoadTransTable1(P("t.txt")), 0);
    EXPECT_EQ(LoadTransTable1(nullptr), 0);
    EXPECT_EQ(Apply1("AAA"), "AAA");
}

// A table that was never loaded must not translate with unset contents. The
// check runs in a freshly started copy of this program, before any load.
TEST(TransTablesFresh, NeverLoadedTableLeavesBuffersAlone)
{
    // This style starts the program anew for the child, so tables loaded by earlier tests are not
    // there. The "fast" style would fork this process with its tables already set up.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const std::string a = ApplyAll(ApplyTransTable1);
            const std::string b = ApplyAll(ApplyTransTable2);
            std::exit(a == Identity() && b == Identity() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// ---- Paths and the template -------------------------------------------------------

TEST_F(TransTables, PathOfTheFolderAndOfATable)
{
    char path[kPathBufferSize];
    bool created = false;
    EXPECT_EQ(GetTransTablePath("", path, &created), 0);
    // The first call creates the folder and says so; the second finds it and must set the flag
    // back to false.
    EXPECT_TRUE(created);
    EXPECT_EQ(std::string(path), Folder().string());
    EXPECT_TRUE(fs::is_directory(Folder()));

    EXPECT_EQ(GetTransTablePath("", path, &created), 0);
    EXPECT_FALSE(created);

    // The path is filled in even when the table does not exist, and the created flag may be null.
    EXPECT_EQ(GetTransTablePath("missing.txt", path, nullptr), fnfErr);
    EXPECT_EQ(std::string(path), (Folder() / "missing.txt").string());
    WriteTable("here.txt", "");
    // An empty file is enough: only its existence is checked, not its content.
    EXPECT_EQ(GetTransTablePath("here.txt", path, nullptr), 0);
}

TEST_F(TransTables, NewFolderGetsATemplateThatLoadsAsTheIdentity)
{
    // A status of 0 lets the step run. The folder does not exist yet, so it is created and gets
    // the template.
    EXPECT_EQ(CreateTransTableTemplate(0), 0);
    const fs::path file = Folder() / "Standard Template.txt";
    ASSERT_TRUE(fs::exists(file));
    const std::string text = ReadFile(file);
    EXPECT_EQ(text.find('\r'), std::string::npos);
    // The leading line feed ties the first entry to the start of a line, right after the header.
    EXPECT_NE(text.find("\n0\t0\n1\t1\n"), std::string::npos);
    // "255", a TAB, "255" and a line feed are 8 characters, so the template ends with the last
    // byte value.
    EXPECT_EQ(text.substr(text.size() - 8), "255\t255\n");
    // Every header line is a comment.
    size_t start = 0;
    // start is at the beginning of a line on each pass; the header ends where the four characters
    // of the first entry are found.
    while (start < text.size() && text.compare(start, 4, "0\t0\n") != 0) {
        EXPECT_EQ(text[start], ';') << text.substr(start, text.find('\n', start) - start);
        start = text.find('\n', start) + 1;
    }

    // Goes through the normal parser, so every entry in the template must also be valid, not only
    // harmless.
    ASSERT_EQ(LoadTransTable1(P("Standard Template.txt")), 0);
    EXPECT_TRUE(AlertLog::Records().empty());
    EXPECT_EQ(ApplyAll(ApplyTransTable1), Identity());
}

TEST_F(TransTables, TemplateIsWrittenOnlyIntoANewFolder)
{
    // With the folder already there the step still reports success but leaves out the template, so
    // a user who deleted it does not get it back.
    fs::create_directories(Folder());
    EXPECT_EQ(CreateTransTableTemplate(0), 0);
    EXPECT_FALSE(fs::exists(Folder() / "Standard Template.txt"));
}

TEST_F(TransTables, TemplateStepPassesAStatusOn)
{
    // A status other than 0 comes back unchanged and stops the step before it creates even the
    // folder.
    EXPECT_EQ(CreateTransTableTemplate(47), 47);
    EXPECT_FALSE(fs::exists(Folder()));
}

}   // namespace
