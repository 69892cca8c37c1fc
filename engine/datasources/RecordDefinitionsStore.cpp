// The record-definitions store (see RecordDefinitionsStore.h): the loaded
// set, the choice of the current definition when it loads, its save through
// "rds.tmp", the look-ups the engine makes on it, the import that replaces
// it, and the definition texts that documents carry. Reading and writing the
// text are the reader's and the writer's.
#include "engine/datasources/RecordDefinitionsStore.h"

#include <cstddef>
#include <cstring>
#include <memory>
#include <string>

#include "common/FileLayer.h"
#include "common/SettingsFile.h"
#include "common/StringHelpers.h"
#include "engine/datasources/RecordDefinitionsFile.h"
#include "engine/datasources/RecordDefinitionsFormat.h"
#include "engine/datasources/RecordDefinitionsReader.h"
#include "engine/datasources/RecordDefinitionsWriter.h"
#include "engine/shell/Alerts.h"
#include "engine/shell/AppPrefs.h"
#include "engine/shell/EngineGlobals.h"
#include "engine/shell/MessageKeys.h"
#include "platform/mac/MacMemory.h"
#include "platform/sdk/CAlert.h"
#include "platform/sdk/IDFile.h"

namespace {

// The head of the list of sets; the head is the loaded set.
rdsRec* gLoadedDefinitions = nullptr;
// A refused save of a read-only file was said; said again once a save
// succeeds and the file is made read-only anew.
bool gReadOnlySaid = false;

bool IsEmptyName(ConstStringPtr name) { return name == nullptr || name[0] == 0; }

void DefaultDefinitionName(StringPtr name) { GetMsgStr(name, kDefaultDefinitionNameMsg); }

// The temporary file of a save: "rds.tmp" beside the file it replaces.
std::string SaveFilePath(const char* path)
{
    char folder[kPathBufferSize];
    folder[0] = 0;
    GetParentFolderPath(path, folder, sizeof folder);
    return std::string(folder) + kDefinitionsSaveFileName;
}

void CopyPath(char* destination, const char* source)
{
    const size_t n = strnlen(source, kDefinitionPathSize - 1);
    std::memmove(destination, source, n);
    destination[n] = 0;
}

// ---- Write order ------------------------------------------------------------------

bool IsSigned(const ddfNode* node) { return !IsEmptyName(node->definition->signature); }

// True when a definition of the very same name comes before node: moving node
// ahead of it would change which of the two a look-up finds after reading.
bool HasEarlierTwin(const ddfNode* head, const ddfNode* node)
{
    for (const ddfNode* n = head; n != node; n = n->next) {
        if (PStrCompare(n->definition->name, node->definition->name) == 0)
            return true;
    }
    return false;
}

// The definition to write first so that the text is signed within the bytes
// the reader looks at: the first when it is signed, else the first signed one
// that can go ahead. When none can, the first is signed with the default
// signature, so that memory and file stay alike; the set is then dirty.
int16 ChooseFirstWritten(rdsRec* set, const ddfNode** first, int16 status)
{
    const ddfNode* head = set->definitions;
    *first = head;
    if (IsSigned(head))
        return status;
    for (const ddfNode* n = head->next; n != head; n = n->next) {
        if (IsSigned(n) && !HasEarlierTwin(head, n)) {
            *first = n;
            return status;
        }
    }
    Str255 signature;
    CStrToPStr(signature, kDefaultDefinitionSignature);
    status = SetPooledPString(set, &head->definition->signature, signature, status);
    if (status == 0)
        set->dirty = 1;
    return status;
}

int16 WriteDefinitions(rdsRec* set, const char* path, int16 credentials, int16 status)
{
    if (status != 0 || !set->definitions)
        return status;
    const ddfNode* first = nullptr;
    status = ChooseFirstWritten(set, &first, status);
    if (status != 0)
        return status;
    int16 fd = -1;
    if (FileOpen(path, 0, &fd, nullptr, 0) != 0)
        return kRdsCannotOpenFile;
    status = WriteRecordDefinition(first->definition, fd, nullptr, credentials, status);
    const ddfNode* node = set->definitions;
    do {
        if (node != first)
            status = WriteRecordDefinition(node->definition, fd, nullptr, credentials, status);
        node = node->next;
    } while (status == 0 && node != set->definitions);
    FileClose(fd);
    return status;
}

// Writes the set's text beside path and then puts it in path's place. The
// file at path is never written in place: it changes only by the exchange.
int16 WriteThroughTemporary(rdsRec* set, const char* path, int16 credentials, int16 status)
{
    if (status != 0)
        return status;
    const std::string temporary = SaveFilePath(path);
    FileDelete(temporary.c_str(), nullptr, 0);
    // A text with user names and passwords is readable by its owner alone
    // from its first byte on; it becomes the file by the exchange.
    const int16 created =
        credentials == kWriteCredentials
            ? CreateOwnerOnlyFile(temporary.c_str())
            : FileCreate(temporary.c_str(), kRecordDefinitionsCreator, kRecordDefinitionsFileType, nullptr, 0);
    if (created != 0)
        return kRdsCannotCreateSaveFile;

    status = WriteDefinitions(set, temporary.c_str(), credentials, status);
    if (status == 0) {
        // With no file to exchange with (deleted behind the engine's back, or
        // an export to a new file) the text simply takes the name.
        const int16 moved = FileExists(path) ? FileSwap(temporary.c_str(), path, 0)
                                             : FileRename(temporary.c_str(), path, nullptr, 0);
        if (moved != 0)
            status = kRdsCannotExchangeSaveFile;
    }
    // After an exchange the temporary name holds the previous text.
    FileDelete(temporary.c_str(), nullptr, 0);
    return status;
}

// ---- A file that did not read cleanly -------------------------------------------------

PMString ErrorText(int32 number, const PMString* a0 = nullptr, const PMString* a1 = nullptr)
{
    PMString text(GetErrKey(number));
    text.Translate();
    ReplaceParams(text, a0, a1);
    text.SetTranslatable(false);
    return text;
}

// The message that says why: the first kind of damage met, in flag order;
// a cut name has a text of its own.
static_assert(kRdsDamageCutDefinition == 0x10 && kFirstDamageMsg + 4 <= kMessageKeyCount,
              "one message text per damage flag");
int32 DamageMessage(uint16 damage)
{
    if ((damage & (kRdsDamageCutName - 1)) == 0 && (damage & kRdsDamageCutName) != 0)
        return kCutNameDamageMsg;
    int32 message = kFirstDamageMsg;
    for (uint16 flag = 1; flag != 0 && (damage & flag) == 0; flag = uint16(flag << 1))
        ++message;
    return message;
}

bool LacksDefaultParts(const rdsRec* set)
{
    ddfRec* first = nullptr;
    GetDefinitionInList(set->definitions, 0, &first, 0);
    return first && (CountExtractionRecords(first) == 0 || CountSearchCriteria(first) == 0 ||
                     CountStyleRecords(first) == 0);
}

// True when the set's file may be replaced: it read cleanly, or a copy of it
// as it was is now kept beside it (which is said, once). False while no copy
// could be made.
bool KeepDamagedFile(rdsRec* set)
{
    if (!set->damage)
        return true;
    char kept[kPathBufferSize];
    if (KeepCopyBeside(set->path, kept) != 0)
        return false;
    Str255 why;
    GetMsgStr(why, DamageMessage(set->damage));
    PMString reason;
    PMStringFromPStr(reason, why, false);
    const PMString keptPath = PMString::FromUTF8(kept);
    TellOperator(ErrorText(kKeptDamagedFileErr, &reason, &keptPath));
    set->damage = 0;
    return true;
}

// ---- Current definition ------------------------------------------------------------

// After definitions were freed: the current definition is looked up again by
// the current name, so that it never points into a freed block.
void RefreshCurrentDefinition()
{
    ddfRec* current = nullptr;
    if (gLoadedDefinitions)
        FindDefinitionInList(gLoadedDefinitions->definitions, GetCurrentDefinitionName(), &current, 0);
    SetCurrentDefinition(current);
}

// The current definition as a load or import chooses it: the default one with
// use-document-definition, else the first; its name into outName.
void ChooseCurrentDefinition(rdsRec* set, StringPtr outName)
{
    ddfRec* current = nullptr;
    if (GetAppPrefs().GetByte(kPrefsModeFlagA)) {
        Str255 name;
        DefaultDefinitionName(name);
        FindDefinitionInList(set->definitions, name, &current, 0);
    } else {
        GetDefinitionInList(set->definitions, 0, &current, 0);
    }
    SetCurrentDefinition(current);
    if (current && outName)
        PStrCopy(outName, current->name);
}

// Frees every set of the list but keep, which becomes the head.
void KeepOnlySet(rdsRec* keep)
{
    while (gLoadedDefinitions && (gLoadedDefinitions != keep || gLoadedDefinitions->next != gLoadedDefinitions)) {
        rdsRec* other = gLoadedDefinitions != keep ? gLoadedDefinitions : gLoadedDefinitions->next;
        DisposeDefinitionSet(other, &gLoadedDefinitions);
    }
}

// ---- Credentials and data-source settings ------------------------------------------

struct credentialBlock {
    size_t name;
    size_t userId;
    size_t password;
};
constexpr credentialBlock kCredentialBlocks[] = {
    {offsetof(ddfFlatRec, odbcDataSourceName), offsetof(ddfFlatRec, odbcUserId), offsetof(ddfFlatRec, odbcPassword)},
    {offsetof(ddfFlatRec, httpDataSourceName), offsetof(ddfFlatRec, httpUserId), offsetof(ddfFlatRec, httpPassword)},
};

StringPtr FieldAt(ddfFlatRec* d, size_t offset) { return reinterpret_cast<StringPtr>(d) + offset; }
ConstStringPtr FieldAt(const ddfFlatRec* d, size_t offset) { return reinterpret_cast<ConstStringPtr>(d) + offset; }

// A text that carries no user name and password for a source (as no export
// does) gets those of the local definition, as long as both name the same
// data source: credentials never follow a definition to another source.
void KeepLocalCredentials(ddfFlatRec* d, const ddfFlatRec* local)
{
    if (local == nullptr)
        return;
    for (const credentialBlock& b : kCredentialBlocks) {
        if (!IsEmptyName(FieldAt(d, b.userId)) || !IsEmptyName(FieldAt(d, b.password)))
            continue;
        if (PStrCompare(FieldAt(d, b.name), FieldAt(local, b.name)) != 0)
            continue;
        PStrCopy(FieldAt(d, b.userId), FieldAt(local, b.userId));
        PStrCopy(FieldAt(d, b.password), FieldAt(local, b.password));
    }
}

// The fields that decide which source a definition reads and what is sent to
// it before, after and besides its queries.
enum class FieldKind { Int16, Flag, Text };
struct sourceField {
    RdsKeyword keyword;
    size_t offset;
    FieldKind kind;
};
constexpr sourceField kSourceFields[] = {
    {RdsKeyword::DataAccessMode, offsetof(ddfFlatRec, dataAccessMode), FieldKind::Int16},
    {RdsKeyword::OdbcDataSourceName, offsetof(ddfFlatRec, odbcDataSourceName), FieldKind::Text},
    {RdsKeyword::HttpDataSourceName, offsetof(ddfFlatRec, httpDataSourceName), FieldKind::Text},
    {RdsKeyword::SqlPrologue, offsetof(ddfFlatRec, useSqlPrologue), FieldKind::Flag},
    {RdsKeyword::SqlPrologue, offsetof(ddfFlatRec, sqlPrologue), FieldKind::Text},
    {RdsKeyword::SqlEpilogue, offsetof(ddfFlatRec, useSqlEpilogue), FieldKind::Flag},
    {RdsKeyword::SqlEpilogue, offsetof(ddfFlatRec, sqlEpilogue), FieldKind::Text},
    {RdsKeyword::SqlRowCount, offsetof(ddfFlatRec, useSqlRowCount), FieldKind::Flag},
    {RdsKeyword::SqlRowCount, offsetof(ddfFlatRec, sqlRowCount), FieldKind::Text},
    {RdsKeyword::ReqPrologue, offsetof(ddfFlatRec, useReqPrologue), FieldKind::Flag},
    {RdsKeyword::ReqPrologue, offsetof(ddfFlatRec, reqPrologue), FieldKind::Text},
    {RdsKeyword::ReqEpilogue, offsetof(ddfFlatRec, useReqEpilogue), FieldKind::Flag},
    {RdsKeyword::ReqEpilogue, offsetof(ddfFlatRec, reqEpilogue), FieldKind::Text},
    {RdsKeyword::ReqRowCount, offsetof(ddfFlatRec, useReqRowCount), FieldKind::Flag},
    {RdsKeyword::ReqRowCount, offsetof(ddfFlatRec, reqRowCount), FieldKind::Text},
};

bool SameField(const ddfFlatRec* a, const ddfFlatRec* b, const sourceField& f)
{
    const uint8* x = reinterpret_cast<const uint8*>(a) + f.offset;
    const uint8* y = reinterpret_cast<const uint8*>(b) + f.offset;
    switch (f.kind) {
    case FieldKind::Int16:
        return std::memcmp(x, y, sizeof(int16)) == 0;
    case FieldKind::Flag:
        return *x == *y;
    case FieldKind::Text:
        return PStrCompare(x, y) == 0;
    }
    return true;
}

void CopyField(ddfFlatRec* to, const ddfFlatRec* from, const sourceField& f)
{
    uint8* x = reinterpret_cast<uint8*>(to) + f.offset;
    const uint8* y = reinterpret_cast<const uint8*>(from) + f.offset;
    switch (f.kind) {
    case FieldKind::Int16:
        std::memcpy(x, y, sizeof(int16));
        return;
    case FieldKind::Flag:
        *x = *y;
        return;
    case FieldKind::Text:
        PStrCopy(x, y);
        return;
    }
}

void AppendKeyword(std::string& list, const char* keyword)
{
    if (list.find(keyword) != std::string::npos)
        return;
    if (!list.empty())
        list += ", ";
    list += keyword;
}

// Keeps the local definition's source settings in a definition that came
// with a document, unless the settings let documents bring their own. Answers
// the keywords of the fields in which the document's text differed (or which
// carried a user name or password), for the log; never their values.
std::string GuardSourceSettings(ddfFlatRec* d, const ddfFlatRec* local, bool takeDocuments)
{
    std::unique_ptr<ddfRec> fresh;
    const ddfFlatRec* reference = local;
    if (reference == nullptr) {
        fresh = std::make_unique<ddfRec>();
        SetDefinitionDefaults(fresh.get());
        reference = fresh.get();
    }
    std::string differing;
    for (const sourceField& f : kSourceFields) {
        if (!SameField(d, reference, f))
            AppendKeyword(differing, RdsKeywordText(f.keyword));
    }
    const RdsKeyword credentialKeywords[2][2] = {{RdsKeyword::OdbcUserId, RdsKeyword::OdbcPassword},
                                                 {RdsKeyword::HttpUserId, RdsKeyword::HttpPassword}};
    for (int i = 0; i < 2; ++i) {
        if (!IsEmptyName(FieldAt(d, kCredentialBlocks[i].userId)))
            AppendKeyword(differing, RdsKeywordText(credentialKeywords[i][0]));
        if (!IsEmptyName(FieldAt(d, kCredentialBlocks[i].password)))
            AppendKeyword(differing, RdsKeywordText(credentialKeywords[i][1]));
    }
    if (takeDocuments) {
        KeepLocalCredentials(d, local);
        return differing;
    }
    for (const sourceField& f : kSourceFields)
        CopyField(d, reference, f);
    for (const credentialBlock& b : kCredentialBlocks) {
        PStrCopy(FieldAt(d, b.userId), FieldAt(reference, b.userId));
        PStrCopy(FieldAt(d, b.password), FieldAt(reference, b.password));
    }
    return differing;
}

// One line for whoever watches the server: the engine's log file when a run
// has named one, else the host's log.
void LogInstallNote(ConstStringPtr name, const std::string& fields, bool taken)
{
    std::string line = "Installed record definition \"";
    line.append(reinterpret_cast<const char*>(name + 1), name[0]);
    line += taken ? "\" from a document with" : "\" from a document without";
    line += " its data-source settings ";
    line += fields;
    line += taken ? "." : " (this server's are kept).";
    if (GetLogFilePath()) {
        AppendToLogFile(line.data(), int32(line.size()));
        return;
    }
    PMString text(line.c_str());
    text.SetTranslatable(false);
    CAlert::InformationAlert(text);
}

// More than a plain file name: a path of some machine, which must not lead
// this server to files of its own choosing.
bool HoldsPathSeparator(const char* path)
{
    return std::strpbrk(path, "/:\\") != nullptr;
}

}  // namespace

// ---- Lifecycle ------------------------------------------------------------------------

int16 LoadRecordDefinitions(uint8 reset, StringPtr outName, int16 status)
{
    if (status != 0)
        return status;
    // The file is created empty and first written by an idle tick, so a
    // shut-down before that tick leaves it empty. An empty file holds nothing
    // to lose: it is read as a new one, not refused as unsigned.
    if (!reset) {
        char path[kPathBufferSize];
        if (GetDefinitionsFilePath(path, false) && FileExists(path) && GetFileSizeByPath(path, nullptr) == 0)
            reset = 1;
    }
    rdsRec* set = nullptr;
    status = ReadDefinitionsFile(reset, &gLoadedDefinitions, &set, status);
    if (!set)
        return status;
    // A reload replaces what was loaded before.
    KeepOnlySet(set);
    if (LacksDefaultParts(set))
        set->damage |= kRdsDamageMissingParts;
    status = EnsureDefaultDefinitionParts(set, 0, status);
    if (set->damage) {
        // The engine goes on with what was read, and writes it at the next
        // tick, but only once the file as it was is kept beside it.
        set->dirty = 1;
        if (!KeepDamagedFile(set))
            TellOperator(ErrorText(kRdsCannotKeepDamagedFile));
    }
    ChooseCurrentDefinition(set, outName);
    return status;
}

int16 SaveDefinitionSet(rdsRec* set, int16 status)
{
    if (status != 0 || !set || !set->dirty)
        return status;
    // A scratch set has no file and no folder to write beside it.
    if (set->path[0] == 0)
        return kRdsCannotCreateSaveFile;
    // Held, as was said when it was read, until a copy can be kept.
    if (!KeepDamagedFile(set))
        return status;
    // Held too while its file is read-only, and said once: every tick would
    // say it again.
    if (IsReadOnlyFile(set->path)) {
        if (!gReadOnlySaid)
            TellOperator(ErrorText(kRdsFileReadOnly));
        gReadOnlySaid = true;
        return status;
    }
    // The engine's own file is the one place user names and passwords are
    // kept; it is written readable by its owner alone.
    status = WriteThroughTemporary(set, set->path, kWriteCredentials, status);
    if (status == 0) {
        set->dirty = 0;
        gReadOnlySaid = false;
    }
    return status;
}

int16 SaveDefinitionSetAs(rdsRec* set, const char* path, int16 status)
{
    if (status != 0 || !set)
        return status;
    // Without a path there is no folder for the temporary file either.
    if (!path || !path[0])
        return kRdsCannotCreateSaveFile;
    return WriteThroughTemporary(set, path, kOmitCredentials, status);
}

int16 SaveRecordDefinitions(int16 status) { return SaveDefinitionSet(gLoadedDefinitions, status); }

int16 DisposeRecordDefinitions(int16 status)
{
    DisposeAllDefinitionSets(&gLoadedDefinitions);
    // The current definition lived in the freed set.
    SetCurrentDefinition(nullptr);
    return status;
}

int16 ResetRecordDefinitions(int16 status)
{
    if (status != 0 || !gLoadedDefinitions)
        return status;
    while (gLoadedDefinitions->definitions)
        DisposeDefinitionNode(gLoadedDefinitions, gLoadedDefinitions->definitions);
    status = EnsureDefaultDefinition(gLoadedDefinitions, status);
    status = EnsureDefaultDefinitionParts(gLoadedDefinitions, 0, status);
    RefreshCurrentDefinition();
    return status;
}

// ---- Look-ups -------------------------------------------------------------------------

int16 FindRecordDefinition(ConstStr255Param name, ddfRec** out, int16 status)
{
    if (status != 0 || !gLoadedDefinitions || !out)
        return status;
    return FindDefinitionInList(gLoadedDefinitions->definitions, name, out, status);
}

int16 GetRecordDefinition(int32 position, ddfRec** out, int16 status)
{
    if (status != 0 || !gLoadedDefinitions || !out)
        return status;
    return GetDefinitionInList(gLoadedDefinitions->definitions, position, out, status);
}

int16 GetRecordDefinitionIndex(const ddfRec* definition, int32* out, int16 status)
{
    if (status != 0 || !gLoadedDefinitions || !out)
        return status;
    return GetDefinitionIndexInList(gLoadedDefinitions->definitions, definition, out, status);
}

rdsRec* GetLoadedDefinitions() { return gLoadedDefinitions; }

// ---- Import ---------------------------------------------------------------------------

int16 ReplaceDefinitionsFromFile(rdsRec** list, rdsRec* loaded, const char* path, int16* cancelled,
                                 int16 status)
{
    if (cancelled)
        *cancelled = 0;
    if (status != 0)
        return status;
    // The engine's file could not be read: there is nothing to replace, and
    // nothing could be imported.
    if (!loaded)
        return kRdsCannotOpenFile;
    Str255 defaultName;
    DefaultDefinitionName(defaultName);
    ddfNode* oldDefault = nullptr;
    FindDefinitionNode(loaded->definitions, defaultName, &oldDefault, 0);

    rdsRec* set = nullptr;
    status = ImportDefinitionsFile(list, &set, path, cancelled, status);
    if (status != 0 || !set)
        return status;

    // The new set takes the loaded set's place: its file and its name. What
    // its reading met was of the imported file, not of that one.
    CopyPath(set->path, loaded->path);
    set->damage = 0;
    Str255 fileName;
    fileName[0] = 0;
    IDFile(std::string(loaded->path)).GetFileName().GetPString(fileName);
    status = SetPooledPString(set, &set->name, fileName, status);

    // The previous default definition comes along when the file has none. It
    // is copied whole before the file is written, so that the file holds
    // every definition at once and no credential is lost on the way. Whether
    // the copy succeeds does not change the import's status.
    ddfNode* imported = nullptr;
    FindDefinitionNode(set->definitions, defaultName, &imported, 0);
    if (status == 0 && oldDefault && !imported) {
        ddfNode* copy = nullptr;
        if (CopyDefinitionAs(set, oldDefault, oldDefault->definition->name, oldDefault->definition->signature, &copy,
                             0) != 0) {
            DisposeDefinitionNode(set, copy);
        } else {
            copy->definition->databasePath[0] = 0;
            copy->definition->databaseFullPath[0] = 0;
        }
    }

    if (status == 0 && set->definitions) {
        ddfNode* node = set->definitions;
        do {
            ddfRec* local = nullptr;
            FindDefinitionInList(loaded->definitions, node->definition->name, &local, 0);
            KeepLocalCredentials(node->definition, local);
            node = node->next;
        } while (node != set->definitions);
    }

    // A loaded file that did not read cleanly is replaced only once a copy
    // of it is kept.
    if (status == 0 && !KeepDamagedFile(loaded))
        status = kRdsCannotKeepDamagedFile;
    if (status == 0 && IsReadOnlyFile(set->path))
        status = kRdsFileReadOnly;
    status = WriteThroughTemporary(set, set->path, kWriteCredentials, status);
    if (status != 0) {
        DisposeDefinitionSet(set, list);
        return status;
    }
    DisposeDefinitionSet(loaded, list);
    if (list == &gLoadedDefinitions)
        KeepOnlySet(set);
    RefreshCurrentDefinition();
    return 0;
}

int16 ImportRecordDefinitions(int16* cancelled, StringPtr outName, const char* path, int16 status)
{
    int16 wasCancelled = 0;
    if (cancelled)
        *cancelled = 0;
    if (status != 0)
        return status;
    status = ReplaceDefinitionsFromFile(&gLoadedDefinitions, gLoadedDefinitions, path, &wasCancelled, status);
    if (cancelled)
        *cancelled = wasCancelled;
    // A cancelled or failed import leaves everything as it was, the current
    // definition included.
    if (status != 0 || wasCancelled || !gLoadedDefinitions)
        return status;
    status = EnsureDefaultDefinition(gLoadedDefinitions, status);
    status = EnsureDefaultDefinitionParts(gLoadedDefinitions, 0, status);
    ChooseCurrentDefinition(gLoadedDefinitions, outName);
    return status;
}

// ---- Documents ------------------------------------------------------------------------

int16 ExportDefinitionToHandle(ConstStr255Param name, Handle* out, int16 status)
{
    if (out)
        *out = nullptr;
    if (status != 0)
        return status;
    if (!out || !gLoadedDefinitions || !gLoadedDefinitions->definitions || IsEmptyName(name))
        return 0;
    ddfNode* node = nullptr;
    FindDefinitionNode(gLoadedDefinitions->definitions, name, &node, 0);
    if (!node)
        return 0;
    Handle text = NewHandle(0);
    if (!text)
        return kRdsNoMemoryForHandle;
    // A document travels: it carries no user name or password.
    status = WriteRecordDefinition(node->definition, 0, text, kOmitCredentials, status);
    if (status != 0) {
        // Half a definition is no text a document should carry.
        DisposeHandle(text);
        return status;
    }
    *out = text;
    return 0;
}

int16 InstallEmbeddedDefinition(ConstStr255Param nameInText, ConstStr255Param newName, Handle text,
                                int16 clearPaths, int16 status)
{
    if (status != 0)
        return status;
    if (!gLoadedDefinitions || !text || IsEmptyName(newName))
        return 0;
    // The reading consumes its handle; the caller's stays as it is.
    const Size size = *text ? GetHandleSize(text) : 0;
    Handle copy = NewHandle(size);
    if (!copy)
        return kRdsNoMemoryForHandleCopy;
    if (size > 0)
        std::memcpy(*copy, *text, size_t(size));

    rdsRec* scratchList = nullptr;
    rdsRec* scratch = nullptr;
    Str255 scratchName;
    CStrToPStr(scratchName, kTemporaryDefinitionSetName);
    status = ParseDefinitionSet(scratchName, 0, copy, &scratchList, &scratch, 0, status);

    ddfNode* node = nullptr;
    if (status == 0)
        FindDefinitionNode(scratch->definitions, nameInText, &node, 0);
    if (node) {
        ddfRec* d = node->definition;
        PStrCopyMax(d->name, newName, sizeof(Str31));
        if (clearPaths || HoldsPathSeparator(d->databasePath) || HoldsPathSeparator(d->databaseFullPath)) {
            d->databasePath[0] = 0;
            d->databaseFullPath[0] = 0;
        }
        ddfNode* local = nullptr;
        FindDefinitionNode(gLoadedDefinitions->definitions, d->name, &local, 0);
        const bool takeDocuments = GetAppPrefs().GetByte(kPrefsTakeDocumentDataSource) != 0;
        const std::string fields = GuardSourceSettings(d, local ? local->definition : nullptr, takeDocuments);

        // Copied in before anything is freed, so that a failed copy leaves
        // the local definition as it was.
        ddfNode* installed = nullptr;
        status = CopyDefinitionAs(gLoadedDefinitions, node, d->name, d->signature, &installed, status);
        if (status != 0) {
            DisposeDefinitionNode(gLoadedDefinitions, installed);
        } else {
            // Every definition a look-up of the name would find before the
            // installed one goes, so the installed one is what is found.
            const ddfRec* current = GetCurrentDefinition();
            bool currentFreed = false;
            for (;;) {
                ddfNode* older = nullptr;
                FindDefinitionNode(gLoadedDefinitions->definitions, d->name, &older, 0);
                if (!older || older == installed)
                    break;
                currentFreed = currentFreed || older->definition == current;
                DisposeDefinitionNode(gLoadedDefinitions, older);
            }
            if (currentFreed)
                SetCurrentDefinition(installed->definition);
            gLoadedDefinitions->dirty = 1;
            if (!fields.empty())
                LogInstallNote(d->name, fields, takeDocuments);
        }
    }
    DisposeAllDefinitionSets(&scratchList);
    DisposeHandle(copy);
    return status;
}
