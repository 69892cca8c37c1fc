// The merge job state inside the loaded engine: the job link lists exist from
// start-up to shut-down, and the record number of a page's links is read
// from them.
#include "engine/run/MergeJobState.h"
#include "tests/support/EngineHostFixture.h"

namespace {

using namespace engine_host_test;

using GetListFn = Ptr (*)();
using CountFn = int32 (*)();
using AppendEntryFn = int16 (*)(int32, int32, int16);
using AppendPageFn = int16 (*)(int32, int32, int16);
using RecordNumberFn = int32 (*)(int32);
using MergeJobFn = VXCVMergeJob& (*)();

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

}  // namespace
