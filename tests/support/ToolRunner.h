// Runs an outside tool (base64, gs, pdftops ...) from a test with an argument
// vector, never a shell, and hands back its exit code and standard output.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace foundation_test {

// The exit code (-1 when the tool could not run or was killed, 127 when it
// was not found) and, when wanted, what it wrote to standard output.
// Standard error goes to /dev/null unless keepStderr is set.
inline int RunTool(const std::vector<std::string>& args, std::string* output, bool keepStderr = false)
{
    int pipeFds[2];
    if (args.empty() || pipe(pipeFds) != 0)
        return -1;
    const pid_t pid = fork();
    if (pid < 0) {
        close(pipeFds[0]);
        close(pipeFds[1]);
        return -1;
    }
    if (pid == 0) {
        dup2(pipeFds[1], 1);
        close(pipeFds[0]);
        close(pipeFds[1]);
        if (!keepStderr) {
            if (FILE* null = std::fopen("/dev/null", "w"))
                dup2(fileno(null), 2);
        }
        std::vector<char*> argv;
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    close(pipeFds[1]);
    std::string text;
    char chunk[4096];
    for (ssize_t n; (n = read(pipeFds[0], chunk, sizeof chunk)) > 0;)
        text.append(chunk, size_t(n));
    close(pipeFds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (output)
        *output = text;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// True when the tool is on the PATH.
inline bool HaveTool(const std::string& name)
{
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    for (size_t at = 0;;) {
        const size_t end = dirs.find(':', at);
        const std::string dir = dirs.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (!dir.empty() && access((dir + "/" + name).c_str(), X_OK) == 0)
            return true;
        if (end == std::string::npos)
            return false;
        at = end + 1;
    }
}

}   // namespace foundation_test
