// Runs outside tools (base64, gs, pdftops, python3, vdphost ...) from tests
// with an argument vector, never a shell: to completion with their output
// collected, or in the background until the test waits for them.
#pragma once

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace test_support {

// Where a tool's standard error goes.
enum class ToolErrors {
    Discard,      // /dev/null
    Inherit,      // the test's own standard error
    Collect,      // ToolRun::err
    WithOutput,   // into ToolRun::out, interleaved with standard output
};

struct ToolRun {
    int exitCode = -1;   // -1 when it could not run or was killed, 127 when not found
    std::string out;
    std::string err;
};

// What a tool starts with besides its arguments.
struct ToolSetup {
    // Set in its environment, over the test's own (a later one wins).
    std::vector<std::pair<std::string, std::string>> environment;
    bool inputFromNull = false;   // standard input from /dev/null, not the test's
};

// Runs args[0], looked up on the PATH, and waits for it.
ToolRun RunToolCollecting(const std::vector<std::string>& args, ToolErrors errors = ToolErrors::Collect,
                          const ToolSetup& setup = {});

// The exit code and, when wanted, what the tool wrote to standard output.
// Standard error goes to /dev/null unless keepStderr is set.
int RunTool(const std::vector<std::string>& args, std::string* output, bool keepStderr = false);

// True when the tool is on the PATH.
bool HaveTool(const std::string& name);

// How many pages Ghostscript's bbox device finds in a PostScript file (one
// %%BoundingBox line a page); -1 when Ghostscript fails on it.
int PostScriptPageCount(const std::string& file);

// Starts a tool in the background (its output is the test's own); its pid,
// or -1. WaitForTool answers its exit code, or -1 when it did not exit.
pid_t StartTool(const std::vector<std::string>& args);
int WaitForTool(pid_t pid);

}   // namespace test_support

// The names the engine's unit tests use.
namespace foundation_test {
using test_support::HaveTool;
using test_support::RunTool;
}   // namespace foundation_test
