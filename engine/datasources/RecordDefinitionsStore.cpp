// The record-definitions store (see RecordDefinitionsStore.h): the loaded
// set, the choice of the current definition when it loads, its save through
// "rds.tmp", and the look-ups the engine makes on it. Reading and writing the
// text are the reader's and the writer's.
#include "engine/datasources/RecordDefinitionsStore.h"

#include <cstring>
#include <string>

#include "common/BaseFolder.h"
#include "common/FileLayer.h"
#include "common/StringHelpers.h"
#include "engine/datasources/RecordDefinitionsFormat.h"
#include "engine/datasources/RecordDefinitionsReader.h"
#include "engine/datasources/RecordDefinitionsWriter.h"
#include "engine/foundation/AppPrefs.h"
#include "engine/foundation/EngineGlobals.h"
#include "engine/foundation/MessageKeys.h"
#include "platform/sdk/FileUtils.h"

namespace {

constexpr int16 kCannotOpenSaveFile = 45;
constexpr int16 kCannotCreateSaveFile = 46;
constexpr int16 kCannotExchangeSaveFile = 106;

// The head of the list of sets; the head is the loaded set.
rdsRec* gLoadedDefinitions = nullptr;

// The temporary file of a save: "rds.tmp" beside the set's file.
std::string SaveFilePath(const char* setPath)
{
    char folder[kPathBufferSize];
    folder[0] = 0;
    GetParentFolderPath(setPath, folder, sizeof folder);
    return std::string(folder) + kDefinitionsSaveFileName;
}

// (base folder)/Vellanix/Record Definitions, as the reader names it.
bool GetDefinitionsFilePath(char* path)
{
    IDFile file;
    GetBaseFolder(&file);
    FileUtils::AppendPath(&file, PMString(kRecordDefinitionsFolderName));
    FileUtils::AppendPath(&file, PMString(kRecordDefinitionsFileName));
    const std::string& p = file.GetPath();
    if (p.size() >= size_t(kPathBufferSize))
        return false;
    std::memcpy(path, p.c_str(), p.size() + 1);
    return true;
}

int16 WriteDefinitions(const rdsRec* set, const char* path, int16 status)
{
    if (status != 0 || !set->definitions)
        return status;
    int16 fd = -1;
    if (FileOpen(path, 0, &fd, nullptr, 0) != 0)
        return kCannotOpenSaveFile;
    const ddfNode* node = set->definitions;
    do {
        // The engine's own file keeps the sources' user names and passwords:
        // it is the only place they are kept, and the file layer creates it
        // readable by its owner alone.
        status = WriteRecordDefinition(node->definition, fd, nullptr, kWriteCredentials, status);
        node = node->next;
    } while (status == 0 && node != set->definitions);
    FileClose(fd);
    return status;
}

}  // namespace

int16 LoadRecordDefinitions(uint8 reset, StringPtr outName, int16 status)
{
    if (status != 0)
        return status;
    // The file is created empty and first written by an idle tick, so a
    // shut-down before that tick leaves it empty. An empty file holds nothing
    // to lose: it is read as a new one, not refused as unsigned.
    if (!reset) {
        char path[kPathBufferSize];
        if (GetDefinitionsFilePath(path) && FileExists(path) && GetFileSizeByPath(path, nullptr) == 0)
            reset = 1;
    }
    rdsRec* set = nullptr;
    status = ReadDefinitionsFile(reset, &gLoadedDefinitions, &set, status);
    if (!set)
        return status;
    status = EnsureDefaultDefinitionParts(set, 0, status);

    ddfRec* current = nullptr;
    if (GetAppPrefs().GetByte(kPrefsModeFlagA)) {
        Str255 name;
        GetMsgStr(name, kDefaultDefinitionNameMsg);
        FindDefinitionInList(set->definitions, name, &current, 0);
    } else {
        GetDefinitionInList(set->definitions, 0, &current, 0);
    }
    SetCurrentDefinition(current);
    if (current && outName)
        PStrCopy(outName, current->name);
    return status;
}

int16 SaveDefinitionSet(rdsRec* set, int16 status)
{
    if (status != 0 || !set || !set->dirty)
        return status;
    // A scratch set has no file and no folder to write beside it.
    if (set->path[0] == 0)
        return kCannotCreateSaveFile;
    const std::string temporary = SaveFilePath(set->path);
    FileDelete(temporary.c_str(), nullptr, 0);
    if (FileCreate(temporary.c_str(), kRecordDefinitionsCreator, kRecordDefinitionsFileType, nullptr, 0) != 0)
        return kCannotCreateSaveFile;

    status = WriteDefinitions(set, temporary.c_str(), status);
    if (status == 0 && FileSwap(temporary.c_str(), set->path, 0) != 0)
        status = kCannotExchangeSaveFile;
    // After the exchange the temporary name holds the previous text.
    FileDelete(temporary.c_str(), nullptr, 0);
    if (status == 0)
        set->dirty = 0;
    return status;
}

int16 SaveRecordDefinitions(int16 status) { return SaveDefinitionSet(gLoadedDefinitions, status); }

int16 DisposeRecordDefinitions(int16 status)
{
    DisposeAllDefinitionSets(&gLoadedDefinitions);
    // The current definition lived in the freed set.
    SetCurrentDefinition(nullptr);
    return status;
}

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

rdsRec* GetLoadedDefinitions() { return gLoadedDefinitions; }
