// SQL and HTTP sources: connections to the outside data-source modules and
// the field fetch through them. DataSources.cpp opens and closes the
// connections of an open database; RecordLookup.cpp hands field fetches and
// record counts of such databases here.
//
// Open of an SQL or HTTP database (OpenSourceConnection):
//
//   no connection  --OpenConnection-->  open, connect, record   (fresh)
//   current for the definition (and not forced)  -->  done, no statement
//   otherwise: epilogue (only on a connection that was in use), disconnect,
//              close, OpenConnection, prologue (outcome 1 / -4 on failure;
//              without alerts in a module-driven run, logged and -4)
#include "engine/datasources/SqlHttpSources.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/StringHelpers.h"
#include "engine/datasources/DataSources.h"
#include "engine/datasources/RecordDefinitionModel.h"
#include "engine/datasources/RecordDefinitionsStore.h"
#include "engine/datasources/RecordLookup.h"
#include "engine/shell/Alerts.h"
#include "engine/shell/TranslationTables.h"
#include "engine/requests/RequestWrappers.h"
#include "platform/mac/MacMemory.h"
#include "platform/sdk/PMString.h"

// The shared functions below take one of these tables and read their request numbers, status codes
// and message keys from it, so neither kind has its own control flow. The initialiser is
// positional and must follow the field order of dataSourceKind. Request numbers count up from 800.
// The status -9043 is repeated to fill a four-slot list that HTTP fills with four different codes.
// The shown pair of zeros matches nothing, because Execute tests for a nonzero status first.
const dataSourceKind kSqlSourceKind = {
    kSQLSourceModuleCode,
    800,
    kSqlRequestRecordSize,
    kSqlModuleOpenFailed,
    kSourceConnectFailed,
    kSqlNoMemoryForConnection,
    kSqlModuleOpenFailed,
    kSourceConnectFailed,
    kSqlFetchFailed,
    "0x1B9E00kVXCVErrorSQLPrologueFailed",
    "0x1B9E00kVXCVErrorSQLEpilogueFailed",
    {-9043, -9043, -9043, -9043},
    {-9042, -9041, -9009},
    -9012,
    {0, 0},   // none: SQL texts are not shown
    false,
};

// The statuses -10044 and -10047 stand in two lists on purpose: Execute shows the module's text
// for them, and FetchFieldData then reports them as a source error. The closing true is the flag
// by which the accessors below pick the HTTP fields of a definition or database.
const dataSourceKind kHttpSourceKind = {
    kHTTPSourceModuleCode,
    850,
    kHttpRequestRecordSize,
    kHttpModuleOpenFailed,
    kHttpConnectFailed,
    kHttpNoMemoryForConnection,
    kHttpModuleOpenFailed,
    kSourceConnectFailed,
    kHttpFetchFailed,
    "0x1B9E00kVXCVErrorREQPrologueFailed",
    "0x1B9E00kVXCVErrorREQEpilogueFailed",
    // An answer larger than the module takes is the source's failure too.
    {-10047, -10044, -10043, -10045},
    {-10042, -10041, -10009},
    -10012,
    {-10044, -10047},
    true,
};

namespace {

// Null means that requests go through SendModuleMessage. SendSourceRequest reads this at each
// send, so a change applies from the next request on, for both kinds.
DataSourceRouter gRouter = nullptr;

// The connection keeps its source as raw storage that OpenConnection fills with a memcpy from a
// dataSourceBlock. This view holds as long as the two agree in size and layout.
const dataSourceBlock& SourceOf(const dataSourceConnectionRec* connection)
{
    return *reinterpret_cast<const dataSourceBlock*>(connection->source);
}

// Request records carry pointers as 64-bit slots. The module writes its answers through such
// addresses, so the variables behind them must stay alive until the send returns.
uint64 Address(const void* p) { return uint64(reinterpret_cast<uintptr_t>(p)); }

template <size_t N>
bool IsOneOf(int16 value, const int16 (&list)[N]) { return std::find(std::begin(list), std::end(list), value) != std::end(list); }

// The definition's fields of the kind.
struct definitionFields {
    // These are borrowed pointers to the definition's own strings. They must not be kept beyond
    // the definition, which is why OpenConnection copies the texts into its record.
    ConstStringPtr name, userId, password;
    uint8 prologueEnabled;
    ConstStringPtr prologue;
    uint8 epilogueEnabled;
    ConstStringPtr epilogue;
    uint8 rowCountEnabled;
    ConstStringPtr rowCount;
};

// Both returns fill the struct by position. A field added or moved in definitionFields has to be
// added or moved in both lists, or strings of the same type would silently change places.
definitionFields FieldsOf(const dataSourceKind& kind, const ddfRec* d)
{
    if (kind.http)
        return {d->httpDataSourceName, d->httpUserId, d->httpPassword, d->useReqPrologue, d->reqPrologue,
                d->useReqEpilogue, d->reqEpilogue, d->useReqRowCount, d->reqRowCount};
    return {d->odbcDataSourceName, d->odbcUserId, d->odbcPassword, d->useSqlPrologue, d->sqlPrologue,
            d->useSqlEpilogue, d->sqlEpilogue, d->useSqlRowCount, d->sqlRowCount};
}

dataSourceConnectionRec* ConnectionOf(const dataSourceKind& kind, const databaseRec* database)
{
    if (kind.http)
        return database->httpConnection;
    return database->sqlConnection;
}

// This replaces the slot without releasing what it held. CloseSourceConnection therefore fetches
// the old record before it stores null here.
void SetConnection(const dataSourceKind& kind, databaseRec* database, dataSourceConnectionRec* connection)
{
    if (kind.http)
        database->httpConnection = static_cast<httpConnectionRec*>(connection);
    else
        database->sqlConnection = static_cast<sqlConnectionRec*>(connection);
}

// OpenConnection logs in with this block of the database, not with the definition's strings.
// IsCurrent later compares the copy of it with the definition, so a database block that differs
// from the definition makes the connection count as not current.
const dataSourceBlock& DatabaseSourceOf(const dataSourceKind& kind, const databaseRec* database)
{
    return kind.http ? database->httpSource : database->sqlSource;
}

// ---- Requests ------------------------------------------------------------------

bool Probe(const dataSourceKind& kind, int16* moduleStatus)
{
    return SendSourceRequest(kind, kSourceProbe, nullptr, 0, moduleStatus, nullptr);
}

// The handles travel by address because the module fills them in. Connect, Choose, Disconnect and
// Execute pass the values instead, and Close passes addresses again.
bool Open(const dataSourceKind& kind, uint64* handle1, uint64* handle2, int16* moduleStatus)
{
    const uint64 args[] = {Address(handle1), Address(handle2)};
    return SendSourceRequest(kind, kSourceOpen, args, 2, moduleStatus, nullptr);
}

bool Connect(const dataSourceKind& kind, uint64 handle1, uint64 handle2, ConstStringPtr name, ConstStringPtr userId,
             ConstStringPtr password, int16* moduleStatus)
{
    // Each Pascal string becomes two arguments, the address past its length byte and the length.
    // The bytes 3, 'a', 'b', 'c' are sent as the address of 'a' and the number 3. None of the
    // three strings may be null, since their length bytes are read here.
    const uint64 args[] = {handle1,           handle2,      Address(name + 1),     name[0],
                           Address(userId + 1), userId[0], Address(password + 1), password[0]};
    return SendSourceRequest(kind, kSourceConnect, args, 8, moduleStatus, nullptr);
}

// The three texts and their lengths go both ways: the module reads what is offered through these
// addresses and may put its own pointers and lengths in their place. ChooseSource compares the
// pointers afterwards to learn which texts it must free.
bool Choose(const dataSourceKind& kind, uint64 handle1, uint64 handle2, const uint8** name, int32* nameLength,
            const uint8** userId, int32* userIdLength, const uint8** password, int32* passwordLength,
            uint8* cancelled, int16* moduleStatus)
{
    const uint64 args[] = {handle1,          handle2,           Address(name),           Address(nameLength),
                           Address(userId),  Address(userIdLength), Address(password), Address(passwordLength),
                           Address(cancelled)};
    return SendSourceRequest(kind, kSourceChoose, args, 9, moduleStatus, nullptr);
}

bool Disconnect(const dataSourceKind& kind, uint64 handle1, uint64 handle2, int16* moduleStatus)
{
    const uint64 args[] = {handle1, handle2};
    return SendSourceRequest(kind, kSourceDisconnect, args, 2, moduleStatus, nullptr);
}

bool Close(const dataSourceKind& kind, uint64* handle1, uint64* handle2, int16* moduleStatus)
{
    const uint64 args[] = {Address(handle1), Address(handle2)};
    return SendSourceRequest(kind, kSourceClose, args, 2, moduleStatus, nullptr);
}

// Returns whether the module took the request; whether the statement worked is in moduleStatus.
// The result is cleared first, so a caller can pass it to FreeResult on every path, even when
// nothing answered. A result that comes back is the module's block and the caller must release it
// with FreeResult.
bool Execute(const dataSourceKind& kind, uint64 handle1, uint64 handle2, ConstStringPtr sourceName,
             ConstStringPtr textA, ConstStringPtr textB, const placeholderEntry* table, int32 count, Ptr* result,
             int32* resultLength, int16* moduleStatus)
{
    *result = nullptr;
    *resultLength = 0;
    // An absent text is sent as a null address with length 0, and so is an empty placeholder
    // table. The source name has no such guard and must not be null.
    const uint64 args[] = {handle1,
                           handle2,
                           Address(sourceName + 1),
                           sourceName[0],
                           textA ? Address(textA + 1) : 0,
                           textA ? textA[0] : 0u,
                           textB ? Address(textB + 1) : 0,
                           textB ? textB[0] : 0u,
                           count > 0 ? Address(table) : 0,
                           uint64(count > 0 ? count : 0),
                           Address(result),
                           Address(resultLength)};
    moduleErrorTail tail;
    const bool taken = SendSourceRequest(kind, kSourceExecute, args, 12, moduleStatus, &tail);
    // A text is shown when the module sent one and the status is in the kind's shown pair. HTTP
    // status -10044 with a text raises the alert, while -10042 leaves it to the caller to report.
    if (taken && !tail.text2.empty() && *moduleStatus != 0 &&
        (*moduleStatus == kind.shownStatuses[0] || *moduleStatus == kind.shownStatuses[1])) {
        PMString text = PMString::FromUTF8(tail.text2);
        // The text comes from outside and is no key of the translation tables, so it must not be
        // looked up there.
        text.SetTranslatable(false);
        ShowErrorString(text);
    }
    return taken;
}

// Clearing the pointer makes a second call harmless, as freeing null does nothing.
void FreeResult(Ptr* result)
{
    FreeModuleText(*result);
    *result = nullptr;
}

// Runs a statement without fragments or placeholders; true when it ran.
bool RunStatement(const dataSourceKind& kind, dataSourceConnectionRec* connection, ConstStringPtr statement,
                  Ptr* result, int32* resultLength)
{
    int16 moduleStatus = -1;
    const bool taken = Execute(kind, connection->handle1, connection->handle2, SourceOf(connection).name, statement,
                               nullptr, nullptr, 0, result, resultLength, &moduleStatus);
    // Both tests are needed: an unanswered request has no status of its own, and an answered one
    // may still have failed.
    return taken && moduleStatus == 0;
}

// Runs the connection's prologue or epilogue at most once successfully. A failure does not change
// the returned status; it is reported through outcome and message, which are left untouched
// otherwise. Callers that read outcome must therefore set it beforehand. The message buffer has to
// hold a full Str255.
int16 RunStatementOnce(const dataSourceKind& kind, dataSourceConnectionRec* connection, bool prologue,
                       int16* outcome, StringPtr message, int16 status)
{
    if (status != 0)
        return status;
    if (!connection)
        return status;
    const uint8 enabled = prologue ? connection->prologueEnabled : connection->epilogueEnabled;
    ConstStringPtr statement = prologue ? connection->prologue : connection->epilogue;
    // This is a reference into the connection record, so setting it below marks the record itself.
    // After a failure the flag stays 0 and a later call tries the statement again.
    uint8& done = prologue ? connection->prologueDone : connection->epilogueDone;
    if (!enabled || statement[0] == 0 || done)
        return status;
    Ptr result = nullptr;
    int32 resultLength = 0;
    const bool ran = RunStatement(kind, connection, statement, &result, &resultLength);
    // A prologue or epilogue is run for its effect, so whatever it returned is dropped, whether it
    // succeeded or not.
    FreeResult(&result);
    if (ran) {
        done = 1;
        return status;
    }
    PMString text(prologue ? kind.prologueFailedKey : kind.epilogueFailedKey);
    // The message is translated before the statement goes into it, so that the parameter is
    // replaced in the user's language and the statement itself stays as written.
    text.Translate();
    PMString statementText;
    statementText.SetPString(statement);
    statementText.SetTranslatable(false);
    ReplaceParams(text, &statementText);
    Str255 alert = {0};
    text.GetPString(alert);
    bool goOn = false;
    if (CanShowAlerts()) {
        goOn = AskPStr(alert, false, 2);
    } else {
        // No one can answer during a module-driven run: the failure goes to
        // the log, and a failed prologue stops the open rather than letting
        // the fetch go on against a source that was not prepared.
        const std::string logged = text.GetUTF8String();
        AppendToLogFile(logged.data(), int32(logged.size()));
        goOn = !prologue;
    }
    if (outcome)
        *outcome = goOn ? kPrologueContinue : kPrologueAbort;
    if (message)
        PStrCopy(message, alert);
    return status;
}

// Opens the module, connects, and then allocates the record, undoing the finished steps in reverse
// order when a later one fails. The database slot is filled last, so it does not point to a
// half-made connection. Missing arguments return status 0 with nothing opened, so a zero status
// alone does not prove that a connection exists.
int16 OpenConnection(const dataSourceKind& kind, ptrPoolPage** pool, databaseRec* database, const ddfRec* definition,
                     dataSourceConnectionRec** out, int16 status)
{
    if (status != 0)
        return status;
    if (!pool || !database || !definition || !out)
        return status;
    *out = nullptr;
    // An existing connection is handed back without comparing it to the definition. That check
    // belongs to IsCurrent, which OpenSourceConnection calls next.
    if (dataSourceConnectionRec* existing = ConnectionOf(kind, database)) {
        *out = existing;
        return status;
    }
    uint64 handle1 = 0;
    uint64 handle2 = 0;
    int16 moduleStatus = -1;
    if (!Open(kind, &handle1, &handle2, &moduleStatus) || moduleStatus != 0)
        return kind.openFailed;
    const dataSourceBlock& source = DatabaseSourceOf(kind, database);
    if (!Connect(kind, handle1, handle2, source.name, source.userId, source.password, &moduleStatus) ||
        moduleStatus != 0) {
        // Close overwrites moduleStatus, which does no harm because the returned code comes from
        // the kind and not from the module.
        Close(kind, &handle1, &handle2, &moduleStatus);
        return kind.connectFailed;
    }
    // Both kinds share the layout; the record is typed by the slot it fills.
    dataSourceConnectionRec* connection =
        kind.http ? static_cast<dataSourceConnectionRec*>(reinterpret_cast<httpConnectionRec*>(
                        PtrPoolNew(sizeof(httpConnectionRec), pool)))
                  : reinterpret_cast<sqlConnectionRec*>(PtrPoolNew(sizeof(sqlConnectionRec), pool));
    if (!connection) {
        Disconnect(kind, handle1, handle2, &moduleStatus);
        Close(kind, &handle1, &handle2, &moduleStatus);
        return kind.noMemory;
    }
    // Zeroing also resets prologueDone and epilogueDone, which are not set below; without it a new
    // connection could skip its prologue.
    std::memset(connection, 0, sizeof *connection);
    // The statements are copied, not referenced. IsCurrent can then notice a later edit of the
    // definition, and the epilogue that runs at the end is the one that belonged to this
    // connection when it was opened.
    const definitionFields fields = FieldsOf(kind, definition);
    connection->prologueEnabled = fields.prologueEnabled;
    PStrCopy(connection->prologue, fields.prologue);
    connection->epilogueEnabled = fields.epilogueEnabled;
    PStrCopy(connection->epilogue, fields.epilogue);
    connection->rowCountEnabled = fields.rowCountEnabled;
    PStrCopy(connection->rowCount, fields.rowCount);
    std::memcpy(connection->source, &source, sizeof connection->source);
    connection->handle1 = handle1;
    connection->handle2 = handle2;
    connection->connected = 1;
    SetConnection(kind, database, connection);
    *out = connection;
    return status;
}

// A connection is current when its login, both statements, the row count statement and their
// enabled flags all equal the definition's, it is connected with two nonzero handles, and an
// enabled prologue has run. Changing just the epilogue text, for example, is enough to answer
// false. The answer is also false when either the connection or the definition is missing.
int16 IsCurrent(const dataSourceKind& kind, const dataSourceConnectionRec* connection, const ddfRec* definition,
                bool* current, int16 status)
{
    if (status != 0)
        return status;
    if (!current)
        return status;
    *current = false;
    if (!connection || !definition)
        return status;
    const definitionFields f = FieldsOf(kind, definition);
    const dataSourceBlock& source = SourceOf(connection);
    *current = PStrCompare(source.name, f.name) == 0 && PStrCompare(source.userId, f.userId) == 0 &&
               PStrCompare(source.password, f.password) == 0 && connection->handle1 != 0 &&
               connection->handle2 != 0 && connection->connected &&
               connection->prologueEnabled == f.prologueEnabled && PStrCompare(connection->prologue, f.prologue) == 0 &&
               connection->epilogueEnabled == f.epilogueEnabled && PStrCompare(connection->epilogue, f.epilogue) == 0 &&
               connection->rowCountEnabled == f.rowCountEnabled && PStrCompare(connection->rowCount, f.rowCount) == 0 &&
               (!connection->prologueEnabled || connection->prologueDone);
    return status;
}

// Lets the module ask for a source, using a temporary pair of handles that has nothing to do with
// a database's connection. The definition's login is offered as the starting point, and the answer
// goes into block. The handles are closed again on every path after a successful open.
int16 ChooseSource(const dataSourceKind& kind, ConstStringPtr definitionName, dataSourceBlock* block,
                   uint8* cancelled, int16 status)
{
    if (status != 0)
        return status;
    if (!block)
        return status;
    uint64 handle1 = 0;
    uint64 handle2 = 0;
    int16 moduleStatus = -1;
    if (!Open(kind, &handle1, &handle2, &moduleStatus) || moduleStatus != 0)
        return kind.chooseOpenFailed;
    ddfRec* definition = nullptr;
    if (definitionName)
        FindRecordDefinition(definitionName, &definition, 0);
    // Null pointers and zero lengths stay in place when no definition was found or its source name
    // is empty. A user id or password is not offered without a name.
    const uint8* offered[3] = {nullptr, nullptr, nullptr};
    int32 lengths[3] = {0, 0, 0};
    if (definition) {
        const definitionFields f = FieldsOf(kind, definition);
        if (f.name[0] != 0) {
            ConstStringPtr strings[3] = {f.name, f.userId, f.password};
            for (int k = 0; k < 3; ++k) {
                offered[k] = strings[k] + 1;
                lengths[k] = strings[k][0];
            }
        }
    }
    // The answers start out as the offered pointers. Any pointer that differs after the call was
    // put there by the module, and the loop below relies on this to avoid freeing the definition's
    // strings.
    const uint8* answered[3] = {offered[0], offered[1], offered[2]};
    const bool taken = Choose(kind, handle1, handle2, &answered[0], &lengths[0], &answered[1], &lengths[1],
                              &answered[2], &lengths[2], cancelled, &moduleStatus);
    if (taken && moduleStatus == 0) {
        StringPtr fields[3] = {block->name, block->userId, block->password};
        for (int k = 0; k < 3; ++k)
            if (answered[k] && lengths[k] > 0) {
                // A Pascal string has one length byte. An answer of 300 bytes is cut to 255, where
                // storing 300 directly would wrap to 44.
                const int32 n = std::min<int32>(lengths[k], 255);
                std::memmove(fields[k] + 1, answered[k], size_t(n));
                fields[k][0] = uint8(n);
            }
        Disconnect(kind, handle1, handle2, &moduleStatus);
    } else {
        status = cancelled ? 0 : kind.chooseFailed;
    }
    // Texts the module handed back in place of the offered ones are its
    // blocks.
    for (int k = 0; k < 3; ++k)
        if (taken && answered[k] && answered[k] != offered[k])
            FreeModuleText(const_cast<uint8*>(answered[k]));
    Close(kind, &handle1, &handle2, &moduleStatus);
    return status;
}

// The label pairs (16 header bytes, the int32 at 4 being 1, then entries of
// an int32 length, a name and a value as C strings) as "name:value;" for
// each pair that fits whole into 1,023 bytes.
std::string LabelTreeText(Handle pairs)
{
    std::string text;
    if (!pairs || !*pairs)
        return text;
    const int32 size = int32(GetHandleSize(pairs));
    const uint8* bytes = reinterpret_cast<const uint8*>(*pairs);
    int32 marker = 0;
    if (size < 16)
        return text;
    std::memcpy(&marker, bytes + 4, 4);
    if (marker != 1)
        return text;
    // Each entry's length counts its own four bytes. The entry 8, "a\0b\0" has room 4, a name of
    // length 1 and a value that starts at offset 2, and yields "a:b;"; the next entry starts 8
    // bytes on.
    for (int32 at = 16; at + 4 <= size;) {
        int32 entryLength = 0;
        std::memcpy(&entryLength, bytes + at, 4);
        // A length of 4 or less would hold no name and could stop the loop from advancing.
        // Comparing with size - at, rather than adding at to the length, avoids overflow on a huge
        // value.
        if (entryLength <= 4 || entryLength > size - at)
            break;
        const char* name = reinterpret_cast<const char*>(bytes + at + 4);
        const int32 room = entryLength - 4;
        const size_t nameLength = strnlen(name, size_t(room));
        // A name that fills the whole room has no terminator, so no value can follow and reading
        // ends. A value without a terminator is accepted and ends at the entry's edge.
        if (int32(nameLength) >= room)
            break;
        const char* value = name + nameLength + 1;
        const size_t valueLength = strnlen(value, size_t(room) - nameLength - 1);
        const std::string pair = std::string(name, nameLength) + ":" + std::string(value, valueLength) + ";";
        // The first pair that does not fit ends the text, even if a later one would be short
        // enough. At 1,020 bytes, a pair of 4 makes 1,024 and is left out.
        if (text.size() + pair.size() > 1023)
            break;
        text += pair;
        at += entryLength;
    }
    return text;
}

// Collects placeholder names and values for one Execute call. It stores pointers and copies no
// text, so every string added must outlive that call.
class placeholderTable {
public:
    void Add(const char* name, ConstStringPtr value)
    {
        // A null string adds no entry, whereas an empty one adds an entry of length 0. The module
        // can thus tell a missing value from an empty one.
        if (value)
            Add(name, value + 1, value[0]);
    }
    void Add(const char* name, const uint8* value, int32 length)
    {
        // Once the array is full, further placeholders are dropped without notice. Adding a new
        // one to FetchFieldData may require a larger kMaxPlaceholders.
        if (!value || fCount >= kMaxPlaceholders)
            return;
        placeholderEntry& e = fEntries[fCount++];
        e.name = name;
        e.nameLength = int32(std::strlen(name));
        e.value = value;
        e.valueLength = length;
    }
    const placeholderEntry* Entries() const { return fEntries; }
    int32 Count() const { return fCount; }

private:
    placeholderEntry fEntries[kMaxPlaceholders] = {};
    int32 fCount = 0;
};

// An extraction whose nodata is 3 brings its own text; any other value takes the default text of
// the request's text set.
int16 NoDataText(const extractionRec* extraction, int16 textSet, bool utf8, Ptr* block, int32* length, int16 status)
{
    if (extraction->nodata == 3)
        return NewPtrFromPString(extraction->nodatastring, utf8, block, length, status);
    return HandBackDefaultText(textSet, kDefaultNoData, utf8, block, length, status);
}

// Builds the statement's placeholders, runs it and sorts the outcome. Two results are kept apart:
// the returned status is for failures that leave no usable answer, while fetchStatus tells what
// kind of text, if any, block holds. Data in block is allocated with NewPtr and passes to the
// caller.
int16 FetchFieldData(const dataSourceKind& kind, dataSourceConnectionRec* connection, fieldDataReq* request,
                     bool utf8, Ptr* block, int32* length, int16* fetchStatus, int16 status)
{
    if (status != 0)
        return status;
    if (!block || !length || !fetchStatus)
        return status;
    *block = nullptr;
    *length = 0;
    *fetchStatus = kFetchData;
    if (!connection || !request)
        return status;
    const extractionRec* extraction = request->extraction;
    // Without an extraction, or with its fragment for this kind switched off, there is nothing to
    // execute. The field gets the bad tag text and no request is sent.
    const uint8 useFragment = extraction ? (kind.http ? extraction->useReqFragment : extraction->useSqlFragment) : 0;
    if (!useFragment) {
        *fetchStatus = kFetchBadTag;
        return HandBackDefaultText(request->textSet, kDefaultBadTag, utf8, block, length, status);
    }

    const searchCriteriaRec* criteria = request->searchCriteria;
    Str255 emptyKey = {0};
    ConstStringPtr key = request->key ? request->key : emptyKey;
    Str255 searchKey = {0};
    // Prefix and suffix are applied by their own flags. With both on, prefix "A-", key "12" and
    // suffix "*" give "A-12*"; without criteria the key is used alone.
    if (criteria) {
        if (criteria->usePrefix)
            PStrAppend(searchKey, criteria->prefix);
        PStrAppend(searchKey, key);
        if (criteria->useSuffix)
            PStrAppend(searchKey, criteria->suffix);
    } else {
        PStrCopy(searchKey, key);
    }
    ConstStringPtr extractionFragment = kind.http ? extraction->reqFragment : extraction->sqlFragment;
    ConstStringPtr searchFragment = nullptr;
    if (criteria && (kind.http ? criteria->useReqFragment : criteria->useSqlFragment))
        searchFragment = kind.http ? criteria->reqFragment : criteria->sqlFragment;

    Str255 recordNumber = {0};
    NumToPStr(request->recordNumber, recordNumber);
    // This must be a named local: the table keeps a pointer to its characters until Execute has
    // returned. The same holds for searchKey and recordNumber.
    const std::string labels = LabelTreeText(request->labelPairs);
    placeholderTable table;
    table.Add("<SEARCH_KEY>", searchKey);
    table.Add("<RECORD_NUMBER>", recordNumber);
    // This is the bare key, without the prefix and suffix that the search key may carry. A null
    // key leaves the placeholder out, though the search key is still sent as built from an empty
    // one.
    table.Add("<SEQUENCE_NUMBER>", request->key);
    table.Add("<DDF_NAME>", request->definitionName);
    if (request->extractionName) {
        table.Add("<EXTRACTION_RECORD_NAME>", request->extractionName);
        table.Add("<VARIABLE_LINK_NAME>", request->extractionName);
    }
    table.Add("<SEARCH_CRITERIA_NAME>", request->searchCriteriaName);
    // The style name is sent when a search criteria name goes with it and is left out otherwise.
    table.Add("<STYLE_RECORD_NAME>", request->searchCriteriaName ? request->styleName : nullptr);
    table.Add("<DOC_NAME>", request->documentName);
    table.Add("<PAGE_NAME>", request->pageName);
    table.Add("<PAGE_NUMBER>", request->pageNumber);
    table.Add("<NOTES_FIELD_1>", request->notes[0]);
    table.Add("<NOTES_FIELD_2>", request->notes[1]);
    table.Add("<NOTES_FIELD_3>", request->notes[2]);
    if (request->labelPairs)
        table.Add("<LABEL_TREE_NODE>", reinterpret_cast<const uint8*>(labels.data()), int32(labels.size()));

    Ptr result = nullptr;
    int32 resultLength = 0;
    int16 moduleStatus = -1;
    if (!Execute(kind, connection->handle1, connection->handle2, SourceOf(connection).name, extractionFragment,
                 searchFragment, table.Entries(), table.Count(), &result, &resultLength, &moduleStatus)) {
        FreeResult(&result);
        return kind.fetchFailed;
    }
    if (moduleStatus == 0) {
        if (result && resultLength > 0) {
            // The module's block is released with free, while the caller receives Mac memory, so
            // the data has to be copied and cannot simply be passed on.
            Ptr data = NewPtr(resultLength);
            if (!data) {
                FreeResult(&result);
                return kNoMemoryForFieldData;
            }
            std::memcpy(data, result, size_t(resultLength));
            int32 translated = resultLength;
            ApplyTransTable1(data, &translated);
            // Translation can change the length, and the block is resized to match. If nothing
            // remains, the field is treated like an empty answer and gets the no-data text.
            if (translated > 0) {
                SetPtrSize(data, translated);
                *block = data;
                *length = translated;
                FreeResult(&result);
                return status;
            }
            DisposePtr(data);
        }
        // Reached with status 0 when the result is null, has no length or was translated to
        // nothing.
        FreeResult(&result);
        *fetchStatus = kFetchNoData;
        return NoDataText(extraction, request->textSet, utf8, block, length, status);
    }
    FreeResult(&result);
    if (IsOneOf(moduleStatus, kind.errorStatuses)) {
        *fetchStatus = kFetchSourceError;
        // The returned status stays 0 with an empty block; fetchStatus alone tells the caller that
        // the source failed.
        return status;
    }
    if (IsOneOf(moduleStatus, kind.badTagStatuses)) {
        *fetchStatus = kFetchBadTag;
        return HandBackDefaultText(request->textSet, kDefaultBadTag, utf8, block, length, status);
    }
    if (moduleStatus == kind.noMatchStatus) {
        *fetchStatus = kFetchNoMatch;
        return HandBackDefaultText(request->textSet, kDefaultNoMatch, utf8, block, length, status);
    }
    // A status in none of the kind's lists is a failure of the fetch itself, and no default text
    // is put in the field.
    return kind.fetchFailed;
}

}  // namespace

// Passing null restores SendModuleMessage. The router applies to the SQL and HTTP kinds alike.
void SetDataSourceRouter(DataSourceRouter router) { gRouter = router; }

// Lays out one request record and sends it. The version is the int16 at 0, the module's status
// comes back in the int16 at 2, the arguments follow in 8-byte slots, and the last part holds six
// addresses for error details. Returns whether a module answered; success needs a zero
// moduleStatus as well.
bool SendSourceRequest(const dataSourceKind& kind, int32 request, const uint64* arguments, int32 count,
                       int16* moduleStatus, moduleErrorTail* tail)
{
    // One buffer of the HTTP size serves both kinds, so no kind's recordSize may exceed
    // kHttpRequestRecordSize. It is zeroed so that argument slots not filled below read as 0.
    alignas(8) uint8 record[kHttpRequestRecordSize] = {0};
    const int32 tailAt = kind.recordSize - kRequestErrorTailSize;
    const int16 version = 1;
    std::memcpy(record, &version, sizeof version);
    // Arguments that would reach into the error tail are dropped rather than overwriting it. A
    // request with more arguments needs a larger record size for its kind.
    for (int32 k = 0; k < count && kRequestArgumentsOffset + 8 * (k + 1) <= tailAt; ++k)
        std::memcpy(record + kRequestArgumentsOffset + 8 * k, &arguments[k], 8);
    int16 code = 0;
    Ptr text1 = nullptr;
    int32 length1 = 0;
    int32 value = 0;
    Ptr text2 = nullptr;
    int32 length2 = 0;
    // The module fills these locals through their addresses, so the order of the six slots is part
    // of the agreement with it.
    const uint64 tailSlots[6] = {Address(&code), Address(&text1), Address(&length1),
                                 Address(&value), Address(&text2), Address(&length2)};
    std::memcpy(record + tailAt, tailSlots, sizeof tailSlots);

    ModuleRequest message(kind.firstRequest + request);
    message.UseRecord(record);
    message.WithoutParams();
    message.Send(gRouter ? gRouter : &SendModuleMessage, kind.moduleCode);
    const bool taken = message.Answered();
    // Without an answer the caller sees -1, so code that looks at the status alone does not take
    // silence for success.
    int16 answer = -1;
    if (taken)
        std::memcpy(&answer, record + 2, sizeof answer);
    if (moduleStatus)
        *moduleStatus = answer;
    if (taken) {
        if (tail) {
            tail->code = code;
            tail->value = value;
            // The texts are copied by their stated lengths and need no terminator.
            if (text1 && length1 > 0)
                tail->text1.assign(text1, size_t(length1));
            if (text2 && length2 > 0)
                tail->text2.assign(text2, size_t(length2));
        }
        // The texts are freed even when the caller asked for no tail, since the module hands them
        // over with each answer. This has to follow the copies above.
        FreeModuleText(text1);
        FreeModuleText(text2);
    }
    return taken;
}

// Modules must allocate the texts and results they hand over with the malloc family. Memory from
// NewPtr or the pointer pool must not be passed here.
void FreeModuleText(void* text) { std::free(text); }

// The functions from here to FetchHttpFieldData bind one kind to the shared code above and add no
// logic, so a change of behaviour belongs in the shared function or the kind's table.
bool SqlModuleProbe(int16* s) { return Probe(kSqlSourceKind, s); }
bool SqlOpen(uint64* h1, uint64* h2, int16* s) { return Open(kSqlSourceKind, h1, h2, s); }
bool SqlConnect(uint64 h1, uint64 h2, ConstStringPtr n, ConstStringPtr u, ConstStringPtr p, int16* s)
{
    return Connect(kSqlSourceKind, h1, h2, n, u, p, s);
}
bool SqlChooseSource(uint64 h1, uint64 h2, const uint8** n, int32* nl, const uint8** u, int32* ul, const uint8** p,
                     int32* pl, uint8* c, int16* s)
{
    return Choose(kSqlSourceKind, h1, h2, n, nl, u, ul, p, pl, c, s);
}
bool SqlDisconnect(uint64 h1, uint64 h2, int16* s) { return Disconnect(kSqlSourceKind, h1, h2, s); }
bool SqlClose(uint64* h1, uint64* h2, int16* s) { return Close(kSqlSourceKind, h1, h2, s); }
bool SqlExecute(uint64 h1, uint64 h2, ConstStringPtr n, ConstStringPtr a, ConstStringPtr b, const placeholderEntry* t,
                int32 c, Ptr* r, int32* rl, int16* s)
{
    return Execute(kSqlSourceKind, h1, h2, n, a, b, t, c, r, rl, s);
}
bool HttpModuleProbe(int16* s) { return Probe(kHttpSourceKind, s); }
bool HttpOpen(uint64* h1, uint64* h2, int16* s) { return Open(kHttpSourceKind, h1, h2, s); }
bool HttpConnect(uint64 h1, uint64 h2, ConstStringPtr n, ConstStringPtr u, ConstStringPtr p, int16* s)
{
    return Connect(kHttpSourceKind, h1, h2, n, u, p, s);
}
bool HttpChooseSource(uint64 h1, uint64 h2, const uint8** n, int32* nl, const uint8** u, int32* ul, const uint8** p,
                      int32* pl, uint8* c, int16* s)
{
    return Choose(kHttpSourceKind, h1, h2, n, nl, u, ul, p, pl, c, s);
}
bool HttpDisconnect(uint64 h1, uint64 h2, int16* s) { return Disconnect(kHttpSourceKind, h1, h2, s); }
bool HttpClose(uint64* h1, uint64* h2, int16* s) { return Close(kHttpSourceKind, h1, h2, s); }
bool HttpExecute(uint64 h1, uint64 h2, ConstStringPtr n, ConstStringPtr a, ConstStringPtr b,
                 const placeholderEntry* t, int32 c, Ptr* r, int32* rl, int16* s)
{
    return Execute(kHttpSourceKind, h1, h2, n, a, b, t, c, r, rl, s);
}

int16 OpenSqlConnection(ptrPoolPage** pool, databaseRec* database, const ddfRec* definition, sqlConnectionRec** out,
                        int16 status)
{
    // The cast lets OpenConnection store a base pointer in a slot typed for the derived record.
    // That works as long as the base part lies at the start of sqlConnectionRec;
    // OpenHttpConnection relies on the same.
    return OpenConnection(kSqlSourceKind, pool, database, definition, reinterpret_cast<dataSourceConnectionRec**>(out),
                          status);
}
int16 OpenHttpConnection(ptrPoolPage** pool, databaseRec* database, const ddfRec* definition,
                         httpConnectionRec** out, int16 status)
{
    return OpenConnection(kHttpSourceKind, pool, database, definition,
                          reinterpret_cast<dataSourceConnectionRec**>(out), status);
}
int16 IsSqlConnectionCurrent(const sqlConnectionRec* c, const ddfRec* d, bool* current, int16 status)
{
    return IsCurrent(kSqlSourceKind, c, d, current, status);
}
int16 IsHttpConnectionCurrent(const httpConnectionRec* c, const ddfRec* d, bool* current, int16 status)
{
    return IsCurrent(kHttpSourceKind, c, d, current, status);
}
int16 RunSqlPrologue(sqlConnectionRec* c, int16* o, StringPtr m, int16 status)
{
    return RunStatementOnce(kSqlSourceKind, c, true, o, m, status);
}
int16 RunSqlEpilogue(sqlConnectionRec* c, int16* o, StringPtr m, int16 status)
{
    return RunStatementOnce(kSqlSourceKind, c, false, o, m, status);
}
int16 RunHttpPrologue(httpConnectionRec* c, int16* o, StringPtr m, int16 status)
{
    return RunStatementOnce(kHttpSourceKind, c, true, o, m, status);
}
int16 RunHttpEpilogue(httpConnectionRec* c, int16* o, StringPtr m, int16 status)
{
    return RunStatementOnce(kHttpSourceKind, c, false, o, m, status);
}
int16 ChooseSqlSource(ConstStringPtr name, dataSourceBlock* block, uint8* cancelled, int16 status)
{
    return ChooseSource(kSqlSourceKind, name, block, cancelled, status);
}
int16 ChooseHttpSource(ConstStringPtr name, dataSourceBlock* block, uint8* cancelled, int16 status)
{
    return ChooseSource(kHttpSourceKind, name, block, cancelled, status);
}
int16 FetchSqlFieldData(sqlConnectionRec* c, fieldDataReq* r, bool utf8, Ptr* b, int32* l, int16* f, int16 status)
{
    return FetchFieldData(kSqlSourceKind, c, r, utf8, b, l, f, status);
}
int16 FetchHttpFieldData(httpConnectionRec* c, fieldDataReq* r, bool utf8, Ptr* b, int32* l, int16* f, int16 status)
{
    return FetchFieldData(kHttpSourceKind, c, r, utf8, b, l, f, status);
}

// Ends a connection without running its epilogue, so a caller that wants it must call
// RunStatementOnce first. Module failures are ignored: the database slot is cleared whatever the
// module answers.
void CloseSourceConnection(const dataSourceKind& kind, ptrPoolPage** pool, databaseRec* database)
{
    if (!database)
        return;
    dataSourceConnectionRec* connection = ConnectionOf(kind, database);
    if (!connection)
        return;
    int16 moduleStatus = -1;
    if (connection->connected)
        Disconnect(kind, connection->handle1, connection->handle2, &moduleStatus);
    Close(kind, &connection->handle1, &connection->handle2, &moduleStatus);
    // The slot is cleared before the record is disposed of, so the database does not point to
    // released memory. Without a pool the record is not disposed of here.
    SetConnection(kind, database, nullptr);
    if (pool)
        PtrPoolDispose(Ptr(connection), pool);
}

// Runs the connection's row count statement and reads the result as a number. A missing or
// disabled statement, or an empty result, leaves the count at 0, which callers cannot tell from a
// real count of zero.
int16 GetSqlRowCount(sqlConnectionRec* connection, int32* count, int16 status)
{
    if (status != 0)
        return status;
    if (!count)
        return status;
    *count = 0;
    if (!connection || !connection->rowCountEnabled || connection->rowCount[0] == 0)
        return status;
    Ptr result = nullptr;
    int32 resultLength = 0;
    int16 moduleStatus = -1;
    const bool taken = Execute(kSqlSourceKind, connection->handle1, connection->handle2, SourceOf(connection).name,
                               connection->rowCount, nullptr, nullptr, 0, &result, &resultLength, &moduleStatus);
    if (taken && result && resultLength > 0) {
        Str255 text = {0};
        // The result is plain bytes with a separate length, so it is made into a Pascal string
        // first. The three bytes "120" become 3, '1', '2', '0' and give 120; anything past 255
        // bytes is cut off.
        text[0] = uint8(std::min<int32>(resultLength, 255));
        std::memcpy(text + 1, result, text[0]);
        PStrToNum(text, count);
    }
    FreeResult(&result);
    return status;
}

// Missing arguments return status 0 without opening anything. A failed prologue does not show in
// the returned status either, but in outcome, which is written on that failure alone; the caller
// must set it to a non-negative value beforehand.
int16 OpenSourceConnection(const dataSourceKind& kind, ptrPoolPage** pool, databaseRec* database, ddfRec* definition,
                           bool force, int16* outcome, StringPtr message, int16 status)
{
    if (status != 0)
        return status;
    if (!pool || !database || !definition || !outcome)
        return status;
    // This has to be read before OpenConnection, which fills the slot and would make every
    // connection look old.
    const bool fresh = ConnectionOf(kind, database) == nullptr;
    dataSourceConnectionRec* connection = nullptr;
    status = OpenConnection(kind, pool, database, definition, &connection, status);
    if (status != 0)
        return status;
    // A fresh connection can pass this test too, if the definition has no enabled prologue and its
    // login matches the database's. With an enabled prologue it cannot, as the prologue has not
    // run yet.
    if (!force) {
        bool current = false;
        status = IsCurrent(kind, connection, definition, &current, status);
        if (status != 0 || current)
            return status;
    }
    // A connection made just now has done no work for its epilogue to end.
    if (!fresh) {
        // The epilogue's outcome stays in this local, so a failed epilogue does not keep the
        // connection from being replaced.
        int16 epilogueOutcome = 0;
        status = RunStatementOnce(kind, connection, false, &epilogueOutcome, nullptr, status);
    }
    // The local connection pointer is stale after this call until OpenConnection sets it again.
    // The slot is empty now, so that call makes a new record with the definition's present texts.
    CloseSourceConnection(kind, pool, database);
    status = OpenConnection(kind, pool, database, definition, &connection, status);
    // If reopening failed, the nonzero status makes this call return at once without touching the
    // null connection.
    status = RunStatementOnce(kind, connection, true, outcome, message, status);
    if (status == 0 && *outcome >= 0) {
        bool current = false;
        IsCurrent(kind, connection, definition, &current, status);
    }
    return status;
}
