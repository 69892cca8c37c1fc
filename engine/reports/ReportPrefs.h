// Where the merge report, the data export and the price job keep their
// settings in the engine's settings record (AppPrefs.h). The defaults come
// from the record's default table: the report columns and switches whose
// default is 1 sit on bytes that table sets to 1, the rest on bytes it
// leaves 0.
#pragma once

#include "engine/shell/AppPrefs.h"

// ---- Report entries and the merge report -------------------------------------------
constexpr int32 kPrefsCollectReportEntries = 19963;   // byte 0: entries are kept without a report
constexpr int32 kPrefsReportKind = kPrefsReportForm;  // int16 1: 1 placeholder list, 2 and 3 data export
constexpr int32 kPrefsReportUtf8Bom = 19965;          // byte 0
// Column switches of the placeholder list (bytes, all 1 but the old text).
constexpr int32 kPrefsReportColumnKey = 19966;
constexpr int32 kPrefsReportColumnNewText = 19967;
constexpr int32 kPrefsReportColumnOldText = 19968;
constexpr int32 kPrefsReportColumnExtraction = 19969;
constexpr int32 kPrefsReportColumnRule = 19970;
constexpr int32 kPrefsReportColumnSearchCriteria = 19971;
constexpr int32 kPrefsReportColumnStyle = 19972;
constexpr int32 kPrefsReportColumnPage = 19973;
constexpr int32 kPrefsReportColumnDocument = 19974;
constexpr int32 kPrefsReportColumnChangeMark = 19975;
constexpr int32 kPrefsReportColumnStatus = 19976;
constexpr int32 kPrefsReportColumnNotes = 19977;
constexpr int32 kPrefsLinkNoteCount = 19978;          // int16 1: notes reported (1 to 3)
constexpr int32 kPrefsReportFullPicturePath = 19980;  // byte 1: picture paths are not cut to their names
constexpr int32 kPrefsReportFileCreator = kPrefsReportCreator;   // four characters "ttxt"
constexpr int32 kPrefsReportListAlways = 19990;       // byte 0
constexpr int32 kPrefsReportUpperCase = 19991;        // byte 0
constexpr int32 kPrefsReportExceptionList = 19992;    // byte 0: the unassigned keys follow
constexpr int32 kPrefsReportSortOrder = 20014;        // int16 1: entry order (ReportEntries.h)
constexpr int32 kPrefsPriceDefinitionInUse = 19995;   // byte 1
constexpr int32 kPrefsPriceUseDocumentDefinition = kPrefsUseStoredDefinitionName;
constexpr int32 kPrefsPriceDefinitionName = kPrefsDocumentDefinitionName;
constexpr int32 kPrefsPriceItemScope = 20016;         // int16 0: 0 text and pictures, 1 text, 2 pictures
constexpr int32 kPrefsBatchRun = 20285;               // byte 0: the price job runs over a batch
constexpr int32 kPrefsBatchSingleReport = 20290;      // int16 0: one report part for the whole batch

// ---- The data export ------------------------------------------------------------------
constexpr int32 kPrefsExportColumnNumbers = 20006;    // byte 0
constexpr int32 kPrefsExportPairMatchOnly = 20007;    // byte 1
constexpr int32 kPrefsExportRequirePairMatch = 20008; // byte 1
constexpr int32 kPrefsExportAuxiliaryKeys = 20009;    // byte 1
constexpr int32 kPrefsExportLockedValues = 20012;     // byte 0
constexpr int32 kPrefsExportSharedFieldMode = 20296;  // int16 1
constexpr int32 kPrefsExportValueSeparator = 20018;   // Str255, empty
