// The sample job at scale: samples/demo.jsx run by vdphost, as scripts/demo
// runs it (a base folder made by scripts/demo-base, a copy of
// samples/merge), on a generated data file of N records with the sample
// catalogue's columns in place of its 36, against vdp_samplejob_direct
// drawing the same N pages straight with cairo, Pango, poppler and zint
// (the same texts in the same fonts, bar codes as glyph strings).
// Both run as child processes, timed from spawn to exit, their peak resident
// memory taken from wait4. On a shared machine one run of either can be a
// third slower than the next, so each size runs as pairs, the merge and then
// the direct drawing, back to back: three pairs up to 10,000 records, one
// above (BENCH_JOB_PAIRS sets the count). The manual time is the merge's
// median; the counters give both medians, rates and peaks, and merge/direct,
// the median of the pairs' ratios. N is 1,000 and 10,000; BENCH_JOB_RECORDS
// (a comma-separated list, say 1000,10000,100000) sets others. peak_vs_first
// is the merge's peak over the first size's: a job's memory should stay flat,
// 100,000 records within 1.2 times 1,000.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct ChildRun {
    bool ok = false;
    double seconds = 0;
    double peakMB = 0;
};

// The program with its arguments, its output into `log`; waited for.
ChildRun Run(const std::vector<std::string>& args, const fs::path& log)
{
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    ChildRun run;
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return run;
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid)
        return run;
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.peakMB = double(usage.ru_maxrss) / 1024.0;   // kilobytes on Linux
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

std::string Text(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string Tail(const fs::path& log)
{
    const std::string all = Text(log);
    return all.size() > 600 ? all.substr(all.size() - 600) : all;
}

// N records over the sample's 36: ids 100001 on and EANs made unique, the
// other columns cycled.
bool WriteData(int64_t records, const fs::path& sample, const fs::path& out)
{
    std::ifstream in(sample, std::ios::binary);
    std::string header;
    std::vector<std::string> rest;   // each line past its Id, without its Ean
    if (!std::getline(in, header))
        return false;
    for (std::string line; std::getline(in, line);) {
        const size_t id = line.find(','), ean = line.rfind(',');
        if (id == std::string::npos || ean <= id)
            return false;
        rest.push_back(line.substr(id, ean - id + 1));
    }
    if (rest.empty())
        return false;
    std::ofstream data(out, std::ios::binary);
    data << header << '\n';
    char ean[32];   // 4006 and eight digits
    for (int64_t i = 1; i <= records; ++i) {
        std::snprintf(ean, sizeof ean, "4006%08lld", static_cast<long long>(i % 100000000));
        data << 100000 + i << rest[size_t(i - 1) % rest.size()] << ean << '\n';
    }
    return bool(data);
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

int Pairs(int64_t records)
{
    if (const char* set = std::getenv("BENCH_JOB_PAIRS"); set != nullptr && std::atoi(set) > 0)
        return std::atoi(set);
    return records <= 10000 ? 3 : 1;
}

void BM_SampleJob(benchmark::State& state)
{
    const int64_t records = state.range(0);
    const fs::path source = VDP_SOURCE_DIR;
    const fs::path root = fs::temp_directory_path() / ("vdp-samplejob-bench-" + std::to_string(getpid()));
    std::vector<double> mergeSeconds, directSeconds, ratios;
    double mergePeakMB = 0, directPeakMB = 0;
    bool ok = false;
    for (auto _ : state) {
        fs::remove_all(root);
        const fs::path job = root / "job", out = root / "out", base = root / "base";
        fs::create_directories(job);
        fs::copy(source / "samples" / "merge", job / "merge", fs::copy_options::recursive);
        const fs::path data = job / "merge" / "catalog-36.csv";
        if (!WriteData(records, source / "samples" / "merge" / "catalog-36.csv", data)) {
            state.SkipWithError("the data file cannot be written");
            break;
        }
        const ChildRun made = Run({(source / "scripts" / "demo-base").string(), VDP_VDPHOST, VDP_PLUGIN_DIR,
                                   base.string()},
                                  root / "base.log");
        if (!made.ok) {
            state.SkipWithError(("scripts/demo-base failed: " + Tail(root / "base.log")).c_str());
            break;
        }
        // The script says how many pages it printed; every record is one.
        const std::string printed = ", " + std::to_string(records) + " page set(s) printed";
        const fs::path merged = out / ("catalog_1-" + std::to_string(records) + ".pdf");
        ok = true;
        for (int pair = 0; ok && pair < Pairs(records); ++pair) {
            fs::remove_all(out);
            fs::create_directories(out);
            // The job's own time-out is far beyond what the largest size takes.
            const ChildRun merge =
                Run({VDP_VDPHOST, "--base", base.string(), "--plugins", VDP_PLUGIN_DIR, "--timeout", "86400", "run",
                     (source / "samples" / "demo.jsx").string(), "OUT=" + out.string(), "SAMPLES=" + job.string()},
                    root / "merge.log");
            if (!merge.ok || !fs::exists(merged) || Text(root / "merge.log").find(printed) == std::string::npos) {
                state.SkipWithError(("the sample job failed: " + Tail(root / "merge.log")).c_str());
                ok = false;
                break;
            }
            const ChildRun direct = Run(
                {VDP_DIRECT_PROGRAM, data.string(), (job / "merge").string(), VDP_FONT_DIR, (root / "direct.pdf").string()},
                root / "direct.log");
            if (!direct.ok) {
                state.SkipWithError(("the direct drawing failed: " + Tail(root / "direct.log")).c_str());
                ok = false;
                break;
            }
            mergeSeconds.push_back(merge.seconds);
            directSeconds.push_back(direct.seconds);
            ratios.push_back(merge.seconds / direct.seconds);
            mergePeakMB = std::max(mergePeakMB, merge.peakMB);
            directPeakMB = std::max(directPeakMB, direct.peakMB);
        }
        if (!ok)
            break;
        state.SetIterationTime(Median(mergeSeconds));
    }
    std::error_code ec;
    fs::remove_all(root, ec);
    if (!ok)
        return;
    const double merge = Median(mergeSeconds), direct = Median(directSeconds);
    state.counters["pairs"] = double(ratios.size());
    state.counters["records/s"] = double(records) / merge;
    state.counters["peak_RSS_MB"] = mergePeakMB;
    static double firstPeakMB = 0;   // of the first size run
    if (firstPeakMB == 0)
        firstPeakMB = mergePeakMB;
    state.counters["peak_vs_first"] = mergePeakMB / firstPeakMB;
    state.counters["direct_s"] = direct;
    state.counters["direct_records/s"] = double(records) / direct;
    state.counters["direct_peak_RSS_MB"] = directPeakMB;
    state.counters["merge/direct"] = Median(ratios);
}

void Sizes(benchmark::internal::Benchmark* b)
{
    std::vector<int64_t> sizes = {1000, 10000};
    if (const char* list = std::getenv("BENCH_JOB_RECORDS"); list != nullptr && *list != 0) {
        sizes.clear();
        std::stringstream in(list);
        for (std::string n; std::getline(in, n, ',');)
            if (std::atoll(n.c_str()) > 0)
                sizes.push_back(std::atoll(n.c_str()));
    }
    for (int64_t n : sizes)
        b->Arg(n);
    // One iteration: its pairs are the repetitions, and the largest size
    // takes many minutes.
    b->ArgName("records")->Unit(benchmark::kSecond)->UseManualTime()->Iterations(1);
}

BENCHMARK(BM_SampleJob)->Apply(Sizes);

}  // namespace

BENCHMARK_MAIN();
