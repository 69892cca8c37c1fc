// Layout detection of delimited-text data files, the comparison with a record
// definition, and the record splitter (see DelimiterDetection.h).
//
// The matcher pass. Of the nine patterns only CR LF is longer than one byte,
// and no two share a first byte except CR and CR LF, so a step at one
// position is decided by at most two bytes: a byte that starts no pattern
// advances by one; a pattern byte is one match, CR followed by LF is one
// CR LF match. A step that had to look past the last byte of the data (its
// last byte matched) marks the end of the data; that flag later tells a
// file whose last line ends in a delimiter from one cut inside a value. Bytes
// between two matches are text in every reading, and a run of text means
// what one byte of it means, so the readings see one token for the run.
#include "engine/datasources/DelimiterDetection.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "common/FileLayer.h"
#include "common/StringHelpers.h"
#include "engine/datasources/DataEncoding.h"
#include "engine/datasources/Progress.h"
#include "engine/datasources/RecordDefinitionsStore.h"
#include "engine/datasources/TempFiles.h"
#include "engine/shell/Alerts.h"
#include "engine/shell/AppPrefs.h"
#include "engine/shell/MessageKeys.h"
#include "engine/reports/PtrPool.h"
#include "platform/sdk/CAlert.h"

namespace {

constexpr uint8 kTab = 9;
constexpr uint8 kLF = 10;
constexpr uint8 kCR = 13;
constexpr uint8 kDoubleQuote = 34;
constexpr uint8 kSingleQuote = 39;

// Questions and names (message numbers).
constexpr int32 kAskRecordEndMsg = 39;
constexpr int32 kRecordEndNameMsg = 40;         // 40 CR, 41 CR LF, 42 LF
constexpr int32 kUnknownRecordEndMsg = 43;
constexpr int32 kAskFieldDelimiterMsg = 44;
constexpr int32 kUnknownFieldDelimiterMsg = 50;
constexpr int32 kAskTooFewFieldsMsg = 51;
constexpr int32 kAskTooManyFieldsMsg = 52;
constexpr int32 kSummaryFirstMsg = 53;          // 53 to 56, one per difference bit

struct patternRec {
    const char* text;
    int16 kind;
};
constexpr patternRec kPatterns[kDelimiterMatcherCount] = {
    {"\t", kMatchFieldDelimiter}, {",", kMatchFieldDelimiter}, {" ", kMatchFieldDelimiter},
    {";", kMatchFieldDelimiter},  {"^", kMatchFieldDelimiter}, {"\r", kMatchRecordEnd},
    {"\r\n", kMatchRecordEnd},    {"\n", kMatchRecordEnd},     {"\"", kMatchQualifier},
};

// The matcher a byte starts (CR starts CR; CR LF is decided by the next byte).
struct byteTable {
    int8 matcher[256];
    constexpr byteTable() : matcher()
    {
        for (int i = 0; i < 256; ++i)
            matcher[i] = -1;
        matcher[kTab] = kMatcherTab;
        matcher[uint8(',')] = kMatcherComma;
        matcher[uint8(' ')] = kMatcherSpace;
        matcher[uint8(';')] = kMatcherSemicolon;
        matcher[uint8('^')] = kMatcherCaret;
        matcher[kCR] = kMatcherCR;
        matcher[kLF] = kMatcherLF;
        matcher[kDoubleQuote] = kMatcherQuote;
    }
};
constexpr byteTable kByteTable;

// One match in every reading: the quote is a qualifier in all of them, a
// record end a boundary in all of them, a field delimiter a boundary in its
// own reading only.
void ApplyMatch(delimiterStatsRec* stats, int32 m)
{
    QualifierRule* quotes = stats->quotes;
    if (stats->textSinceMatch) {
        // Runs of other bytes mean what one byte means, so one token stands
        // for the bytes since the last match.
        for (int32 r = 0; r < kQuoteReadingCount; ++r)
            quotes[r].Feed(QualifierRule::kOtherToken);
        stats->textSinceMatch = 0;
    }
    delimiterMatcherRec& matcher = stats->matchers[m];
    ++matcher.total;
    auto delimits = [](QualifierRule::Meaning meaning) {
        return meaning == QualifierRule::kDelimits || meaning == QualifierRule::kClosesAndDelimits;
    };
    switch (matcher.kind) {
    case kMatchQualifier:
        for (int32 r = 0; r < kQuoteReadingCount; ++r)
            quotes[r].Feed(QualifierRule::kQualifierToken);
        break;
    case kMatchFieldDelimiter:
        for (int32 r = 0; r < kQuoteReadingCount; ++r) {
            const bool own = r == m;
            const QualifierRule::Meaning meaning =
                quotes[r].Feed(own ? QualifierRule::kBoundaryToken : QualifierRule::kOtherToken);
            if (own && delimits(meaning))
                ++matcher.outside;
        }
        break;
    case kMatchRecordEnd:
        for (int32 r = 0; r < kQuoteReadingCount; ++r) {
            if (!delimits(quotes[r].Feed(QualifierRule::kBoundaryToken)))
                continue;
            if (r == kRecordEndsAloneReading) {
                ++matcher.outside;
                continue;
            }
            ++matcher.ended[r];
            const int32 now = stats->matchers[r].outside;
            const int32 inRecord = now - matcher.noted[r];
            if (inRecord > matcher.largest[r])
                matcher.largest[r] = inRecord;
            matcher.noted[r] = now;
        }
        break;
    }
}

// The record end of the counts: the most frequent, ties to CR, then CR LF;
// without any, the kind stays when the data ended on a pattern byte and is
// unknown otherwise.
int16 RecordEndOf(int32 cr, int32 crlf, int32 lf, bool endOfData, int16 kind)
{
    if (lf > cr && lf > crlf)
        return kRecordDelimiterLF;
    if (crlf > cr)
        return kRecordDelimiterCRLF;
    if (cr > 0)
        return kRecordDelimiterCR;
    return endOfData ? kind : int16(kRecordDelimiterUnknown);
}

bool IsRecordEndKind(int16 kind) { return kind >= kRecordDelimiterCR && kind <= kRecordDelimiterLF; }

void SetPStr(StringPtr out, const char* text)
{
    if (out)
        CStrToPStr(out, text);
}

// The string of a field delimiter kind; false for a custom kind whose string
// is empty.
bool FieldDelimiterString(const ddfRec* definition, int16 kind, StringPtr out)
{
    switch (kind) {
    case kFieldDelimiterComma:
        CStrToPStr(out, ",");
        return true;
    case kFieldDelimiterSpace:
        CStrToPStr(out, " ");
        return true;
    case kFieldDelimiterSemicolon:
        CStrToPStr(out, ";");
        return true;
    case kFieldDelimiterCaret:
        CStrToPStr(out, "^");
        return true;
    case kFieldDelimiterCustom:
        PStrCopy(out, definition->fDelimiter);
        return out[0] != 0;
    default:
        CStrToPStr(out, "\t");
        return true;
    }
}

// The field-delimiter matcher whose pattern is the string, or -1.
int32 FieldMatcherOf(ConstStringPtr s)
{
    if (s[0] != 1)
        return -1;
    const int8 m = kByteTable.matcher[s[1]];
    return m >= 0 && m < kFieldMatcherCount ? m : -1;
}

int32 HighestFieldNumber(const ddfRec* definition)
{
    int32 highest = 0;
    for (int32 i = 0; i < kMaxRecordFields && definition->fieldNames[i].name[0] != 0; ++i) {
        if (definition->fieldNames[i].column > highest)
            highest = definition->fieldNames[i].column;
    }
    return highest;
}

void RecordEndName(int16 kind, StringPtr out)
{
    GetMsgStr(out, kind >= kRecordDelimiterCR && kind <= kRecordDelimiterLF ? kRecordEndNameMsg + kind
                                                                            : kUnknownRecordEndMsg);
}

// Names of field delimiter kinds; the detected side names any other kind
// "unknown", the definition's side leaves it empty.
void FieldDelimiterName(const ddfRec* definition, int16 kind, bool detectedSide, StringPtr out)
{
    out[0] = 0;
    switch (kind) {
    case kFieldDelimiterTab:
        GetMsgStr(out, 45);
        break;
    case kFieldDelimiterComma:
        GetMsgStr(out, 46);
        break;
    case kFieldDelimiterSpace:
        GetMsgStr(out, 47);
        break;
    case kFieldDelimiterSemicolon:
        GetMsgStr(out, 49);
        break;
    case kFieldDelimiterCaret:
        GetMsgStr(out, 48);
        break;
    case kFieldDelimiterCustom:
        PStrCopy(out, definition->fDelimiter);
        break;
    default:
        if (detectedSide)
            GetMsgStr(out, kUnknownFieldDelimiterMsg);
        break;
    }
}

bool Ask(int32 message, ConstStr255Param p1, ConstStr255Param p2)
{
    Str255 text;
    GetMsgStr(text, message);
    return AskPStrArgs(text, p1, p2, nullptr, true, CAlert::eWarningIcon);
}

bool MatchesAt(const uint8* data, int32 length, int32 at, ConstStringPtr pattern)
{
    const int32 n = pattern[0];
    return at + n <= length && std::memcmp(data + at, pattern + 1, size_t(n)) == 0;
}

void CopyPattern(uint8* destination, ConstStringPtr source)
{
    const uint8 n = source ? (source[0] > 64 ? 64 : source[0]) : 0;
    destination[0] = n;
    if (n)
        std::memcpy(destination + 1, source + 1, n);
}

}   // namespace

// ---- Analyser state -----------------------------------------------------------

void InitDelimiterStats(delimiterStatsRec* stats, int32 sampleLimit)
{
    std::memset(stats, 0, sizeof(*stats));
    stats->sampleLimit = sampleLimit;
    for (int32 m = 0; m < kDelimiterMatcherCount; ++m) {
        CStrToPStr(stats->matchers[m].pattern, kPatterns[m].text);
        stats->matchers[m].kind = kPatterns[m].kind;
    }
}

void CountDelimiters(delimiterStatsRec* stats, const uint8* data, int32 length, bool skipUTF8Mark)
{
    int32 at = 0;
    if (skipUTF8Mark && length >= 3 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF) {
        at = 3;
        stats->consumed += 3;
    }
    while (!stats->done) {
        if (stats->consumed >= stats->sampleLimit || at >= length) {
            stats->done = 1;
            break;
        }
        int32 m = kByteTable.matcher[data[at]];
        int32 advance = 1;
        if (m < 0) {
            stats->textSinceMatch = 1;
        } else {
            if (m == kMatcherCR && at + 1 < length && data[at + 1] == kLF) {
                m = kMatcherCRLF;
                advance = 2;
            }
            // The step looked at the byte after its match: past the end?
            if (at + advance >= length)
                stats->endOfData = 1;
            ApplyMatch(stats, m);
        }
        at += advance;
        stats->consumed += advance;
        if (stats->endOfData)
            stats->done = 1;
    }
}

// ---- Detection ----------------------------------------------------------------

int16 DetectTextQualifier(const uint8* data, int32 length, uint8 fieldDelimiter)
{
    if (!data || length <= 0)
        return 0;
    const bool show = GetAppPrefs().GetByte(kPrefsShowProgress) != 0;
    UpdateProgressByKey(kSearchingQualifiersProgressKey, 0, show, 0, 0, 0);

    // [0] the double quote, [1] the single quote, each in its own reading.
    const uint8 quoteOf[2] = {kDoubleQuote, kSingleQuote};
    QualifierRule rules[2] = {};
    int32 closed[2] = {0, 0};
    const int32 tenth = length / 10 > 0 ? length / 10 : 1;
    int32 nextReport = tenth;
    for (int32 i = 0; i < length; ++i) {
        if (i >= nextReport) {
            UpdateProgressByKey(kSearchingQualifiersProgressKey, int32(int64(i) * 100 / length), show, 0, 0, 0);
            nextReport += tenth;
        }
        const uint8 b = data[i];
        const bool boundary = b == fieldDelimiter || b == kCR || b == kLF;
        for (int32 k = 0; k < 2; ++k) {
            const QualifierRule::Token token = b == quoteOf[k] ? QualifierRule::kQualifierToken
                                               : boundary      ? QualifierRule::kBoundaryToken
                                                               : QualifierRule::kOtherToken;
            if (rules[k].Feed(token) == QualifierRule::kClosesAndDelimits)
                ++closed[k];
        }
    }
    for (int32 k = 0; k < 2; ++k) {
        if (rules[k].Holding())
            ++closed[k];   // closed by the end of the data
    }
    UpdateProgressByKey(kSearchingQualifiersProgressKey, kProgressClose, show, 0, 0, 0);

    if (closed[1] > closed[0])
        return kSingleQuote;
    return closed[0] > 0 ? kDoubleQuote : 0;
}

int16 AnalyzeDataFile(ptrPoolPage** pool, const char* dataFilePath, delimiterStatsRec** stats, int16* utf8Answer,
                      StringPtr qualifierOut, ConstStringPtr fieldDelimiter, int16 status)
{
    if (status != 0)
        return status;
    if (utf8Answer)
        *utf8Answer = 0;
    if (qualifierOut)
        qualifierOut[0] = 0;
    if (!stats || !dataFilePath)
        return status;
    if (!pool)
        return kAnalyzerNoMemoryErr;

    int16 err = 0;
    const int32 size = GetFileSizeByPath(dataFilePath, &err);
    if (size < 0)
        return kDataReadErr;
    if (size == 0) {
        // The size of a file that cannot be opened reads as 0 as well.
        int16 fd = -1;
        if (FileOpen(dataFilePath, 1, &fd, nullptr, 0) != 0 || fd < 0)
            return kFileOpenErr;
        FileClose(fd);
    }

    if (!*stats) {
        *stats = reinterpret_cast<delimiterStatsRec*>(PtrPoolNew(sizeof(delimiterStatsRec), pool));
        if (!*stats)
            return kAnalyzerNoMemoryErr;
    }
    InitDelimiterStats(*stats, size > 0 ? size : kAnalysisSampleLimit);
    if (size == 0) {
        // Nothing to detect: the pass is over before it starts.
        (*stats)->sampleLimit = 0;
        (*stats)->done = 1;
        return status;
    }

    bufferedFileRec* reader = nullptr;
    status = OpenBufferedFile(pool, dataFilePath, 1, 0, size, 0, &reader, status);
    if (status != 0)
        return status;
    if (!reader)
        return kDataReadErr;
    status = FillBufferedFile(reader, -1, kDataReadErr, status);
    if (status == 0) {
        const uint8* data = reader->buffer;
        const int32 length = reader->byteCount;
        bool utf8 = false;
        if (utf8Answer) {
            int16 code = kEncodingCodeASCII;
            DetectFileEncoding(data, length, &code);
            utf8 = code == kEncodingCodeUTF8;
            *utf8Answer = utf8 ? 1 : 0;
        }
        if (qualifierOut && fieldDelimiter && fieldDelimiter[0] > 0) {
            const int16 q = DetectTextQualifier(data, length, fieldDelimiter[1]);
            if (q != 0) {
                qualifierOut[0] = 1;
                qualifierOut[1] = uint8(q);
            }
        }
        CountDelimiters(*stats, data, length, utf8);
    }
    CloseBufferedFile(pool, &reader);
    return status;
}

int16 GetDelimiterStrings(const ddfRec* definition, StringPtr fieldDelimiter, StringPtr qualifier, int16 status)
{
    if (status != 0 || !definition)
        return status;
    Str255 field;
    if (!FieldDelimiterString(definition, definition->fieldDelimiter, field))
        return kEmptyCustomDelimiterErr;
    if (fieldDelimiter)
        PStrCopy(fieldDelimiter, field);
    if (qualifier) {
        if (!definition->useTextQualifier)
            qualifier[0] = 0;
        else if (definition->autoDetectTextQualifier)
            CStrToPStr(qualifier, kAutoDetectQualifier);
        else
            PStrCopy(qualifier, definition->textQualifier);
    }
    return status;
}

int16 ChooseDelimiters(ptrPoolPage** pool, const ddfRec* definition, const delimiterStatsRec* stats,
                       ddfRec** detected, int16 status)
{
    if (status != 0 || !definition || !detected)
        return status;
    *detected = nullptr;
    auto* copy = pool ? reinterpret_cast<ddfRec*>(PtrPoolNew(sizeof(ddfRec), pool)) : nullptr;
    if (!copy)
        return kLayoutCopyNoMemoryErr;
    std::memcpy(copy, definition, sizeof(ddfRec));
    *detected = copy;

    delimiterStatsRec empty;
    if (!stats) {
        InitDelimiterStats(&empty, 0);
        empty.done = 1;
        stats = &empty;
    }

    // 1. Record end of the record ends alone, kept when no field delimiter
    // is accepted.
    const delimiterMatcherRec* ends = &stats->matchers[kMatcherCR];   // CR, CR LF, LF
    const bool endOfData = stats->endOfData != 0;
    copy->recordDelimiter = RecordEndOf(ends[0].outside, ends[1].outside, ends[2].outside, endOfData,
                                        definition->recordDelimiter);

    // 2. Field delimiter: the definition's own kind first, then a fixed order;
    // the first that occurs outside quotes in its own reading and has a
    // record end there wins, with that record end.
    const int16 order[] = {definition->fieldDelimiter, kFieldDelimiterTab,   kFieldDelimiterComma,
                           kFieldDelimiterSemicolon,   kFieldDelimiterCaret, kFieldDelimiterSpace,
                           kFieldDelimiterCustom};
    int16 accepted = kFieldDelimiterNone;
    int32 acceptedMatcher = -1;
    for (size_t i = 0; i < sizeof(order) / sizeof(order[0]); ++i) {
        Str255 s;
        if (!FieldDelimiterString(definition, order[i], s)) {
            // An empty custom delimiter is a fault of the definition only
            // when it is the definition's own kind; as a later candidate it
            // simply cannot occur.
            if (i == 0) {
                copy->fieldDelimiter = kFieldDelimiterNone;
                return kEmptyCustomDelimiterErr;
            }
            continue;
        }
        const int32 m = FieldMatcherOf(s);
        if (m < 0 || stats->matchers[m].outside == 0)
            continue;
        const int16 end = RecordEndOf(ends[0].ended[m], ends[1].ended[m], ends[2].ended[m], endOfData,
                                      definition->recordDelimiter);
        if (!IsRecordEndKind(end))
            continue;
        copy->recordDelimiter = end;
        accepted = order[i];
        acceptedMatcher = m;
        break;
    }
    copy->fieldDelimiter = accepted;

    // 3. Field count.
    int32 fieldCount = 1;
    if (acceptedMatcher >= 0) {
        const int32 largest = ends[copy->recordDelimiter].largest[acceptedMatcher];
        fieldCount = (largest > 0 ? largest : stats->matchers[acceptedMatcher].outside) + 1;
    }
    if (fieldCount > 0x7FFF)
        fieldCount = 0x7FFF;

    // 4. One field-table entry carrying the count.
    std::memset(copy->fieldNames, 0, sizeof(copy->fieldNames));
    copy->fieldNames[0].column = int16(fieldCount);
    CStrToPStr(copy->fieldNames[0].name, kLastFieldName);
    return status;
}

int16 CompareWithDetectedLayout(const ddfRec* definition, const ddfRec* detected, bool ask, uint8* proceed,
                                int16* answer, StringPtr summary, int16 status)
{
    if (status != 0)
        return status;
    if (proceed)
        *proceed = 1;
    if (answer)
        *answer = 0;
    if (summary)
        summary[0] = 0;
    if (!definition || !detected)
        return status;

    bool goOn = true;
    int16 bits = 0;
    auto question = [&](int32 message, ConstStr255Param p1, ConstStr255Param p2) {
        if (ask && goOn && !Ask(message, p1, p2))
            goOn = false;
    };

    if (definition->recordDelimiter != kRecordDelimiterDetect &&
        definition->recordDelimiter != detected->recordDelimiter) {
        bits |= kLayoutRecordEndDiffers;
        Str255 ours, found;
        RecordEndName(definition->recordDelimiter, ours);
        RecordEndName(detected->recordDelimiter, found);
        question(kAskRecordEndMsg, ours, found);
    }
    if (definition->fieldDelimiter != detected->fieldDelimiter) {
        bits |= kLayoutFieldDelimiterDiffers;
        Str255 ours, found;
        FieldDelimiterName(definition, definition->fieldDelimiter, false, ours);
        FieldDelimiterName(detected, detected->fieldDelimiter, true, found);
        question(kAskFieldDelimiterMsg, ours, found);
    }
    const int32 fieldCount = detected->fieldNames[0].column;
    if (fieldCount > kMaxRecordFields) {
        bits |= kLayoutTooManyFields;
        Str255 most, count;
        NumToPStr(kMaxRecordFields, most);
        NumToPStr(fieldCount, count);
        question(kAskTooManyFieldsMsg, most, count);
    }
    const int32 highest = HighestFieldNumber(definition);
    if (fieldCount < highest) {
        bits |= kLayoutTooFewFields;
        Str255 used, count;
        NumToPStr(highest, used);
        NumToPStr(fieldCount, count);
        question(kAskTooFewFieldsMsg, used, count);
    }

    if (bits != 0) {
        if (answer)
            *answer = goOn ? 1 : kLayoutAnswerRefused;
        if (summary) {
            for (int32 bit = 0; bit < 4; ++bit) {
                if (!(bits & (1 << bit)))
                    continue;
                Str255 line;
                GetMsgStr(line, kSummaryFirstMsg + bit);
                if (summary[0] > 0)
                    PStrAppendCStr(summary, "\r");
                PStrAppend(summary, line);
            }
        }
    }
    if (proceed)
        *proceed = goOn ? 1 : 0;
    return status;
}

int16 CheckDataLayout(ptrPoolPage** pool, const ddfRec* definition, bool ask, const char* dataFilePath,
                      uint8* proceed, int16* answer, StringPtr summary, int16 status)
{
    if (status != 0)
        return status;
    if (proceed)
        *proceed = 1;
    if (answer)
        *answer = 0;
    if (summary)
        summary[0] = 0;
    if (!definition || !GetAppPrefs().GetByte(kPrefsCheckDataLayout))
        return status;

    delimiterStatsRec* stats = nullptr;
    ddfRec* detected = nullptr;
    status = AnalyzeDataFile(pool, dataFilePath, &stats, nullptr, nullptr, nullptr, status);
    // An empty data file shows no layout, so there is nothing to compare.
    if (status == 0 && stats && stats->consumed > 0) {
        status = ChooseDelimiters(pool, definition, stats, &detected, status);
        status = CompareWithDetectedLayout(definition, detected, ask, proceed, answer, summary, status);
    }
    if (detected)
        PtrPoolDispose(reinterpret_cast<Ptr>(detected), pool);
    if (stats)
        PtrPoolDispose(reinterpret_cast<Ptr>(stats), pool);
    return status;
}

// ---- Splitting ----------------------------------------------------------------

void SetDelimitedLayout(delimitedLayoutRec* layout, ConstStringPtr fieldDelimiter, ConstStringPtr qualifier,
                        ConstStringPtr recordDelimiter)
{
    CopyPattern(layout->fieldDelimiter, fieldDelimiter);
    CopyPattern(layout->qualifier, qualifier);
    CopyPattern(layout->recordDelimiter, recordDelimiter);
    layout->crBeforeLf = layout->recordDelimiter[0] == 1 && layout->recordDelimiter[1] == '\n' ? 1 : 0;
}

void GetRecordDelimiterString(int16 recordDelimiterKind, StringPtr out)
{
    switch (recordDelimiterKind) {
    case kRecordDelimiterLF:
        SetPStr(out, "\n");
        break;
    case kRecordDelimiterCRLF:
        SetPStr(out, "\r\n");
        break;
    default:
        SetPStr(out, "\r");
        break;
    }
}

namespace {

// SplitDelimitedRecord for delimiters and qualifier of at most one byte each
// (the usual layout): the same rule, with runs of plain text skipped through
// a byte table instead of pattern matches at every byte.
int16 SplitOneByteRecord(const delimitedLayoutRec* layout, const uint8* data, int32 length, int32* fieldLengths,
                         int32 maxFields, recordSplitRec* record)
{
    const int32 f = layout->fieldDelimiter[0] ? layout->fieldDelimiter[1] : 256;
    const int32 r = layout->recordDelimiter[0] ? layout->recordDelimiter[1] : 256;
    const int32 q = layout->qualifier[0] ? layout->qualifier[1] : 256;
    // Unquoted text runs to the next field or record delimiter, looked for
    // sixteen bytes at a time; an absent delimiter stands in for the other.
    const bool anyStop = f < 256 || r < 256;
    const uint8 stopA = uint8(f < 256 ? f : r);
    const uint8 stopB = uint8(r < 256 ? r : f);
    auto nextStop = [&](int32 at) {
        if (!anyStop)
            return length;
#if defined(__SSE2__)
        const __m128i a = _mm_set1_epi8(char(stopA));
        const __m128i b = _mm_set1_epi8(char(stopB));
        for (; at + 16 <= length; at += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at));
            const int hits = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, a), _mm_cmpeq_epi8(v, b)));
            if (hits != 0)
                return at + __builtin_ctz(unsigned(hits));
        }
#endif
        while (at < length && data[at] != stopA && data[at] != stopB)
            ++at;
        return at;
    };

    auto crlfAt = [&](int32 at) {
        return layout->crBeforeLf && at + 1 < length && data[at] == '\r' && data[at + 1] == '\n';
    };

    int32 fields = 0;
    int32 fieldLength = 0;
    int32 i = 0;
    bool quoted = false;
    bool fieldStart = true;
    while (i < length) {
        if (quoted) {
            const void* found = std::memchr(data + i, q, size_t(length - i));
            const int32 at = found ? int32(static_cast<const uint8*>(found) - data) : length;
            fieldLength += at - i;
            i = at;
            if (i == length)
                break;
            int32 taken = 1;
            const int32 after = i + 1;
            if (after < length && data[after] == q)
                taken = 2;   // doubled: one qualifier of the text
            else if (after >= length || data[after] == r || data[after] == f || crlfAt(after))
                quoted = false;   // closing
            fieldLength += taken;
            i += taken;
            continue;
        }
        if (fieldStart && data[i] == q) {
            quoted = true;
            fieldStart = false;
            record->hasData = 1;
            ++fieldLength;
            ++i;
            continue;
        }
        const int32 from = i;
        i = nextStop(i);
        // A CR that closes the unquoted text before the LF is the line end's.
        const bool crEnd = i < length && data[i] == r && i > from && crlfAt(i - 1);
        if (i - from - (crEnd ? 1 : 0) > 0) {
            fieldLength += i - from - (crEnd ? 1 : 0);
            record->hasData = 1;
            fieldStart = false;
        }
        if (i == length)
            break;
        if (data[i] == r) {
            record->endLength = crEnd ? 2 : 1;
            ++i;
            record->ended = 1;
            break;
        }
        if (fields + 1 >= maxFields)
            return kTooManyFieldsErr;
        fieldLengths[fields++] = fieldLength;
        fieldLength = 0;
        record->delimiterLength = 1;
        ++i;
        fieldStart = true;
    }
    fieldLengths[fields++] = fieldLength;
    record->fieldCount = fields;
    record->length = i;
    record->openQualifier = quoted ? 1 : 0;
    return 0;
}

}   // namespace

int16 SplitDelimitedRecord(const delimitedLayoutRec* layout, const uint8* data, int32 length, int32* fieldLengths,
                           int32 maxFields, recordSplitRec* record, int16 status)
{
    if (status != 0)
        return status;
    std::memset(record, 0, sizeof(*record));
    if (maxFields < 1)
        return kTooManyFieldsErr;
    if (layout->fieldDelimiter[0] <= 1 && layout->recordDelimiter[0] <= 1 && layout->qualifier[0] <= 1)
        return SplitOneByteRecord(layout, data, length, fieldLengths, maxFields, record);
    return SplitPatternRecord(layout, data, length, fieldLengths, maxFields, record);
}

int32 FindStrayLineEnd(const delimitedLayoutRec* layout, const uint8* data, const recordSplitRec& record,
                       const int32* fieldLengths)
{
    const int32 text = record.length - record.endLength;
    // Most records hold neither byte: two scans decide.
    if (text <= 0 || (!std::memchr(data, '\r', size_t(text)) && !std::memchr(data, '\n', size_t(text))))
        return -1;
    const uint8* q = layout->qualifier;
    int32 at = 0;
    for (int32 f = 0; f < record.fieldCount; ++f) {
        const int32 length = fieldLengths[f];
        // A quoted field is quoted to its end: its line ends are text.
        const bool quoted = q[0] > 0 && length >= q[0] && std::memcmp(data + at, q + 1, q[0]) == 0;
        for (int32 i = at; !quoted && i < at + length; ++i)
            if (data[i] == '\r' || data[i] == '\n')
                return i;
        at += length + record.delimiterLength;
    }
    return -1;
}

int16 SplitPatternRecord(const delimitedLayoutRec* layout, const uint8* data, int32 length, int32* fieldLengths,
                         int32 maxFields, recordSplitRec* record)
{
    std::memset(record, 0, sizeof(*record));
    if (maxFields < 1)
        return kTooManyFieldsErr;
    const uint8* fd = layout->fieldDelimiter;
    const uint8* qu = layout->qualifier;
    const uint8* rd = layout->recordDelimiter;
    // A first byte that no string can start with; 256 never equals a byte.
    const int32 f0 = fd[0] ? fd[1] : 256;
    const int32 q0 = qu[0] ? qu[1] : 256;
    const int32 r0 = rd[0] ? rd[1] : 256;
    const int32 q = qu[0];

    QualifierRule rule{};
    int32 fields = 0;
    int32 fieldLength = 0;
    int32 i = 0;
    while (i < length) {
        const uint8 b = data[i];
        if (rule.LooksForQualifier() && b == q0 && MatchesAt(data, length, i, qu)) {
            rule.Feed(QualifierRule::kQualifierToken);
            fieldLength += q;
            i += q;
            record->hasData = 1;
            continue;
        }
        if (rule.LooksForBoundary()) {
            const bool crlf = layout->crBeforeLf && b == '\r' && i + 1 < length && data[i + 1] == '\n';
            if (crlf || (b == r0 && MatchesAt(data, length, i, rd))) {
                rule.Feed(QualifierRule::kBoundaryToken);
                record->endLength = crlf ? 2 : rd[0];
                i += record->endLength;
                record->ended = 1;
                break;
            }
            if (b == f0 && MatchesAt(data, length, i, fd)) {
                if (fields + 1 >= maxFields)
                    return kTooManyFieldsErr;
                rule.Feed(QualifierRule::kBoundaryToken);
                fieldLengths[fields++] = fieldLength;
                fieldLength = 0;
                record->delimiterLength = fd[0];
                i += fd[0];
                continue;
            }
        }
        // Text, quoted or not; a qualifier inside an unquoted field included.
        rule.Feed(QualifierRule::kOtherToken);
        ++fieldLength;
        record->hasData = 1;
        ++i;
    }
    fieldLengths[fields++] = fieldLength;
    record->fieldCount = fields;
    record->length = i;
    record->openQualifier = rule.LeftOpen() ? 1 : 0;
    return 0;
}

QualifiedFieldReader::QualifiedFieldReader(const uint8* field, int32 length, ConstStringPtr qualifier)
    : field_(field), length_(field ? length : 0), qualifier_(qualifier && qualifier[0] > 0 ? qualifier : nullptr)
{
}

// The field was cut by the splitter, so nothing in it is a boundary: a held
// qualifier at its end is the closing one.
int QualifiedFieldReader::Next()
{
    for (;;) {
        if (pending_ > 0) {
            const int b = qualifier_[1 + qualifier_[0] - pending_];
            --pending_;
            return b;
        }
        if (after_ >= 0) {
            const int b = after_;
            after_ = -1;
            return b;
        }
        if (at_ >= length_)
            return -1;
        if (!qualifier_)
            return field_[at_++];
        if (rule_.LooksForQualifier() && field_[at_] == qualifier_[1] && MatchesAt(field_, length_, at_, qualifier_)) {
            at_ += qualifier_[0];
            if (rule_.Feed(QualifierRule::kQualifierToken) == QualifierRule::kDoubled)
                pending_ = qualifier_[0];
            continue;   // an opening or held qualifier gives nothing yet
        }
        const int b = field_[at_++];
        if (rule_.Feed(QualifierRule::kOtherToken) != QualifierRule::kLoneThenText)
            return b;
        pending_ = qualifier_[0];
        after_ = b;
    }
}

int32 CopyQualifiedField(uint8* destination, const uint8* field, int32 length, ConstStringPtr qualifier)
{
    if (length <= 0)
        return 0;
    QualifiedFieldReader reader(field, length, qualifier && qualifier[0] == 1 ? qualifier : nullptr);
    int32 out = 0;
    for (int b = reader.Next(); b >= 0; b = reader.Next())
        destination[out++] = uint8(b);
    return out;
}
