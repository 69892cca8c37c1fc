// IDFile and FileUtils: path normalisation, the host's folders, folder
// creation, file identity, dates, access tests, copy and move.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <filesystem>
#include <fstream>

#include "platform/sdk/FileUtils.h"
#include "platform/sdk/HostFolders.h"
#include "platform/sdk/WideString.h"
#include "tests/support/TempFolder.h"

namespace fs = std::filesystem;

namespace {

class FileUtilsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        base = test_support::FreshTestFolder("p1-fileutils");
        HostFolders::Set((base / "Host.app").string(), (base / "Plug-Ins").string(),
                         (base / "Roaming").string(), (base / "Temp").string());
    }
    void TearDown() override
    {
        HostFolders::Reset();
        fs::permissions(base, fs::perms::owner_all, fs::perm_options::add);
        fs::remove_all(base);
    }
    IDFile At(const std::string& rel) const { return IDFile((base / rel).string()); }
    void Touch(const std::string& rel, const std::string& text = "data") const
    {
        std::ofstream((base / rel).string(), std::ios::binary) << text;
    }
    fs::path base;
};

TEST(IDFile, PathsAreAbsoluteAndNormalised)
{
    const std::string cwd = fs::current_path().string();
    struct Case {
        std::string in, out;
    } cases[] = {
        {"/a/b/", "/a/b"},       {"/a//b/./c", "/a/b/c"}, {"/a/b/../c", "/a/c"},
        {"/", "/"},              {"///", "/"},           {"rel/x", cwd + "/rel/x"},
        {"", ""},                {"/caf\xC3\xA9", "/caf\xC3\xA9"},
        {"/a/b/.", "/a/b"},      {"/a/..", "/"},         {"/..", "/"},
        {"/a/.b/..c", "/a/.b/..c"}, {"/a//", "/a"},      {"//a", "/a"},
        {"/a/b.txt", "/a/b.txt"}, {"/.", "/"},           {".", cwd},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IDFile(c.in).GetPath(), c.out) << c.in;

    IDFile f("/x/y/name.txt");
    EXPECT_EQ(f.GetFileName().GetUTF8String(), "name.txt");
    EXPECT_EQ(IDFile("/").GetFileName().GetUTF8String(), "");
    EXPECT_TRUE(IDFile().IsEmpty());
    EXPECT_EQ(IDFile("/a/b/"), IDFile("/a/./b"));
    EXPECT_NE(IDFile("/a"), IDFile("/b"));

    IDFile w;
    WideString ws;
    ws.SetUTF8String("/p/\xC3\xA9t\xC3\xA9");
    w.SetPath(ws);
    EXPECT_EQ(w.GetPath(), "/p/\xC3\xA9t\xC3\xA9");
    EXPECT_EQ(w.GetPathString().GetUTF16(), u"/p/été");
}

TEST_F(FileUtilsTest, HostFoldersAndPathHelpers)
{
    EXPECT_EQ(FileUtils::GetMacPathStyle(), 0);
    EXPECT_EQ(FileUtils::GetDirectorySeperator(), u'/');

    // The Plug-Ins maker folder as the engine builds it: package, parent, Plug-Ins, maker.
    IDFile f;
    FileUtils::GetPackageFolder(&f);
    EXPECT_EQ(f.GetPath(), (base / "Host.app").string());
    IDFile parent;
    ASSERT_TRUE(FileUtils::GetParentDirectory(f, parent));
    FileUtils::AppendPath(&parent, PMString("Plug-Ins"));
    FileUtils::AppendPath(&parent, PMString("Maker"));
    EXPECT_EQ(parent.GetPath(), (base / "Plug-Ins" / "Maker").string());

    FileUtils::GetAppFolder(&f);
    EXPECT_EQ(f.GetPath(), (base / "Host.app" / "Contents" / "MacOS").string());
    FileUtils::GetPlugInsFolder(&f);
    EXPECT_EQ(f.GetPath(), (base / "Plug-Ins").string());
    FileUtils::GetAppRoamingDataFolder(&f, PMString(""));
    EXPECT_EQ(f.GetPath(), (base / "Roaming").string());
    FileUtils::GetAppRoamingDataFolder(&f, PMString("a/b"));
    EXPECT_EQ(f.GetPath(), (base / "Roaming" / "a" / "b").string());
    FileUtils::GetTemporaryFolder(&f);
    EXPECT_EQ(f.GetPath(), (base / "Temp").string());
    EXPECT_FALSE(fs::exists(base / "Roaming"));   // getters create nothing

    IDFile root("/");
    IDFile untouched("/keep");
    EXPECT_FALSE(FileUtils::GetParentDirectory(root, untouched));
    EXPECT_EQ(untouched.GetPath(), "/keep");
    ASSERT_TRUE(FileUtils::GetParentDirectory(IDFile("/top"), untouched));
    EXPECT_EQ(untouched.GetPath(), "/");
    FileUtils::AppendPath(&root, PMString("/x"));   // never restarts at the root
    EXPECT_EQ(root.GetPath(), "/x");

    struct Case {
        const char* path;
        bool keep;
        const char* out;
    } cases[] = {
        {"/a/b/c.txt", false, "/a/b"}, {"/a/b/c.txt", true, "/a/b/"}, {"/c.txt", false, "/"},
        {"/c.txt", true, "/"},         {"c.txt", true, ""},           {"/a/b/", false, "/a/b"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FileUtils::GetPathOnly(PMString(c.path), c.keep).GetUTF8String(), c.out) << c.path;
    EXPECT_EQ(FileUtils::GetFileName(PMString("/a/b/c.txt")).GetUTF8String(), "c.txt");
    EXPECT_EQ(FileUtils::GetFileName(IDFile("/a/b")).GetUTF8String(), "b");
}

TEST_F(FileUtilsTest, PathTextConversionsKeepUTF8)
{
    IDFile f = At("d\xC3\xA9j\xC3\xA0 vu.txt");
    PMString s = FileUtils::SysFileToPMString(f);
    EXPECT_EQ(s.GetUTF8String(), f.GetPath());
    EXPECT_EQ(FileUtils::PMStringToSysFile(s), f);
    EXPECT_EQ(FileUtils::PMStringToIDFile(FileUtils::IDFileToPMString(f, 1)), f);
    EXPECT_EQ(FileUtils::PosixPathToSysFile(s), f);
    EXPECT_TRUE(FileUtils::PMStringToIDFile(PMString("")).IsEmpty());
}

TEST_F(FileUtilsTest, CreateFolderIfNeeded)
{
    EXPECT_EQ(FileUtils::CreateFolderIfNeeded(At("one")), kSuccess);
    EXPECT_TRUE(FileUtils::IsDirectory(At("one")));
    EXPECT_EQ(FileUtils::CreateFolderIfNeeded(At("one")), kSuccess);   // already there
    EXPECT_EQ(FileUtils::CreateFolderIfNeeded(At("x/y/z")), kFailure);
    EXPECT_FALSE(FileUtils::DoesFileExist(At("x")));
    EXPECT_EQ(FileUtils::CreateFolderIfNeeded(At("x/y/z"), true), kSuccess);
    EXPECT_TRUE(FileUtils::IsDirectory(At("x/y/z")));
    Touch("file");
    EXPECT_EQ(FileUtils::CreateFolderIfNeeded(At("file")), kFailure);
    EXPECT_EQ(FileUtils::CreateFolderIfNeeded(At("file/sub"), true), kFailure);
    EXPECT_EQ(FileUtils::CreateFolderIfNeeded(IDFile()), kFailure);

    EXPECT_TRUE(FileUtils::DoesFileExist(At("file")));
    EXPECT_FALSE(FileUtils::IsDirectory(At("file")));
    EXPECT_TRUE(FileUtils::DoesFileExist(At("one")));
    EXPECT_FALSE(FileUtils::DoesFileExist(At("none")));
    EXPECT_FALSE(FileUtils::DoesFileExist(IDFile()));
}

TEST_F(FileUtilsTest, IsSameFileByInodeOrPath)
{
    Touch("a");
    fs::create_symlink(base / "a", base / "link");
    fs::create_hard_link(base / "a", base / "hard");
    Touch("b");
    EXPECT_TRUE(FileUtils::IsSameFile(At("a"), At("link")));
    EXPECT_TRUE(FileUtils::IsSameFile(At("a"), At("hard")));
    EXPECT_TRUE(FileUtils::IsSameFile(At("a"), IDFile((base / "sub" / ".." / "a").string())));
    EXPECT_FALSE(FileUtils::IsSameFile(At("a"), At("b")));
    EXPECT_TRUE(FileUtils::IsSameFile(At("gone"), At("./gone")));   // missing: by path
    EXPECT_FALSE(FileUtils::IsSameFile(At("gone"), At("a")));
}

TEST_F(FileUtilsTest, ModificationDateAndAccess)
{
    Touch("f");
    struct utimbuf t{1000000000, 1234567890};
    ASSERT_EQ(::utime(At("f").GetPath().c_str(), &t), 0);
    uint32 date = 0;
    EXPECT_TRUE(FileUtils::GetModificationDate(At("f"), &date));
    EXPECT_EQ(date, 1234567890u);
    EXPECT_FALSE(FileUtils::GetModificationDate(At("missing"), &date));

    EXPECT_TRUE(FileUtils::CanOpen(At("f"), 1));
    EXPECT_TRUE(FileUtils::CanOpen(At("f"), 2));
    EXPECT_TRUE(FileUtils::CanOpen(At("f"), 3));
    EXPECT_FALSE(FileUtils::CanOpen(At("missing"), 1));
    EXPECT_FALSE(FileUtils::CanOpen(IDFile(base.string()), 1));   // a folder is no file
    if (::geteuid() != 0) {   // root opens anything
        ::chmod(At("f").GetPath().c_str(), 0444);
        EXPECT_TRUE(FileUtils::CanOpen(At("f"), 1));
        EXPECT_FALSE(FileUtils::CanOpen(At("f"), 2));
        EXPECT_FALSE(FileUtils::CanOpen(At("f"), 3));
    }
}

TEST_F(FileUtilsTest, CopyAndMove)
{
    Touch("src", "hello");
    Touch("dst", "old and longer");
    EXPECT_TRUE(FileUtils::CopyFile(At("src"), At("dst")));   // replaces
    std::ifstream in(At("dst").GetPath());
    std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(text, "hello");

    EXPECT_FALSE(FileUtils::CopyFile(At("src"), At("src")));
    EXPECT_FALSE(FileUtils::CopyFile(At("missing"), At("new")));
    EXPECT_FALSE(FileUtils::DoesFileExist(At("new")));
    EXPECT_FALSE(FileUtils::CopyFile(At("src"), At("nofolder/new")));
    fs::create_directory(base / "dir");
    EXPECT_FALSE(FileUtils::CopyFile(At("dir"), At("dir2")));
    for (const auto& e : fs::directory_iterator(base))   // no partial or temporary files left
        EXPECT_TRUE(e.path().filename() == "src" || e.path().filename() == "dst" || e.path().filename() == "dir")
            << e.path();

    EXPECT_TRUE(FileUtils::MoveFile(At("src"), At("dir/moved")));
    EXPECT_FALSE(FileUtils::DoesFileExist(At("src")));
    EXPECT_TRUE(FileUtils::DoesFileExist(At("dir/moved")));
    EXPECT_FALSE(FileUtils::MoveFile(At("src"), At("again")));
    EXPECT_TRUE(FileUtils::MoveFile(At("dir/moved"), At("dir/./moved")));   // onto itself: stays
    EXPECT_TRUE(FileUtils::DoesFileExist(At("dir/moved")));
}

}  // namespace
