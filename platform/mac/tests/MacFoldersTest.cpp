// FSFindFolder over the host's folder configuration, and TickCount on the
// virtual host clock.
#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

#include "platform/mac/MacFolders.h"
#include "platform/sdk/HostClock.h"
#include "platform/sdk/HostFolders.h"
#include "tests/support/TempFolder.h"

namespace fs = std::filesystem;

namespace {

class MacFolders : public ::testing::Test {
protected:
    void SetUp() override
    {
        base = test_support::FreshTestFolder("p1-macfolders");
        HostFolders::Set((base / "Host.app").string(), (base / "Plug-Ins").string(),
                         (base / "Support" / "Host").string(), (base / "tmp").string());
    }
    void TearDown() override
    {
        HostFolders::Reset();
        fs::remove_all(base);
    }
    fs::path base;
};

TEST_F(MacFolders, AnswersConfiguredFoldersAndCreatesOnRequest)
{
    struct Case {
        OSType kind;
        fs::path expected;
    } cases[] = {
        {kApplicationSupportFolderType, base / "Support" / "Host"},
        {kTemporaryFolderType, base / "tmp"},
        {kPreferencesFolderType, base / "Support" / "Preferences"},
    };
    for (const Case& c : cases) {
        std::string path;
        EXPECT_EQ(FSFindFolder(kUserDomain, c.kind, false, path), fnfErr);   // missing, not created
        EXPECT_EQ(path, c.expected.string());
        EXPECT_FALSE(fs::exists(c.expected));
        EXPECT_EQ(FSFindFolder(kUserDomain, c.kind, true, path), noErr);
        EXPECT_TRUE(fs::is_directory(c.expected));
        EXPECT_EQ(FSFindFolder(kOnSystemDisk, c.kind, false, path), noErr);
    }
    std::string untouched = "keep";
    EXPECT_EQ(FSFindFolder(kUserDomain, FourCC("none"), true, untouched), fnfErr);
    EXPECT_EQ(untouched, "keep");
}

TEST(HostFoldersConfig, RelativePathsBecomeAbsolute)
{
    HostFolders::Set("a/../App.app", "Plug-Ins/", "roam", "/tmp//x/");
    const std::string cwd = fs::current_path().string();
    EXPECT_EQ(HostFolders::AppPackage(), cwd + "/App.app");
    EXPECT_EQ(HostFolders::AppFolder(), cwd + "/App.app/Contents/MacOS");
    EXPECT_EQ(HostFolders::PlugIns(), cwd + "/Plug-Ins");
    EXPECT_EQ(HostFolders::Roaming(), cwd + "/roam");
    EXPECT_EQ(HostFolders::Temp(), "/tmp/x");
    HostFolders::Reset();
    EXPECT_EQ(HostFolders::PlugIns(), cwd + "/Plug-Ins");
    EXPECT_EQ(HostFolders::AppPackage(), cwd + "/Host.app");
}

TEST(TickCount, SixtiethsOfTheHostClock)
{
    HostClock::SetVirtual(true);
    const uint64 t0 = HostClock::Now();
    const UInt32 k0 = TickCount();
    EXPECT_EQ(HostClock::Now(), t0);   // virtual time stands still
    HostClock::Advance(1000);
    EXPECT_EQ(HostClock::Now(), t0 + 1000);
    EXPECT_EQ(HostClockMillis(), t0 + 1000);
    EXPECT_EQ(TickCount() - k0, 60u);
    HostClock::Advance(17);   // one tick is 16.67 ms
    EXPECT_EQ(TickCount(), UInt32((t0 + 1017) * 60 / 1000));
    HostClock::Advance(3600 * 1000);
    HostClock::SetVirtual(false);
    EXPECT_FALSE(HostClock::IsVirtual());
    EXPECT_GE(HostClock::Now(), t0 + 1017 + 3600 * 1000);   // back on the real clock, never earlier
    const uint64 t1 = HostClock::Now();
    HostClock::Advance(100000000);   // ignored on the real clock
    EXPECT_LT(HostClock::Now(), t1 + 100000000);
}

}  // namespace
