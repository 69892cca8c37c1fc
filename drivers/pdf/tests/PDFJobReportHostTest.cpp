// The job report as the merge log receives it: jobs of the sample catalogue
// run by script in the real host with the real engine (SampleJobHost), the
// log file read back as bytes. The report is UTF-8 text: iconv must accept
// it whole, and every path in it must read as the script gave it.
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

// The log's last report, from its output-time title to the end, as bytes.
std::string LastReport(const fs::path& log)
{
    const std::string bytes = test_support::ReadFileBytes(log);
    const size_t at = bytes.rfind("Output time:\r");
    return at == std::string::npos ? std::string() : bytes.substr(at);
}

// Strict UTF-8 by a decoder of its own: iconv fails on any byte sequence
// that is not UTF-8.
bool IsUTF8(const fs::path& scratch, const std::string& bytes)
{
    test_support::WriteFileInFolders(scratch, bytes);
    return test_support::RunToolCollecting({"iconv", "-f", "UTF-8", "-t", "UTF-8", scratch.string()}).exitCode == 0;
}

class PDFJobReportHost : public test_support::SampleJobHost {
protected:
    PDFJobReportHost() : SampleJobHost("PDFJobReport", {"vdpcore.so", "slugtags.so", "pdfwriter.so", "scriptlink.so"}) {}
};

}  // namespace

// Names outside ASCII in the output folder and the job name: the file line
// of a written job and the error line of a refused one carry them as the
// script gave them, in the same UTF-8 as the rest of the report.
TEST_F(PDFJobReportHost, TheReportCarriesPathsAsTheScriptGaveThem)
{
    const fs::path written = root / "Zürich";
    fs::create_directories(written);
    const fs::path refused = root / "Genève";
    test_support::WriteFileInFolders(refused, "not a folder");
    struct Case {
        const char* what;
        SampleJob job;
        std::string section;   // the report's lines, CR-ended
    } cases[] = {
        {"a job written into a folder with an umlaut, under an accented name",
         {.jobName = "Café", .folder = written.string()},
         "1 files written to disk, records 1 to 3:\r\t" + (written / "Café_1-3.pdf").string() + "\r\r"},
        {"a job name in three scripts",
         {.jobName = "Ελλάδα_日本_Ж", .folder = written.string()},
         "\r\t" + (written / "Ελλάδα_日本_Ж_1-3.pdf").string() + "\r\r"},
        {"no job name: the job is named after its document, an accented name",
         {.document = "Café.vdoc", .folder = written.string()},
         "\r\t" + (written / "Café_1-3.pdf").string() + "\r\r"},
        {"a refused job whose folder is a file with an accented name",
         {.jobName = "Fine", .folder = refused.string()},
         "Errors:\r\tThe folder \"" + refused.string() + "/\" cannot be written (error "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const SampleJobOutcome o = Run(c.job);
        ASSERT_TRUE(o.ran) << o.error;
        const std::string report = LastReport(root / "merge.log");
        ASSERT_FALSE(report.empty()) << o.log;
        EXPECT_NE(report.find(c.section), std::string::npos) << report;
        EXPECT_TRUE(IsUTF8(root / "report.txt", report)) << report;
    }
}

// A line longer than the report takes (255 bytes) is cut between
// characters: the output folder's name is padded so that byte 255 of the
// file's line falls inside a two-byte "é", and the report keeps the line up
// to the "é" before it.
TEST_F(PDFJobReportHost, ALongLineIsCutBetweenCharacters)
{
    const std::string prefix = root.string() + "/";
    ASSERT_TRUE(prefix.size() > 40 && prefix.size() < 250) << prefix;
    std::string name((255 - prefix.size()) % 2 == 0 ? 1 : 0, 'a');
    for (int i = 0; i < 110; ++i)
        name += "é";
    const fs::path folder = root / name;
    fs::create_directories(folder);
    const SampleJobOutcome o = Run({.jobName = "Fine", .folder = folder.string()});
    ASSERT_TRUE(o.ran) << o.error;
    const std::string path = (folder / "Fine_1-3.pdf").string();
    ASSERT_EQ(FilesEndingWith(".pdf"), std::vector<fs::path>{path});
    // Bytes 255 and 256 are one "é": the line ends before it.
    ASSERT_EQ(std::string(path, 254, 2), "é");
    const std::string report = LastReport(root / "merge.log");
    EXPECT_NE(report.find("records 1 to 3:\r\t" + path.substr(0, 254) + "\r\r"), std::string::npos) << report;
    EXPECT_TRUE(IsUTF8(root / "report.txt", report)) << report;
}
