// What the index build runs of the merge sort (MergeSort.h, called from
// IndexBuilder.cpp), on 1,000,000 generated keyed record entries of 10
// fields with 9-byte random keys:
//   - SortRunSlots: its first pass's sort of one run buffer of the default
//     size (entries and their two slots);
//   - OpenKeyedRunMerge: the runs of such a build read merged, the last run
//     kept in memory as the build keeps it;
//   - MergeKeyedRunsDown: the merge passes it runs when its runs outnumber
//     kMergeFanIn, here on runs of 16 KB;
//   - SortKeyIndex: its third pass's sort of the record references.
// The build's own run entries are shorter; the sort code is the same for
// both layouts. Reports records per second. The files live in a scratch
// folder under the system's temporary folder and are restored before every
// iteration that changes them.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "engine/datasources/IndexBuilder.h"
#include "engine/datasources/MergeSort.h"
#include "engine/reports/PtrPool.h"

namespace {

namespace fs = std::filesystem;

constexpr int32 kEntries = 1000000;
constexpr int32 kFields = 10;
constexpr int32 kKeyLength = 9;
constexpr int32 kEntryLength = kKeyedEntryMinLength + kKeyLength + 4 * kFields;
constexpr size_t kSmallRun = 16384;      // runs that need merge passes
constexpr size_t kRefRunLength = 1365;   // the third pass's reference buffer

void Put32(std::string& s, int32 v) { s.append(reinterpret_cast<const char*>(&v), 4); }

// Keyed record entries back to back in one arena, each with its slot.
struct KeyedEntries {
    std::vector<uint8> arena;
    std::vector<runSlotRec> slots;
    std::vector<std::string> keys;
};

KeyedEntries MakeKeyedEntries(int32 count)
{
    std::mt19937 random(42);
    static const char kAlphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    KeyedEntries entries;
    std::string arena;
    arena.reserve(size_t(count) * size_t(kEntryLength));
    for (int32 i = 0; i < count; ++i) {
        std::string key;
        for (int32 k = 0; k < kKeyLength; ++k)
            key.push_back(kAlphabet[random() % (sizeof kAlphabet - 1)]);
        const size_t at = arena.size();
        Put32(arena, kEntryLength);
        Put32(arena, 1);
        Put32(arena, i * 100);   // data offset
        Put32(arena, 100);
        Put32(arena, i);
        arena.push_back(char(kKeyLength));
        arena += key;
        Put32(arena, kFields);
        Put32(arena, 1);
        for (int32 f = 0; f < kFields; ++f)
            Put32(arena, 9);
        entries.slots.push_back(
            {KeyHotWord(reinterpret_cast<const uint8*>(key.data()), kKeyLength, false), uint32(at), 0});
        entries.keys.push_back(std::move(key));
    }
    entries.arena.assign(arena.begin(), arena.end());
    return entries;
}

KeyedEntries& GetEntries()
{
    static KeyedEntries entries = MakeKeyedEntries(kEntries);
    return entries;
}

// Entries of the build's default run buffer, which holds each entry and its two slots.
size_t EntriesPerBuildRun()
{
    return size_t(GetDefaultIndexBuildLimits().runBufferBytes) / (size_t(kEntryLength) + 2 * sizeof(runSlotRec));
}

struct RunSet {
    std::string data;
    std::string directory;
    std::vector<runSlotRec> lastRun;   // sorted, not written
};

void CloseRun(RunSet& set, size_t start)
{
    Put32(set.directory, int32(start));
    Put32(set.directory, int32(set.data.size() - start));
}

// The entries cut into runs of perRun entries, each sorted as the build
// sorts its run buffer and written back to back; the last run stays in
// memory when keepLast.
RunSet MakeKeyRuns(const KeyedEntries& entries, size_t perRun, bool keepLast)
{
    RunSet set;
    std::vector<runSlotRec> run, spare(perRun);
    for (size_t first = 0; first < entries.slots.size(); first += perRun) {
        const size_t end = std::min(entries.slots.size(), first + perRun);
        run.assign(entries.slots.begin() + long(first), entries.slots.begin() + long(end));
        SortRunSlots(run.data(), run.size(), spare.data(), entries.arena.data(), false);
        if (keepLast && end == entries.slots.size()) {
            set.lastRun = run;
            break;
        }
        const size_t start = set.data.size();
        for (const runSlotRec& slot : run)
            set.data.append(reinterpret_cast<const char*>(entries.arena.data() + slot.position), kEntryLength);
        CloseRun(set, start);
    }
    return set;
}

// References as the third pass writes them: grouped by key, so record
// numbers fall back between keys; each buffer of 1,365 sorted in memory and
// continuing the open run when its smallest number follows the run's last.
RunSet MakeRefRuns(const std::vector<std::string>& keys)
{
    std::vector<int32> order(keys.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = int32(i);
    std::stable_sort(order.begin(), order.end(), [&](int32 a, int32 b) { return keys[size_t(a)] < keys[size_t(b)]; });
    RunSet set;
    size_t start = 0;
    int32 last = -1;
    for (size_t first = 0; first < order.size(); first += kRefRunLength) {
        const size_t end = std::min(order.size(), first + kRefRunLength);
        std::sort(order.begin() + long(first), order.begin() + long(end));
        if (first > 0 && order[first] < last) {
            CloseRun(set, start);
            start = set.data.size();
        }
        for (size_t i = first; i < end; ++i) {
            Put32(set.data, order[i]);
            Put32(set.data, int32(i));
            Put32(set.data, 0);
        }
        last = order[end - 1];
    }
    CloseRun(set, start);
    return set;
}

void Write(const fs::path& p, const std::string& bytes)
{
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

struct Fixture {
    fs::path folder;
    RunSet smallRuns;
    RunSet buildRuns;
    RunSet refs;
    Fixture()
    {
        folder = fs::temp_directory_path() / ("vdp-bench-mergesort-" + std::to_string(getpid()));
        fs::create_directories(folder);
        const KeyedEntries& entries = GetEntries();
        smallRuns = MakeKeyRuns(entries, kSmallRun / kEntryLength, false);
        buildRuns = MakeKeyRuns(entries, EntriesPerBuildRun(), true);
        refs = MakeRefRuns(entries.keys);
    }
    ~Fixture() { fs::remove_all(folder); }
};

Fixture& GetFixture()
{
    static Fixture fixture;
    return fixture;
}

void Report(benchmark::State& state, const RunSet& set)
{
    state.SetItemsProcessed(int64_t(state.iterations()) * kEntries);
    state.counters["runs"] = double(set.directory.size() / 8 + (set.lastRun.empty() ? 0 : 1));
    state.counters["records_per_s"] =
        benchmark::Counter(double(kEntries) * double(state.iterations()), benchmark::Counter::kIsRate);
}

// A sort of the files of `set` by `sort`, which rewrites them.
template <class Sort>
void RunFileSort(benchmark::State& state, const RunSet& set, const char* directoryName, const char* dataName,
                 Sort sort)
{
    Fixture& f = GetFixture();
    const std::string directory = (f.folder / directoryName).string();
    const std::string data = (f.folder / dataName).string();
    for (auto _ : state) {
        state.PauseTiming();
        Write(directory, set.directory);
        Write(data, set.data);
        state.ResumeTiming();
        ptrPoolPage* pool = nullptr;
        const int16 status = sort(&pool, directory.c_str(), data.c_str());
        PtrPoolDisposeAll(&pool);
        if (status != 0) {
            state.SkipWithError(("sort failed with status " + std::to_string(status)).c_str());
            break;
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(set.data.size()));
    Report(state, set);
}

}   // namespace

void BM_SortRunSlotsBuildRun(benchmark::State& state)
{
    const KeyedEntries& entries = GetEntries();
    const size_t count = std::min(entries.slots.size(), EntriesPerBuildRun());
    const std::vector<runSlotRec> original(entries.slots.begin(), entries.slots.begin() + long(count));
    std::vector<runSlotRec> slots, spare(count);
    for (auto _ : state) {
        state.PauseTiming();
        slots = original;
        state.ResumeTiming();
        SortRunSlots(slots.data(), slots.size(), spare.data(), entries.arena.data(), false);
    }
    state.counters["entries"] = double(count);
    state.counters["records_per_s"] =
        benchmark::Counter(double(count) * double(state.iterations()), benchmark::Counter::kIsRate);
}

// Read in key order without writing a merged file, in read buffers of the
// build's largest share.
void BM_MergedReadOfBuildRuns(benchmark::State& state)
{
    Fixture& f = GetFixture();
    const RunSet& set = f.buildRuns;
    Write(f.folder / "idx1.tmp", set.directory);
    Write(f.folder / "idx2.tmp", set.data);
    const keyedMemoryRunRec memory = {GetEntries().arena.data(), set.lastRun.data(), set.lastRun.size()};
    ptrPoolPage* pool = nullptr;
    int64_t seen = 0;
    for (auto _ : state) {
        keyedRunMergeRec* merge = nullptr;
        int16 status = OpenKeyedRunMerge(&pool, (f.folder / "idx1.tmp").c_str(), (f.folder / "idx2.tmp").c_str(),
                                         false, kKeyedEntryLayout, 1 << 20, &memory, &merge, 0);
        const uint8* entry = nullptr;
        while (status == 0) {
            status = NextMergedEntry(merge, &entry, status);
            if (entry == nullptr)
                break;
            ++seen;
        }
        CloseKeyedRunMerge(&pool, &merge);
        if (status != 0) {
            state.SkipWithError("the merged reading failed");
            break;
        }
    }
    PtrPoolDisposeAll(&pool);
    benchmark::DoNotOptimize(seen);
    Report(state, set);
}

void BM_MergeKeyedRunsDown(benchmark::State& state)
{
    RunFileSort(state, GetFixture().smallRuns, "idx1.tmp", "idx2.tmp",
                [](ptrPoolPage** pool, const char* directory, const char* data) {
                    return MergeKeyedRunsDown(pool, directory, data, false, kKeyedEntryLayout, kMergeFanIn - 1, 0);
                });
}

void BM_SortKeyIndex(benchmark::State& state)
{
    RunFileSort(state, GetFixture().refs, "idx3.tmp", "idx4.tmp",
                [](ptrPoolPage** pool, const char* directory, const char* data) {
                    return SortKeyIndex(pool, directory, data, 0);
                });
}

BENCHMARK(BM_SortRunSlotsBuildRun)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_MergedReadOfBuildRuns)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_MergeKeyedRunsDown)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_SortKeyIndex)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

BENCHMARK_MAIN();
