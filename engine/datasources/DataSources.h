// Open data sources: the engine's process-wide list of open databases. A
// record definition names its source by its data access mode: a delimited
// data file reached through an index file (file), or a source served by the
// outside SQL or HTTP data-source module. OpenDatabase finds the open
// database that serves a definition or makes one, opens (and when needed
// rebuilds) its index file inside the same call, and hands out the
// databaseRec that record lookup (RecordLookup.h) reads.
//
// Design notes:
//  - The list is circular and doubly linked; its order means nothing and
//    every lookup scans it whole. Each node owns a pointer pool from which
//    its databaseRec, its dbIndexRec and its connection records come, so
//    closing a node is one pool disposal.
//  - An entry matches a lookup only while its handle is open: an index path
//    matches an entry whose index is open, a source block one whose
//    connection is open. An entry whose open failed stays in the list
//    unmatched until the list is closed.
//  - A databaseRec handed out stays valid until its entry is closed:
//    CloseDatabase, CloseAllDatabases, DataEngineDispose, or the deletion of
//    its index file through the deletion queue (DataEngine.h). Callers open
//    again rather than keep it across those.
//
// Every operation takes the engine status last (OpenDatabase and
// OpenOrReuseDatabase take it before the data-file path): a non-zero status
// is answered at once and nothing is done.
#pragma once

#include "common/FileLayer.h"
#include "engine/reports/PtrPool.h"
#include "platform/sdk/K2Types.h"

struct ddfRec;
struct dbIndexRec;          // an open index file (IndexFile.h)
struct sqlConnectionRec;    // a connection of the SQL data-source module
struct httpConnectionRec;   // a connection of the HTTP data-source module

// Data access modes of a definition; any other stored value counts as file.
constexpr int16 kFileAccessMode = 0;
constexpr int16 kSqlAccessMode = 1;
constexpr int16 kHttpAccessMode = 2;

// Status numbers.
constexpr int16 kNoMemoryForDatabase = 30;
constexpr int16 kNoTextEncoding = 362;
constexpr int16 kIndexNotCurrentErr = 366;   // an open left the index not current

// Outcomes of an open (besides the negative answers of index building and
// the prologue answers of SQL and HTTP sources).
constexpr int16 kOpenOutcomeOpen = 0;
constexpr int16 kOpenOutcomeNothingChosen = -1;

// The three strings that name an SQL or HTTP source, as a definition holds
// them (odbcDataSourceName, odbcUserId, odbcPassword or the http ones).
struct dataSourceBlock {
    Str255 name;
    Str255 userId;
    Str255 password;
};
static_assert(sizeof(dataSourceBlock) == 768);

// One open data source.
struct databaseRec {
    char indexPath[kPathBufferSize];     // file sources: the index file; else empty
    dbIndexRec* index;                   // the open index, or null
    dataSourceBlock sqlSource;
    sqlConnectionRec* sqlConnection;     // the open SQL connection, or null
    dataSourceBlock httpSource;
    httpConnectionRec* httpConnection;   // the open HTTP connection, or null
};

// A node of the open-database list.
struct databaseListNode {
    databaseListNode* next;
    databaseListNode* previous;
    ptrPoolPage* pool;         // everything of this source is allocated here
    databaseRec* database;
};

// The engine's list head (null when empty).
databaseListNode** GetOpenDatabaseList();
// The data file of the index that OpenDatabase opened last (UTF-8 C string
// of kPathBufferSize bytes; empty when it opened none).
const char* GetCurrentDataFilePath();

// The effective access mode of a stored dataAccessMode: SQL or HTTP only
// when that module answers its probe, else file.
int16 GetDataAccessMode(int16 storedMode);

// The first entry that matches every criterion given (null criteria are not
// tested); null when none matches or no criterion is given.
databaseListNode* FindOpenDatabase(databaseListNode* list, const char* indexPath, const dataSourceBlock* sqlSource,
                                   const dataSourceBlock* httpSource);
// The matching entry, or a new zeroed one holding copies of the criteria,
// added to *list. *out is null when all criteria are null (status 0), and
// after 30 (no memory).
int16 NewOpenDatabase(const char* indexPath, const dataSourceBlock* sqlSource, const dataSourceBlock* httpSource,
                      databaseListNode** list, databaseListNode** out, int16 status);
// Closes the entry's index and connections, frees its pool and unlinks and
// frees the node; *list moves on when the head goes and becomes null with
// the last entry.
int16 CloseDatabase(databaseListNode* entry, databaseListNode** list, int16 status);
// Closes every entry of the engine's list.
int16 CloseAllDatabases(int16 status);

// Opens what the definition needs into the entry: for a file source the
// index, rebuilt first when it is missing, not current or forced; for an SQL
// or HTTP source its module connection, replaced when it is not current for
// the definition or forced (SqlHttpSources.h). outcome and message are as
// for OpenDatabase.
int16 OpenDatabaseConnection(databaseListNode* entry, ddfRec* definition, bool noCreate, bool ask, bool force,
                             bool checkEncoding, int16* outcome, StringPtr message, int16 status);
// The full open of a definition's source on the given list: names the
// source (a new index file when there is none, or when forced), finds or
// makes its entry and opens it. *out is set only when the source is open and
// the outcome is not negative.
int16 OpenOrReuseDatabase(ddfRec* definition, databaseListNode** list, bool noCreate, bool ask, bool force,
                          databaseRec** out, int16* outcome, StringPtr message, int16 status,
                          const char* dataFilePath);
// The engine's entry point: OpenOrReuseDatabase on the engine's list, then
// the text encoding of the source (when asked; 362 when none can be had) and
// the current data-file path.
//   outcome: 0 open; -1 nothing chosen; negative answers of index building
//            (the user refused to go on); 1 or -4 after a failed prologue.
//   message: a caller's Str255 buffer (or null) for the summary of index
//            building or the text of a failed prologue.
//   noCreate forbids choosing a source and creating an index; ask is handed
//   to index building; dataFilePath (or null) is taken as the data file of a
//   new index when it names an existing file.
int16 OpenDatabase(ddfRec* definition, bool noCreate, bool ask, bool force, databaseRec** out, int16* outcome,
                   int16* textEncoding, StringPtr message, int16 status, const char* dataFilePath);

// The text encoding of a definition's data (0 8-bit, 1 UTF-8): the encoding
// an open index was built with; without one, for SQL and HTTP definitions
// their dataType (2, detect, reported as 1). 362 without a definition, or for
// a file source without an open index.
int16 GetDataTextEncoding(const ddfRec* definition, const databaseRec* database, int16* out);
