// zip and unzip as library calls, checked with the system's unzip and
// python3's zipfile; their failures are reported, never answered as done.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "platform/mac/MacArchives.h"
#include "tests/support/TempFolder.h"

namespace fs = std::filesystem;

namespace {

void WriteFile(const fs::path& path, const std::string& bytes)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs a tool by its argument vector; its standard output, and the exit code.
int RunTool(const std::vector<std::string>& args, std::string* out)
{
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(pipeEnds[1], 1);
        close(pipeEnds[0]);
        close(pipeEnds[1]);
        std::vector<char*> argv;
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    close(pipeEnds[1]);
    char buffer[4096];
    ssize_t n;
    while ((n = read(pipeEnds[0], buffer, sizeof buffer)) > 0)
        out->append(buffer, size_t(n));
    close(pipeEnds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class MacArchives : public ::testing::Test {
protected:
    void SetUp() override { base = test_support::FreshTestFolder("p1-macarchives"); }
    void TearDown() override { fs::remove_all(base); }
    fs::path base;
};

// A folder packed with its own name on top, listed by the system's unzip,
// and unpacked again over what is there, with the tool's listing lines.
TEST_F(MacArchives, AFolderRoundTripsThroughTheArchive)
{
    WriteFile(base / "work" / "job" / "a.txt", "alpha");
    WriteFile(base / "work" / "job" / "sub" / "b.txt", "bravo");
    const fs::path zip = base / "job.zip";
    ASSERT_EQ(MacZipItem((base / "work").string(), "job", zip.string()), 0);
    std::string listing;
    ASSERT_EQ(RunTool({"unzip", "-l", zip.string()}, &listing), 0);
    EXPECT_NE(listing.find("job/a.txt"), std::string::npos) << listing;
    EXPECT_NE(listing.find("job/sub/b.txt"), std::string::npos) << listing;

    WriteFile(base / "out" / "job" / "a.txt", "old");
    std::string output;
    ASSERT_EQ(MacUnzipArchive(zip.string(), (base / "out").string(), &output), 0);
    EXPECT_EQ(ReadFile(base / "out" / "job" / "a.txt"), "alpha") << "overwritten without asking";
    EXPECT_EQ(ReadFile(base / "out" / "job" / "sub" / "b.txt"), "bravo");
    EXPECT_NE(output.find("creating: "), std::string::npos) << output;
    EXPECT_NE(output.find("inflating: "), std::string::npos) << output;
}

// What cannot be done is answered as a failure, and leaves no partial
// archive and nothing outside the target folder.
TEST_F(MacArchives, FailuresAreReported)
{
    const fs::path zip = base / "missing.zip";
    EXPECT_NE(MacZipItem(base.string(), "no such folder", zip.string()), 0);
    EXPECT_FALSE(fs::exists(zip)) << "no partial archive";

    WriteFile(base / "src" / "f.txt", "x");
    EXPECT_NE(MacZipItem(base.string(), "src", (base / "no" / "folder" / "a.zip").string()), 0);

    std::string output;
    WriteFile(base / "garbage.zip", "this is not an archive");
    EXPECT_NE(MacUnzipArchive((base / "garbage.zip").string(), (base / "t1").string(), &output), 0);
    EXPECT_NE(MacUnzipArchive((base / "none.zip").string(), (base / "t2").string(), &output), 0);

    // An entry that climbs out of the target folder is refused.
    const fs::path evil = base / "evil.zip";
    std::string out;
    ASSERT_EQ(RunTool({"python3", "-c",
                   "import sys, zipfile\n"
                   "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
                   "    z.writestr('../escaped.txt', 'out')\n",
                   evil.string()},
                  &out),
              0);
    EXPECT_NE(MacUnzipArchive(evil.string(), (base / "t3").string(), &output), 0);
    EXPECT_FALSE(fs::exists(base / "escaped.txt"));
}

}  // namespace
