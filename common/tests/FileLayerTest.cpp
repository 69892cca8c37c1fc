// The file layer against real files in a scratch folder.
#include "common/FileLayer.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

class FileLayerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/filelayer-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
    }

    void TearDown() override
    {
        for (const std::string& name : Entries())
            std::remove((dir + "/" + name).c_str());
        rmdir(dir.c_str());
    }

    std::string Path(const std::string& name) const { return dir + "/" + name; }

    void Write(const std::string& name, const std::string& content) const
    {
        std::ofstream(Path(name), std::ios::binary) << content;
    }

    std::string Read(const std::string& name) const
    {
        std::ifstream in(Path(name), std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }

    std::set<std::string> Entries() const
    {
        std::set<std::string> names;
        if (DIR* d = opendir(dir.c_str())) {
            while (dirent* e = readdir(d))
                if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
                    names.insert(e->d_name);
            closedir(d);
        }
        return names;
    }

    int16 Open(const std::string& name, int16 permission)
    {
        int16 fd = -1;
        EXPECT_EQ(FileOpen(Path(name).c_str(), permission, &fd, nullptr, 0), 0);
        return fd;
    }

    std::string dir;
};

}   // namespace

TEST_F(FileLayerTest, CreateMakesOrEmptiesTheFile)
{
    Write("old", "previous content");
    int16 err = 99;
    EXPECT_EQ(FileCreate(Path("old").c_str(), FourCC("VxXt"), FourCC("TEXT"), &err, 0), 0);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(Read("old"), "");

    // Modes: no file is executable, whatever its kind.
    const mode_t oldMask = umask(022);
    struct stat st;
    const struct {
        const char* name;
        OSType creator, type;
    } publicKinds[] = {{"new", 0, 0}, {"index", FourCC("VxXt"), FourCC("BINA")}, {"table", FourCC("    "), FourCC("TEXT")},
                       {"definitions", FourCC("VxXt"), FourCC("TEXT")}};
    for (const auto& k : publicKinds) {
        EXPECT_EQ(FileCreate(Path(k.name).c_str(), k.creator, k.type, &err, 0), 0);
        ASSERT_EQ(stat(Path(k.name).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0644u) << k.name;
    }
    umask(oldMask);

    EXPECT_EQ(FileCreate(Path("missing/x").c_str(), 0, 0, &err, 0), kFileCreateErr);
    EXPECT_EQ(err, ENOENT);

    EXPECT_EQ(FileCreate(Path("skipped").c_str(), 0, 0, &err, 7), 7);
    EXPECT_FALSE(FileExists(Path("skipped").c_str()));
    EXPECT_EQ(FileCreate(nullptr, 0, 0, &err, 0), 0);
}

TEST_F(FileLayerTest, OpenPermissions)
{
    Write("f", "data");
    struct Case {
        int16 permission;
        int access;
    };
    const Case cases[] = {{0, O_RDWR}, {1, O_RDONLY}, {2, O_WRONLY}, {3, O_RDWR}, {9, O_RDONLY}, {-1, O_RDONLY}};
    for (const Case& c : cases) {
        int16 fd = Open("f", c.permission);
        ASSERT_GT(fd, 0);
        EXPECT_EQ(fcntl(fd, F_GETFL) & O_ACCMODE, c.access) << "permission " << c.permission;
        FileClose(fd);
    }

    int16 fd = 55;
    int16 err = 0;
    EXPECT_EQ(FileOpen(Path("absent").c_str(), 3, &fd, &err, 0), kFileOpenErr);
    EXPECT_EQ(fd, -1);
    EXPECT_EQ(err, ENOENT);

    fd = 55;
    EXPECT_EQ(FileOpen(nullptr, 3, &fd, &err, 0), 0);
    EXPECT_EQ(fd, -1) << "no stale descriptor";

    fd = 55;
    EXPECT_EQ(FileOpen(Path("f").c_str(), 3, &fd, &err, 12), 12);
    EXPECT_EQ(fd, 55);

    FileClose(0);    // never closed
    FileClose(-1);
    EXPECT_NE(fcntl(0, F_GETFD), -1);
}

TEST_F(FileLayerTest, ReadStopsAtEndOfFile)
{
    Write("big", std::string(70000, 'r'));
    int16 fd = Open("big", 1);
    std::vector<char> buffer(100000);
    int32 count = 100000;
    int16 err = 0;
    EXPECT_EQ(FileRead(fd, buffer.data(), &count, &err, 0), 0);
    EXPECT_EQ(count, 70000);
    EXPECT_EQ(err, kFileEOFReached);
    EXPECT_EQ(std::string(buffer.data(), 70000), std::string(70000, 'r'));

    count = 0;
    EXPECT_EQ(FileRead(fd, buffer.data(), &count, &err, 0), 0);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(err, 0);

    EXPECT_EQ(FileSetPos(fd, 0, 10, nullptr, 0), 0);
    count = 5;
    EXPECT_EQ(FileRead(fd, buffer.data(), &count, &err, 0), 0);
    EXPECT_EQ(count, 5);
    EXPECT_EQ(err, 0);
    FileClose(fd);

    int16 wo = Open("big", 2);
    count = 10;
    EXPECT_EQ(FileRead(wo, buffer.data(), &count, &err, 0), kFileReadErr);
    EXPECT_EQ(err, EBADF);
    EXPECT_EQ(count, 0);
    FileClose(wo);
}

TEST_F(FileLayerTest, WriteGoesOutInChunks)
{
    // Each write on a packet socket arrives as one message, so the reader
    // sees the layer's chunks.
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET, 0, sv), 0);
    int big = 1 << 20;
    setsockopt(sv[0], SOL_SOCKET, SO_SNDBUF, &big, sizeof big);
    std::vector<ssize_t> chunks;
    std::thread reader([&] {
        std::vector<char> message(1 << 17);
        for (;;) {
            ssize_t n = recv(sv[1], message.data(), message.size(), 0);
            if (n <= 0)
                break;
            chunks.push_back(n);
        }
    });
    std::string data(200000, 'w');
    int32 count = int32(data.size());
    int16 err = 1;
    EXPECT_EQ(FileWrite(int16(sv[0]), data.data(), &count, &err, 0), 0);
    shutdown(sv[0], SHUT_WR);
    reader.join();
    close(sv[0]);
    close(sv[1]);
    EXPECT_EQ(count, 200000);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(chunks, (std::vector<ssize_t>{65534, 65534, 65534, 3398}));
}

TEST_F(FileLayerTest, WriteFailures)
{
    Write("ro", "");
    int16 fd = Open("ro", 1);
    int32 count = 10;
    int16 err = 0;
    EXPECT_EQ(FileWrite(fd, "0123456789", &count, &err, 0), kFileWriteErr);
    EXPECT_EQ(err, EBADF);
    EXPECT_EQ(count, 0);
    FileClose(fd);

    // A file-size limit cuts the second chunk short: no errno, and the count
    // tells what reached the file.
    struct rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    struct sigaction ignore {}, old {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &old);
    struct rlimit limited = saved;
    limited.rlim_cur = 100000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);

    int16 out = Open("ro", 2);
    std::string data(200000, 'd');
    count = int32(data.size());
    err = 1;
    int16 rc = FileWrite(out, data.data(), &count, &err, 0);

    setrlimit(RLIMIT_FSIZE, &saved);
    sigaction(SIGXFSZ, &old, nullptr);
    FileClose(out);
    EXPECT_EQ(rc, kFileWriteErr);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(count, 100000);
    EXPECT_EQ(Read("ro").size(), 100000u);

    count = 4;
    EXPECT_EQ(FileWrite(out, "data", &count, &err, 5), 5);
}

TEST_F(FileLayerTest, PositionsAndLength)
{
    Write("f", "0123456789");
    int16 fd = Open("f", 0);
    int32 pos = -1;
    struct Case {
        int16 mode;
        int32 offset;
        int32 expected;
    };
    const Case cases[] = {{0, 4, 4}, {1, 6, 6}, {2, -3, 7}, {3, -2, 5}, {3, 1, 6}};
    for (const Case& c : cases) {
        EXPECT_EQ(FileSetPos(fd, c.mode, c.offset, nullptr, 0), 0);
        EXPECT_EQ(FileGetPos(fd, &pos, nullptr, 0), 0);
        EXPECT_EQ(pos, c.expected) << "mode " << c.mode;
    }
    int16 err = 0;
    EXPECT_EQ(FileSetPos(fd, 4, 0, &err, 0), kFileSetPosErr);
    EXPECT_EQ(FileSetPos(fd, -1, 0, &err, 0), kFileSetPosErr);
    FileGetPos(fd, &pos, nullptr, 0);
    EXPECT_EQ(pos, 6) << "a bad mode does not seek";
    EXPECT_EQ(FileSetPos(fd, 0, -5, &err, 0), kFileSetPosErr);
    EXPECT_EQ(err, EINVAL);

    int32 length = 0;
    EXPECT_EQ(FileGetEOF(fd, &length, nullptr, 0), 0);
    EXPECT_EQ(length, 10);
    FileGetPos(fd, &pos, nullptr, 0);
    EXPECT_EQ(pos, 6) << "the length leaves the position";

    EXPECT_EQ(FileSetEOF(fd, 4, nullptr, 0), 0);
    EXPECT_EQ(Read("f"), "0123");
    EXPECT_EQ(FileSetEOF(fd, 6, nullptr, 0), 0);
    EXPECT_EQ(Read("f"), std::string("0123\0\0", 6));

    int16 flushResult = 9;
    EXPECT_EQ(FileFlush(nullptr, fd, &flushResult, 0), 0);
    EXPECT_EQ(flushResult, 0);
    FileClose(fd);

    // A descriptor that is not open.
    int16 bad = 30000;
    length = 5;
    EXPECT_EQ(FileGetEOF(bad, &length, &err, 0), kFileGetEOFErr);
    EXPECT_EQ(length, -1);
    EXPECT_EQ(err, EBADF);
    EXPECT_EQ(FileGetPos(bad, &pos, &err, 0), kFileGetPosErr);
    EXPECT_EQ(FileSetEOF(bad, 0, &err, 0), kFileSetEOFErr);
    EXPECT_EQ(FileFlush(nullptr, bad, &flushResult, 0), kFileFlushErr);
    EXPECT_EQ(flushResult, -1);
    EXPECT_EQ(FileSetPos(bad, 0, 0, &err, 3), 3);
}

TEST_F(FileLayerTest, DeleteIsCleanUpWhateverTheStatus)
{
    int16 err = 0;
    EXPECT_EQ(FileDelete(Path("absent").c_str(), &err, 0), 0);
    EXPECT_EQ(err, kFileNotFound);

    Write("f", "x");
    EXPECT_EQ(FileDelete(Path("f").c_str(), &err, 7), 7);
    EXPECT_EQ(err, 0);
    EXPECT_FALSE(FileExists(Path("f").c_str()));

    ASSERT_EQ(mkdir(Path("folder").c_str(), 0700), 0);
    EXPECT_EQ(FileDelete(Path("folder").c_str(), &err, 0), kFileDeleteErr);
    EXPECT_NE(err, 0);
    rmdir(Path("folder").c_str());

    EXPECT_EQ(FileDelete(nullptr, &err, 4), 4);
}

TEST_F(FileLayerTest, Rename)
{
    Write("a", "A");
    int16 result = 9;
    EXPECT_EQ(FileRename(Path("a").c_str(), Path("b").c_str(), &result, 0), 0);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(Read("b"), "A");
    EXPECT_EQ(FileRename(Path("b").c_str(), Path("c").c_str(), &result, 6), 6) << "acts whatever the status";
    EXPECT_EQ(Read("c"), "A");
    EXPECT_EQ(FileRename(Path("absent").c_str(), Path("d").c_str(), &result, 0), kFileRenameErr);
    EXPECT_EQ(result, -1);
    EXPECT_EQ(FileRename(nullptr, Path("d").c_str(), &result, 2), 2);
}

TEST_F(FileLayerTest, SwapExchangesNamesAndLeavesNothingBehind)
{
    Write("first", "one");
    Write("second", "two");
    // A file carrying the old fixed temporary name is no one's to destroy.
    Write("NW072548.tmp", "bystander");
    EXPECT_EQ(FileSwap(Path("first").c_str(), Path("second").c_str(), 0), 0);
    EXPECT_EQ(Read("first"), "two");
    EXPECT_EQ(Read("second"), "one");
    EXPECT_EQ(Read("NW072548.tmp"), "bystander");
    EXPECT_EQ(Entries(), (std::set<std::string>{"first", "second", "NW072548.tmp"}));

    EXPECT_EQ(FileSwap(Path("first").c_str(), Path("second").c_str(), 3), 3);
    EXPECT_EQ(Read("first"), "two");
}

TEST_F(FileLayerTest, FailedSwapRestoresBothNames)
{
    Write("first", "one");
    // The second file is missing: the first rename is undone.
    EXPECT_EQ(FileSwap(Path("first").c_str(), Path("absent").c_str(), 0), kFileSwapErr);
    EXPECT_EQ(Read("first"), "one");
    EXPECT_EQ(Entries(), (std::set<std::string>{"first"}));

    EXPECT_EQ(FileSwap(Path("absent").c_str(), Path("first").c_str(), 0), kFileSwapErr);
    EXPECT_EQ(Entries(), (std::set<std::string>{"first"}));

    EXPECT_EQ(FileSwap(nullptr, Path("first").c_str(), 0), kFileSwapErr);
    EXPECT_EQ(FileSwap(Path("first").c_str(), Path("missing-folder/x").c_str(), 0), kFileSwapErr);
    EXPECT_EQ(Entries(), (std::set<std::string>{"first"}));
}

TEST_F(FileLayerTest, ExistenceDatesAndSizes)
{
    Write("f", std::string(1234, 's'));
    mkdir(Path("folder").c_str(), 0700);
    EXPECT_TRUE(FileExists(Path("f").c_str()));
    EXPECT_FALSE(FileExists(Path("folder").c_str()));
    EXPECT_FALSE(FileExists(Path("absent").c_str()));
    EXPECT_FALSE(FileExists(""));
    EXPECT_FALSE(FileExists(nullptr));

    struct stat st;
    ASSERT_EQ(stat(Path("f").c_str(), &st), 0);
    uint32 date = 1;
    EXPECT_EQ(FileGetModDate(Path("f").c_str(), &date, nullptr), 0);
    EXPECT_EQ(date, uint32(st.st_mtime));
    date = 1;
    EXPECT_EQ(FileGetModDate(Path("folder").c_str(), &date, nullptr), -1);
    EXPECT_EQ(FileGetModDate(Path("absent").c_str(), &date, nullptr), -1);
    EXPECT_EQ(FileGetModDate("", &date, nullptr), -1);
    EXPECT_EQ(date, 1u);

    int16 err = 5;
    EXPECT_EQ(GetFileSizeByPath(Path("f").c_str(), &err), 1234);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(GetFileSizeByPath(Path("absent").c_str(), &err), 0);
    EXPECT_EQ(err, ENOENT);
    rmdir(Path("folder").c_str());
}

TEST(FileLayerPaths, ParentFolderAndExtension)
{
    char buffer[kPathBufferSize];
    GetParentFolderPath("/Users/x/Jobs/file.txt", buffer, sizeof buffer);
    EXPECT_STREQ(buffer, "/Users/x/Jobs/");
    GetParentFolderPath("/Users/x/Jobs/file.txt", buffer, 6);
    EXPECT_STREQ(buffer, "/User");

    const std::pair<const char*, const char*> extensions[] = {
        {"/a/b/report.pdf", ".pdf"}, {"/a.b/c", ".b/c"}, {".profile", ""},   {"a.tar.gz", ".gz"},
        {"noext", ""},               {"", ""},           {"x.", "."},
    };
    for (const auto& [path, ext] : extensions) {
        char out[kPathBufferSize] = "stale";
        GetFileExtension(path, out);
        EXPECT_STREQ(out, ext) << path;
    }
    char out[kPathBufferSize] = "stale";
    GetFileExtension(nullptr, out);
    EXPECT_STREQ(out, "");
    GetFileExtension("a.b", nullptr);
}

TEST(FileLayerPaths, HostSeparator)
{
    EXPECT_EQ(GetDirSeparator(), '/');
    EXPECT_STREQ(GetDirSeparatorString(), "/");
}

TEST(FileLayerPaths, MakePosixPath)
{
    struct Case {
        const char* path;
        bool skipVolume;
        const char* expected;
    };
    const Case cases[] = {
        {"Disk:Jobs:a/b.txt", false, "/Volumes/Disk/Jobs/a:b.txt"},
        {"Disk:Jobs:a/b.txt", true, "/Jobs/a:b.txt"},
        {"/Users/x", false, "/Users/x"},
        {"/Users/x", true, "/Users/x"},
        {":Jobs:x", true, "/Jobs/x"},   // only the leading separator goes
        {"Disk", true, "/"},
        {"Disk", false, "/Volumes/Disk"},
        {"Disk:", false, "/Volumes/Disk/"},
    };
    for (const Case& c : cases) {
        char out[kPathBufferSize];
        EXPECT_EQ(MakePosixPathWithSeparator(out, c.path, c.skipVolume, ':'), 0) << c.path;
        EXPECT_STREQ(out, c.expected) << c.path;
    }
    char out[kPathBufferSize];
    EXPECT_EQ(MakePosixPathWithSeparator(out, "", false, ':'), -1);
    EXPECT_EQ(MakePosixPathWithSeparator(out, nullptr, false, ':'), -1);
    EXPECT_EQ(MakePosixPathWithSeparator(nullptr, "a:b", false, ':'), -1);
    EXPECT_EQ(MakePosixPath(out, "/Users/x", false), 0);
    EXPECT_STREQ(out, "/Users/x");

    // In place, as callers convert their own buffers.
    char inPlace[kPathBufferSize] = "Disk:a:b";
    EXPECT_EQ(MakePosixPathWithSeparator(inPlace, inPlace, false, ':'), 0);
    EXPECT_STREQ(inPlace, "/Volumes/Disk/a/b");
}

TEST(FileLayerPaths, PathsKeepRoomForTheirTerminator)
{
    std::vector<char> out(kPathBufferSize + 16, '#');
    std::string fits = "/" + std::string(1022, 'p');   // 1,023 bytes
    EXPECT_EQ(MakePosixPath(out.data(), fits.c_str(), false), 0);
    EXPECT_EQ(std::string(out.data()), fits);

    std::fill(out.begin(), out.end(), '#');
    std::string tooLong = fits + "q";   // 1,024 bytes
    EXPECT_EQ(MakePosixPath(out.data(), tooLong.c_str(), false), -1);
    EXPECT_EQ(out[kPathBufferSize], '#');

    // "/Volumes/" adds nine bytes: a host path of 1,014 bytes is the longest.
    std::string host(1014, 'h');
    EXPECT_EQ(MakePosixPathWithSeparator(out.data(), host.c_str(), false, ':'), 0);
    EXPECT_EQ(std::strlen(out.data()), 1023u);
    host += "h";
    EXPECT_EQ(MakePosixPathWithSeparator(out.data(), host.c_str(), false, ':'), -1);
    EXPECT_EQ(out[kPathBufferSize], '#');

    // The file calls refuse such a path rather than act on a cut one.
    int16 err = 0;
    EXPECT_EQ(FileCreate(tooLong.c_str(), 0, 0, &err, 0), kFileCreateErr);
    EXPECT_EQ(err, ENAMETOOLONG);

    std::fill(out.begin(), out.end(), '#');
    PosixToHostPathWithSeparator(("/" + std::string(1023, 'r')).c_str(), out.data(), ':');
    EXPECT_EQ(std::strlen(out.data()), 1023u);
    PosixToHostPathWithSeparator(("/" + std::string(1024, 'r')).c_str(), out.data(), ':');
    EXPECT_STREQ(out.data(), "");
    EXPECT_EQ(out[kPathBufferSize], '#');
}

TEST(FileLayerPaths, PosixToHostPath)
{
    const std::pair<const char*, const char*> cases[] = {
        {"/volumes/Disk/x", "Disk:x"},
        {"/Volumes/Disk/Jobs/a:b.txt", "Disk:Jobs:a/b.txt"},
        {"/Users/x", "Users:x"},
        {"relative/path", "relative/path"},
        {"/", ""},
        {"/Volumes", "Volumes"},
    };
    for (const auto& [posix, host] : cases) {
        char out[kPathBufferSize];
        PosixToHostPathWithSeparator(posix, out, ':');
        EXPECT_STREQ(out, host) << posix;
        // Inverse for volumes under /Volumes.
        if (std::strncmp(posix, "/Volumes/", 9) == 0) {
            char back[kPathBufferSize];
            MakePosixPathWithSeparator(back, out, false, ':');
            EXPECT_STREQ(back, posix);
        }
    }
    char same[kPathBufferSize] = "/Volumes/D/x";
    PosixToHostPathWithSeparator(same, same, ':');
    EXPECT_STREQ(same, "D:x");
    char relative[kPathBufferSize] = "keep";
    PosixToHostPathWithSeparator(relative, relative, ':');
    EXPECT_STREQ(relative, "keep");
}
