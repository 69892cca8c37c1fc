// The PDF driver's job set-up as a script meets it: jobs of the sample
// catalogue run by script in the real host with the real engine
// (SampleJobHost); what the set-up accepts is checked on disk with pdfinfo,
// what it refuses is read back as the script reads it (the session's error
// codes and reasons) and in the merge log with the job's report.
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/SampleJobHost.h"
#include "tests/support/ToolRunner.h"

namespace {

namespace fs = std::filesystem;
using test_support::SampleJob;
using test_support::SampleJobOutcome;

int PageCount(const fs::path& pdf)
{
    std::smatch m;
    const std::string info = test_support::RunToolCollecting({"pdfinfo", pdf.string()}).out;
    return std::regex_search(info, m, std::regex("Pages:\\s+(\\d+)")) ? std::stoi(m[1]) : -1;
}

class PDFJobSetUpHost : public test_support::SampleJobHost {
protected:
    PDFJobSetUpHost() : SampleJobHost("PDFJobSetUp", {"vdpcore.so", "slugtags.so", "pdfwriter.so", "scriptlink.so"}) {}
};

}  // namespace

// The output name may have 128 characters, counted with the job's last
// record in it: a job name of 120 makes "<name>_1-3.pdf" of exactly 128 and
// is written; 121 and up are refused, the reason naming the 120 that would
// fit, and nothing is written.
TEST_F(PDFJobSetUpHost, TheOutputNameIsCheckedWithTheJobsLastRecord)
{
    const std::string tooLong = "The output file name would be too long: the job name may have 120 characters.";
    struct Case {
        size_t length;
        bool written;
    } cases[] = {{120, true}, {121, false}, {123, false}, {200, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        const std::string name(c.length, 'n');
        const SampleJobOutcome o = Run({.jobName = name});
        ASSERT_TRUE(o.ran) << o.error;
        const std::vector<fs::path> files = FilesEndingWith(".pdf");
        if (c.written) {
            ASSERT_EQ(files, std::vector<fs::path>{out / (name + "_1-3.pdf")}) << o.log;
            EXPECT_EQ(files[0].filename().string().size(), 128u);
            EXPECT_EQ(PageCount(files[0]), 3);
            EXPECT_EQ(o.codes, std::vector<int>{});
            EXPECT_EQ(o.reasons, std::vector<std::string>{});
        } else {
            EXPECT_EQ(files, std::vector<fs::path>{}) << o.log;
            EXPECT_EQ(o.codes, std::vector<int>{1});
            EXPECT_EQ(o.reasons, std::vector<std::string>{tooLong});
            EXPECT_NE(o.log.find("Errors:\n\t" + tooLong + "\n"), std::string::npos) << o.log;
        }
    }
}

// A job stopped at set-up reports as its own: the records it was given, no
// file, its reason under the errors, and the cancel.
TEST_F(PDFJobSetUpHost, AJobStoppedAtSetUpReportsItsOwnRecords)
{
    const SampleJobOutcome o = Run({.jobName = std::string(130, 'n')});
    ASSERT_TRUE(o.ran) << o.error;
    EXPECT_NE(o.log.find("The job was cancelled."), std::string::npos) << o.log;
    EXPECT_NE(o.log.find("0 files written to disk, records 1 to 3:\n\tNo files.\n"), std::string::npos) << o.log;
}

// An output folder that cannot be written stops the job with the driver's
// message 62: the folder (as the script gave it, accents and all) and the
// file layer's error number.
TEST_F(PDFJobSetUpHost, AnOutputFolderThatCannotBeWrittenSaysSo)
{
    test_support::WriteFileInFolders(root / "Zürich", "not a folder");
    const SampleJobOutcome o = Run({.jobName = "Fine", .folder = (root / "Zürich").string()});
    ASSERT_TRUE(o.ran) << o.error;
    EXPECT_EQ(FilesEndingWith(".pdf"), std::vector<fs::path>{});
    EXPECT_EQ(o.codes, std::vector<int>{1});
    ASSERT_EQ(o.reasons.size(), 1u);
    EXPECT_TRUE(std::regex_match(o.reasons[0], std::regex("The folder \".*/Zürich/\" cannot be written \\(error -?\\d+\\)\\.")))
        << o.reasons[0];
    EXPECT_NE(o.log.find(o.reasons[0] + "\n"), std::string::npos) << o.log;
    EXPECT_NE(o.log.find("Errors:\n\tThe folder \""), std::string::npos) << o.log;
}
