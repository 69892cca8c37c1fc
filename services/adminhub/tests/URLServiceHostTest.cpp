// The URL service in the real host against a local recording HTTP server:
// fetching text (1319) with HTTP errors, time-outs and redirections, and
// downloading into a file (1322) only when newer.
#include <sys/stat.h>
#include <utime.h>

#include <cerrno>
#include <cstring>
#include <fstream>

#include "common/ModuleBus.h"
#include "services/queuelink/tests/RecordServer.h"
#include "tests/support/HostFixture.h"

namespace {

namespace fs = std::filesystem;
using services_test::RecordServer;
using test_support::PlugInFunction;

// Exercises the URL service through real module requests. The fixture starts a recording server
// and a host with the plug-in loaded; Fetch and Download pack the arguments, send the request and
// return what the service left in them. The tests compare those results, the files on disk and the
// server's log of requests. Path conversion and the transfer limits are reached by looking up
// functions in the loaded plug-in.
std::string ReadFile(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteFile(const fs::path& p, const std::string& text)
{
    // The temporary stream closes at the end of this statement, so the bytes are on file before a
    // caller sets the file's time or requests it.
    std::ofstream(p, std::ios::binary) << text;
}

class URLServiceHost : public test_support::HostFixture {
protected:
    URLServiceHost() : HostFixture("adminhub") {}

    void SetUp() override
    {
        HostFixture::SetUp();
        // GTEST_SKIP returns from SetUp, so without python3 neither server nor host starts and the
        // test body does not run.
        if (!test_support::HaveTool("python3"))
            GTEST_SKIP() << "no python3";
        ASSERT_TRUE(server.Start(root / "server"));
        ASSERT_TRUE(StartHost({"adminhub.so"}));
    }

    struct Fetched {
        int32 status;
        int16 code;
        std::string text;
    };
    // The default text makes the outcome visible: "kept:" survives in front of a body that was
    // appended and is gone when an error message replaced it.
    Fetched Fetch(const std::string& url, std::string text = "kept:")
    {
        // Zero at the start matters: the service stores an int16 at this address, which fills just
        // two of the four bytes.
        int32 code = 0;   // the senders hand an int32 over
        ModuleRequest r(1319);
        r.SetArg(0, &url);
        r.SetArg(1, &text);
        r.SetArg(2, &code);
        EXPECT_EQ(r.Send(kVdpcoreRoutingCodes, kURLServiceModuleCode), 0);
        return {r.Status(), int16(code), text};
    }

    struct Downloaded {
        int32 status;
        int16 code;
        uint64_t time;
        std::string error;
        int32 http;
    };
    // time is a copy whose address goes into the request, so the result carries the value the
    // service wrote back, or the one passed in if it wrote none.
    Downloaded Download(const std::string& url, const std::string& path, uint64_t time)
    {
        int32 code = 0;
        int32 http = 0;
        std::string error;
        ModuleRequest r(1322);
        r.SetArg(0, &url);
        r.SetArg(1, &path);
        r.SetArg(2, &time);
        r.SetArg(3, &code);
        r.SetArg(4, &error);
        r.SetArg(5, &http);
        EXPECT_EQ(r.Send(kVdpcoreRoutingCodes, kURLServiceModuleCode), 0);
        return {r.Status(), int16(code), time, error, http};
    }

    RecordServer server;
};

TEST_F(URLServiceHost, AFetchGivesTheBodyAndAnErrorPageIsAFailure)
{
    WriteFile(server.Root() / "hello.txt", "hello, world");
    using SetLimits = void (*)(int32, int32);
    auto limits = PlugInFunction<SetLimits>(host, "adminhub.so", "AdminhubSetTransferLimits");
    ASSERT_TRUE(limits);
    // Lets "/silent" end with libcurl's code 28 after 1.5 seconds instead of the default two
    // minutes.
    limits(1500, 1500);

    struct Case {
        const char* path;
        int32 status;
        int16 code;
        const char* text;   // what the text holds afterwards (a prefix for failures)
    } const cases[] = {
        {"/hello.txt", 0, 0, "kept:hello, world"},
        {"/redirect", 0, 0, "kept:hello, world"},
        {"/missing", -6080, 404, "The server answered HTTP 404.\nno such page"},
        {"/fail", -6080, 500, "The server answered HTTP 500.\nthe server broke"},
        {"/silent", -6080, 28, "Timeout was reached"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const Fetched f = Fetch(server.Base() + c.path);
        EXPECT_EQ(f.status, c.status);
        EXPECT_EQ(f.code, c.code);
        EXPECT_EQ(f.text, c.text);
    }
    // Only http and https.
    const Fetched file = Fetch("file:///etc/hostname");
    // libcurl refuses the scheme itself, before any file is opened.
    EXPECT_EQ(file.status, -6080);
    EXPECT_EQ(file.code, 1);   // CURLE_UNSUPPORTED_PROTOCOL
    EXPECT_EQ(server.Query("print([v for k,v in requests[0]['headers'] if k=='User-Agent'][0][:11])"),
              "Mozilla/5.0\n");
}

TEST_F(URLServiceHost, ADownloadReplacesTheTargetOnlyWhenTheResourceIsNewer)
{
    const fs::path served = server.Root() / "asset.bin";
    // The explicit length keeps the zero byte inside: 4 characters, the zero and 5 more make 10.
    // Without it the string would end after "new ".
    WriteFile(served, std::string("new \0bytes", 10));
    // This is 22:13:20 GMT on 14 November 2023, so the request made with 60 seconds more must
    // carry 22:14:20.
    const time_t remote = 1700000000;
    utimbuf times{remote, remote};
    ASSERT_EQ(utime(served.c_str(), &times), 0);
    const fs::path target = root / "asset.bin";
    const std::string url = server.Base() + "/asset.bin";

    // Unconditional: written, with the remote time and the HTTP status.
    Downloaded d = Download(url, target.string(), 0);
    EXPECT_EQ(d.status, 0);
    EXPECT_EQ(d.code, 0);
    EXPECT_EQ(d.http, 200);
    EXPECT_EQ(d.time, uint64_t(remote));
    EXPECT_EQ(ReadFile(target), std::string("new \0bytes", 10));

    // Not modified since a later time: 304, the target byte for byte as it was.
    WriteFile(target, "local copy");
    d = Download(url, target.string(), uint64_t(remote + 60));
    EXPECT_EQ(d.status, 0);
    EXPECT_EQ(d.http, 304);
    EXPECT_EQ(ReadFile(target), "local copy");
    EXPECT_EQ(server.Query("print([v for k,v in requests[-1]['headers'] if k=='If-Modified-Since'])"),
              "['Tue, 14 Nov 2023 22:14:20 GMT']\n");
    // Modified since an earlier time: replaced.
    d = Download(url, target.string(), uint64_t(remote - 60));
    EXPECT_EQ(d.http, 200);
    EXPECT_EQ(ReadFile(target), std::string("new \0bytes", 10));

    // All bits set: a header request, no file, the remote time back.
    const fs::path none = root / "none.bin";
    d = Download(url, none.string(), ~uint64_t(0));
    EXPECT_EQ(d.status, 0);
    EXPECT_EQ(d.time, uint64_t(remote));
    EXPECT_FALSE(fs::exists(none));
    EXPECT_EQ(server.Query("print(requests[-1]['method'])"), "HEAD\n");

    // An error page never lands in the target; nothing is left beside it.
    d = Download(server.Base() + "/missing", target.string(), 0);
    // Unlike a fetch, a download does not turn an HTTP error into a failed status; the 404 is seen
    // in http alone.
    EXPECT_EQ(d.status, 0);
    EXPECT_EQ(d.http, 404);
    EXPECT_EQ(ReadFile(target), std::string("new \0bytes", 10));
    size_t files = 0;
    // Temporary names start with the target's name, as in "asset.bin.download-", so this prefix
    // test counts leftovers along with the target itself.
    for (const auto& e : fs::directory_iterator(root))
        files += e.path().filename().string().rfind("asset.bin", 0) == 0;
    EXPECT_EQ(files, 1u);

    // A folder that is not there: the system's error.
    d = Download(url, (root / "no-folder" / "x.bin").string(), 0);
    // Creating the temporary file fails before any transfer; the system's number travels in code
    // while the status stays the general one.
    EXPECT_EQ(d.status, -6080);
    EXPECT_EQ(d.code, ENOENT);
    EXPECT_EQ(d.error, std::strerror(ENOENT));
}

TEST_F(URLServiceHost, MacPathsBecomePosixPathsAndOtherCodesAnswerMinusOne)
{
    using Convert = int32 (*)(char*, const char*);
    // The function has C++ linkage, so it is found by its mangled name. Renaming it or changing
    // its parameter types changes that name, and the lookup here must follow.
    auto convert = PlugInFunction<Convert>(host, "adminhub.so", "_Z18MacPathToPosixPathPcPKc");
    ASSERT_TRUE(convert);
    struct Case {
        const char* in;
        int32 result;
        const char* out;
    } const cases[] = {
        {"/already/posix:name", 0, "/already/posix:name"},
        {"Disk:folder:a/b.txt", 0, "/Volumes/Disk/folder/a:b.txt"},
        {"Disk:", 0, "/Volumes/Disk/"},
        {"", -1, ""},
    };
    for (const Case& c : cases) {
        // Zeroed because a refused path leaves the buffer untouched, which the "" case relies on;
        // 1024 is the room the function expects.
        char out[1024] = {0};
        EXPECT_EQ(convert(out, c.in), c.result) << c.in;
        EXPECT_STREQ(out, c.out) << c.in;
    }
    for (int32 code : {1320, 1280, 401}) {
        ModuleRequest r(code);
        r.Send(kVdpcoreRoutingCodes, kURLServiceModuleCode);
        EXPECT_EQ(r.Status(), -1) << code;
    }
    ModuleRequest noParams(1319);
    noParams.WithoutParams();
    noParams.Send(kVdpcoreRoutingCodes, kURLServiceModuleCode);
    EXPECT_EQ(noParams.Status(), -6080);
    // None of the requests above may have reached the network.
    EXPECT_EQ(server.Count(), 0);
}

}  // namespace
