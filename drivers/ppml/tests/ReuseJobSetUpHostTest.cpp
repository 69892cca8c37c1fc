// The PPML driver's job set-up as a script meets it: jobs of the sample
// catalogue run by script in the real host with the real engine
// (SampleJobHost); the job file's name checked on disk, a refusal read back
// as the script reads it.
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/SampleJobHost.h"
#include "tests/support/ToolRunner.h"

namespace {

namespace fs = std::filesystem;
using test_support::SampleJobOutcome;

class ReuseJobSetUpHost : public test_support::SampleJobHost {
protected:
    ReuseJobSetUpHost() : SampleJobHost("ReuseJobSetUp", {"vdpcore.so", "slugtags.so", "ppmlwriter.so", "leanjob.so", "scriptlink.so"}) {}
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

// A job name and an output folder outside ASCII: the zip, its job file's
// name and the job's label carry them as the script gave them, and so do
// the output list and the job report. unzip and xmllint read the job file.
TEST_F(ReuseJobSetUpHost, NamesOutsideASCIIReadAsTheScriptGaveThem)
{
    const fs::path folder = root / "Zürich";
    fs::create_directories(folder);
    const SampleJobOutcome o = Run({.kind = "ppml", .jobName = "Café", .folder = folder.string()});
    ASSERT_TRUE(o.ran) << o.error;
    const fs::path zip = folder / "Café_1-3.zip";
    ASSERT_EQ(FilesEndingWith(".zip"), std::vector<fs::path>{zip}) << o.log;
    EXPECT_EQ(o.outputs, std::vector<std::string>{zip.string()});
    EXPECT_NE(o.log.find("1 files written to disk, records 1 to 3:\n\t" + zip.string() + "\n"), std::string::npos)
        << o.log;

    const fs::path unpacked = root / "unpacked";
    ASSERT_EQ(test_support::RunToolCollecting({"unzip", "-q", zip.string(), "-d", unpacked.string()}).exitCode, 0);
    const fs::path jobFile = unpacked / "Café_1-3.ppml";
    ASSERT_TRUE(fs::exists(jobFile));
    const test_support::ToolRun label = test_support::RunToolCollecting(
        {"xmllint", "--nonet", "--xpath", "string(//*[local-name()='JOB']/@Label)", jobFile.string()});
    ASSERT_EQ(label.exitCode, 0) << label.err;
    EXPECT_EQ(label.out.substr(0, label.out.find_last_not_of('\n') + 1), "Café");
}
