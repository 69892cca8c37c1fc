// The index builder (see IndexBuilder.h). One buildState carries the parser
// settings, the run buffer and the files of one build; each pass is a
// function that takes and answers the status.
//
// Run buffer layout: one block, run entries packed back to back from its
// start, and from its end downwards one slot per entry holding the first
// eight bytes of its folded key as a big-endian word and the entry's
// position, so that most comparisons of the in-memory sort are one integer
// comparison; the radix sort's spare slots lie just below the slots. A run
// is full when entries and twice the slots would meet.
//
// Run entry: the keyed record entry with everything behind the key as
// variable-length numbers (seven bits a byte, low bits first), one byte for
// most of them, which roughly halves the bytes the runs take:
//   int32 entry length, int32 data offset, the key as a Pascal string,
//   record number, data length, one byte (bit 0: has data; above it: the
//   field delimiter length), field count, the field lengths.
// Only the build writes and reads it; the index file has the record entry.
#include "engine/datasources/IndexBuilder.h"

#include <sys/stat.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cerrno>
#include <bit>
#include <cstring>
#include <string>
#include <vector>

#include "common/FileLayer.h"
#include "common/StringHelpers.h"
#include "engine/datasources/DataEncoding.h"
#include "engine/datasources/DelimiterDetection.h"
#include "engine/datasources/IndexFile.h"
#include "engine/datasources/MergeSort.h"
#include "engine/datasources/Progress.h"
#include "engine/datasources/TempFiles.h"
#include "engine/shell/AppPrefs.h"
#include "engine/shell/EngineGlobals.h"
#include "engine/shell/MessageKeys.h"
#include "engine/reports/PtrPool.h"
#include "platform/mac/MacMemory.h"

namespace {

constexpr OSType kIndexCreator = 0x56785874;   // 'VxXt'
constexpr OSType kBinaryType = 0x42494E41;     // 'BINA'
constexpr int32 kBuildingIndexMsg = 16;
constexpr int32 kDescriptorSize = 8;
// A record is taken from the read block only when every delimiter that
// could still start inside it ends inside the block.
constexpr int32 kMatchReach = 64;

constexpr int32 kRunEntryOffsetAt = 4;
constexpr int32 kRunEntryKeyAt = 8;
constexpr int32 kMaxVarint = 5;
// Least length besides the key: five numbers of one byte and the flags.
constexpr keyedLayoutRec kRunEntryLayout = {kRunEntryKeyAt, kRunEntryOffsetAt, kRunEntryKeyAt + 6};
// The longest run entry of a record of n fields with a key of k bytes.
constexpr int32 RunEntryBound(int32 k, int32 n) { return kRunEntryKeyAt + 1 + k + 3 * kMaxVarint + 1 + kMaxVarint * n; }
constexpr int32 kMaxRunEntry = RunEntryBound(kMaxIndexKeyLength, kMaxRecordFields);
constexpr int32 kMaxRecordEntry = kRecordEntryFixedSize + 4 * kMaxRecordFields;
// The flags byte holds the field delimiter length beside bit 0.
static_assert(2 * (sizeof(delimitedLayoutRec::fieldDelimiter) - 1) + 1 <= 255);
// A slot and its spare.
constexpr int32 kSlotBytes = 2 * int32(sizeof(runSlotRec));
constexpr size_t kFetchAhead = 16;

// A run buffer that stays within the processor's caches sorts and writes
// faster than one that holds a whole 100 MB file.
const indexBuildLimitsRec kDefaultLimits = {32 << 20, 1 << 20, 32 << 20, 1 << 20};
indexBuildLimitsRec gLimits = kDefaultLimits;
indexBuildReportRec gReport = {};

const char* const kTempNames[] = {"idx1.tmp", "idx2.tmp", "ix.tmp", "idx3.tmp", "idx4.tmp"};
enum TempFile { kIdx1, kIdx2, kIx, kIdx3, kIdx4, kTempCount };
// Ends the passes after a refused layout question; never answered.
constexpr int16 kRefusedStatus = -32768;
// The index written with the key count of pass 1 found a key in more than
// one run: it is written again after counting; never answered.
constexpr int16 kKeyCountMissed = -32767;

inline int32 Int32At(const uint8* p)
{
    int32 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline void PutInt32(uint8* p, int32 v) { std::memcpy(p, &v, sizeof v); }

inline uint8* PutVarint(uint8* p, uint32 v)
{
    while (v >= 0x80) {
        *p++ = uint8(v | 0x80);
        v >>= 7;
    }
    *p++ = uint8(v);
    return p;
}

// Null when the number runs past end or over five bytes.
inline const uint8* GetVarint(const uint8* p, const uint8* end, uint32* v)
{
    if (p < end && *p < 0x80) {
        *v = *p;
        return p + 1;
    }
    uint32 value = 0;
    for (int32 shift = 0; shift < 7 * kMaxVarint; shift += 7) {
        if (p >= end)
            return nullptr;
        const uint8 b = *p++;
        value |= uint32(b & 0x7F) << shift;
        if (b < 0x80) {
            *v = value;
            return p;
        }
    }
    return nullptr;
}

struct UpperTable {
    uint8 byte[256];
    constexpr UpperTable() : byte{}
    {
        for (int i = 0; i < 256; ++i)
            byte[i] = uint8(i >= 'a' && i <= 'z' ? i - ('a' - 'A') : i);
    }
};
constexpr UpperTable kUpper;

// Equality of two keys under the sort's rule: folded unless caseSensitive,
// a zero byte ending a key.
bool KeysEqual(const uint8* a, int32 lengthA, const uint8* b, int32 lengthB, bool caseSensitive)
{
    const int32 common = std::min(lengthA, lengthB);
    for (int32 i = 0; i < common; ++i) {
        const uint8 ca = caseSensitive ? a[i] : kUpper.byte[a[i]];
        const uint8 cb = caseSensitive ? b[i] : kUpper.byte[b[i]];
        if (ca != cb)
            return false;
        if (ca == 0)
            return true;
    }
    if (lengthA == lengthB)
        return true;
    return lengthA < lengthB ? b[common] == 0 : a[common] == 0;
}

// Writes a buffered file out and answers failCode on failure.
inline int16 Put(bufferedFileRec* file, const void* bytes, int32 count, int16 failCode, int16 status)
{
    return PutBufferedBytes(file, bytes, count, failCode, status);
}

struct buildState {
    ptrPoolPage* pool = nullptr;
    const ddfRec* definition = nullptr;
    const char* dataPath = nullptr;
    int64 dataSize = 0;   // when the build began: no more is read
    std::string temp[kTempCount];

    // Parser settings.
    delimitedLayoutRec layout = {};
    Str255 qualifierUsed = {0};
    bool detectQualifier = false;
    int16 encodingUsed = 0;
    int32 keyField = -1;          // 0-based field of the key, -1 none
    bool caseSensitive = false;
    bool wantOffsets = false;

    // Pass 1.
    uint8* arena = nullptr;                   // the run buffer
    int32 arenaSize = 0;
    int32 arenaUsed = 0;                      // entry bytes
    size_t slotCount = 0;                     // slots below the buffer's end
    int64 runKeyBytes = 0;                    // key bytes of the entries
    bufferedFileRec* runFile = nullptr;       // "idx2.tmp"
    bufferedFileRec* runDirectory = nullptr;  // "idx1.tmp"
    int32 runs = 0;                           // runs in the directory
    int32 runStart = 0;
    bool haveRunLast = false;
    uint8 runLast[kRunEntryKeyAt + 256];      // head of the open run's last entry
    uint64 runLastHot = 0;
    bool memoryRun = false;                   // the last run buffer stayed, sorted, beside the run files
    bool memoryContinues = false;             // ... and continues the last run of the directory
    int32 records = 0;
    int64 recordBytes = 0;                    // record entries without keys

    // Keys and their key-entry bytes: summed over the runs by pass 1, which
    // is exact unless a key lies in more than one run; counted over the
    // sorted entries when that happened.
    bool keysExact = false;
    int32 keys = 0;
    int64 keyEntryBytes = 0;

    runSlotRec* Slots() const { return reinterpret_cast<runSlotRec*>(arena + arenaSize) - slotCount; }
};

// ---- Temporary files ------------------------------------------------------------

int16 CreateIndexTempFiles(buildState& s, const char* indexPath, int16 status)
{
    if (status != 0)
        return status;
    const char* slash = std::strrchr(indexPath, '/');
    if (slash == nullptr)
        return kTempPathErr;
    const std::string folder(indexPath, size_t(slash - indexPath) + 1);
    for (int32 i = 0; i < kTempCount; ++i) {
        s.temp[i] = folder + kTempNames[i];
        if (s.temp[i].size() >= size_t(kPathBufferSize))
            return kTempPathErr;
        int16 err = 0;
        if (FileDelete(s.temp[i].c_str(), &err, 0) != 0)
            return kTempDeleteErr;
        if (FileCreate(s.temp[i].c_str(), kIndexCreator, kBinaryType, &err, 0) != 0)
            return kTempCreateErr;
    }
    return 0;
}

void DeleteIndexTempFiles(buildState& s)
{
    for (const std::string& path : s.temp) {
        if (!path.empty())
            FileDelete(path.c_str(), nullptr, 0);
    }
}

// ---- Pass 1: records into sorted runs ------------------------------------------------

int16 SetupRecordParser(buildState& s, int16 status)
{
    if (status != 0)
        return status;
    const ddfRec* d = s.definition;
    Str255 fieldDelimiter;
    status = GetDelimiterStrings(d, fieldDelimiter, s.qualifierUsed, status);
    if (status != 0)
        return status;
    s.encodingUsed = d->dataType;
    int16 recordKind = d->recordDelimiter;
    s.detectQualifier = d->useTextQualifier != 0 && DetectsTextQualifier(d);

    if (recordKind == kRecordDelimiterDetect || d->dataType == kDataTypeDetect || s.detectQualifier) {
        delimiterStatsRec* stats = nullptr;
        int16 utf8 = 0;
        Str255 detected = {0};
        status = AnalyzeDataFile(&s.pool, s.dataPath, &stats, d->dataType == kDataTypeDetect ? &utf8 : nullptr,
                                 s.detectQualifier ? detected : nullptr, fieldDelimiter, status);
        if (status == 0 && recordKind == kRecordDelimiterDetect) {
            ddfRec* chosen = nullptr;
            status = ChooseDelimiters(&s.pool, d, stats, &chosen, status);
            if (status == 0)
                recordKind = chosen->recordDelimiter;
            PtrPoolDispose(reinterpret_cast<Ptr>(chosen), &s.pool);
        }
        PtrPoolDispose(reinterpret_cast<Ptr>(stats), &s.pool);
        if (status != 0)
            return status;
        if (d->dataType == kDataTypeDetect)
            s.encodingUsed = utf8 ? kDataTypeUTF8 : kDataType8Bit;
        if (s.detectQualifier)
            PStrCopy(s.qualifierUsed, detected);
    }
    Str255 recordDelimiter;
    GetRecordDelimiterString(recordKind, recordDelimiter);
    SetDelimitedLayout(&s.layout, fieldDelimiter, s.qualifierUsed, recordDelimiter);

    const int16 keyNumber = GetKeyFieldNumber(d);
    s.keyField = keyNumber > 0 ? keyNumber - 1 : -1;
    s.caseSensitive = d->useKeyfieldCase != 0;
    s.wantOffsets = GetAppPrefs().GetByte(kPrefsIndexRecordOffsets) != 0;
    return 0;
}

// The key of a field: its text under the splitter's qualifier rule, at most
// 64 bytes.
int32 TakeKey(const uint8* field, int32 length, ConstStringPtr qualifier, uint8* key)
{
    // A field that does not start with the qualifier is its bytes.
    const int32 q = qualifier != nullptr ? qualifier[0] : 0;
    if (q == 0 || length < q || std::memcmp(field, qualifier + 1, size_t(q)) != 0) {
        const int32 k = std::min(length, kMaxIndexKeyLength);
        std::memcpy(key, field, size_t(k));
        return k;
    }
    QualifiedFieldReader reader(field, length, qualifier);
    int32 k = 0;
    for (int b = reader.Next(); b >= 0 && k < kMaxIndexKeyLength; b = reader.Next())
        key[k++] = uint8(b);
    return k;
}

// Whether a stream of bytes, taken block by block, is UTF-8 text with at
// least one multi-byte sequence (the encoding detector's UTF-8 rule over the
// whole file, without holding it whole).
class UTF8Scanner {
public:
    void Scan(const uint8* bytes, int32 count)
    {
        int32 i = 0;
        // A byte-order mark before ASCII text is no UTF-8 character to
        // mis-read: 8-bit reading keeps it in the first field.
        if (!started_ && count >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF)
            i = 3;
        started_ = started_ || count > 0;
        for (; i < count && valid_; ++i) {
            // ASCII bytes without a zero byte, sixteen or eight at a time.
#if defined(__SSE2__)
            while (need_ == 0 && i + 16 <= count) {
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
                if (_mm_movemask_epi8(_mm_or_si128(v, _mm_cmpeq_epi8(v, _mm_setzero_si128()))) != 0)
                    break;
                i += 16;
            }
#endif
            while (need_ == 0 && i + 8 <= count) {
                uint64 word;
                std::memcpy(&word, bytes + i, sizeof word);
                const uint64 zeroByte = (word - 0x0101010101010101ull) & ~word & 0x8080808080808080ull;
                if (((word & 0x8080808080808080ull) | zeroByte) != 0)
                    break;
                i += 8;
            }
            if (i >= count)
                break;
            const uint8 b = bytes[i];
            if (need_ > 0) {
                valid_ = b >= 0x80 && b <= 0xBF;
                --need_;
            } else if (b == 0) {
                valid_ = false;
            } else if (b >= 0x80) {
                need_ = b >= 0xC2 && b <= 0xDF ? 1 : b >= 0xE0 && b <= 0xEF ? 2 : b >= 0xF0 && b <= 0xF4 ? 3 : -1;
                valid_ = need_ > 0;
                multiByte_ = true;
            }
        }
    }
    bool IsUTF8() const { return valid_ && multiByte_ && need_ == 0; }

private:
    bool started_ = false;
    bool valid_ = true;
    bool multiByte_ = false;
    int32 need_ = 0;
};

// The parameter "^1" of the status's error text.
void SetBuildMessageParam(const char* text)
{
    if (StringPtr param = GetMessageParamBuffer())
        CStrToPStr(param, text);
}

// A read of the data file that failed: why, and the file.
int16 DataReadFailure(const buildState& s, const char* why)
{
    SetBuildMessageParam((std::string(why) + " (" + s.dataPath + ")").c_str());
    return kDataFileReadErr;
}

// CR, LF or CRLF: the name of a record delimiter string.
const char* LineEndName(ConstStringPtr recordDelimiter)
{
    if (recordDelimiter[0] == 2)
        return "CRLF";
    return recordDelimiter[0] == 1 && recordDelimiter[1] == '\n' ? "LF" : "CR";
}

// Closes the open run of "idx2.tmp": its descriptor goes to the directory.
int16 CloseRun(buildState& s, int16 status)
{
    if (status != 0 || !s.haveRunLast)
        return status;
    const int32 end = BufferedFileEnd(s.runFile);
    const int32 descriptor[2] = {s.runStart, end - s.runStart};
    status = Put(s.runDirectory, descriptor, kDescriptorSize, kRunDirectoryWriteErr, status);
    s.runStart = end;
    s.haveRunLast = false;
    ++s.runs;
    return status;
}

void SortRun(buildState& s)
{
    runSlotRec* slots = s.Slots();
    SortRunSlots(slots, s.slotCount, slots - s.slotCount, s.arena, s.caseSensitive, kRunEntryLayout);
}

// Sorts the run buffer and answers whether it continues the open run: its
// first entry does not sort before the run's last. Its distinct keys are
// added to the count (a key that goes on from the open run counted once).
bool SortAndCountRun(buildState& s)
{
    SortRun(s);
    const runSlotRec* slots = s.Slots();
    const bool continues =
        s.haveRunLast && CompareKeyedEntries(s.arena + slots[0].position, s.runLast, s.caseSensitive,
                                             kRunEntryLayout) >= 0;
    // Keys with different hot words differ; only equal ones are read, and
    // the key lengths come from the run's total.
    const uint8* previous = continues ? s.runLast : nullptr;
    uint64 previousHot = s.runLastHot;
    int32 sameKeys = 0;
    int64 sameKeyBytes = 0;
    for (size_t i = 0; i < s.slotCount; ++i) {
        if (previous != nullptr && slots[i].hot == previousHot) {
            const uint8* e = s.arena + slots[i].position;
            const int32 k = e[kRunEntryKeyAt];
            if (KeysEqual(previous + kRunEntryKeyAt + 1, previous[kRunEntryKeyAt], e + kRunEntryKeyAt + 1, k,
                          s.caseSensitive)) {
                ++sameKeys;
                sameKeyBytes += k;
            }
        }
        previous = s.arena + slots[i].position;
        previousHot = slots[i].hot;
    }
    const int32 newKeys = int32(s.slotCount) - sameKeys;
    s.keys += newKeys;
    s.keyEntryBytes += int64(newKeys) * kKeyEntryFixedSize + s.runKeyBytes - sameKeyBytes;
    return continues;
}

void RememberRunLast(buildState& s)
{
    const runSlotRec& last = s.Slots()[s.slotCount - 1];
    const uint8* e = s.arena + last.position;
    std::memcpy(s.runLast, e, size_t(kRunEntryKeyAt + 1 + e[kRunEntryKeyAt]));
    s.runLastHot = last.hot;
    s.haveRunLast = true;
}

// Writes the sorted run buffer to "idx2.tmp": as a continuation of the open
// run when it follows on, else as a new run.
int16 FlushRun(buildState& s, int16 status)
{
    if (status != 0 || s.slotCount == 0)
        return status;
    if (!SortAndCountRun(s))
        status = CloseRun(s, status);
    const runSlotRec* slots = s.Slots();
    for (size_t i = 0; i < s.slotCount; ++i) {
        // Sorted entries lie scattered over the buffer: fetched ahead.
        if (i + kFetchAhead < s.slotCount)
            __builtin_prefetch(s.arena + slots[i + kFetchAhead].position);
        const uint8* entry = s.arena + slots[i].position;
        status = Put(s.runFile, entry, Int32At(entry), kRunWriteErr, status);
    }
    RememberRunLast(s);
    s.slotCount = 0;
    s.arenaUsed = 0;
    s.runKeyBytes = 0;
    return status;
}

// One record: its run entry goes to the run buffer (flushed first when
// full).
int16 ParseRecord(buildState& s, const uint8* record, const recordSplitRec& split, const int32* fieldLengths,
                  int32 dataOffset, int16 status)
{
    uint8 key[kMaxIndexKeyLength];
    int32 keyLength = 0;
    if (s.keyField >= 0 && s.keyField < split.fieldCount) {
        int32 start = 0;
        for (int32 f = 0; f < s.keyField; ++f)
            start += fieldLengths[f] + split.delimiterLength;
        keyLength = TakeKey(record + start, fieldLengths[s.keyField], s.qualifierUsed, key);
    }
    const int32 n = split.fieldCount;
    const int64 room = int64(s.arenaSize) - s.arenaUsed - int64(s.slotCount + 1) * kSlotBytes;
    if (RunEntryBound(keyLength, n) > room) {
        status = FlushRun(s, status);
        if (status != 0)
            return status;
    }
    uint8* e = s.arena + s.arenaUsed;
    PutInt32(e + kRunEntryOffsetAt, dataOffset);
    e[kRunEntryKeyAt] = uint8(keyLength);
    CopySmall(e + kRunEntryKeyAt + 1, key, keyLength);
    uint8* p = e + kRunEntryKeyAt + 1 + keyLength;
    p = PutVarint(p, uint32(s.records));
    p = PutVarint(p, uint32(split.length));
    *p++ = uint8((split.hasData ? kRecordHasData : 0) | (split.delimiterLength << 1));
    p = PutVarint(p, uint32(n));
    for (int32 f = 0; f < n; ++f)
        p = PutVarint(p, uint32(fieldLengths[f]));
    const int32 length = int32(p - e);
    PutInt32(e, length);
    ++s.slotCount;
    s.Slots()[0] = {KeyHotWord(key, keyLength, s.caseSensitive), uint32(s.arenaUsed), 0};
    s.arenaUsed += length;
    s.runKeyBytes += keyLength;
    ++s.records;
    s.recordBytes += kRecordEntryFixedSize + 4 * n;
    return 0;
}

// Reads the data file in blocks and splits it into records. A record is
// taken only when it ended well inside the block (a delimiter starting near
// the block's end could still match), otherwise the block is refilled behind
// the record first; at the end of the file the last record is taken as it
// is, even when empty.
int16 ParseRecords(buildState& s, int16 status)
{
    if (status != 0)
        return status;
    int16 descriptor = -1;
    if (FileOpen(s.dataPath, 1, &descriptor, nullptr, 0) != 0)
        return kBuildDataReadErr;
    std::vector<uint8> block(size_t(gLimits.readBlockBytes));
    std::vector<int32> fieldLengths(kMaxRecordFields);
    UTF8Scanner utf8;
    int32 filled = 0;          // bytes in the block
    int32 at = 0;              // start of the next record in the block
    int32 blockOffset = 0;     // data-file offset of block[0]
    bool endOfFile = false;
    bool first = true;
    struct {
        int32 length = 0;   // of the first line end seen
        int32 record = 0;
    } firstEnd;

    // Moves the unsplit tail to the front (growing the block when the tail
    // fills it) and reads behind it.
    auto refill = [&]() -> int16 {
        std::memmove(block.data(), block.data() + at, size_t(filled - at));
        blockOffset += at;
        filled -= at;
        at = 0;
        if (filled == int32(block.size())) {
            if (block.size() > size_t(kMaxIndexedFileSize) / 2)
                return kBuildDataReadErr;
            block.resize(block.size() * 2);
        }
        // Never past the size the file had: one still growing (or a
        // device behind its name) would feed the block without end.
        const int64 left = std::max<int64>(0, s.dataSize - (int64(blockOffset) + filled));
        const int32 wanted = int32(std::min<int64>(int64(block.size()) - filled, left));
        int32 count = wanted;
        int16 err = 0;
        if (FileRead(descriptor, block.data() + filled, &count, &err, 0) != 0)
            return DataReadFailure(s, std::strerror(err > 0 ? err : EIO));
        // A size of 0 is an empty file only when a read finds no byte: a
        // file that fails to read, or that the system makes as it is read
        // (its size tells nothing), is no empty data file.
        if (first && s.dataSize == 0) {
            uint8 probe = 0;
            int32 one = 1;
            if (FileRead(descriptor, &probe, &one, &err, 0) != 0)
                return DataReadFailure(s, std::strerror(err > 0 ? err : EIO));
            if (one > 0)
                return DataReadFailure(s, "its size reads 0, yet it holds bytes, as a file the system makes while "
                                          "it is read");
        }
        utf8.Scan(block.data() + filled, count);
        filled += count;
        endOfFile = count < wanted || int64(blockOffset) + filled >= s.dataSize;
        if (first) {
            first = false;
            // UTF-16 text split as bytes would give every field a zero byte.
            // Without a byte-order mark one (LF, 0) pair would say UTF-16, so
            // zero bytes must be a real share of the data as well.
            encodingDetectorRec detector;
            InitEncodingDetector(&detector);
            const int16 found = DetectTextEncoding(&detector, block.data(), filled);
            const int64 zeros = std::count(block.begin(), block.begin() + filled, uint8(0));
            const bool marked = found == kEncodingClassUTF16LEBOM || found == kEncodingClassUTF16BEBOM;
            const bool unmarked = (found == kEncodingClassUTF16LE || found == kEncodingClassUTF16BE) &&
                                  zeros * 100 >= int64(filled) * detector.unexpectedZeroPercent;
            if (marked || unmarked) {
                SetBuildMessageParam(s.dataPath);
                return kUTF16DataErr;
            }
            // A UTF-8 byte-order mark is no part of the first record.
            if (s.encodingUsed == kDataTypeUTF8 && filled >= 3 && block[0] == 0xEF && block[1] == 0xBB &&
                block[2] == 0xBF)
                at = 3;
        }
        return 0;
    };

    status = refill();
    while (status == 0) {
        recordSplitRec split;
        status = SplitDelimitedRecord(&s.layout, block.data() + at, filled - at, fieldLengths.data(),
                                      kMaxRecordFields, &split, status);
        if (status != 0)
            break;
        if (!endOfFile && (!split.ended || at + split.length > filled - kMatchReach)) {
            status = refill();
            continue;
        }
        if (split.openQualifier) {
            // A quoted field that never closes would swallow the rest of
            // the file: said, with the record it begins in.
            SetBuildMessageParam(std::to_string(s.records).c_str());
            status = kUnclosedQualifierErr;
            break;
        }
        if (const int32 stray = FindStrayLineEnd(&s.layout, block.data() + at, split, fieldLengths.data());
            stray >= 0) {
            // Split on one line end, the others would join lines or leave
            // stray bytes in fields: refused, with where and why.
            const uint8* b = block.data() + at + stray;
            const bool crlf = b[0] == '\r' && at + stray + 1 < filled && b[1] == '\n';
            // The path goes last: the parameter is cut at 255 bytes.
            const std::string why = "record " + std::to_string(s.records) + " holds a " +
                                    (crlf ? "CRLF" : b[0] == '\r' ? "CR" : "LF") + " line end, its definition " +
                                    "reads the file by " + LineEndName(s.layout.recordDelimiter) + " (" +
                                    s.dataPath + ")";
            SetBuildMessageParam(why.c_str());
            status = kStrayLineEndErr;
            break;
        }
        if (split.ended && s.layout.crBeforeLf) {
            // Read by LF, lines end in LF or in CR LF, but all alike: a file
            // that mixes the two was joined from different sources.
            if (firstEnd.length == 0) {
                firstEnd = {split.endLength, s.records};
            } else if (split.endLength != firstEnd.length) {
                const auto name = [](int32 length) { return length == 2 ? "CRLF" : "LF"; };
                const std::string why = "record " + std::to_string(s.records) + " holds a " +
                                        name(split.endLength) + " line end, record " +
                                        std::to_string(firstEnd.record) + " a " + name(firstEnd.length) +
                                        " one (" + s.dataPath + ")";
                SetBuildMessageParam(why.c_str());
                status = kStrayLineEndErr;
                break;
            }
        }
        status = ParseRecord(s, block.data() + at, split, fieldLengths.data(), blockOffset + at, status);
        at += split.length;
        if (!split.ended)
            break;   // the end of the data ended this record: it was the last
    }
    FileClose(descriptor);
    // UTF-8 text read as 8-bit text would come out as wrong characters.
    if (status == 0 && s.encodingUsed == kDataType8Bit && utf8.IsUTF8()) {
        SetBuildMessageParam(s.dataPath);
        status = kUTF8DataFor8BitErr;
    }
    if (status == kTooManyFieldsErr)
        status = kBuildTooManyFieldsErr;
    return status;
}

// The last run buffer is not written: it stays in memory, sorted, and is
// read beside the run files (or alone, when nothing else was written).
int16 PassOne(buildState& s, int16 status)
{
    if (status != 0)
        return status;
    // Slots lie aligned below the block's end.
    constexpr int32 kAlign = int32(sizeof(runSlotRec));
    const int64 wanted = std::max<int64>(gLimits.runBufferBytes, kMaxRunEntry + kSlotBytes);
    s.arenaSize = int32(std::min<int64>((wanted + kAlign - 1) / kAlign * kAlign, 1 << 30));
    s.arena = reinterpret_cast<uint8*>(NewPtr(s.arenaSize));
    if (s.arena == nullptr)
        return kBufferedFileMemoryErr;
    const int32 buffer = gLimits.fileBufferBytes;
    status = OpenBufferedFile(&s.pool, s.temp[kIdx2].c_str(), 2, 0, buffer, 0, &s.runFile, status);
    status = OpenBufferedFile(&s.pool, s.temp[kIdx1].c_str(), 2, 0, 32768, 0, &s.runDirectory, status);
    status = ParseRecords(s, status);
    if (status == 0 && s.slotCount > 0) {
        const bool written = s.haveRunLast || s.runs > 0;
        const bool continues = SortAndCountRun(s);
        s.memoryRun = written;
        s.memoryContinues = written && continues;
    }
    // With a single run no key can lie in two.
    s.keysExact = !s.memoryRun || (s.runs == 0 && s.memoryContinues);
    status = CloseRun(s, status);
    status = WriteBufferedFile(s.runFile, kRunWriteErr, status);
    status = WriteBufferedFile(s.runDirectory, kRunDirectoryWriteErr, status);
    CloseBufferedFile(&s.pool, &s.runFile);
    CloseBufferedFile(&s.pool, &s.runDirectory);
    return status;
}

// Runs of pass 1 as a reader sees them: those in the directory and the one
// in memory, unless it continues the directory's last.
int32 PassOneRuns(const buildState& s) { return s.runs + (s.memoryRun && !s.memoryContinues ? 1 : 0); }

// ---- Sorted entries, from memory or merged from the runs of "idx2.tmp" ------------

// Per-run read buffers of the merged reading share this budget.
constexpr int32 kMergeReadBudget = 8 << 20;

int32 MergeRunBufferBytes(int32 runs)
{
    const int32 share = kMergeReadBudget / std::max(runs, 1);
    return std::max(std::min(share, 1 << 20), 2 * kMaxRunEntry);
}

class SortedEntries {
public:
    SortedEntries(buildState& s) : s_(s) {}
    ~SortedEntries() { CloseKeyedRunMerge(&s_.pool, &merge_); }

    int16 Start(int16 status)
    {
        if (status != 0)
            return status;
        next_ = 0;
        CloseKeyedRunMerge(&s_.pool, &merge_);
        if (InMemory())
            return 0;
        const keyedMemoryRunRec memory = {s_.arena, s_.Slots(), s_.slotCount};
        return OpenKeyedRunMerge(&s_.pool, s_.temp[kIdx1].c_str(), s_.temp[kIdx2].c_str(), s_.caseSensitive,
                                 kRunEntryLayout, MergeRunBufferBytes(s_.runs), s_.memoryRun ? &memory : nullptr,
                                 &merge_, status);
    }
    // The next entry, null at the end, and the run of pass 1 it comes from.
    int16 Next(const uint8** entry, int32* run, int16 status)
    {
        if (status != 0)
            return status;
        *run = 0;
        if (InMemory()) {
            *entry = next_ < s_.slotCount ? s_.arena + s_.Slots()[next_++].position : nullptr;
            return 0;
        }
        status = NextMergedEntry(merge_, entry, status, run);
        if (status == kMergedEntryReadErr)
            status = kSortedReadErr;
        // The memory run is the directory's last when it continues it.
        if (*run == s_.runs && s_.memoryContinues)
            *run = s_.runs - 1;
        return status;
    }

private:
    static constexpr int16 kMergedEntryReadErr = 19;
    bool InMemory() const { return s_.runs == 0; }

    buildState& s_;
    size_t next_ = 0;
    keyedRunMergeRec* merge_ = nullptr;
};

// Writes the record entry of a run entry to out (room for kMaxRecordEntry
// bytes) and answers its length, or 0 for a damaged run entry.
int32 ExpandRunEntry(const uint8* e, uint8* out)
{
    const int32 length = Int32At(e);
    const int32 k = e[kRunEntryKeyAt];
    const uint8* end = e + length;
    const uint8* p = e + kRunEntryKeyAt + 1 + k;
    uint32 number = 0;
    uint32 dataLength = 0;
    uint32 n = 0;
    p = GetVarint(p, end, &number);
    p = p != nullptr ? GetVarint(p, end, &dataLength) : nullptr;
    if (p == nullptr || p >= end)
        return 0;
    const uint8 flags = *p++;
    p = GetVarint(p, end, &n);
    if (p == nullptr || n < 1 || n > uint32(kMaxRecordFields) || int32(number) < 0)
        return 0;
    PutInt32(out + 4, flags & kRecordHasData);
    PutInt32(out + 8, Int32At(e + kRunEntryOffsetAt));
    PutInt32(out + 12, int32(dataLength));
    PutInt32(out + kRecordEntryNumber, int32(number));
    PutInt32(out + 20, int32(n));
    PutInt32(out + 24, flags >> 1);
    uint8* field = out + kRecordEntryFixedSize;
    for (uint32 f = 0; f < n; ++f, field += 4) {
        uint32 v = 0;
        if (p < end && *p < 0x80) {
            v = *p++;
        } else {
            p = GetVarint(p, end, &v);
            if (p == nullptr)
                return 0;
        }
        PutInt32(field, int32(v));
    }
    if (p != end)
        return 0;
    const int32 outLength = kRecordEntryFixedSize + 4 * int32(n);
    PutInt32(out, outLength);
    return outLength;
}

// ---- Key count over the sorted entries (when pass 1 could not give it) ------------

// Counts the distinct keys of the sorted entries and the bytes of their key
// entries, so that the index file can be written front to back in one pass.
int16 CountKeys(buildState& s, int16 status)
{
    if (status != 0)
        return status;
    s.keys = 0;
    s.keyEntryBytes = 0;
    SortedEntries entries(s);
    status = entries.Start(status);
    uint8 groupKey[1 + kMaxIndexKeyLength] = {0};
    int32 records = 0;
    while (status == 0) {
        const uint8* e = nullptr;
        int32 run = 0;
        status = entries.Next(&e, &run, status);
        if (status != 0 || e == nullptr)
            break;
        const int32 k = e[kRunEntryKeyAt];
        if (records == 0 || !KeysEqual(groupKey + 1, groupKey[0], e + kRunEntryKeyAt + 1, k, s.caseSensitive)) {
            CopySmall(groupKey, e + kRunEntryKeyAt, 1 + k);
            ++s.keys;
            s.keyEntryBytes += kKeyEntryFixedSize + k;
        }
        ++records;
    }
    if (status == 0 && records != s.records)
        status = kSortedReadErr;
    s.keysExact = true;
    return status;
}

// ---- Pass 3: the index file ------------------------------------------------------

void FillIndexHeader(buildState& s, indexHeaderRec* h, uint32 date)
{
    std::memset(h, 0, sizeof *h);
    h->versionTag[0] = 3;
    std::memcpy(h->versionTag + 1, kIndexVersionTag, 3);
    std::strncpy(h->dataFilePath, s.dataPath, kIndexPathSize - 1);
    h->dataFileDate = date;
    h->textEncoding = s.encodingUsed;

    ddfRec* d = HeaderDefinition(*h);
    std::memcpy(d, s.definition, sizeof(ddfRec));
    // In-memory references mean nothing in a file; user names and passwords
    // are not kept in one.
    d->signature = nullptr;
    d->ruleSetData2 = nullptr;
    d->ruleSetData = nullptr;
    std::memset(d->searchCriteria, 0, sizeof d->searchCriteria);
    std::memset(d->extractionRecords, 0, sizeof d->extractionRecords);
    std::memset(d->styleRecords, 0, sizeof d->styleRecords);
    std::memset(d->databasePath, 0, sizeof d->databasePath);
    std::memset(d->odbcUserId, 0, sizeof(Str255));
    std::memset(d->odbcPassword, 0, sizeof(Str255));
    std::memset(d->httpUserId, 0, sizeof(Str255));
    std::memset(d->httpPassword, 0, sizeof(Str255));
    // Padding of the image.
    uint8* image = reinterpret_cast<uint8*>(d);
    image[54661] = 0;
    std::memset(image + 55380, 0, 4);
    std::memset(image + 57962, 0, 6);
    // A detected qualifier is stored with the detection flag, also when the
    // definition asked for it by writing "Auto-Detect" as its qualifier.
    if (s.detectQualifier) {
        std::memset(d->textQualifier, 0, sizeof(Str31));
        PStrCopyMax(d->textQualifier, s.qualifierUsed, sizeof(Str31));
        d->autoDetectTextQualifier = 1;
    }
    h->splitRule = kIndexSplitRule;
}

// Record references (record number, key index, offset in the key's record
// entries) in runs by record number, for the record-offset table of a data
// file too large to keep it in memory.
struct refItem {
    int32 number;
    int32 keyIndex;
    int32 within;
};
static_assert(sizeof(refItem) == kRecordRefSize);

struct refRuns {
    std::vector<refItem> buffer;
    size_t capacity = 0;
    bufferedFileRec* data = nullptr;
    bufferedFileRec* directory = nullptr;
    int32 runs = 0;
    int32 runStart = 0;
    int32 lastNumber = -1;
    bool open = false;
};

// Sorts the buffer in place (record numbers are unique) and writes it as a
// run, or as the open run's continuation when it follows on.
int16 FlushRefs(refRuns& r, int16 status)
{
    if (status != 0 || r.buffer.empty())
        return status;
    std::sort(r.buffer.begin(), r.buffer.end(),
              [](const refItem& a, const refItem& b) { return a.number < b.number; });
    if (r.open && r.buffer.front().number < r.lastNumber) {
        const int32 end = BufferedFileEnd(r.data);
        const int32 descriptor[2] = {r.runStart, end - r.runStart};
        status = Put(r.directory, descriptor, kDescriptorSize, kRefDirectoryWriteErr, status);
        r.runStart = end;
        ++r.runs;
    }
    status = Put(r.data, r.buffer.data(), int32(r.buffer.size() * kRecordRefSize), kRefRunWriteErr, status);
    r.lastNumber = r.buffer.back().number;
    r.open = true;
    r.buffer.clear();
    return status;
}

// A writer of "ix.tmp" that starts at offset: the header and each table are
// written by their own writer at their own place, in one pass.
int16 OpenIndexWriter(buildState& s, int64 offset, int32 bufferBytes, bufferedFileRec** writer, int16 status)
{
    status = OpenBufferedFile(&s.pool, s.temp[kIx].c_str(), 2, 0, bufferBytes, 0, writer, status);
    return SetBufferedFilePosition(*writer, int32(offset), kIndexHeaderWriteErr, status);
}

// Writes "ix.tmp" front to back in one pass over the sorted entries: the
// header and key table (one writer), the key entries and the record entries
// (a writer each, at offsets known from the key count), then the
// record-offset table behind the record entries. Unless the key count is
// exact, a key found in two runs of pass 1 stops the writing with
// kKeyCountMissed.
int16 WriteIndexFile(buildState& s, int16 status)
{
    if (status != 0)
        return status;
    uint32 date = 0;
    if (FileGetModDate(s.dataPath, &date, nullptr) != 0)
        return kDataFileDateErr;
    const int64 keyTableBytes = int64(s.keys) * kKeyTableEntrySize;
    const int64 offsetBytes = s.wantOffsets ? int64(s.records) * kRecordOffsetEntrySize : 0;
    const int64 total = kIndexTableStart + keyTableBytes + s.keyEntryBytes + s.recordBytes + offsetBytes;
    if (total > kMaxIndexedFileSize)
        return kIndexHeaderWriteErr;

    auto* header = reinterpret_cast<indexHeaderRec*>(PtrPoolNew(sizeof(indexHeaderRec), &s.pool));
    if (header == nullptr)
        return kCopyBufferErr;
    FillIndexHeader(s, header, date);
    header->keyTableOffset = kIndexTableStart;
    header->keyTableLength = int32(keyTableBytes);
    header->keyEntriesOffset = int32(kIndexTableStart + keyTableBytes);
    header->keyEntriesLength = int32(s.keyEntryBytes);
    header->recordEntriesOffset = header->keyEntriesOffset + header->keyEntriesLength;
    header->recordEntriesLength = int32(s.recordBytes);
    if (s.wantOffsets) {
        header->recordOffsetsOffset = header->recordEntriesOffset + header->recordEntriesLength;
        header->recordOffsetsLength = int32(offsetBytes);
    }

    bufferedFileRec* km = nullptr;   // header, then key table
    bufferedFileRec* kg = nullptr;   // key entries
    bufferedFileRec* ri = nullptr;   // record entries, then record offsets
    const int32 buffer = gLimits.fileBufferBytes;
    status = OpenIndexWriter(s, 0, buffer, &km, status);
    // What a stopped writing left goes.
    if (status == 0 && FileSetEOF(km->descriptor, 0, nullptr, 0) != 0)
        status = kIndexHeaderWriteErr;
    if (status == 0)
        ReserveBufferedFileSpace(km, int32(total));
    status = OpenIndexWriter(s, header->keyEntriesOffset, buffer, &kg, status);
    status = OpenIndexWriter(s, header->recordEntriesOffset, buffer, &ri, status);
    status = Put(km, header, kIndexHeaderSize, kIndexHeaderWriteErr, status);
    PtrPoolDispose(reinterpret_cast<Ptr>(header), &s.pool);

    // The record-offset table in memory when it is small enough, else as
    // record references sorted by number on disk.
    const bool inMemory = s.wantOffsets && offsetBytes <= gLimits.recordTableBytes;
    std::vector<int32> table;
    if (inMemory)
        table.assign(size_t(s.records) * 2, -1);
    refRuns refs;
    if (s.wantOffsets && !inMemory) {
        refs.capacity = size_t(std::max(gLimits.recordTableBytes / kRecordRefSize, 1));
        refs.buffer.reserve(refs.capacity);
        status = OpenBufferedFile(&s.pool, s.temp[kIdx4].c_str(), 2, 0, gLimits.fileBufferBytes, 0, &refs.data,
                                  status);
        status = OpenBufferedFile(&s.pool, s.temp[kIdx3].c_str(), 2, 0, 32768, 0, &refs.directory, status);
        if (status == 0 && (FileSetEOF(refs.data->descriptor, 0, nullptr, 0) != 0 ||
                            FileSetEOF(refs.directory->descriptor, 0, nullptr, 0) != 0))
            status = kRefRunWriteErr;
    }

    SortedEntries entries(s);
    status = entries.Start(status);
    uint8 groupKey[1 + kMaxIndexKeyLength] = {0};
    int32 groupRun = 0;
    int32 keyIndex = -1;
    int64 groupStart = 0;
    int32 within = 0;
    int64 keyEntryAt = 0;
    int64 recordAt = 0;
    auto closeGroup = [&](int16 st) {
        if (keyIndex < 0)
            return st;
        // Built in the output buffer when it has room for the longest (the
        // key copied whole, a copy of fixed size).
        uint8 built[kKeyEntryFixedSize + kMaxIndexKeyLength];
        const bool direct = st == 0 && kg->bufferSize - kg->byteCount >= int32(sizeof built);
        uint8* keyEntry = direct ? kg->buffer + kg->byteCount : built;
        PutInt32(keyEntry, int32(groupStart));
        PutInt32(keyEntry + 4, within);
        std::memcpy(keyEntry + 8, groupKey, sizeof groupKey);
        const int32 keyEntryLength = kKeyEntryFixedSize + groupKey[0];
        // Offset and length as one word: two halves stored apart and read
        // back whole would stall the read.
        const uint64 first = uint32(keyEntryAt);
        const uint64 second = uint32(keyEntryLength);
        const uint64 tableEntry =
            std::endian::native == std::endian::little ? first | second << 32 : first << 32 | second;
        if (direct)
            kg->byteCount += keyEntryLength;
        else
            st = Put(kg, built, keyEntryLength, kKeyEntriesWriteErr, st);
        st = Put(km, &tableEntry, kKeyTableEntrySize, kKeyTableWriteErr, st);
        keyEntryAt += keyEntryLength;
        return st;
    };
    uint8 spill[kMaxRecordEntry];
    while (status == 0) {
        const uint8* e = nullptr;
        int32 run = 0;
        status = entries.Next(&e, &run, status);
        if (status != 0 || e == nullptr)
            break;
        const int32 k = e[kRunEntryKeyAt];
        if (keyIndex < 0 || !KeysEqual(groupKey + 1, groupKey[0], e + kRunEntryKeyAt + 1, k, s.caseSensitive)) {
            status = closeGroup(status);
            if (++keyIndex >= s.keys) {
                status = s.keysExact ? int16(kSortedReadErr) : kKeyCountMissed;
                break;
            }
            CopySmall(groupKey, e + kRunEntryKeyAt, 1 + k);
            groupRun = run;
            groupStart = recordAt;
            within = 0;
        } else if (run != groupRun && !s.keysExact) {
            status = kKeyCountMissed;
            break;
        }
        // The record entry, straight into the output buffer when it has room.
        if (ri->bufferSize - ri->byteCount < kMaxRecordEntry && ri->bufferSize >= kMaxRecordEntry)
            status = WriteBufferedFile(ri, kRecordEntriesWriteErr, status);
        if (status != 0)
            break;
        uint8* out = ri->bufferSize - ri->byteCount >= kMaxRecordEntry ? ri->buffer + ri->byteCount : spill;
        const int32 length = ExpandRunEntry(e, out);
        if (length == 0) {
            status = kSortedReadErr;
            break;
        }
        if (out == spill)
            status = Put(ri, spill, length, kRecordEntriesWriteErr, status);
        else
            ri->byteCount += length;
        const int32 number = Int32At(out + kRecordEntryNumber);
        if (inMemory) {
            if (number < 0 || number >= s.records) {
                status = kSortedReadErr;
                break;
            }
            table[size_t(number) * 2] = keyIndex;
            table[size_t(number) * 2 + 1] = within;
        } else if (s.wantOffsets) {
            if (refs.buffer.size() == refs.capacity)
                status = FlushRefs(refs, status);
            refs.buffer.push_back({number, keyIndex, within});
        }
        within += length;
        recordAt += length;
    }
    status = closeGroup(status);
    if (status == 0 && (keyIndex + 1 != s.keys || keyEntryAt != s.keyEntryBytes || recordAt != s.recordBytes))
        status = s.keysExact ? int16(kSortedReadErr) : kKeyCountMissed;
    status = WriteBufferedFile(km, kKeyTableWriteErr, status);
    status = WriteBufferedFile(kg, kKeyEntriesWriteErr, status);
    CloseBufferedFile(&s.pool, &km);
    CloseBufferedFile(&s.pool, &kg);
    if (s.wantOffsets && inMemory && status == 0)
        status = Put(ri, table.data(), int32(offsetBytes), kRecordOffsetsWriteErr, status);

    if (s.wantOffsets && !inMemory) {
        status = FlushRefs(refs, status);
        if (status == 0 && refs.open) {
            const int32 end = BufferedFileEnd(refs.data);
            const int32 descriptor[2] = {refs.runStart, end - refs.runStart};
            status = Put(refs.directory, descriptor, kDescriptorSize, kRefDirectoryWriteErr, status);
            ++refs.runs;
        }
        status = WriteBufferedFile(refs.data, kRefRunWriteErr, status);
        status = WriteBufferedFile(refs.directory, kRefDirectoryWriteErr, status);
        CloseBufferedFile(&s.pool, &refs.data);
        CloseBufferedFile(&s.pool, &refs.directory);
        std::vector<refItem>().swap(refs.buffer);
        // References by record number (one run is sorted already).
        status = UpdateProgress(nullptr, 80, false, 0, status, 0);
        if (status == 0 && refs.runs > 1) {
            status = SortKeyIndex(&s.pool, s.temp[kIdx3].c_str(), s.temp[kIdx4].c_str(), status);
            gReport.refsSorted = 1;
        }
        // The record-offset table.
        bufferedFileRec* reader = nullptr;
        status = OpenBufferedFile(&s.pool, s.temp[kIdx4].c_str(), 1, 0, gLimits.fileBufferBytes, 0, &reader, status);
        int32 expected = 0;
        while (status == 0) {
            const uint8* ref = nullptr;
            status = NextBufferedItem(reader, kRecordRefSize, -1, &ref, kRefReadErr, status);
            if (status != 0 || ref == nullptr)
                break;
            if (Int32At(ref) != expected++) {
                status = kRefReadErr;
                break;
            }
            status = Put(ri, ref + 4, kRecordOffsetEntrySize, kRecordOffsetsWriteErr, status);
        }
        if (status == 0 && expected != s.records)
            status = kRefReadErr;
        CloseBufferedFile(&s.pool, &reader);
    }
    status = WriteBufferedFile(ri, kRecordEntriesWriteErr, status);
    if (status == 0 && BufferedFileEnd(ri) != total)
        status = kRecordEntriesWriteErr;
    CloseBufferedFile(&s.pool, &ri);
    CloseBufferedFile(&s.pool, &km);
    CloseBufferedFile(&s.pool, &kg);
    CloseBufferedFile(&s.pool, &refs.data);
    CloseBufferedFile(&s.pool, &refs.directory);
    return status;
}

int64 PathSize(const char* path)
{
    struct stat info;
    if (path == nullptr || stat(path, &info) != 0)
        return -1;
    return int64(info.st_size);
}

}   // namespace

indexBuildLimitsRec GetDefaultIndexBuildLimits() { return kDefaultLimits; }

void SetIndexBuildLimits(const indexBuildLimitsRec* limits)
{
    gLimits = limits != nullptr ? *limits : kDefaultLimits;
    gLimits.readBlockBytes = std::max(gLimits.readBlockBytes, 4 * kMatchReach);
    gLimits.fileBufferBytes = std::max(gLimits.fileBufferBytes, 4096);
    gLimits.recordTableBytes = std::max(gLimits.recordTableBytes, kRecordRefSize);
}

const indexBuildReportRec& GetLastIndexBuildReport() { return gReport; }

int16 BuildIndex(const ddfRec* definition, char* indexPath, bool noCreate, bool ask, bool checkEncoding,
                 int16* answerCode, StringPtr summary, int16 status)
{
    if (status != 0)
        return status;
    if (answerCode != nullptr)
        *answerCode = 0;
    if (summary != nullptr)
        summary[0] = 0;
    if (definition == nullptr || indexPath == nullptr)
        return 0;
    gReport = {};

    buildState s;
    s.definition = definition;

    // 1. The data file, through the index file.
    Ptr dataPath = nullptr;
    int16 code = 0;
    status = OpenIndexFile(&s.pool, definition->name, indexPath, noCreate, checkEncoding, &dataPath, &code, status,
                           DefinedDataFilePath(definition));
    if (status != 0 || dataPath == nullptr) {
        if (status == 0 && code < -3 && answerCode != nullptr)
            *answerCode = code;
        PtrPoolDisposeAll(&s.pool);
        return status;
    }
    s.dataPath = dataPath;
    const int64 dataSize = PathSize(dataPath);
    if (dataSize < 0 || dataSize > kMaxIndexedFileSize)
        status = kBuildDataReadErr;
    s.dataSize = dataSize;

    // 2. Temporary files, progress, layout check.
    status = CreateIndexTempFiles(s, indexPath, status);
    Str255 title;
    GetMsgStr(title, kBuildingIndexMsg);
    const bool show = GetAppPrefs().GetByte(kPrefsShowProgress) != 0;
    status = UpdateProgress(title, 0, show, 0, status, 0);
    if (status == 0 && GetAppPrefs().GetByte(kPrefsCheckDataLayout) != 0) {
        uint8 proceed = 1;
        int16 answer = 0;
        status = CheckDataLayout(&s.pool, definition, ask, dataPath, &proceed, &answer, summary, status);
        if (status == 0 && !proceed) {
            if (answerCode != nullptr)
                *answerCode = kLayoutAnswerRefused;
            status = kRefusedStatus;
        }
    }

    // 3. The passes.
    status = SetupRecordParser(s, status);
    status = PassOne(s, status);
    status = UpdateProgress(title, 20, show, 0, status, 0);
    gReport.runs = PassOneRuns(s);
    gReport.mergeSorted = status == 0 && gReport.runs > 1 ? 1 : 0;
    // More runs than one merge reads at once (the memory run among them):
    // merge passes first, after which the runs of pass 1 are gone.
    if (status == 0 && s.runs + 1 > kMergeFanIn) {
        status = MergeKeyedRunsDown(&s.pool, s.temp[kIdx1].c_str(), s.temp[kIdx2].c_str(), s.caseSensitive,
                                    kRunEntryLayout, kMergeFanIn - 1, status);
        const int64 directory = PathSize(s.temp[kIdx1].c_str());
        if (status == 0)
            s.runs = int32(std::max<int64>(directory / kDescriptorSize, 1));
        s.memoryContinues = false;
        s.keysExact = false;
        gReport.keysCounted = 1;
        status = CountKeys(s, status);
    }
    status = UpdateProgress(title, 40, show, 0, status, 0);
    status = UpdateProgress(title, 60, show, 0, status, 0);
    status = WriteIndexFile(s, status);
    if (status == kKeyCountMissed) {
        gReport.keysCounted = 1;
        status = CountKeys(s, 0);
        status = WriteIndexFile(s, status);
    }
    status = UpdateProgress(title, 100, show, 0, status, 0);
    // The old index goes first: the file renamed onto the swap's reserved
    // name is written out at once by some file systems, which for the new
    // index would be all of it.
    if (status == 0 && FileSwap(indexPath, s.temp[kIx].c_str(), 0) != 0)
        status = kExchangeIndexErr;

    gReport.records = s.records;
    gReport.keys = s.keys;
    gReport.encodingUsed = uint8(s.encodingUsed);

    // 4. Always.
    CloseBufferedFile(&s.pool, &s.runFile);
    CloseBufferedFile(&s.pool, &s.runDirectory);
    if (s.arena != nullptr)
        DisposePtr(reinterpret_cast<Ptr>(s.arena));
    DeleteIndexTempFiles(s);
    DisposePtr(dataPath);
    PtrPoolDisposeAll(&s.pool);
    title[0] = 0;
    UpdateProgress(title, kProgressClose, show, 0, 0, 0);
    return status == kRefusedStatus ? 0 : status;
}
