// The job-queue plug-in's test fixture: its settings file written before the
// host starts, its log read back, its requests sent.
#pragma once

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/ModuleBus.h"
#include "platform/sdk/PMString.h"
#include "services/queuelink/tests/RecordServer.h"
#include "tests/support/HostFixture.h"

namespace services_test {

// Lays out a host's settings on disk, starts the host, exchanges requests with it and parses the
// log it writes. Data goes in from BeaconSettings through BeaconXML and WriteText, and comes back
// through ReadText and LogEntries. A test that needs the recording server starts it before
// building the settings, since its port is known only then.
inline std::string ReadText(const fs::path& p)
{
    // A missing file reads as an empty string, so callers can poll a log that does not exist yet.
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void WriteText(const fs::path& p, const std::string& text)
{
    fs::create_directories(p.parent_path());
    // The temporary stream closes at the end of the statement, so the whole text is on disk before
    // the caller goes on.
    std::ofstream(p, std::ios::binary) << text;
}

struct BeaconSettings {
    std::string engineAutoStart = "FALSE";
    // In milliseconds, whereas watcherTickInterval is in seconds.
    int tickInterval = 15000;
    int tickCount = 1;
    std::string instanceHost;
    std::string queuePort;
    std::string heartbeatPath = "API/Heartbeat";
    std::string enqueueJobPath = "API/Job";
    std::string baseFolderPath = "/Volumes/JobQueue/";
    std::string hotFolder = "HotFolders/Ostrevan";
    std::string watcherAutoStart = "FALSE";
    int watcherTickInterval = 15;
    std::string mappings = "<map ext=\"json\" script=\"Launcher.jsx\" />";
    std::string deleteFiles = "FALSE";
};

// Values are inserted without escaping, so they must already be valid XML text; mappings depends
// on this, being markup itself.
inline std::string BeaconXML(const BeaconSettings& s)
{
    return "<?xml version=\"1.0\" ?>\n<configuration>\n"
           "<signature>Beacon</signature><version>114</version>\n"
           "<engine><autoStart>" + s.engineAutoStart + "</autoStart><tickInterval>" + std::to_string(s.tickInterval) +
           "</tickInterval><tickCount>" + std::to_string(s.tickCount) +
           "</tickCount><engineName>Ostrevan</engineName>"
           "<communicationMethods><communicationMethod>hotFolder</communicationMethod></communicationMethods>"
           "<instancePort>4711</instancePort><hotFolder>" + s.hotFolder +
           "</hotFolder><corvaneVersion>12.3.4</corvaneVersion><type /><soapScriptPath>s.jsx</soapScriptPath></engine>\n"
           "<queue><instanceHost>" + s.instanceHost + "</instanceHost><instancePort>" + s.queuePort +
           "</instancePort><heartbeatPath>" + s.heartbeatPath + "</heartbeatPath><enqueueJobPath>" + s.enqueueJobPath +
           "</enqueueJobPath><baseFolderPath>" + s.baseFolderPath + "</baseFolderPath></queue>\n"
           "<folderWatcher><autoStart>" + s.watcherAutoStart + "</autoStart><tickInterval>" +
           std::to_string(s.watcherTickInterval) + "</tickInterval><tickCount>0</tickCount><mappings>" + s.mappings +
           "</mappings><deleteFiles>" + s.deleteFiles + "</deleteFiles></folderWatcher>\n</configuration>\n";
}

class QueueLinkHost : public test_support::HostFixture {
protected:
    QueueLinkHost() : HostFixture("queuelink") {}

    fs::path Tarnell() const { return root / "Application Data" / "Tarnell"; }
    fs::path Settings() const { return Tarnell() / "Config" / "ZPX Beacon.prf"; }
    fs::path Log() const { return Tarnell() / "Logs" / "BeaconWatchedFolderLog.txt"; }
    fs::path ConnectFile() const { return root / "Plug-Ins" / "Tarnell" / "zpxrelayconnect.txt"; }

    // The messages of the log's entries, in order.
    std::vector<std::string> LogEntries() const
    {
        const std::string text = ReadText(Log());
        const std::string mark = "\n\n************************* ";
        std::vector<std::string> entries;
        // With no mark in the text, or no log at all, the result is empty.
        size_t at = text.find(mark);
        while (at != std::string::npos) {
            const size_t stampEnd = text.find('\n', at + mark.size());
            const size_t next = text.find(mark, stampEnd);
            // The stamp's line feed, then one more before the message.
            entries.push_back(text.substr(stampEnd + 2, next == std::string::npos ? std::string::npos
                                                                                    : next - stampEnd - 2));
            // If a stamp ends at 40 and the next mark starts at 47, the message is the 47 - 40 - 2
            // = 5 characters from 42; the last entry runs to the end of the text.
            at = next;
        }
        return entries;
    }

    int32 Send(int32 code, std::vector<const void*> args = {}, bool withParams = true)
    {
        ModuleRequest r(code);
        for (size_t i = 0; i < args.size(); ++i)
            r.SetArg(int32(i), args[i]);
        if (!withParams)
            r.WithoutParams();
        // A failed dispatch is recorded but does not end the test; the module's own status is
        // returned separately for the caller to check.
        EXPECT_EQ(r.Send(kScriptlinkRoutingCodes, kQueueModuleCode), 0);
        return r.Status();
    }

    // Settings written, then the host started with the job queue (and the
    // scripting plug-in), posts limited to a short time.
    void Start(const std::string& xml, std::vector<std::string> plugIns = {"queuelink.so"})
    {
        // An empty string writes no settings file, for starting the host without one.
        if (!xml.empty())
            WriteText(Settings(), xml);
        // A failed assertion leaves only Start, so the calling test carries on unless it checks
        // for fatal failures.
        ASSERT_TRUE(StartHost(plugIns));
        // Looked up in queuelink.so, so a custom plugIns list must still include it.
        auto timeout = test_support::PlugInFunction<void (*)(int32)>(host, "queuelink.so", "QueuelinkSetPostTimeout");
        ASSERT_TRUE(timeout);
        timeout(1500);
    }

    // False means either that python3 is absent or that the server did not come up.
    bool StartServer()
    {
        if (!test_support::HaveTool("python3"))
            return false;
        return server.Start(root / "server");
    }

    // Destroyed before the HostFixture base, which stops the child process first.
    RecordServer server;
};

}  // namespace services_test
