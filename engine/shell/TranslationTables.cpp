// Loading, parsing and applying the two character translation tables, and
// the template written into a new TransTable folder (see TranslationTables.h).
// The data engine loads table 1 right before it applies it to field data;
// reports and exports do the same with table 2.
#include "engine/shell/TranslationTables.h"

#include <cstring>
#include <string>

#include "common/BaseFolder.h"
#include "common/FileLayer.h"
#include "common/HostStrings.h"
#include "common/StringHelpers.h"
#include "engine/shell/Alerts.h"
#include "platform/sdk/FileUtils.h"
#include "platform/sdk/PMString.h"

namespace {

constexpr const char* kProductFolderName = "Vellanix";
constexpr const char* kInvalidEntryKey = "0x1B9E00kVXCVErrorReadingTransTable";
constexpr const char* kTemplateHeaderKey = "0x1B9E00kVXCVTransTableTemplateHeaderKey";
constexpr int32 kLineEndProbeSize = 256;
constexpr int32 kReadChunkSize = 4096;

void ResetToIdentity(transTableRec& t)
{
    for (int32 b = 0; b < 256; ++b) {
        t.map[b] = uint8(b);
        t.keep[b] = 1;
    }
}

// The state before any load: a name no file has (255 zero bytes), date -1,
// identity contents. The first load always reads.
void ForgetLoad(transTableRec& t)
{
    std::memset(t.fileName, 0, sizeof t.fileName);
    t.fileName[0] = 255;
    t.modDate = -1;
    ResetToIdentity(t);
}

transTableRec MakeUnloadedTable()
{
    transTableRec t;
    ForgetLoad(t);
    return t;
}

transTableRec gTable1 = MakeUnloadedTable();
transTableRec gTable2 = MakeUnloadedTable();

bool IsUnloaded(const transTableRec& t)
{
    if (t.fileName[0] != 255)
        return false;
    for (int32 i = 1; i <= 255; ++i) {
        if (t.fileName[i] != 0)
            return false;
    }
    return true;
}

bool SameName(ConstStr255Param a, ConstStr255Param b)
{
    return a[0] == b[0] && std::memcmp(a + 1, b + 1, a[0]) == 0;
}

bool IsHexDigit(uint8 c, int32* value)
{
    if (c >= '0' && c <= '9')
        *value = c - '0';
    else if (c >= 'A' && c <= 'F')
        *value = c - 'A' + 10;
    else if (c >= 'a' && c <= 'f')
        *value = c - 'a' + 10;
    else
        return false;
    return true;
}

// One value in one of the three forms.
bool ParseValue(const uint8* text, int32 length, uint8* out)
{
    if (length <= 0)
        return false;
    if (text[0] == '$') {
        int32 high = 0;
        int32 low = 0;
        if (length != 3 || !IsHexDigit(text[1], &high) || !IsHexDigit(text[2], &low))
            return false;
        *out = uint8(high * 16 + low);
        return true;
    }
    if (text[0] == '<') {
        if (length < 3 || text[2] != '>')
            return false;
        *out = text[1];
        return true;
    }
    if (length > 3)
        return false;
    int32 value = 0;
    for (int32 i = 0; i < length; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        value = value * 10 + (text[i] - '0');
    }
    if (value > 255)
        return false;
    *out = uint8(value);
    return true;
}

// What one line of a table file contributes.
enum class LineKind { Skip, Entry, Invalid };

LineKind TakeLine(std::string& line, transTableRec& t)
{
    if (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
        line.pop_back();
    // The LF of a CR LF pair opens the next line read at CR.
    if (!line.empty() && (line.front() == '\r' || line.front() == '\n'))
        line.erase(0, 1);
    if (line.empty() || line[0] == ';')
        return LineKind::Skip;
    if (int32(line.size()) > kTransTableMaxLine)
        return LineKind::Invalid;
    Str255 entry;
    entry[0] = uint8(line.size());
    std::memcpy(entry + 1, line.data(), line.size());
    uint8 source = 0;
    uint8 target = 0;
    uint8 keep = 0;
    if (ParseTransTableEntry(entry, &source, &target, &keep) != 0)
        return LineKind::Invalid;
    t.map[source] = target;
    t.keep[source] = keep;
    return LineKind::Entry;
}

void ReportInvalidLine(ConstStr255Param name, int32 lineNumber)
{
    PMString tableName;
    PMStringFromPStr(tableName, name, false);
    PMString number;
    number.AsNumber(lineNumber);
    ShowErrorKeyArgs(kInvalidEntryKey, &tableName, &number);
}

// Reads the open file into the table. 0 at the end of the file, 1 after an
// invalid line (already reported), -1 on a read failure.
int16 ReadTableFile(int16 fd, ConstStr255Param name, transTableRec& t)
{
    // The first CR or LF of the file decides which byte ends a line.
    uint8 probe[kLineEndProbeSize];
    int32 count = kLineEndProbeSize;
    if (FileRead(fd, probe, &count, nullptr, 0) != 0)
        return -1;
    uint8 lineEnd = '\r';
    for (int32 i = 0; i < count; ++i) {
        if (probe[i] == '\r' || probe[i] == '\n') {
            lineEnd = probe[i];
            break;
        }
    }
    if (FileSetPos(fd, 0, 0, nullptr, 0) != 0)
        return -1;

    std::string line;
    int32 lineNumber = 0;
    uint8 chunk[kReadChunkSize];
    for (;;) {
        count = kReadChunkSize;
        if (FileRead(fd, chunk, &count, nullptr, 0) != 0)
            return -1;
        if (count == 0)
            break;
        for (int32 i = 0; i < count; ++i) {
            line.push_back(char(chunk[i]));
            if (chunk[i] != lineEnd)
                continue;
            ++lineNumber;
            if (TakeLine(line, t) == LineKind::Invalid) {
                ReportInvalidLine(name, lineNumber);
                return 1;
            }
            line.clear();
        }
    }
    if (!line.empty()) {
        ++lineNumber;
        if (TakeLine(line, t) == LineKind::Invalid) {
            ReportInvalidLine(name, lineNumber);
            return 1;
        }
    }
    return 0;
}

int16 LoadTable(transTableRec& t, ConstStr255Param fileName)
{
    Str255 name;
    name[0] = 0;
    if (fileName)
        PStrCopy(name, fileName);

    int16 result = 0;
    uint32 date = 0;
    char path[kPathBufferSize];
    path[0] = 0;
    if (name[0] != 0) {
        PMString hostName;
        PMStringFromPStr(hostName, name, false);
        char utf8Name[kPathBufferSize];
        PMStringToUTF8Buffer(hostName, utf8Name, kPathBufferSize);
        if (GetTransTablePath(utf8Name, path, nullptr) != 0) {
            result = fnfErr;
        } else if (FileGetModDate(path, &date, nullptr) != 0) {
            date = 0;
        }
    }

    if (!IsUnloaded(t) && SameName(name, t.fileName) && int32(date) == t.modDate)
        return result;

    ResetToIdentity(t);
    PStrCopy(t.fileName, name);
    t.modDate = int32(date);
    if (date == 0)
        return result;

    int16 fd = -1;
    if (FileOpen(path, 1, &fd, nullptr, 0) != 0) {
        // Not cached: a table that could not be read is tried again next time.
        ForgetLoad(t);
        return -1;
    }
    const int16 read = ReadTableFile(fd, name, t);
    FileClose(fd);
    if (read < 0) {
        ForgetLoad(t);
        return -1;
    }
    if (read > 0)
        ResetToIdentity(t);   // an invalid entry disables the whole table
    return 0;
}

void ApplyTable(const transTableRec& t, void* buffer, int32* length)
{
    if (!buffer || !length || t.fileName[0] == 0 || IsUnloaded(t))
        return;
    uint8* bytes = static_cast<uint8*>(buffer);
    int32 kept = 0;
    for (int32 i = 0; i < *length; ++i) {
        const uint8 b = bytes[i];
        if (t.keep[b])
            bytes[kept++] = t.map[b];
    }
    *length = kept;
}

bool CreateFolderLevel(IDFile* folder, const char* name)
{
    FileUtils::AppendPath(folder, PMString(name));
    return FileUtils::CreateFolderIfNeeded(*folder) == kSuccess;
}

}   // namespace

int16 LoadTransTable1(ConstStr255Param fileName) { return LoadTable(gTable1, fileName); }
int16 LoadTransTable2(ConstStr255Param fileName) { return LoadTable(gTable2, fileName); }
void ApplyTransTable1(void* buffer, int32* length) { ApplyTable(gTable1, buffer, length); }
void ApplyTransTable2(void* buffer, int32* length) { ApplyTable(gTable2, buffer, length); }

int16 GetTransTablePath(const char* fileName, char* path, bool* createdFolder)
{
    if (createdFolder)
        *createdFolder = false;
    if (!path)
        return fnfErr;
    path[0] = 0;

    IDFile folder;
    GetBaseFolder(&folder);
    FileUtils::CreateFolderIfNeeded(folder, true);
    CreateFolderLevel(&folder, kProductFolderName);
    FileUtils::AppendPath(&folder, PMString(kTransTableFolderName));
    const bool existed = FileUtils::IsDirectory(folder);
    if (!existed && FileUtils::CreateFolderIfNeeded(folder) == kSuccess && createdFolder)
        *createdFolder = true;

    IDFile file = folder;
    const bool named = fileName && *fileName;
    if (named)
        FileUtils::AppendPath(&file, PMString::FromUTF8(fileName));
    const std::string& text = file.GetPath();
    if (text.size() >= size_t(kPathBufferSize))
        return fnfErr;   // a cut path would name another file
    std::memcpy(path, text.c_str(), text.size() + 1);

    if (named)
        return FileExists(path) ? 0 : fnfErr;
    return FileUtils::IsDirectory(folder) ? 0 : fnfErr;
}

int16 ParseTransTableEntry(ConstStr255Param line, uint8* source, uint8* target, uint8* keep)
{
    if (!line || !source || !target || !keep)
        return -1;
    Str255 text;
    PStrCopy(text, line);
    PStrTrimBlanks(text);
    const uint8* chars = text + 1;
    const int32 length = text[0];

    int32 tab = -1;
    for (int32 i = length - 1; i >= 0; --i) {
        if (chars[i] == '\t') {
            tab = i;
            break;
        }
    }
    if (tab < 0) {
        if (!ParseValue(chars, length, source))
            return -1;
        *target = *source;
        *keep = 0;
        return 0;
    }
    if (!ParseValue(chars, tab, source))
        return -1;
    const int32 targetLength = length - tab - 1;
    if (targetLength == 0) {
        *target = *source;
        *keep = 0;
        return 0;
    }
    if (!ParseValue(chars + tab + 1, targetLength, target))
        return -1;
    *keep = 1;
    return 0;
}

int16 CreateTransTableTemplate(int16 status)
{
    if (status != 0)
        return status;
    char path[kPathBufferSize];
    bool created = false;
    if (GetTransTablePath("", path, &created) != 0 || !created)
        return status;

    std::string file(path);
    if (file.empty() || file.back() != GetDirSeparator())
        file += GetDirSeparator();
    file += kTransTableTemplateName;

    // Every header line is a comment, whatever the translation says, so the
    // template always loads as the identity.
    PMString header(kTemplateHeaderKey);
    header.Translate();
    const std::string headerText = header.GetPlatformString();
    std::string text;
    size_t start = 0;
    while (start < headerText.size()) {
        size_t end = headerText.find('\n', start);
        if (end == std::string::npos)
            end = headerText.size();
        const std::string headerLine = headerText.substr(start, end - start);
        if (headerLine.empty() || headerLine[0] != ';')
            text += "; ";
        text += headerLine + "\n";
        start = end + 1;
    }
    for (int32 b = 0; b <= 255; ++b)
        text += std::to_string(b) + "\t" + std::to_string(b) + "\n";

    int16 result = FileCreate(file.c_str(), FourCC("    "), FourCC("TEXT"), nullptr, 0);
    if (result != 0)
        return result;
    int16 fd = -1;
    result = FileOpen(file.c_str(), 2, &fd, nullptr, 0);
    if (result != 0)
        return result;
    int32 count = int32(text.size());
    result = FileWrite(fd, text.data(), &count, nullptr, 0);
    FileClose(fd);
    return result;
}
