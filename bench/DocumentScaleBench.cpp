// The host's cost per page and per page item as documents grow: documents of
// 100, 1,000 and 10,000 pages with three text frames each, and one page of
// 100, 1,000 and 10,000 text frames, are built, saved and opened again in the
// host stand-in with the built plug-ins loaded. Building goes through the
// host's document calls that the scripting engine's pages.add and
// textFrames.add run (one command per page and per frame), so the numbers
// are what a script pays. Each benchmark reports its time per page or per
// item; those should stay flat (within 1.5 times) from the smallest document
// to the largest.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/host/Documents.h"
#include "platform/host/Host.h"
#include "platform/sdk/CAlert.h"

namespace {

namespace fs = std::filesystem;

// One host for the whole run, in a base folder of its own.
struct BenchHost {
    BenchHost()
    {
        root = fs::temp_directory_path() / ("vdp-docscale-bench-" + std::to_string(getpid()));
        fs::remove_all(root);
        fs::create_directories(root);
        AlertLog::SetEchoToStderr(false);
        HostConfig config;
        config.base = root.string();
        config.pluginFolders = {VDP_PLUGIN_DIR};
        config.virtualClock = true;
        std::string error;
        if (!host.Start(config, &error)) {
            std::fprintf(stderr, "the host does not start: %s\n", error.c_str());
            std::exit(1);
        }
    }
    ~BenchHost()
    {
        host::CloseAllDocuments();
        host.Stop();
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    Host host;
    fs::path root;
};

BenchHost& TheHost()
{
    static BenchHost h;
    return h;
}

// A new document of `pages` pages with `frames` text frames on each, built
// as a script builds it: a page added at the end, then its frames.
UIDRef Build(int32 pages, int32 frames)
{
    UIDRef doc;
    if (host::NewDocument(&doc) != kSuccess)
        std::abort();
    for (int32 p = 0; p < pages; ++p) {
        const UID page = p == 0 ? host::PageUID(doc, 0) : host::AddPage(doc);
        const PMRect area = host::PageBounds(doc, page);
        for (int32 f = 0; f < frames; ++f) {
            const PMReal top = area.top + 36 + (f % 10) * 60;
            const PMRect bounds(area.left + 36, top, area.left + 300, top + 48);
            if (host::CreateTextFrame(doc, page, bounds, u"Frame text") == kInvalidUID)
                std::abort();
        }
    }
    return doc;
}

IDFile FileFor(const char* what, int32 pages, int32 frames)
{
    IDFile file;
    file.SetPath((TheHost().root / (std::string(what) + "-" + std::to_string(pages) + "x" + std::to_string(frames) +
                                    ".vdpdoc"))
                     .string());
    return file;
}

void Report(benchmark::State& state, const char* unit, int64_t count)
{
    state.counters[unit] = benchmark::Counter(double(count), benchmark::Counter::kIsIterationInvariantRate |
                                                                 benchmark::Counter::kInvert);
}

// args: pages, frames per page
void BM_Build(benchmark::State& state)
{
    TheHost();
    const int32 pages = int32(state.range(0)), frames = int32(state.range(1));
    for (auto _ : state) {
        const UIDRef doc = Build(pages, frames);
        state.PauseTiming();
        host::CloseDocument(doc);
        state.ResumeTiming();
    }
    Report(state, pages > 1 ? "per_page" : "per_item", pages > 1 ? pages : frames);
}

void BM_Save(benchmark::State& state)
{
    TheHost();
    const int32 pages = int32(state.range(0)), frames = int32(state.range(1));
    const UIDRef doc = Build(pages, frames);
    const IDFile file = FileFor("save", pages, frames);
    for (auto _ : state)
        if (host::SaveACopy(doc, file) != kSuccess)
            state.SkipWithError("save failed");
    host::CloseDocument(doc);
    Report(state, pages > 1 ? "per_page" : "per_item", pages > 1 ? pages : frames);
}

void BM_Open(benchmark::State& state)
{
    TheHost();
    const int32 pages = int32(state.range(0)), frames = int32(state.range(1));
    const IDFile file = FileFor("open", pages, frames);
    {
        const UIDRef doc = Build(pages, frames);
        host::SaveDocumentAs(doc, file);
        host::CloseDocument(doc);
    }
    for (auto _ : state) {
        UIDRef doc;
        std::string why;
        if (host::OpenDocument(file, &doc, &why) != kSuccess) {
            state.SkipWithError(why.c_str());
            break;
        }
        // A page and an item looked at, as any reader of the document would.
        benchmark::DoNotOptimize(host::PageUID(doc, host::PageCount(doc) - 1));
        state.PauseTiming();
        host::CloseDocument(doc);
        state.ResumeTiming();
    }
    Report(state, pages > 1 ? "per_page" : "per_item", pages > 1 ? pages : frames);
}

void Sizes(benchmark::internal::Benchmark* b)
{
    for (int64_t pages : {100, 1000, 10000})
        b->Args({pages, 3});
    for (int64_t frames : {100, 1000, 10000})
        b->Args({1, frames});
    // CPU time: the per-page and per-item rates are taken from it, and it is
    // steadier than wall time on a busy machine.
    b->ArgNames({"pages", "frames"})->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_Build)->Apply(Sizes);
BENCHMARK(BM_Save)->Apply(Sizes);
BENCHMARK(BM_Open)->Apply(Sizes);

}  // namespace

BENCHMARK_MAIN();
