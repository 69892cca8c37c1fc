// Index files (see IndexFile.h): naming and creation of index files, their
// header, loading an index into memory with the structure checks that keep
// every later access inside the tables and the data file, and the currency
// tests.
#include "engine/datasources/IndexFile.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/FileLayer.h"
#include "common/HostStrings.h"
#include "common/StringHelpers.h"
#include "engine/datasources/DataEncoding.h"
#include "engine/shell/Alerts.h"
#include "engine/shell/AppPrefs.h"
#include "engine/shell/DateTime.h"
#include "engine/shell/Folders.h"
#include "engine/shell/MessageKeys.h"
#include "engine/shell/TextTrimming.h"
#include "platform/mac/MacMemory.h"
#include "platform/sdk/IDFile.h"
#include "platform/sdk/PMString.h"

namespace {

constexpr OSType kIndexCreator = 0x56785874;   // 'VxXt'
constexpr OSType kBinaryType = 0x42494E41;     // 'BINA'
constexpr int32 kDefaultDefinitionMsg = 18;

inline int32 Int32At(const uint8* p)
{
    int32 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline uint32 UInt32At(const uint8* p)
{
    uint32 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Size of an open file in 64 bits (the file layer's lengths are int32);
// -1 when it cannot be read.
int64 DescriptorSize(int16 descriptor)
{
    struct stat info;
    if (descriptor < 0 || fstat(descriptor, &info) != 0)
        return -1;
    return int64(info.st_size);
}

void StampOf(const struct stat& info, dataFileStampRec* stamp)
{
    stamp->size = int64(info.st_size);
    stamp->modified = int64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    stamp->changed = int64(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec;
    stamp->device = uint64(info.st_dev);
    stamp->inode = uint64(info.st_ino);
}

bool SameStamp(const dataFileStampRec& a, const dataFileStampRec& b)
{
    return a.size == b.size && a.modified == b.modified && a.changed == b.changed && a.device == b.device &&
           a.inode == b.inode;
}

int64 PathSize(const char* path)
{
    struct stat info;
    if (path == nullptr || stat(path, &info) != 0)
        return -1;
    return int64(info.st_size);
}

bool HasVersionTag(const indexHeaderRec& header)
{
    return header.versionTag[0] == 3 && std::memcmp(header.versionTag + 1, kIndexVersionTag, 3) == 0;
}

// The header's data-file path, when it is a terminated text that is not empty.
bool HeaderDataPath(const indexHeaderRec& header)
{
    return header.dataFilePath[0] != 0 && std::memchr(header.dataFilePath, 0, kIndexPathSize) != nullptr;
}

// Copies a path into a kIndexPathSize buffer, cut to fit.
void CopyPath(char* destination, const char* source)
{
    const size_t n = strnlen(source, kIndexPathSize - 1);
    std::memcpy(destination, source, n);
    destination[n] = 0;
}

bool PStrEqualExact(ConstStringPtr a, ConstStringPtr b)
{
    return a[0] == b[0] && std::memcmp(a + 1, b + 1, a[0]) == 0;
}

std::string gRunDataFilePath;

// A header built by the splitter's current rule, over the data file the
// definition names (when it names one).
bool HeaderServes(const indexHeaderRec& header, const ddfRec* definition)
{
    if (header.splitRule != kIndexSplitRule)
        return false;
    const char* defined = DefinedDataFilePath(definition);
    return defined == nullptr || std::strncmp(defined, header.dataFilePath, kIndexPathSize) == 0;
}

}   // namespace

// ---- Field table -----------------------------------------------------------------

int16 FindFieldNumber(const fieldNameEntry* table, ConstStr255Param name, int16* number, int16 status)
{
    if (status != 0)
        return status;
    if (number == nullptr)
        return 0;
    *number = -1;
    if (table == nullptr || name == nullptr)
        return 0;
    for (int32 i = 0; i < kMaxFieldNames && table[i].name[0] != 0; ++i) {
        if (PStrEqualNoCase(table[i].name, name) == 0) {
            *number = table[i].column;
            break;
        }
    }
    return 0;
}

int16 GetFieldNameByNumber(const fieldNameEntry* table, int16 number, StringPtr name, uint8* missing, int16 status)
{
    if (status != 0)
        return status;
    if (name != nullptr)
        name[0] = 0;
    if (missing != nullptr)
        *missing = 0;
    if (table == nullptr)
        return 0;
    int16 highest = 0;
    for (int32 i = 0; i < kMaxFieldNames && table[i].name[0] != 0; ++i) {
        if (table[i].column == number) {
            if (name != nullptr)
                PStrCopy(name, table[i].name);
            return 0;
        }
        highest = std::max(highest, table[i].column);
    }
    if (missing != nullptr && (number <= 0 || number > highest))
        *missing = 1;
    return 0;
}

int16 GetKeyFieldNumber(const ddfRec* definition)
{
    int16 number = -1;
    if (definition != nullptr)
        FindFieldNumber(definition->fieldNames, definition->keyField, &number, 0);
    return number;
}

// ---- Hardware address ----------------------------------------------------------

int16 GetPrimaryMACAddressFrom(const char* interfacesFolder, char* address)
{
    if (address == nullptr)
        return kNoNetworkInterfaceErr;
    address[0] = 0;
    if (interfacesFolder == nullptr)
        return kNoNetworkInterfaceErr;
    DIR* folder = opendir(interfacesFolder);
    if (folder == nullptr)
        return kNoNetworkInterfaceErr;
    std::vector<std::string> names;
    while (dirent* entry = readdir(folder)) {
        if (entry->d_name[0] != '.')
            names.emplace_back(entry->d_name);
    }
    closedir(folder);
    std::sort(names.begin(), names.end());

    auto readSmallFile = [](const std::string& path, char* text, size_t size) {
        FILE* f = std::fopen(path.c_str(), "r");
        if (f == nullptr)
            return false;
        size_t got = std::fread(text, 1, size - 1, f);
        std::fclose(f);
        text[got] = 0;
        return true;
    };
    for (const std::string& name : names) {
        const std::string base = std::string(interfacesFolder) + "/" + name;
        char text[64];
        // Loopback interfaces have device type 772.
        if (readSmallFile(base + "/type", text, sizeof text) && std::atoi(text) == 772)
            continue;
        if (!readSmallFile(base + "/address", text, sizeof text))
            continue;
        unsigned bytes[6];
        char tail = 0;
        if (std::sscanf(text, "%2x:%2x:%2x:%2x:%2x:%2x%c", &bytes[0], &bytes[1], &bytes[2], &bytes[3], &bytes[4],
                        &bytes[5], &tail) < 6 ||
            (tail != 0 && tail != '\n'))
            continue;
        if ((bytes[0] | bytes[1] | bytes[2] | bytes[3] | bytes[4] | bytes[5]) == 0)
            continue;
        std::snprintf(address, 18, "%02x:%02x:%02x:%02x:%02x:%02x", bytes[0], bytes[1], bytes[2], bytes[3], bytes[4],
                      bytes[5]);
        return 0;
    }
    return kNoNetworkInterfaceErr;
}

int16 GetPrimaryMACAddress(char* address)
{
    return GetPrimaryMACAddressFrom("/sys/class/net", address);
}

void GetIndexNameAddress(char* digits)
{
    GetIndexNameAddressFrom("/sys/class/net", digits);
}

void GetIndexNameAddressFrom(const char* interfacesFolder, char* digits)
{
    digits[0] = 0;
    char address[18];
    if (GetPrimaryMACAddressFrom(interfacesFolder, address) == 0) {
        CStrRemoveChar(':', address);
        std::memcpy(digits, address, 13);
        return;
    }
    // No interface: the setting, reduced to its hexadecimal digits.
    ConstStringPtr setting = GetAppPrefs().PStr(kPrefsHardwareAddress);
    int32 n = 0;
    for (int32 i = 1; i <= setting[0] && n < 12; ++i) {
        const char c = char(setting[i]);
        if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))
            digits[n++] = c;
        else if (c >= 'A' && c <= 'F')
            digits[n++] = char(c - 'A' + 'a');
    }
    digits[n] = 0;
}

// ---- Naming --------------------------------------------------------------------

void SetRunDataFilePath(const char* path) { gRunDataFilePath = path != nullptr ? path : ""; }
const char* GetRunDataFilePath() { return gRunDataFilePath.c_str(); }

int16 MapDefinitionFileName(ConstStr255Param definitionName, char* fileName, int16 status)
{
    if (status != 0)
        return status;
    fileName[0] = 0;
    if (definitionName == nullptr)
        return kIndexCreateErr;
    // Separators and control bytes would leave the folder or make names the
    // file system reads otherwise.
    Str255 mapped;
    mapped[0] = definitionName[0];
    for (int32 i = 1; i <= definitionName[0]; ++i) {
        const uint8 c = definitionName[i];
        mapped[i] = (c == '/' || c == ':' || c < 32 || c == 127) ? uint8('_') : c;
    }
    PMString text;
    PMStringFromPStr(text, mapped, false);
    PMStringToUTF8Buffer(text, fileName, kIndexPathSize);
    if (fileName[0] == 0 || std::strcmp(fileName, ".") == 0 || std::strcmp(fileName, "..") == 0) {
        fileName[0] = 0;
        return kIndexCreateErr;
    }
    return 0;
}

namespace {

bool UsesUniqueIndexName(ConstStr255Param definitionName)
{
    if (GetAppPrefs().GetByte(kPrefsModeFlagA) != 0)
        return true;
    Str255 defaultName;
    GetMsgStr(defaultName, kDefaultDefinitionMsg);
    return definitionName != nullptr && PStrCompare(definitionName, defaultName) == 0;
}

}   // namespace

int16 MakeIndexFileName(ConstStr255Param definitionName, char* fileName, int16 status)
{
    if (status != 0)
        return status;
    if (!UsesUniqueIndexName(definitionName))
        return MapDefinitionFileName(definitionName, fileName, status);
    char digits[13];
    GetIndexNameAddress(digits);
    char stamp[kMillisecondStampSize];
    FormatMillisecondStamp(stamp);
    std::snprintf(fileName, kIndexPathSize, "%s%s", digits, stamp);
    return 0;
}

int16 MakeNewIndexFilePath(ConstStr255Param definitionName, char* indexPath, int16 status)
{
    if (status != 0)
        return status;
    indexPath[0] = 0;
    char name[kIndexPathSize];
    status = MakeIndexFileName(definitionName, name, status);
    if (status != 0)
        return status;
    IDFile folder;
    GetIndexFilesFolder(&folder);
    const std::string& folderPath = folder.GetPath();
    if (folderPath.empty())
        return kIndexCreateErr;

    const bool unique = UsesUniqueIndexName(definitionName);
    char digits[13];
    GetIndexNameAddress(digits);
    const size_t prefix = std::strlen(digits);
    unsigned long long stamp = unique ? std::strtoull(name + prefix, nullptr, 10) : 0;
    // Two new indexes within one millisecond would share a unique name: move
    // the stamp on rather than empty another definition's index.
    for (int32 tries = 0; tries < 100000; ++tries) {
        if (unique)
            std::snprintf(name, sizeof name, "%s%llu", digits, stamp + (unsigned long long)tries);
        const std::string path = folderPath + "/" + name;
        if (path.size() >= size_t(kIndexPathSize))
            return kIndexCreateErr;
        if (!unique || !FileExists(path.c_str())) {
            std::memcpy(indexPath, path.c_str(), path.size() + 1);
            return 0;
        }
    }
    return kIndexCreateErr;
}

// ---- Housekeeping hooks -------------------------------------------------------------

namespace {

QueueOldIndexProc gQueueOldIndex = nullptr;
KeepIndexFilesProc gKeepIndexFiles = nullptr;

}   // namespace

void SetIndexFileHousekeeping(QueueOldIndexProc queueOldIndex, KeepIndexFilesProc keepIndexFiles)
{
    gQueueOldIndex = queueOldIndex;
    gKeepIndexFiles = keepIndexFiles;
}

// ---- Creation ------------------------------------------------------------------

namespace {

// The header scratch block: the engine's shared one, or a block of our own
// outside start-up (tests, tools); *own tells which.
uint8* HeaderScratch(bool* own)
{
    *own = false;
    if (Ptr shared = GetIndexHeaderBuffer())
        return reinterpret_cast<uint8*>(shared);
    *own = true;
    return reinterpret_cast<uint8*>(NewPtrClear(kIndexHeaderSize));
}

void ReleaseHeaderScratch(uint8* block, bool own)
{
    if (own && block != nullptr)
        DisposePtr(reinterpret_cast<Ptr>(block));
}

int16 NewPathBlock(const char* path, Ptr* out)
{
    *out = NewPtrClear(kIndexPathSize);
    if (*out == nullptr)
        return kIndexPathMemoryErr;
    CopyPath(*out, path);
    return 0;
}

}   // namespace

int16 CreateIndexFile(ptrPoolPage** pool, ConstStr255Param definitionName, char* indexPath, Ptr* dataFilePathOut,
                      bool queueOld, uint8* cancelled, int16* encodingAnswer, int16 status, const char* dataFilePath)
{
    (void)pool;
    if (status != 0)
        return status;
    if (definitionName == nullptr || indexPath == nullptr || cancelled == nullptr)
        return 0;
    *cancelled = 1;
    if (encodingAnswer != nullptr)
        *encodingAnswer = 0;
    if (dataFilePathOut != nullptr)
        *dataFilePathOut = nullptr;

    // 1. The data file.
    std::string chosen;
    bool givenRoute = false;
    const char* runPath = GetRunDataFilePath();
    if (IsModuleDrivenRun() && runPath[0] != 0) {
        if (!FileExists(runPath))
            return kRunDataFileMissingErr;
        uint8 accepted = 1;
        status = CheckDataFileEncoding(definitionName, runPath, &accepted, encodingAnswer, status);
        if (status != 0 || !accepted)
            return status;
        chosen = runPath;
    } else if (dataFilePath != nullptr && dataFilePath[0] != 0 && FileExists(dataFilePath)) {
        chosen = dataFilePath;
        givenRoute = true;
    } else {
        // The file-open dialog: a server has none to show, so it answers as
        // cancelled.
        return 0;
    }
    if (chosen.size() >= size_t(kIndexPathSize))
        return kIndexCreateErr;
    *cancelled = 0;

    // 2. The old index goes to the deletion queue; its failure is reported
    // unless a later step fails.
    int16 queueStatus = 0;
    if (givenRoute && queueOld && indexPath[0] != 0 && gQueueOldIndex != nullptr)
        queueStatus = gQueueOldIndex(indexPath, 0);

    // 3. The new file with a placeholder header.
    char newPath[kIndexPathSize];
    status = MakeNewIndexFilePath(definitionName, newPath, status);
    if (status != 0)
        return status;
    std::memcpy(indexPath, newPath, std::strlen(newPath) + 1);
    int16 err = 0;
    if (FileCreate(newPath, kIndexCreator, kBinaryType, &err, 0) != 0)
        return kIndexCreateErr;
    int16 descriptor = -1;
    if (FileOpen(newPath, 0, &descriptor, nullptr, 0) != 0) {
        FileDelete(newPath, nullptr, 0);
        return kIndexOpenErr;
    }
    bool own = false;
    uint8* header = HeaderScratch(&own);
    int16 writeStatus = header == nullptr ? kPlaceholderWriteErr : 0;
    if (writeStatus == 0) {
        std::memset(header, 0, kIndexHeaderSize);
        std::memcpy(header + 256, chosen.c_str(), chosen.size() + 1);
        int32 count = kIndexHeaderSize;
        if (FileWrite(descriptor, header, &count, nullptr, 0) != 0 || count != kIndexHeaderSize)
            writeStatus = kPlaceholderWriteErr;
    }
    ReleaseHeaderScratch(header, own);
    FileClose(descriptor);
    if (writeStatus != 0)
        return writeStatus;
    if (gKeepIndexFiles != nullptr)
        gKeepIndexFiles(newPath);

    // 4. The data-file path for the caller.
    if (dataFilePathOut != nullptr) {
        status = NewPathBlock(chosen.c_str(), dataFilePathOut);
        if (status != 0)
            return status;
    }
    return queueStatus;
}

int16 OpenIndexFile(ptrPoolPage** pool, ConstStr255Param definitionName, char* indexPath, bool noCreate,
                    bool checkEncoding, Ptr* dataFilePathOut, int16* code, int16 status, const char* definedDataPath)
{
    if (status != 0)
        return status;
    if (indexPath == nullptr || dataFilePathOut == nullptr || code == nullptr)
        return 0;
    *dataFilePathOut = nullptr;
    *code = 0;

    // 1. The header of the existing file.
    int16 descriptor = -1;
    if (indexPath[0] == 0 || FileOpen(indexPath, 1, &descriptor, nullptr, 0) != 0) {
        *code = -2;
    } else {
        bool own = false;
        uint8* header = HeaderScratch(&own);
        int32 count = kIndexHeaderSize;
        if (header == nullptr || FileRead(descriptor, header, &count, nullptr, 0) != 0 || count != kIndexHeaderSize) {
            *code = -3;
        } else {
            // The definition's own data file wins over whatever the header
            // says: a header names the file only of a definition that names
            // none.
            const auto* h = reinterpret_cast<const indexHeaderRec*>(header);
            const bool defined = definedDataPath != nullptr && definedDataPath[0] != 0;
            const char* path = defined ? definedDataPath : (HeaderDataPath(*h) ? h->dataFilePath : nullptr);
            if (path == nullptr || !FileExists(path))
                *code = -3;
            else
                status = NewPathBlock(path, dataFilePathOut);
        }
        ReleaseHeaderScratch(header, own);
        FileClose(descriptor);
        if (status != 0)
            return status;
    }

    // 2. Its data file's encoding.
    if (*dataFilePathOut != nullptr && checkEncoding) {
        uint8 accepted = 1;
        int16 answer = 0;
        status = CheckDataFileEncoding(definitionName, *dataFilePathOut, &accepted, &answer, status);
        if (status != 0 || !accepted) {
            DisposePtr(*dataFilePathOut);
            *dataFilePathOut = nullptr;
            if (status == 0 && answer < 0)
                *code = answer;
            return status;
        }
    }

    // 3. No usable index file: make one.
    if (*dataFilePathOut == nullptr && !noCreate) {
        uint8 cancelled = 1;
        int16 answer = 0;
        status = CreateIndexFile(pool, definitionName, indexPath, dataFilePathOut, false, &cancelled, &answer, status,
                                 definedDataPath);
        if (status == 0 && !cancelled && *dataFilePathOut != nullptr) {
            int16 err = 0;
            if (FileDelete(indexPath, &err, 0) != 0 ||
                FileCreate(indexPath, kIndexCreator, kBinaryType, &err, 0) != 0) {
                DisposePtr(*dataFilePathOut);
                *dataFilePathOut = nullptr;
                return kIndexCreateErr;
            }
            *code = 0;
        } else if (status == 0 && answer < 0) {
            *code = answer;
        }
    }
    return status;
}

// ---- Opening -------------------------------------------------------------------

namespace {

// The geometry of the four tables: back to back from the end of the header
// to the end of the file, in whole entries.
bool TableGeometrySound(const indexHeaderRec& h, int64 fileSize)
{
    const int32 values[] = {h.keyTableOffset,      h.keyTableLength,      h.keyEntriesOffset,
                            h.keyEntriesLength,    h.recordEntriesOffset, h.recordEntriesLength,
                            h.recordOffsetsOffset, h.recordOffsetsLength};
    for (int32 v : values) {
        if (v < 0)
            return false;
    }
    if (h.keyTableOffset != kIndexTableStart || h.keyTableLength % kKeyTableEntrySize != 0)
        return false;
    int64 at = int64(h.keyTableOffset) + h.keyTableLength;
    if (h.keyEntriesOffset != at)
        return false;
    at += h.keyEntriesLength;
    if (h.recordEntriesOffset != at)
        return false;
    at += h.recordEntriesLength;
    if (h.recordOffsetsOffset == 0) {
        if (h.recordOffsetsLength != 0)
            return false;
    } else {
        if (h.recordOffsetsOffset != at || h.recordOffsetsLength % kRecordOffsetEntrySize != 0)
            return false;
        at += h.recordOffsetsLength;
    }
    return at == fileSize;
}

// Reads count bytes of the open file at `at`; false on a short read.
bool ReadSpan(int16 descriptor, int64 at, uint8* buffer, int32 count)
{
    if (FileSetPos(descriptor, 0, int32(at), nullptr, 0) != 0)
        return false;
    int32 got = count;
    return count == 0 || (FileRead(descriptor, buffer, &got, nullptr, 0) == 0 && got == count);
}

// Moves the window [*first, *end) over a table of `length` bytes at
// fileOffset of the file so that it holds [offset, offset + count), growing
// its buffer from the pool for a longer range; the range's bytes, or null.
// A window just ahead of the last one starts at the range, one just behind
// it ends there, so that walks either way read each part once. Look-ups that
// keep jumping about (by key, or in scattered order) read the whole table
// after kIndexJumpsBeforeWhole jumps and keep it, as short tables are kept.
const uint8* MoveWindow(ptrPoolPage** pool, int16 descriptor, int64 fileOffset, int32 length, uint8** buffer,
                        int32* bufferSize, int32* first, int32* end, int32* jumps, int64 offset, int32 count)
{
    if (offset < 0 || count < 0 || offset + count > length || *buffer == nullptr)
        return nullptr;
    if (offset >= *first && offset + count <= *end)
        return *buffer + (offset - *first);
    if (descriptor <= 0 || pool == nullptr)
        return nullptr;
    // Past the window's end by less than a window (or across it), or before
    // its start by as little: a walk.
    const bool ahead = offset >= *first && offset < int64(*end) + kIndexWindowBytes;
    const bool behind = offset < *first && offset + count > int64(*first) - kIndexWindowBytes;
    const int32 span = std::max(count, ahead || behind ? kIndexWindowBytes : kIndexJumpBytes);
    int64 from = behind ? std::max<int64>(0, offset + count - span) : offset;
    int64 to = std::min<int64>(length, std::max<int64>(offset + count, from + span));
    uint8* bigger = nullptr;
    if (!ahead && !behind && ++*jumps > kIndexJumpsBeforeWhole && length > *bufferSize &&
        (bigger = reinterpret_cast<uint8*>(PtrPoolNew(length, pool))) != nullptr) {
        from = 0;
        to = length;
    } else if (to - from > *bufferSize) {
        bigger = reinterpret_cast<uint8*>(PtrPoolNew(int32(to - from), pool));
        if (bigger == nullptr)
            return nullptr;
    }
    if (bigger != nullptr) {
        PtrPoolDispose(reinterpret_cast<Ptr>(*buffer), pool);
        *buffer = bigger;
        *bufferSize = int32(to - from);
    }
    *first = *end = 0;
    if (!ReadSpan(descriptor, fileOffset + from, *buffer, int32(to - from)))
        return nullptr;
    *first = int32(from);
    *end = int32(to);
    return *buffer + (offset - from);
}

// Walks every table once. Keys and their record entries must lie back to
// back inside their tables, every record entry must be whole and consistent
// (its fields inside its bytes), and the record-offset table must name each
// record's own entry. On success the open index learns its record count and
// the end of its last record in the data file; when the record-offset table
// is there, the records must also cover the data file without gaps.
bool TablesSound(dbIndexRec* index)
{
    const int32 keyCount = index->keyTable.length / kKeyTableEntrySize;
    const int32 keyEntriesLength = index->keyEntries.length;
    const int32 recordsLength = index->recordEntries.length;

    const bool haveOffsets = index->recordOffsets.length > 0;
    const int32 offsetCount = index->recordOffsets.length / kRecordOffsetEntrySize;
    // The record-offset table is checked from the record entries' side: each
    // entry's number must name an offset entry that points back at it (so
    // with equal counts the numbers are one to one); the data offsets by
    // record number then show that the records follow each other.
    std::vector<int64> spans;   // per record number: data offset << 32 | data length
    if (haveOffsets)
        spans.assign(size_t(offsetCount), -1);

    int64 keyAt = 0;
    int64 recordAt = 0;
    int32 recordCount = 0;
    int64 dataEnd = 0;
    for (int32 k = 0; k < keyCount; ++k) {
        const uint8* tableEntry = IndexTableBytes(index, index->keyTable, int64(k) * kKeyTableEntrySize, 8);
        if (tableEntry == nullptr)
            return false;
        const uint32 entryOffset = UInt32At(tableEntry);
        const int32 entryLength = Int32At(tableEntry + 4);
        if (int64(entryOffset) != keyAt || entryLength < kKeyEntryFixedSize ||
            keyAt + entryLength > keyEntriesLength)
            return false;
        const uint8* keyEntry = IndexTableBytes(index, index->keyEntries, entryOffset, kKeyEntryFixedSize);
        if (keyEntry == nullptr)
            return false;
        const int32 first = Int32At(keyEntry);
        const int32 total = Int32At(keyEntry + 4);
        const int32 keyLength = keyEntry[8];
        if (keyLength > kMaxIndexKeyLength || entryLength != kKeyEntryFixedSize + keyLength)
            return false;
        if (int64(first) != recordAt || total < kRecordEntryFixedSize + 4 || recordAt + total > recordsLength)
            return false;
        keyAt += entryLength;

        const int64 groupEnd = recordAt + total;
        while (recordAt < groupEnd) {
            if (groupEnd - recordAt < kRecordEntryFixedSize)
                return false;
            const uint8* entry = IndexTableBytes(index, index->recordEntries, recordAt, kRecordEntryFixedSize);
            if (entry == nullptr)
                return false;
            const int32 length = Int32At(entry + kRecordEntryLength);
            const int32 fields = Int32At(entry + kRecordEntryFieldCount);
            if (fields < 1 || fields > kMaxFieldNames || length != kRecordEntryFixedSize + 4 * fields ||
                length > groupEnd - recordAt)
                return false;
            entry = IndexTableBytes(index, index->recordEntries, recordAt, length);
            if (entry == nullptr)
                return false;
            const int32 dataOffset = Int32At(entry + kRecordEntryDataOffset);
            const int32 dataLength = Int32At(entry + kRecordEntryDataLength);
            const int32 number = Int32At(entry + kRecordEntryNumber);
            const int32 delimiterLength = Int32At(entry + kRecordEntryDelimiterLength);
            if (dataOffset < 0 || dataLength < 0 || number < 0 || delimiterLength < 0 || delimiterLength > 64)
                return false;
            int64 used = int64(fields - 1) * delimiterLength;
            for (int32 f = 0; f < fields; ++f) {
                const int32 fieldLength = Int32At(entry + kRecordEntryFieldLengths + 4 * f);
                if (fieldLength < 0)
                    return false;
                used += fieldLength;
            }
            if (used > dataLength)
                return false;
            dataEnd = std::max(dataEnd, int64(dataOffset) + dataLength);
            if (haveOffsets) {
                if (number >= offsetCount)
                    return false;
                const uint8* offset =
                    IndexTableBytes(index, index->recordOffsets, int64(number) * kRecordOffsetEntrySize, 8);
                if (offset == nullptr)
                    return false;
                const int32 keyIndex = Int32At(offset);
                const int32 within = Int32At(offset + 4);
                if (keyIndex != k || int64(first) + within != recordAt)
                    return false;
                spans[size_t(number)] = (int64(dataOffset) << 32) | uint32(dataLength);
            }
            ++recordCount;
            recordAt += length;
        }
    }
    if (keyAt != keyEntriesLength || recordAt != recordsLength)
        return false;

    if (haveOffsets) {
        if (offsetCount != recordCount)
            return false;
        // Records follow each other in the data file; only the first may
        // start after a byte-order mark.
        int64 expectedStart = -1;
        for (int32 r = 0; r < offsetCount; ++r) {
            const int64 span = spans[size_t(r)];
            const int64 dataOffset = span >> 32;
            if (span < 0 || (r == 0 ? (dataOffset != 0 && dataOffset != 3) : dataOffset != expectedStart))
                return false;
            expectedStart = dataOffset + int64(uint32(span));
        }
    }
    if (dataEnd > kMaxIndexedFileSize)
        return false;
    index->recordCount = recordCount;
    index->dataEnd = int32(dataEnd);
    return true;
}

// The hash of a key under the key rule: folded unless caseSensitive, ended
// by its first zero byte, as the key comparison reads keys.
inline uint64 KeyHash(const uint8* text, int32 length, bool caseSensitive)
{
    uint64 h = 0xcbf29ce484222325ull;
    for (int32 i = 0; i < length && text[i] != 0; ++i) {
        uint8 c = text[i];
        if (!caseSensitive && c >= 'a' && c <= 'z')
            c = uint8(c - ('a' - 'A'));
        h = (h ^ c) * 0x100000001b3ull;
    }
    return h ^ (h >> 29);
}

// The key (a Pascal string) of the key entry at offset, or null when the
// entry does not lie inside the key entries.
ConstStringPtr KeyOfEntry(const dbIndexRec* index, int64 offset)
{
    const uint8* entry = IndexTableBytes(index, index->keyEntries, offset, kKeyEntryFixedSize);
    if (entry == nullptr)
        return nullptr;
    entry = IndexTableBytes(index, index->keyEntries, offset, kKeyEntryFixedSize + entry[8]);
    return entry ? entry + 8 : nullptr;
}

// Builds the key hash of a sound index, under the key rule of its stored
// definition. Only a key table in strict key order gets one: then each key
// is unique and the hash finds exactly what the bisection finds. Out of
// memory, or a table out of order, leaves the index without a hash.
void BuildKeyHash(ptrPoolPage** pool, dbIndexRec* index)
{
    const int32 keyCount = index->keyTable.length / kKeyTableEntrySize;
    if (keyCount == 0 || keyCount > (1 << 26) || index->keyEntries.length >= INT32_MAX)
        return;
    const bool caseSensitive = index->header.definition.useKeyfieldCase != 0;
    uint32 capacity = 16;
    while (capacity < uint32(keyCount) * 2)
        capacity *= 2;
    auto* slots = reinterpret_cast<uint64*>(PtrPoolNew(int32(capacity * sizeof(uint64)), pool));
    if (slots == nullptr)
        return;
    const uint32 mask = capacity - 1;
    // The home bucket is taken from the tag's bits, so that each slot value
    // says where it belongs: the values are radix-sorted by bucket first and
    // then placed in order, one walk over the table instead of a cache miss
    // at every key.
    std::vector<uint64> items(static_cast<size_t>(keyCount));
    Str255 previous = {0};   // a copy: the key's window moves on
    for (int32 k = 0; k < keyCount; ++k) {
        const uint8* tableEntry = IndexTableBytes(index, index->keyTable, int64(k) * kKeyTableEntrySize, 8);
        const uint32 entryOffset = tableEntry ? UInt32At(tableEntry) : 0;
        ConstStringPtr key = tableEntry ? KeyOfEntry(index, entryOffset) : nullptr;
        if (key == nullptr || (k > 0 && PStrCompareCase(previous, key, caseSensitive) >= 0)) {
            PtrPoolDispose(reinterpret_cast<Ptr>(slots), pool);
            return;
        }
        PStrCopy(previous, key);
        const uint64 h = KeyHash(key + 1, key[0], caseSensitive);
        items[size_t(k)] = ((h >> 32) << 32) | (uint64(entryOffset) + 1);
    }
    {
        std::vector<uint64> spare(items.size());
        int32 bits = 0;
        while ((uint32(1) << bits) < capacity)
            ++bits;
        for (int32 shift = 32; shift < 32 + bits; shift += 11) {
            size_t histogram[2048] = {0};
            for (uint64 v : items)
                ++histogram[(v >> shift) & 2047];
            size_t at = 0;
            for (size_t& h : histogram) {
                const size_t n = h;
                h = at;
                at += n;
            }
            for (uint64 v : items)
                spare[histogram[(v >> shift) & 2047]++] = v;
            items.swap(spare);
        }
    }
    // In bucket order, a slot taken by an earlier key pushes the later ones
    // on; past the table's end they wrap to its start.
    for (uint64 v : items) {
        uint32 at = uint32(v >> 32) & mask;
        while (slots[at] != 0)
            at = (at + 1) & mask;
        slots[at] = v;
    }
    index->keyHash = slots;
    index->keyHashMask = mask;
    index->keyHashCaseSensitive = caseSensitive ? 1 : 0;
}

int16 LoadTable(ptrPoolPage** pool, int16 descriptor, int32 offset, int32 length, indexTableCacheRec* cache,
                int16 readErr, int16 memoryErr)
{
    cache->fileOffset = uint32(offset);
    cache->length = length;
    cache->first = 0;
    cache->end = 0;
    // A block for an empty table too, so that a loaded table never has a
    // null buffer.
    cache->buffer = reinterpret_cast<uint8*>(PtrPoolNew(length > 0 ? length : 1, pool));
    if (cache->buffer == nullptr)
        return memoryErr;
    cache->bufferSize = length;
    if (length == 0)
        return 0;
    if (FileSetPos(descriptor, 0, offset, nullptr, 0) != 0)
        return readErr;
    int32 count = length;
    if (FileRead(descriptor, cache->buffer, &count, nullptr, 0) != 0 || count != length)
        return readErr;
    cache->end = length;
    return 0;
}

// A table as LoadTable loads it when short, else an empty window of it.
int16 LoadOrWindowTable(ptrPoolPage** pool, int16 descriptor, int32 offset, int32 length, indexTableCacheRec* cache,
                        int16 readErr, int16 memoryErr)
{
    if (length <= kWholeIndexTableBytes)
        return LoadTable(pool, descriptor, offset, length, cache, readErr, memoryErr);
    cache->fileOffset = uint32(offset);
    cache->length = length;
    cache->first = 0;
    cache->end = 0;
    cache->buffer = reinterpret_cast<uint8*>(PtrPoolNew(kIndexWindowBytes, pool));
    cache->bufferSize = kIndexWindowBytes;
    return cache->buffer == nullptr ? memoryErr : 0;
}

void FreeOpenIndex(ptrPoolPage** pool, dbIndexRec* index)
{
    if (index == nullptr)
        return;
    indexTableCacheRec* tables[] = {&index->keyTable, &index->keyEntries, &index->recordEntries,
                                    &index->recordOffsets};
    for (indexTableCacheRec* table : tables)
        PtrPoolDispose(reinterpret_cast<Ptr>(table->buffer), pool);
    PtrPoolDispose(reinterpret_cast<Ptr>(index->dataFile.buffer), pool);
    PtrPoolDispose(reinterpret_cast<Ptr>(index->keyHash), pool);
    if (index->dataFile.descriptor > 0)
        FileClose(index->dataFile.descriptor);
    if (index->descriptor > 0)
        FileClose(index->descriptor);
    PtrPoolDispose(reinterpret_cast<Ptr>(index), pool);
}

}   // namespace

int16 OpenIndexTables(ptrPoolPage** pool, const char* indexPath, const ddfRec* definition, dbIndexRec** index,
                      int16 status)
{
    (void)definition;
    if (status != 0)
        return status;
    if (index == nullptr || indexPath == nullptr)
        return 0;
    if (*index != nullptr)
        return 0;

    int16 descriptor = -1;
    if (indexPath[0] == 0 || FileOpen(indexPath, 1, &descriptor, nullptr, 0) != 0)
        return 0;
    const int64 fileSize = DescriptorSize(descriptor);

    auto* open = reinterpret_cast<dbIndexRec*>(PtrPoolNew(sizeof(dbIndexRec), pool));
    if (open == nullptr) {
        FileClose(descriptor);
        return kIndexRecordMemoryErr;
    }
    open->descriptor = descriptor;
    open->dataFile.descriptor = -1;
    open->pool = pool;

    int32 count = kIndexHeaderSize;
    if (FileRead(descriptor, &open->header, &count, nullptr, 0) != 0) {
        FreeOpenIndex(pool, open);
        return kIndexHeaderReadErr;
    }
    // Short, foreign, placeholder, unsound: rebuild.
    if (count != kIndexHeaderSize || !HasVersionTag(open->header) || fileSize < 0 ||
        fileSize > kMaxIndexedFileSize || !TableGeometrySound(open->header, fileSize) ||
        !HeaderDataPath(open->header)) {
        FreeOpenIndex(pool, open);
        return 0;
    }

    const indexHeaderRec& h = open->header;
    status = LoadOrWindowTable(pool, descriptor, h.keyTableOffset, h.keyTableLength, &open->keyTable,
                               kKeyTableReadErr, kKeyTableMemoryErr);
    if (status == 0)
        status = LoadOrWindowTable(pool, descriptor, h.keyEntriesOffset, h.keyEntriesLength, &open->keyEntries,
                                   kKeyEntriesReadErr, kKeyEntriesMemoryErr);
    if (status == 0)
        status = LoadOrWindowTable(pool, descriptor, h.recordEntriesOffset, h.recordEntriesLength,
                                   &open->recordEntries, kRecordEntriesReadErr, kRecordEntriesMemoryErr);
    if (status == 0 && h.recordOffsetsLength != 0)
        status = LoadOrWindowTable(pool, descriptor, h.recordOffsetsOffset, h.recordOffsetsLength,
                                   &open->recordOffsets, kRecordOffsetsReadErr, kRecordOffsetsMemoryErr);
    if (status != 0) {
        FreeOpenIndex(pool, open);
        return status;
    }
    if (!TablesSound(open)) {
        FreeOpenIndex(pool, open);
        return 0;
    }
    open->sound = 1;

    // The data file, whole when it is short.
    int16 dataDescriptor = -1;
    if (FileOpen(h.dataFilePath, 1, &dataDescriptor, nullptr, 0) != 0) {
        *index = open;
        return 0;
    }
    struct stat dataInfo;
    const int64 dataSize = fstat(dataDescriptor, &dataInfo) == 0 ? int64(dataInfo.st_size) : -1;
    if (dataSize < 0 || dataSize > kMaxIndexedFileSize) {
        FileClose(dataDescriptor);
        FreeOpenIndex(pool, open);
        return kIndexDataReadErr;
    }
    const int32 length = int32(dataSize);
    const bool whole = length <= kWholeIndexTableBytes;
    const int32 bufferSize = whole ? length : kIndexWindowBytes;
    open->dataFile.buffer = reinterpret_cast<uint8*>(PtrPoolNew(bufferSize > 0 ? bufferSize : 1, pool));
    if (open->dataFile.buffer == nullptr) {
        FileClose(dataDescriptor);
        FreeOpenIndex(pool, open);
        return kIndexDataMemoryErr;
    }
    open->dataFile.bufferSize = bufferSize;
    if (whole && !ReadSpan(dataDescriptor, 0, open->dataFile.buffer, length)) {
        FileClose(dataDescriptor);
        FreeOpenIndex(pool, open);
        return kIndexDataReadErr;
    }
    if (whole)
        FileClose(dataDescriptor);
    else
        open->dataFile.descriptor = dataDescriptor;
    StampOf(dataInfo, &open->dataStamp);
    open->dataFile.length = length;
    open->dataFile.windowStart = 0;
    open->dataFile.windowEnd = whole ? length : 0;
    open->hasDataFile = 1;
    *index = open;
    return 0;
}

int64 FindKeyEntry(const dbIndexRec* index, ConstStringPtr key, bool caseSensitive)
{
    if (index != nullptr && index->sound && !index->keyHashTried && index->pool != nullptr) {
        // Built at the first look-up by key, once: a job that reads its
        // records by number never needs it.
        auto* open = const_cast<dbIndexRec*>(index);
        open->keyHashTried = 1;
        BuildKeyHash(open->pool, open);
    }
    if (index == nullptr || index->keyHash == nullptr || (index->keyHashCaseSensitive != 0) != caseSensitive ||
        key == nullptr)
        return -2;
    const uint64 h = KeyHash(key + 1, key[0], caseSensitive);
    const uint64 tag = (h >> 32) << 32;
    for (uint32 at = uint32(h >> 32) & index->keyHashMask;; at = (at + 1) & index->keyHashMask) {
        const uint64 slot = index->keyHash[at];
        if (slot == 0)
            return -1;
        if ((slot & 0xFFFFFFFF00000000ull) != tag)
            continue;
        const int64 offset = int64(uint32(slot)) - 1;
        ConstStringPtr stored = KeyOfEntry(index, offset);
        if (stored != nullptr && PStrCompareCase(key, stored, caseSensitive) == 0)
            return offset;
    }
}

int16 CloseIndexTables(ptrPoolPage** pool, dbIndexRec** index, int16 status)
{
    if (index != nullptr && *index != nullptr) {
        FreeOpenIndex(pool, *index);
        *index = nullptr;
    }
    return status;
}

const uint8* IndexTableBytes(const dbIndexRec* index, const indexTableCacheRec& cache, int64 offset, int32 count)
{
    // The window is a cache: moving it changes no content of the index.
    auto* table = const_cast<indexTableCacheRec*>(&cache);
    return MoveWindow(index->pool, index->descriptor, table->fileOffset, table->length, &table->buffer,
                      &table->bufferSize, &table->first, &table->end, &table->jumps, offset, count);
}

const uint8* IndexDataBytes(const dbIndexRec* index, int64 offset, int32 count)
{
    auto* data = const_cast<dataFileCacheRec*>(&index->dataFile);
    if (!index->hasDataFile)
        return nullptr;
    if (data->descriptor < 0)   // held whole
        return offset >= 0 && count >= 0 && offset + count <= data->windowEnd ? data->buffer + offset : nullptr;
    if (offset < data->windowStart || offset + count > data->windowEnd) {
        // Bytes of a file written since it was indexed would be other records.
        struct stat info;
        dataFileStampRec now;
        if (fstat(data->descriptor, &info) != 0)
            return nullptr;
        StampOf(info, &now);
        if (!SameStamp(now, index->dataStamp))
            return nullptr;
    }
    return MoveWindow(index->pool, data->descriptor, 0, data->length, &data->buffer, &data->bufferSize,
                      &data->windowStart, &data->windowEnd, &data->jumps, offset, count);
}

// ---- Currency ------------------------------------------------------------------

bool DetectsTextQualifier(const ddfRec* definition)
{
    return definition != nullptr &&
           (definition->autoDetectTextQualifier != 0 || CStrComparePStr(kAutoDetectQualifier, definition->textQualifier) == 0);
}

const char* DefinedDataFilePath(const ddfRec* definition)
{
    if (definition == nullptr || definition->databaseFullPath[0] == 0 ||
        std::memchr(definition->databaseFullPath, 0, sizeof definition->databaseFullPath) == nullptr)
        return nullptr;
    return definition->databaseFullPath;
}

bool DefinitionsIndexAlike(const ddfRec* stored, const ddfRec* given, bool compareCustomDelimiter)
{
    if (GetKeyFieldNumber(stored) != GetKeyFieldNumber(given))
        return false;
    if (stored->useKeyfieldCase != given->useKeyfieldCase || stored->fieldDelimiter != given->fieldDelimiter ||
        stored->recordDelimiter != given->recordDelimiter || stored->dataType != given->dataType)
        return false;
    if (compareCustomDelimiter && given->fieldDelimiter == kFieldDelimiterCustom &&
        !PStrEqualExact(stored->fDelimiter, given->fDelimiter))
        return false;
    if (stored->useTextQualifier != given->useTextQualifier)
        return false;
    if (given->useTextQualifier) {
        // The stored copy holds the qualifier that was detected, not the
        // request to detect one.
        // (the build sets its detection flag, whichever way detection was asked).
        if (DetectsTextQualifier(stored) != DetectsTextQualifier(given))
            return false;
        if (!DetectsTextQualifier(given) && !PStrEqualExact(stored->textQualifier, given->textQualifier))
            return false;
    }
    return true;
}

int16 IsIndexCurrent(dbIndexRec* index, const ddfRec* definition, uint8* current, int16 status)
{
    if (status != 0)
        return status;
    if (current == nullptr)
        return 0;
    *current = 0;
    if (index == nullptr || definition == nullptr || !index->hasDataFile || !index->sound)
        return 0;

    uint32 date = 0;
    if (FileGetModDate(index->header.dataFilePath, &date, nullptr) != 0)
        return kDataFileDateErr;
    // Any other date is another file, older ones too (a restored copy).
    if (date != index->header.dataFileDate || !HeaderServes(index->header, definition))
        return 0;
    // The loaded data must be the file as it is now, and the records must
    // cover it exactly.
    struct stat info;
    if (stat(index->header.dataFilePath, &info) != 0)
        return 0;
    dataFileStampRec now;
    StampOf(info, &now);
    if (!SameStamp(now, index->dataStamp))
        return 0;
    if (index->dataEnd != index->dataFile.length)
        return 0;
    if (index->recordOffsets.length == 0 && GetAppPrefs().GetByte(kPrefsIndexRecordOffsets) != 0)
        return 0;
    if (!DefinitionsIndexAlike(HeaderDefinition(index->header), definition, true))
        return 0;
    std::memcpy(&index->definition, definition, sizeof(ddfRec));
    *current = 1;
    return 0;
}

namespace {

// The end of the last record of a complete index, read through its
// record-offset table with every step bounded by the tables; false when it
// cannot be told.
bool ReadIndexedDataEnd(int16 descriptor, const indexHeaderRec& h, int64* end)
{
    if (h.recordOffsetsLength < kRecordOffsetEntrySize)
        return false;
    auto readAt = [descriptor](int64 offset, void* buffer, int32 length) {
        int32 count = length;
        return FileSetPos(descriptor, 0, int32(offset), nullptr, 0) == 0 &&
               FileRead(descriptor, buffer, &count, nullptr, 0) == 0 && count == length;
    };
    int32 last[2];
    if (!readAt(int64(h.recordOffsetsOffset) + h.recordOffsetsLength - kRecordOffsetEntrySize, last, 8))
        return false;
    const int32 keyIndex = last[0];
    const int32 within = last[1];
    if (keyIndex < 0 || keyIndex >= h.keyTableLength / kKeyTableEntrySize || within < 0)
        return false;
    uint32 keyTableEntry[2];
    if (!readAt(int64(h.keyTableOffset) + int64(keyIndex) * kKeyTableEntrySize, keyTableEntry, 8))
        return false;
    if (int64(keyTableEntry[0]) + kKeyEntryFixedSize > h.keyEntriesLength)
        return false;
    int32 range[2];
    if (!readAt(int64(h.keyEntriesOffset) + keyTableEntry[0], range, 8))
        return false;
    if (range[0] < 0 || range[1] <= within || int64(range[0]) + range[1] > h.recordEntriesLength ||
        int64(range[0]) + within + kRecordEntryFixedSize > h.recordEntriesLength)
        return false;
    int32 entry[4];
    if (!readAt(int64(h.recordEntriesOffset) + range[0] + within, entry, 16))
        return false;
    if (entry[2] < 0 || entry[3] < 0)
        return false;
    *end = int64(entry[2]) + entry[3];
    return true;
}

}   // namespace

int16 CheckDataSource(const ddfRec* definition, uint8* hasSource, uint8* current, char* dataFilePath,
                      uint8* sqlBlock, uint8* httpBlock, int16 status)
{
    if (status != 0)
        return status;
    if (hasSource != nullptr)
        *hasSource = 0;
    if (current != nullptr)
        *current = 0;
    if (definition == nullptr)
        return 0;
    if (sqlBlock != nullptr)
        std::memcpy(sqlBlock, definition->odbcDataSourceName, 3 * sizeof(Str255));
    if (httpBlock != nullptr)
        std::memcpy(httpBlock, definition->httpDataSourceName, 3 * sizeof(Str255));

    int16 descriptor = -1;
    if (definition->databasePath[0] == 0 || FileOpen(definition->databasePath, 1, &descriptor, nullptr, 0) != 0) {
        if (definition->databaseFullPath[0] != 0 && FileExists(definition->databaseFullPath)) {
            if (dataFilePath != nullptr)
                CopyPath(dataFilePath, definition->databaseFullPath);
            if (hasSource != nullptr)
                *hasSource = 1;
        }
        return 0;
    }

    bool own = false;
    uint8* block = HeaderScratch(&own);
    int32 count = kIndexHeaderSize;
    const bool read = block != nullptr && FileRead(descriptor, block, &count, nullptr, 0) == 0 &&
                      count == kIndexHeaderSize;
    const auto* h = reinterpret_cast<const indexHeaderRec*>(block);
    if (!read || !HeaderDataPath(*h) || !FileExists(h->dataFilePath)) {
        ReleaseHeaderScratch(block, own);
        FileClose(descriptor);
        return 0;
    }
    if (dataFilePath != nullptr)
        std::memcpy(dataFilePath, h->dataFilePath, kIndexPathSize);
    if (hasSource != nullptr)
        *hasSource = 1;

    uint32 date = 0;
    bool fresh = HasVersionTag(*h) && HeaderServes(*h, definition) && FileGetModDate(h->dataFilePath, &date, nullptr) == 0 &&
                 date == h->dataFileDate && DefinitionsIndexAlike(HeaderDefinition(*h), definition, false) &&
                 TableGeometrySound(*h, DescriptorSize(descriptor));
    // The data file's length against the end of its last record, when the
    // record-offset table tells it.
    if (fresh && h->recordOffsetsLength > 0) {
        int64 end = -1;
        fresh = ReadIndexedDataEnd(descriptor, *h, &end) && end == PathSize(h->dataFilePath);
    }
    ReleaseHeaderScratch(block, own);
    FileClose(descriptor);
    if (current != nullptr && fresh)
        *current = 1;
    return 0;
}
