// The index build's external merge sort on a generated run set of 1,000,000
// entries: keyed record entries of 10 fields with 9-byte random keys, in the
// runs the build's first pass leaves (16 KB buffers, each sorted), and the
// record references of such a build in the runs its third pass leaves.
// Reports records per second. The files live in a scratch folder under the
// system's temporary folder and are restored before every iteration.
//
// What the index build runs: SortRunSlots on its 16 MiB run buffer (one run
// of the build), and the few runs of a 1,000,000-record build read merged
// (OpenKeyedRunMerge); the benchmarks on 16 KB runs above them measure the
// merge passes, which the build needs only beyond kMergeFanIn runs.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "engine/datasources/MergeSort.h"
#include "engine/reports/PtrPool.h"

namespace {

namespace fs = std::filesystem;

constexpr int32 kEntries = 1000000;
constexpr int32 kFields = 10;
constexpr int32 kKeyLength = 9;
constexpr size_t kPassOneBuffer = 16384;   // the first pass's run buffer
constexpr size_t kRefRunLength = 1365;     // the third pass's reference buffer

void Put32(std::string& s, int32 v) { s.append(reinterpret_cast<const char*>(&v), 4); }

struct RunSet {
    std::string data;
    std::string directory;
};

void CloseRun(RunSet& set, size_t start)
{
    Put32(set.directory, int32(start));
    Put32(set.directory, int32(set.data.size() - start));
}

RunSet MakeKeyRuns(std::vector<std::string>* keysOut)
{
    std::mt19937 random(42);
    static const char kAlphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    RunSet set;
    std::vector<std::string> buffer;
    size_t bufferBytes = 0;
    int32 offset = 0;
    auto flush = [&]() {
        std::vector<const uint8*> list;
        for (const std::string& e : buffer)
            list.push_back(reinterpret_cast<const uint8*>(e.data()));
        SortKeyedEntries(list.data(), int32(list.size()), false);
        const size_t start = set.data.size();
        for (const uint8* e : list) {
            int32 length;
            std::memcpy(&length, e, 4);
            set.data.append(reinterpret_cast<const char*>(e), size_t(length));
        }
        CloseRun(set, start);
        buffer.clear();
        bufferBytes = 0;
    };
    for (int32 i = 0; i < kEntries; ++i) {
        std::string key;
        for (int32 k = 0; k < kKeyLength; ++k)
            key.push_back(kAlphabet[random() % (sizeof kAlphabet - 1)]);
        if (keysOut != nullptr)
            keysOut->push_back(key);
        std::string e;
        Put32(e, 29 + kKeyLength + 4 * kFields);
        Put32(e, 1);
        Put32(e, offset);
        Put32(e, 100);
        Put32(e, i);
        e.push_back(char(kKeyLength));
        e += key;
        Put32(e, kFields);
        Put32(e, 1);
        for (int32 f = 0; f < kFields; ++f)
            Put32(e, 9);
        offset += 100;
        if (bufferBytes + e.size() > kPassOneBuffer)
            flush();
        bufferBytes += e.size();
        buffer.push_back(std::move(e));
    }
    flush();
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
    RunSet keys;
    RunSet refs;
    Fixture()
    {
        folder = fs::temp_directory_path() / ("vdp-bench-mergesort-" + std::to_string(getpid()));
        fs::create_directories(folder);
        std::vector<std::string> keyTexts;
        keys = MakeKeyRuns(&keyTexts);
        refs = MakeRefRuns(keyTexts);
    }
    ~Fixture() { fs::remove_all(folder); }
};

Fixture& GetFixture()
{
    static Fixture fixture;
    return fixture;
}

void RunSortBenchmark(benchmark::State& state, bool keySort)
{
    Fixture& f = GetFixture();
    const RunSet& set = keySort ? f.keys : f.refs;
    const std::string directory = (f.folder / (keySort ? "idx1.tmp" : "idx3.tmp")).string();
    const std::string data = (f.folder / (keySort ? "idx2.tmp" : "idx4.tmp")).string();
    for (auto _ : state) {
        state.PauseTiming();
        Write(directory, set.directory);
        Write(data, set.data);
        state.ResumeTiming();
        ptrPoolPage* pool = nullptr;
        const int16 status = keySort ? SortRecordIndex(&pool, directory.c_str(), data.c_str(), false, 0)
                                     : SortKeyIndex(&pool, directory.c_str(), data.c_str(), 0);
        PtrPoolDisposeAll(&pool);
        if (status != 0) {
            state.SkipWithError(("sort failed with status " + std::to_string(status)).c_str());
            break;
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kEntries);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(set.data.size()));
    state.counters["runs"] = double(set.directory.size() / 8);
}

void BM_SortRecordIndex(benchmark::State& state) { RunSortBenchmark(state, true); }
void BM_SortKeyIndex(benchmark::State& state) { RunSortBenchmark(state, false); }

// The first pass's in-memory sort of its 16 KB run buffers, over the same
// entries in random order, each buffer's entries lying together as in the
// pass; items are entries.
void BM_SortKeyedEntriesPerRun(benchmark::State& state)
{
    Fixture& f = GetFixture();
    const std::string& data = f.keys.data;
    std::vector<size_t> starts;
    for (size_t at = 0; at < data.size();) {
        int32 length;
        std::memcpy(&length, data.data() + at, 4);
        starts.push_back(at);
        at += size_t(length);
    }
    std::mt19937 random(1);
    std::shuffle(starts.begin(), starts.end(), random);
    const size_t entryLength = size_t(29 + kKeyLength + 4 * kFields);
    std::string shuffled;
    shuffled.reserve(data.size());
    for (size_t at : starts)
        shuffled.append(data, at, entryLength);
    const size_t perRun = kPassOneBuffer / entryLength;
    std::vector<const uint8*> list(starts.size());
    for (auto _ : state) {
        state.PauseTiming();
        for (size_t i = 0; i < list.size(); ++i)
            list[i] = reinterpret_cast<const uint8*>(shuffled.data() + i * entryLength);
        state.ResumeTiming();
        for (size_t start = 0; start < list.size(); start += perRun)
            SortKeyedEntries(list.data() + start, int32(std::min(perRun, list.size() - start)), false);
        benchmark::DoNotOptimize(list.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(list.size()));
}

}   // namespace

// The build's run sort: keyed entries packed into a 16 MiB run buffer as the
// first pass leaves them, sorted through their slots.
void BM_SortRunSlots16MiB(benchmark::State& state)
{
    std::mt19937 random(42);
    static const char kAlphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    const size_t bufferBytes = size_t(16) << 20;
    std::vector<uint8> arena(bufferBytes);
    std::vector<runSlotRec> slots, spare;
    size_t used = 0;
    const int32 length = kKeyedEntryMinLength + kKeyLength + 4 * kFields;
    while (used + size_t(length) <= bufferBytes) {
        uint8* e = arena.data() + used;
        std::memset(e, 0, size_t(length));
        std::memcpy(e, &length, 4);
        const int32 offset = int32(slots.size()) * 98;
        std::memcpy(e + kKeyedEntryDataOffset, &offset, 4);
        e[kKeyedEntryKeyOffset] = kKeyLength;
        for (int32 c = 0; c < kKeyLength; ++c)
            e[kKeyedEntryKeyOffset + 1 + c] = uint8(kAlphabet[random() % (sizeof kAlphabet - 1)]);
        slots.push_back({KeyHotWord(e + kKeyedEntryKeyOffset + 1, kKeyLength, false), uint32(used), 0});
        used += size_t(length);
    }
    spare.resize(slots.size());
    const std::vector<runSlotRec> original = slots;
    for (auto _ : state) {
        state.PauseTiming();
        slots = original;
        state.ResumeTiming();
        SortRunSlots(slots.data(), slots.size(), spare.data(), arena.data(), false);
    }
    state.counters["entries"] = double(slots.size());
    state.counters["records_per_s"] =
        benchmark::Counter(double(slots.size()) * state.iterations(), benchmark::Counter::kIsRate);
}

// The build's merged reading: the runs of 1,000,000 entries (five 16 MiB
// runs, as the build of the generated file leaves them) read in key order
// without writing a merged file.
void BM_MergedReadOfBuildRuns(benchmark::State& state)
{
    const fs::path root = fs::temp_directory_path() / ("i1-merged-bench-" + std::to_string(getpid()));
    fs::create_directories(root);
    std::mt19937 random(42);
    static const char kAlphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    const size_t runBytes = size_t(16) << 20;
    const int32 length = kKeyedEntryMinLength + kKeyLength + 4 * kFields;
    std::string data, directory;
    std::vector<std::string> run;
    auto flush = [&]() {
        std::vector<const uint8*> list;
        for (const std::string& e : run)
            list.push_back(reinterpret_cast<const uint8*>(e.data()));
        SortKeyedEntries(list.data(), int32(list.size()), false);
        const size_t start = data.size();
        for (const uint8* e : list)
            data.append(reinterpret_cast<const char*>(e), size_t(length));
        Put32(directory, int32(start));
        Put32(directory, int32(data.size() - start));
        run.clear();
    };
    for (int32 i = 0; i < kEntries; ++i) {
        std::string e(size_t(length), '\0');
        std::memcpy(e.data(), &length, 4);
        const int32 offset = i * 98;
        std::memcpy(e.data() + kKeyedEntryDataOffset, &offset, 4);
        e[kKeyedEntryKeyOffset] = char(kKeyLength);
        for (int32 c = 0; c < kKeyLength; ++c)
            e[size_t(kKeyedEntryKeyOffset + 1 + c)] = kAlphabet[random() % (sizeof kAlphabet - 1)];
        run.push_back(std::move(e));
        if (run.size() * size_t(length) >= runBytes)
            flush();
    }
    if (!run.empty())
        flush();
    Write(root / "idx2.tmp", data);
    Write(root / "idx1.tmp", directory);
    ptrPoolPage* pool = nullptr;
    int64_t seen = 0;
    for (auto _ : state) {
        keyedRunMergeRec* merge = nullptr;
        int16 status = OpenKeyedRunMerge(&pool, (root / "idx1.tmp").c_str(), (root / "idx2.tmp").c_str(), false,
                                         kKeyedEntryLayout, 1 << 20, nullptr, &merge, 0);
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
    std::error_code ec;
    fs::remove_all(root, ec);
    benchmark::DoNotOptimize(seen);
    state.counters["runs"] = double(directory.size() / 8);
    state.counters["records_per_s"] =
        benchmark::Counter(double(kEntries) * state.iterations(), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_SortRunSlots16MiB)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_MergedReadOfBuildRuns)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_SortRecordIndex)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_SortKeyIndex)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_SortKeyedEntriesPerRun)->Unit(benchmark::kMillisecond)->Iterations(5);

BENCHMARK_MAIN();
