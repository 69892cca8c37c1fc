// The index builder: reads the delimited-text data file of one record
// definition and writes its complete index file (format in IndexFile.h).
// The open-data-source code calls BuildIndex when an index is missing or no
// longer current.
//
// Passes (each runs only while the status is 0):
//   1  read the data file in large blocks, split records (SplitDelimitedRecord),
//      take each key, and collect a run entry per record (the keyed record
//      entry with short numbers, IndexBuilder.cpp) in the run buffer; a full
//      buffer is sorted and written to "idx2.tmp" as a run (directory
//      "idx1.tmp"); data already in key order continues one run; the last
//      buffer is not written but kept, sorted, as the last run, so that when
//      everything fits the run buffer no run file is written at all. Each
//      run's distinct keys are counted as it is sorted.
//   2  only with more runs than one merge reads at once (kMergeFanIn, the
//      kept run among them): merge passes (MergeSort.h) until few enough are
//      left, then the keys are counted over the sorted entries
//   3  write "ix.tmp" front to back in one reading of the sorted entries
//      (from memory, or the runs read merged without a merged file), at the
//      offsets the key count gives: header and key table, key entries and
//      record entries each through its own writer at its place, then the
//      record-offset table (kept in memory up to a bound, else through
//      "idx4.tmp"/"idx3.tmp" and the record-number sort). The count of
//      pass 1 is exact unless a key lies in more than one run; the first
//      such key stops the writing, the keys are counted over the sorted
//      entries, and "ix.tmp" is written again.
//   4  exchange "ix.tmp" with the index file
// The temporary files lie beside the index file and are deleted whatever the
// outcome; a failed or refused build leaves the old index file in place.
//
// Memory is bounded whatever the size of the data file. With L the limits
// (indexBuildLimitsRec), every buffer of a build together stays below
//     L.runBufferBytes                run buffer: run entries, and a slot and
//                                     a spare slot of 16 bytes each per entry
//                                     (kept to the end for its last run)
//   + L.readBlockBytes                data file read block
//   + 4 * L.fileBufferBytes           run writer, or the three index writers
//                                     and the record-reference reader
//   + L.recordTableBytes              record-offset table, or the record
//                                     references sorted in place per run
//   + 10.3 MiB                        merged reading (8 MiB shared by the
//                                     runs), merge passes (128 run readers
//                                     of 16 KiB and their files' buffers),
//                                     directories, header, field lengths
// (about 79 MiB with the defaults). Outside the bound: the analysis that
// detects delimiters, encoding or qualifiers, which reads the data file
// whole, and a single record longer than the read block, which the block
// grows to hold.
#pragma once

#include "engine/datasources/RecordDefinitionModel.h"
#include "platform/sdk/K2Types.h"

// Statuses (error-text numbers) of the build, besides those of the index
// file, the delimiter analysis and the merge sort.
enum : int16 {
    kTempPathErr = 12,
    kRunWriteErr = 15,
    kBuildDataReadErr = 16,         // also: a data file of 2 GiB or more
    kRunDirectoryWriteErr = 17,
    kSortedReadErr = 22,
    kRecordEntriesWriteErr = 23,
    kKeyEntriesWriteErr = 24,
    kKeyTableWriteErr = 25,
    kCopyReadErr = 26,
    kCopyWriteErr = 27,
    kCopyBufferErr = 28,
    kIndexHeaderWriteErr = 29,      // also: an index that would reach 2 GiB
    kBuildTooManyFieldsErr = 67,
    kUTF16DataErr = 206,            // UTF-16 data file; "^1" is its path
    kUTF8DataFor8BitErr = 207,      // UTF-8 data under a definition declaring 8-bit text; "^1" is its path
    kStrayLineEndErr = 208,         // a CR or LF that is not the record delimiter; "^1" says where
    kUnclosedQualifierErr = 209,    // a quoted field open at the end of the data; "^1" is its record
    kDataFileReadErr = 211,         // a read of the data file failed; "^1" says why and names it
    kExchangeIndexErr = 119,
    kRefRunWriteErr = 170,
    kRefDirectoryWriteErr = 171,
    kRefReadErr = 177,
    kRecordOffsetsWriteErr = 178,
    kTempCreateErr = 202,
    kTempDeleteErr = 203,
};

// Builds the index of the definition's data file into the index file at
// indexPath (kIndexPathSize bytes; a new index file's path replaces it when
// one had to be created). *answerCode is negative when the user refused to
// go on (encoding question, or -4 for the layout question); the caller then
// stops without error. summary (may be null) receives the layout
// differences. noCreate forbids creating an index file, ask lets the layout
// check ask, checkEncoding checks the data file's encoding first.
int16 BuildIndex(const ddfRec* definition, char* indexPath, bool noCreate, bool ask, bool checkEncoding,
                 int16* answerCode, StringPtr summary, int16 status);

// Sizes that bound the build's memory. Tests make them small to drive every
// path of the build on small files.
struct indexBuildLimitsRec {
    int32 runBufferBytes;     // run entries and their slots, sorted in memory per run
    int32 readBlockBytes;     // data file read block (grown for longer records)
    int32 recordTableBytes;   // record-offset table kept in memory, and refs per run beyond it
    int32 fileBufferBytes;    // each temporary file's buffer
};
// The defaults: 32 MiB, 1 MiB, 32 MiB, 1 MiB.
indexBuildLimitsRec GetDefaultIndexBuildLimits();
// Null puts the defaults back.
void SetIndexBuildLimits(const indexBuildLimitsRec* limits);

// What the last build did, for tests and benchmarks.
struct indexBuildReportRec {
    int32 records;
    int32 keys;
    int32 runs;              // runs of pass 1 (0: all entries stayed in memory; a kept last
                             // run that continues the last one written is not counted)
    uint8 mergeSorted;       // the external key sort ran
    uint8 keysCounted;       // a key lay in more than one run: keys counted over the sorted entries
    uint8 refsSorted;        // the record-number sort ran
    uint8 encodingUsed;      // 1 UTF-8
};
const indexBuildReportRec& GetLastIndexBuildReport();
