// The recording HTTP server of the job-queue and URL tests
// (tools/record_server.py) in a child process, stopped with the test, and
// what it recorded, read with Python's json module.
#pragma once

#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/ToolRunner.h"

namespace services_test {

namespace fs = std::filesystem;

class RecordServer {
public:
    // ROOT: the folder whose files GET serves.
    bool Start(const fs::path& folder)
    {
        fFolder = folder;
        fs::create_directories(Root());
        const std::string script = std::string(VDP_SOURCE_DIR) + "/services/queuelink/tests/tools/record_server.py";
        fPid = test_support::StartTool({"python3", script, PortFile().string(), Journal().string(), Root().string()});
        for (int i = 0; fPid > 0 && i < 400 && !fs::exists(PortFile()); ++i)
            usleep(25 * 1000);
        if (!fs::exists(PortFile()))
            return false;
        std::ifstream in(PortFile());
        in >> fPort;
        return fPort > 0;
    }
    ~RecordServer()
    {
        if (fPid > 0) {
            kill(fPid, SIGTERM);
            test_support::WaitForTool(fPid);
        }
    }
    int Port() const { return fPort; }
    std::string Base() const { return "http://127.0.0.1:" + std::to_string(fPort); }
    fs::path Root() const { return fFolder / "www"; }
    fs::path Journal() const { return fFolder / "requests.jsonl"; }

    // A Python program run over the journal's entries (a list `requests`);
    // what it prints, "ERROR ..." when it fails.
    std::string Query(const std::string& program) const
    {
        std::string out;
        const std::string code = "import json,sys\n"
                                 "requests=[json.loads(l) for l in open(sys.argv[1])] if __import__('os').path.exists(sys.argv[1]) else []\n" +
                                 program;
        const int rc = test_support::RunTool({"python3", "-c", code, Journal().string()}, &out, true);
        return rc == 0 ? out : "ERROR " + out;
    }
    int Count() const { return std::stoi("0" + Query("print(len(requests))")); }

private:
    fs::path PortFile() const { return fFolder / "server.port"; }
    fs::path fFolder;
    pid_t fPid = -1;
    int fPort = 0;
};

}  // namespace services_test
