// Translatable strings: each plug-in hands the loader a table of ASCII keys and
// their texts (UTF-8); PMString::Translate looks keys up here. A later
// registration of a key replaces the earlier text.
#pragma once

#include <cstddef>

struct StringTableEntry {
    const char* key;
    const char* text;   // UTF-8
};

namespace StringTables {
// The entries are copied; the table need not outlive the call.
void Register(const StringTableEntry* entries, size_t count);
// The text (valid until the table next changes), or null when the key is unknown.
const char* Lookup(const char* key);
void Clear();
// Moves whenever the table changes: what was looked up holds while it stays.
unsigned long long Version();
}
