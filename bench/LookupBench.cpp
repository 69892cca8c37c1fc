// Record lookup by key on the generated data file of 1,000,000 records (10
// fields, keys in scattered order; shapes through the environment, see
// BenchData.h): its index is built once by opening the source, and the
// benchmarks then fetch field 2 per lookup in a scattered key order, as a
// merge over a job's record list does. Beside them: SQLite's keyed SELECT of
// the same field for the same keys (through libsqlite3, on the same records
// loaded and indexed in this run), and a cold open (closing and opening the
// source, then the first lookups), which shows what opening the index costs.
// The target is at least 400,000 field fetches per second warm.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/BenchData.h"
#include "common/BaseFolder.h"
#include "common/StringHelpers.h"
#include "engine/datasources/DataEngine.h"
#include "engine/datasources/DataSources.h"
#include "engine/datasources/RecordDefinitionModel.h"
#include "engine/datasources/RecordLookup.h"
#include "engine/shell/AppPrefs.h"
#include "engine/shell/EngineStrings.h"
#include "platform/mac/MacMemory.h"
#include "platform/sdk/HostFolders.h"
#include "platform/sdk/StringTables.h"

namespace {

namespace fs = std::filesystem;

void SetP(StringPtr out, const std::string& s, size_t capacity)
{
    const size_t n = std::min(s.size(), capacity - 1);
    out[0] = uint8(n);
    std::memcpy(out + 1, s.data(), n);
}

// The source, opened once for every benchmark of the run.
struct Source {
    Source()
    {
        root = fs::temp_directory_path() / ("vdp-lookup-bench-" + std::to_string(getpid()));
        fs::remove_all(root);
        for (const char* sub : {"Host.app", "Roaming", "Temp"})
            fs::create_directories(root / sub);
        HostFolders::Set((root / "Host.app").string(), (root / "Plug-Ins").string(), (root / "Roaming").string(),
                         (root / "Temp").string());
        SetUsePlugInsConfigFolder(0);
        size_t count = 0;
        const StringTableEntry* table = GetEngineStringTable(&count);
        StringTables::Register(table, count);
        SetDefaultPreferences();
        DataEngineInit(0);

        options = bench::OptionsFromEnvironment();
        const fs::path data = root / "data.csv";
        bench::WriteDataFile(options, data.string());

        SetDefinitionDefaults(definition.get());
        SetP(definition->name, "Customers", sizeof(Str31));
        for (int16 c = 0; c < options.fields; ++c) {
            Str31 name;
            SetP(name, "f" + std::to_string(c + 1), sizeof name);
            InsertFieldNameEntry(definition->fieldNames, int16(c + 1), name);
        }
        SetP(definition->keyField, "f1", sizeof(Str31));
        definition->fieldDelimiter = 1;
        definition->recordDelimiter = 2;
        definition->dataType = options.utf8 ? 1 : 0;
        definition->useTextQualifier = 1;
        SetP(definition->textQualifier, "\"", sizeof(Str31));
        definition->autoDetectTextQualifier = 0;
        SetP(extraction.field, "f2", sizeof(Str31));
        dataPath = data.string();
        status = Open();
        // As the definitions store keeps it: the index file the source got.
        if (database != nullptr) {
            static_assert(sizeof definition->databasePath <= sizeof database->indexPath);
            std::memcpy(definition->databasePath, database->indexPath, sizeof definition->databasePath);
            definition->databasePath[sizeof definition->databasePath - 1] = 0;
        }
        // The lookups of each benchmark iteration follow this scattered order.
        const std::vector<std::string> keys = bench::SampleKeys(options, 1 << 16);
        probes.resize(keys.size());
        for (size_t k = 0; k < keys.size(); ++k) {
            probes[k][0] = uint8(keys[k].size());
            std::memcpy(probes[k].data() + 1, keys[k].data(), keys[k].size());
        }
        probeKeys = keys;
    }
    int16 Open()
    {
        int16 outcome = 0;
        Str255 message = {0};
        return OpenDatabase(definition.get(), false, false, false, &database, &outcome, nullptr, message, 0,
                            dataPath.c_str());
    }
    ~Source()
    {
        DataEngineDispose(0);
        HostFolders::Reset();
        std::error_code ec;
        fs::remove_all(root, ec);
    }

    fs::path root;
    bench::DataOptions options;
    std::string dataPath;
    std::vector<std::string> probeKeys;
    std::unique_ptr<ddfRec> definition = std::make_unique<ddfRec>();
    extractionRec extraction{};
    databaseRec* database = nullptr;
    int16 status = 0;
    std::vector<std::array<uint8, kKeyBufferSize>> probes;
};

Source& TheSource()
{
    static Source source;
    return source;
}

bool Ready(benchmark::State& state, Source& source)
{
    if (source.status != 0 || !source.database || !source.database->index) {
        state.SkipWithError("the index could not be built");
        return false;
    }
    return true;
}

// A field fetch by key: bisection, record walk, field cut, result block.
void BM_FieldByKey(benchmark::State& state)
{
    Source& source = TheSource();
    if (!Ready(state, source))
        return;
    size_t k = 0;
    int64_t bytes = 0;
    for (auto _ : state) {
        Str255 key;
        std::memcpy(key, source.probes[k].data(), kKeyBufferSize);
        k = (k + 1) & (source.probes.size() - 1);
        fieldDataReq request{};
        request.recordNumber = -1;
        request.key = key;
        request.extraction = &source.extraction;
        Ptr block = nullptr;
        int32 length = 0;
        int16 fetchStatus = 0;
        ReadRecordFieldData(source.database, &request, false, &block, &length, &fetchStatus, 0);
        bytes += length;
        DisposePtr(block);
    }
    benchmark::DoNotOptimize(bytes);
    state.counters["lookups_per_second"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FieldByKey)->Unit(benchmark::kMicrosecond);

// The record number of a key, without a field fetch.
void BM_FindRecordByKey(benchmark::State& state)
{
    Source& source = TheSource();
    if (!Ready(state, source))
        return;
    size_t k = 0;
    int64_t sum = 0;
    int64_t hits = 0;
    for (auto _ : state) {
        int32 number = -1;
        bool found = false;
        FindRecord(source.database, source.probes[k].data(), nullptr, &number, &found, 0);
        k = (k + 1) & (source.probes.size() - 1);
        sum += number;
        hits += found;
    }
    benchmark::DoNotOptimize(sum);
    // Every probe names a record: anything below 1 is a fault, not a speed.
    state.counters["found"] = benchmark::Counter(double(hits), benchmark::Counter::kAvgIterations);
    state.counters["lookups_per_second"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FindRecordByKey)->Unit(benchmark::kMicrosecond);

// A field fetch by record number, for comparison.
void BM_FieldByNumber(benchmark::State& state)
{
    Source& source = TheSource();
    if (!Ready(state, source))
        return;
    uint32 n = 1;
    for (auto _ : state) {
        Str255 key = {0};
        fieldDataReq request{};
        n = n * 1103515245u + 12345u;
        request.recordNumber = int32(n % uint32(source.options.records));
        request.key = key;
        request.extraction = &source.extraction;
        Ptr block = nullptr;
        int32 length = 0;
        int16 fetchStatus = 0;
        ReadRecordFieldData(source.database, &request, false, &block, &length, &fetchStatus, 0);
        DisposePtr(block);
    }
    state.counters["lookups_per_second"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FieldByNumber)->Unit(benchmark::kMicrosecond);

// SQLite's keyed SELECT of the same field for the same keys.
void BM_SqliteSelectByKey(benchmark::State& state)
{
    Source& source = TheSource();
    static bench::SqliteStore store((source.root / "lookup.sqlite").string());
    static const double loadSeconds = store.Load(source.options);
    if (loadSeconds < 0) {
        state.SkipWithError("SQLite could not load the records");
        return;
    }
    size_t k = 0;
    int64_t hits = 0;
    std::string value;
    for (auto _ : state) {
        hits += store.Select(source.probeKeys[k], &value);
        k = (k + 1) & (source.probeKeys.size() - 1);
    }
    state.counters["found"] = benchmark::Counter(double(hits), benchmark::Counter::kAvgIterations);
    state.counters["lookups_per_second"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SqliteSelectByKey)->Unit(benchmark::kMicrosecond);

// A cold open: the source closed and opened again (its index current, so
// nothing is built), then the first lookups. Shows the open's own time and
// the fetch rate over open plus lookups.
void BM_ColdOpenThenFieldsByKey(benchmark::State& state)
{
    Source& source = TheSource();
    if (!Ready(state, source))
        return;
    const int32 lookups = int32(state.range(0));
    double openSeconds = 0;
    size_t k = 0;
    for (auto _ : state) {
        CloseAllDatabases(0);
        source.database = nullptr;
        const double start = bench::Seconds();
        const int16 status = source.Open();
        openSeconds += bench::Seconds() - start;
        if (status != 0 || !source.database || !source.database->index) {
            state.SkipWithError("the source could not be opened again");
            break;
        }
        for (int32 i = 0; i < lookups; ++i) {
            Str255 key;
            std::memcpy(key, source.probes[k].data(), kKeyBufferSize);
            k = (k + 1) & (source.probes.size() - 1);
            fieldDataReq request{};
            request.recordNumber = -1;
            request.key = key;
            request.extraction = &source.extraction;
            Ptr block = nullptr;
            int32 length = 0;
            int16 fetchStatus = 0;
            ReadRecordFieldData(source.database, &request, false, &block, &length, &fetchStatus, 0);
            DisposePtr(block);
        }
    }
    state.counters["open_ms"] = benchmark::Counter(openSeconds * 1000, benchmark::Counter::kAvgIterations);
    state.counters["lookups_per_second"] =
        benchmark::Counter(double(state.iterations()) * lookups, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ColdOpenThenFieldsByKey)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
