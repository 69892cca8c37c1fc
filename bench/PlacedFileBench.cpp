// What placing a record's picture and PDF page costs: N records (100 and
// 1,000) each import the sample's PNG and PDF page through the host's import
// command and place them into two frames, inside one job as a merge's export
// spans its records, each record its own round of file checks and rolled
// back before the next as the PDF driver does. "Same" places the same two
// files for every record, which the host reads once; "Changed" gives the
// files a new time before each record, so each is read again: the cost of a
// job without the sharing. Both report the time per record; "Same" should
// stay flat from 100 records to 1,000.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/PlugInBenchHost.h"
#include "platform/host/PlacedFileCache.h"
#include "platform/sdk/CmdUtils.h"
#include "platform/sdk/ICommand.h"
#include "platform/sdk/IImportFileCmdData.h"
#include "platform/sdk/URI.h"

namespace {

namespace fs = std::filesystem;

// One host for the whole run with every built plug-in (their place
// providers are asked as in a job), a document of two graphic frames, and
// copies of the sample files.
struct BenchHost : benchhost::PlugInBenchHost {
    BenchHost() : PlugInBenchHost("placedfile", {}, false)
    {
        for (const char* name : {"swatch-1.png", "sheet-1.pdf"})
            fs::copy_file(fs::path(VDP_SOURCE_DIR) / "samples" / "merge" / name, root / name);
        if (host::NewDocument(&doc) != kSuccess) {
            std::fprintf(stderr, "no document\n");
            std::exit(1);
        }
        const UID page = host::PageUID(doc, 0);
        picture = host::CreateGraphicFrame(doc, page, PMRect(36, 36, 136, 136));
        sheet = host::CreateGraphicFrame(doc, page, PMRect(36, 200, 336, 500));
    }
    std::string File(const char* name) const { return (root / name).string(); }
    UIDRef doc;
    UID picture = kInvalidUID, sheet = kInvalidUID;
};

BenchHost& TheHost()
{
    static BenchHost h;
    return h;
}

bool Place(const UIDRef& doc, UID frame, const std::string& path)
{
    InterfacePtr<ICommand> import(CmdUtils::CreateCommand(kImportFileCmdBoss));
    InterfacePtr<IImportFileCmdData> data(import, IID_IIMPORTFILECMDDATA);
    if (!data)
        return false;
    data->Set(doc.db, URIUtils::FileToURI(IDFile(path)), 0, 1, 0, 0);
    if (CmdUtils::ProcessCommand(import) != kSuccess || import->GetItemList()->IsEmpty())
        return false;
    InterfacePtr<ICommand> place(CmdUtils::CreateCommand(kPlaceIntoFrameCmdBoss));
    InterfacePtr<IPlaceIntoFrameCmdData> into(place, IID_IPLACEINTOFRAMECMDDATA);
    if (!into)
        return false;
    into->Set(doc.db, frame, import->GetItemList()->At(0), 0);
    return CmdUtils::ProcessCommand(place) == kSuccess;
}

// A later modification time, as an editor saving the file gives it.
void Touch(const std::string& path, int64 n)
{
    struct timespec times[2] = {{0, UTIME_OMIT}, {1700000000 + n, 0}};
    utimensat(AT_FDCWD, path.c_str(), times, 0);
}

void PlaceRecords(benchmark::State& state, bool changed)
{
    BenchHost& h = TheHost();
    const std::string png = h.File("swatch-1.png"), pdf = h.File("sheet-1.pdf");
    const int64 records = state.range(0);
    int64 stamp = 0;
    for (auto _ : state) {
        host::gfx::PlacedFileJob job;
        for (int64 r = 0; r < records; ++r) {
            host::gfx::NewPlacedFileRound();   // as the export starts each record's page
            if (changed) {
                Touch(png, ++stamp);
                Touch(pdf, stamp);
            }
            ICommandSequence* seq = CmdUtils::BeginCommandSequence();
            if (!Place(h.doc, h.picture, png) || !Place(h.doc, h.sheet, pdf)) {
                state.SkipWithError("a file could not be placed");
                CmdUtils::AbortCommandSequence(seq);
                return;
            }
            CmdUtils::AbortCommandSequence(seq);
        }
    }
    state.counters["per_record"] = benchmark::Counter(
        double(records), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_PlaceSameFilesEveryRecord(benchmark::State& state) { PlaceRecords(state, false); }
void BM_PlaceChangedFilesEveryRecord(benchmark::State& state) { PlaceRecords(state, true); }

BENCHMARK(BM_PlaceSameFilesEveryRecord)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlaceChangedFilesEveryRecord)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
