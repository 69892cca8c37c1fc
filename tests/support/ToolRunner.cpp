// Outside tools run with an argument vector (see ToolRunner.h). Both output
// pipes are drained together, so that a tool that writes much to one of them
// never blocks on the other.
#include "tests/support/ToolRunner.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

// Starts child processes with posix_spawnp, gathers what they print and turns their wait status
// into an exit code. RunToolCollecting does the main work: it lays out the pipes, spawns, drains
// the output and then reaps the child through WaitForTool. RunTool and PostScriptPageCount are
// built on it. StartTool spawns without pipes and leaves the reaping to its caller, while HaveTool
// searches the PATH and starts nothing.
extern char** environ;

namespace test_support {

namespace {

// The pointers refer to the strings in args, so args must outlive the result and stay unchanged.
// The closing null is how the spawn call finds the end of the list.
std::vector<char*> Argv(const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    return argv;
}

// The test's environment with the setup's variables set over it.
std::vector<std::string> Environment(const ToolSetup& setup)
{
    std::vector<std::string> env;
    for (char** e = environ; e && *e; ++e)
        env.emplace_back(*e);
    for (const auto& [name, value] : setup.environment) {
        const std::string prefix = name + "=";
        // The prefix includes the "=", so setting A removes "A=1" but keeps "AB=1". Erasing before
        // adding leaves one entry per name, which is why a later pair wins.
        std::erase_if(env, [&](const std::string& e) { return e.compare(0, prefix.size(), prefix) == 0; });
        env.push_back(prefix + value);
    }
    return env;
}

void ClosePipe(int fds[2])
{
    for (int i = 0; i < 2; ++i) {
        if (fds[i] >= 0)
            close(fds[i]);
        fds[i] = -1;
    }
}

// Reads both pipes until both are at their end.
void Drain(int outFd, int errFd, std::string* out, std::string* err)
{
    // poll skips negative descriptors, so an errFd of -1 counts as a pipe already at its end.
    pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
    std::string* into[2] = {out, err};
    char chunk[4096];
    while (fds[0].fd >= 0 || fds[1].fd >= 0) {
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0)
                continue;
            // A hang-up also sets revents, and only this read tells leftover data from the end of
            // the pipe.
            const ssize_t n = read(fds[i].fd, chunk, sizeof chunk);
            if (n > 0) {
                into[i]->append(chunk, size_t(n));
            } else if (n == 0 || errno != EINTR) {
                close(fds[i].fd);
                fds[i].fd = -1;
            }
        }
    }
}

}   // namespace

ToolRun RunToolCollecting(const std::vector<std::string>& args, ToolErrors errors, const ToolSetup& setup)
{
    ToolRun run;
    int outPipe[2] = {-1, -1};
    int errPipe[2] = {-1, -1};
    if (args.empty() || pipe(outPipe) != 0)
        return run;
    if (errors == ToolErrors::Collect && pipe(errPipe) != 0) {
        ClosePipe(outPipe);
        return run;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (setup.inputFromNull)
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // The child performs these actions in the order they were added, so the pipe ends must be
    // duplicated before the closes added below.
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
    switch (errors) {
    case ToolErrors::Discard: posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0); break;
    case ToolErrors::Inherit: break;
    case ToolErrors::Collect: posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2); break;
    case ToolErrors::WithOutput: posix_spawn_file_actions_adddup2(&actions, outPipe[1], 2); break;
    }
    for (int fd : {outPipe[0], outPipe[1], errPipe[0], errPipe[1]}) {
        if (fd >= 0)
            posix_spawn_file_actions_addclose(&actions, fd);
    }
    std::vector<char*> argv = Argv(args);
    // Named rather than temporary, because envp points into these strings until the spawn. With no
    // variables set, environ is passed on as it is.
    const std::vector<std::string> env = setup.environment.empty() ? std::vector<std::string>() : Environment(setup);
    std::vector<char*> envp = Argv(env);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(),
                                setup.environment.empty() ? environ : envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop its write ends before draining, or the reads would never see the end of
    // the pipe.
    close(outPipe[1]);
    if (errPipe[1] >= 0)
        close(errPipe[1]);
    // posix_spawnp returns the error number itself, and on failure there is no child to wait for.
    if (rc != 0) {
        close(outPipe[0]);
        if (errPipe[0] >= 0)
            close(errPipe[0]);
        // As a shell reports a command it cannot find.
        run.exitCode = rc == ENOENT ? 127 : -1;
        return run;
    }
    // Draining comes before waiting: a child blocked on a full pipe would never exit.
    Drain(outPipe[0], errPipe[0], &run.out, &run.err);
    run.exitCode = WaitForTool(pid);
    return run;
}

int RunTool(const std::vector<std::string>& args, std::string* output, bool keepStderr)
{
    ToolRun run = RunToolCollecting(args, keepStderr ? ToolErrors::Inherit : ToolErrors::Discard);
    if (output)
        *output = std::move(run.out);
    return run.exitCode;
}

int PostScriptPageCount(const std::string& file)
{
    const ToolRun run =
        RunToolCollecting({"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=bbox", file}, ToolErrors::Collect);
    if (run.exitCode != 0)
        return -1;
    int pages = 0;
    // The bbox device reports on standard error. The search text does not match its
    // %%HiResBoundingBox lines, so a page is not counted twice.
    for (size_t at = run.err.find("%%BoundingBox:"); at != std::string::npos; at = run.err.find("%%BoundingBox:", at + 1))
        ++pages;
    return pages;
}

bool HaveTool(const std::string& name)
{
    const char* path = std::getenv("PATH");
    const std::string dirs = path ? path : "/usr/bin:/bin";
    // Walks the colon-separated entries and skips empty ones: "/usr/bin::/bin" tries /usr/bin and
    // then /bin.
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

pid_t StartTool(const std::vector<std::string>& args)
{
    if (args.empty())
        return -1;
    std::vector<char*> argv = Argv(args);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    return pid;
}

int WaitForTool(pid_t pid)
{
    // Needed because waitpid takes -1 as "any child" and could reap a different tool.
    if (pid < 0)
        return -1;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}   // namespace test_support
