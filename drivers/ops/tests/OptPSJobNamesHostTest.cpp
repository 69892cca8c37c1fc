// The optimised-PostScript driver's job names, as a script gives them: jobs
// of the sample catalogue run by script in the real host with the real
// engine (SampleJobHost), their files found on disk and counted by
// Ghostscript, their refusals read back as the script reads them.
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/SampleJobHost.h"
#include "tests/support/ToolRunner.h"

namespace {

namespace fs = std::filesystem;
using test_support::SampleJob;
using test_support::SampleJobOutcome;

int PostScriptPages(const fs::path& ps) { return test_support::PostScriptPageCount(ps.string()); }

std::string Lines(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& l : lines)
        text += l + "\n";
    return text;
}

class OptPSJobNamesHost : public test_support::SampleJobHost {
protected:
    OptPSJobNamesHost() : SampleJobHost("OptPSJobNames", {"vdpcore.so", "slugtags.so", "opswriter.so", "scriptlink.so"}) {}
};

}  // namespace

// Whatever the script names the job, its one file lands in the output
// folder under the name made safe, with its three records' pages; nothing
// is written anywhere else, and the session has nothing to say.
TEST_F(OptPSJobNamesHost, AJobNameBecomesOneFileNameInTheOutputFolder)
{
    struct Case {
        std::string name;
        const char* file;
    } cases[] = {
        {"../escaped", "--_escaped_1-3.ps"},
        {"../../x/evil", "--_--_x_evil_1-3.ps"},
        {"sub/dir", "sub_dir_1-3.ps"},
        {"a/b c", "a_b_c_1-3.ps"},
        {"/abs/name", "_abs_name_1-3.ps"},
        {"tab\there", "tab_here_1-3.ps"},
        {"del\x7F" "end", "del_end_1-3.ps"},
        {"left\u202Eright", "left_right_1-3.ps"},
        {"mark\u200Fisolate\u2066", "mark_isolate__1-3.ps"},
        {"Zürich", "Zürich_1-3.ps"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SampleJobOutcome o = Run({.kind = "ops", .jobName = c.name});
        ASSERT_TRUE(o.ran) << o.error;
        const std::vector<fs::path> files = FilesEndingWith(".ps");
        ASSERT_EQ(files, std::vector<fs::path>{out / c.file}) << o.log;
        EXPECT_EQ(PostScriptPages(files[0]), 3);
        EXPECT_EQ(o.codes, std::vector<int>{});
        EXPECT_EQ(o.reasons, std::vector<std::string>{});
    }
}

// A job the set-up refuses writes nothing and says why: in the log, and as
// the reason of the session's cancel that the script reads.
TEST_F(OptPSJobNamesHost, ARefusedJobSaysWhyWhereTheScriptReads)
{
    test_support::WriteFileInFolders(root / "a file", "not a folder");
    struct Case {
        const char* what;
        SampleJob job;
        std::string reason;
    } cases[] = {
        {"a job name that makes the output name too long (123 + \"_3-3.pdf\")",
         {.kind = "ops", .jobName = std::string(123, 'n')},
         "The output file name would be too long: the job name may have 120 characters."},
        {"ten records: the name is built with the last one (119 + \"_10-10.pdf\")",
         {.kind = "ops", .jobName = std::string(119, 'n'), .records = 10},
         "The output file name would be too long: the job name may have 118 characters."},
        {"an output folder that is a file",
         {.kind = "ops", .jobName = "Fine", .folder = (root / "a file").string()},
         "The folder \"" + (root / "a file").string() + "/\" cannot be written (error "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const SampleJobOutcome o = Run(c.job);
        ASSERT_TRUE(o.ran) << o.error;
        EXPECT_EQ(FilesEndingWith(".ps"), std::vector<fs::path>{});
        EXPECT_EQ(o.codes, std::vector<int>{1});
        // The reason whole; a folder's with the error number the file layer gave.
        ASSERT_EQ(o.reasons.size(), 1u) << Lines(o.reasons);
        EXPECT_EQ(o.reasons[0].rfind(c.reason, 0), 0u) << o.reasons[0];
        EXPECT_NE(o.log.find(o.reasons[0] + "\n"), std::string::npos) << o.log;
    }
}
