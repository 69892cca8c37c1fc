// The engine's folders, the write test of the folder tree, folder copies and
// the small path tests.
#include "engine/shell/Folders.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>

#include "common/BaseFolder.h"
#include "tests/support/FoundationTestFolders.h"
#include "platform/sdk/CAlert.h"
#include "platform/sdk/FileUtils.h"

namespace {

using namespace foundation_test;

// /sys refuses new files even to the super-user, which makes it the one
// unwritable folder a test running as root can count on.
bool SysRefusesNewFiles()
{
    const int fd = open("/sys/ZPXTestFile.txt", O_RDWR | O_CREAT, 0600);
    if (fd >= 0) {
        close(fd);
        unlink("/sys/ZPXTestFile.txt");
        return false;
    }
    return errno == EACCES;
}

class Folders : public FoundationFolders {
protected:
    static IDFile File(const fs::path& p) { return IDFile(p.string()); }
    size_t Warnings() const
    {
        size_t n = 0;
        for (const AlertRecord& r : AlertLog::Records())
            n += r.kind == AlertKind::Warning;
        return n;
    }
};

// ---- Folders --------------------------------------------------------------------

TEST_F(Folders, IndexFilesFolderIsCreatedLevelByLevel)
{
    IDFile folder;
    GetIndexFilesFolder(&folder);
    const fs::path expected = RoamingMakerFolder() / "Vellanix" / "Index Files";
    EXPECT_EQ(folder.GetPath(), expected.string());
    EXPECT_TRUE(fs::is_directory(expected));
}

// ---- Write test -----------------------------------------------------------------

TEST_F(Folders, WritableFolderPassesAndKeepsNoTestFile)
{
    EXPECT_EQ(TestFolderWritable(File(root), true), 0);
    EXPECT_FALSE(fs::exists(root / kWriteTestFileName));
    EXPECT_TRUE(AlertLog::Records().empty());
}

TEST_F(Folders, ALeftoverTestFileIsReplaced)
{
    WriteFile(root / kWriteTestFileName, "left from an earlier run");
    EXPECT_EQ(TestFolderWritable(File(root), false), 0);
    EXPECT_FALSE(fs::exists(root / kWriteTestFileName));
}

TEST_F(Folders, NonFolderAnswersMinusOne)
{
    WriteFile(root / "file.txt", "x");
    EXPECT_EQ(TestFolderWritable(File(root / "file.txt"), true), -1);
    EXPECT_EQ(TestFolderWritable(File(root / "missing"), true), -1);
    EXPECT_TRUE(AlertLog::Records().empty());
}

TEST_F(Folders, UnwritableFolderAnswersTheCreationError)
{
    if (!SysRefusesNewFiles())
        GTEST_SKIP() << "no read-only /sys here";
    EXPECT_EQ(TestFolderWritable(IDFile("/sys"), true), EACCES);
    ASSERT_EQ(AlertLog::Records().size(), 1u);
    EXPECT_EQ(AlertLog::Records()[0].kind, AlertKind::Error);
    EXPECT_EQ(AlertLog::Records()[0].text, "Error creating file \"/sys/ZPXTestFile.txt\"");
    EXPECT_FALSE(fs::exists("/sys/ZPXTestFile.txt"));
}

TEST_F(Folders, ReadOnlyFolderAnswersTheCreationError)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "permissions do not bind the super-user";
    fs::create_directories(root / "ro");
    chmod((root / "ro").c_str(), 0555);
    EXPECT_EQ(TestFolderWritable(File(root / "ro"), false), EACCES);
    EXPECT_FALSE(fs::exists(root / "ro" / kWriteTestFileName));
    chmod((root / "ro").c_str(), 0755);
}

TEST_F(Folders, TreeCheckWarnsPerFailingFolderAndAnswersTheLastSubFolder)
{
    if (!SysRefusesNewFiles())
        GTEST_SKIP() << "no read-only /sys here";
    // a_locked is a link to an unwritable folder; b_open is writable and
    // visited last.
    fs::create_directories(root / "tree" / "b_open");
    fs::create_directory_symlink("/sys", root / "tree" / "a_locked");
    EXPECT_EQ(CheckFolderTreeWritable(File(root / "tree"), true), 1);
    ASSERT_EQ(Warnings(), 1u);
    const std::string& text = AlertLog::Records()[0].text;
    EXPECT_EQ(text.rfind("Unable to write a test file to the folder \"" + (root / "tree" / "a_locked").string() +
                             "\" [",
                         0),
              0u)
        << text;
    EXPECT_NE(text.find("[" + std::to_string(EACCES) + "]"), std::string::npos) << text;

    // Now the failing folder comes last.
    AlertLog::Clear();
    fs::remove(root / "tree" / "a_locked");
    fs::create_directory_symlink("/sys", root / "tree" / "c_locked");
    EXPECT_EQ(CheckFolderTreeWritable(File(root / "tree"), true), 0);
    EXPECT_EQ(Warnings(), 1u);

    // Without recursion only the folder itself is tested.
    AlertLog::Clear();
    EXPECT_EQ(CheckFolderTreeWritable(File(root / "tree"), false), 1);
    EXPECT_EQ(Warnings(), 0u);
}

TEST_F(Folders, TreeCheckVisitsEachFolderOnceThroughLinksBackIntoTheTree)
{
    fs::create_directories(root / "tree" / "sub");
    fs::create_directory_symlink(root / "tree", root / "tree" / "sub" / "loop");
    EXPECT_EQ(CheckFolderTreeWritable(File(root / "tree"), true), 1);
    EXPECT_EQ(Warnings(), 0u);
}

TEST_F(Folders, TreeCheckOfAMissingFolderAnswersZeroSilently)
{
    EXPECT_EQ(CheckFolderTreeWritable(File(root / "missing"), true), 0);
    EXPECT_TRUE(AlertLog::Records().empty());
}

TEST_F(Folders, BaseFolderCheckCoversItsSubFolders)
{
    fs::create_directories(RoamingMakerFolder() / "Config");
    EXPECT_EQ(CheckBaseFolderWritable(), 1);
    EXPECT_EQ(Warnings(), 0u);
}

// ---- Copy -----------------------------------------------------------------------

class FolderCopy : public Folders {
protected:
    void SetUp() override
    {
        Folders::SetUp();
        src = root / "src";
        dst = root / "out" / "Document fonts";
        WriteFile(src / "a.otf", "font a");
        WriteFile(src / ".DS_Store", "hidden");
        WriteFile(src / "sub" / "b.otf", "font b");
        WriteFile(src / "sub" / ".hidden", "hidden");
        WriteFile(src / ".cache" / "c.otf", "font c");
    }
    fs::path src, dst;
};

TEST_F(FolderCopy, WithoutRecursionOnlyTopLevelFilesAreCopied)
{
    PMString error, failed;
    EXPECT_EQ(CopyFolderRecursive(File(src), File(dst), false, error, &failed), 0);
    EXPECT_EQ(ReadFile(dst / "a.otf"), "font a");
    EXPECT_FALSE(fs::exists(dst / ".DS_Store"));
    EXPECT_FALSE(fs::exists(dst / "sub"));
    EXPECT_FALSE(fs::exists(dst / ".cache"));
}

TEST_F(FolderCopy, RecursionCopiesFoldersHiddenOrNotButNoHiddenFiles)
{
    PMString error;
    EXPECT_EQ(CopyFolderRecursive(File(src), File(dst), true, error, nullptr), 0);
    EXPECT_EQ(ReadFile(dst / "a.otf"), "font a");
    EXPECT_EQ(ReadFile(dst / "sub" / "b.otf"), "font b");
    EXPECT_EQ(ReadFile(dst / ".cache" / "c.otf"), "font c");
    EXPECT_FALSE(fs::exists(dst / ".DS_Store"));
    EXPECT_FALSE(fs::exists(dst / "sub" / ".hidden"));
}

TEST_F(FolderCopy, CopiesKeepTheModificationDate)
{
    const auto past = fs::last_write_time(src / "a.otf") - std::chrono::hours(48);
    fs::last_write_time(src / "a.otf", past);
    PMString error;
    ASSERT_EQ(CopyFolderRecursive(File(src), File(dst), false, error, nullptr), 0);
    EXPECT_EQ(fs::last_write_time(dst / "a.otf"), past);
}

TEST_F(FolderCopy, FirstFailedFileEndsTheCopyAndIsNamed)
{
    fs::create_directories(dst / "a.otf");   // a folder where the file should go
    PMString error, failed;
    EXPECT_EQ(CopyFolderRecursive(File(src), File(dst), true, error, &failed), 1);
    EXPECT_EQ(failed.GetUTF8String(), "a.otf");
    EXPECT_FALSE(error.IsEmpty());
}

TEST_F(FolderCopy, MissingSourceFails)
{
    PMString error;
    EXPECT_EQ(CopyFolderRecursive(File(root / "none"), File(dst), true, error, nullptr), 1);
    EXPECT_FALSE(fs::exists(dst));
}

// ---- Compare and path tests -----------------------------------------------------

TEST_F(Folders, OlderFileNeedsBothDates)
{
    WriteFile(root / "old", "1");
    WriteFile(root / "new", "2");
    fs::last_write_time(root / "old", fs::last_write_time(root / "new") - std::chrono::seconds(100));
    EXPECT_TRUE(IsFileOlder(File(root / "old"), File(root / "new")));
    EXPECT_FALSE(IsFileOlder(File(root / "new"), File(root / "old")));
    EXPECT_FALSE(IsFileOlder(File(root / "old"), File(root / "old")));
    EXPECT_FALSE(IsFileOlder(File(root / "missing"), File(root / "new")));
}

TEST_F(Folders, SamePathByTextOrByFile)
{
    WriteFile(root / "data.txt", "x");
    WriteFile(root / "other.txt", "y");
    fs::create_symlink(root / "data.txt", root / "link.txt");
    const PMString data((root / "data.txt").c_str());
    EXPECT_TRUE(IsSamePath(data, data));
    EXPECT_TRUE(IsSamePath(data, PMString((root / "link.txt").c_str())));
    EXPECT_TRUE(IsSamePath(data, PMString((root / "sub" / ".." / "data.txt").c_str())));
    EXPECT_FALSE(IsSamePath(data, PMString((root / "other.txt").c_str())));
    EXPECT_FALSE(IsSamePath(data, PMString()));
    EXPECT_TRUE(IsSamePath(PMString(), PMString()));
}

TEST(FolderPaths, LayoutAssetFilesByExtension)
{
    struct Case {
        const char* path;
        bool force;
        int16 expected;
    } cases[] = {
        {"Page.INDD", false, kLayoutAssetFile},
        {"/any/folder/a.mt", false, kLayoutAssetFile},
        {"a.MT", false, kLayoutAssetFile},
        {"a.indd.bak", false, kNotLayoutAsset},
        {"indd", false, kNotLayoutAsset},
        {"/x.indd/file", false, kNotLayoutAsset},
        {"picture.tif", true, kForcedLayoutAsset},
        {nullptr, false, kNotLayoutAsset},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsLayoutAssetFile(c.path, c.force), c.expected) << (c.path ? c.path : "(null)");
}

TEST(FolderPaths, PathSeparatorSlashWinsOverColon)
{
    struct Case {
        const char* path;
        bool found;
        char separator;
    } cases[] = {
        {"Disk:Jobs:a/b.txt", true, '/'},
        {"Disk:Jobs:b.txt", true, ':'},
        {"/Users/x", true, '/'},
        {"plain.txt", false, '?'},
    };
    for (const Case& c : cases) {
        char separator = '?';
        EXPECT_EQ(DetectPathSeparator(c.path, &separator), c.found) << c.path;
        EXPECT_EQ(separator, c.separator) << c.path;
    }
}

TEST(FolderPaths, PlainFileNamesOnThisPosixHost)
{
    ASSERT_TRUE(IsPosixPathStyle());
    EXPECT_EQ(GetPathSeparatorChar(), '/');
    EXPECT_STREQ(GetParentFolderToken(), "..");
    EXPECT_TRUE(IsPlainFileName(PMString("report 2024.txt")));
    EXPECT_FALSE(IsPlainFileName(PMString("a:b.txt")));
    EXPECT_FALSE(IsPlainFileName(PMString("a\\b.txt")));
}

TEST(FolderPaths, FilePathStringIsTheHostsText)
{
    PMString out;
    GetFilePathString(out, IDFile("/tmp/a b/c.txt"));
    EXPECT_EQ(out.GetUTF8String(), "/tmp/a b/c.txt");
}

}   // namespace

// ---- Deleting folder contents ------------------------------------------------------

class DeleteFolderTreeTest : public Folders {
protected:
    // top/a.txt, top/.hidden, top/sub/b.txt, top/sub/deeper/c.txt, and an
    // outside folder with its own file that top/link points to.
    void SetUp() override
    {
        Folders::SetUp();
        top = root / "top";
        outside = root / "outside";
        WriteFile(top / "a.txt", "a");
        WriteFile(top / ".hidden", "h");
        WriteFile(top / "sub" / "b.txt", "b");
        WriteFile(top / "sub" / "deeper" / "c.txt", "c");
        WriteFile(outside / "keep.txt", "keep");
        fs::create_directory_symlink(outside, top / "link");
        fs::create_symlink(outside / "keep.txt", top / "sub" / "filelink");
    }
    void ExpectOutsideIntact()
    {
        EXPECT_EQ(ReadFile(outside / "keep.txt"), "keep");
        EXPECT_TRUE(fs::is_directory(fs::symlink_status(outside)));
    }
    fs::path top, outside;
};

TEST_F(DeleteFolderTreeTest, WholeFolderGoesLinksRemovedAsLinks)
{
    EXPECT_EQ(DeleteFolderTree(File(top), true, false), 0);
    EXPECT_FALSE(fs::exists(fs::symlink_status(top)));
    ExpectOutsideIntact();
    EXPECT_EQ(Warnings(), 0u);
}

TEST_F(DeleteFolderTreeTest, FilesOnlyKeepsSubFolders)
{
    EXPECT_EQ(DeleteFolderTree(File(top), false, false), 0);
    EXPECT_TRUE(fs::is_directory(top));
    EXPECT_FALSE(fs::exists(top / "a.txt"));
    EXPECT_FALSE(fs::exists(top / ".hidden"));
    EXPECT_FALSE(fs::exists(fs::symlink_status(top / "link"))) << "a link to a folder is removed as a link";
    EXPECT_EQ(ReadFile(top / "sub" / "b.txt"), "b");
    EXPECT_EQ(ReadFile(top / "sub" / "deeper" / "c.txt"), "c");
    ExpectOutsideIntact();
}

TEST_F(DeleteFolderTreeTest, WithSubFoldersLeavesAnEmptyFolder)
{
    EXPECT_EQ(DeleteFolderTree(File(top), false, true), 0);
    EXPECT_TRUE(fs::is_directory(top));
    EXPECT_TRUE(fs::is_empty(top));
    ExpectOutsideIntact();
}

TEST_F(DeleteFolderTreeTest, ALinkNamedAsTheFolderIsNotFollowed)
{
    const fs::path link = root / "tolink";
    fs::create_directory_symlink(outside, link);
    EXPECT_EQ(DeleteFolderTree(File(link), false, true), 0);
    ExpectOutsideIntact();
    EXPECT_EQ(DeleteFolderTree(File(link), true, false), 0);
    EXPECT_FALSE(fs::exists(fs::symlink_status(link)));
    ExpectOutsideIntact();
}

TEST_F(DeleteFolderTreeTest, MissingFolderAndUndeletableFolder)
{
    EXPECT_EQ(DeleteFolderTree(File(root / "missing"), false, true), 0);
    EXPECT_EQ(DeleteFolderTree(File(root / "missing"), true, false), 0);
    EXPECT_EQ(Warnings(), 0u) << "nothing there is nothing left";

    // sysfs refuses every removal, even the super-user's.
    const fs::path fixed = "/sys/kernel/mm/ksm";
    if (!SysRefusesNewFiles() || !fs::is_directory(fixed))
        GTEST_SKIP() << "no read-only /sys here";
    EXPECT_EQ(DeleteFolderTree(File(fixed), true, false), 0);
    ASSERT_EQ(Warnings(), 1u);
    EXPECT_NE(AlertLog::Records().back().text.find(fixed.string()), std::string::npos)
        << AlertLog::Records().back().text;
    EXPECT_EQ(AlertLog::Records().back().text.find("^0"), std::string::npos);
}
