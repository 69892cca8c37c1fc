// The vdphost program as a caller meets it: each command line, the exit
// status and the message it gives; the time-out of the script and of the idle
// steps, and of an output half-written; the end of the idle steps with work
// handed between plug-ins; the demo script run without its arguments.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "VdphostRunner.h"

namespace fs = std::filesystem;
using namespace vdphost_test;

namespace {

using Env = std::vector<std::pair<std::string, std::string>>;

struct Case {
    std::string name;
    std::vector<std::string> args;   // after the program
    int rc;
    std::string out;                 // all of standard output
    std::string err;                 // found in standard error
    Env env = {};
};

class VdphostCommandLine : public testing::Test {
protected:
    void SetUp() override
    {
        folder = fs::temp_directory_path() /
                 ("vdp-cmdline-" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" +
                  std::to_string(getpid()));
        fs::remove_all(folder);
        fs::create_directories(folder / "no-plugins");
        // Only the idle probe: its shut-down line shows whether plug-ins started.
        fs::create_directories(folder / "probe");
        fs::create_symlink(fs::path(VDP_TEST_PLUGIN_DIR) / "idleprobe.so", folder / "probe" / "idleprobe.so");
    }
    void TearDown() override { fs::remove_all(folder); }

    fs::path Write(const std::string& name, const std::string& text)
    {
        std::ofstream(folder / name, std::ios::binary) << text;
        return folder / name;
    }

    // Each case on a base folder of its own under the test's folder.
    void RunCases(const std::vector<Case>& cases)
    {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            std::vector<std::string> argv = {VdphostPath()};
            argv.insert(argv.end(), c.args.begin(), c.args.end());
            const ProgramResult r = RunProgram(argv, c.env);
            EXPECT_EQ(r.exitCode, c.rc) << r.err;
            EXPECT_EQ(r.out, c.out);
            EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
        }
    }

    fs::path folder;
};

const std::string kHint = "\n(vdphost --help says how)\n";

}  // namespace

// A wrong command line exits 2 before anything starts, naming what is wrong.
TEST_F(VdphostCommandLine, RefusesWhatItDoesNotUnderstand)
{
    const std::string good = Write("good.jsx", "print('ran');\n").string();
    const std::string base = (folder / "base").string();
    std::vector<Case> cases = {
        {"no command", {}, 2, "", "vdphost: no command: give 'run SCRIPT.jsx' or 'start'" + kHint},
        {"only options", {"--base", base}, 2, "", "no command"},
        {"timeout missing", {"--timeout"}, 2, "", "vdphost: --timeout needs a whole number of seconds" + kHint},
        {"base missing", {"--base"}, 2, "", "vdphost: --base needs a folder" + kHint},
        {"base is an option", {"--base", "--timeout", "5", "start"}, 2, "", "--base needs a folder, not '--timeout'"},
        {"plugins missing", {"--plugins"}, 2, "", "vdphost: --plugins needs a folder" + kHint},
        {"unknown option", {"--verbose", "run", good}, 2, "", "vdphost: unknown option '--verbose'"},
        {"option with value attached", {"--timeout=5", "run", good}, 2, "", "unknown option '--timeout=5'"},
        {"unknown command", {"go", good}, 2, "", "vdphost: unknown command 'go'"},
        {"run without script", {"run"}, 2, "", "vdphost: run needs a script file"},
        {"option after run", {"run", "--timeout", "5", good}, 2, "", "options come before the command: '--timeout'"},
        {"bare word after script", {"run", good, "extra"}, 2, "", "vdphost: 'extra' after the script is not NAME=VALUE"},
        {"no name", {"run", good, "=value"}, 2, "", "'=value' after the script is not NAME=VALUE"},
        {"option after script", {"run", good, "--timeout", "5"}, 2, "", "options come before the command: '--timeout'"},
        {"start with an argument", {"start", "now"}, 2, "", "vdphost: start takes no arguments: 'now'"},
    };
    for (const char* bad : {"abc", "5s", "-1", "+5", "0", "1.5", " 5", "", "99999999999"})
        cases.push_back({std::string("timeout '") + bad + "'", {"--timeout", bad, "run", good}, 2, "",
                         std::string("vdphost: --timeout needs a whole number of seconds (1 or more), not '") + bad + "'" +
                             kHint});
    RunCases(cases);
    // None of them made a base folder: nothing started.
    EXPECT_FALSE(fs::exists(base));
    EXPECT_FALSE(fs::exists(folder / "vdphost-base"));

    const ProgramResult help = RunProgram({VdphostPath(), "--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_EQ(help.out.rfind("usage: vdphost [options] run SCRIPT.jsx [NAME=VALUE ...]\n", 0), 0u) << help.out;
    EXPECT_NE(help.out.find("--timeout SEC"), std::string::npos);
}

// A script that cannot run, or a base folder that cannot be made, fails the
// run before any plug-in starts: the probe's shut-down line never appears.
TEST_F(VdphostCommandLine, ChecksTheScriptAndTheBaseFolderFirst)
{
    const std::string probe = (folder / "probe").string();
    const std::string base = (folder / "base").string();
    const std::string good = Write("good.jsx", "print('ran');\n").string();
    const std::string file = Write("plain-file", "not a folder").string();
    fs::create_directories(folder / "scripts.jsx");
    ASSERT_EQ(mkfifo((folder / "fifo.jsx").c_str(), 0644), 0);
    const std::string missing = (folder / "missing.jsx").string();
    const std::string dir = (folder / "scripts.jsx").string();
    const std::string fifo = (folder / "fifo.jsx").string();
    auto run = [&](const std::string& b, const std::string& script) {
        return std::vector<std::string>{"--base", b, "--plugins", probe, "run", script};
    };
    std::vector<Case> cases = {
        {"missing script", run(base, missing), 1, "",
         "vdphost: cannot read the script file " + missing + ": No such file or directory\n"},
        {"script is a folder", run(base, dir), 1, "", "cannot read the script file " + dir + ": it is a folder\n"},
        {"script is a FIFO", run(base, fifo), 1, "", "cannot read the script file " + fifo + ": it is not a regular file\n"},
        {"base under a file", run(file + "/base", good), 1, "",
         "vdphost: cannot create the base folder " + file + "/base: Not a directory\n"},
        {"base is a file", run(file, good), 1, "", "vdphost: cannot create the base folder " + file + ": "},
    };
    if (geteuid() != 0) {   // root reads every file
        const std::string locked = Write("locked.jsx", "print('ran');\n").string();
        chmod(locked.c_str(), 0);
        cases.push_back({"unreadable script", run(base, locked), 1, "",
                         "cannot read the script file " + locked + ": Permission denied\n"});
    }
    RunCases(cases);
    EXPECT_FALSE(fs::exists(base));

    // The same script and plug-ins run once the base can be made.
    RunCases({{"good", run(base, good), 0, "ran\nidleprobe: the worker did 0 of 0 steps\n", ""}});
    EXPECT_TRUE(fs::is_directory(fs::path(base) / "Application Data"));
}

// The time-out bounds the script itself (Duktape cannot interrupt it, so a
// watchdog ends the process) and the idle steps after it (the plug-ins are
// shut down in order).
TEST_F(VdphostCommandLine, StopsAtTheTimeOut)
{
    const std::string probe = (folder / "probe").string();
    const std::string base = (folder / "base").string();
    const std::string loop = Write("loop.jsx", "print('before');\nwhile (true) {}\n").string();
    const std::string good = Write("good.jsx", "print(app.scriptArgs.get('who'));\n").string();
    RunCases({
        {"endless script", {"--base", base, "--plugins", probe, "--timeout", "1", "run", loop}, 1, "before\n",
         "vdphost: the script " + loop + " was still running when the time-out of 1 s passed; stopped\n"},
        {"plug-in always busy", {"--base", base, "--plugins", probe, "--timeout", "1", "run", good, "who=me"}, 1,
         "me\nidleprobe: the worker did 0 of 0 steps\n",
         "vdphost: the plug-ins still had work when the time-out of 1 s passed\n", Env{{"IDLE_PROBE_SPIN", "1"}}},
        {"busy start", {"--base", base, "--plugins", probe, "--timeout", "1", "start"}, 1,
         "idleprobe: the worker did 0 of 0 steps\n", "still had work", Env{{"IDLE_PROBE_SPIN", "1"}}},
    });
}

// An export or a print that the time-out stops half-way (a draw hook of the
// stall plug-in never returns) leaves no file under its name, and no
// temporary beside it: the run fails and names the file it did not write.
TEST_F(VdphostCommandLine, AnOutputStoppedByTheTimeOutLeavesNoFile)
{
    fs::create_directories(folder / "stall");
    fs::create_symlink(fs::path(VDP_TEST_PLUGIN_DIR) / "drawstall.so", folder / "stall" / "drawstall.so");
    const std::string stall = (folder / "stall").string();
    const std::string base = (folder / "base").string();
    const std::string script = Write("export.jsx",
                                     "var doc = app.documents.add();\n"
                                     "doc.pages[0].textFrames.add({geometricBounds: [36, 36, 80, 300], contents: 'A'});\n"
                                     "print('exporting');\n"
                                     "doc.exportFile(app.scriptArgs.get('format'), app.scriptArgs.get('out'));\n"
                                     "print('exported');\n")
                                   .string();
    // Long enough for a loaded machine to reach the export before it passes.
    for (const std::string format : {"PDF", "EPS", "PostScript"}) {
        const fs::path out = folder / ("out-" + format);
        fs::create_directories(out);
        const std::string file = (out / "job.out").string();
        RunCases({{format,
                   {"--base", base, "--plugins", stall, "--timeout", "3", "run", script, "format=" + format, "out=" + file},
                   1, "exporting\n",
                   "vdphost: the script " + script + " was still running when the time-out of 3 s passed; stopped\n"
                   "vdphost: " + file + " was not written: the run ended before it was finished\n"}});
        std::string left;
        for (const auto& entry : fs::directory_iterator(out))
            left += entry.path().filename().string() + " (" + std::to_string(fs::file_size(entry.path())) + " bytes) ";
        EXPECT_EQ(left, "") << format;
    }
}

// Work that one plug-in's idle task hands another on its first tick after
// the script is done before the run ends.
TEST_F(VdphostCommandLine, EndsOnceThePlugInsHaveNoWorkLeft)
{
    const std::string probe = (folder / "probe").string();
    const std::string base = (folder / "base").string();
    const std::string good = Write("good.jsx", "console.log('job', app.scriptArgs.get('n'));\n").string();
    std::vector<Case> cases;
    for (const char* steps : {"0", "1", "4"})
        cases.push_back({std::string("job of ") + steps, {"--base", base, "--plugins", probe, "run", good,
                                                         std::string("n=") + steps},
                         0, std::string("job ") + steps + "\nidleprobe: the worker did " + steps + " of " + steps + " steps\n",
                         "", Env{{"IDLE_PROBE_JOB", steps}}});
    cases.push_back({"start only", {"--base", base, "--plugins", probe, "start"}, 0,
                     "idleprobe: the worker did 3 of 3 steps\n", "", Env{{"IDLE_PROBE_JOB", "3"}}});
    // An alert is logged and the script goes on.
    const std::string alerting = Write("alert.jsx", "alert('check the proof');\nconsole.log('went on');\n").string();
    cases.push_back({"alert", {"--base", base, "--plugins", probe, "run", alerting}, 0,
                     "went on\nidleprobe: the worker did 0 of 0 steps\n", "alert information: check the proof\n"});
    RunCases(cases);
}
