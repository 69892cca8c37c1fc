// Runs the built vdphost program with an argument vector (never a shell),
// standard input from /dev/null, and hands back the exit status and what it
// wrote to standard output and error.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/ToolRunner.h"

namespace vdphost_test {

namespace fs = std::filesystem;

// exitCode is -1 when the program was killed.
using ProgramResult = test_support::ToolRun;

inline std::string VdphostPath() { return (fs::path(VDP_PLUGIN_DIR).parent_path() / "bin" / "vdphost").string(); }

// argv[0] is the program; env adds variables to the program's environment.
inline ProgramResult RunProgram(const std::vector<std::string>& argv,
                                const std::vector<std::pair<std::string, std::string>>& env = {})
{
    return test_support::RunToolCollecting(argv, test_support::ToolErrors::Collect, {env, true});
}

}  // namespace vdphost_test
