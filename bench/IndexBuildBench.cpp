// Index building of a generated data file of 1,000,000 records with 10
// comma-separated fields (92 MB, random 10-character keys in field 1)
// by one key, beside the system's sort of the same file by the same key
// (LC_ALL=C sort --parallel=1 -t, -k1,1, output to /dev/null) as the yard-
// stick. Reports records per second and the peak resident memory of the
// benchmark process (the build) and of the sort child. The data file lives in
// a scratch folder under the system's temporary folder, made by the
// benchmark and removed at its end.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "common/StringHelpers.h"
#include "engine/datasources/IndexBuilder.h"
#include "engine/datasources/IndexFile.h"
#include "engine/datasources/RecordDefinitionModel.h"
#include "engine/shell/AppPrefs.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr int32 kRecords = 1000000;
constexpr int32 kFields = 10;

struct Scratch {
    fs::path folder;
    std::string data;
    std::string index;
    Scratch()
    {
        folder = fs::temp_directory_path() / ("i1-index-bench-" + std::to_string(getpid()));
        fs::create_directories(folder);
        data = (folder / "data.csv").string();
        index = (folder / "bench index").string();
        // Written in pieces so that the generator adds nothing to the peak
        // memory measured.
        std::mt19937 random(7);
        static const char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
        FILE* out = std::fopen(data.c_str(), "wb");
        std::string line;
        for (int32 r = 0; r < kRecords; ++r) {
            line.clear();
            for (int32 f = 0; f < kFields; ++f) {
                if (f > 0)
                    line.push_back(',');
                const int32 width = f == 0 ? 10 : 8;
                for (int32 c = 0; c < width; ++c)
                    line.push_back(kAlphabet[random() % (sizeof kAlphabet - 1)]);
            }
            line.push_back('\n');
            std::fwrite(line.data(), 1, line.size(), out);
        }
        std::fclose(out);
    }
    ~Scratch()
    {
        std::error_code ec;
        fs::remove_all(folder, ec);
    }
};

Scratch& GetScratch()
{
    static Scratch scratch;
    return scratch;
}

// A placeholder index naming the data file, as index creation leaves it.
void WritePlaceholder(const Scratch& s)
{
    std::vector<char> header(kIndexHeaderSize, 0);
    std::memcpy(header.data() + 256, s.data.c_str(), s.data.size());
    FILE* out = std::fopen(s.index.c_str(), "wb");
    std::fwrite(header.data(), 1, header.size(), out);
    std::fclose(out);
}

void MakeDefinition(ddfRec* d)
{
    SetDefinitionDefaults(d);
    CStrToPStr(d->name, "Bench");
    d->fieldDelimiter = 1;      // comma
    d->recordDelimiter = 2;     // LF
    d->useTextQualifier = 0;
    for (int16 f = 0; f < kFields; ++f) {
        char name[8];
        std::snprintf(name, sizeof name, "f%d", f + 1);
        Str255 pascal;
        CStrToPStr(pascal, name);
        InsertFieldNameEntry(d->fieldNames, int16(f + 1), pascal);
    }
    CStrToPStr(d->keyField, "f1");
}

double PeakMegabytes(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    return double(usage.ru_maxrss) / 1024.0;   // kilobytes on Linux
}

void BM_IndexBuild(benchmark::State& state)
{
    Scratch& s = GetScratch();
    SetDefaultPreferences();
    static ddfRec definition;
    MakeDefinition(&definition);
    // Argument: run buffer in MiB, 0 for the default.
    indexBuildLimitsRec limits = GetDefaultIndexBuildLimits();
    if (state.range(0) > 0)
        limits.runBufferBytes = int32(state.range(0)) << 20;
    SetIndexBuildLimits(&limits);
    for (auto _ : state) {
        state.PauseTiming();
        WritePlaceholder(s);
        char indexPath[kIndexPathSize] = {0};
        std::strncpy(indexPath, s.index.c_str(), sizeof indexPath - 1);
        state.ResumeTiming();
        int16 answer = 0;
        const int16 status = BuildIndex(&definition, indexPath, true, false, false, &answer, nullptr, 0);
        if (status != 0 || GetLastIndexBuildReport().records != kRecords + 1) {
            state.SkipWithError("the build failed");
            break;
        }
    }
    const indexBuildReportRec& report = GetLastIndexBuildReport();
    state.counters["records_per_s"] = benchmark::Counter(double(kRecords) * state.iterations(),
                                                         benchmark::Counter::kIsRate);
    state.counters["peak_MB"] = PeakMegabytes(RUSAGE_SELF);
    state.counters["runs"] = report.runs;
    state.counters["merge_sorted"] = report.mergeSorted;
}

// The system's sort as a child with an argument vector, output to /dev/null.
bool RunSort(const std::string& path)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> args = {"sort", "--parallel=1", "-t,", "-k1,1", path};
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env = {"LC_ALL=C"};
    for (char** e = environ; *e != nullptr; ++e) {
        if (std::strncmp(*e, "LC_", 3) != 0 && std::strncmp(*e, "LANG", 4) != 0)
            env.emplace_back(*e);
    }
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t child = 0;
    const int rc = posix_spawnp(&child, "sort", &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return false;
    int wstatus = 0;
    return waitpid(child, &wstatus, 0) == child && WIFEXITED(wstatus) && WEXITSTATUS(wstatus) == 0;
}

void BM_SortBaseline(benchmark::State& state)
{
    Scratch& s = GetScratch();
    for (auto _ : state) {
        if (!RunSort(s.data)) {
            state.SkipWithError("sort failed");
            break;
        }
    }
    state.counters["records_per_s"] = benchmark::Counter(double(kRecords) * state.iterations(),
                                                         benchmark::Counter::kIsRate);
    state.counters["peak_MB"] = PeakMegabytes(RUSAGE_CHILDREN);
}

}   // namespace

BENCHMARK(BM_IndexBuild)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_SortBaseline)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

BENCHMARK_MAIN();
