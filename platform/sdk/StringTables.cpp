// The translation table: key to text, filled by the loader from each plug-in.
#include "StringTables.h"

#include <string>
#include <unordered_map>

namespace {
// Keeps one map of keys to owned texts for the whole program; registering and clearing also raise
// a version number, by which a caller holding a looked-up pointer can tell when to look it up
// again.
std::unordered_map<std::string, std::string>& Table()
{
    static std::unordered_map<std::string, std::string> t;
    return t;
}
unsigned long long gVersion = 0;
}  // namespace

namespace StringTables {

void Register(const StringTableEntry* entries, size_t count)
{
    // Raised even when no entry gets stored, so the number may move while the texts stay the same.
    ++gVersion;
    for (size_t i = 0; entries && i < count; ++i)
        if (entries[i].key && entries[i].text)
            Table()[entries[i].key] = entries[i].text;
}

const char* Lookup(const char* key)
{
    if (!key)
        return nullptr;
    auto it = Table().find(key);
    return it == Table().end() ? nullptr : it->second.c_str();
}

void Clear()
{
    ++gVersion;
    Table().clear();
}

unsigned long long Version() { return gVersion; }

}  // namespace StringTables
