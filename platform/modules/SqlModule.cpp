// Stand-in for the outside SQL data-source module ('WZKj', requests 800 to
// 810, and 813) on SQLite. The data source name is the path of an existing database
// file; user id and password are taken and not used (SQLite has none).
//
// Execute runs text A followed by text B (a space between) as one or more
// statements. Each placeholder of the table, written <NAME> outside string
// literals or as a whole literal '<NAME>', becomes a statement parameter bound
// to its value; a known placeholder name without a value binds null. No value
// is ever put into the statement text. The answer is the first column of the
// first row, as text.
//
// Request 813 (three Pascal strings: a name, a value and a data source name)
// comes from scripts, outside any session: it stores the value under the name
// in the table vdp_values (name primary key, value; made when missing) of the
// database file the data source name gives, replacing an earlier value, both
// as statement parameters. It answers in the reply: 0 stored; -9009 no name;
// -9003 the database could not be opened; -9043 the database refused it.
//
// Statuses: 0 done; -9012 a query gave no row; -9043 the database reported an
// error while running; -9041 a statement could not be prepared; -9009 no
// statement; -9003 the database could not be opened; -9002 not connected;
// -9001 unknown handles; -9005 out of memory.
#include <sqlite3.h>

#include <cstdlib>

#include "platform/modules/DataSourceModule.h"

namespace {

using namespace datasource_module;

constexpr int32_t kFirstRequest = 800;
constexpr int32_t kRecordSize = 152;

struct Session {
    uint64_t check = 0;
    sqlite3* db = nullptr;
};

SessionTable<Session>& Sessions()
{
    static SessionTable<Session> table;
    return table;
}

void Disconnect(Session& s)
{
    if (s.db)
        sqlite3_close_v2(s.db);
    s.db = nullptr;
}

// Closes every database when the plug-in is unloaded.
struct SessionsCloser {
    ~SessionsCloser()
    {
        for (auto& [id, s] : Sessions().All())
            Disconnect(s);
        Sessions().Clear();
    }
} gCloser;

// The statement text with placeholders turned into numbered parameters
// ("?N", N the 1-based place in `bound`).
std::string ToParameters(const std::string& sql, const std::map<std::string, std::string>& values,
                         std::vector<std::string>* bound)
{
    auto parameterOf = [&](const std::string& name) {
        for (size_t k = 0; k < bound->size(); ++k)
            if ((*bound)[k] == name)
                return "?" + std::to_string(k + 1);
        bound->push_back(name);
        return "?" + std::to_string(bound->size());
    };
    std::string out;
    for (size_t i = 0; i < sql.size();) {
        const char c = sql[i];
        if (c == '\'' || c == '"' || c == '`' || c == '[') {
            const char close = c == '[' ? ']' : c;
            size_t end = i + 1;
            while (end < sql.size()) {
                if (sql[end] == close) {
                    if (close != ']' && end + 1 < sql.size() && sql[end + 1] == close) {
                        end += 2;
                        continue;
                    }
                    break;
                }
                ++end;
            }
            if (c == '\'' && end < sql.size()) {
                const std::string name = PlaceholderAt(sql, i + 1, values);
                if (!name.empty() && i + 1 + name.size() == end) {
                    out += parameterOf(name);
                    i = end + 1;
                    continue;
                }
            }
            const size_t stop = end < sql.size() ? end + 1 : end;
            out.append(sql, i, stop - i);
            i = stop;
            continue;
        }
        if (c == '-' && i + 1 < sql.size() && sql[i + 1] == '-') {
            const size_t end = sql.find('\n', i);
            const size_t stop = end == std::string::npos ? sql.size() : end;
            out.append(sql, i, stop - i);
            i = stop;
            continue;
        }
        if (c == '/' && i + 1 < sql.size() && sql[i + 1] == '*') {
            const size_t end = sql.find("*/", i + 2);
            const size_t stop = end == std::string::npos ? sql.size() : end + 2;
            out.append(sql, i, stop - i);
            i = stop;
            continue;
        }
        const std::string name = PlaceholderAt(sql, i, values);
        if (!name.empty()) {
            out += parameterOf(name);
            i += name.size();
            continue;
        }
        out += c;
        ++i;
    }
    return out;
}

void Connect(RequestRecord& r, Session& s)
{
    const std::string path = TextArg(r, 2);
    // An existing file only; no URI forms, and nothing is created.
    if (path.empty() || path.find('\0') != std::string::npos ||
        sqlite3_open_v2(path.c_str(), &s.db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        const std::string message = s.db ? sqlite3_errmsg(s.db) : "cannot open the database";
        Disconnect(s);
        r.SetStatus(-9003);
        r.SetError(-9003, message);
        return;
    }
    sqlite3_extended_result_codes(s.db, 1);
    r.SetStatus(0);
}

bool Connected(const Session& s)
{
    return s.db != nullptr;
}

void Execute(RequestRecord& r, Session& s, Ptr* result, int32_t* resultLength)
{
    std::string sql = TextArg(r, 4);
    const std::string textB = TextArg(r, 6);
    if (!textB.empty())
        sql += " " + textB;
    const std::map<std::string, std::string> values = Placeholders(r, 8);
    std::vector<std::string> bound;
    const std::string statements = ToParameters(sql, values, &bound);

    bool ranAny = false;
    bool haveRow = false;
    bool lastWasQuery = false;
    std::string row;
    const char* tail = statements.c_str();
    while (*tail) {
        sqlite3_stmt* stmt = nullptr;
        const char* next = nullptr;
        if (sqlite3_prepare_v2(s.db, tail, -1, &stmt, &next) != SQLITE_OK) {
            r.SetStatus(-9041);
            r.SetError(-9041, sqlite3_errmsg(s.db));
            return;
        }
        tail = next;
        if (!stmt)   // white space or a comment
            continue;
        ranAny = true;
        const int parameters = sqlite3_bind_parameter_count(stmt);
        for (int k = 1; k <= parameters; ++k) {
            const char* name = sqlite3_bind_parameter_name(stmt, k);
            size_t place = 0;
            if (name && name[0] == '?')
                place = size_t(std::strtoul(name + 1, nullptr, 10));
            auto value = place >= 1 && place <= bound.size() ? values.find(bound[place - 1]) : values.end();
            if (value != values.end())
                sqlite3_bind_text(stmt, k, value->second.data(), int(value->second.size()), SQLITE_TRANSIENT);
            else
                sqlite3_bind_null(stmt, k);
        }
        lastWasQuery = sqlite3_column_count(stmt) > 0;
        int rc = sqlite3_step(stmt);
        if (rc == SQLITE_ROW && !haveRow) {
            haveRow = true;
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
            if (text)
                row.assign(text, size_t(sqlite3_column_bytes(stmt, 0)));
        }
        while (rc == SQLITE_ROW)
            rc = sqlite3_step(stmt);
        if (rc != SQLITE_DONE) {
            const std::string message = sqlite3_errmsg(s.db);
            sqlite3_finalize(stmt);
            r.SetStatus(-9043);
            r.SetError(-9043, message);
            return;
        }
        sqlite3_finalize(stmt);
    }
    if (!ranAny) {
        r.SetStatus(-9009);
        return;
    }
    if (!haveRow && lastWasQuery) {
        r.SetStatus(-9012);
        return;
    }
    if (!RequestRecord::HandBack(row, result, resultLength)) {
        r.SetStatus(-9005);
        return;
    }
    r.SetStatus(0);
}

constexpr int32_t kScriptRequestMsg = 813;

int16_t StoreScriptValue(const std::string& name, const std::string& value, const std::string& path)
{
    if (name.empty())
        return -9009;
    sqlite3* db = nullptr;
    // An existing file only, as for a connection.
    if (path.empty() || path.find('\0') != std::string::npos ||
        sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        sqlite3_close_v2(db);
        return -9003;
    }
    int16_t status = -9043;
    sqlite3_stmt* insert = nullptr;
    if (sqlite3_exec(db, "CREATE TABLE IF NOT EXISTS vdp_values (name TEXT PRIMARY KEY, value TEXT)", nullptr,
                     nullptr, nullptr) == SQLITE_OK &&
        sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO vdp_values (name, value) VALUES (?1, ?2)", -1, &insert,
                           nullptr) == SQLITE_OK &&
        sqlite3_bind_text(insert, 1, name.data(), int(name.size()), SQLITE_TRANSIENT) == SQLITE_OK &&
        sqlite3_bind_text(insert, 2, value.data(), int(value.size()), SQLITE_TRANSIENT) == SQLITE_OK &&
        sqlite3_step(insert) == SQLITE_DONE)
        status = 0;
    sqlite3_finalize(insert);
    sqlite3_close_v2(db);
    return status;
}

constexpr DataSourceModule<Session> kModule{
    {"sqlmodule", 0x126B00, kSQLSourceModuleCode, 0x126B01},
    kFirstRequest, kScriptRequestMsg, kRecordSize, -9001, -9002,
    &Sessions, &Disconnect, &Connected, &Connect, &Execute, &StoreScriptValue,
};

using SqlModuleInterface = ModuleInterface<&HandleDataSourceMessage<kModule>>;

}  // namespace

VDP_MODULE_PLUGIN(SqlModuleInterface, kModule.identity)
