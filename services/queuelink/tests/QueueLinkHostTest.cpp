// The job-queue plug-in in the real host on the virtual clock: its settings
// file, connection file, heartbeat and status posts against a local
// recording server, and the hot folder run through the real scripting
// plug-in.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include "platform/host/Documents.h"
#include "platform/sdk/IApplication.h"
#include "platform/sdk/IScriptPreferences.h"
#include "platform/sdk/ISession.h"
#include "platform/sdk/InterfacePtr.h"
#include "services/queuelink/tests/QueueLinkTestSupport.h"
#include "tests/support/KeptCopies.h"

namespace {

using namespace services_test;

// Compared with the written file as a whole, so indentation, element order and the form of empty
// elements such as "<type />" all count. A changed default has to be changed here too. The doubled
// backslashes are C++ escapes; the file holds single ones.
const char* const kDefaults =
    "<?xml version=\"1.0\" ?>\n"
    "<configuration>\n"
    "    <!-- configuration for Beacon plug-in -->\n"
    "    <signature>Beacon</signature>\n"
    "    <version>114</version>\n"
    "    <engine>\n"
    "        <autoStart>FALSE</autoStart>\n"
    "        <tickInterval>15000</tickInterval>\n"
    "        <tickCount>1</tickCount>\n"
    "        <engineName>Ostrevan</engineName>\n"
    "        <communicationMethods>\n"
    "            <communicationMethod>hotFolder</communicationMethod>\n"
    "        </communicationMethods>\n"
    "        <instancePort />\n"
    "        <hotFolder>HotFolders/Ostrevan</hotFolder>\n"
    "        <corvaneVersion>12.3.4</corvaneVersion>\n"
    "        <type />\n"
    "        <soapScriptPath>C:\\blah\\where\\script.jsx</soapScriptPath>\n"
    "    </engine>\n"
    "    <queue>\n"
    "        <instanceHost />\n"
    "        <instancePort />\n"
    "        <heartbeatPath>API/Heartbeat</heartbeatPath>\n"
    "        <enqueueJobPath>API/Job</enqueueJobPath>\n"
    "        <baseFolderPath>/Volumes/JobQueue/</baseFolderPath>\n"
    "    </queue>\n"
    "    <folderWatcher>\n"
    "        <autoStart>FALSE</autoStart>\n"
    "        <tickInterval>15</tickInterval>\n"
    "        <tickCount>0</tickCount>\n"
    "        <mappings>\n"
    "            <map ext=\"json\" script=\"Launcher.jsx\" />\n"
    "        </mappings>\n"
    "        <deleteFiles>FALSE</deleteFiles>\n"
    "    </folderWatcher>\n"
    "</configuration>\n";

size_t Warnings()
{
    size_t n = 0;
    // The comparison gives a bool, which adds 1 for a warning and 0 for an alert of another kind.
    for (const AlertRecord& a : AlertLog::Records())
        n += a.kind == AlertKind::Warning;
    return n;
}

TEST_F(QueueLinkHost, StartUpWritesTheDefaultsAndTheIdleStepStartsNothingUnasked)
{
    Start("");
    EXPECT_EQ(ReadText(Settings()), kDefaults);
    std::string out;
    // With --noout xmllint only parses the file, and it exits with 0 when the XML is well formed.
    EXPECT_EQ(test_support::RunTool({"xmllint", "--noout", Settings().string()}, &out, true), 0) << out;

    InterfacePtr<IApplication> app(GetExecutionContextSession()->QueryApplication());
    InterfacePtr<IScriptPreferences> prefs(app, IID_ISCRIPTPREFERENCES);
    ASSERT_TRUE(prefs);
    // Read before the first idle step, so this is the level that start-up by itself leaves behind.
    EXPECT_EQ(prefs->GetUserInteractionLevel(), IScriptPreferences::kInteractWithAll);

    host.RunIdleFor(2000);
    // The whole log is compared: over two seconds of idle time each of the two services says once
    // that it was not started, and nothing else is logged.
    EXPECT_EQ(LogEntries(), (std::vector<std::string>{"engine heartbeat not started; autoStart is FALSE",
                                                       "folder watcher not started; autoStart is FALSE"}));
    // Request 1286 hands back baseFolderPath from the queue element, written into the caller's
    // string.
    PMString base;
    EXPECT_EQ(Send(1286, {&base}), 0);
    EXPECT_EQ(base.GetUTF8String(), "/Volumes/JobQueue/");
    EXPECT_EQ(Send(900), -1);
    EXPECT_EQ(Send(1282, {}, false), -1);
    EXPECT_EQ(Send(1281), -1);   // not running
    EXPECT_EQ(Send(1287), 0);    // no dialog on a server
    EXPECT_EQ(Send(1283), 0);    // the chooser is cancelled
}

// Each case puts a settings file in place, starts the host on it and then checks what the host
// wrote back, how many warnings it gave and whether it kept a copy of the old file.
TEST_F(QueueLinkHost, TheSettingsFileIsReadAsItsWriterWroteIt)
{
    struct Case {
        const char* name;
        std::string xml;
        std::vector<std::string> written;   // lines the file holds afterwards
        // The exact number of warnings, so an extra one fails the case as well.
        size_t warnings;
        bool kept = false;   // a copy of the file as it was is kept beside it (and that is said)
    };
    BeaconSettings s;
    const std::string good = BeaconXML(s);
    // Replaces the first occurrence only. The searched text must be in the file, since replace
    // throws out_of_range when find gives npos. Where an element name occurs in two sections, a
    // longer text picks the right one: the "booleans" case includes tickInterval 15000 to reach
    // the engine's autoStart and not the watcher's.
    auto with = [&good](const std::string& from, const std::string& to) {
        std::string x = good;
        x.replace(x.find(from), from.size(), to);
        return x;
    };
    const Case cases[] = {
        {"no engine element",
         with(good.substr(good.find("<engine>"), good.find("</engine>") + 9 - good.find("<engine>")), ""),
         {"        <tickInterval>0</tickInterval>", "        <tickCount>0</tickCount>", "        <communicationMethods />",
          "        <engineName />", "        <autoStart>FALSE</autoStart>"},
         0},
        {"version with letters", with("<version>114", "<version>114abc"),
         {"    <version>114</version>", "        <instancePort>4711</instancePort>"}, 0},
        {"version with a leading zero", with("<version>114", "<version>0114"),
         {"        <soapScriptPath>s.jsx</soapScriptPath>"}, 0},
        // The reset warning, and the one that says where the file is kept.
        {"version 115", with("<version>114", "<version>115"),
         {"        <soapScriptPath>C:\\blah\\where\\script.jsx</soapScriptPath>"}, 2, true},
        {"wrong signature", with("Beacon", "beacon"), {"        <instancePort />"}, 2, true},
        // A file that does not parse is kept too, an empty one as well.
        {"not XML", "<configuration><signature>", {"    <signature>Beacon</signature>"}, 1, true},
        {"cut", good.substr(0, good.find("<mappings>") + 20), {"        <hotFolder>HotFolders/Ostrevan</hotFolder>"}, 1,
         true},
        {"a missing quote", with("ext=\"json\"", "ext=\"json"), {"        <instanceHost />"}, 1, true},
        {"garbage", std::string("\x89PNG\r\n\x1a\n\x00\x01", 10), {"    <version>114</version>"}, 1, true},
        {"zeros in front", std::string(64, '\0') + good, {"    <version>114</version>"}, 1, true},
        // Zeros after the document leave it whole: it is taken.
        {"zeros after", good + std::string(64, '\0'), {"        <soapScriptPath>s.jsx</soapScriptPath>"}, 0},
        {"empty", "", {"    <version>114</version>"}, 1, true},
        {"booleans",
         with("<autoStart>FALSE</autoStart><tickInterval>15000", "<autoStart>True</autoStart><tickInterval>15000"),
         {"        <autoStart>TRUE</autoStart>"}, 0},
        {"one is not true", with("<deleteFiles>FALSE", "<deleteFiles>1"),
         {"        <deleteFiles>FALSE</deleteFiles>", "        <soapScriptPath>s.jsx</soapScriptPath>"}, 0},
        {"mappings",
         with("<map ext=\"json\" script=\"Launcher.jsx\" />",
              "<map ext=\"a\" script=\"first.jsx\" /><map ext=\"Z\" script=\"z.jsx\" /><map ext=\"a\" script=\"second.jsx\" />"
              "<map /><map ext=\".txt\" script=\"t.jsx\" />"),
         {"            <map ext=\".txt\" script=\"t.jsx\" />\n            <map ext=\"Z\" script=\"z.jsx\" />\n"
          "            <map ext=\"a\" script=\"first.jsx\" />\n        </mappings>"},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The settings are read during start-up, so the host has to be down before the next file
        // is written, and each case needs a start of its own.
        host.Stop();
        test_support::QuietAlerts();
        WriteText(Settings(), c.xml);
        Start("");
        const std::string file = ReadText(Settings());
        // The newline ties the text to the end of its line, and the leading blanks in the expected
        // text show how deep the element is nested. The mappings case spans several lines and so
        // checks their order too.
        for (const std::string& line : c.written)
            EXPECT_NE(file.find(line + "\n"), std::string::npos) << file;
        EXPECT_EQ(Warnings(), c.warnings);
        if (c.kept)
            test_support::ExpectKeptOnce(Settings(), c.xml);
        // This runs for kept cases too, so the copy checked just before must be gone by now. For
        // the other cases it shows that no copy was made.
        EXPECT_TRUE(test_support::KeptCopies(Settings()).empty());
        std::string out;
        // Whatever the old file held, even garbage, the file left after the start is well-formed
        // XML again.
        EXPECT_EQ(test_support::RunTool({"xmllint", "--noout", Settings().string()}, &out, true), 0) << out;
    }
}

// A folder where the settings file belongs is said so, and the host starts
// on the defaults; the folder stays as it was.
TEST_F(QueueLinkHost, AFolderInPlaceOfTheSettingsFileStartsOnTheDefaults)
{
    // This makes the settings path itself a folder. The inner folder lets the last check show that
    // it was neither emptied nor replaced.
    fs::create_directories(Settings() / "inside");
    Start("");
    // An ASSERT, because without a warning the loop below would check nothing and pass.
    ASSERT_EQ(Warnings(), 1u);
    for (const AlertRecord& a : AlertLog::Records()) {
        if (a.kind == AlertKind::Warning) {
            EXPECT_NE(a.text.find("not a file"), std::string::npos) << a.text;
        }
    }
    PMString base;
    EXPECT_EQ(Send(1286, {&base}), 0);
    EXPECT_EQ(base.GetUTF8String(), "/Volumes/JobQueue/");
    EXPECT_TRUE(fs::is_directory(Settings() / "inside"));
}

TEST_F(QueueLinkHost, TheHeartbeatPostsAtOnceThenEveryIntervalAndSaysGoodbye)
{
    if (!StartServer())
        GTEST_SKIP() << "no python3 or server";
    BeaconSettings s;
    s.engineAutoStart = "TRUE";
    // Posts are tickInterval times tickCount apart: 1000 ms times 3 is 3000 ms.
    s.tickInterval = 1000;
    s.tickCount = 3;
    s.instanceHost = "127.0.0.1";
    s.queuePort = std::to_string(server.Port());
    // This path has a leading slash and the default has none. The server must see exactly one, as
    // the request line below shows.
    s.heartbeatPath = "/API/Heartbeat";
    Start(BeaconXML(s));
    host.RunIdleFor(0);   // the first idle step
    ASSERT_EQ(server.Count(), 1);
    // Header names are lower-cased first, because HTTP does not fix their case. The False says
    // that no Expect header was sent, and content-length must match the body's bytes, not its
    // characters. The object_pairs_hook keeps the members as a list of pairs, so their order can
    // be printed, and the final True means that the body holds no blanks.
    EXPECT_EQ(server.Query("r=requests[0]; h=dict((k.lower(),v) for k,v in r['headers'])\n"
                           "print(r['method'], r['path'], h['content-type'], 'expect' in h, h['content-length']==str(len(r['body'].encode())))\n"
                           "d=json.loads(r['body'], object_pairs_hook=lambda p: p)\n"
                           "print(' '.join(k for k,v in d))\n"
                           "d=dict(d); print(d['status'], d['communicationMethod'], d['platform'], d['type'], d['instancePort'])\n"
                           "print(r['body'].find(' ')<0)"),
              "POST /API/Heartbeat application/json False True\n"
              "engineName communicationMethod instancePort instanceHost hotFolder platform type soapScriptPath status "
              "corvaneVersion\n"
              "readyForJob ['hotFolder'] Mac Server 4711\nTrue\n");

    // The first post was at 0 ms, so the second is due at 3000: at 2999 there is still one, and
    // one millisecond later there are two. The 6000 ms after that bring the posts at 6000 and
    // 9000, four in all.
    host.RunIdleFor(2999);
    EXPECT_EQ(server.Count(), 1);
    host.RunIdleFor(1);
    EXPECT_EQ(server.Count(), 2);
    host.RunIdleFor(6000);
    EXPECT_EQ(server.Count(), 4);

    // A second start is refused while the timer exists and posts nothing; the later count of five
    // leaves no room for another post.
    EXPECT_EQ(Send(1280), -1);
    EXPECT_EQ(LogEntries().back(), "engine heartbeat not started; heartbeat timer already exists");
    // Stopping posts shuttingDown before the request returns, which is the fifth post. The second
    // stop finds no timer, gives -1 and posts nothing.
    EXPECT_EQ(Send(1281), 0);
    EXPECT_EQ(Send(1281), -1);
    EXPECT_EQ(server.Query("print([json.loads(r['body'])['status'] for r in requests][-2:])"),
              "['readyForJob', 'shuttingDown']\n");
    // More than three intervals pass, so a timer that had survived the stop would show in the
    // count.
    host.RunIdleFor(10000);
    EXPECT_EQ(server.Count(), 5);

    // Started again, the host's stop says goodbye.
    EXPECT_EQ(Send(1280), 0);
    host.Stop();
    // Seven are the five from before, the readyForJob sent at once by the new start without an
    // idle step, and the goodbye sent by the host's stop.
    EXPECT_EQ(server.Query("print([json.loads(r['body'])['status'] for r in requests][-2:], len(requests))"),
              "['readyForJob', 'shuttingDown'] 7\n");
}

TEST_F(QueueLinkHost, TheHeartbeatLogsWhatItSentAndASilentServerEndsAtTheTimeOut)
{
    if (!StartServer())
        GTEST_SKIP() << "no python3 or server";
    BeaconSettings s;
    s.instanceHost = "127.0.0.1";
    s.queuePort = std::to_string(server.Port());
    s.heartbeatPath = "silent";
    Start(BeaconXML(s));
    // The start succeeds although its first post times out. The log below shows the timer being
    // started after the failure, so a dead server does not keep the heartbeat from running.
    EXPECT_EQ(Send(1280), 0);
    const std::vector<std::string> log = LogEntries();
    // An ASSERT, because the entries are read by index below.
    ASSERT_EQ(log.size(), 5u);
    EXPECT_EQ(log[0], "creating heartbeat message");
    // rfind with position 0 only tries the very start, so this is a test for a prefix.
    EXPECT_EQ(log[1].rfind("{\"engineName\":\"Ostrevan\",", 0), 0u) << log[1];
    EXPECT_EQ(log[2], "sending message to heartbeat url");
    // This is libcurl's own text for its error 28, logged as it is.
    EXPECT_EQ(log[3], "Timeout was reached");
    EXPECT_EQ(log[4], "starting the heartbeat callback timer");
}

// A TLS attempt at the plain test server: libcurl's handshake error or its
// time-out, as the hello's bytes decide.
constexpr int32 kTransferError = -99999;

TEST_F(QueueLinkHost, StatusPostsGoToTheGivenURLOrTheQueueAndHandTheReplyBack)
{
    if (!StartServer())
        GTEST_SKIP() << "no python3 or server";
    BeaconSettings s;
    s.instanceHost = "127.0.0.1";
    s.queuePort = std::to_string(server.Port());
    Start(BeaconXML(s));
    // An empty URL falls back to the queue's host, port and enqueueJobPath, giving /API/Job, and a
    // URL without a scheme is posted over plain HTTP. For a server error the status is -6080, but
    // the server's body is still handed back as the reply.
    struct Case {
        std::string url;
        int32 status;
        std::string reply;
        std::string path;   // where the server saw it; empty: nothing posted
    } const cases[] = {
        {server.Base() + "/jobs/7/status", 0, "{\"received\": \"/jobs/7/status\"}", "/jobs/7/status"},
        {"", 0, "{\"received\": \"/API/Job\"}", "/API/Job"},
        {"127.0.0.1:" + std::to_string(server.Port()) + "/plain", 0, "{\"received\": \"/plain\"}", "/plain"},
        {server.Base() + "/fail", -6080, "the server broke", "/fail"},
        // A TLS hello to the plain server: the handshake fails (35), or the
        // server waits for a line end the hello may never hold (28).
        {"https://127.0.0.1:" + std::to_string(server.Port()) + "/tls", kTransferError, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        // The server keeps counting across the cases, so each one is measured from its own
        // starting value.
        const int before = server.Count();
        const PMString json = PMString::FromUTF8("{\"statusCode\":\"2\",\"name\":\"a \\\"quoted\\\" \\u00e9\"}");
        const PMString url = PMString::FromUTF8(c.url);
        // Starts with a text of its own, so a request that left the reply untouched would be
        // noticed.
        PMString reply("old");
        const int32 status = Send(1282, {&json, &reply, &url});
        if (c.status == kTransferError) {
            EXPECT_TRUE(status == 35 || status == 28) << status;
            EXPECT_TRUE(reply.GetUTF8String() == "SSL connect error" || reply.GetUTF8String() == "Timeout was reached")
                << reply.GetUTF8String();
        } else {
            EXPECT_EQ(status, c.status);
            EXPECT_EQ(reply.GetUTF8String(), c.reply);
        }
        // A failed TLS handshake never becomes an HTTP request, so the server records nothing for
        // it.
        EXPECT_EQ(server.Count(), before + (c.path.empty() ? 0 : 1));
        if (!c.path.empty()) {
            EXPECT_EQ(server.Query("r=requests[-1]; print(r['path'], json.loads(r['body'])['name'])"),
                      c.path + " a \"quoted\" \u00e9\n");
        }
    }
    // Without a JSON text nothing is posted.
    PMString reply;
    // The arguments are the JSON text, the reply and the URL, in this order.
    EXPECT_EQ(Send(1282, {nullptr, &reply, nullptr}), -1);
}

// One host serves all the cases, and only the connection file changes between the requests, so the
// file has to be read again for each post.
TEST_F(QueueLinkHost, TheConnectionFileRedirectsThePost)
{
    if (!StartServer())
        GTEST_SKIP() << "no python3 or server";
    Start("");
    const std::string port = std::to_string(server.Port());
    struct Case {
        const char* name;
        std::string file;
        int32 status;
        std::string path;
    } const cases[] = {
        {"url without scheme", "# a comment\nURL 127.0.0.1:" + port + "/from-file\n", 0, "/from-file"},
        {"a key twice takes the last", "url 127.0.0.1:" + port + "/first\nurl 127.0.0.1:" + port + "/second\n", 0,
         "/second"},
        {"port", "url 127.0.0.1:1/ported\nport " + port + "\n", 0, "/ported"},
        {"secure without scheme", "url 127.0.0.1:" + port + "/s\nsecure yes\n", kTransferError, ""},
        {"a scheme is kept", "url http://127.0.0.1:" + port + "/kept\nsecure on\n", 0, "/kept"},
        {"only comments", "# url 127.0.0.1:1/x\n#secure true\n", 0, "/given"},
        {"verbose", "url 127.0.0.1:" + port + "/loud\nverbose TRUE\nsecure no\n", 0, "/loud"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteText(ConnectFile(), c.file);
        const int before = server.Count();
        const PMString json("{}");
        // The caller's URL is the same each time, so a path other than /given proves that the
        // file's URL won.
        const PMString url = PMString::FromUTF8(server.Base() + "/given");
        PMString reply;
        const int32 status = Send(1282, {&json, &reply, &url});
        if (c.status == kTransferError) {
            EXPECT_TRUE(status == 35 || status == 28) << status << " " << reply.GetUTF8String();
        } else {
            EXPECT_EQ(status, c.status) << reply.GetUTF8String();
        }
        EXPECT_EQ(server.Count(), before + (c.path.empty() ? 0 : 1));
        if (!c.path.empty()) {
            EXPECT_EQ(server.Query("print(requests[-1]['path'])"), c.path + "\n");
        }
    }
    const std::string verbose = ReadText(Tarnell() / "Logs" / "zpxRelayConnectLog.txt");
    // libcurl's verbose output marks the headers it sends with ">". The path /loud belongs to the
    // case that turned verbose on.
    EXPECT_NE(verbose.find("> POST /loud HTTP/1.1"), std::string::npos) << verbose;
}

// The document-watch observer joins the document list with the first new or
// opened document and leaves it when the last one closes.
TEST_F(QueueLinkHost, TheDocumentWatchObserverFollowsTheDocumentList)
{
    Start("");
    // Asks the document list anew at each call, so the same check can be made after every step.
    const auto attached = [] { return test_support::DocumentListObserverAttached(0x1A7305, 0x1A7305); };
    EXPECT_FALSE(attached());
    UIDRef first, second;
    ASSERT_EQ(host::NewDocument(&first), kSuccess);
    EXPECT_TRUE(attached());
    // Saved so that there is a file to open again at the end; a new document has none.
    ASSERT_EQ(host::SaveDocumentAs(first, IDFile((root / "first.json").string())), kSuccess);
    ASSERT_EQ(host::NewDocument(&second), kSuccess);
    // The first document closes while the second is open: the observer must outlast a close that
    // is not the last.
    ASSERT_EQ(host::CloseDocument(first), kSuccess);
    EXPECT_TRUE(attached()) << "a document is still open";
    ASSERT_EQ(host::CloseDocument(second), kSuccess);
    EXPECT_FALSE(attached());
    // Opening has to attach the observer just as a new document does, here after it has already
    // been detached once.
    ASSERT_EQ(host::OpenDocument(IDFile((root / "first.json").string()), &first), kSuccess);
    EXPECT_TRUE(attached());
    ASSERT_EQ(host::CloseDocument(first), kSuccess);
}

// ---- The hot folder ----------------------------------------------------------------

class HotFolderHost : public QueueLinkHost {
protected:
    // Must agree with the settings made in StartWatching: baseFolderPath "queue/" followed by
    // hotFolder "hot".
    fs::path Jobs() const { return root / "queue" / "hot"; }

    // Gives a running watcher with a tick of one second and three mappings: json runs a script
    // that succeeds, bad one that throws, and gone names a script that is never written. After it
    // returns, each 1000 ms of idle time is one tick.
    void StartWatching(bool deleteFiles = false)
    {
        const fs::path scripts = root / "scripts";
        // The script gives back what it was handed. It reads the paths by parsing gJobJSON, so a
        // path that was badly escaped there would make the script fail.
        WriteText(scripts / "job.jsx",
                  "var j = JSON.parse(app.scriptArgs.get('gJobJSON'));\n"
                  "[app.scriptArgs.get('gJobSource'), j.jobFilePath, j.baseFolderPath];\n");
        WriteText(scripts / "broken.jsx", "throw new Error('broken job');\n");
        fs::create_directories(Jobs());
        BeaconSettings s;
        // The closing slash is part of the setting and comes back in the job's JSON, so the
        // expected results carry it too.
        s.baseFolderPath = (root / "queue").string() + "/";
        s.hotFolder = "hot";
        s.watcherAutoStart = "TRUE";
        s.watcherTickInterval = 1;
        s.deleteFiles = deleteFiles ? "TRUE" : "FALSE";
        s.mappings = "<map ext=\"json\" script=\"" + (scripts / "job.jsx").string() + "\" />" +
                     "<map ext=\"bad\" script=\"" + (scripts / "broken.jsx").string() + "\" />" +
                     "<map ext=\"gone\" script=\"" + (scripts / "missing.jsx").string() + "\" />";
        // The scripting plug-in is loaded as well, since the watcher runs its jobs through that
        // plug-in.
        Start(BeaconXML(s), {"queuelink.so", "scriptlink.so"});
        host.RunIdleFor(0);   // the first idle step starts the watcher
    }

    // The age in seconds sets the modification time back, which decides the order of the jobs. It
    // does not make a file count as settled: that is measured on the host's clock from when a scan
    // first saw it, so even an old file waits for the third tick.
    void Drop(const std::string& name, time_t age = 0)
    {
        // The content names the file, so a test can tell this job from an older file of the same
        // name.
        WriteText(Jobs() / name, "{\"job\":\"" + name + "\"}");
        if (age) {
            const time_t when = time(nullptr) - age;
            utimbuf times{when, when};
            utime((Jobs() / name).c_str(), &times);
        }
    }

    std::vector<std::string> Entries(const std::string& prefix) const
    {
        std::vector<std::string> found;
        // Only entries that begin with the prefix count. What follows it is kept, in the order of
        // the log.
        for (const std::string& e : LogEntries())
            if (e.rfind(prefix, 0) == 0)
                found.push_back(e.substr(prefix.size()));
        return found;
    }
};

TEST_F(HotFolderHost, JobsRunOldestFirstOnePerTickWithTheirScriptArguments)
{
    StartWatching();
    Drop("now.json");
    // The name holds quotes and a backslash, both of which need escaping in the job's JSON.
    Drop("ten \"quoted\\\".json", 10);
    Drop("five.json", 5);
    // The extension is matched with its case, so this file stays where it is, although it is older
    // than the json jobs.
    Drop("JOB.JSON", 20);
    Drop("notes.txt", 30);
    WriteText(Jobs() / "completed" / "five.json", "an older run");

    host.RunIdleFor(2000);   // seen at the first tick, settled at the third
    EXPECT_TRUE(Entries("Processing file ").empty());
    host.RunIdleFor(1000);
    // At the third tick all the jobs have settled, but only the oldest is run.
    EXPECT_EQ(Entries("Processing file "), std::vector<std::string>{"ten \"quoted\\\".json"});
    // Two more ticks take two more jobs, five.json before now.json.
    host.RunIdleFor(2000);
    EXPECT_EQ(Entries("Processing file "),
              (std::vector<std::string>{"ten \"quoted\\\".json", "five.json", "now.json"}));
    const std::string in = (Jobs() / "in_process").string() + "/";
    const std::string base = (root / "queue").string() + "/";
    // The elements of the script's array are joined by carriage returns. The job's path lies in
    // in_process, because the claim comes before the run.
    EXPECT_EQ(Entries("Script Result: "),
              (std::vector<std::string>{"hotFolder\r" + in + "ten \"quoted\\\".json\r" + base,
                                        "hotFolder\r" + in + "five.json\r" + base, "hotFolder\r" + in + "now.json\r" + base}));
    // The second job filed. The log names the place in the hot folder where the job was dropped,
    // not where it was filed.
    EXPECT_EQ(Entries("Processed file: ")[1], (Jobs() / "five.json").string());
    // The older run's file has been replaced by the new one.
    EXPECT_EQ(ReadText(Jobs() / "completed" / "five.json"), "{\"job\":\"five.json\"}");
    for (const char* name : {"now.json", "ten \"quoted\\\".json"})
        EXPECT_TRUE(fs::exists(Jobs() / "completed" / name)) << name;
    EXPECT_TRUE(fs::exists(Jobs() / "JOB.JSON"));
    EXPECT_TRUE(fs::exists(Jobs() / "notes.txt"));
    EXPECT_TRUE(fs::is_empty(Jobs() / "in_process"));
    EXPECT_EQ(Entries("Watching folder: "), std::vector<std::string>{Jobs().string()});

    EXPECT_EQ(Send(1285), 0);
    Drop("later.json");
    // Five ticks would be enough to settle and run the job, so its staying shows that request 1285
    // stopped the watcher.
    host.RunIdleFor(5000);
    EXPECT_TRUE(fs::exists(Jobs() / "later.json"));
    // Unlike the heartbeat, the watcher answers 0 to a second start as well.
    EXPECT_EQ(Send(1284, {nullptr}), 0);
    EXPECT_EQ(Send(1284, {nullptr}), 0);   // one timer still
    host.RunIdleFor(3000);
    EXPECT_TRUE(fs::exists(Jobs() / "completed" / "later.json"));
}

TEST_F(HotFolderHost, FailedJobsGoToTheFailedFolderAndDeleteFilesDeletesTheRest)
{
    StartWatching(true);
    Drop("a.bad", 30);
    Drop("b.gone", 20);
    Drop("c.json", 10);
    WriteText(Jobs() / "in_process" / "someone-elses.json", "running elsewhere");
    // Its host lives: it holds the job's lock (here the test does).
    const int held = open((Jobs() / "in_process" / "someone-elses.json").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    // An flock belongs to the open file, not to the process. The watcher opens the file for itself
    // and so meets this lock as if another host held it, though both are in one process.
    ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
    // The files settle by the third tick and then go one per tick: a.bad at 3000, b.gone at 4000
    // and c.json at 5000.
    host.RunIdleFor(5000);
    EXPECT_TRUE(fs::exists(Jobs() / "failed" / "a.bad"));
    EXPECT_TRUE(fs::exists(Jobs() / "failed" / "b.gone"));
    // This and the next two lines look in each place where c.json could be: with deleteFiles a job
    // that ran is removed, not filed.
    EXPECT_FALSE(fs::exists(Jobs() / "c.json"));
    EXPECT_FALSE(fs::exists(Jobs() / "completed" / "c.json"));
    EXPECT_FALSE(fs::exists(Jobs() / "failed" / "c.json"));
    EXPECT_TRUE(fs::exists(Jobs() / "in_process" / "someone-elses.json"));
    EXPECT_EQ(Entries("Job failed (status 29446): ").size(), 1u);
    // A run that gave no result is logged with this word and not with an empty text.
    EXPECT_EQ(Entries("Script Result: ")[0], "<Empty>");

    // A claim never replaces what is in in_process: the job waits.
    Drop("someone-elses.json");
    host.RunIdleFor(3000);
    EXPECT_TRUE(fs::exists(Jobs() / "someone-elses.json"));
    EXPECT_EQ(ReadText(Jobs() / "in_process" / "someone-elses.json"), "running elsewhere");
    EXPECT_EQ(Entries("Error: unable to move file ").back(),
              "\"someone-elses.json\" to folder \"" + (Jobs() / "in_process").string() + "\"");
    // Held up to here on purpose: once the lock is gone, the next tick would take the file for a
    // job left by a dead host and run it.
    close(held);
}

TEST_F(HotFolderHost, AFileStillBeingWrittenWaitsUntilItHasSettled)
{
    StartWatching();
    WriteText(Jobs() / "big.json", "{\"part\":0");
    host.RunIdleFor(1000);
    // Each part changes the size once per tick, so the settling time starts again before it is
    // over. The stream is a temporary and closes at the end of its statement, so the bytes are in
    // the file before the host runs on.
    for (int part = 1; part <= 3; ++part) {
        std::ofstream(Jobs() / "big.json", std::ios::app) << ",\"part" << part << "\":" << part;
        host.RunIdleFor(1000);
    }
    std::ofstream(Jobs() / "big.json", std::ios::app) << "}";
    // This tick is the first to see the final size, so the file has not settled yet.
    host.RunIdleFor(1000);
    EXPECT_TRUE(Entries("Processing file ").empty());
    EXPECT_TRUE(fs::exists(Jobs() / "big.json"));
    // The final size was first seen at 5000 ms, so the job is taken at 7000.
    host.RunIdleFor(2000);   // unchanged for two seconds: taken
    EXPECT_EQ(Entries("Processing file "), std::vector<std::string>{"big.json"});
    EXPECT_EQ(ReadText(Jobs() / "completed" / "big.json"), "{\"part\":0,\"part1\":1,\"part2\":2,\"part3\":3}");
}

TEST_F(HotFolderHost, JobsLeftInProcessByAGoneHostRunOnce)
{
    const fs::path inProcess = Jobs() / "in_process";
    // Both files are there before the host starts, and only the lock taken below tells them apart.
    WriteText(inProcess / "left.json", "{}");
    WriteText(inProcess / "held.json", "{}");
    // A live host's job: its lock is held (here by the test).
    const int held = open((inProcess / "held.json").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
    Drop("new.json", 10);
    StartWatching();
    host.RunIdleFor(4000);
    EXPECT_EQ(Entries("Taking back file "), std::vector<std::string>{"left.json left in \"" + inProcess.string() + "\""});
    // The job left behind runs first, although new.json is a waiting job too: it needs no
    // settling, while new.json has to be seen for two seconds.
    EXPECT_EQ(Entries("Processing file "), (std::vector<std::string>{"left.json", "new.json"}));
    EXPECT_TRUE(fs::exists(Jobs() / "completed" / "left.json"));
    EXPECT_TRUE(fs::exists(Jobs() / "completed" / "new.json"));
    EXPECT_TRUE(fs::exists(inProcess / "held.json"));

    // Its host gone, the job is taken back by this serving host at its next
    // tick, and only once, new starts of the watcher or not.
    close(held);
    host.RunIdleFor(1000);
    EXPECT_EQ(Entries("Taking back file ").back(), "held.json left in \"" + inProcess.string() + "\"");
    EXPECT_EQ(Entries("Processing file "), (std::vector<std::string>{"left.json", "new.json", "held.json"}));
    EXPECT_TRUE(fs::exists(Jobs() / "completed" / "held.json"));
    // Each start looks into in_process again, so a job already filed must not turn up a second
    // time.
    EXPECT_EQ(Send(1284, {nullptr}), 0);
    EXPECT_EQ(Send(1284, {nullptr}), 0);
    host.RunIdleFor(3000);
    EXPECT_EQ(Entries("Processing file ").size(), 3u);
    EXPECT_EQ(Entries("Taking back file ").size(), 2u);
    EXPECT_TRUE(fs::is_empty(inProcess));
}

// A job file that cannot be opened for writing (here immutable, which binds
// root too) is passed over with one log line, however many ticks see it; the
// jobs behind it run, and it runs once it can be written.
TEST_F(HotFolderHost, AJobThatCannotBeWrittenIsSkippedAndTheOthersRun)
{
    StartWatching();
    // The oldest of the three, so it comes first in each scan and would block the others if it
    // were not passed over.
    Drop("locked.json", 30);
    Drop("a.json", 20);
    Drop("b.json", 10);
    const std::string locked = (Jobs() / "locked.json").string();
    std::string out;
    // chattr needs the right privileges and a file system that knows the flag, so the test is
    // skipped where it fails.
    if (!test_support::HaveTool("chattr") || test_support::RunTool({"chattr", "+i", locked}, &out, true) != 0)
        GTEST_SKIP() << "no immutable files here: " << out;
    // Clears the flag on each way out of the test, also after a failed ASSERT. An immutable file
    // could not be deleted with the test's folder.
    struct Unlock {
        std::string path;
        ~Unlock()
        {
            std::string ignored;
            test_support::RunTool({"chattr", "-i", path}, &ignored, true);
        }
    } unlock{locked};
    // a.json runs at the third tick and b.json at the fourth. The remaining two ticks meet the
    // locked file again, and still there is only one log line.
    host.RunIdleFor(6000);
    EXPECT_EQ(Entries("Processing file "), (std::vector<std::string>{"a.json", "b.json"}));
    EXPECT_EQ(Entries("Skipping file "), std::vector<std::string>{"locked.json: it cannot be opened for writing"});
    EXPECT_TRUE(fs::exists(Jobs() / "completed" / "b.json"));
    EXPECT_TRUE(fs::exists(locked));

    ASSERT_EQ(test_support::RunTool({"chattr", "-i", locked}, &out, true), 0) << out;
    // One tick is enough: the file's size and modification time have not changed in all this
    // while, so it has long settled.
    host.RunIdleFor(1000);
    EXPECT_EQ(Entries("Processing file ").back(), "locked.json");
    EXPECT_TRUE(fs::exists(Jobs() / "completed" / "locked.json"));
    EXPECT_EQ(Entries("Skipping file ").size(), 1u);
}

// The hot folder deleted and made again while the host serves it: its
// folders are made anew and its jobs run and are filed as before.
TEST_F(HotFolderHost, AHotFolderMadeAgainGetsItsFoldersBack)
{
    StartWatching();
    fs::remove_all(Jobs());
    // Two ticks run with no hot folder at all; the last check of this test shows that they log no
    // error.
    host.RunIdleFor(2000);
    // Only the hot folder itself is made here. The folders inside it have to come from the
    // watcher, or no job could be claimed or filed.
    fs::create_directories(Jobs());
    Drop("a.json", 20);
    Drop("b.bad", 10);
    host.RunIdleFor(5000);
    EXPECT_EQ(Entries("Processing file "), (std::vector<std::string>{"a.json", "b.bad"}));
    EXPECT_TRUE(fs::exists(Jobs() / "completed" / "a.json"));
    EXPECT_TRUE(fs::exists(Jobs() / "failed" / "b.bad"));
    EXPECT_TRUE(fs::is_empty(Jobs() / "in_process"));
    EXPECT_TRUE(Entries("Error: ").empty());
}

TEST_F(HotFolderHost, FileNamesCannotForgeLogEntries)
{
    StartWatching();
    // Imitates the header of a log entry with the blank lines around it. Written raw, it would
    // read as an entry of its own saying that "forged" was processed.
    const std::string forged = "\n\n************************* Mon Jan  1 00:00:00 2024\n\nProcessed file: forged";
    Drop("a" + forged + ".json", 10);
    host.RunIdleFor(3000);
    // Each newline has become two characters, a backslash and an n.
    const std::string escaped = "a\\n\\n************************* Mon Jan  1 00:00:00 2024\\n\\nProcessed file: forged.json";
    EXPECT_EQ(Entries("Processing file "), std::vector<std::string>{escaped});
    EXPECT_EQ(Entries("Processed file: "), std::vector<std::string>{(Jobs() / escaped).string()});
    EXPECT_EQ(Entries("Script Result: ").size(), 1u);
    // The script's result contains the job's path, so the name reaches the log by this way as
    // well.
    EXPECT_EQ(Entries("Script Result: ")[0].find('\n'), std::string::npos);
    // Only the log is escaped; the file keeps its real name, newlines included.
    EXPECT_TRUE(fs::exists(Jobs() / "completed" / ("a" + forged + ".json")));
}

TEST_F(HotFolderHost, OnlyPlainFilesAreJobs)
{
    const fs::path outside = root / "outside";
    // A plain file with a mapped extension, so nothing but the link itself can keep it from being
    // a job.
    WriteText(outside / "secret.json", "not a job");
    StartWatching();
    fs::create_symlink(outside / "secret.json", Jobs() / "link.json");
    ASSERT_EQ(mkfifo((Jobs() / "pipe.json").c_str(), 0600), 0);   // opening it to write would wait for ever
    Drop("a.json");
    // a.json runs at the third tick, which shows that the link and the pipe do not hold up the
    // others.
    host.RunIdleFor(4000);
    EXPECT_EQ(Entries("Processing file "), std::vector<std::string>{"a.json"});
    // is_symlink looks at the link and not at its target, so this proves that the link was not
    // moved.
    EXPECT_TRUE(fs::is_symlink(Jobs() / "link.json"));
    EXPECT_TRUE(fs::exists(Jobs() / "pipe.json"));
    EXPECT_EQ(ReadText(outside / "secret.json"), "not a job");
}

TEST_F(HotFolderHost, LinkedFoldersNeverTakeJobsOutOfTheHotFolder)
{
    const fs::path outside = root / "outside";
    fs::create_directories(outside);
    StartWatching();
    // A link put in the place of completed after the start is not followed.
    fs::remove(Jobs() / "completed");
    fs::create_directory_symlink(outside, Jobs() / "completed");
    Drop("a.json", 10);
    // The script runs at the third tick, and only the filing is refused. The fourth tick must not
    // run the job again, hence the single entry below.
    host.RunIdleFor(4000);
    EXPECT_EQ(Entries("Processing file "), std::vector<std::string>{"a.json"});
    EXPECT_EQ(Entries("Error: unable to move file "),
              std::vector<std::string>{"\"a.json\" to folder \"" + (Jobs() / "completed").string() + "\""});
    // The job stays claimed in in_process; it is neither put back nor taken through the link.
    EXPECT_TRUE(fs::exists(Jobs() / "in_process" / "a.json"));
    EXPECT_FALSE(fs::exists(outside / "a.json"));

    // A start with the link in place does not watch the folder at all.
    EXPECT_EQ(Send(1285), 0);
    // The request answers 0 even though the folder is refused, so the refusal shows only in the
    // log.
    EXPECT_EQ(Send(1284, {nullptr}), 0);
    Drop("b.json", 10);
    // Enough ticks for b.json to settle and run if the folder were watched.
    host.RunIdleFor(4000);
    // An ASSERT, because back() on an empty vector is undefined.
    ASSERT_FALSE(Entries("Error: ").empty());
    EXPECT_EQ(Entries("Error: ").back(),
              "\"" + (Jobs() / "completed").string() + "\" is not a folder of its own; the hot folder is not watched");
    EXPECT_TRUE(fs::exists(Jobs() / "b.json"));
    // The one run is that of a.json; the new start has not run it again either.
    EXPECT_EQ(Entries("Processing file ").size(), 1u);
}

}  // namespace
