// Keyword links: an extraction record whose data function (or, without one,
// its own name) begins with a built-in keyword's translated name, such as
// "_RecordNumber" or "_DateLong", gets a value of the run in place of the
// fetched field: dates and times, page, sheet and side numbers, record and
// consecutive numbers, the data source's name, or the fetched data decoded
// or padded. The frame and text merges reach it through FormatExtractedData
// once per link and record.
//
// The keywords are tried in a fixed order and the first whose text begins
// the name wins; the order puts every keyword ahead of a shorter one that
// begins it ("_DateLong" before "_Date"). Date and start-time values are
// captured once when a session is prepared and hold until the run finishes,
// so a job that runs past midnight keeps one date.
#pragma once

#include "platform/mac/MacTypes.h"
#include "platform/sdk/K2Types.h"
#include "platform/sdk/UIDRef.h"

class IDataBase;
struct extractionRec;

// Consecutive numbering settings in the settings record: three C texts of 64
// bytes (start number, prefix, suffix), the int32 width and the pad byte (0
// reads as "0").
constexpr int32 kPrefsConsecutiveStart = 26480;
constexpr int32 kPrefsConsecutivePrefix = 26544;
constexpr int32 kPrefsConsecutiveSuffix = 26608;
constexpr int32 kPrefsConsecutiveWidth = 26672;
constexpr int32 kPrefsConsecutivePad = 26676;
constexpr int32 kConsecutiveTextSize = 64;

// Replaces *value and *length with the keyword's value when the extraction
// record names a keyword; any other name leaves them alone. The page (invalid
// reference: none) is the link's page, else it is found from the item. A
// field status of -3 (no data) becomes 0 once a keyword stood in for the
// data, the value then padded on the left to the data function's width with
// its fill character. Answers 0, the status when it is not 0, or an error of
// the 2D bar-code request or the placeholder expansion.
int16 GetKeywordLinkValue(const extractionRec* extraction, Ptr* value, int32* length, const int32* recordNumber,
                          IDataBase* itemDB, UID item, IDataBase* pageDB, UID page, int16* fieldStatus,
                          int16 status);

// True when the Pascal name is at least as long as the key's translation
// and begins with it (bytes, with case).
bool KeywordNameEquals(ConstStr255Param name, const char* key);

// Captures the job's date, start-time, document-name and job-count values
// (a session is prepared); cleared by the run's finishing step.
void CaptureJobKeywordValues(IDataBase* db, UID document);
void ClearJobKeywordValues();

// "3/7/2024" and "March 7, 2024" of the current date.
void FormatShortDate(StringPtr out);
void FormatLongDate(StringPtr out);
// The translated name of the current month, cut to capacity - 1 bytes.
void GetMonthName(StringPtr out, int32 capacity);
// The document's name, empty when there is no document.
void GetDocumentName(IDataBase* db, UID document, StringPtr out, int32 capacity);
