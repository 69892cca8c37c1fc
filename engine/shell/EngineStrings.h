// The engine's table of translatable texts (key -> UTF-8 text). The plug-in
// entry registers it with the host's string tables when the plug-in loads.
#pragma once

#include <cstddef>

#include "platform/sdk/StringTables.h"

// The table and its entry count (when count is given). The table lives for
// the process.
const StringTableEntry* GetEngineStringTable(size_t* count);

