// The optimised-PostScript driver's output list, as a script reads it:
// jobs of the sample catalogue run by script in the real host with the real
// engine (SampleJobHost), their files listed through GetOutputListEntry and
// each listed file read by Ghostscript.
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/SampleJobHost.h"
#include "tests/support/ToolRunner.h"

namespace {

namespace fs = std::filesystem;
using test_support::SampleJob;
using test_support::SampleJobOutcome;

// Ghostscript's bbox device: one %%BoundingBox line per page it printed;
// -1 when Ghostscript does not read the file to its end.
int PostScriptPages(const fs::path& ps) { return test_support::PostScriptPageCount(ps.string()); }

class OptPSOutputListHost : public test_support::SampleJobHost {
protected:
    OptPSOutputListHost() : SampleJobHost("OptPSOutputList", {"vdpcore.so", "slugtags.so", "opswriter.so", "scriptlink.so"}) {}
};

}  // namespace

// Every file the job wrote is in the output list, in the order written, by
// its path and its name, and nothing else is; each is PostScript with its
// page sets' pages.
TEST_F(OptPSOutputListHost, TheOutputListNamesEveryFileTheJobWrote)
{
    struct Case {
        const char* what;
        SampleJob job;
        std::vector<std::string> names;
        std::vector<int> pages;
    } cases[] = {
        {"one file of three records", {.kind = "ops", .jobName = "List"}, {"List_1-3.ps"}, {3}},
        {"five records, two page sets a file",
         {.kind = "ops", .jobName = "Zürich", .records = 5, .pageSets = 2},
         {"Zürich_1-2.ps", "Zürich_3-4.ps", "Zürich_5-5.ps"},
         {2, 2, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const SampleJobOutcome o = Run(c.job);
        ASSERT_TRUE(o.ran) << o.error;
        EXPECT_EQ(o.codes, std::vector<int>{});
        std::vector<fs::path> listed;
        for (const std::string& p : o.outputs)
            listed.push_back(p);
        std::vector<fs::path> expected;
        for (const std::string& n : c.names)
            expected.push_back(out / n);
        ASSERT_EQ(listed, expected) << o.log;
        EXPECT_EQ(o.outputNames, c.names);
        EXPECT_EQ(FilesEndingWith(".ps"), expected);
        for (size_t i = 0; i < listed.size(); ++i)
            EXPECT_EQ(PostScriptPages(listed[i]), c.pages[i]) << listed[i];
    }
}
