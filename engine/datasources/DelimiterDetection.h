// Layout of delimited-text data files: what the bytes say about record ends,
// field delimiters and text qualifiers, the comparison of a record definition
// with that layout (and its questions), and the record splitter that cuts the
// data into records and fields.
//
// The qualifier rule. One rule decides where quoted fields begin and end, for
// the splitter, for the text of a stored field and for detection alike
// (QualifierRule below, the only implementation):
//   - a qualifier opens a quoted field only as the first bytes of a field;
//     anywhere else in an unquoted field it is an ordinary character;
//   - inside a quoted field a doubled qualifier is one qualifier of the text;
//     a qualifier followed by a field delimiter, a record delimiter or the end
//     of the data closes the field; any other qualifier is text as well;
//   - a quoted field still open at the end of the data is reported (the
//     splitter flags it, the index build fails with the record it began in).
// This is the common CSV reading except for a qualifier inside a quoted field
// that is neither doubled nor closing: CSV readers end the quotes there, this
// rule keeps it as text, so one stray character cannot move the field's end.
//
// Detection. One pass over the data counts the five candidate field
// delimiters (tab, comma, space, semicolon, caret), the three record ends
// (CR, CR LF, LF) and double quotes. At every position the longest candidate
// that matches is taken, so CR LF counts once as CR LF and neither as CR nor
// as LF. Which delimiters are inside quotes depends on the field delimiter,
// since a quoted field opens only at a field's start, so the pass follows the
// double quotes under the qualifier rule in six readings at once: one per
// candidate field delimiter (that delimiter and the record ends bound fields)
// and one of the record ends alone. A candidate delimiter counts outside
// quotes in its own reading; a record end counts, for each candidate, in that
// candidate's reading (records ended, and the largest number of the candidate
// in one record) and once more in the reading of the record ends alone. The
// choice then reads a candidate's record end and field count from its own
// reading, so a stray quote inside a field moves no count. A separate scan
// follows each quote character under the same rule, with the definition's
// field delimiter, and counts the quoted fields it closes to find the
// qualifier. The index build is the only caller.
//
// Splitting. A record ends at the first record delimiter outside a quoted
// field; inside it, fields end at field delimiters outside a quoted field.
// The stored field keeps its qualifier bytes; QualifiedFieldReader reads the
// text back under the same rule.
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

// ---- Qualifier rule -------------------------------------------------------------

// The qualifier rule over the tokens of one reading of the data: a qualifier,
// a boundary (a field or record delimiter of the reading) or any other byte.
// Zero-initialised it stands at the start of a field.
//
//   state        qualifier           boundary                 other
//   FieldStart   Quoted: opens       FieldStart: delimits     Unquoted
//   Unquoted     Unquoted: text      FieldStart: delimits     Unquoted
//   Quoted       Held                Quoted: text             Quoted
//   Held         Quoted: doubled     FieldStart: the held     Quoted: the held
//                (one qualifier)     one closed, delimits     one was text
//
// Held at the end of the data closed its field; Quoted at the end is a
// quoted field left open. Callers find the tokens; LooksForQualifier and
// LooksForBoundary tell which tokens the state gives a meaning to (the
// splitter looks only for those, the qualifier first).
class QualifierRule {
public:
    enum Token : uint8 { kQualifierToken = 0, kBoundaryToken = 1, kOtherToken = 2 };
    enum Meaning : uint8 {
        kText,               // the token is text of the field
        kOpens,              // the qualifier opens a quoted field
        kHeld,               // a qualifier inside quoted text; the next token decides
        kDoubled,            // this qualifier and the held one are one qualifier of the text
        kLoneThenText,       // the held qualifier was text, and so is this byte
        kDelimits,           // the boundary ends an unquoted field
        kClosesAndDelimits,  // the held qualifier closed the field; the boundary ends it
    };

    Meaning Feed(Token token)
    {
        const transitionRec t = kTransitions[state_][token];
        state_ = t.next;
        return Meaning(t.meaning);
    }
    bool LooksForQualifier() const { return state_ != kUnquoted; }
    bool LooksForBoundary() const { return state_ != kQuoted; }
    // At the end of the data: a quoted field is left open, or the held
    // qualifier closes one.
    bool LeftOpen() const { return state_ == kQuoted; }
    bool Holding() const { return state_ == kHeldQualifier; }

private:
    enum State : uint8 { kFieldStart = 0, kUnquoted = 1, kQuoted = 2, kHeldQualifier = 3 };
    struct transitionRec {
        uint8 next;
        uint8 meaning;
    };
    // [state][token]: qualifier, boundary, other.
    static constexpr transitionRec kTransitions[4][3] = {
        {{kQuoted, kOpens}, {kFieldStart, kDelimits}, {kUnquoted, kText}},
        {{kUnquoted, kText}, {kFieldStart, kDelimits}, {kUnquoted, kText}},
        {{kHeldQualifier, kHeld}, {kQuoted, kText}, {kQuoted, kText}},
        {{kQuoted, kDoubled}, {kFieldStart, kClosesAndDelimits}, {kQuoted, kLoneThenText}},
    };
    uint8 state_;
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

// The readings the double quotes are followed in: 0 to 4 with the field
// delimiter of that field matcher, 5 with the record ends alone.
constexpr int32 kRecordEndsAloneReading = kFieldMatcherCount;
constexpr int32 kQuoteReadingCount = kFieldMatcherCount + 1;

struct delimiterMatcherRec {
    uint8 pattern[65];                 // Pascal string
    int16 kind;                        // kMatchFieldDelimiter, kMatchRecordEnd, kMatchQualifier
    int32 total;                       // every match
    // Matches outside quotes: a field delimiter in its own reading; a record
    // end (records ended) in the reading of the record ends alone; unused
    // for the qualifier.
    int32 outside;
    // Record ends only, per field-delimiter matcher, in that matcher's
    // reading: records ended, its `outside` count at the previous record
    // end, and the most of it seen in one record.
    int32 ended[kFieldMatcherCount];
    int32 noted[kFieldMatcherCount];
    int32 largest[kFieldMatcherCount];
};

struct delimiterStatsRec {
    int32 sampleLimit;                 // bytes the pass may consume
    int32 consumed;
    uint8 endOfData;                   // the last step looked past the end of the data
    uint8 done;
    uint8 textSinceMatch;              // bytes of no pattern since the last match
    QualifierRule quotes[kQuoteReadingCount];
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
// the field count. The candidates are tried in order (the definition's own
// kind, tab, comma, semicolon, caret, space, custom); the first that occurs
// outside quotes in its own reading and has a record end there is taken,
// with that record end and the field count of that reading. Without one the
// record end is the one of the record ends alone. A null stats reads as data
// with nothing counted.
int16 ChooseDelimiters(ptrPoolPage** pool, const ddfRec* definition, const delimiterStatsRec* stats,
                       ddfRec** detected, int16 status);

// The definition's field delimiter string (96 for a custom kind with an
// empty `fDelimiter`) and qualifier string: empty without qualifiers,
// "Auto-Detect" when it is to be detected, else `textQualifier`. Either out
// may be null.
int16 GetDelimiterStrings(const ddfRec* definition, StringPtr fieldDelimiter, StringPtr qualifier, int16 status);

// The qualifier that closes the most quoted fields over the whole data, each
// quote character followed under the qualifier rule with the field delimiter,
// CR and LF as boundaries: 34 (double quote), 39 (single quote) or 0. Ties go
// to the double quote.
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
    // The record delimiter is LF: a CR just before it, outside quoted text,
    // belongs to the line end (spreadsheets end their lines with CR LF).
    uint8 crBeforeLf;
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
    int32 endLength;         // bytes of the line end that ended it: the record delimiter, or CR LF
                             // where a CR before LF belongs to it; 0 when not ended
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
// A CR or LF in the record's unquoted fields: a line end that is not its
// record delimiter, which would join two lines into one record or leave a
// stray byte in a field. Its offset in data, or -1 when there is none.
int32 FindStrayLineEnd(const delimitedLayoutRec* layout, const uint8* data, const recordSplitRec& record,
                       const int32* fieldLengths);
// The general splitter, for delimiters and qualifiers of any length; layouts
// of one-byte strings take a faster path with the same answers.
int16 SplitPatternRecord(const delimitedLayoutRec* layout, const uint8* data, int32 length, int32* fieldLengths,
                         int32 maxFields, recordSplitRec* record);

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
    QualifierRule rule_{};
    int32 at_ = 0;
    int32 pending_ = 0;   // qualifier bytes still to hand out
    int after_ = -1;      // a byte to hand out after them
};

// The text of a field as QualifiedFieldReader reads it, with a one-character
// qualifier; without one (null, or not one character) the bytes as they are.
// destination holds at least length bytes; answers the bytes written.
int32 CopyQualifiedField(uint8* destination, const uint8* field, int32 length, ConstStringPtr qualifier);
