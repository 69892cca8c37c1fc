// The data export of a merge report (kinds 2 and 3): the values a price job
// merged, written back as records in the format of the record definition
// that supplied them. Each distinct key the placeholders used (a link key or
// an auxiliary key) becomes one record; each placeholder of the key puts the
// text it received into its field's column, the key column gets the key,
// the search-criteria columns their search texts, and optional trailing
// columns list pages, documents, problems ("Record Status") and notes. The
// export covers the record definition of the first entry; a header line of
// the field names comes first, an empty line after it and at the end. An
// export without entries writes nothing.
#pragma once

#include "platform/sdk/K2Types.h"

// Failures: buffer 131, handles 255, file write 133, joined value 130, row
// node 214, problem names 286.
constexpr int16 kExportWriteFailed = 133;

// The whole export into the open report file. Answers the engine status.
int16 ExportReportData();
