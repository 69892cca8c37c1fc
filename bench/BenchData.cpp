/*
 * Generates a repeatable stream of records from a few options and times sort and SQLite on it.
 * ForEachRecord is the one source of record text: WriteDataFile turns its fields into lines and
 * SqliteStore binds them to an insert, so equal options give both the same data. KeyNumber depends
 * only on the options and the record index, which lets SampleKeys name existing keys without
 * reading the file. TimeSort needs a file already written. SqliteStore needs a successful Load
 * before Select can find anything.
 */
#include "bench/BenchData.h"

#include <fcntl.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>

extern char** environ;

namespace bench {

namespace {

// Holds neither comma nor quote, so a field needs quoting only for a comma put in later. The
// array's size counts the terminating zero, hence the minus one where a character is drawn.
const char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
// Two- and three-byte characters: e acute, sharp s, euro sign, CJK.
const char* const kWide[] = {"\xC3\xA9", "\xC3\x9F", "\xE2\x82\xAC", "\xE6\x97\xA5"};

// An unset or empty variable gives the fallback, but text that is not a number gives 0.
int32_t EnvInt(const char* name, int32_t fallback)
{
    const char* v = std::getenv(name);
    return v != nullptr && *v != 0 ? int32_t(std::atol(v)) : fallback;
}

// Nine digits with leading zeros, ten from 1000000000 up; with the K and the terminator that is at
// most 12 of the 16 bytes.
std::string KeyText(uint32_t n)
{
    char key[16];
    std::snprintf(key, sizeof key, "K%09u", n);
    return key;
}

// The key of record r: key numbers in scattered order (multiplication
// modulo a prime is one to one), each used duplicateKeys times.
uint32_t KeyNumber(const DataOptions& o, int32_t r)
{
    // With 10 records and duplicateKeys 3 there are 3 keys, and records 0, 3, 6 and 9 share the
    // first. Records of one key thus lie apart in the file. More duplicates than records leaves 0
    // keys, and every record then gets the same one.
    const uint32_t keys = uint32_t(o.records / (o.duplicateKeys > 0 ? o.duplicateKeys : 1));
    const uint64_t n = keys > 0 ? uint32_t(r) % keys : 0;
    // The 64-bit product cannot overflow, as n stays below 2^31. With seed 7, record 0 gives
    // K000000007 and record 1 gives K654435754.
    return uint32_t((n * 2654435761ull + o.seed) % 1000000007ull);
}

// Doubles each quote inside the text, so a"b becomes "a""b".
void Quote(std::string& line, const std::string& text)
{
    line.push_back('"');
    for (char c : text) {
        if (c == '"')
            line.push_back('"');
        line.push_back(c);
    }
    line.push_back('"');
}

}   // namespace

DataOptions OptionsFromEnvironment(DataOptions d)
{
    // Flags pass through as 0 or 1, so a variable set to 0 also switches off a default that was
    // on. The field count and the seed stay as the caller gave them.
    d.records = EnvInt("BENCH_RECORDS", d.records);
    d.qualifiers = EnvInt("BENCH_QUALIFIERS", d.qualifiers) != 0;
    d.variableFields = EnvInt("BENCH_VARIABLE", d.variableFields) != 0;
    d.duplicateKeys = EnvInt("BENCH_DUPLICATES", d.duplicateKeys);
    d.utf8 = EnvInt("BENCH_UTF8", d.utf8) != 0;
    return d;
}

std::string Describe(const DataOptions& o)
{
    return std::to_string(o.records) + " records x " + std::to_string(o.fields) + " fields" +
           (o.qualifiers ? ", qualified" : "") + (o.variableFields ? ", variable fields with quoted commas" : "") +
           (o.duplicateKeys > 1 ? ", " + std::to_string(o.duplicateKeys) + " records per key" : "") +
           (o.utf8 ? ", UTF-8 text" : "");
}

// The same vector is refilled for each record, so take must copy what it wants to keep. At least
// one field is required, since the key goes into the first.
void ForEachRecord(const DataOptions& o, const std::function<void(const std::vector<std::string>&)>& take)
{
    std::mt19937 random(o.seed);
    std::vector<std::string> fields(size_t(o.fields));
    for (int32_t r = 0; r < o.records; ++r) {
        fields[0] = KeyText(KeyNumber(o, r));
        for (int32_t f = 1; f < o.fields; ++f) {
            std::string& text = fields[size_t(f)];
            text.clear();
            // Counts characters, not bytes. The draw happens only for variable fields, so
            // switching an option, or reordering the draws, changes all later text.
            const int32_t width = o.variableFields ? int32_t(1 + random() % 24) : 8;
            for (int32_t c = 0; c < width; ++c) {
                if (o.utf8 && random() % 8 == 0)
                    text += kWide[random() % 4];
                else
                    text.push_back(kAlphabet[random() % (sizeof kAlphabet - 1)]);
            }
            if (o.variableFields && random() % 4 == 0)
                text.insert(text.size() / 2, ", ");
        }
        take(fields);
    }
}

int64_t WriteDataFile(const DataOptions& o, const std::string& path)
{
    FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr)
        return -1;
    int64_t size = 0;
    std::string line;
    ForEachRecord(o, [&](const std::vector<std::string>& fields) {
        line.clear();
        for (size_t f = 0; f < fields.size(); ++f) {
            if (f > 0)
                line.push_back(',');
            // Without qualifiers, a field holding a comma is still quoted, or it would read as two
            // fields.
            if (o.qualifiers || fields[f].find(',') != std::string::npos)
                Quote(line, fields[f]);
            else
                line += fields[f];
        }
        line.push_back('\n');
        std::fwrite(line.data(), 1, line.size(), out);
        size += int64_t(line.size());
    });
    std::fclose(out);
    return size;
}

std::vector<std::string> SampleKeys(const DataOptions& o, size_t count)
{
    std::vector<std::string> keys;
    // A seed of its own keeps these draws apart from the record text. A key can come up more than
    // once.
    std::mt19937 random(o.seed + 1);
    for (size_t i = 0; i < count && o.records > 0; ++i)
        keys.push_back(KeyText(KeyNumber(o, int32_t(random() % uint32_t(o.records)))));
    return keys;
}

double Seconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double TimeSort(const std::string& path)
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
    // Dropping the inherited locale settings leaves LC_ALL=C as the only one, so sort compares
    // bytes.
    for (char** e = environ; *e != nullptr; ++e) {
        if (std::strncmp(*e, "LC_", 3) != 0 && std::strncmp(*e, "LANG", 4) != 0)
            env.emplace_back(*e);
    }
    // Pointers are taken only once env is complete, because a growing vector may move its strings.
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    const double start = Seconds();
    pid_t child = 0;
    const int rc = posix_spawnp(&child, "sort", &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return -1;
    int wstatus = 0;
    // Waiting also adds the child to the usage that PeakMiB reads for children.
    const bool ok = waitpid(child, &wstatus, 0) == child && WIFEXITED(wstatus) && WEXITSTATUS(wstatus) == 0;
    return ok ? Seconds() - start : -1;
}

SqliteStore::SqliteStore(const std::string& path)
{
    // A table left from an earlier run would make CREATE TABLE in Load fail.
    std::remove(path.c_str());
    sqlite3* handle = nullptr;
    if (sqlite3_open(path.c_str(), &handle) != SQLITE_OK) {
        // SQLite can hand back a handle even when opening fails, and it must be closed. db stays
        // null, which Load answers with -1.
        sqlite3_close(handle);
        return;
    }
    db = handle;
    // As an index file is written: no journal, no waiting for the disk.
    sqlite3_exec(handle, "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;", nullptr, nullptr, nullptr);
}

SqliteStore::~SqliteStore()
{
    // The statement goes first, as SQLite refuses to close a connection that still has one. Both
    // calls accept null.
    sqlite3_finalize(static_cast<sqlite3_stmt*>(select));
    sqlite3_close(static_cast<sqlite3*>(db));
}

// Works once per store, since a second CREATE TABLE fails, and needs two fields for the query on
// f2. The time includes generating the records.
double SqliteStore::Load(const DataOptions& o)
{
    auto* handle = static_cast<sqlite3*>(db);
    if (handle == nullptr)
        return -1;
    std::string create = "CREATE TABLE t (";
    std::string insert = "INSERT INTO t VALUES (";
    for (int32_t f = 0; f < o.fields; ++f) {
        create += (f > 0 ? ", f" : "f") + std::to_string(f + 1) + " TEXT";
        insert += f > 0 ? ", ?" : "?";
    }
    create += ")";
    insert += ")";
    const double start = Seconds();
    if (sqlite3_exec(handle, create.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
        return -1;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(handle, insert.c_str(), -1, &statement, nullptr) != SQLITE_OK)
        return -1;
    bool ok = sqlite3_exec(handle, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK;
    ForEachRecord(o, [&](const std::vector<std::string>& fields) {
        // SQLITE_STATIC makes SQLite use the strings in place; they stay unchanged until the step
        // below has run.
        for (size_t f = 0; f < fields.size(); ++f)
            sqlite3_bind_text(statement, int(f + 1), fields[f].data(), int(fields[f].size()), SQLITE_STATIC);
        ok = ok && sqlite3_step(statement) == SQLITE_DONE;
        sqlite3_reset(statement);
    });
    sqlite3_finalize(statement);
    ok = ok && sqlite3_exec(handle, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    ok = ok && sqlite3_exec(handle, "CREATE INDEX tk ON t (f1)", nullptr, nullptr, nullptr) == SQLITE_OK;
    const double seconds = Seconds() - start;
    sqlite3_stmt* query = nullptr;
    ok = ok && sqlite3_prepare_v2(handle, "SELECT f2 FROM t WHERE f1 = ? LIMIT 1", -1, &query, nullptr) == SQLITE_OK;
    // Stays null after a failure, so Select then answers false.
    select = query;
    return ok ? seconds : -1;
}

bool SqliteStore::Select(const std::string& key, std::string* value)
{
    auto* query = static_cast<sqlite3_stmt*>(select);
    if (query == nullptr)
        return false;
    sqlite3_bind_text(query, 1, key.data(), int(key.size()), SQLITE_STATIC);
    const bool found = sqlite3_step(query) == SQLITE_ROW;
    // The column's memory is valid only until the reset, so it is copied first. Without a match,
    // value is left alone.
    if (found)
        value->assign(reinterpret_cast<const char*>(sqlite3_column_text(query, 0)),
                      size_t(sqlite3_column_bytes(query, 0)));
    sqlite3_reset(query);
    return found;
}

IoCounts ProcessIo()
{
    IoCounts counts;
    std::ifstream in("/proc/self/io");
    std::string name;
    int64_t value = 0;
    // Reads pairs such as "rchar: 4096". If the file cannot be opened, both counts stay 0.
    while (in >> name >> value) {
        if (name == "rchar:")
            counts.read = value;
        else if (name == "wchar:")
            counts.written = value;
    }
    return counts;
}

// A high-water mark that never falls, so a later reading includes earlier stages. For children it
// is the largest one, not their sum.
double PeakMiB(bool children)
{
    rusage usage{};
    getrusage(children ? RUSAGE_CHILDREN : RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;   // kilobytes on Linux
}

}   // namespace bench
