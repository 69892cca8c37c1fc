// The PPML driver's job set-up as a script meets it: jobs of the sample
// catalogue run by script in the real host with the real engine
// (SampleJobHost); the job file's name checked on disk, a refusal read back
// as the script reads it.
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/SampleJobHost.h"

namespace {

namespace fs = std::filesystem;
using test_support::SampleJobOutcome;

class ReuseJobSetUpHost : public test_support::SampleJobHost {
protected:
    ReuseJobSetUpHost() : SampleJobHost("ReuseJobSetUp") {}
    void SetUp() override
    {
        SampleJobHost::SetUp();
        StartWith({"vdpcore.so", "slugtags.so", "ppmlwriter.so", "leanjob.so", "scriptlink.so"});
    }
};

}  // namespace

// A job name that would lead out of the output folder names a file in it.
TEST_F(ReuseJobSetUpHost, AJobNameStaysInTheOutputFolder)
{
    const SampleJobOutcome o = Run({.kind = "ppml", .jobName = "../escaped"});
    ASSERT_TRUE(o.ran) << o.error;
    EXPECT_EQ(FilesEndingWith(".zip"), std::vector<fs::path>{out / "--_escaped_1-3.zip"}) << o.log;
    EXPECT_EQ(o.codes, std::vector<int>{});
}

// An output folder that cannot be written stops the job with the driver's
// message 62, which the script reads as the reason of the session's cancel.
TEST_F(ReuseJobSetUpHost, AnOutputFolderThatCannotBeWrittenSaysSo)
{
    test_support::WriteFileInFolders(root / "a file", "not a folder");
    const SampleJobOutcome o = Run({.kind = "ppml", .jobName = "Fine", .folder = (root / "a file").string()});
    ASSERT_TRUE(o.ran) << o.error;
    EXPECT_EQ(FilesEndingWith(".zip"), std::vector<fs::path>{});
    EXPECT_EQ(o.codes, std::vector<int>{1});
    ASSERT_EQ(o.reasons.size(), 1u);
    EXPECT_TRUE(std::regex_match(o.reasons[0], std::regex("The folder \".*/a file/\" cannot be written \\(error -?\\d+\\)\\.")))
        << o.reasons[0];
    EXPECT_NE(o.log.find("\t" + o.reasons[0] + "\n"), std::string::npos) << o.log;
}
