// The open-database list: finding, making, opening and closing the data
// sources that record lookup reads. OpenDatabase is the engine's one way in
// (record fetch, merge runs, module requests, reports); an index that is
// missing or no longer current is rebuilt inside that call.
//
// Open of a file source (OpenOrReuseDatabase, then OpenDatabaseConnection):
//
//   no index path, or forced  --CreateIndexFile-->  new (placeholder) index
//   entry for the path        --NewOpenDatabase-->  found or made
//   OpenIndexTables --IsIndexCurrent--> current: done
//                                   \-> not current: CloseIndexTables,
//                                       BuildIndex, OpenIndexTables,
//                                       IsIndexCurrent
//
// SQL and HTTP sources take the same road through their modules
// (SqlHttpSources.h): the chooser of the module in place of a new index, a
// module connection in place of the index. A module that does not answer its
// probe makes its definitions file definitions.
#include "engine/datasources/DataSources.h"

#include <cstring>

#include "common/StringHelpers.h"
#include "engine/datasources/IndexBuilder.h"
#include "engine/datasources/IndexFile.h"
#include "engine/datasources/RecordDefinitionModel.h"
#include "engine/datasources/SqlHttpSources.h"
#include "platform/mac/MacMemory.h"

namespace {

// Head of a circular, doubly linked list, null when empty. The last node points back to the head,
// so a walk has to stop when it meets the head again, not at null.
databaseListNode* gOpenDatabases = nullptr;
// Cleared when OpenDatabase starts work and filled only after an open that ends with an index. It
// is therefore empty after a failed or refused open and for a source without an index.
char gCurrentDataFilePath[kPathBufferSize] = {0};

// Cuts a longer path to kPathBufferSize - 1 bytes, so there is room for the ending zero. The
// destination must hold kPathBufferSize bytes and the source must not be null.
void CopyPath(char* destination, const char* source)
{
    const size_t n = strnlen(source, kPathBufferSize - 1);
    std::memmove(destination, source, n);
    destination[n] = 0;
}

// All three strings have to agree: the same source name under another user ID or password counts
// as a different source and gets its own entry.
bool SameSource(const dataSourceBlock& a, const dataSourceBlock& b)
{
    return PStrCompare(a.name, b.name) == 0 && PStrCompare(a.userId, b.userId) == 0 &&
           PStrCompare(a.password, b.password) == 0;
}

void SourceBlockOf(const ddfRec* definition, bool http, dataSourceBlock* block)
{
    if (http) {
        PStrCopy(block->name, definition->httpDataSourceName);
        PStrCopy(block->userId, definition->httpUserId);
        PStrCopy(block->password, definition->httpPassword);
    } else {
        PStrCopy(block->name, definition->odbcDataSourceName);
        PStrCopy(block->userId, definition->odbcUserId);
        PStrCopy(block->password, definition->odbcPassword);
    }
}

// Appends without a walk, because the head's previous link is the tail. With A and B in the list,
// adding C sets B.next to C, C.next to A and A.previous to C, and the head stays A.
void LinkNode(databaseListNode* node, databaseListNode** list)
{
    if (!*list) {
        node->next = node;
        node->previous = node;
        *list = node;
        return;
    }
    databaseListNode* head = *list;
    node->next = head;
    node->previous = head->previous;
    head->previous->next = node;
    head->previous = node;
}

// The node must be linked. One whose next is itself is the last one left, so removing it empties
// the list.
void UnlinkNode(databaseListNode* node, databaseListNode** list)
{
    if (node->next == node) {
        if (*list == node)
            *list = nullptr;
    } else {
        node->previous->next = node->next;
        node->next->previous = node->previous;
        // The head moves on when it is the node removed, which keeps the rest reachable and lets
        // CloseAllDatabases keep closing the head.
        if (*list == node)
            *list = node->next;
    }
    node->next = node->previous = nullptr;
}

// The file source of the entry: its index opened, and rebuilt when it is
// missing, not current or forced.
int16 OpenFileSource(databaseListNode* entry, ddfRec* definition, bool noCreate, bool ask, bool force,
                     bool checkEncoding, int16* outcome, StringPtr message, int16 status)
{
    databaseRec* database = entry->database;
    // A non-zero status ends the call here, so the rebuild below is reached only when this open
    // answers 0.
    status = OpenIndexTables(&entry->pool, database->indexPath, definition, &database->index, status);
    if (status != 0)
        return status;
    // With force the test is skipped, and even a current index is built again.
    if (!force) {
        uint8 current = 0;
        status = IsIndexCurrent(database->index, definition, &current, status);
        if (status != 0 || current)
            return status;
    }
    // The tables are closed first because BuildIndex works on the same index path, and they are
    // opened again afterwards to read the new contents.
    status = CloseIndexTables(&entry->pool, &database->index, status);
    status = BuildIndex(definition, database->indexPath, noCreate, ask, checkEncoding, outcome, message, status);
    // A negative outcome comes back with status 0 and the index not reopened, so callers have to
    // look at the outcome as well as the status.
    if (status != 0 || *outcome < 0)
        return status;
    status = OpenIndexTables(&entry->pool, database->indexPath, definition, &database->index, status);
    uint8 current = 0;
    status = IsIndexCurrent(database->index, definition, &current, status);
    // An index that a fresh build left not current (no data file could be
    // named, or it changed under the build) serves nothing.
    if (status == 0 && !current) {
        // Only the index is closed. The entry stays in the list, and the error is set afterwards
        // so the close runs with status 0.
        CloseIndexTables(&entry->pool, &database->index, 0);
        status = kIndexNotCurrentErr;
    }
    return status;
}

}  // namespace

databaseListNode** GetOpenDatabaseList() { return &gOpenDatabases; }

const char* GetCurrentDataFilePath() { return gCurrentDataFilePath; }

// The stored mode counts only if its module answers the probe now; a definition stored as SQL
// without an answering module is handled as a file source. The probe is made anew on each call.
int16 GetDataAccessMode(int16 storedMode)
{
    int16 moduleStatus = -1;
    if (storedMode == kSqlAccessMode && SqlModuleProbe(&moduleStatus))
        return kSqlAccessMode;
    if (storedMode == kHttpAccessMode && HttpModuleProbe(&moduleStatus))
        return kHttpAccessMode;
    return kFileAccessMode;
}

// Null criteria are ignored and those given must all match; with none given nothing is found. A
// path matches only an entry whose index is open, and a source block only one with a live
// connection of that kind.
databaseListNode* FindOpenDatabase(databaseListNode* list, const char* indexPath, const dataSourceBlock* sqlSource,
                                   const dataSourceBlock* httpSource)
{
    if (!list || (!indexPath && !sqlSource && !httpSource))
        return nullptr;
    databaseListNode* node = list;
    // The test comes at the end because the walk starts on the head, which is also the node that
    // ends it.
    do {
        const databaseRec* database = node->database;
        if (database) {
            bool match = true;
            if (indexPath)
                match = database->index && std::strncmp(database->indexPath, indexPath, kPathBufferSize) == 0;
            if (match && sqlSource)
                match = database->sqlConnection && SameSource(database->sqlSource, *sqlSource);
            if (match && httpSource)
                match = database->httpConnection && SameSource(database->httpSource, *httpSource);
            if (match)
                return node;
        }
        node = node->next;
    } while (node && node != list);
    return nullptr;
}

int16 NewOpenDatabase(const char* indexPath, const dataSourceBlock* sqlSource, const dataSourceBlock* httpSource,
                      databaseListNode** list, databaseListNode** out, int16 status)
{
    if (status != 0)
        return status;
    if (!list || !out)
        return status;
    *out = nullptr;
    if (!indexPath && !sqlSource && !httpSource)
        return status;
    if (databaseListNode* found = FindOpenDatabase(*list, indexPath, sqlSource, httpSource)) {
        *out = found;
        return status;
    }
    // Cleared memory gives the node a null pool and null links, the state that PtrPoolNew and
    // LinkNode start from here.
    auto* node = reinterpret_cast<databaseListNode*>(NewPtrClear(sizeof(databaseListNode)));
    if (!node)
        return kNoMemoryForDatabase;
    auto* database = reinterpret_cast<databaseRec*>(PtrPoolNew(sizeof(databaseRec), &node->pool));
    if (!database) {
        // The pool goes before the node, since the node holds the pool's head.
        PtrPoolDisposeAll(&node->pool);
        DisposePtr(Ptr(node));
        return kNoMemoryForDatabase;
    }
    node->database = database;
    if (indexPath)
        CopyPath(database->indexPath, indexPath);
    if (sqlSource)
        database->sqlSource = *sqlSource;
    if (httpSource)
        database->httpSource = *httpSource;
    // The entry is linked with only its identity filled in. Its index or connection is opened
    // later by OpenDatabaseConnection.
    LinkNode(node, list);
    *out = node;
    return status;
}

int16 CloseDatabase(databaseListNode* entry, databaseListNode** list, int16 status)
{
    if (status != 0)
        return status;
    if (!entry || !list)
        return status;
    if (databaseRec* database = entry->database) {
        // The index and connections are closed while the pool still exists, because the database
        // record that holds them lives in it. Disposing of the pool first would leave these calls
        // reading freed memory.
        CloseIndexTables(&entry->pool, &database->index, 0);
        // No epilogue runs on close.
        CloseSourceConnection(kSqlSourceKind, &entry->pool, database);
        CloseSourceConnection(kHttpSourceKind, &entry->pool, database);
    }
    PtrPoolDisposeAll(&entry->pool);
    entry->database = nullptr;
    UnlinkNode(entry, list);
    DisposePtr(Ptr(entry));
    return status;
}

int16 CloseAllDatabases(int16 status)
{
    if (status != 0)
        return status;
    // Each close takes the head off the list, and the last one sets it to null, which ends the
    // loop. The 0 matters: CloseDatabase does nothing on a non-zero status, and the loop would
    // then never end.
    while (gOpenDatabases)
        CloseDatabase(gOpenDatabases, &gOpenDatabases, 0);
    return status;
}

int16 OpenDatabaseConnection(databaseListNode* entry, ddfRec* definition, bool noCreate, bool ask, bool force,
                             bool checkEncoding, int16* outcome, StringPtr message, int16 status)
{
    if (status != 0)
        return status;
    if (!entry || !entry->database || !definition || !outcome)
        return status;
    switch (GetDataAccessMode(definition->dataAccessMode)) {
    case kSqlAccessMode:
        return OpenSourceConnection(kSqlSourceKind, &entry->pool, entry->database, definition, force, outcome,
                                    message, status);
    case kHttpAccessMode:
        return OpenSourceConnection(kHttpSourceKind, &entry->pool, entry->database, definition, force, outcome,
                                    message, status);
    // Also serves SQL and HTTP definitions whose module did not answer. Only this branch uses
    // noCreate, ask and checkEncoding.
    default:
        return OpenFileSource(entry, definition, noCreate, ask, force, checkEncoding, outcome, message, status);
    }
}

int16 OpenOrReuseDatabase(ddfRec* definition, databaseListNode** list, bool noCreate, bool ask, bool force,
                          databaseRec** out, int16* outcome, StringPtr message, int16 status,
                          const char* dataFilePath)
{
    if (status != 0)
        return status;
    if (!definition || !list || !out || !outcome)
        return status;
    *out = nullptr;
    *outcome = kOpenOutcomeOpen;
    if (message)
        message[0] = 0;

    // Working copies: a choice made below lands in them, and the entry is then looked up by them.
    char indexPath[kPathBufferSize];
    CopyPath(indexPath, definition->databasePath);
    dataSourceBlock sqlSource;
    dataSourceBlock httpSource;
    SourceBlockOf(definition, false, &sqlSource);
    SourceBlockOf(definition, true, &httpSource);
    const int16 mode = GetDataAccessMode(definition->dataAccessMode);

    bool choose = force || (mode == kFileAccessMode && indexPath[0] == 0) ||
                  (mode == kSqlAccessMode && sqlSource.name[0] == 0) ||
                  (mode == kHttpAccessMode && httpSource.name[0] == 0);
    // noCreate wins over force and over an empty name. With noCreate and an empty index path,
    // nothing is chosen and the call ends as kOpenOutcomeNothingChosen. With a path given, force
    // still reaches OpenDatabaseConnection.
    if (noCreate)
        choose = false;

    bool checkEncoding = true;
    uint8 cancelled = 0;
    if (choose && mode == kFileAccessMode) {
        // A new index file: the data file was checked on the way, so the
        // build need not check it again.
        ptrPoolPage* scratch = nullptr;
        status = CreateIndexFile(&scratch, definition->name, indexPath, nullptr, force, &cancelled, outcome, status,
                                 dataFilePath);
        PtrPoolDisposeAll(&scratch);
        checkEncoding = false;
    }
    if (choose && mode == kSqlAccessMode)
        status = ChooseSqlSource(definition->name, &sqlSource, &cancelled, status);
    if (choose && mode == kHttpAccessMode)
        status = ChooseHttpSource(definition->name, &httpSource, &cancelled, status);

    const bool named = (!cancelled && ((mode == kFileAccessMode && indexPath[0] != 0) ||
                                       (mode == kSqlAccessMode && sqlSource.name[0] != 0))) ||
                       (mode == kHttpAccessMode && httpSource.name[0] != 0);
    // Tested before the status, so a chooser that failed without leaving a name reports both its
    // error and the nothing-chosen outcome.
    if (!named) {
        *outcome = kOpenOutcomeNothingChosen;
        return status;
    }
    if (status != 0)
        return status;

    databaseListNode* entry = nullptr;
    // Only the key of the active mode is passed, so the search for an existing entry compares that
    // one kind.
    status = NewOpenDatabase(mode == kFileAccessMode ? indexPath : nullptr, mode == kSqlAccessMode ? &sqlSource : nullptr,
                             mode == kHttpAccessMode ? &httpSource : nullptr, list, &entry, status);
    if (status != 0 || !entry)
        return status;
    status = OpenDatabaseConnection(entry, definition, noCreate, ask, force, checkEncoding, outcome, message, status);
    // After a refusal the status is 0 but *out stays null.
    if (status == 0 && *outcome >= 0)
        *out = entry->database;
    return status;
}

int16 OpenDatabase(ddfRec* definition, bool noCreate, bool ask, bool force, databaseRec** out, int16* outcome,
                   int16* textEncoding, StringPtr message, int16 status, const char* dataFilePath)
{
    if (status != 0)
        return status;
    gCurrentDataFilePath[0] = 0;
    status = OpenOrReuseDatabase(definition, &gOpenDatabases, noCreate, ask, force, out, outcome, message, status,
                                 dataFilePath);
    if (status != 0 || !out || !*out)
        return status;
    databaseRec* database = *out;
    if (textEncoding)
        status = GetDataTextEncoding(definition, database, textEncoding);
    if (database->index)
        CopyPath(gCurrentDataFilePath, database->index->header.dataFilePath);
    return status;
}

int16 GetDataTextEncoding(const ddfRec* definition, const databaseRec* database, int16* out)
{
    if (!out)
        return 0;
    if (!definition)
        return kNoTextEncoding;
    // An open index knows how its data was read, also for an SQL or HTTP
    // definition that was opened as a file source.
    if (database && database->index) {
        *out = database->index->header.textEncoding;
        return 0;
    }
    // Goes by the stored mode, without a probe. A dataType of 2 (detect) is answered as 1 (UTF-8),
    // while 0 and 1 pass unchanged. A file definition without an open index gets kNoTextEncoding,
    // and *out is not touched.
    if (definition->dataAccessMode == kSqlAccessMode || definition->dataAccessMode == kHttpAccessMode) {
        *out = definition->dataType == 2 ? 1 : definition->dataType;
        return 0;
    }
    return kNoTextEncoding;
}
