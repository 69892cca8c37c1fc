// Runs the built vdphost program with an argument vector (never a shell), its
// standard output and error into files of the test's folder, standard input
// from /dev/null, and hands back the exit status and what it wrote.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace vdphost_test {

namespace fs = std::filesystem;

struct ProgramResult {
    int rc = -1;   // the exit status; -1 when the program was killed
    std::string out, err;
};

inline std::string VdphostPath() { return (fs::path(VDP_PLUGIN_DIR).parent_path() / "bin" / "vdphost").string(); }

inline std::string ReadAll(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// argv[0] is the program; env adds variables to the program's environment.
inline ProgramResult RunProgram(const std::vector<std::string>& argv, const fs::path& folder,
                                const std::vector<std::pair<std::string, std::string>>& env = {})
{
    const fs::path out = folder / "stdout.txt", err = folder / "stderr.txt";
    const pid_t pid = fork();
    if (pid == 0) {
        const int i = open("/dev/null", O_RDONLY);
        const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(i, 0);
        dup2(o, 1);
        dup2(e, 2);
        for (const auto& [name, value] : env)
            setenv(name.c_str(), value.c_str(), 1);
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    ProgramResult r;
    int status = 0;
    if (pid > 0 && waitpid(pid, &status, 0) == pid)
        r.rc = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = ReadAll(out);
    r.err = ReadAll(err);
    return r;
}

}  // namespace vdphost_test
