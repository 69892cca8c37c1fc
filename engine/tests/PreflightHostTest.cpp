// Assets and preflight outputs inside the main plug-in loaded in the host:
// web addresses fetched by the URL service (busstubs' libcurl transfers
// against python3's http.server on 127.0.0.1), and a preflight's report, asset
// copy and results read back by python3's csv and json and by xmllint.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "common/ModuleBus.h"
#include "engine/datasources/RecordDefinitionModel.h"
#include "engine/reports/AssetRegistry.h"
#include "engine/reports/PreflightResults.h"
#include "engine/requests/SessionRequests.h"
#include "engine/run/MergeJobState.h"
#include "engine/shell/EngineGlobals.h"
#include "engine/tags/LinkRecords.h"
#include "platform/host/Documents.h"
#include "tests/plugins/BusStubs.h"
#include "tests/support/DataSourceHost.h"
#include "tests/support/PascalStrings.h"
#include "tests/support/ScriptRequests.h"
#include "tests/support/ToolRunner.h"

namespace {

using namespace engine_host_test;
using test_support::RunToolCollecting;

// This is the key for lastCall, which hands back the record busstubs keeps of requests sent to the
// URL service.
constexpr uint32 kURLService = 0x575A4B6C;   // 'WZKl'

using FetchFn = int16 (*)(IDataBase*, const char*, int16, int32, bool, int32, bool*, char*, bool*, int32*,
                          assetStatusRec*, uint32*, int16);
using RegisterTextFn = void (*)(const char*, const char*, int16, int32, const assetStatusRec*, uint32*);
using GetAssetFn = bool (*)(uint32, PMString*, PMString*, int16*, int32*, assetStatusRec*);
using StatusFn = int16 (*)(int16);
using AddUseFn = int16 (*)(const extractionRec*, int16, const char*, int32, int16, int32, bool*, int16);
using ReportFn = int16 (*)(const char*, int32);
using CopyFn = int16 (*)(const char*, int32, int16, uint8);
using WriteResultsFn = void (*)(PMString&, int16, const PMString*);
using ReadResultsFn = int16 (*)(const PMString&, const int32*, const int32*, PMString*);

using test_support::SendAsScripting;

// The port is left at zero, so bind lets the kernel choose a free one and getsockname reads back
// which it was. The socket is closed before returning so that the server started next can bind the
// same port. If either call fails the result is -1.
int FreePort()
{
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = -1;
    if (bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    close(s);
    return port;
}

// A server counts as up once a TCP connect to its loopback port succeeds. The probe connection is
// closed at once and no request is sent on it.
bool Listening(int port)
{
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool up = connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(s);
    return up;
}

// python3's own http.server over a folder, on a free loopback port.
class FolderServer {
public:
    // Returns the server's base address with a trailing slash, so that callers can append a file
    // name directly. The server must already accept connections when this returns, because the
    // fetches that follow do not wait for it.
    std::string Start(const fs::path& folder)
    {
        port = FreePort();
        pid = test_support::StartTool({"python3", "-m", "http.server", std::to_string(port), "--bind", "127.0.0.1",
                                       "--directory", folder.string()});
        // Python needs a moment to bind its port, so the loop polls every 25 ms for up to 200
        // rounds, about 5 seconds, and stops at the first successful connect.
        for (int i = 0; i < 200 && !Listening(port); ++i)
            usleep(25 * 1000);
        // EXPECT is used because gtest's ASSERT macros return without a value, which a function
        // returning a string cannot do. A server that did not start therefore fails the test but
        // still yields an address.
        EXPECT_TRUE(Listening(port)) << "http.server did not start";
        return "http://127.0.0.1:" + std::to_string(port) + "/";
    }
    // The guard matters because pid starts at -1, and kill with -1 would signal every process the
    // user may signal. Waiting after SIGTERM reaps the child, so no zombie is left behind.
    ~FolderServer()
    {
        if (pid > 0) {
            kill(pid, SIGTERM);
            test_support::WaitForTool(pid);
        }
    }
    // Public because the test builds the expected local file names from the port number.
    int port = -1;

private:
    pid_t pid = -1;
};

// Builds a zeroed record whose name is a Pascal string: a length byte, then the characters with no
// terminator. "Logo" becomes 4, L, o, g, o. The name has to fit both the one-byte length and the
// field.
extractionRec Extraction(const char* name, int16 type)
{
    extractionRec e{};
    e.name[0] = uint8(std::strlen(name));
    std::memcpy(e.name + 1, name, e.name[0]);
    e.type = type;
    return e;
}

// Fixture for calling engine functions directly inside the loaded plug-in, with the bus stubs
// recording what reaches the URL service. Both the asset registry and the open documents outlive a
// single call, so they are cleaned up around each test.
class PreflightHost : public DataSourceHost {
protected:
    void SetUp() override
    {
        DataSourceHost::SetUp();
        definition = StartWithDefinition(RowsDefinitions(), "Rows", {"slugtags.so", "busstubs.so"});
        ASSERT_NE(definition, nullptr);
        ASSERT_EQ(SelectDefinition("Rows"), 0);
        reset = reinterpret_cast<BusStubsResetFn>(Symbol("busstubs.so", "BusStubsReset"));
        lastCall = reinterpret_cast<BusStubsLastCallFn>(Symbol("busstubs.so", "BusStubsLastCall"));
        realTransfers = reinterpret_cast<BusStubsSetRealURLTransfersFn>(
            Symbol("busstubs.so", "BusStubsSetRealURLTransfers"));
        ASSERT_TRUE(reset && lastCall && realTransfers);
        // Engine functions are looked up by mangled name, which encodes the parameter types but
        // not the return type. A changed parameter list needs a new string and a new alias here; a
        // changed return type leaves the string valid, so the alias has to be kept in step by
        // hand.
        clear = Engine<void (*)()>("_Z18ClearAssetRegistryv");
        fetch = Engine<FetchFn>("_Z14FetchHTTPAssetP9IDataBasePKcsibiPbPcS3_PiP14assetStatusRecPjs");
        getAsset = Engine<GetAssetFn>("_Z18GetRegisteredAssetjP8PMStringS0_PsPiP14assetStatusRec");
        ASSERT_TRUE(clear && fetch && getAsset);
        // Starting from an empty registry is what lets the tests expect asset indexes to count up
        // from 0.
        clear();
    }
    void TearDown() override
    {
        // gtest runs TearDown even when an ASSERT in SetUp stopped it early, so the pointer may
        // still be null here.
        if (clear)
            clear();
        host::CloseAllDocuments();
        DataSourceHost::TearDown();
    }

    ddfRec* definition = nullptr;
    BusStubsResetFn reset = nullptr;
    BusStubsLastCallFn lastCall = nullptr;
    BusStubsSetRealURLTransfersFn realTransfers = nullptr;
    void (*clear)() = nullptr;
    FetchFn fetch = nullptr;
    GetAssetFn getAsset = nullptr;
};

// Fetches run in three settings: a saved document with an emptied asset folder, the same document
// with a local copy already present, and a document that was never saved. Each checks the outputs
// of the call, what the URL service was asked for and what lies on disk.
TEST_F(PreflightHost, WebAddressesAreFetchedIntoHttpAssetsBesideTheDocument)
{
    if (!test_support::HaveTool("python3"))
        GTEST_SKIP() << "python3 is needed";
    const fs::path served = root / "served";
    WriteFile(served / "pic a.tif", "picture with a space");
    WriteFile(served / "pic.tif", "picture");
    FolderServer server;
    const std::string base = server.Start(served);
    // Written after the server has started, because its content is a full address that contains
    // the port chosen at start. The GET: case reads this address and then fetches the picture it
    // names.
    WriteFile(served / "where.txt", base + "pic.tif");
    const std::string authority = "http---127.0.0.1-" + std::to_string(server.port) + "-";

    const fs::path job = root / "job";
    fs::create_directories(job);
    UIDRef doc;
    ASSERT_EQ(host::NewDocument(&doc), kSuccess);
    // The document needs a file of its own, since the folder of that file decides where
    // HTTP-ASSETS is expected.
    ASSERT_EQ(host::SaveDocumentAs(doc, IDFile((job / "card.indd").string())), kSuccess);
    const fs::path assets = job / "HTTP-ASSETS";

    // One row per fetch. The status message is compared only as a prefix because the failed
    // transfer ends in libcurl's own wording, which may differ between library versions; 7 is
    // libcurl's code for a connection that could not be made.
    struct Case {
        const char* what;
        std::string name;
        int32 download;
        std::string localName;   // the file in HTTP-ASSETS, empty: none written
        std::string sent;        // the address the service was asked for
        int32 code;
        std::string message;     // a prefix of the status message
        std::string content;
    } cases[] = {
        {"a download under the mapped name, the space kept and sent as %20", base + "pic a.tif?v=1|x", 1,
         authority + "pic a.tif-v=1-x", base + "pic%20a.tif?v=1|x", 200, "HTTP STATUS: OK", "picture with a space"},
        {"check only: headers, no file", base + "pic.tif", 0, "", base + "pic.tif", 200, "HTTP STATUS: OK", ""},
        {"404: no file", base + "none.tif", 1, "", base + "none.tif", 404, "HTTP STATUS: Error 404", ""},
        {"a failed transfer: the library's text", "http://127.0.0.1:1/x.tif", 1, "", "http://127.0.0.1:1/x.tif", 7,
         "cURL ERROR: 7 - ", ""},
        {"get: resolves through 1319", "GET:" + base + "where.txt", 1, authority + "pic.tif", base + "pic.tif", 200,
         "HTTP STATUS: OK", "picture"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case starts without registry entries, local files or recorded calls. A file left
        // by an earlier case would be used as a local copy and no transfer would take place.
        clear();
        fs::remove_all(assets);
        reset();
        realTransfers(1);
        bool handled = false, available = false;
        char path[1024] = {0};
        int32 type = -1;
        // 99 is a value the call should not leave in place, so finding 0 afterwards proves that
        // the index was written.
        uint32 index = 99;
        assetStatusRec status;
        ASSERT_EQ(fetch(doc.db, c.name.c_str(), 1, 0, true, c.download, &handled, path, &available, &type, &status,
                        &index, 0),
                  0);
        EXPECT_TRUE(handled);
        EXPECT_EQ(index, 0u);
        EXPECT_EQ(status.code, c.code);
        // rfind with position 0 can match only at the start of the string, which makes this a
        // prefix test.
        EXPECT_EQ(status.message.GetUTF8String().rfind(c.message, 0), 0u) << status.message.GetUTF8String();
        const BusStubCall* call = lastCall(kURLService);
        ASSERT_TRUE(call);
        EXPECT_EQ(call->requestCode, 1322);
        // For the GET: case the last recorded call is the picture's own address, not where.txt,
        // which shows that the lookup came first and used a different request.
        EXPECT_EQ(std::string(call->text), c.sent);
        EXPECT_EQ(call->numbers[0], c.download ? 0 : -1) << "body, or headers only";
        EXPECT_EQ(call->senderCode, 0x575A4B38u) << "'WZK8'";
        PMString registered;
        // An asset that could not be fetched is registered all the same: the lookup succeeds in
        // every case, and only the stored path is empty when there is no local file.
        ASSERT_TRUE(getAsset(0, nullptr, &registered, nullptr, nullptr, nullptr));
        if (c.localName.empty()) {
            EXPECT_FALSE(available);
            EXPECT_STREQ(path, "");
            EXPECT_TRUE(registered.IsEmpty());
            EXPECT_TRUE(!fs::exists(assets) || fs::is_empty(assets));
        } else {
            EXPECT_TRUE(available);
            EXPECT_EQ(std::string(path), (assets / c.localName).string());
            EXPECT_EQ(registered.GetUTF8String(), std::string(path));
            EXPECT_EQ(ReadFile(assets / c.localName), c.content);
        }
    }

    // A local copy is used as it is: no transfer, and its bytes unchanged.
    clear();
    reset();
    realTransfers(1);
    // The text differs from what the server would deliver, so a transfer that replaced the file
    // would show up in its content as well as in the call count.
    WriteFile(assets / (authority + "pic.tif"), "kept");
    bool handled = false, available = false;
    char path[1024] = {0};
    // The type, status and index outputs are optional, and this call leaves all three out.
    ASSERT_EQ(fetch(doc.db, (base + "pic.tif").c_str(), 1, 0, true, 1, &handled, path, &available, nullptr, nullptr,
                    nullptr, 0),
              0);
    EXPECT_TRUE(available);
    EXPECT_EQ(std::string(path), (assets / (authority + "pic.tif")).string());
    EXPECT_EQ(ReadFile(assets / (authority + "pic.tif")), "kept");
    const BusStubCall* none = lastCall(kURLService);
    // After a reset the stub may answer with no record or with one whose count is 0; both mean
    // that nothing was sent.
    EXPECT_TRUE(!none || none->count == 0);

    // A document without a file keeps its copies in HTTP-ASSETS in TempFiles,
    // never in the working folder; a name made from the address stays in
    // that folder, and an address whose copy would not fit a path buffer is
    // a missing asset with a message, fetched from nowhere.
    UIDRef unsaved;
    ASSERT_EQ(host::NewDocument(&unsaved), kSuccess);
    // The third address has 1100 letters in its file name alone, which is more than the 1024-byte
    // path buffer can hold. The second still has to deliver pic.tif although its address climbs
    // above the server's root.
    struct NoFileCase {
        const char* what;
        std::string name;
        bool fetched;
    } noFile[] = {
        {"a download", base + "pic.tif", true},
        {"dot segments in the address", base + "../../pic.tif", true},
        {"an address past the buffers", base + std::string(1100, 'p') + ".tif", false},
    };
    for (const NoFileCase& c : noFile) {
        SCOPED_TRACE(c.what);
        clear();
        reset();
        realTransfers(1);
        handled = available = false;
        // The buffer is shared by all rounds, so it is emptied here; otherwise the path of the
        // previous download would still be in it when the last case expects an empty one.
        path[0] = 0;
        assetStatusRec status;
        ASSERT_EQ(fetch(unsaved.db, c.name.c_str(), 1, 0, true, 1, &handled, path, &available, nullptr, &status,
                        nullptr, 0),
                  0);
        EXPECT_TRUE(handled);
        EXPECT_EQ(available, c.fetched);
        const BusStubCall* call = lastCall(kURLService);
        if (!c.fetched) {
            EXPECT_STREQ(path, "");
            EXPECT_TRUE(!call || call->count == 0) << "nothing sent";
            EXPECT_EQ(status.message.GetUTF8String(), "HTTP-ASSETS path too long");
            continue;
        }
        const fs::path local(path);
        // Only the last two folders are compared, so the test does not depend on where TempFiles
        // itself lies.
        EXPECT_EQ(local.parent_path().filename(), "HTTP-ASSETS");
        EXPECT_EQ(local.parent_path().parent_path().filename(), "TempFiles");
        // lexically_normal removes "." and ".." segments, so a path equal to its normal form
        // contains none.
        EXPECT_EQ(local.lexically_normal(), local) << "no dot segment in the local name";
        EXPECT_EQ(ReadFile(local), "picture");
        EXPECT_FALSE(fs::exists(fs::current_path() / "HTTP-ASSETS"));
    }
}

// Five assets are registered and recorded as used, then written out as a tab-separated report, an
// XML asset list with copied files, and JSON results. Python and xmllint read these back, so the
// formats are checked by independent parsers and not by the engine's own reader.
TEST_F(PreflightHost, AReportAnAssetCopyAndStoredResultsTheToolsRead)
{
    if (!test_support::HaveTool("python3") || !test_support::HaveTool("xmllint"))
        GTEST_SKIP() << "python3 and xmllint are needed";
    auto registerText = Engine<RegisterTextFn>("_Z17RegisterAssetTextPKcS0_siPK14assetStatusRecPj");
    auto begin = Engine<StatusFn>("_Z18BeginPreflightLists");
    auto freeList = Engine<StatusFn>("_Z17FreePreflightLists");
    auto addUse = Engine<AddUseFn>("_Z17AddPreflightAssetPK13extractionRecsPKcisiPbs");
    auto report = Engine<ReportFn>("_Z24WritePreflightReportFilePKci");
    auto copy = Engine<CopyFn>("_Z18CopyAssetsToFolderPKcish");
    auto writeResults = Engine<WriteResultsFn>("_Z21WritePreflightResultsR8PMStringsPKS_");
    auto readResults = Engine<ReadResultsFn>("_Z20ReadPreflightResultsRK8PMStringPKiS3_PS_");
    ASSERT_TRUE(registerText && begin && freeList && addUse && report && copy && writeResults && readResults);

    WriteFile(root / "one" / "a.tif", "first a");
    WriteFile(root / "two" / "a.tif", "second a");
    WriteFile(root / "three" / "a.tif", "third a");
    // The ampersand and the quotes need different escaping in the report, the XML and the JSON, so
    // one name exercises all three writers.
    WriteFile(root / "one" / "R&D \"q\".tif", "quoted");
    // The order of this table is the order of the registry indexes. Three entries share the file
    // name a.tif in different folders to force name clashes in the copy, and the entry with an
    // empty path stands for a missing asset.
    struct Asset {
        std::string name, path;
    } assets[] = {{"a.tif", (root / "one" / "a.tif").string()},
                  {"two/a.tif", (root / "two" / "a.tif").string()},
                  {"R&D \"q\".tif", (root / "one" / "R&D \"q\".tif").string()},
                  {"gone.tif", ""},
                  {"three/a.tif", (root / "three" / "a.tif").string()}};
    ASSERT_EQ(begin(0), 0);
    const extractionRec picture = Extraction("Picture", 1);
    const extractionRec logo = Extraction("Logo", 1);
    // Each asset gets the next index, and that index ties the recorded use to it. Recording the
    // same use again succeeds but adds no line, which the report confirms with one Picture line
    // per asset.
    for (uint32 i = 0; i < 5; ++i) {
        uint32 index = 99;
        registerText(assets[i].name.c_str(), assets[i].path.c_str(), 1, 0, nullptr, &index);
        ASSERT_EQ(index, i);
        bool recorded = false;
        const char* name = assets[i].name.c_str();
        EXPECT_EQ(addUse(&picture, 1, name, int32(std::strlen(name)), 1, int32(i), &recorded, 0), 0);
        EXPECT_TRUE(recorded);
        EXPECT_EQ(addUse(&picture, 1, name, int32(std::strlen(name)), 1, int32(i), nullptr, 0), 0) << "one use";
    }
    EXPECT_EQ(addUse(&logo, 1, "a.tif", 5, 1, 0, nullptr, 0), 0) << "a second field: a second line";
    // Index 9 lies beyond the five registered assets, so the use is refused with 370 and x.tif
    // appears in none of the outputs.
    EXPECT_EQ(addUse(&logo, 1, "x.tif", 5, 1, 9, nullptr, 0), 370);

    const fs::path reportFile = root / "out" / "report.txt";
    // The test creates the folder for the report only. The folder for assets.xml is left to the
    // copy, which has to make it.
    fs::create_directories(reportFile.parent_path());
    ASSERT_EQ(report(reportFile.string().c_str(), 0), 0);
    const fs::path xml = root / "collect" / "assets.xml";
    ASSERT_EQ(copy(xml.string().c_str(), -1, 0, 0), 0);
    PMString results;
    writeResults(results, 0, nullptr);
    WriteFile(root / "results.json", results.GetUTF8String());
    // The lists are freed only after the report, the copy and the results have been written.
    freeList(0);

    // The script skips the report's header line. For the missing asset the dest attribute is
    // present but empty: basename gives an empty string, so print leaves two spaces before the
    // dash. An absent attribute would make basename raise an error.
    const std::string oracle = R"(
import csv, json, sys, xml.etree.ElementTree as ET, os
rows = list(csv.reader(open(sys.argv[1], encoding='mac_roman', newline=''), delimiter='\t'))
for r in rows[1:]: print('R', r[0], r[1], os.path.basename(r[2]))
for a in ET.parse(sys.argv[2]).getroot():
    dest = a.get('dest')
    print('X', a.get('name'), a.get('status'), os.path.basename(dest),
          open(dest).read() if dest else '-')
j = json.load(open(sys.argv[3]))
p = j['preflightResults']
print('J', list(j), list(p), p['version'], list(p['database']), [list(a) for a in p['assets']][0],
      [a['status'] for a in p['assets']], p['recordRange'])
)";
    const test_support::ToolRun run = RunToolCollecting(
        {"python3", "-c", oracle, reportFile.string(), xml.string(), (root / "results.json").string()});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // Six R lines stand for the recorded uses, with both uses of a.tif together although Logo was
    // added last. Five X lines stand for the assets, where clashing copies are numbered a_2.tif
    // and a_3.tif. With no range given and no run behind it, recordRange is written as 1-0.
    EXPECT_EQ(run.out,
              "R a.tif OK a.tif\n"
              "R a.tif OK a.tif\n"
              "R two/a.tif OK a.tif\n"
              "R R&D \"q\".tif OK R&D \"q\".tif\n"
              "R gone.tif Missing gone.tif\n"
              "R three/a.tif OK a.tif\n"
              "X a.tif OK a.tif first a\n"
              "X two/a.tif OK a_2.tif second a\n"
              "X R&D \"q\".tif OK R&D \"q\".tif quoted\n"
              "X gone.tif MISSING  -\n"
              "X three/a.tif OK a_3.tif third a\n"
              "J ['preflightResults'] ['version', 'database', 'recordRange', 'assets', 'objects'] 7 "
              "['path', 'lastModified', 'size'] ['path', 'data', 'status', 'fileType'] "
              "['OK', 'OK', 'OK', 'Missing', 'OK'] 1-0\n");
    std::string lint;
    // With --noout xmllint only parses the file, so exit code 0 means it is well-formed; no schema
    // is involved.
    EXPECT_EQ(test_support::RunTool({"xmllint", "--noout", xml.string()}, &lint, true), 0) << lint;

    // The stored results read back, and what they refuse.
    struct ReadCase {
        const char* what;
        std::string text;
        int32 first, last;
        int16 code;
    } reads[] = {
        {"not JSON", "{", 1, 1, 5},
        {"nested a million deep", std::string(1000000, '['), 1, 1, 5},
        {"another version", R"({"preflightResults":{"version":"7.0"}})", 1, 1, 1},
        {"no database", R"({"preflightResults":{"version":"7"}})", 1, 1, 2},
    };
    for (const ReadCase& c : reads) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(readResults(PMString::FromUTF8(c.text), &c.first, &c.last, nullptr), c.code);
    }
}

// Results are written for a chosen range and read back for various requests, first by plain record
// numbers, then through a selected-record list, and last with altered file dates.
TEST_F(PreflightHost, StoredRangesCoverRequestsAndATouchedDataFileIsRefused)
{
    auto writeResults = Engine<WriteResultsFn>("_Z21WritePreflightResultsR8PMStringsPKS_");
    auto readResults = Engine<ReadResultsFn>("_Z20ReadPreflightResultsRK8PMStringPKiS3_PS_");
    ASSERT_TRUE(writeResults && readResults);
    // Two rows are enough: requests such as 3-8 are compared with the stored range, not with the
    // number of rows in the file.
    const fs::path data = WriteDataFile("rows.csv", "1,b,c,d\n2,b,c,d\n");
    const std::string dataPath = data.string();
    int32 count = 0;
    ModuleRequest setData(1209);
    setData.SetArg(0, dataPath.c_str());
    setData.SetArg(1, &count);
    ASSERT_EQ(setData.Send(&SendAsScripting, kCorvaneModuleCode), 0);
    ASSERT_EQ(setData.ReplyResult(), 0);
    PMString results;
    const PMString range("1-10");
    writeResults(results, 0, &range);
    // Confirms that the results name this data file, since the date checks further down compare
    // against the file on disk.
    ASSERT_NE(results.GetUTF8String().find(data.string()), std::string::npos) << results.GetUTF8String();
    struct Case {
        int32 first, last;
        // Both ends of the stored 1-10 are included. 3-12 runs past the end and 0-8 starts before
        // it, and a request that is only partly covered is refused with 6.
        int16 code;
    } cases[] = {{3, 8, 0}, {1, 10, 0}, {3, 12, 6}, {0, 8, 6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.first) + "-" + std::to_string(c.last));
        PMString stored;
        EXPECT_EQ(readResults(results, &c.first, &c.last, &stored), c.code);
        if (c.code == 0) {
            EXPECT_EQ(stored.GetUTF8String(), "1-10");
        }
    }

    // With a selected-record list each requested position is mapped to its
    // record and looked up in the stored range.
    const PMString selected("4-6,9");
    ModuleRequest select(610);
    select.SetArg(0, &selected);
    ASSERT_EQ(select.Send(&SendAsScripting, kCorvaneModuleCode), 0);
    ASSERT_EQ(select.ReplyResult(), 0);
    struct ListCase {
        const char* stored;
        int32 first, last;
        // The list "4-6,9" maps positions 1 to 4 to records 4, 5, 6 and 9. Stored 4-6 therefore
        // covers positions 1-3 but not 1-4, which also needs record 9; stored 4-5 lacks record 6
        // for position 3; stored 9-9 is enough for position 4.
        int16 code;
    } listed[] = {{"1-10", 1, 4, 0}, {"4-6", 1, 3, 0}, {"4-5", 1, 3, 6}, {"4-6", 1, 4, 6}, {"9-9", 4, 4, 0}};
    for (const ListCase& c : listed) {
        SCOPED_TRACE(std::string(c.stored) + " for " + std::to_string(c.first) + "-" + std::to_string(c.last));
        PMString text;
        const PMString stored(c.stored);
        writeResults(text, 0, &stored);
        EXPECT_EQ(readResults(text, &c.first, &c.last, nullptr), c.code);
    }
    const PMString all;
    // The list has to go before the date checks, which ask for records 3-8 by number and would
    // otherwise be mapped through its four entries.
    select.SetArg(0, &all);
    ASSERT_EQ(select.Send(&SendAsScripting, kCorvaneModuleCode), 0);

    // The modification date is written unsigned (today's lies past the
    // signed range): the largest is later than now, not before the epoch.
    const std::string json = results.GetUTF8String();
    // The pattern accepts digits only, so a date written as a negative number would already fail
    // the search.
    const std::regex date(R"("lastModified":\d+)");
    ASSERT_TRUE(std::regex_search(json, date)) << json;
    struct DateCase {
        const char* stored;
        int16 code;
    } dates[] = {{"4294967295", 0}, {"1", 4}};
    for (const DateCase& c : dates) {
        SCOPED_TRACE(c.stored);
        const std::string dated = std::regex_replace(json, date, std::string("\"lastModified\":") + c.stored);
        const int32 first = 3, last = 8;
        EXPECT_EQ(readResults(PMString::FromUTF8(dated), &first, &last, nullptr), c.code);
    }

    fs::last_write_time(data, fs::last_write_time(data) + std::chrono::hours(1));
    const int32 first = 3, last = 8;
    EXPECT_EQ(readResults(results, &first, &last, nullptr), 4) << "the data file changed since";
}

// The whole preflight over the bus: a session on a document whose picture
// frame takes field B, 1240 with a report and an asset copy, the run to
// state 0, the files the tools read, then 618 on the results it stored.
class PreflightRunHost : public DataSourceHost {
protected:
    // Prepares ten records that share three pictures, a document with one linked frame, and the
    // session's data file. The steps build on each other: the definition is selected before the
    // frame is linked to its "Pic" record and before the data file is set.
    void SetUp() override
    {
        DataSourceHost::SetUp();
        WriteFile(root / "pics" / "one.png", ReadFile(fs::path(VDP_SOURCE_DIR) / "engine" / "merge" / "tests" /
                                                      "fixtures" / "badge.png"));
        // The content is no valid image, yet the run reports this file as OK, so the status
        // reflects that the file is there and not that it can be drawn.
        WriteFile(root / "pics" / "two.png", "not really a picture");
        std::string rows = "A,B,C,D\n";
        const std::string names[] = {"one.png", "two.png", "gone.png"};
        // The remainder picks the picture: record 1 takes two.png, 2 takes gone.png, 3 takes
        // one.png, and so on. gone.png is never created here, so records 2, 5 and 8 have a missing
        // picture.
        for (int i = 1; i <= 10; ++i)
            rows += std::to_string(i) + "," + (root / "pics" / names[i % 3]).string() + ",c,d\n";
        data = WriteDataFile("rows.csv", rows);
        const std::string definitions =
            RowsDefinitions() + "\t\"Pic\" extractionRecord;\r\t\t\"B\" field;\r\t\t1 type;\r\r";
        ASSERT_NE(StartWithDefinition(definitions, "Rows", {"slugtags.so", "busstubs.so"}), nullptr);
        ASSERT_EQ(SelectDefinition("Rows"), 0);
        // Takes the address of the engine's own job object, so the tests watch the live run state
        // and can also change it.
        job = &Engine<VXCVMergeJob& (*)()>("_Z11GetMergeJobv")();
        storedResults = Engine<int32 (*)(const UIDRef*, PMString&)>(
            "_Z27GetDocumentPreflightResultsPK6UIDRefR8PMString");
        auto setFrameLink = Engine<int16 (*)(IDataBase*, UID, const dbLinkRec*)>(
            "_Z18SetFrameLinkRecordP9IDataBasejPK9dbLinkRec");
        ASSERT_TRUE(job && storedResults && setFrameLink);
        ASSERT_EQ(host::NewDocument(&document), kSuccess);
        const UID frame = host::CreateGraphicFrame(document, host::PageUID(document, 0), PMRect(0, 0, 100, 100));
        dbLinkRec link{};
        test_support::SetP(link.extractionRecord, "Pic");
        test_support::SetP(link.key, "1");
        ASSERT_EQ(setFrameLink(document.db, frame, &link), 0);
        ASSERT_EQ(UseData(data), 0);
    }
    void TearDown() override
    {
        if (job) {
            // A test that stops halfway can leave the job marked as running. Both states are
            // cleared before the documents close so that this does not carry over into teardown or
            // the next test.
            job->runState = 0;
            job->sessionState = 0;
        }
        host::CloseAllDocuments();
        DataSourceHost::TearDown();
    }
    // Arguments travel as addresses in positional order, with nullptr for one that is left out;
    // this is why callers keep even plain numbers in named variables. A failed delivery is
    // reported by the EXPECT, while the returned value is the engine's own answer to the request.
    int32 Send(int32 code, std::vector<const void*> args)
    {
        ModuleRequest request(code);
        for (size_t k = 0; k < args.size(); ++k)
            request.SetArg(int32(k), args[k]);
        EXPECT_EQ(request.Send(&SendAsScripting, kCorvaneModuleCode), 0);
        return request.ReplyResult();
    }
    int32 UseData(const fs::path& file)
    {
        const std::string path = file.string();
        int32 count = 0;
        return Send(1209, {path.c_str(), &count});
    }
    // 618 on the document for records first..last.
    int32 Check(int32 first, int32 last)
    {
        uint8 answer = 9;
        bool unusable = false;
        return Send(618, {&document, &first, &last, nullptr, nullptr, &answer, &unusable});
    }

    fs::path data;
    VXCVMergeJob* job = nullptr;
    int32 (*storedResults)(const UIDRef*, PMString&) = nullptr;
    UIDRef document;
};

// The requests build on each other: 508 sets up the session on the document, 506 gives the record
// range and 1240 starts the preflight with its output choices. The stored results are then checked
// against changing files.
TEST_F(PreflightRunHost, ARunOverTheBusLeavesFilesTheToolsReadAndResultsThatCheckTheData)
{
    if (!test_support::HaveTool("python3") || !test_support::HaveTool("xmllint"))
        GTEST_SKIP() << "python3 and xmllint are needed";
    int32 links = -1, perDocument = -1;
    ASSERT_EQ(Send(508, {&document, nullptr, nullptr, nullptr, nullptr, &links, &perDocument}), 0);
    const int32 first = 1, last = 10;
    ASSERT_EQ(Send(506, {&first, &last}), 0);
    const fs::path report = root / "out" / "preflight.txt", xml = root / "collect" / "assets.xml";
    fs::create_directories(report.parent_path());
    const std::string reportPath = report.string(), xmlPath = xml.string();
    const int32 copyMode = 0;
    // The last flag asks for the results to be stored with the document, which is where
    // storedResults and request 618 find them later.
    const uint8 verify = 0, store = 1;
    ASSERT_EQ(Send(1240, {reportPath.c_str(), xmlPath.c_str(), &copyMode, &verify, &store}), 0);
    // The run goes forward only as the host ticks. The limit of 60 turns a run that never ends
    // into a failed assertion instead of a hang.
    for (int32 k = 0; k < 60 && job->runState != 0; ++k)
        Tick(500);
    ASSERT_EQ(job->runState, 0);

    PMString results;
    ASSERT_EQ(storedResults(&document, results), 0);
    WriteFile(root / "results.json", results.GetUTF8String());
    // Names are reduced to their last part because the records hold full paths under a temporary
    // root. Rows are sorted as their order is not under test, and the row count is printed
    // separately because the set would hide duplicates.
    const std::string oracle = R"(
import csv, json, sys, os
rows = list(csv.reader(open(sys.argv[1], encoding='mac_roman', newline=''), delimiter='\t'))
print('R', sorted(set((os.path.basename(r[0]), r[1]) for r in rows[1:])), len(rows) - 1)
import xml.etree.ElementTree as ET
for a in sorted(ET.parse(sys.argv[2]).getroot(), key=lambda a: a.get('name')):
    dest = a.get('dest')
    print('X', os.path.basename(a.get('name')), a.get('status'),
          os.path.dirname(dest) == os.path.dirname(sys.argv[2]) and os.path.exists(dest) if dest else '-')
p = json.load(open(sys.argv[3]))['preflightResults']
print('J', list(p), p['version'], p['recordRange'], os.path.basename(p['database']['path']),
      sorted(a['status'] for a in p['assets']))
)";
    const test_support::ToolRun run =
        RunToolCollecting({"python3", "-c", oracle, reportPath, xmlPath, (root / "results.json").string()});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // Ten records use three distinct pictures, and the report has three rows, so repeated use of a
    // picture by the same field adds no further line.
    EXPECT_EQ(run.out,
              "R [('gone.png', 'Missing'), ('one.png', 'OK'), ('two.png', 'OK')] 3\n"
              "X gone.png MISSING -\n"
              "X one.png OK True\n"
              "X two.png OK True\n"
              "J ['version', 'database', 'recordRange', 'assets', 'objects'] 7 1-10 rows.csv "
              "['Missing', 'OK', 'OK']\n");
    std::string lint;
    EXPECT_EQ(test_support::RunTool({"xmllint", "--noout", xmlPath}, &lint, true), 0) << lint;

    // The stored results against the records asked for and the data file;
    // first with the asset still missing, then with it there.
    EXPECT_EQ(Check(1, 10), -6098);
    WriteFile(root / "pics" / "gone.png", "here now");
    // The same stored results now pass, although they still list gone.png as Missing: the check
    // looks for the files again and does not rely on the recorded status.
    EXPECT_EQ(Check(1, 10), 0);
    EXPECT_EQ(Check(3, 8), 0);
    EXPECT_EQ(Check(3, 12), -6097);
    fs::last_write_time(data, fs::last_write_time(data) + std::chrono::hours(1));
    EXPECT_EQ(Check(3, 8), -6095) << "the data file was touched";

    // The session opens a data file of the same name in another folder:
    // the results are refused at another size and pass at the same.
    const fs::path moved = root / "elsewhere" / "rows.csv";
    // The extra row changes the size while the file name stays the same.
    WriteFile(moved, ReadFile(data) + "11,x,c,d\n");
    ASSERT_EQ(UseData(moved), 0);
    EXPECT_EQ(Check(3, 8), -6094) << "same name, another size";
    WriteFile(moved, ReadFile(data));
    ASSERT_EQ(UseData(moved), 0);
    // This copy was written after the results were stored and still passes, so for a file in
    // another folder the name and size decide and a later date does not count against it.
    EXPECT_EQ(Check(3, 8), 0) << "same name, same size";
}

// The end of a run forgets what the preflight left for later requests: the
// asset table that 618 read from the stored results, and the report, copy
// and store choices of 1240.
TEST_F(PreflightRunHost, TheEndOfARunEmptiesTheAssetTableAndThePreflightChoices)
{
    auto table = Engine<std::vector<PreflightAssetRecord>& (*)()>("_Z22GetPreflightAssetTablev");
    auto session = Engine<mergeSessionRec& (*)()>("_Z15GetMergeSessionv");
    ASSERT_TRUE(table && session);
    // An ASSERT inside a lambda leaves only the lambda, so after a failed session the checks below
    // still run and may fail as well.
    auto runSession = [&](int32 start, std::vector<const void*> args) {
        int32 links = -1, perDocument = -1;
        ASSERT_EQ(Send(508, {&document, nullptr, nullptr, nullptr, nullptr, &links, &perDocument}), 0);
        ASSERT_EQ(Send(start, args), 0);
        for (int32 k = 0; k < 60 && job->runState != 0; ++k)
            Tick(500);
        ASSERT_EQ(job->runState, 0);
    };
    const std::string reportPath = (root / "preflight.txt").string();
    // The copy mode and both flags are nonzero on purpose: finding zeros after the run then shows
    // that they were reset, not that they were never set.
    const int32 copyMode = 2;
    const uint8 on = 1;
    runSession(1240, {reportPath.c_str(), nullptr, &copyMode, &on, &on});
    EXPECT_EQ(session().preflightOption, 0);
    EXPECT_EQ(session().preflightFlag1, 0);
    EXPECT_EQ(session().preflightFlag2, 0);

    EXPECT_EQ(Check(1, 10), -6098) << "one picture is missing";
    // One entry for each distinct picture. This also proves that the table was filled, without
    // which the empty table after the next run would mean nothing.
    EXPECT_EQ(table().size(), 3u);
    runSession(1211, {});
    EXPECT_TRUE(table().empty());
}

// A report or an asset copy that cannot be written is no silent success:
// the run adds session error 5 and sets the job's error code.
TEST_F(PreflightRunHost, AReportOrAssetCopyThatCannotBeWrittenIsASessionError)
{
    auto errors = Engine<const int32* (*)()>("_Z19GetSessionErrorListv");
    auto clearErrors = Engine<void (*)()>("_Z18ClearSessionErrorsv");
    ASSERT_TRUE(errors && clearErrors);
    // No file can be created below a path that is itself a regular file, whatever rights the user
    // has, so the failure is the same on every machine.
    WriteFile(root / "plain", "a file where a folder should be");
    const std::string blocked = (root / "plain" / "preflight.txt").string();
    const std::string fine = (root / "out" / "preflight.txt").string();
    fs::create_directories(root / "out");
    struct Case {
        const char* what;
        std::string report, xml;
        bool fails;
    } cases[] = {
        {"both written", fine, (root / "collect" / "assets.xml").string(), false},
        {"no report", blocked, "", true},
        {"no asset list", fine, (root / "plain" / "assets.xml").string(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The error list and the job's error code outlast a run, so both are cleared; otherwise a
        // failure in one case would be counted in the next.
        clearErrors();
        job->jobErrorCode = 0;
        int32 links = -1, perDocument = -1;
        ASSERT_EQ(Send(508, {&document, nullptr, nullptr, nullptr, nullptr, &links, &perDocument}), 0);
        const int32 first = 1, last = 10;
        ASSERT_EQ(Send(506, {&first, &last}), 0);
        const int32 copyMode = -1;
        const uint8 verify = 0, store = 0;
        ASSERT_EQ(Send(1240, {c.report.c_str(), c.xml.c_str(), &copyMode, &verify, &store}), 0);
        for (int32 k = 0; k < 60 && job->runState != 0; ++k)
            Tick(500);
        ASSERT_EQ(job->runState, 0);
        const int32* list = errors();
        // The first ten entries of the list are searched. A failing case must contain error 5
        // exactly once, so reporting the same failure twice would also break the test.
        EXPECT_EQ(std::count(list, list + 10, 5) == 1, c.fails);
        EXPECT_EQ(job->jobErrorCode, c.fails ? -1 : 0);
    }
}

// The synchronous preflight of a record range inside a request: records
// 1-10 asked with 4 of them selected run 4 passes (each leaves its progress
// line in the run log), record 5's missing picture is met, and the job
// state is reset afterwards; the report dialog a server lacks leaves the
// answer byte as it was.
TEST_F(PreflightRunHost, ASynchronousPreflightProcessesTheSelectedRecordsAndResetsTheJob)
{
    const fs::path log = root / "run.log";
    const std::string logPath = log.string();
    ASSERT_EQ(Send(1204, {logPath.c_str()}), 0);
    int32 links = -1, perDocument = -1;
    ASSERT_EQ(Send(508, {&document, nullptr, nullptr, nullptr, nullptr, &links, &perDocument}), 0);
    const PMString selected("3,5,7,9");
    ASSERT_EQ(Send(610, {&selected}), 0);
    const std::string reportPath = (root / "unused.txt").string();
    const int32 copyMode = -1;
    const uint8 off = 0;
    ASSERT_EQ(Send(1240, {reportPath.c_str(), nullptr, &copyMode, &off, &off}), 0);
    // The count follows the selected list, so it is 4 and not the ten rows of the data file.
    ASSERT_EQ(job->recordCount, 4);
    // The run prepared as the dispatcher would, then left idle: the range
    // runs on its own.
    auto prepare = Engine<int16 (*)(int16)>("_Z15PrepareMergeRuns");
    auto runRange = Engine<void (*)(IDataBase*, UID, int32, int32, int32, int32, uint8*)>(
        "_Z17RunPreflightRangeP9IDataBasejiiiiPh");
    ASSERT_TRUE(prepare && runRange);
    ASSERT_EQ(prepare(0), 0);
    job->runState = 0;
    // The log is emptied after the preparation so that only lines written by the range itself are
    // counted below.
    WriteFile(log, "");

    uint8 answer = 7;
    // Records 3, 5, 7 and 9 use one.png, gone.png, two.png and one.png, so the missing picture
    // turns up in the second of the four passes.
    runRange(document.db, document.uid, 1, 10, 1, 1, &answer);
    const std::string text = ReadFile(log);
    size_t passes = 0;
    const std::string pass = "Merging the document's frames 0 %";
    // Each search starts one character after the last hit, which counts every occurrence of the
    // progress line and ends when find reports npos.
    for (size_t at = text.find(pass); at != std::string::npos; at = text.find(pass, at + 1))
        ++passes;
    EXPECT_EQ(passes, 4u) << text;
    EXPECT_NE(text.find("gone.png"), std::string::npos) << "record 5 names it";
    EXPECT_EQ(answer, 7);
    EXPECT_EQ(job->recordsToProcess, 0);
    EXPECT_EQ(job->recordsProcessed, 0);
    EXPECT_EQ(job->passCount, 0);
    EXPECT_EQ(job->currentRecord, 0) << "back at the first record asked for";
    EXPECT_EQ(Engine<engineRunState& (*)()>("_Z17GetEngineRunStatev")().jobDocument.db, nullptr);
    // Both start at -1, so their sum is 0 only if the call really wrote the two counts.
    int32 found = -1, missing = -1;
    Engine<void (*)(int32*, int32*)>("_Z21CountRegisteredAssetsPiS_")(&found, &missing);
    EXPECT_EQ(found + missing, 0) << "the registry is emptied";
}

}  // namespace
