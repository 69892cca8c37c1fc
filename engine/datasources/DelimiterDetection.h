// Layout of delimited-text data files: what the bytes say about record ends,
// field delimiters and text qualifiers, the comparison of a record definition
// with that layout (and its questions), and the record splitter that cuts the
// data into records and fields.
//
// Detection. One pass over the data counts the five candidate field
// delimiters (tab, comma, space, semicolon, caret), the three record ends
// (CR, CR LF, LF) and double quotes. At every position the longest candidate
// that matches is taken, so CR LF counts once as CR LF and neither as CR nor
// as LF; every double quote toggles an in-quotes state, and delimiters and
// record ends inside quotes count only in the totals. At each record end the
// largest number of each delimiter seen in one record is kept. A separate
// scan counts balanced quote pairs to find the qualifier. The index build is
// the only caller.
//
// Splitting. A record ends at the first record delimiter outside a quoted
// field; inside it, fields end at field delimiters outside a quoted field.
// The qualifier rule:
//   - a qualifier opens a quoted field only as the first bytes of a field;
//     anywhere else in an unquoted field it is an ordinary character;
//   - inside a quoted field a doubled qualifier is one qualifier of the text;
//     a qualifier followed by a field delimiter, a record delimiter or the end
//     of the data closes the field; any other qualifier is text as well;
//   - a quoted field still open at the end of the data is reported (the
//     splitter flags it, the index build fails with the record it began in).
// The stored field keeps its qualifier bytes; QualifiedFieldReader reads the
// text back under the same rule. This is the common CSV reading except for a
// qualifier inside a quoted field that is neither doubled nor closing: CSV
// readers end the quotes there, this rule keeps it as text, so one stray
// character cannot move the field's end.
#pragma once

#include "platform/sdk/K2Types.h"

struct ddfRec;
struct ptrPoolPage;

// Field delimiter kinds (`fieldDelimiter`); any other value makes a tab.
enum : int16 {
    kFieldDelimiterNone = -1,
    kFieldDelimiterTab = 0,
    kFieldDelimiterComma = 1,
    kFieldDelimiterSpace = 2,
    kFieldDelimiterSemicolon = 3,
    kFieldDelimiterCaret = 4,
    kFieldDelimiterCustom = 5,
};

// Record delimiter kinds (`recordDelimiter`).
enum : int16 {
    kRecordDelimiterUnknown = -1,
    kRecordDelimiterCR = 0,
    kRecordDelimiterCRLF = 1,
    kRecordDelimiterLF = 2,
    kRecordDelimiterDetect = 3,
};

constexpr const char* kAutoDetectQualifier = "Auto-Detect";
constexpr const char* kSearchingQualifiersProgressKey = "0x1B9E00kVXCVProgressSearchingForTextQualifiers";
constexpr const char* kLastFieldName = "Last Field";
constexpr int32 kAnalysisSampleLimit = 10000;
constexpr int32 kMaxRecordFields = 1500;

// Statuses (error-text numbers).
constexpr int16 kDataReadErr = 16;
constexpr int16 kEmptyCustomDelimiterErr = 96;
constexpr int16 kAnalyzerNoMemoryErr = 111;
constexpr int16 kLayoutCopyNoMemoryErr = 112;
constexpr int16 kTooManyFieldsErr = 67;

// Answer code of CompareWithDetectedLayout when a question was refused.
constexpr int16 kLayoutAnswerRefused = -4;

// Difference bits of CompareWithDetectedLayout.
enum : int16 {
    kLayoutRecordEndDiffers = 1,
    kLayoutFieldDelimiterDiffers = 2,
    kLayoutTooManyFields = 4,
    kLayoutTooFewFields = 8,
};

// ---- Analyser state -----------------------------------------------------------

constexpr int32 kDelimiterMatcherCount = 9;
constexpr int32 kFieldMatcherCount = 5;

// Matcher order: tab, ",", " ", ";", "^" (field delimiters), "\r", "\r\n",
// "\n" (record ends), "\"" (qualifier).
enum : int16 {
    kMatcherTab = 0,
    kMatcherComma = 1,
    kMatcherSpace = 2,
    kMatcherSemicolon = 3,
    kMatcherCaret = 4,
    kMatcherCR = 5,
    kMatcherCRLF = 6,
    kMatcherLF = 7,
    kMatcherQuote = 8,
};

enum : int16 { kMatchFieldDelimiter = 1, kMatchRecordEnd = 2, kMatchQualifier = 3 };

struct delimiterMatcherRec {
    uint8 pattern[65];                 // Pascal string
    int16 kind;                        // kMatchFieldDelimiter, kMatchRecordEnd, kMatchQualifier
    int32 total;                       // every match
    int32 outside;                     // matches outside quotes; record ends: records ended
    // Record ends only, per field-delimiter matcher: its `outside` count at
    // the previous record end, and the most of it seen in one record.
    int32 noted[kFieldMatcherCount];
    int32 largest[kFieldMatcherCount];
};

struct delimiterStatsRec {
    int32 sampleLimit;                 // bytes the pass may consume
    int32 consumed;
    uint8 endOfData;                   // the last step looked past the end of the data
    uint8 done;
    uint8 inQuotes;
    delimiterMatcherRec matchers[kDelimiterMatcherCount];
};

// Resets the state for a pass of sampleLimit bytes.
void InitDelimiterStats(delimiterStatsRec* stats, int32 sampleLimit);
// The matcher pass over the data (a UTF-8 byte-order mark at the start is
// skipped when skipUTF8Mark is set).
void CountDelimiters(delimiterStatsRec* stats, const uint8* data, int32 length, bool skipUTF8Mark);

// ---- Detection ----------------------------------------------------------------

// Analyses the data file. *stats is used, or allocated from the pool when
// null (111 when it cannot be). With utf8Answer the encoding detector runs
// and the answer is 1 for UTF-8 (with or without byte-order mark), else 0;
// with qualifierOut and a non-empty fieldDelimiter the qualifier is searched
// (qualifierOut is the one-character qualifier, or empty). An empty data file
// leaves an initialised state with nothing counted (consumed 0). Codes: the
// file layer's open code, 13 and 14 of the buffered reader, 16 when the data
// cannot be read.
int16 AnalyzeDataFile(ptrPoolPage** pool, const char* dataFilePath, delimiterStatsRec** stats, int16* utf8Answer,
                      StringPtr qualifierOut, ConstStringPtr fieldDelimiter, int16 status);

// A new working copy of the definition (allocated from the pool, 112 when it
// cannot be) with the record end, field delimiter and field count found by
// the analysis; its field table holds one entry, "Last Field", numbered with
// the field count. A null stats reads as data with nothing counted.
int16 ChooseDelimiters(ptrPoolPage** pool, const ddfRec* definition, const delimiterStatsRec* stats,
                       ddfRec** detected, int16 status);

// The definition's field delimiter string (96 for a custom kind with an
// empty `fDelimiter`) and qualifier string: empty without qualifiers,
// "Auto-Detect" when it is to be detected, else `textQualifier`. Either out
// may be null.
int16 GetDelimiterStrings(const ddfRec* definition, StringPtr fieldDelimiter, StringPtr qualifier, int16 status);

// The qualifier that closes the most balanced runs over the whole data: 34
// (double quote), 39 (single quote) or 0. Ties go to the double quote.
int16 DetectTextQualifier(const uint8* data, int32 length, uint8 fieldDelimiter);

// When the layout-check setting is on: analyses the data file, compares the
// definition with the layout found and asks (with ask) about differences.
// *proceed is 1 unless a question was refused; *answer as in
// CompareWithDetectedLayout. An empty data file has no layout to compare.
int16 CheckDataLayout(ptrPoolPage** pool, const ddfRec* definition, bool ask, const char* dataFilePath,
                      uint8* proceed, int16* answer, StringPtr summary, int16 status);

// Compares the definition with the detected layout. With ask, each
// difference is a yes/no question while no question has been refused. When
// anything differs *answer is 1 (go on) or -4 (refused) and the summary (may
// be null) lists the differences, one line each, separated by CR; otherwise
// *answer is 0 and the summary empty.
int16 CompareWithDetectedLayout(const ddfRec* definition, const ddfRec* detected, bool ask, uint8* proceed,
                                int16* answer, StringPtr summary, int16 status);

// ---- Splitting ----------------------------------------------------------------

// The three strings a data file is split with (Pascal strings of at most 64
// bytes; an empty string never matches).
struct delimitedLayoutRec {
    uint8 fieldDelimiter[65];
    uint8 qualifier[65];
    uint8 recordDelimiter[65];
};

// Fills the layout; strings longer than 64 bytes are cut. A null string is
// empty.
void SetDelimitedLayout(delimitedLayoutRec* layout, ConstStringPtr fieldDelimiter, ConstStringPtr qualifier,
                        ConstStringPtr recordDelimiter);
// "\n" for kind 2, "\r\n" for kind 1, "\r" for every other kind.
void GetRecordDelimiterString(int16 recordDelimiterKind, StringPtr out);

struct recordSplitRec {
    int32 length;            // bytes of the record, its record delimiter included
    int32 fieldCount;        // field delimiters seen + 1
    int32 delimiterLength;   // bytes of the field delimiter, 0 when none was seen
    uint8 hasData;           // at least one data or qualifier byte
    uint8 ended;             // ended by a record delimiter, not by the end of the data
    uint8 openQualifier;     // the data ended inside a quoted field
};

// Splits the record at the start of data: fieldLengths[0 .. fieldCount)
// receive the byte length of each field, its qualifiers included and its
// delimiters excluded; field i starts after the lengths of the fields before
// it plus i delimiter lengths. A record that is not ended runs to the end of
// the data (so data ending in a record delimiter is followed by one empty
// record). 67 when the record has more than maxFields fields. Reads nothing
// outside data[0, length) and allocates nothing.
int16 SplitDelimitedRecord(const delimitedLayoutRec* layout, const uint8* data, int32 length, int32* fieldLengths,
                           int32 maxFields, recordSplitRec* record, int16 status);

// The text of a stored field under the qualifier rule: a field that starts
// with the qualifier is quoted: its opening and closing qualifiers go, a
// doubled one gives one and a lone one stays; any other field is its bytes.
// A null or empty qualifier reads the bytes as they are.
class QualifiedFieldReader {
public:
    QualifiedFieldReader(const uint8* field, int32 length, ConstStringPtr qualifier);
    // The next byte of the text, -1 at its end.
    int Next();

private:
    const uint8* field_;
    int32 length_;
    ConstStringPtr qualifier_;
    bool quoted_ = false;
    int32 at_ = 0;
    int32 pending_ = 0;   // qualifier bytes still to hand out
};

// The text of a field as QualifiedFieldReader reads it, with a one-character
// qualifier; without one (null, or not one character) the bytes as they are.
// destination holds at least length bytes; answers the bytes written.
int32 CopyQualifiedField(uint8* destination, const uint8* field, int32 length, ConstStringPtr qualifier);
