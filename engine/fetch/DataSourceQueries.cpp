// Data-source and definition queries (see DataSourceQueries.h).
#include "engine/fetch/DataSourceQueries.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "common/FileLayer.h"
#include "common/ModuleBus.h"
#include "common/StringHelpers.h"
#include "engine/datasources/DataSources.h"
#include "engine/datasources/IndexFile.h"
#include "engine/datasources/RecordDefinitionModel.h"
#include "engine/datasources/RecordDefinitionsStore.h"
#include "engine/shell/Alerts.h"
#include "engine/shell/AppPrefs.h"
#include "engine/shell/EngineGlobals.h"
#include "engine/fetch/LinkDataFetch.h"
#include "engine/shell/TranslationTables.h"
#include "engine/requests/RequestWrappers.h"
#include "platform/mac/MacMemory.h"

namespace {

// Copies the text into a new block that the caller has to dispose of. The extra byte stays zero
// from NewPtrClear and ends the string, so an empty text still gives a block of one byte. On
// failure the output is left untouched.
int16 NewCString(const std::string& text, Ptr* out)
{
    Ptr block = NewPtrClear(Size(text.size() + 1));
    if (!block)
        return kNoMemoryForFormattedData;
    std::memcpy(block, text.data(), text.size());
    *out = block;
    return 0;
}

}  // namespace

// Fetches an item's pair list from the module and appends it to the handle. The module's block is
// disposed of here once its pairs have been copied. If the module gives no block, the handle stays
// as it was and the status is still 0.
int16 GetItemPairs(void* context, IDataBase* db, UID item, Handle* handle, int16 status)
{
    (void)context;
    if (status != 0)
        return status;
    Ptr block = nullptr;
    int32 size = 0;
    RequestModuleG1353(db, item, 0, &block, &size);
    if (block) {
        // The size the module gives is bounded by the block it made.
        const int32 held = int32(GetPtrSize(block));
        AppendPairsToHandle(reinterpret_cast<const uint8*>(block), size < held ? size : held, handle);
        DisposePtr(block);
    }
    return status;
}

// Each output is optional. An incoming error is passed through with nothing written; if the check
// of the source fails, only the ready flag has been set.
int16 GetDataSourceLocation(const ddfRec* definition, Ptr* path, StringPtr sqlName, StringPtr httpName,
                            uint8* ready, int16 status)
{
    if (status != 0)
        return status;
    uint8 hasSource = 0, current = 0;
    char dataFile[kPathBufferSize] = {0};
    dataSourceBlock sql{}, http{};
    status = CheckDataSource(definition, &hasSource, &current, dataFile, reinterpret_cast<uint8*>(&sql),
                             reinterpret_cast<uint8*>(&http), status);
    if (ready)
        *ready = current;
    if (status != 0)
        return status;
    // A data file that does not exist gives an empty string rather than a null pointer or an
    // error.
    if (path)
        status = NewCString(FileExists(dataFile) ? dataFile : "", path);
    if (sqlName)
        PStrCopy(sqlName, sql.name);
    if (httpName)
        PStrCopy(httpName, http.name);
    return status;
}

int16 GetPictureSearchSettings(const ddfRec* definition, Ptr* path, uint8* subFolders, uint8* enabled,
                               int16 status)
{
    if (status != 0)
        return status;
    // The outputs are cleared before the definition is looked at, so a null definition answers 0
    // with no path and both flags off.
    if (path)
        *path = nullptr;
    if (subFolders)
        *subFolders = 0;
    if (enabled)
        *enabled = 0;
    if (!definition)
        return 0;
    const pictureSearchRec& search = definition->pictureSearch;
    if (path) {
        // The length is bounded by the size of the array, so a path that fills it without a
        // terminator is not read past its end.
        const size_t n = strnlen(search.searchPath, sizeof search.searchPath);
        status = NewCString(std::string(search.searchPath, n), path);
    }
    if (subFolders)
        *subFolders = search.subDirs;
    if (enabled)
        *enabled = search.enable;
    return status;
}

int16 GetTransTablePathCopy(const char* tableName, Ptr* out, int16 status)
{
    if (status != 0 || !out)
        return status;
    char path[kPathBufferSize] = {0};
    std::string platform;
    // Without a name, or when no path is found for it, the text stays empty and the caller gets an
    // empty string instead of an error.
    if (tableName && GetTransTablePath(tableName, path, nullptr) == 0)
        platform = PMString::FromUTF8(path).GetPlatformString();
    return NewCString(platform, out);
}

// Leaves the name empty when there is no definition or its source cannot be checked. The full path
// is written only for a file source that exists; in the other cases it keeps what the caller had
// in it.
void GetDataSourceName(PMString& name, PMString* fullPath)
{
    name.Clear();
    ddfRec* definition = GetCurrentDefinition();
    if (!definition)
        return;
    uint8 hasSource = 0, current = 0;
    char dataFile[kPathBufferSize] = {0};
    if (CheckDataSource(definition, &hasSource, &current, dataFile, nullptr, nullptr, 0) != 0)
        return;
    // The effective mode decides, not the stored one, so a SQL definition without its module is
    // named after its data file.
    switch (GetDataAccessMode(definition->dataAccessMode)) {
    case kSqlAccessMode:
        PMStringFromPStr(name, definition->odbcDataSourceName, false);
        return;
    case kHttpAccessMode:
        PMStringFromPStr(name, definition->httpDataSourceName, false);
        return;
    default:
        break;
    }
    if (!hasSource || !FileExists(dataFile))
        return;
    // Keeps what follows the last slash, so "/data/people.txt" gives "people.txt". A path without
    // a slash is used whole.
    const char* slash = std::strrchr(dataFile, '/');
    name = PMString::FromUTF8(slash ? slash + 1 : dataFile);
    if (fullPath)
        *fullPath = PMString::FromUTF8(dataFile);
}

void GetDataSourceNamePStr(StringPtr name)
{
    PMString text;
    GetDataSourceName(text, nullptr);
    // The text is cut at 255 bytes, so the buffer must have room for 256 with the length byte.
    PMStringToPStr(text, name, 255);
}

void GetDataSourceBaseNamePStr(StringPtr name)
{
    PMString text;
    GetDataSourceName(text, nullptr);
    std::string bytes = text.GetPlatformString();
    // A leading dot names a hidden file, not an extension.
    const size_t dot = bytes.rfind('.');
    if (dot != std::string::npos && dot > 0)
        bytes.resize(dot);
    PMString base(bytes.c_str(), int32(bytes.size()));
    PMStringToPStr(base, name, 255);
}

// Acts only on a file definition whose index is missing while its data file is still there. In the
// other cases it answers 0 and changes nothing, so 0 does not mean that a source was opened. An
// open that fails or brings no index answers 1.
int16 ReopenDataSource(ConstStr255Param definitionName, ddfRec** definition, int16 status)
{
    if (status != 0)
        return status;
    if (!definition || !*definition || GetDataAccessMode((*definition)->dataAccessMode) != kFileAccessMode)
        return 0;
    ddfRec* d = *definition;
    if (d->databasePath[0] && FileExists(d->databasePath))
        return 0;
    if (!FileExists(d->databaseFullPath))
        return 0;
    databaseRec* database = nullptr;
    int16 outcome = 0;
    // The moved index is rebuilt from the data file the definition names.
    char dataFile[kPathBufferSize];
    std::snprintf(dataFile, sizeof dataFile, "%s", d->databaseFullPath);
    // A file source without an open index is no open source.
    if (OpenDatabase(d, false, false, false, &database, &outcome, nullptr, nullptr, 0, dataFile) != 0 || !database ||
        !database->index)
        return 1;
    // The definition is handed over by address, which lets the callee put another one in its
    // place, so d must not be used after this call.
    return UpdateDefinitionFromDataSource(definitionName, database, definition, 0);
}

void GetRecordCountText(PMString& out, bool withText)
{
    out.Clear();
    int32 count = 0;
    int16 outcome = 0, encoding = 0;
    GetCurrentRecordCount(false, &count, &outcome, &encoding);
    // Zero is tested before the header record is taken off, so no records give an empty text and
    // the count cannot drop to -1. A file with only its header record gives "0".
    if (count == 0)
        return;
    if (GetAppPrefs().GetByte(kPrefsHeaderRecord))
        --count;
    PMString number;
    FormatNumberGrouped(number, count, ',');
    if (!withText) {
        out = number;
        return;
    }
    out = PMString("0x1DB400kVXCVRecordCountDisplayStringKey");
    // The key has to be translated before the number is put in, because the lookup needs the key
    // unchanged.
    out.Translate();
    ReplaceParams(out, &number);
}

// Works in place, and only when the preference is on. "  ab " has length 5: two leading spaces go
// and leave "ab " with 3, then the last one goes and leaves 2.
void TrimDataSpaces(Ptr block, int32* length)
{
    if (!block || !length || *length <= 0 || !GetAppPrefs().GetByte(kPrefsTrimDataSpaces))
        return;
    int32 n = *length;
    int32 start = 0;
    while (start < n && block[start] == ' ')
        ++start;
    if (start > 0) {
        // Source and target overlap whenever more is kept than was cut, so the copy must cope with
        // moving bytes down within one block.
        CopyBytes(block, block + start, uint32(n - start));
        n -= start;
    }
    // For a block of spaces only, n is already 0 here. The result is then an empty text, unlike
    // TrimSpaces, which leaves such a block alone.
    while (n > 0 && block[n - 1] == ' ')
        --n;
    if (n != *length) {
        SetPtrSize(block, n);
        *length = n;
    }
}

// Turns a module's pair list into Pascal strings at the end of the handle. A null handle is
// created first, so a list without usable entries can still leave an empty handle behind. The walk
// stops at the first damaged entry and keeps the pairs before it.
void AppendPairsToHandle(const uint8* list, int32 size, Handle* handle)
{
    if (!list || !handle)
        return;
    if (!*handle)
        *handle = NewHandle(0);
    if (!*handle)
        return;
    constexpr int32 kHeader = 16;
    int32 headerValue = 0;
    if (size < kHeader)
        return;
    std::memcpy(&headerValue, list + 4, 4);
    // The list is used only if the number at offset 4 is 1 and something follows the 16 header
    // bytes.
    if (headerValue != 1 || size == kHeader)
        return;
    // The handle grows only when the whole Pascal string fits; a failed
    // growth ends the list rather than leaving a half-written entry.
    auto appendPStr = [&](const char* text, size_t n) {
        // The length byte holds at most 255, so longer strings are cut.
        const uint8 length = uint8(n > 255 ? 255 : n);
        const Size old = GetHandleSize(*handle);
        SetHandleSize(*handle, old + 1 + length);
        // SetHandleSize returns nothing, so the size is read back to see whether the block really
        // grew.
        if (GetHandleSize(*handle) != old + 1 + length) {
            SetHandleSize(*handle, old);
            return false;
        }
        // The handle is dereferenced only after the resize, because growing can move its block.
        uint8* at = reinterpret_cast<uint8*>(**handle) + old;
        at[0] = length;
        std::memcpy(at + 1, text, length);
        return true;
    };
    // The least entry: its length word and two empty strings.
    constexpr int32 kLeastEntry = 6;
    int32 offset = kHeader;
    while (offset + 4 <= size) {
        int32 entryLength = 0;
        std::memcpy(&entryLength, list + offset, 4);
        // An entry must hold its length word and both terminators and lie
        // inside the block; a damaged list must not send the walk outside it.
        if (entryLength < kLeastEntry || entryLength > size - offset)
            break;
        const char* first = reinterpret_cast<const char*>(list + offset + 4);
        // An entry of 8 bytes with "a" and "1" leaves a room of 4. The first string has length 1,
        // the second starts 2 bytes on with a room of 2, and its length is again 1.
        const size_t room = size_t(entryLength - 4);
        const size_t firstLength = strnlen(first, room);
        // A length equal to the room means that no terminator was found inside the entry.
        if (firstLength >= room)
            break;
        const char* second = first + firstLength + 1;
        const size_t secondRoom = room - firstLength - 1;
        const size_t secondLength = strnlen(second, secondRoom);
        if (secondLength >= secondRoom)
            break;
        // The second string goes in before the first, so the entry "a", "1" is appended as "1" and
        // then "a". Readers of the handle depend on this order.
        if (!appendPStr(second, secondLength) || !appendPStr(first, firstLength))
            break;
        // The step uses the stated length, which is at least 6 here, so the walk always moves
        // forward and comes to an end.
        offset += entryLength;
    }
}
