// The rules plug-in's shell, library requests and library stream: the
// settings file, the one reload at the first idle step, the table's limits
// and names, and the stream checked against the tests' own encoder.
#include "rules/tests/RulebookHost.h"

#include <fstream>

#include "tests/support/KeptCopies.h"
#include "tests/support/TempFolder.h"

using namespace rules_test;

namespace {

fs::path PrefsFile(const fs::path& root) { return root / "Application Data" / "Tarnell" / "Config" / "Rules Module.prf"; }

size_t Warnings()
{
    size_t n = 0;
    for (const AlertRecord& a : AlertLog::Records())
        n += a.kind == AlertKind::Warning;
    return n;
}

// A library of two sets that uses every field of the format.
std::vector<Set> SampleSets()
{
    Cond a;
    a.source = 1;
    a.op = 11;
    a.field = "Country";
    a.caseSensitive = false;
    a.values = {"DE", "AT", ""};
    Cond b;
    b.op = 5;
    b.open = 5;
    b.close = 1;
    return {
        Set{"Greeting", {Rule{{a, b}, {{6, "Hallo <$First>"}, {11, "Bold"}}, 2, "German"}, Rule{{}, {{6, "Hello"}}}}},
        Set{"Empty", {}, 0, 3},
    };
}

}  // namespace

using RulesShellHost = RulebookHost;

TEST_F(RulesShellHost, StartupWritesTheSettingsAndTheFirstIdleStepReloadsOnce)
{
    const std::string prefs = test_support::ReadFileBytes(PrefsFile(root));
    ASSERT_EQ(prefs.size(), 88u);
    EXPECT_EQ(prefs.substr(0, 13), std::string("\x0c" "Rules Module"));
    int32 version = 0;
    std::memcpy(&version, prefs.data() + 32, 4);
    EXPECT_EQ(version, 103);
    EXPECT_EQ(prefs.substr(48, 8), std::string("\0\0\0\1\0\0\x39\1", 8));
    EXPECT_EQ(Warnings(), 0u) << "no file: silently the defaults";

    // 2025 makes the engine hand its (empty) library back with 2015, which
    // replaces the table: a library added before is gone.
    ASSERT_EQ(SendName(2008, "Extra"), 0);
    Tick();
    EXPECT_EQ(SendName(2013, "Extra"), -1007);
    EXPECT_EQ(LibraryNames(), std::vector<std::string>{"Default"});
    ASSERT_EQ(SendName(2008, "Extra"), 0);
    Tick();
    Tick();
    EXPECT_EQ(SendName(2013, "Extra"), 0) << "only the first step reloads";
}

TEST_F(RulesShellHost, SettingsOfAnotherVersionAreReplacedAfterOneWarning)
{
    const std::string good = test_support::ReadFileBytes(PrefsFile(root));
    std::string other = good;
    const int32 old = 102;
    std::memcpy(other.data() + 32, &old, 4);
    other[60] = 7;   // kept bytes of a good file; a bad one is replaced whole
    std::string marked = good;
    marked[60] = 7;
    struct Case {
        const char* what;
        std::string bytes;
        size_t warnings;   // the reset warning of a whole record, and where the file is kept
    } cases[] = {
        {"another version", other, 2},
        {"cut", marked.substr(0, 40), 1},
        {"padded with zeros", marked + std::string(40, '\0'), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        host.Stop();
        test_support::WriteFileInFolders(PrefsFile(root), c.bytes);
        AlertLog::Clear();
        Start();
        EXPECT_EQ(Warnings(), c.warnings);
        test_support::ExpectKeptOnce(PrefsFile(root), c.bytes);
        const std::string rewritten = test_support::ReadFileBytes(PrefsFile(root));
        int32 version = 0;
        std::memcpy(&version, rewritten.data() + 32, 4);
        EXPECT_EQ(version, 103);
        EXPECT_EQ(rewritten[60], 0);
    }
}

TEST_F(RulesShellHost, LibraryRequestsKeepTheTableAndItsLimits)
{
    EXPECT_EQ(SendName(2009, "Default"), 0);
    EXPECT_EQ(SendName(2009, "Default"), 0) << "deleting from an empty table";
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(SendName(2008, "L" + std::to_string(i)), 0);
    EXPECT_EQ(SendName(2008, "L100"), -1009);
    EXPECT_EQ(SendName(2010, "L0", "L100"), -1009);
    EXPECT_EQ(SendName(2008, "L5"), 0) << "an existing name is replaced in place";
    EXPECT_EQ(LibraryNames()[5], "L5");
    for (int i = 10; i < 100; ++i)
        ASSERT_EQ(SendName(2009, "L" + std::to_string(i)), 0);

    struct Case {
        int32 code;
        const char* a;
        const char* b;
        int32 status;
        std::vector<std::string> names;
    } cases[] = {
        {2011, "L1", "L1", 0, {"L0", "L1", "L2", "L3", "L4", "L5", "L6", "L7", "L8", "L9"}},
        {2011, "L1", "L2", 0, {"L0", "L2", "L3", "L4", "L5", "L6", "L7", "L8", "L9"}},
        {2011, "nope", "x", -1007, {"L0", "L2", "L3", "L4", "L5", "L6", "L7", "L8", "L9"}},
        {2010, "missing", "l0", 0, {"L0", "L2", "L3", "L4", "L5", "L6", "L7", "L8", "L9", "l0"}},
        {2009, "l0", "", 0, {"L0", "L2", "L3", "L4", "L5", "L6", "L7", "L8", "L9"}},
        {2013, "l2", "", -1007, {"L0", "L2", "L3", "L4", "L5", "L6", "L7", "L8", "L9"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.code) + " " + c.a);
        EXPECT_EQ(SendName(c.code, c.a, c.b), c.status);
        EXPECT_EQ(LibraryNames(), c.names);
    }

    // The default set of a new library, and a set without a name is never found.
    uint8 set[256] = {};
    int16 usage = 0;
    Record r;
    uint8 lib[] = "\x02L0";
    r.Put<void*>(48, lib);
    r.Put<void*>(64, set);
    r.Put<void*>(40, &usage);
    r.Put<int32>(36, 0);
    ASSERT_EQ(Send(2017, &r), 0);
    EXPECT_EQ(PStr(set), "Default Rule");
    EXPECT_EQ(usage, 1);
    r.Put<int32>(36, 1);
    EXPECT_EQ(Send(2017, &r), -1014);
    EXPECT_EQ(set[0], 0);
}

TEST_F(RulesShellHost, AStreamReadsBackAsWrittenAndAloneInTheTable)
{
    const std::vector<Set> sets = SampleSets();
    const std::string stream = LibraryStream("Lib", sets);
    ASSERT_EQ(SendName(2008, "Other"), 0);
    ASSERT_EQ(Load(stream), 0);
    EXPECT_EQ(LibraryNames(), std::vector<std::string>{"Lib"});

    int32 reported = 0;
    const std::string written = Written(&reported);
    // Two zero bytes more per condition than written are counted.
    const size_t extra = size_t(2 * CountConditions(sets));
    ASSERT_EQ(size_t(reported), stream.size() + extra);
    EXPECT_EQ(written.substr(0, stream.size()), stream);
    EXPECT_EQ(written.substr(stream.size()), std::string(extra, '\0'));

    // A version 3 stream (Pascal action texts) reads as its version 4 form.
    ASSERT_EQ(Load(LibraryStream("Lib", sets, 3)), 0);
    EXPECT_EQ(Written().substr(0, stream.size()), stream);

    // A name given with the stream names the library.
    ASSERT_EQ(Load(stream, "Renamed"), 0);
    EXPECT_EQ(LibraryNames(), std::vector<std::string>{"Renamed"});
}

TEST_F(RulesShellHost, EmptyNewerAndDamagedStreams)
{
    EXPECT_EQ(Load("", "Named"), 0);
    EXPECT_EQ(LibraryNames(), std::vector<std::string>{"Named"});

    std::string newer = LibraryStream("Lib", SampleSets());
    newer[3] = 5;
    EXPECT_EQ(Load(newer, ""), -1024);
    EXPECT_EQ(LibraryNames(), std::vector<std::string>{"Default"});

    // Every cut of a good stream, and counts beyond the limits, are refused
    // with the table as it was.
    const std::string good = LibraryStream("Lib", SampleSets());
    ASSERT_EQ(Load(good), 0);
    const std::string before = Written();
    for (size_t n = 4; n < good.size(); ++n) {
        SCOPED_TRACE(n);
        EXPECT_NE(Load(good.substr(0, n)), 0);
        ASSERT_EQ(Written(), before);
    }
    Rule many;
    many.conditions.assign(101, Cond{});
    many.actions = {{1, ""}};
    EXPECT_NE(Load(LibraryStream("Lib", {Set{"S", {many}}})), 0);
    Rule actions;
    actions.actions.assign(6, Act{1, ""});
    EXPECT_NE(Load(LibraryStream("Lib", {Set{"S", {actions}}})), 0);
    EXPECT_NE(Load(LibraryStream(std::string(32, 'n'), {})), 0);
    EXPECT_NE(Load(LibraryStream("Lib", {Set{"S", {Rule{{}, {{6, std::string(2050, 'x')}}}}}})), 0);
    EXPECT_EQ(Written(), before);
}
