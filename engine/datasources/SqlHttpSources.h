// SQL and HTTP sources: a definition whose data access mode is SQL or HTTP
// takes its records from an outside module on the module bus ('WZKj' SQL,
// 'WZKL' HTTP). The engine never builds a query: it keeps one connection per
// open database, runs the definition's prologue, epilogue and row-count
// statements through the module, and for each field fetch hands the module
// the extraction record's and the search criteria's statement fragments
// with a table of named values (placeholders) that the module binds itself.
// Values travel as bytes and lengths, never spliced into statement text here.
//
// Both kinds work alike and differ only by the values of one dataSourceKind
// table (module, request codes, statuses, keys, definition fields).
//
// Design notes:
//  - A connection is current for a definition while its three source
//    strings, its handles, its statements and flags equal the definition's
//    and its prologue is disabled or done. Opening a database whose
//    connection is not current replaces it (epilogue of the old one when it
//    was used, disconnect, close, a new connection, its prologue).
//  - The user id and password go to the module only; no alert, log line or
//    message of this file carries them.
//
// Every operation takes the engine status last and answers it at once when
// it is not 0.
#pragma once

#include <string>

#include "common/ModuleBus.h"
#include "engine/reports/PtrPool.h"
#include "platform/sdk/K2Types.h"

struct databaseRec;
struct dataSourceBlock;
struct ddfRec;
struct fieldDataReq;

// Status numbers.
constexpr int16 kSqlModuleOpenFailed = 280;
constexpr int16 kSourceConnectFailed = 281;   // also the HTTP chooser's failure
constexpr int16 kSqlNoMemoryForConnection = 282;
constexpr int16 kSqlFetchFailed = 285;
constexpr int16 kHttpModuleOpenFailed = 363;
constexpr int16 kHttpConnectFailed = 364;
constexpr int16 kHttpNoMemoryForConnection = 365;
constexpr int16 kHttpFetchFailed = 368;

// Outcomes of a failed prologue (the user's answer).
constexpr int16 kPrologueContinue = 1;
constexpr int16 kPrologueAbort = -4;

// One module connection of an open database.
struct dataSourceConnectionRec {
    uint8 source[768];   // the database's source block: name, user id, password
    uint64 handle1;
    uint64 handle2;
    uint8 connected;
    uint8 prologueEnabled;
    Str255 prologue;
    uint8 prologueDone;
    uint8 epilogueEnabled;
    Str255 epilogue;
    uint8 epilogueDone;
    uint8 rowCountEnabled;
    Str255 rowCount;
};
struct sqlConnectionRec : dataSourceConnectionRec {};
struct httpConnectionRec : dataSourceConnectionRec {};

// ---- The request records of the modules ----------------------------------------
// Zeroed; int16 version 1 at 0; the module's int16 status at 2; arguments
// from 8, each pointer or int32 in an 8-byte slot; the last 48 bytes point at
// the error tail: int16 code, text 1 (Ptr), int32 length 1, int32 value,
// text 2 (Ptr), int32 length 2. Texts the module hands back are Memory
// Manager blocks that the sender frees.

constexpr int32 kSqlRequestRecordSize = 152;
constexpr int32 kHttpRequestRecordSize = 160;
constexpr int32 kRequestArgumentsOffset = 8;
constexpr int32 kRequestErrorTailSize = 48;

// Request codes, as offsets from the kind's first code (800 SQL, 850 HTTP).
enum : int32 {
    kSourceProbe = 0,
    kSourceOpen = 2,
    kSourceConnect = 4,
    kSourceChoose = 5,
    kSourceDisconnect = 7,
    kSourceClose = 8,
    kSourceExecute = 10,
};

// A placeholder entry of the execute request: 48 bytes.
struct placeholderEntry {
    const char* name;   // C string
    int32 nameLength;
    int32 reserved1;
    const uint8* value;
    int32 valueLength;
    uint8 reserved2[20];
};
static_assert(sizeof(placeholderEntry) == 48);
constexpr int32 kMaxPlaceholders = 16;

// What the module wrote into the error tail of one request.
struct moduleErrorTail {
    int16 code = 0;
    int32 value = 0;
    std::string text1;
    std::string text2;   // UTF-8
};

// ---- The two kinds -----------------------------------------------------------------

struct dataSourceKind {
    uint32 moduleCode;
    int32 firstRequest;
    int32 recordSize;
    int16 openFailed, connectFailed, noMemory, chooseOpenFailed, chooseFailed, fetchFailed;
    const char* prologueFailedKey;
    const char* epilogueFailedKey;
    int16 errorStatuses[4];    // fetch status -6, no text
    int16 badTagStatuses[3];   // fetch status -1, bad tag
    int16 noMatchStatus;       // fetch status -2, no match
    int16 shownStatuses[2];    // execute statuses whose text 2 is shown as an error alert
    bool http;
};
extern const dataSourceKind kSqlSourceKind;
extern const dataSourceKind kHttpSourceKind;

// For tests: the router that the requests of both kinds go through (null
// gives back vdpcore's SendModuleMessage).
using DataSourceRouter = int32 (*)(uint32 code, int32 reserved, ModuleMessage* message);
void SetDataSourceRouter(DataSourceRouter router);

// ---- One request each ----------------------------------------------------------------
// Each answers true when the module took the request (message status 0) and
// hands out the module's status; texts handed back by the module are copied
// and the module's blocks freed.
//
// Every text a data-source module hands back (answers, chosen source
// fields, error texts) is allocated by the module with malloc and freed by
// the engine with free, through FreeModuleText only; null is allowed.
void FreeModuleText(void* text);

bool SendSourceRequest(const dataSourceKind& kind, int32 request, const uint64* arguments, int32 count,
                       int16* moduleStatus, moduleErrorTail* tail);

bool SqlModuleProbe(int16* moduleStatus);
bool SqlOpen(uint64* handle1, uint64* handle2, int16* moduleStatus);
bool SqlConnect(uint64 handle1, uint64 handle2, ConstStringPtr name, ConstStringPtr userId, ConstStringPtr password,
                int16* moduleStatus);
bool SqlChooseSource(uint64 handle1, uint64 handle2, const uint8** name, int32* nameLength, const uint8** userId,
                     int32* userIdLength, const uint8** password, int32* passwordLength, uint8* cancelled,
                     int16* moduleStatus);
bool SqlDisconnect(uint64 handle1, uint64 handle2, int16* moduleStatus);
bool SqlClose(uint64* handle1, uint64* handle2, int16* moduleStatus);
// textB and the table may be null; *result (a module text the caller frees
// with FreeModuleText) and *resultLength receive the module's answer.
bool SqlExecute(uint64 handle1, uint64 handle2, ConstStringPtr sourceName, ConstStringPtr textA, ConstStringPtr textB,
                const placeholderEntry* table, int32 count, Ptr* result, int32* resultLength, int16* moduleStatus);
bool HttpModuleProbe(int16* moduleStatus);
bool HttpOpen(uint64* handle1, uint64* handle2, int16* moduleStatus);
bool HttpConnect(uint64 handle1, uint64 handle2, ConstStringPtr name, ConstStringPtr userId, ConstStringPtr password,
                 int16* moduleStatus);
bool HttpChooseSource(uint64 handle1, uint64 handle2, const uint8** name, int32* nameLength, const uint8** userId,
                      int32* userIdLength, const uint8** password, int32* passwordLength, uint8* cancelled,
                      int16* moduleStatus);
bool HttpDisconnect(uint64 handle1, uint64 handle2, int16* moduleStatus);
bool HttpClose(uint64* handle1, uint64* handle2, int16* moduleStatus);
// The HTTP execute also shows text 2 of statuses -10044 and -10047 as an
// error alert.
bool HttpExecute(uint64 handle1, uint64 handle2, ConstStringPtr sourceName, ConstStringPtr textA,
                 ConstStringPtr textB, const placeholderEntry* table, int32 count, Ptr* result, int32* resultLength,
                 int16* moduleStatus);

// ---- Connections ---------------------------------------------------------------------

// The database's connection, or a new one made from the definition (open,
// connect with the database's source block, allocate from the pool): 280,
// 281, 282 (363, 364, 365); the module's connection is closed on each
// failure after the open.
int16 OpenSqlConnection(ptrPoolPage** pool, databaseRec* database, const ddfRec* definition,
                        sqlConnectionRec** out, int16 status);
int16 OpenHttpConnection(ptrPoolPage** pool, databaseRec* database, const ddfRec* definition,
                         httpConnectionRec** out, int16 status);
int16 IsSqlConnectionCurrent(const sqlConnectionRec* connection, const ddfRec* definition, bool* current,
                             int16 status);
int16 IsHttpConnectionCurrent(const httpConnectionRec* connection, const ddfRec* definition, bool* current,
                              int16 status);
// Runs the statement once when enabled, not empty and not yet done. On
// failure asks Continue or Abort: *outcome 1 or -4 and *message (Str255)
// the alert text; either may be null.
int16 RunSqlPrologue(sqlConnectionRec* connection, int16* outcome, StringPtr message, int16 status);
int16 RunSqlEpilogue(sqlConnectionRec* connection, int16* outcome, StringPtr message, int16 status);
int16 RunHttpPrologue(httpConnectionRec* connection, int16* outcome, StringPtr message, int16 status);
int16 RunHttpEpilogue(httpConnectionRec* connection, int16* outcome, StringPtr message, int16 status);
// Disconnects and closes the database's connection of the kind and gives its
// record back to the pool; no epilogue runs. Acts whatever the status.
void CloseSourceConnection(const dataSourceKind& kind, ptrPoolPage** pool, databaseRec* database);

// Lets the module choose the source: the named definition's strings are
// offered as current values; what the module hands back replaces the
// block's fields (at most 255 bytes each). 280 (363) when the module cannot
// be opened, 281 when the choice fails and no cancelled byte was given.
int16 ChooseSqlSource(ConstStringPtr definitionName, dataSourceBlock* block, uint8* cancelled, int16 status);
int16 ChooseHttpSource(ConstStringPtr definitionName, dataSourceBlock* block, uint8* cancelled, int16 status);

// The field fetch of an SQL (HTTP) source (the fetch statuses of
// RecordLookup.h).
int16 FetchSqlFieldData(sqlConnectionRec* connection, fieldDataReq* request, bool utf8, Ptr* block, int32* length,
                        int16* fetchStatus, int16 status);
int16 FetchHttpFieldData(httpConnectionRec* connection, fieldDataReq* request, bool utf8, Ptr* block,
                         int32* length, int16* fetchStatus, int16 status);

// The record count of an SQL source: its row-count statement's answer read
// as a decimal number; 0 when it has none or the module gives no text.
int16 GetSqlRowCount(sqlConnectionRec* connection, int32* count, int16 status);

// The database's open of an SQL or HTTP source (OpenDatabaseConnection).
int16 OpenSourceConnection(const dataSourceKind& kind, ptrPoolPage** pool, databaseRec* database, ddfRec* definition,
                           bool force, int16* outcome, StringPtr message, int16 status);

// Defined in RecordLookup.cpp: the enabled default text of a case of the set.
int16 HandBackDefaultText(int16 textSet, int32 which, bool utf8, Ptr* block, int32* length, int16 status);
