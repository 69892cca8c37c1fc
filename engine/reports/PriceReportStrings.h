// The texts of the price job, the batch processor and the merge report, kept
// beside the code that shows them; the plug-in entry registers them with the
// engine's own table.
#pragma once

#include <cstddef>

#include "platform/sdk/StringTables.h"

const StringTableEntry* GetPriceReportStringTable(size_t* count);
