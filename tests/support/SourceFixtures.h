// The SQLite and HTTP fixtures of the data-source host tests: the Python
// script that makes the database file and serves HTTP on the loopback
// address, run with an argument vector (never a shell).
#pragma once

#include <spawn.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "tests/support/ToolRunner.h"

inline const std::string kFixtures = std::string(VDP_SOURCE_DIR) + "/engine/tests/source_fixtures.py";

// Starts the fixture script with `args`; the child's pid, or -1.
inline pid_t Spawn(const std::vector<std::string>& args)
{
    std::vector<std::string> argv = {"python3", kFixtures};
    argv.insert(argv.end(), args.begin(), args.end());
    return test_support::StartTool(argv);
}

// The child's exit code, or -1 when it did not exit normally.
inline int WaitFor(pid_t pid) { return test_support::WaitForTool(pid); }
