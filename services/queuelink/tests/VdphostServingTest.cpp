// vdphost with the job-queue plug-in: a heartbeat keeps it serving until the
// time-out or SIGTERM, after which it shuts down in order and the server
// hears "shuttingDown"; three hosts share one hot folder and run every job
// exactly once; a job of a host that was killed is taken back by one that
// serves on.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>

#include <functional>
#include <map>
#include <utility>

#include "services/queuelink/tests/QueueLinkTestSupport.h"
#include "tests/support/TempFolder.h"

namespace {

using namespace services_test;

std::string Vdphost() { return (fs::path(VDP_PLUGIN_DIR).parent_path() / "bin" / "vdphost").string(); }

class VdphostServing : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!test_support::HaveTool("python3"))
            GTEST_SKIP() << "no python3";
        root = test_support::FreshTestFolder("queuelink-vdphost");
        ASSERT_TRUE(server.Start(root / "server"));
        WriteText(root / "idle.jsx", "1;\n");
    }

    // A base folder whose job queue posts heartbeats to the server.
    fs::path Base(const std::string& name, BeaconSettings s)
    {
        const fs::path base = root / name;
        s.instanceHost = "127.0.0.1";
        s.queuePort = std::to_string(server.Port());
        WriteText(base / "Application Data" / "Tarnell" / "Config" / "ZPX Beacon.prf", BeaconXML(s));
        return base;
    }

    std::vector<std::string> Command(const fs::path& base, int timeout) const
    {
        return {Vdphost(), "--base", base.string(), "--plugins", VDP_PLUGIN_DIR, "--timeout", std::to_string(timeout),
                "run", (root / "idle.jsx").string()};
    }

    // The watcher on queue/hot from the start, a tick a second, json files
    // run by root/job.jsx.
    BeaconSettings HotFolderSettings(const fs::path& queue) const
    {
        BeaconSettings s;
        s.baseFolderPath = queue.string() + "/";
        s.hotFolder = "hot";
        s.watcherAutoStart = "TRUE";
        s.watcherTickInterval = 1;
        s.mappings = "<map ext=\"json\" script=\"" + (root / "job.jsx").string() + "\" />";
        return s;
    }

    std::string Statuses() const
    {
        return server.Query("print(' '.join(json.loads(r['body'])['status'] for r in requests))");
    }

    fs::path root;
    RecordServer server;
};

TEST_F(VdphostServing, AHeartbeatServesUntilTheTimeOutThenSaysGoodbye)
{
    BeaconSettings s;
    s.engineAutoStart = "TRUE";
    s.tickInterval = 400;
    const test_support::ToolRun run =
        test_support::RunToolCollecting(Command(Base("base", s), 2), test_support::ToolErrors::Collect, {{}, true});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const std::string statuses = Statuses();
    EXPECT_GE(server.Count(), 4) << statuses;
    EXPECT_NE(statuses.find("readyForJob readyForJob readyForJob"), std::string::npos) << statuses;
    EXPECT_EQ(statuses.substr(statuses.size() - 13), "shuttingDown\n") << statuses;
    EXPECT_EQ(statuses.find("shuttingDown"), statuses.size() - 13) << statuses;
}

TEST_F(VdphostServing, SIGTERMEndsTheServingInOrder)
{
    BeaconSettings s;
    s.engineAutoStart = "TRUE";
    s.tickInterval = 60000;
    const pid_t pid = test_support::StartTool(Command(Base("base", s), 120));
    ASSERT_GT(pid, 0);
    for (int i = 0; i < 400 && server.Count() < 1; ++i)
        usleep(25 * 1000);
    ASSERT_EQ(server.Count(), 1);
    kill(pid, SIGTERM);
    EXPECT_EQ(test_support::WaitForTool(pid), 0);
    EXPECT_EQ(Statuses(), "readyForJob shuttingDown\n");
}

TEST_F(VdphostServing, ThreeHostsShareOneHotFolderAndRunEachJobOnce)
{
    const fs::path queue = root / "queue";
    const fs::path hot = queue / "hot";
    fs::create_directories(hot);
    WriteText(root / "job.jsx", "var j = JSON.parse(app.scriptArgs.get('gJobJSON'));\n"
                                "j.jobFilePath.substring(j.jobFilePath.lastIndexOf('/') + 1);\n");
    for (int i = 0; i < 20; ++i)
        WriteText(hot / ("job" + std::to_string(i) + ".json"), "{}");
    const BeaconSettings s = HotFolderSettings(queue);
    std::vector<fs::path> bases;
    std::vector<pid_t> pids;
    for (int h = 0; h < 3; ++h) {
        bases.push_back(Base("host" + std::to_string(h), s));
        // Jobs settle for two ticks, then each host takes one a tick.
        pids.push_back(test_support::StartTool(Command(bases.back(), 17)));
    }
    for (pid_t pid : pids)
        EXPECT_EQ(test_support::WaitForTool(pid), 0);

    std::map<std::string, int> runs;
    int hostsThatRan = 0;
    for (const fs::path& base : bases) {
        const std::string log = ReadText(base / "Application Data" / "Tarnell" / "Logs" / "BeaconWatchedFolderLog.txt");
        const std::string mark = "Script Result: ";
        int here = 0;
        for (size_t at = log.find(mark); at != std::string::npos; at = log.find(mark, at + 1)) {
            const size_t end = log.find('\n', at);
            ++runs[log.substr(at + mark.size(), end == std::string::npos ? std::string::npos : end - at - mark.size())];
            ++here;
        }
        hostsThatRan += here > 0;
    }
    EXPECT_EQ(runs.size(), 20u);
    for (const auto& [name, count] : runs)
        EXPECT_EQ(count, 1) << name;
    EXPECT_EQ(hostsThatRan, 3);
    size_t completed = 0;
    for (const auto& e : fs::directory_iterator(hot / "completed"))
        completed += e.path().extension() == ".json";
    EXPECT_EQ(completed, 20u);
    EXPECT_TRUE(fs::is_empty(hot / "in_process"));
    for (const auto& e : fs::directory_iterator(hot))
        EXPECT_TRUE(e.is_directory()) << e.path();
}

// A host killed while it runs a job leaves the job in in_process; a host
// that serves the folder all along takes it back once its owner is gone,
// not before, and runs it once.
TEST_F(VdphostServing, AJobOfAHostKilledWhileItRanIsTakenBackByAServingHost)
{
    const fs::path queue = root / "queue";
    const fs::path hot = queue / "hot";
    fs::create_directories(hot);
    WriteText(root / "job.jsx", "'ran';\n");
    WriteText(root / "hang.jsx", "for (;;) {}\n");
    BeaconSettings hanging = HotFolderSettings(queue);
    hanging.mappings = "<map ext=\"json\" script=\"" + (root / "hang.jsx").string() + "\" />";
    const fs::path dyingBase = Base("dying", hanging);
    const fs::path servingBase = Base("serving", HotFolderSettings(queue));
    const fs::path servingLog = servingBase / "Application Data" / "Tarnell" / "Logs" / "BeaconWatchedFolderLog.txt";
    WriteText(hot / "job.json", "{}");

    struct Host {
        pid_t pid;
        ~Host()
        {
            if (pid > 0) {
                kill(pid, SIGKILL);
                test_support::WaitForTool(pid);
            }
        }
    } dying{test_support::StartTool(Command(dyingBase, 120))};
    ASSERT_GT(dying.pid, 0);
    const auto waitFor = [](const std::function<bool()>& done) {
        for (int i = 0; i < 800 && !done(); ++i)
            usleep(25 * 1000);
        return done();
    };
    ASSERT_TRUE(waitFor([&] { return fs::exists(hot / "in_process" / "job.json"); }));

    Host serving{test_support::StartTool(Command(servingBase, 8))};
    ASSERT_GT(serving.pid, 0);
    ASSERT_TRUE(waitFor([&] { return ReadText(servingLog).find("Watching folder: ") != std::string::npos; }));
    usleep(1500 * 1000);   // a tick or more with the owner alive
    EXPECT_EQ(ReadText(servingLog).find("Taking back file"), std::string::npos) << ReadText(servingLog);
    kill(dying.pid, SIGKILL);
    test_support::WaitForTool(std::exchange(dying.pid, -1));

    EXPECT_EQ(test_support::WaitForTool(std::exchange(serving.pid, -1)), 0);
    const std::string log = ReadText(servingLog);
    EXPECT_NE(log.find("Taking back file job.json left in \"" + (hot / "in_process").string() + "\""),
              std::string::npos)
        << log;
    const size_t result = log.find("Script Result: ran");
    EXPECT_NE(result, std::string::npos) << log;
    EXPECT_EQ(log.find("Script Result: ", result + 1), std::string::npos) << log;
    EXPECT_TRUE(fs::exists(hot / "completed" / "job.json"));
    EXPECT_TRUE(fs::is_empty(hot / "in_process"));
}

// A FIFO in the hot folder, older than the job beside it, is no job file:
// the host neither waits on it (a child with a deadline, since opening it
// would wait for a reader for good) nor lets it hold up the queue.
TEST_F(VdphostServing, AFIFOInTheHotFolderHoldsUpNeitherTheHostNorTheJobs)
{
    const fs::path queue = root / "queue";
    const fs::path hot = queue / "hot";
    fs::create_directories(hot);
    WriteText(root / "job.jsx", "'ran';\n");
    ASSERT_EQ(mkfifo((hot / "pipe.json").c_str(), 0600), 0);
    const timespec past[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, (hot / "pipe.json").c_str(), past, 0), 0);
    WriteText(hot / "job.json", "{}");
    const BeaconSettings s = HotFolderSettings(queue);
    std::vector<std::string> command = Command(Base("base", s), 4);
    command.insert(command.begin(), {"timeout", "-s", "KILL", "120"});
    const test_support::ToolRun run =
        test_support::RunToolCollecting(command, test_support::ToolErrors::Collect, {{}, true});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(fs::exists(hot / "completed" / "job.json"));
    EXPECT_TRUE(fs::is_fifo(hot / "pipe.json"));
}

}  // namespace
