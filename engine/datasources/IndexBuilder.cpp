// The index builder (see IndexBuilder.h). One buildState carries the parser
// settings, the run buffer and the files of one build; each pass is a
// function that takes and answers the status.
//
// Run buffer layout: keyed record entries packed back to back (the form the
// merge sort reads), and beside them one slot per entry holding the first
// eight bytes of its folded key as a big-endian word and the entry's
// position, so that most comparisons of the in-memory sort are one integer
// comparison.
#include "engine/datasources/IndexBuilder.h"

#include <sys/stat.h>

#include <algorithm>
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
constexpr int32 kMaxKeyedEntry = kKeyedEntryMinLength + kMaxIndexKeyLength + 4 * kMaxRecordFields;

// A run buffer that stays within the processor's caches sorts and writes
// faster than one that holds a whole 100 MB file.
const indexBuildLimitsRec kDefaultLimits = {16 << 20, 1 << 20, 32 << 20, 1 << 20};
indexBuildLimitsRec gLimits = kDefaultLimits;
indexBuildReportRec gReport = {};

const char* const kTempNames[] = {"idx1.tmp", "idx2.tmp", "km.tmp", "kg.tmp", "ix.tmp", "idx3.tmp", "idx4.tmp"};
enum TempFile { kIdx1, kIdx2, kKm, kKg, kIx, kIdx3, kIdx4, kTempCount };
// Ends the passes after a refused layout question; never answered.
constexpr int16 kRefusedStatus = -32768;

inline int32 Int32At(const uint8* p)
{
    int32 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline void PutInt32(uint8* p, int32 v) { std::memcpy(p, &v, sizeof v); }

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

struct runSlot {
    uint64 hot;
    uint32 position;   // of the entry in the run buffer
    uint32 unused;
};

// Writes a buffered file out and answers failCode on failure.
inline int16 Put(bufferedFileRec* file, const void* bytes, int32 count, int16 failCode, int16 status)
{
    return PutBufferedBytes(file, bytes, count, failCode, status);
}

struct buildState {
    ptrPoolPage* pool = nullptr;
    const ddfRec* definition = nullptr;
    const char* dataPath = nullptr;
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
    uint8* arena = nullptr;
    int32 arenaSize = 0;
    int32 arenaUsed = 0;
    std::vector<runSlot> slots;
    bufferedFileRec* runFile = nullptr;       // "idx2.tmp"
    bufferedFileRec* runDirectory = nullptr;  // "idx1.tmp"
    int32 runs = 0;
    int32 runStart = 0;
    bool haveRunLast = false;
    uint8 runLast[kKeyedEntryMinLength + 256];   // head of the open run's last entry
    int32 records = 0;
    int64 recordBytes = 0;                    // record entries without keys

    // Pass 3.
    int32 keys = 0;
    int64 keyEntryBytes = 0;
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

// Writes the sorted run buffer to "idx2.tmp": as a continuation of the open
// run when its first entry sorts after the open run's last, else as a new
// run (the open run's descriptor goes to the directory).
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

// Sorts the run buffer's slots: a stable radix sort on the hot words (bytes
// that are the same in every slot are skipped), then each stretch of equal
// hot words by the full comparison. Slots arrive in data-file order, so the
// radix sort keeps equal keys in that order as the full comparison would.
void SortRunSlots(buildState& s)
{
    std::vector<runSlot>& slots = s.slots;
    const size_t count = slots.size();
    if (count < 2)
        return;
    std::vector<runSlot> spare(count);
    runSlot* from = slots.data();
    runSlot* to = spare.data();
    for (int32 shift = 0; shift < 64; shift += 8) {
        size_t histogram[256] = {0};
        for (size_t i = 0; i < count; ++i)
            ++histogram[(from[i].hot >> shift) & 0xFF];
        if (histogram[(from[0].hot >> shift) & 0xFF] == count)
            continue;
        size_t at = 0;
        for (size_t& h : histogram) {
            const size_t n = h;
            h = at;
            at += n;
        }
        for (size_t i = 0; i < count; ++i)
            to[histogram[(from[i].hot >> shift) & 0xFF]++] = from[i];
        std::swap(from, to);
    }
    if (from != slots.data())
        std::memcpy(slots.data(), from, count * sizeof(runSlot));

    const uint8* arena = s.arena;
    const bool caseSensitive = s.caseSensitive;
    for (size_t i = 0; i < count;) {
        size_t j = i + 1;
        while (j < count && slots[j].hot == slots[i].hot)
            ++j;
        if (j - i > 1) {
            std::sort(slots.begin() + ptrdiff_t(i), slots.begin() + ptrdiff_t(j),
                      [arena, caseSensitive](const runSlot& a, const runSlot& b) {
                          return CompareKeyedEntries(arena + a.position, arena + b.position, caseSensitive) < 0;
                      });
        }
        i = j;
    }
}

int16 FlushRun(buildState& s, int16 status)
{
    if (status != 0 || s.slots.empty())
        return status;
    SortRunSlots(s);
    const uint8* first = s.arena + s.slots.front().position;
    if (s.haveRunLast && CompareKeyedEntries(first, s.runLast, s.caseSensitive) < 0)
        status = CloseRun(s, status);
    for (const runSlot& slot : s.slots) {
        const uint8* entry = s.arena + slot.position;
        status = Put(s.runFile, entry, Int32At(entry), kRunWriteErr, status);
    }
    const uint8* last = s.arena + s.slots.back().position;
    std::memcpy(s.runLast, last, size_t(kKeyedEntryMinLength + last[kKeyedEntryKeyOffset]));
    s.haveRunLast = true;
    s.slots.clear();
    s.arenaUsed = 0;
    return status;
}

// One record: its keyed entry goes to the run buffer (flushed first when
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
    const int32 length = kKeyedEntryMinLength + keyLength + 4 * n;
    if (s.arenaUsed + length > s.arenaSize) {
        status = FlushRun(s, status);
        if (status != 0)
            return status;
    }
    uint8* e = s.arena + s.arenaUsed;
    PutInt32(e, length);
    PutInt32(e + 4, split.hasData ? kRecordHasData : 0);
    PutInt32(e + 8, dataOffset);
    PutInt32(e + 12, split.length);
    PutInt32(e + 16, s.records);
    e[20] = uint8(keyLength);
    std::memcpy(e + 21, key, size_t(keyLength));
    uint8* tail = e + 21 + keyLength;
    PutInt32(tail, n);
    PutInt32(tail + 4, split.delimiterLength);
    std::memcpy(tail + 8, fieldLengths, size_t(4 * n));
    s.slots.push_back({KeyHotWord(key, keyLength, s.caseSensitive), uint32(s.arenaUsed), 0});
    s.arenaUsed += length;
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
        const int32 wanted = int32(block.size()) - filled;
        int32 count = wanted;
        if (FileRead(descriptor, block.data() + filled, &count, nullptr, 0) != 0)
            return kBuildDataReadErr;
        utf8.Scan(block.data() + filled, count);
        filled += count;
        endOfFile = count < wanted;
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

int16 PassOne(buildState& s, int16 status)
{
    if (status != 0)
        return status;
    s.arenaSize = std::max(gLimits.runBufferBytes, kMaxKeyedEntry);
    s.arena = reinterpret_cast<uint8*>(NewPtr(s.arenaSize));
    if (s.arena == nullptr)
        return kBufferedFileMemoryErr;
    s.slots.reserve(size_t(std::min<int64>(s.arenaSize / kKeyedEntryMinLength, 1 << 22)));
    const int32 buffer = gLimits.fileBufferBytes;
    status = OpenBufferedFile(&s.pool, s.temp[kIdx2].c_str(), 2, 0, buffer, 0, &s.runFile, status);
    status = OpenBufferedFile(&s.pool, s.temp[kIdx1].c_str(), 2, 0, 32768, 0, &s.runDirectory, status);
    status = ParseRecords(s, status);
    // Everything fitted the run buffer: it stays there, sorted, for pass 3.
    if (status == 0 && !s.haveRunLast && s.runs == 0) {
        SortRunSlots(s);
        return 0;
    }
    status = FlushRun(s, status);
    status = CloseRun(s, status);
    status = WriteBufferedFile(s.runFile, kRunWriteErr, status);
    status = WriteBufferedFile(s.runDirectory, kRunDirectoryWriteErr, status);
    CloseBufferedFile(&s.pool, &s.runFile);
    CloseBufferedFile(&s.pool, &s.runDirectory);
    return status;
}

// ---- Sorted entries, from memory or from "idx2.tmp" ---------------------------------

class SortedEntries {
public:
    SortedEntries(buildState& s) : s_(s) {}
    ~SortedEntries() { CloseBufferedFile(&s_.pool, &reader_); }

    int16 Start(int16 status)
    {
        if (status != 0)
            return status;
        next_ = 0;
        CloseBufferedFile(&s_.pool, &reader_);
        if (InMemory())
            return 0;
        return OpenBufferedFile(&s_.pool, s_.temp[kIdx2].c_str(), 1, 0, std::max(gLimits.fileBufferBytes, kMaxKeyedEntry),
                                0, &reader_, status);
    }
    // The next entry, null at the end.
    int16 Next(const uint8** entry, int16 status)
    {
        if (status != 0)
            return status;
        if (InMemory()) {
            *entry = next_ < s_.slots.size() ? s_.arena + s_.slots[next_++].position : nullptr;
            return 0;
        }
        status = NextBufferedItem(reader_, 0, -1, entry, kSortedReadErr, status);
        if (status == 0 && *entry != nullptr && !EntrySound(*entry))
            status = kSortedReadErr;
        return status;
    }

private:
    bool InMemory() const { return s_.runs == 0; }
    static bool EntrySound(const uint8* e)
    {
        const int32 length = Int32At(e);
        const int32 k = e[kKeyedEntryKeyOffset];
        return length >= kKeyedEntryMinLength + k && length == kKeyedEntryMinLength + k + 4 * Int32At(e + 21 + k);
    }

    buildState& s_;
    size_t next_ = 0;
    bufferedFileRec* reader_ = nullptr;
};

// ---- Pass 3: groups, key table and key entries -----------------------------------------

// Groups the sorted entries by key: one key entry per group in "kg.tmp", its
// table entry in "km.tmp".
int16 GroupRecords(buildState& s, int16 status)
{
    if (status != 0)
        return status;
    bufferedFileRec* km = nullptr;
    bufferedFileRec* kg = nullptr;
    status = OpenBufferedFile(&s.pool, s.temp[kKm].c_str(), 2, 0, gLimits.fileBufferBytes, 0, &km, status);
    status = OpenBufferedFile(&s.pool, s.temp[kKg].c_str(), 2, 0, gLimits.fileBufferBytes, 0, &kg, status);
    SortedEntries entries(s);
    status = entries.Start(status);

    uint8 groupKey[1 + kMaxIndexKeyLength] = {0};
    bool open = false;
    int64 groupStart = 0;
    int64 groupLength = 0;
    int64 recordAt = 0;
    auto closeGroup = [&](int16 st) {
        if (!open)
            return st;
        uint8 keyEntry[kKeyEntryFixedSize + kMaxIndexKeyLength];
        PutInt32(keyEntry, int32(groupStart));
        PutInt32(keyEntry + 4, int32(groupLength));
        std::memcpy(keyEntry + 8, groupKey, size_t(1 + groupKey[0]));
        const int32 keyEntryLength = kKeyEntryFixedSize + groupKey[0];
        const int32 tableEntry[2] = {int32(s.keyEntryBytes), keyEntryLength};
        st = Put(kg, keyEntry, keyEntryLength, kKeyEntriesWriteErr, st);
        st = Put(km, tableEntry, kKeyTableEntrySize, kKeyTableWriteErr, st);
        s.keyEntryBytes += keyEntryLength;
        ++s.keys;
        return st;
    };
    while (status == 0) {
        const uint8* e = nullptr;
        status = entries.Next(&e, status);
        if (status != 0 || e == nullptr)
            break;
        const int32 k = e[kKeyedEntryKeyOffset];
        if (!open || !KeysEqual(groupKey + 1, groupKey[0], e + 21, k, s.caseSensitive)) {
            status = closeGroup(status);
            std::memcpy(groupKey, e + kKeyedEntryKeyOffset, size_t(1 + k));
            groupStart = recordAt;
            groupLength = 0;
            open = true;
        }
        const int32 length = Int32At(e) - k - 1;
        groupLength += length;
        recordAt += length;
    }
    status = closeGroup(status);
    status = WriteBufferedFile(km, kKeyTableWriteErr, status);
    status = WriteBufferedFile(kg, kKeyEntriesWriteErr, status);
    CloseBufferedFile(&s.pool, &km);
    CloseBufferedFile(&s.pool, &kg);
    if (status == 0 && recordAt != s.recordBytes)
        status = kSortedReadErr;
    return status;
}

// ---- Assembly -------------------------------------------------------------------

int16 CopyFileData(buildState& s, const char* path, bufferedFileRec* out, int16 status)
{
    if (status != 0)
        return status;
    int16 descriptor = -1;
    if (FileOpen(path, 1, &descriptor, nullptr, 0) != 0)
        return kCopyReadErr;
    std::vector<uint8> buffer;
    buffer.resize(size_t(gLimits.fileBufferBytes));
    for (;;) {
        int32 count = int32(buffer.size());
        if (FileRead(descriptor, buffer.data(), &count, nullptr, 0) != 0) {
            status = kCopyReadErr;
            break;
        }
        if (count == 0)
            break;
        status = Put(out, buffer.data(), count, kCopyWriteErr, status);
        if (status != 0)
            break;
    }
    FileClose(descriptor);
    return status;
}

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
struct refRuns {
    std::vector<uint8> buffer;   // 12-byte references
    bufferedFileRec* data = nullptr;
    bufferedFileRec* directory = nullptr;
    int32 runs = 0;
    int32 runStart = 0;
    int32 lastNumber = -1;
    bool open = false;
};

int16 FlushRefs(buildState& s, refRuns& r, int16 status)
{
    if (status != 0 || r.buffer.empty())
        return status;
    const size_t count = r.buffer.size() / kRecordRefSize;
    std::vector<uint64> order(count);
    for (size_t i = 0; i < count; ++i)
        order[i] = (uint64(uint32(Int32At(&r.buffer[i * kRecordRefSize]))) << 32) | uint64(i);
    std::sort(order.begin(), order.end());
    const int32 firstNumber = int32(order.front() >> 32);
    if (r.open && firstNumber < r.lastNumber) {
        const int32 end = BufferedFileEnd(r.data);
        const int32 descriptor[2] = {r.runStart, end - r.runStart};
        status = Put(r.directory, descriptor, kDescriptorSize, kRefDirectoryWriteErr, status);
        r.runStart = end;
        ++r.runs;
    }
    for (uint64 o : order)
        status = Put(r.data, &r.buffer[size_t(uint32(o)) * kRecordRefSize], kRecordRefSize, kRefRunWriteErr, status);
    r.lastNumber = int32(order.back() >> 32);
    r.open = true;
    r.buffer.clear();
    return status;
}

// Writes "ix.tmp": the header, the key table and key entries, the record
// entries (a second read of the sorted entries, keys taken out) and the
// record-offset table.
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

    bufferedFileRec* ix = nullptr;
    status = OpenBufferedFile(&s.pool, s.temp[kIx].c_str(), 2, 0, std::max(gLimits.fileBufferBytes, kIndexHeaderSize),
                              0, &ix, status);
    status = Put(ix, header, kIndexHeaderSize, kIndexHeaderWriteErr, status);
    PtrPoolDispose(reinterpret_cast<Ptr>(header), &s.pool);
    status = CopyFileData(s, s.temp[kKm].c_str(), ix, status);
    status = CopyFileData(s, s.temp[kKg].c_str(), ix, status);

    // The record-offset table in memory when it is small enough, else as
    // record references sorted by number on disk.
    const bool inMemory = s.wantOffsets && offsetBytes <= gLimits.recordTableBytes;
    std::vector<int32> table;
    if (inMemory)
        table.assign(size_t(s.records) * 2, -1);
    refRuns refs;
    if (s.wantOffsets && !inMemory) {
        refs.buffer.reserve(size_t(std::max(gLimits.recordTableBytes / kRecordRefSize, 1)) * kRecordRefSize);
        status = OpenBufferedFile(&s.pool, s.temp[kIdx4].c_str(), 2, 0, gLimits.fileBufferBytes, 0, &refs.data,
                                  status);
        status = OpenBufferedFile(&s.pool, s.temp[kIdx3].c_str(), 2, 0, 32768, 0, &refs.directory, status);
    }

    SortedEntries entries(s);
    status = entries.Start(status);
    uint8 groupKey[1 + kMaxIndexKeyLength] = {0};
    bool open = false;
    int32 keyIndex = -1;
    int32 within = 0;
    while (status == 0) {
        const uint8* e = nullptr;
        status = entries.Next(&e, status);
        if (status != 0 || e == nullptr)
            break;
        const int32 k = e[kKeyedEntryKeyOffset];
        if (!open || !KeysEqual(groupKey + 1, groupKey[0], e + 21, k, s.caseSensitive)) {
            std::memcpy(groupKey, e + kKeyedEntryKeyOffset, size_t(1 + k));
            open = true;
            ++keyIndex;
            within = 0;
        }
        // The entry without its key, straight into the output buffer.
        const int32 length = Int32At(e) - k - 1;
        if (ix->bufferSize - ix->byteCount < length)
            status = WriteBufferedFile(ix, kRecordEntriesWriteErr, status);
        if (status != 0)
            break;
        uint8* out = ix->buffer + ix->byteCount;
        std::memcpy(out, e, 20);
        PutInt32(out, length);
        std::memcpy(out + 20, e + 21 + k, size_t(length - 20));
        ix->byteCount += length;
        const int32 number = Int32At(e + kRecordEntryNumber);
        if (inMemory) {
            if (number < 0 || number >= s.records) {
                status = kSortedReadErr;
                break;
            }
            table[size_t(number) * 2] = keyIndex;
            table[size_t(number) * 2 + 1] = within;
        } else if (s.wantOffsets) {
            if (refs.buffer.size() + kRecordRefSize > refs.buffer.capacity())
                status = FlushRefs(s, refs, status);
            const int32 ref[3] = {number, keyIndex, within};
            const uint8* bytes = reinterpret_cast<const uint8*>(ref);
            refs.buffer.insert(refs.buffer.end(), bytes, bytes + kRecordRefSize);
        }
        within += length;
    }
    if (s.wantOffsets && inMemory && status == 0)
        status = Put(ix, table.data(), int32(offsetBytes), kRecordOffsetsWriteErr, status);

    if (s.wantOffsets && !inMemory) {
        status = FlushRefs(s, refs, status);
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
        // Pass 4: references by record number (one run is sorted already).
        status = UpdateProgress(nullptr, 80, false, 0, status, 0);
        if (status == 0 && refs.runs > 1) {
            status = SortKeyIndex(&s.pool, s.temp[kIdx3].c_str(), s.temp[kIdx4].c_str(), status);
            gReport.refsSorted = 1;
        }
        // Pass 5: the record-offset table.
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
            status = Put(ix, ref + 4, kRecordOffsetEntrySize, kRecordOffsetsWriteErr, status);
        }
        if (status == 0 && expected != s.records)
            status = kRefReadErr;
        CloseBufferedFile(&s.pool, &reader);
    }
    status = WriteBufferedFile(ix, kRecordEntriesWriteErr, status);
    if (status == 0 && BufferedFileEnd(ix) != total)
        status = kRecordEntriesWriteErr;
    CloseBufferedFile(&s.pool, &ix);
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
    if (status == 0 && s.runs > 1) {
        status = SortRecordIndex(&s.pool, s.temp[kIdx1].c_str(), s.temp[kIdx2].c_str(), s.caseSensitive, status);
        gReport.mergeSorted = 1;
    }
    status = UpdateProgress(title, 40, show, 0, status, 0);
    status = GroupRecords(s, status);
    status = UpdateProgress(title, 60, show, 0, status, 0);
    status = WriteIndexFile(s, status);
    status = UpdateProgress(title, 100, show, 0, status, 0);
    if (status == 0 && FileSwap(s.temp[kIx].c_str(), indexPath, 0) != 0)
        status = kExchangeIndexErr;

    gReport.records = s.records;
    gReport.keys = s.keys;
    gReport.runs = s.runs;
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
