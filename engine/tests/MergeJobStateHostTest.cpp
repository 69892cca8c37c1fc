// The merge job state inside the loaded engine: the job link lists exist from
// start-up to shut-down, and the record number of a page's links is read
// from them; the requests answered from the job state: the saved working
// copy (1296) and a page item's rules tag written and read through the rules
// receiver of busstubs (624 to 627).
#include "common/ModuleBus.h"
#include "engine/run/MergeJobState.h"
#include "platform/host/Documents.h"
#include "tests/plugins/BusStubs.h"
#include "tests/support/EngineHostFixture.h"
#include "tests/support/PascalStrings.h"

namespace {

using namespace engine_host_test;
using test_support::P;
using test_support::Text;

using GetListFn = Ptr (*)();
using CountFn = int32 (*)();
using AppendEntryFn = int16 (*)(int32, int32, int16);
using AppendPageFn = int16 (*)(int32, int32, int16);
using RecordNumberFn = int32 (*)(int32);
using MergeJobFn = VXCVMergeJob& (*)();

constexpr int32 kUntouched = 0x5A5A;

// One request to the engine's interface of the product; answers the reply's
// result (kUntouched when the handler left it).
int32 SendToEngine(int32 code, std::vector<const void*> args, uint32 module = kCorvaneModuleCode)
{
    ModuleRequest request(code);
    request.Reply().result = kUntouched;
    for (size_t k = 0; k < args.size(); ++k)
        request.SetArg(int32(k), args[k]);
    EXPECT_EQ(request.Send(kScriptlinkRoutingCodes, module), 0);
    EXPECT_EQ(request.Status(), 0);
    return request.Reply().result;
}

class MergeJobStateHost : public EngineHost {
protected:
    void Bind()
    {
        list = Engine<GetListFn>("_Z14GetJobLinkListv");
        entries = Engine<CountFn>("_Z17GetLinkEntryCountv");
        appendEntry = Engine<AppendEntryFn>("_Z18AppendJobLinkEntryiis");
        appendPage = Engine<AppendPageFn>("_Z23AppendJobLinkIndexEntryiis");
        recordNumber = Engine<RecordNumberFn>("_Z19GetLinkRecordNumberi");
        job = Engine<MergeJobFn>("_Z11GetMergeJobv");
        ASSERT_TRUE(list && entries && appendEntry && appendPage && recordNumber && job);
    }
    GetListFn list = nullptr;
    CountFn entries = nullptr;
    AppendEntryFn appendEntry = nullptr;
    AppendPageFn appendPage = nullptr;
    RecordNumberFn recordNumber = nullptr;
    MergeJobFn job = nullptr;
};

TEST_F(MergeJobStateHost, JobLinkListsLiveFromStartUpToShutDown)
{
    Start();
    Bind();
    ASSERT_NE(list(), nullptr) << "allocated at start-up";
    EXPECT_EQ(entries(), 0);
    EXPECT_EQ(recordNumber(0), -1) << "no pages yet";

    job().sequencing = 1;
    job().recordsPerPass = 2;
    job().currentRecord = 10;
    job().sequenceBase = 1;
    for (int32 set = 0; set < 2; ++set) {
        ASSERT_EQ(appendEntry(0, 4, 0), 0);
        ASSERT_EQ(appendPage(set, 0, 0), 0);
    }
    EXPECT_EQ(recordNumber(1), 2 * 1 + 0 + 10 + 1);

    // Shut-down frees the lists with their page sets; the next start-up makes
    // them empty again.
    Restart();
    Bind();
    ASSERT_NE(list(), nullptr);
    EXPECT_EQ(entries(), 0);
    EXPECT_EQ(recordNumber(1), -1);
}

TEST_F(MergeJobStateHost, WorkingCopyIsAnsweredOnlyOnceSaved)
{
    Start();
    Bind();
    PMString path("stale");
    UIDRef document(reinterpret_cast<IDataBase*>(0x10), UID(9));
    EXPECT_EQ(SendToEngine(1296, {&path, &document}), 0);
    EXPECT_TRUE(path.IsEmpty()) << path.GetUTF8String();
    EXPECT_EQ(document, UIDRef());

    const std::string copy = (BaseFolder() / "TempFiles" / "job copy.indd").string();
    job().outputDocumentFile.SetPath(copy);
    job().outputDocument = UIDRef(reinterpret_cast<IDataBase*>(0x20), UID(4));
    EXPECT_EQ(SendToEngine(1296, {&path, &document}), 0);
    EXPECT_TRUE(path.IsEmpty()) << "not saved yet";
    job().outputDocumentSaved = 1;
    EXPECT_EQ(SendToEngine(1296, {&path, &document}), 0);
    EXPECT_EQ(path.GetUTF8String(), copy);
    EXPECT_EQ(document, job().outputDocument);
    EXPECT_EQ(SendToEngine(1296, {nullptr, &document}), 0) << "an out left out is skipped";
    job() = VXCVMergeJob{};
}

// The rules tag of a frame, written by 624/626 and read back by 625/627
// through the rules receiver, in either product's request.
TEST_F(MergeJobStateHost, ItemRulesTagIsWrittenAndReadThroughTheRulesPlugIn)
{
    Start({"busstubs.so"});
    auto setAnswer = reinterpret_cast<BusStubsSetAnswerFn>(Symbol("busstubs.so", "BusStubsSetAnswer"));
    auto lastCall = reinterpret_cast<BusStubsLastCallFn>(Symbol("busstubs.so", "BusStubsLastCall"));
    auto resetStubs = reinterpret_cast<BusStubsResetFn>(Symbol("busstubs.so", "BusStubsReset"));
    ASSERT_TRUE(setAnswer && lastCall && resetStubs);
    resetStubs();
    UIDRef doc;
    ASSERT_EQ(host::NewDocument(&doc), kSuccess);
    host::AddPage(doc);
    const UID frameUID = host::CreateTextFrame(doc, host::PageUID(doc, 1), PMRect(36, 36, 200, 100));
    const UIDRef frame(doc.db, frameUID);

    struct Case {
        int32 set, get;
        uint32 module;
        const char* criteria;   // null: the optional third text left out
    } cases[] = {
        {626, 627, kCorvaneModuleCode, nullptr},
        {624, 625, kTarifexModuleCode, "ByCity"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.set);
        const P setName("Prices"), key70(std::string(70, 'k')), criteriaIn(c.criteria ? c.criteria : "");
        std::vector<const void*> args = {&frame, setName.bytes, key70.bytes};
        if (c.criteria)
            args.push_back(criteriaIn.bytes);
        EXPECT_EQ(SendToEngine(c.set, args, c.module), 0);
        EXPECT_EQ(lastCall(kRulesModuleCode)->requestCode, 2003);
        EXPECT_EQ(lastCall(kRulesModuleCode)->numbers[0], int32(frameUID));
        EXPECT_STREQ(lastCall(kRulesModuleCode)->text, "Prices");

        Str255 name = {0}, key = {0}, criteria = {0}, pageName = {0};
        int32 page = -1;
        EXPECT_EQ(SendToEngine(c.get, {&frame, name, key, criteria, pageName, &page}, c.module), 0);
        EXPECT_EQ(lastCall(kRulesModuleCode)->requestCode, 2001);
        EXPECT_EQ(Text(name), "Prices");
        EXPECT_EQ(Text(key), std::string(64, 'k')) << "the key holds 64 characters";
        EXPECT_EQ(Text(criteria), c.criteria ? c.criteria : "");
        EXPECT_EQ(page, 2);
        EXPECT_EQ(Text(pageName), "2");
    }

    // The rules' answers are passed on; a refused write leaves no tag, and a
    // failed read touches no output.
    const P other("Other"), one("1");
    setAnswer(kRulesModuleCode, 2003, {-1019, 0, nullptr});
    EXPECT_EQ(SendToEngine(626, {&frame, other.bytes, one.bytes}), -1019);
    setAnswer(kRulesModuleCode, 2001, {-1004, 0, nullptr});
    Str255 name = {3, 'o', 'l', 'd'};
    int32 page = -1;
    EXPECT_EQ(SendToEngine(627, {&frame, name, nullptr, nullptr, nullptr, &page}), -1004);
    EXPECT_EQ(Text(name), "old");
    EXPECT_EQ(page, -1);
    // An item, a set name or a key left out answers nothing.
    EXPECT_EQ(SendToEngine(626, {&frame, other.bytes}), kUntouched);
    EXPECT_EQ(SendToEngine(627, {nullptr, name}), kUntouched);
    host::CloseAllDocuments();
}

TEST_F(MergeJobStateHost, ItemRulesWithoutTheRulesPlugInAnswerItsAbsence)
{
    Start();
    const UIDRef frame(reinterpret_cast<IDataBase*>(0x10), UID(5));
    Str255 name = {0};
    const P setName("Prices"), key("1");
    EXPECT_EQ(SendToEngine(626, {&frame, setName.bytes, key.bytes}), kModuleUnknownRequest);
    EXPECT_EQ(SendToEngine(627, {&frame, name}), kModuleUnknownRequest);
}

}  // namespace
