// What the data-source benchmarks share: a generator of delimited data files
// with the shapes real jobs have, and the yardsticks run on the same data in
// the same process run: the system's sort (single-threaded, byte order, by
// the key field) and SQLite through libsqlite3 (load plus key index, keyed
// SELECTs). Also the process's bytes read and written and its peak memory.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace bench {

struct DataOptions {
    int32_t records = 1000000;
    int32_t fields = 10;
    bool qualifiers = false;       // every field between double quotes
    bool variableFields = false;   // fields of 1 to 24 bytes, some quoted with a comma inside
    int32_t duplicateKeys = 1;     // each key is drawn from records / duplicateKeys keys
    bool utf8 = false;             // some fields carry two- and three-byte UTF-8 characters
    uint32_t seed = 7;
};

// The options from the environment (BENCH_RECORDS, BENCH_QUALIFIERS=1,
// BENCH_VARIABLE=1, BENCH_DUPLICATES=n, BENCH_UTF8=1), over the defaults.
DataOptions OptionsFromEnvironment(DataOptions defaults = {});
std::string Describe(const DataOptions& options);

// The text of each record's fields (without qualifiers) in file order.
void ForEachRecord(const DataOptions& options, const std::function<void(const std::vector<std::string>&)>& take);
// Writes the data file (comma, LF) and answers its size in bytes.
int64_t WriteDataFile(const DataOptions& options, const std::string& path);
// Up to count keys of the data, scattered.
std::vector<std::string> SampleKeys(const DataOptions& options, size_t count);

// The system's sort of the file by its first field (LC_ALL=C sort
// --parallel=1 -t, -k1,1, output to /dev/null), as a child with an argument
// vector. Seconds, or a negative value when it fails.
double TimeSort(const std::string& path);

// SQLite on the same records: a table of the fields loaded in one
// transaction plus an index on the key field; and keyed SELECTs of field 2.
struct SqliteStore {
    explicit SqliteStore(const std::string& path);
    ~SqliteStore();
    // Seconds for load plus index, negative on failure.
    double Load(const DataOptions& options);
    // Field 2 of the first row with the key; false when none.
    bool Select(const std::string& key, std::string* value);
    void* db = nullptr;
    void* select = nullptr;
};

// Bytes the process has read and written through system calls so far.
struct IoCounts {
    int64_t read = 0;
    int64_t written = 0;
};
IoCounts ProcessIo();
// Peak resident memory of the process (or of its waited-for children) in MiB.
double PeakMiB(bool children);

double Seconds();

}   // namespace bench
