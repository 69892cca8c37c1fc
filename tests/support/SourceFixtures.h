// The SQLite and HTTP fixtures of the data-source host tests: the Python
// script that makes the database file and serves HTTP on the loopback
// address, run with an argument vector (never a shell).
#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/TempFolder.h"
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

// The fixture's HTTP server: started on a free port, which it writes into
// portFile once listening, with the requests it answers written to journal.
class FixtureServer {
public:
    // Its base URL (a failure when it did not start).
    std::string Start(const std::filesystem::path& portFile, const std::filesystem::path& journal,
                      const std::string& user, const std::string& password)
    {
        pid = Spawn({"serve", portFile.string(), journal.string(), user, password});
        EXPECT_GT(pid, 0);
        // Bounded: the server writes its port once listening.
        for (int i = 0; i < 200 && !std::filesystem::exists(portFile); ++i)
            usleep(50 * 1000);
        const std::string port = test_support::ReadFileBytes(portFile);
        EXPECT_FALSE(port.empty()) << "the fixture server did not start";
        return "http://127.0.0.1:" + port + "/";
    }

    void Stop()
    {
        if (pid > 0) {
            kill(pid, SIGTERM);
            WaitFor(pid);
        }
        pid = -1;
    }

private:
    pid_t pid = -1;
};
