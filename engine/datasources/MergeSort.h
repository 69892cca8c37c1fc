// External merge sort of the index build. The build's first pass leaves a
// data file of sorted runs and a run directory listing them; the sorts here
// merge those runs pass by pass until one run is left: keyed entries by key
// ("idx2.tmp" with directory "idx1.tmp"; the keyed record entry below, or
// any entry that says where its key and data offset lie, keyedLayoutRec, as
// the build's shorter run entries do) and the 12-byte record references by
// record number ("idx4.tmp" with directory "idx3.tmp"). The index builder
// calls them; the order helpers are also what its first pass sorts each run
// with, so that runs and merges agree on one order.
//
// Run directory: 8-byte descriptors (int32 start offset, int32 length in
// bytes) of runs lying back to back in directory order, native byte order.
//
// Design notes:
//   - A pass merges up to kMergeFanIn runs at a time through a loser tree of run
//     heads, each run read through its own 16 KB buffer, so memory is bounded
//     by the buffers whatever the file sizes, and each pass divides the number
//     of runs by the fan-in.
//   - Output runs are natural: an item that sorts before the last item written
//     closes the output run there, so runs that follow each other in order
//     merge into one without extra passes and every descriptor a pass writes
//     lists a sorted run.
//   - The directory is rewritten in place as it is read; a pass never writes
//     more descriptors than it has read.
//   - The merged output replaces the data file by a name exchange at the end
//     of a pass, so a failed pass leaves the data file as it was.
//   - At least one pass always runs; the sort ends when the directory lists
//     one run (or none).
#pragma once

#include "engine/reports/PtrPool.h"
#include "platform/sdk/K2Types.h"

// Runs merged at once in one pass.
constexpr int32 kMergeFanIn = 128;

// Keyed record entry: int32 length, int32 flags, int32 data offset, int32 data
// length, int32 record number, the key as a Pascal string at this offset, then
// int32 field count, int32 delimiter length and the field lengths.
constexpr int32 kKeyedEntryKeyOffset = 20;
constexpr int32 kKeyedEntryDataOffset = 8;
constexpr int32 kKeyedEntryMinLength = 29;   // plus the key length
// Record reference: int32 record number, int32 key index, int32 offset.
constexpr int32 kRecordRefSize = 12;

// Sorts the keyed record entries of dataPath by key: Pascal-string
// comparison, case-sensitive with useKeyfieldCase, otherwise on upper-cased
// copies (a-z only); equal keys by smaller data offset. Codes: 12, 202, 203
// (pass output path, create, delete), 13, 14 (buffered files), 18 (directory
// read), 19 (run read), 20 (output write), 21 (directory write), 119 (name
// exchange), or the file layer's open code.
int16 SortRecordIndex(ptrPoolPage** pool, const char* directoryPath, const char* dataPath, bool useKeyfieldCase,
                      int16 status);
// Sorts the record references of dataPath by record number. Codes as above,
// with 172, 173, 174 in place of 19, 20, 21.
int16 SortKeyIndex(ptrPoolPage** pool, const char* directoryPath, const char* dataPath, int16 status);

// Where an entry of a keyed sort keeps what the order needs: its key as a
// Pascal string at keyOffset and its int32 data offset at dataOffsetAt;
// minLength is its least length besides the key's bytes. Every entry starts
// with its own int32 length. The merge passes copy entries whole, so any
// layout of this kind sorts: the keyed record entry above, or the shorter
// run entry of the index build.
struct keyedLayoutRec {
    int32 keyOffset;
    int32 dataOffsetAt;
    int32 minLength;
};
constexpr keyedLayoutRec kKeyedEntryLayout = {kKeyedEntryKeyOffset, kKeyedEntryDataOffset, kKeyedEntryMinLength};

// Merge passes as SortRecordIndex over entries of the given layout, stopping
// as soon as at most maxRuns runs are left (at least one pass runs).
int16 MergeKeyedRunsDown(ptrPoolPage** pool, const char* directoryPath, const char* dataPath, bool useKeyfieldCase,
                         const keyedLayoutRec& layout, int32 maxRuns, int16 status);

// ---- The two orders -------------------------------------------------------

// Sign of the order of two keyed entries: key, then data offset.
int16 CompareKeyedEntries(const uint8* a, const uint8* b, bool caseSensitive,
                          const keyedLayoutRec& layout = kKeyedEntryLayout);
// Sorts a list of keyed-entry pointers into that order.
void SortKeyedEntries(const uint8** entries, int32 count, bool caseSensitive);
// Sign of the order of two record references: record number.
int16 CompareRecordRefs(const uint8* a, const uint8* b);
// Sorts a list of record-reference pointers by record number.
void SortRecordRefs(const uint8** refs, int32 count);

// One keyed entry of the index build's run buffer: the first eight bytes of
// its folded key (KeyHotWord) and its position in the buffer.
struct runSlotRec {
    uint64 hot;
    uint32 position;
    uint32 unused;
};
// Sorts run-buffer slots into the order of CompareKeyedEntries over the
// entries they point at in arena: a radix sort on the hot words, then each
// stretch of equal hot words by the full comparison (whose data offsets
// leave no ties). spare holds count slots.
void SortRunSlots(runSlotRec* slots, size_t count, runSlotRec* spare, const uint8* arena, bool caseSensitive,
                  const keyedLayoutRec& layout = kKeyedEntryLayout);

// ---- Runs read merged -----------------------------------------------------
// The keyed entries of a run set of at most kMergeFanIn runs (one of which
// may be held in memory), handed out one by one in key order without
// writing the merged file: the index build reads its runs this way. Each
// run on disk has its own buffer of runBufferBytes (at least the longest
// entry).
struct keyedRunMergeRec;
// A sorted run in memory: its entries at arena + slots[i].position.
struct keyedMemoryRunRec {
    const uint8* arena;
    const runSlotRec* slots;
    size_t count;
};
// The runs of the directory, then memoryRun when not null. Codes: 18
// directory read, 19 a run unreadable (or more than kMergeFanIn runs), 13, 14
// and the file layer's open code.
int16 OpenKeyedRunMerge(ptrPoolPage** pool, const char* directoryPath, const char* dataPath, bool useKeyfieldCase,
                        const keyedLayoutRec& layout, int32 runBufferBytes, const keyedMemoryRunRec* memoryRun,
                        keyedRunMergeRec** merge, int16 status);
// The next entry (valid until the next call), null at the end; 19 when a run
// cannot be read. run (may be null) receives the entry's run: its place in
// the directory, the memory run after those.
int16 NextMergedEntry(keyedRunMergeRec* merge, const uint8** entry, int16 status, int32* run = nullptr);
void CloseKeyedRunMerge(ptrPoolPage** pool, keyedRunMergeRec** merge);

// The first eight bytes of a key (folded unless caseSensitive) as a
// big-endian word, zero from the key's end or its first zero byte on: two
// keys whose words differ order as their words. An empty key, or one that
// starts with a zero byte, is 0.
uint64 KeyHotWord(const uint8* key, int32 length, bool caseSensitive);
