// Index building of a generated data file (1,000,000 records of 10 fields by
// default, keys in scattered order in field 1; shapes through the
// environment, see BenchData.h), beside the system's sort of the same file
// by the same key and beside SQLite loading the same records and indexing
// the key. Each iteration is one paired run: build, sort, SQLite; the
// counters are medians with the ratios of the medians. The build also shows
// the bytes it read and wrote per input byte, the process's peak memory
// (measured before SQLite runs, which runs in a child of its own), its runs
// and whether it had to count the keys over the sorted entries (a key in
// more than one run, as BENCH_DUPLICATES makes).
#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/BenchData.h"
#include "common/StringHelpers.h"
#include "engine/datasources/IndexBuilder.h"
#include "engine/datasources/IndexFile.h"
#include "engine/datasources/RecordDefinitionModel.h"
#include "engine/shell/AppPrefs.h"

namespace {

namespace fs = std::filesystem;

struct Scratch {
    fs::path folder;
    std::string data;
    std::string index;
    bench::DataOptions options;
    int64_t dataBytes = 0;
    Scratch()
    {
        options = bench::OptionsFromEnvironment();
        folder = fs::temp_directory_path() / ("i1-index-bench-" + std::to_string(getpid()));
        fs::create_directories(folder);
        data = (folder / "data.csv").string();
        index = (folder / "bench index").string();
        dataBytes = bench::WriteDataFile(options, data);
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

// A placeholder index naming the data file, as index creation leaves it: a
// new file (rewriting the last iteration's index in place would have the
// file system write the placeholder out while the build runs).
void WritePlaceholder(const Scratch& s)
{
    std::vector<char> header(kIndexHeaderSize, 0);
    std::memcpy(header.data() + 256, s.data.c_str(), s.data.size());
    std::remove(s.index.c_str());
    FILE* out = std::fopen(s.index.c_str(), "wb");
    std::fwrite(header.data(), 1, header.size(), out);
    std::fclose(out);
}

void MakeDefinition(ddfRec* d, const bench::DataOptions& o)
{
    SetDefinitionDefaults(d);
    CStrToPStr(d->name, "Bench");
    d->fieldDelimiter = 1;      // comma
    d->recordDelimiter = 2;     // LF
    d->dataType = o.utf8 ? 1 : 0;
    d->useTextQualifier = 1;
    d->autoDetectTextQualifier = 0;
    CStrToPStr(d->textQualifier, "\"");
    for (int16 f = 0; f < o.fields; ++f) {
        char name[8];
        std::snprintf(name, sizeof name, "f%d", f + 1);
        Str255 pascal;
        CStrToPStr(pascal, name);
        InsertFieldNameEntry(d->fieldNames, int16(f + 1), pascal);
    }
    CStrToPStr(d->keyField, "f1");
}

// SQLite's load plus index in a child, so that its memory stays out of the
// build's peak; seconds as the child measured them.
double TimeSqliteInChild(const Scratch& s)
{
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        return -1;
    const pid_t child = fork();
    if (child == 0) {
        close(pipeEnds[0]);
        double seconds = -1;
        {
            bench::SqliteStore store((s.folder / "bench.sqlite").string());
            seconds = store.Load(s.options);
        }
        std::remove((s.folder / "bench.sqlite").string().c_str());
        const ssize_t written = write(pipeEnds[1], &seconds, sizeof seconds);
        _exit(written == ssize_t(sizeof seconds) ? 0 : 1);
    }
    close(pipeEnds[1]);
    double seconds = -1;
    if (child < 0 || read(pipeEnds[0], &seconds, sizeof seconds) != ssize_t(sizeof seconds))
        seconds = -1;
    close(pipeEnds[0]);
    int wstatus = 0;
    if (child > 0)
        waitpid(child, &wstatus, 0);
    return seconds;
}

double Median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

void BM_IndexBuildBesideSortAndSqlite(benchmark::State& state)
{
    Scratch& s = GetScratch();
    SetDefaultPreferences();
    static ddfRec definition;
    MakeDefinition(&definition, s.options);
    SetIndexBuildLimits(nullptr);
    std::vector<double> build, sort, sqlite;
    double readPerByte = 0;
    double writtenPerByte = 0;
    double peak = 0;
    double indexBytes = 0;
    for (auto _ : state) {
        WritePlaceholder(s);
        char indexPath[kIndexPathSize] = {0};
        std::strncpy(indexPath, s.index.c_str(), sizeof indexPath - 1);
        int16 answer = 0;
        const bench::IoCounts before = bench::ProcessIo();
        const double start = bench::Seconds();
        const int16 status = BuildIndex(&definition, indexPath, true, false, false, &answer, nullptr, 0);
        build.push_back(bench::Seconds() - start);
        const bench::IoCounts after = bench::ProcessIo();
        if (status != 0 || GetLastIndexBuildReport().records < s.options.records) {
            state.SkipWithError(("the build failed: " + std::to_string(status)).c_str());
            break;
        }
        readPerByte = double(after.read - before.read) / double(s.dataBytes);
        writtenPerByte = double(after.written - before.written) / double(s.dataBytes);
        peak = bench::PeakMiB(false);
        indexBytes = double(fs::file_size(s.index));
        sort.push_back(bench::TimeSort(s.data));
        sqlite.push_back(TimeSqliteInChild(s));
        state.SetIterationTime(build.back());
    }
    const indexBuildReportRec& report = GetLastIndexBuildReport();
    const double b = Median(build), so = Median(sort), sq = Median(sqlite);
    state.SetLabel(bench::Describe(s.options));
    state.counters["build_ms"] = b * 1000;
    state.counters["sort_ms"] = so * 1000;
    state.counters["sqlite_ms"] = sq * 1000;
    state.counters["build/sort"] = so > 0 ? b / so : 0;
    state.counters["build/sqlite"] = sq > 0 ? b / sq : 0;
    state.counters["read/in_byte"] = readPerByte;
    state.counters["written/in_byte"] = writtenPerByte;
    state.counters["in_MB"] = double(s.dataBytes) / 1e6;
    state.counters["index_MB"] = indexBytes / 1e6;
    state.counters["peak_MiB"] = peak;
    state.counters["child_peak_MiB"] = bench::PeakMiB(true);
    state.counters["runs"] = report.runs;
    state.counters["merged"] = report.mergeSorted;
    state.counters["keys_counted"] = report.keysCounted;
}

}   // namespace

BENCHMARK(BM_IndexBuildBesideSortAndSqlite)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

BENCHMARK_MAIN();
