// The data engine's life cycle and the housekeeping of the index-files
// folder. Start-up allocates the shared index-header buffer that index
// creation and checking use as scratch space; shut-down closes every open
// data source (DataSources.h) and frees it. Old index files replaced by new
// ones go on a deletion queue that the idle task empties, and after each new
// index file the folder is trimmed to the kept number of index files.
//
// Design notes:
//  - Deleting a queued index first closes the open database that still
//    reads it, so no open source is left on a deleted file.
//  - Trimming deletes the oldest files (by modification date) beyond the
//    limit of the settings (kPrefsMaxIndexFiles). It never deletes the index
//    file just written nor one that an open database uses, and a limit of 0
//    or less keeps every file.
//  - The queue and the kept list live for the whole process; a queue entry
//    whose deletion failed is dropped, not retried.
#pragma once

#include <vector>

#include "platform/sdk/IDFile.h"
#include "platform/sdk/K2Types.h"

struct databaseListNode;

// Size of an index file's header, and so of the shared header buffer.
constexpr int32 kIndexHeaderSize = 76096;

// Status numbers.
constexpr int16 kQueuedIndexNotDeleted = 60;
constexpr int16 kNoMemoryForQueueEntry = 61;
constexpr int16 kNoMemoryForHeaderBuffer = 110;

// Allocates the shared index-header buffer; 110 when memory runs out. A
// non-zero status is answered at once.
int16 DataEngineInit(int16 status);
// Closes every open data source and frees the shared header buffer. A
// clean-up step: it acts whatever the status and answers it unchanged.
int16 DataEngineDispose(int16 status);

// The shared index-header buffer (null outside start-up and shut-down).
Ptr GetIndexHeaderBuffer();

// ---- Deletion queue ---------------------------------------------------------

struct indexDeletionEntry {
    indexDeletionEntry* next;
    char path[1024];   // full path of the index file (UTF-8)
};

// The engine's queue head (null when empty).
indexDeletionEntry** GetIndexDeletionQueue();
// Appends the old index path to the queue (61 when the entry cannot be had)
// and then empties the queue at once as DeleteQueuedIndexFiles does.
// CreateIndexFile calls it when a new index replaces an old one.
int16 QueueOldIndexFile(const char* indexPath, int16 status);
// Closes the database of *list that reads the entry's index file, deletes
// the file when it exists and removes the entry from *queue and frees it.
// 60 when the file exists and cannot be deleted; the entry goes either way.
int16 DeleteQueuedIndexFile(indexDeletionEntry** queue, indexDeletionEntry* entry, databaseListNode** list,
                            int16 status);
// Deletes the queued index files until the queue is empty or a deletion
// fails; answers that failure. Called by the idle task on every pass.
int16 DeleteQueuedIndexFiles(int16 status);

// ---- Kept index files -------------------------------------------------------
// CreateIndexFile, after writing a new index file, calls
// RescanIndexFilesFolder and then TrimKeptIndexFiles with the new path.

// The index files of the folder, newest first.
const std::vector<IDFile>& GetKeptIndexFiles();
// Refills the kept list from the index-files folder: every entry that is not
// a folder and whose name does not begin with ".". A folder that cannot be
// read leaves the list empty.
void RescanIndexFilesFolder();
// Inserts the file before the first entry whose modification date is not
// later than its own (a date that cannot be read counts as not older).
void AddKeptIndexFile(const IDFile& file);
// Deletes the oldest files while the list is longer than the limit. The new
// index file (null for none) is never deleted, neither here nor later by a
// deletion that was queued for its path before it was written.
void TrimKeptIndexFiles(const char* newIndexPath);
