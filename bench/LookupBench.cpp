// Record lookup by key on a warm index of 1,000,000 records: the data file
// is generated (keys in shuffled order), its index built once by opening the
// source, and the benchmarks then fetch one field per lookup in a scattered
// key order, as a merge over a job's record list does. The target is at
// least 200,000 lookups per second.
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

constexpr int32 kRecords = 1000000;

void SetP(StringPtr out, const std::string& s, size_t capacity)
{
    const size_t n = std::min(s.size(), capacity - 1);
    out[0] = uint8(n);
    std::memcpy(out + 1, s.data(), n);
}

std::string KeyOf(int32 i)
{
    char key[16];
    std::snprintf(key, sizeof key, "C%07d", i);
    return key;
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

        std::vector<int32> order(kRecords);
        for (int32 i = 0; i < kRecords; ++i)
            order[size_t(i)] = i;
        std::mt19937 random(20240611);
        std::shuffle(order.begin(), order.end(), random);
        const fs::path data = root / "customers.csv";
        {
            std::ofstream out(data, std::ios::binary);
            out << "Id,Name,City,Balance\n";
            for (int32 i : order)
                out << KeyOf(i) << ",Customer " << i << ",City " << (i % 977) << "," << (i * 37 % 100000) << "\n";
        }

        SetDefinitionDefaults(definition.get());
        SetP(definition->name, "Customers", sizeof(Str31));
        const char* fields[] = {"Id", "Name", "City", "Balance"};
        for (int16 c = 0; c < 4; ++c) {
            Str31 name;
            SetP(name, fields[c], sizeof name);
            InsertFieldNameEntry(definition->fieldNames, int16(c + 1), name);
        }
        SetP(definition->keyField, "Id", sizeof(Str31));
        definition->fieldDelimiter = 1;
        definition->recordDelimiter = 2;
        definition->dataType = 0;
        definition->useTextQualifier = 0;
        definition->autoDetectTextQualifier = 0;
        SetP(extraction.field, "Name", sizeof(Str31));

        int16 outcome = 0;
        Str255 message = {0};
        status = OpenDatabase(definition.get(), false, false, false, &database, &outcome, nullptr, message, 0,
                              data.c_str());
        // The lookups of each benchmark iteration follow this scattered order.
        probes.resize(1 << 16);
        for (size_t k = 0; k < probes.size(); ++k) {
            const std::string key = KeyOf(int32(random() % kRecords));
            probes[k][0] = uint8(key.size());
            std::memcpy(probes[k].data() + 1, key.data(), key.size());
        }
    }
    ~Source()
    {
        DataEngineDispose(0);
        HostFolders::Reset();
        std::error_code ec;
        fs::remove_all(root, ec);
    }

    fs::path root;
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
        request.recordNumber = int32(n % kRecords) + 1;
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

}  // namespace

BENCHMARK_MAIN();
