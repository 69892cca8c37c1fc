// A script that builds a document through the scripting engine's
// collections, with every plug-in loaded as `vdphost run` loads them: it adds
// a document, then N pages with three text frames each, reaching each page
// as doc.pages.item(i) and its frames as page.textFrames. BM_ScriptBuild
// reports the time per page at 200 and 2,000 pages; BM_ScriptBuildRatio runs
// both sizes and reports what 2,000 pages cost against 200 (at most 13: the
// collections cost the same per read however many pages there are).
#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>
#include <string>

#include "bench/PlugInBenchHost.h"
#include "platform/host/Scripting.h"

namespace {

constexpr const char* kScript = R"(var n = Number(app.scriptArgs.get('pages'));
var doc = app.documents.add();
for (var i = 0; i < n; i++) {
    if (i > 0) doc.pages.add();
    for (var k = 0; k < 3; k++)
        doc.pages.item(i).textFrames.add({geometricBounds: [36 + k * 60, 36, 84 + k * 60, 300],
                                          contents: 'Frame ' + i + '.' + k});
}
if (doc.pages.length !== n || doc.pages.item(n - 1).textFrames.length !== 3)
    throw new Error('the document came out wrong');
)";

struct BenchHost : benchhost::PlugInBenchHost {
    BenchHost() : PlugInBenchHost("scriptbuild", {}, false)
    {
        script = (root / "build.jsx").string();
        std::ofstream(script, std::ios::binary) << kScript;
    }
    std::string script;
};

BenchHost& TheHost()
{
    static BenchHost h;
    return h;
}

// Seconds the script takes for `pages` pages; the document is closed after.
double RunBuild(benchmark::State& state, int64_t pages)
{
    std::string error;
    const auto start = std::chrono::steady_clock::now();
    const bool ok = host::RunScriptFile(TheHost().script, {{"pages", std::to_string(pages)}}, &error);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    if (!ok)
        state.SkipWithError(error.c_str());
    host::CloseAllDocuments();
    return took.count();
}

// args: pages
void BM_ScriptBuild(benchmark::State& state)
{
    TheHost();
    for (auto _ : state)
        state.SetIterationTime(RunBuild(state, state.range(0)));
    state.counters["per_page"] = benchmark::Counter(
        double(state.range(0)), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ScriptBuild)->ArgName("pages")->Arg(200)->Arg(2000)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_ScriptBuildRatio(benchmark::State& state)
{
    TheHost();
    double small = 0, large = 0;
    for (auto _ : state) {
        small += RunBuild(state, 200);
        large += RunBuild(state, 2000);
    }
    state.counters["ms_200"] = benchmark::Counter(small * 1e3, benchmark::Counter::kAvgIterations);
    state.counters["ms_2000"] = benchmark::Counter(large * 1e3, benchmark::Counter::kAvgIterations);
    state.counters["ratio"] = small > 0 ? large / small : 0;
}
BENCHMARK(BM_ScriptBuildRatio)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
