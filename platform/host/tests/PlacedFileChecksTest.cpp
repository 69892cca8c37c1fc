// What the sample job asks of the file system about its placed files, as
// strace sees it: scripts/demo-base makes the base folder, vdphost runs
// samples/demo.jsx on a copy of samples/merge, and every call that names one
// of the pictures or PDF pages the records place is counted. A file that many
// records place is opened once and its type read once, and then stat'ed
// once a record, however often the record's merge places, links and draws
// it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "tests/support/TempFolder.h"
#include "tests/support/ToolRunner.h"

namespace {

namespace fs = std::filesystem;

const fs::path kSource = VDP_SOURCE_DIR;
const fs::path kPlugIns = VDP_PLUGIN_DIR;

struct Calls {
    int stats = 0, opens = 0, attributes = 0;
};

// The calls of an strace log by the file they name (its name in the folder).
std::map<std::string, Calls> CallsByFile(const std::string& log, const std::string& folder)
{
    std::map<std::string, Calls> calls;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);) {
        const size_t at = line.find("\"" + folder + "/");
        if (at == std::string::npos)
            continue;
        const size_t from = at + folder.size() + 2, to = line.find('"', from);
        const std::string name = line.substr(from, to - from);
        // "pid call(" (or "call(" without -f's pid).
        const size_t open = line.find('(');
        std::string call = line.substr(0, open);
        call.erase(0, call.find_last_of(' ') == std::string::npos ? 0 : call.find_last_of(' ') + 1);
        Calls& c = calls[name];
        if (call.find("stat") != std::string::npos || call == "access")
            ++c.stats;
        else if (call == "open" || call == "openat" || call == "openat2")
            ++c.opens;
        else if (call.find("getxattr") != std::string::npos)
            ++c.attributes;
    }
    return calls;
}

TEST(PlacedFileChecks, TheSampleJobStatsEachPlacedFileOnceARecordAndReadsItOnce)
{
    if (!test_support::HaveTool("strace"))
        GTEST_SKIP() << "strace is needed";
    const fs::path root = test_support::FreshTestFolder("placed-file-checks");
    const std::string vdphost = (kPlugIns.parent_path() / "bin" / "vdphost").string();
    const fs::path base = root / "base", job = root / "job", out = root / "out";
    test_support::ToolRun run = test_support::RunToolCollecting(
        {(kSource / "scripts" / "demo-base").string(), vdphost, kPlugIns.string(), base.string()},
        test_support::ToolErrors::WithOutput, {{}, true});
    ASSERT_EQ(run.exitCode, 0) << run.out;
    fs::create_directories(job);
    fs::create_directories(out);
    fs::copy(kSource / "samples" / "merge", job / "merge", fs::copy_options::recursive);
    const std::string log = (root / "strace.log").string();
    run = test_support::RunToolCollecting(
        {"strace", "-f", "-qq", "-e", "trace=%file,openat,getxattr,lgetxattr", "-o", log, vdphost, "--base",
         base.string(), "--plugins", kPlugIns.string(), "--timeout", "100", "run",
         (kSource / "samples" / "demo.jsx").string(), "OUT=" + out.string(), "SAMPLES=" + job.string()},
        test_support::ToolErrors::WithOutput, {{}, true});
    if (run.exitCode != 0 && run.out.find("ptrace") != std::string::npos)
        GTEST_SKIP() << "strace cannot trace here: " << run.out;
    ASSERT_EQ(run.exitCode, 0) << run.out;
    ASSERT_TRUE(fs::exists(out / "catalog_1-36.pdf"));

    // How many records place each file: the Picture and Sheet columns.
    std::map<std::string, int> records;
    std::ifstream data(job / "merge" / "catalog-36.csv");
    std::string line;
    std::getline(data, line);
    ASSERT_EQ(line, "Id,Name,City,Note,Price,Picture,Sheet,Ean");
    while (std::getline(data, line)) {
        std::istringstream fields(line);
        std::string field;
        for (int column = 0; std::getline(fields, field, ','); ++column)
            if (column == 5 || column == 6)
                ++records[field];
    }
    ASSERT_EQ(records.size(), 6u);

    const std::map<std::string, Calls> calls = CallsByFile(test_support::ReadFileBytes(log), (job / "merge").string());
    for (const auto& [name, count] : records) {
        SCOPED_TRACE(name);
        ASSERT_EQ(count, 12);
        const auto it = calls.find(name);
        ASSERT_NE(it, calls.end());
        const Calls& c = it->second;
        // One a record, and the two of finding the file in its folder.
        EXPECT_LE(c.stats, count + 2);
        EXPECT_GE(c.stats, count);
        // One read for the import's checks, its reading and its drawing.
        EXPECT_EQ(c.opens, 1);
        EXPECT_LE(c.attributes, 1);
    }
    test_support::RemoveFolder(root);
}

}  // namespace
