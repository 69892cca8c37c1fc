// Asset location inside the main plug-in loaded in the host, with its own
// settings and texts: a run names its log file over the module bus (1204),
// and a name that resolves nowhere is written to that log once, with the
// folder searched, while a name beside the document is found there.
#include <cstdio>
#include <string>
#include <vector>

#include "common/ModuleBus.h"
#include "tests/support/EngineHostFixture.h"
#include "tests/support/ScriptRequests.h"
#include "platform/host/Documents.h"

using namespace engine_host_test;

namespace {

struct assetStatusRec;

using LocateFn = int16 (*)(IDataBase*, char*, int16, const char*, bool, bool, bool, bool, int32, char*, bool*,
                           int32*, assetStatusRec*, uint32*, int16);
using CountFn = void (*)(int32*, int32*);

using test_support::SendAsScripting;

class AssetLocationHost : public EngineHost {};

TEST_F(AssetLocationHost, AMissingNameGoesToTheRunLogOnce)
{
    Start({"slugtags.so"});
    const fs::path job = root / "job";
    WriteFile(job / "beside.tif", "tif");
    UIDRef doc;
    ASSERT_EQ(host::NewDocument(&doc), kSuccess);
    ASSERT_EQ(host::SaveDocumentAs(doc, IDFile((job / "card.indd").string())), kSuccess);

    const std::string log = (root / "run.log").string();
    ModuleRequest setLog(1204);
    setLog.SetArg(0, log.c_str());
    ASSERT_EQ(setLog.Send(&SendAsScripting, kCorvaneModuleCode), 0);
    ASSERT_EQ(setLog.ReplyResult(), 0);

    auto locate = Engine<LocateFn>("_Z15LocateAssetFileP9IDataBasePcsPKcbbbbiS1_PbPiP14assetStatusRecPjs");
    auto count = Engine<CountFn>("_Z21CountRegisteredAssetsPiS_");
    ASSERT_TRUE(locate && count);
    struct Case {
        const char* name;
        bool found;
    } cases[] = {{"beside.tif", true}, {"gone.tif", false}, {"GONE.TIF", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        char name[1024];
        std::snprintf(name, sizeof name, "%s", c.name);
        char path[1024] = {0};
        bool found = !c.found;
        int32 type = -1;
        EXPECT_EQ(locate(doc.db, name, 1, "", false, false, true, false, 1, path, &found, &type, nullptr, nullptr, 0),
                  0);
        EXPECT_EQ(found, c.found);
        if (c.found) {
            EXPECT_EQ(std::string(path), (job / c.name).string());
            EXPECT_EQ(type, 0);
        }
    }
    int32 found = -1;
    int32 missing = -1;
    count(&found, &missing);
    EXPECT_EQ(found, 1);
    EXPECT_EQ(missing, 1);
    EXPECT_EQ(ReadFile(log), "Missing asset \"gone.tif\": not found in " + job.string() + ".\r");

    // A full path past 1,023 bytes is a missing asset with its message, never
    // a cut path, even when its first 1,023 bytes name a file.
    fs::path deep = root / "deep";
    while (deep.string().size() < 1023 - 100)
        deep /= std::string(60, 'd');
    const std::string cut = (deep / std::string(1023 - deep.string().size() - 1, 'a')).string();
    ASSERT_EQ(cut.size(), 1023u);
    const std::string over = cut + "b.tif";
    WriteFile(cut, "the cut path");
    WriteFile(over, "the long path");
    std::vector<char> name(over.begin(), over.end());
    name.push_back(0);
    char path[1024] = {0};
    bool hit = true;
    EXPECT_EQ(locate(doc.db, name.data(), 1, "", false, false, true, false, 1, path, &hit, nullptr, nullptr, nullptr,
                     0),
              0);
    EXPECT_FALSE(hit);
    EXPECT_STREQ(path, "");
    count(&found, &missing);
    EXPECT_EQ(missing, 2);
    EXPECT_NE(ReadFile(log).find("Missing asset \"" + over + "\""), std::string::npos);
    host::CloseAllDocuments();
}

}  // namespace
