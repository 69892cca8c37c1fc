// The SQLite and HTTP fixtures of the data-source host tests: the Python
// script that makes the database file and serves HTTP on the loopback
// address, run with an argument vector (never a shell).
#pragma once

#include <spawn.h>
#include <sys/wait.h>

#include <string>
#include <vector>

extern char** environ;

inline const std::string kFixtures = std::string(VDP_SOURCE_DIR) + "/engine/tests/source_fixtures.py";

// Runs the fixture script with `args`; the child's pid, or -1.
inline pid_t Spawn(const std::vector<std::string>& args)
{
    std::vector<std::string> argv = {"python3", kFixtures};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> pointers;
    for (std::string& a : argv)
        pointers.push_back(a.data());
    pointers.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, "python3", nullptr, nullptr, pointers.data(), environ) != 0)
        return -1;
    return pid;
}

// The child's exit code, or -1 when it did not exit normally.
inline int WaitFor(pid_t pid)
{
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
