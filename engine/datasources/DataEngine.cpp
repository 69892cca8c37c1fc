// The data engine's life cycle, the deletion queue of old index files (the
// idle task empties it) and the trimming of the index-files folder to the
// kept number of files (CreateIndexFile asks for it after each new index).
#include "engine/datasources/DataEngine.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "common/FileLayer.h"
#include "engine/datasources/DataSources.h"
#include "engine/datasources/IndexFile.h"
#include "engine/shell/AppPrefs.h"
#include "engine/shell/Folders.h"
#include "platform/mac/MacMemory.h"
#include "platform/sdk/FileUtils.h"

namespace {

Ptr gIndexHeaderBuffer = nullptr;
indexDeletionEntry* gDeletionQueue = nullptr;
std::vector<IDFile> gKeptIndexFiles;

void CopyPath(char* destination, const char* source)
{
    const size_t n = strnlen(source, kPathBufferSize - 1);
    std::memmove(destination, source, n);
    destination[n] = 0;
}

void FreeDeletionQueue()
{
    while (gDeletionQueue) {
        indexDeletionEntry* next = gDeletionQueue->next;
        DisposePtr(Ptr(gDeletionQueue));
        gDeletionQueue = next;
    }
}

// Removes the entry from the queue and frees it; an entry the queue does not
// hold is left alone.
void UnlinkQueueEntry(indexDeletionEntry** queue, indexDeletionEntry* entry)
{
    for (indexDeletionEntry** link = queue; *link; link = &(*link)->next) {
        if (*link == entry) {
            *link = entry->next;
            DisposePtr(Ptr(entry));
            return;
        }
    }
}

// Index creation's part of the housekeeping: the folder is rescanned and
// trimmed after each new index file.
void KeepIndexFilesAfterCreate(const char* newIndexPath)
{
    RescanIndexFilesFolder();
    TrimKeptIndexFiles(newIndexPath);
}

bool IsUsedByOpenDatabase(const std::string& path)
{
    return FindOpenDatabase(*GetOpenDatabaseList(), path.c_str(), nullptr, nullptr) != nullptr;
}

}  // namespace

int16 DataEngineInit(int16 status)
{
    if (status != 0)
        return status;
    SetIndexFileHousekeeping(&QueueOldIndexFile, &KeepIndexFilesAfterCreate);
    if (!gIndexHeaderBuffer)
        gIndexHeaderBuffer = NewPtrClear(kIndexHeaderSize);
    return gIndexHeaderBuffer ? status : kNoMemoryForHeaderBuffer;
}

int16 DataEngineDispose(int16 status)
{
    CloseAllDatabases(0);
    SetIndexFileHousekeeping(nullptr, nullptr);
    // The plug-in may be loaded again in this process: nothing of this run
    // may be left for the next one.
    FreeDeletionQueue();
    gKeptIndexFiles.clear();
    if (gIndexHeaderBuffer) {
        DisposePtr(gIndexHeaderBuffer);
        gIndexHeaderBuffer = nullptr;
    }
    return status;
}

Ptr GetIndexHeaderBuffer() { return gIndexHeaderBuffer; }

// ---- Deletion queue ---------------------------------------------------------

indexDeletionEntry** GetIndexDeletionQueue() { return &gDeletionQueue; }

int16 QueueOldIndexFile(const char* indexPath, int16 status)
{
    if (status != 0)
        return status;
    if (!indexPath)
        return status;
    auto* entry = reinterpret_cast<indexDeletionEntry*>(NewPtrClear(sizeof(indexDeletionEntry)));
    if (!entry)
        return kNoMemoryForQueueEntry;
    CopyPath(entry->path, indexPath);
    indexDeletionEntry** tail = &gDeletionQueue;
    while (*tail)
        tail = &(*tail)->next;
    *tail = entry;
    return DeleteQueuedIndexFiles(status);
}

int16 DeleteQueuedIndexFile(indexDeletionEntry** queue, indexDeletionEntry* entry, databaseListNode** list,
                            int16 status)
{
    if (status != 0)
        return status;
    if (!queue || !entry)
        return status;
    if (list) {
        if (databaseListNode* user = FindOpenDatabase(*list, entry->path, nullptr, nullptr))
            CloseDatabase(user, list, 0);
    }
    if (entry->path[0] && FileExists(entry->path)) {
        int16 err = 0;
        FileDelete(entry->path, &err, 0);
        if (FileExists(entry->path))
            status = kQueuedIndexNotDeleted;
    }
    UnlinkQueueEntry(queue, entry);
    return status;
}

int16 DeleteQueuedIndexFiles(int16 status)
{
    if (status != 0)
        return status;
    while (gDeletionQueue && status == 0)
        status = DeleteQueuedIndexFile(&gDeletionQueue, gDeletionQueue, GetOpenDatabaseList(), status);
    return status;
}

// ---- Kept index files -------------------------------------------------------

const std::vector<IDFile>& GetKeptIndexFiles() { return gKeptIndexFiles; }

void RescanIndexFilesFolder()
{
    namespace fs = std::filesystem;
    gKeptIndexFiles.clear();
    IDFile folder;
    GetIndexFilesFolder(&folder);
    if (folder.IsEmpty())
        return;
    std::error_code ec;
    fs::directory_iterator it(folder.GetPath(), ec);
    if (ec)
        return;
    for (fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec)
            break;
        const std::string name = it->path().filename().string();
        if (name.empty() || name[0] == '.')
            continue;
        std::error_code kindError;
        if (it->is_directory(kindError))
            continue;
        AddKeptIndexFile(IDFile(it->path().string()));
    }
}

void AddKeptIndexFile(const IDFile& file)
{
    uint32 date = 0;
    const bool haveDate = FileUtils::GetModificationDate(file, &date);
    auto at = gKeptIndexFiles.begin();
    for (; at != gKeptIndexFiles.end(); ++at) {
        uint32 other = 0;
        if (!haveDate || !FileUtils::GetModificationDate(*at, &other) || !(other > date))
            break;
    }
    gKeptIndexFiles.insert(at, file);
}

void TrimKeptIndexFiles(const char* newIndexPath)
{
    const std::string newPath = newIndexPath ? newIndexPath : "";
    if (!newPath.empty()) {
        // A deletion queued for this path was meant for the file it replaced.
        for (indexDeletionEntry* e = gDeletionQueue; e;) {
            indexDeletionEntry* next = e->next;
            if (newPath == e->path)
                UnlinkQueueEntry(&gDeletionQueue, e);
            e = next;
        }
    }
    const int32 limit = GetAppPrefs().GetInt32(kPrefsMaxIndexFiles);
    if (limit <= 0)
        return;
    size_t count = gKeptIndexFiles.size();
    // Oldest first; files that must stay are passed over but still count.
    for (size_t k = gKeptIndexFiles.size(); k-- > 0 && count > size_t(limit);) {
        const IDFile file = gKeptIndexFiles[k];
        if ((!newPath.empty() && FileUtils::IsSameFile(file, IDFile(newPath))) || IsUsedByOpenDatabase(file.GetPath()))
            continue;
        if (FileExists(file.GetPath().c_str())) {
            int16 err = 0;
            FileDelete(file.GetPath().c_str(), &err, 0);
        }
        gKeptIndexFiles.erase(gKeptIndexFiles.begin() + std::ptrdiff_t(k));
        --count;
    }
}
