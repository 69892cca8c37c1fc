// Index files of delimited-text data sources: the on-disk format, where index
// files live and how they are named, opening an index into memory, and the
// tests that decide whether an existing index still serves its definition
// and data file. The open-data-source code opens and tests indexes through
// here; the index builder (IndexBuilder.h) writes them.
//
// File layout (native little-endian integers, no gaps):
//
//   0        indexHeaderRec (76,096 bytes): "r15" tag, data-file path, data
//            file date, encoding, split rule, four table offsets and lengths, and the
//            definition image with its index path, user names and passwords
//            emptied and its reference slots zeroed
//   76,096   key table        8 bytes per distinct key, in key order
//            key entries      9 + k bytes per key: first offset and length of
//                             its record entries, the key (Pascal, k <= 64)
//            record entries   28 + 4n bytes per record, grouped by key
//            record offsets   8 bytes per record in data-file order (optional)
//
// Design notes (what "current" means):
//   - An index is current only when its structure is sound (every table
//     offset, length and entry offset lies inside its table, every record's
//     bytes lie inside the data file), its record entries cover the data
//     file exactly (so a data file whose length changed is never current),
//     the data file's modification date equals the stored date (older as
//     well as newer dates mean another file), the tables were split by the
//     splitter's current rule, the data file is the one the definition names
//     (its databaseFullPath, when it names one), and the definition still
//     splits and keys the data the same way. Anything else, including an
//     index file that cannot be read whole, is "rebuild", never an error
//     and never an allocation larger than the file.
//   - Offsets are int32: data files and index files of 2 GiB or more are
//     refused with a status instead of wrapping.
//   - Index files are named after the definition (mapped so that the name
//     always stays inside the "Index Files" folder) or, per machine, after
//     the hardware address and a millisecond stamp (never reusing a name
//     that exists).
#pragma once

#include "engine/datasources/DataEngine.h"
#include "engine/datasources/DelimiterDetection.h"
#include "engine/datasources/RecordDefinitionModel.h"
#include "engine/reports/PtrPool.h"
#include "platform/sdk/K2Types.h"

// ---- Format -------------------------------------------------------------------

constexpr const char* kIndexVersionTag = "r15";
// The record splitter's rule that the tables were built by (DelimiterDetection.h),
// stored at header offset 1286. Indexes of another rule split the same data
// otherwise, so they are never current: 1 is the field-start qualifier rule,
// 2 adds the CR LF line end of a file read by LF.
constexpr uint16 kIndexSplitRule = 2;
constexpr int32 kIndexTableStart = kIndexHeaderSize;
constexpr int32 kKeyTableEntrySize = 8;
constexpr int32 kKeyEntryFixedSize = 9;        // first offset, length, key length byte
constexpr int32 kMaxIndexKeyLength = 64;
constexpr int32 kRecordEntryFixedSize = 28;
constexpr int32 kRecordOffsetEntrySize = 8;
constexpr int32 kIndexPathSize = 1024;

// Record entry fields (int32 each), relative to the entry.
constexpr int32 kRecordEntryLength = 0;
constexpr int32 kRecordEntryFlags = 4;
constexpr int32 kRecordEntryDataOffset = 8;
constexpr int32 kRecordEntryDataLength = 12;
constexpr int32 kRecordEntryNumber = 16;
constexpr int32 kRecordEntryFieldCount = 20;
constexpr int32 kRecordEntryDelimiterLength = 24;
constexpr int32 kRecordEntryFieldLengths = 28;
constexpr int32 kRecordHasData = 1;            // flag bit 0

struct indexHeaderRec {
    uint8 versionTag[256];               // Pascal "r15"
    char dataFilePath[kIndexPathSize];   // C string
    uint32 dataFileDate;                 // host modification date at build time
    int16 textEncoding;                  // 0 8-bit, 1 UTF-8 (as built)
    uint16 splitRule;                    // kIndexSplitRule of the build; 0 in older indexes
    int32 keyTableOffset;
    int32 keyTableLength;
    int32 keyEntriesOffset;
    int32 keyEntriesLength;
    int32 recordEntriesOffset;
    int32 recordEntriesLength;
    int32 recordOffsetsOffset;           // 0 when the index has none
    int32 recordOffsetsLength;
    ddfRec definition;                   // memory image; its reference slots are not valid pointers
};
static_assert(sizeof(indexHeaderRec) == kIndexHeaderSize);
// ddfRec makes the header a non-standard-layout type, so its field offsets
// are checked by the tests rather than with offsetof here.

inline const ddfRec* HeaderDefinition(const indexHeaderRec& header)
{
    return &header.definition;
}
inline ddfRec* HeaderDefinition(indexHeaderRec& header) { return &header.definition; }

// ---- Open index ---------------------------------------------------------------

// One table of an open index. first and end are the table-relative range
// the buffer holds: the whole table (0 and length once loaded) when it is no
// longer than kWholeIndexTableBytes; a longer table is read a window at a
// time as lookups reach it (IndexTableBytes), so that the open index of a
// long source keeps no more than its windows in memory.
struct indexTableCacheRec {
    uint32 fileOffset;
    int32 length;
    uint8* buffer;
    int32 bufferSize;
    int32 first;
    int32 end;
    int32 jumps;   // window moves to elsewhere than next to the last
};

// The data file of an open index: read whole and closed again (descriptor
// -1) when it is no longer than kWholeIndexTableBytes, else kept open and
// read a window at a time (IndexDataBytes). windowStart and windowEnd are
// the range the buffer holds.
struct dataFileCacheRec {
    int16 descriptor;
    int32 windowStart;
    int32 windowEnd;
    int32 length;
    uint8* buffer;
    int32 bufferSize;
    int32 jumps;
};

// Longest table and data file an open index holds whole. A window of a
// longer one takes kIndexWindowBytes when a walk goes on from it and
// kIndexJumpBytes when a look-up jumps elsewhere, or a longer record; after
// kIndexJumpsBeforeWhole jumps the table is read whole and kept, so that
// look-ups in scattered order cost what they cost in a short table.
constexpr int32 kWholeIndexTableBytes = 256 << 10;
constexpr int32 kIndexWindowBytes = 16 << 10;
constexpr int32 kIndexJumpBytes = 1 << 10;
constexpr int32 kIndexJumpsBeforeWhole = 64;

// The data file as it was loaded: a rewrite since then shows in one of
// these, also within the second that the header's date keeps.
struct dataFileStampRec {
    int64 size;
    int64 modified;   // nanoseconds
    int64 changed;    // status change, nanoseconds: set by every write, never by a date set back
    uint64 device;
    uint64 inode;
};

struct dbIndexRec {
    indexHeaderRec header;       // as read from the file
    ddfRec definition;           // flat copy of the definition served, taken over when found current
    int16 descriptor;            // the index file, read-only
    indexTableCacheRec keyTable;
    indexTableCacheRec keyEntries;
    indexTableCacheRec recordEntries;
    indexTableCacheRec recordOffsets;
    dataFileCacheRec dataFile;
    uint8 hasDataFile;           // the data file was opened
    dataFileStampRec dataStamp;  // of the loaded data file
    uint8 sound;                 // every table passed the structure checks
    int32 recordCount;           // record entries counted by the checks
    int32 dataEnd;               // largest record end; equals the data length of a build
    // Hash of the key table built at the first look-up by key (see
    // FindKeyEntry): the key's hash tag above its key entry's offset + 1, 0
    // for a free slot.
    uint64* keyHash;
    uint32 keyHashMask;
    uint8 keyHashCaseSensitive;  // the key rule the hash was built under
    uint8 keyHashTried;          // the hash was built, or could not be
    ptrPoolPage** pool;          // of the open source: where windows grow
};

// Bytes [offset, offset + count) of one of the open index's tables, read
// into its window when it is not held whole; null when the range is not
// inside the table or cannot be read. Good until the next call for the
// same table.
const uint8* IndexTableBytes(const dbIndexRec* index, const indexTableCacheRec& table, int64 offset, int32 count);
// Bytes [offset, offset + count) of the data file, the same way; null also
// once the file is no longer the one the index opened (written since).
const uint8* IndexDataBytes(const dbIndexRec* index, int64 offset, int32 count);

// The key entry of key under the key rule, as the bisection of the sorted
// key table finds it: its offset in the key entries, -1 when absent, -2 when
// the open index has no hash for this rule (a key table that is not in
// strict key order gets none, so the hash never answers otherwise than the
// bisection would).
int64 FindKeyEntry(const dbIndexRec* index, ConstStringPtr key, bool caseSensitive);

// Statuses (error-text numbers) of this file.
enum : int16 {
    kKeyTableReadErr = 1,
    kKeyTableMemoryErr = 2,
    kKeyEntriesReadErr = 3,
    kKeyEntriesMemoryErr = 4,
    kRecordEntriesReadErr = 5,
    kRecordEntriesMemoryErr = 6,
    kIndexDataReadErr = 7,          // also: a data file of 2 GiB or more
    kIndexDataMemoryErr = 8,
    kIndexHeaderReadErr = 9,
    kIndexRecordMemoryErr = 10,
    kDataFileDateErr = 11,
    kIndexPathMemoryErr = 30,
    kRunDataFileMissingErr = 31,
    kIndexCreateErr = 32,           // also: a definition name that cannot name a file
    kPlaceholderWriteErr = 50,
    kIndexOpenErr = 51,
    kRecordOffsetsReadErr = 180,
    kRecordOffsetsMemoryErr = 181,
};

// True when the definition leaves its qualifier to be detected: the
// detection flag, or "Auto-Detect" written as the qualifier itself.
bool DetectsTextQualifier(const ddfRec* definition);
// The data file a definition names (its databaseFullPath), or null when it
// names none.
const char* DefinedDataFilePath(const ddfRec* definition);

// Largest data or index file: offsets are int32.
constexpr int64 kMaxIndexedFileSize = 0x7FFFFFFF;

// Opens the index file at indexPath and loads header, tables and data file
// (or windows of the long ones) into a new open index from the pool (see
// the design notes). An index
// already open (*index not null) is handed back. A file that cannot be
// opened, a short header, another tag or a table that fails the structure
// checks leaves *index null and answers 0: the caller rebuilds. A data file
// that cannot be opened leaves the index open without it (never current).
// Codes: 9 header read, 10 memory, 1-6 and 180/181 table read/memory, 7 and 8
// data file read (or 2 GiB and more) / memory.
int16 OpenIndexTables(ptrPoolPage** pool, const char* indexPath, const ddfRec* definition, dbIndexRec** index,
                      int16 status);
// Frees the caches and the open index, closes the descriptors and clears
// *index; answers the status.
int16 CloseIndexTables(ptrPoolPage** pool, dbIndexRec** index, int16 status);
// The currency test. *current is set only when every test passes; then the
// definition is copied into the open index. 11 when the data file's date
// cannot be read.
int16 IsIndexCurrent(dbIndexRec* index, const ddfRec* definition, uint8* current, int16 status);

// Whether the definition's data file exists and its index is current,
// without opening the source for use (the same tests as IsIndexCurrent on
// the header alone, without the custom delimiter and the record-offset
// table; the data length is checked through the record-offset table when
// there is one). The definition is checked as a data-file source: the SQL
// and HTTP modules are not asked from here. The block outs (768 bytes each)
// receive the definition's SQL and HTTP blocks when given.
int16 CheckDataSource(const ddfRec* definition, uint8* hasSource, uint8* current, char* dataFilePath,
                      uint8* sqlBlock, uint8* httpBlock, int16 status);

// ---- Header checks shared with the builder ----------------------------------------

// True when the stored and the given definition split and key data alike:
// the key field number and useKeyfieldCase, fieldDelimiter, recordDelimiter,
// dataType, useTextQualifier with its detection flag and qualifier; fDelimiter
// too when compareCustomDelimiter is set.
bool DefinitionsIndexAlike(const ddfRec* stored, const ddfRec* given, bool compareCustomDelimiter);

// ---- Creation and naming -------------------------------------------------------

// Picks the data file (the run's data file set by a module request, the
// given data-file path, or the file-open dialog, which a server answers as
// cancelled), creates a placeholder index file in the index-files folder and
// writes its path into indexPath (kIndexPathSize bytes). *dataFilePathOut
// (when given) receives a new Memory Manager block with the data-file path,
// disposed of by the caller. *cancelled is 1 unless a data file was taken.
int16 CreateIndexFile(ptrPoolPage** pool, ConstStr255Param definitionName, char* indexPath, Ptr* dataFilePathOut,
                      bool queueOld, uint8* cancelled, int16* encodingAnswer, int16 status,
                      const char* dataFilePath);
// Hands back the data file to index in a new 1,024-byte block: the one the
// definition names (definedDataPath, when not null or empty), else the one
// the index file's header names. *code: 0 read (or created), -2 not
// openable, -3 short header or missing data file. Without a path and
// without noCreate the index file is created (CreateIndexFile, offered the
// defined data file) and emptied.
int16 OpenIndexFile(ptrPoolPage** pool, ConstStr255Param definitionName, char* indexPath, bool noCreate,
                    bool checkEncoding, Ptr* dataFilePathOut, int16* code, int16 status,
                    const char* definedDataPath = nullptr);

// The file name a new index file of the named definition gets, into a
// kIndexPathSize buffer: the unique per-machine name when the setting at
// 3129 is on or the definition is the default one (message 18), otherwise the
// definition's name with '/', ':', NUL and control bytes mapped to '_'. 32 for
// a name that cannot name a file inside the folder ("", "." or "..").
int16 MakeIndexFileName(ConstStr255Param definitionName, char* fileName, int16 status);
// The definition-name form alone (see MakeIndexFileName).
int16 MapDefinitionFileName(ConstStr255Param definitionName, char* fileName, int16 status);
// The full path of a new index file: the index-files folder (created when
// missing) and MakeIndexFileName, with the stamp moved on while a file of
// that unique name exists.
int16 MakeNewIndexFilePath(ConstStr255Param definitionName, char* indexPath, int16 status);

// The open-data-source list's part in index creation, handed in by that
// list (it sits above index files, so index code cannot call it directly):
// queueOldIndex queues an old index file for deletion and processes the
// queue at once (answering 61 or 60 on failure); keepIndexFiles rescans the
// index-files folder and trims it to the number of files kept, never deleting
// the new index file it is given. Null hooks do
// nothing.
using QueueOldIndexProc = int16 (*)(const char* indexPath, int16 status);
using KeepIndexFilesProc = void (*)(const char* newIndexPath);
void SetIndexFileHousekeeping(QueueOldIndexProc queueOldIndex, KeepIndexFilesProc keepIndexFiles);

// The data file that a module request set for the current run (empty: none).
void SetRunDataFilePath(const char* path);
const char* GetRunDataFilePath();

// ---- Hardware address ----------------------------------------------------------

// Settings text (Str255 at this offset of appPrefsRec, empty by default): the
// hardware address used for unique index names on a machine where none can
// be read, as twelve hexadecimal digits (separators are dropped).
constexpr int32 kPrefsHardwareAddress = 19616;
constexpr int16 kNoNetworkInterfaceErr = 5;

// The first non-loopback network interface's hardware address, in name order
// of the interfaces under the system folder /sys/class/net, as
// "xx:xx:xx:xx:xx:xx" in lower case (18 bytes with the terminator). 0, or 5
// when no interface has a 6-byte address.
int16 GetPrimaryMACAddress(char* address);
// The same under another folder of interface entries (tests).
int16 GetPrimaryMACAddressFrom(const char* interfacesFolder, char* address);
// The address part of a unique index name: twelve lower-case hexadecimal
// digits, from the system or else from the setting; empty when neither has
// one. The buffer holds at least 13 bytes.
void GetIndexNameAddress(char* digits);
void GetIndexNameAddressFrom(const char* interfacesFolder, char* digits);

// ---- Field table -----------------------------------------------------------------

// The number of the entry named name (ASCII case ignored), -1 when absent;
// at most 1,500 entries, stopping at the first empty name.
int16 FindFieldNumber(const fieldNameEntry* table, ConstStr255Param name, int16* number, int16 status);
// The name of the entry with that number; empty when none has it, and then
// *missing is set when the number is not positive or above every number.
int16 GetFieldNameByNumber(const fieldNameEntry* table, int16 number, StringPtr name, uint8* missing,
                           int16 status);
// The key field's number of a definition (its keyField in its own table),
// -1 when absent.
int16 GetKeyFieldNumber(const ddfRec* definition);
