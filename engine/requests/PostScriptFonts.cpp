// PostScript font extraction (see PostScriptFonts.h). The PostScript file is
// searched and copied through one large work buffer, sized from the engine's
// memory figure, so even files of many megabytes take a few reads.
#include "engine/requests/PostScriptFonts.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <string>

#include "common/FileLayer.h"
#include "common/StringHelpers.h"
#include "engine/datasources/Progress.h"
#include "engine/shell/Alerts.h"
#include "engine/shell/HeapPaths.h"
#include "engine/shell/MessageKeys.h"
#include "platform/mac/MacMemory.h"

namespace {

constexpr uint8 kBeginFont[] = "\x16%%BeginResource: font ";
constexpr uint8 kEndResource[] = "\x0D%%EndResource";
constexpr int32 kNameReadLength = 255;
constexpr int32 kExtractingFontMessage = 218;
constexpr const char kFontFileExtension[] = ".pfa";

constexpr int32 kMinimumAvailable = 400000;
constexpr int32 kMinimumBuffer = 100000;
constexpr int32 kSmallestRetry = 199999;

// The work buffer: the memory figure less a quarter, halved while it cannot
// be had and stays above kSmallestRetry.
uint8* NewWorkBuffer(int32* size)
{
    const int32 available = GetAvailableMemory();
    int32 wanted = available - available / 4;
    if (available < kMinimumAvailable || wanted < kMinimumBuffer)
        return nullptr;
    for (;;) {
        Ptr block = NewPtr(wanted);
        if (block != nullptr) {
            *size = wanted;
            return reinterpret_cast<uint8*>(block);
        }
        wanted /= 2;
        if (wanted <= kSmallestRetry)
            return nullptr;
    }
}

int32 Percent(int32 offset, int32 length)
{
    if (length <= 0)
        return 100;
    return int32(int64_t(offset) * 100 / length);
}

// The caller's title, then message 218 naming the font (none for the last
// report).
void ReportFontProgress(ConstStr255Param title, const char* fontName, int32 percent)
{
    Str255 text;
    text[0] = 0;
    if (title != nullptr)
        PStrCopy(text, title);
    if (fontName != nullptr) {
        Str255 message;
        Str255 name;
        GetMsgStr(message, kExtractingFontMessage);
        CStrToPStr(name, fontName);
        PStrReplaceParams(message, name, nullptr, nullptr);
        if (text[0] > 0)
            PStrAppendCStr(text, " ");
        PStrAppend(text, message);
    }
    UpdateProgress(text, percent, true, 0, 0, 0);
}

// The file name a font is written under, from its name as the entry holds
// it (at most 63 bytes; the name ended at the first control byte, NUL
// included): path separators and a leading "." become "_", so the name
// stays one plain, visible file in the output folder. False for the empty
// name and for "..", which are not written at all.
bool MakeFontFileName(const char* name, char (&fileName)[sizeof(psFontRec::fileName)])
{
    const size_t length = std::strlen(name);
    fileName[0] = 0;
    if (length == 0 || std::strcmp(name, "..") == 0)
        return false;
    const char separator = GetDirSeparator();
    for (size_t i = 0; i < length; ++i) {
        const char c = name[i];
        fileName[i] = c == '/' || c == separator || (i == 0 && c == '.') ? '_' : c;
    }
    std::memcpy(fileName + length, kFontFileExtension, sizeof kFontFileExtension);
    return true;
}

// Creates the font file afresh. Whatever stands under that name is removed
// first and the new file is made exclusively, so a link placed there is
// never followed and the bytes land in the output folder only.
int16 CreateFontFile(const char* path, int* descriptor)
{
    char posix[kPathBufferSize];
    if (MakePosixPath(posix, path, false) != 0)
        return kFileCreateErr;
    if (unlink(posix) != 0 && errno != ENOENT)
        return kFileCreateErr;
    const int fd = open(posix, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
        return kFileCreateErr;
    if (fd > INT16_MAX) {
        // Would not survive the file layer's int16 descriptor.
        close(fd);
        unlink(posix);
        return kFileCreateErr;
    }
    *descriptor = fd;
    return 0;
}

// Copies the bytes [from, to) of the source into a new file at path. A file
// that cannot be finished is removed again.
int16 WriteFontFile(int16 source, int32 from, int32 to, const char* path, uint8* buffer, int32 bufferSize)
{
    int16 err = 0;
    int output = -1;
    int16 status = CreateFontFile(path, &output);
    if (status != 0)
        return status;
    for (int32 at = from; status == 0 && at < to;) {
        int32 count = to - at < bufferSize ? to - at : bufferSize;
        const int32 wanted = count;
        status = FileSetPos(source, 0, at, &err, status);
        status = FileRead(source, buffer, &count, &err, status);
        if (status == 0 && count != wanted)
            status = kFileReadErr;   // the file ended early
        status = FileWrite(int16(output), buffer, &count, &err, status);
        at += count;
    }
    close(output);
    if (status != 0)
        FileDelete(path, &err, 0);
    return status;
}

psFontRec* AppendEntry(psFontRec** listHead, const char* name)
{
    auto* entry = reinterpret_cast<psFontRec*>(NewPtrClear(sizeof(psFontRec)));
    if (entry == nullptr)
        return nullptr;
    entry->status = kPSFontWritten;
    const size_t length = std::min(std::strlen(name), sizeof entry->fontName - 1);
    std::memcpy(entry->fontName, name, length);
    if (!MakeFontFileName(entry->fontName, entry->fileName))
        entry->status = kPSFontFailed;
    psFontRec** tail = listHead;
    while (*tail != nullptr)
        tail = &(*tail)->next;
    *tail = entry;
    return entry;
}

}   // namespace

int32 FindPStrInFile(int16 descriptor, ConstStr255Param pattern, uint8* buffer, int32 bufferSize)
{
    if (pattern == nullptr || buffer == nullptr)
        return -1;
    const int32 length = pattern[0];
    // Each read must get past the overlap it keeps.
    if (length == 0 || bufferSize <= length)
        return -1;
    int32 position = 0;
    if (FileGetPos(descriptor, &position, nullptr, 0) != 0)
        return -1;
    for (;;) {
        int32 count = bufferSize;
        if (FileRead(descriptor, buffer, &count, nullptr, 0) != 0)
            return -1;
        const void* found = memmem(buffer, size_t(count), pattern + 1, size_t(length));
        if (found != nullptr)
            return position + int32(static_cast<const uint8*>(found) - buffer);
        if (count < bufferSize)
            return -1;
        position += count - length;
        if (FileSetPos(descriptor, 0, position, nullptr, 0) != 0)
            return -1;
    }
}

int16 ExtractPostScriptFonts(const char* psPath, const char* outputFolder, ConstStr255Param progressTitle,
                             psFontRec** listHead, bool deleteSource, int32* counter)
{
    if (psPath == nullptr || !FileExists(psPath))
        return 0;
    if (listHead == nullptr)
        return -1;

    Ptr folder = nullptr;
    const int16 folderResult =
        outputFolder != nullptr ? CStrPtrAssign(&folder, outputFolder) : CStrPtrSetParentPath(&folder, psPath);
    if (folderResult != 0)
        return -1;
    int32 bufferSize = 0;
    uint8* buffer = NewWorkBuffer(&bufferSize);
    if (buffer == nullptr) {
        DisposePtrAndClear(&folder);
        return -1;
    }

    int16 err = 0;
    int16 source = -1;
    int32 length = 0;
    int16 result = FileOpen(psPath, 1, &source, &err, 0);
    result = FileGetEOF(source, &length, &err, result);

    int32 found = 0;
    int32 searchFrom = 0;
    Ptr fontPath = nullptr;
    std::map<std::string, std::string> writtenNames;   // file name -> whole font name
    while (result == 0) {
        result = FileSetPos(source, 0, searchFrom, &err, result);
        const int32 begin = result == 0 ? FindPStrInFile(source, kBeginFont, buffer, bufferSize) : -1;
        if (begin < 0)
            break;

        // The name: the text after the comment up to the first control byte.
        char name[kNameReadLength + 1];
        int32 count = kNameReadLength;
        result = FileSetPos(source, 0, begin + kBeginFont[0], &err, result);
        result = FileRead(source, name, &count, &err, result);
        if (result != 0)
            break;
        int32 nameLength = 0;
        while (nameLength < count && uint8(name[nameLength]) >= 32)
            ++nameLength;
        name[nameLength] = 0;

        ReportFontProgress(progressTitle, name, Percent(begin, length));
        psFontRec* entry = AppendEntry(listHead, name);
        if (entry == nullptr) {
            result = -1;
            break;
        }
        ++found;

        result = FileSetPos(source, 0, begin, &err, result);
        const int32 end = result == 0 ? FindPStrInFile(source, kEndResource, buffer, bufferSize) : -1;
        if (end < 0) {
            entry->status = kPSFontFailed;
            if (result == 0)
                result = kFileEOFReached;
            break;
        }

        // Two different names that come to one file name (cut, or with
        // characters replaced) must not overwrite each other's font.
        const auto written = writtenNames.find(entry->fileName);
        if (written != writtenNames.end() && written->second != name)
            entry->status = kPSFontFailed;
        if (entry->status == kPSFontFailed) {
            // Not written: the search goes on.
        } else if (CStrPtrAssign(&fontPath, folder) != 0 || CStrPtrAppendPath(&fontPath, entry->fileName) != 0) {
            entry->status = kPSFontFailed;
            result = -1;
        } else {
            result = WriteFontFile(source, begin, end, fontPath, buffer, bufferSize);
            if (result != 0)
                entry->status = kPSFontFailed;
            else
                writtenNames[entry->fileName] = name;
        }
        searchFrom = end + kEndResource[0];
        ReportFontProgress(progressTitle, name, Percent(searchFrom, length));
    }

    ReportFontProgress(progressTitle, nullptr, 100);
    if (counter != nullptr)
        *counter += found;
    FileClose(source);
    DisposePtr(reinterpret_cast<Ptr>(buffer));
    DisposePtrAndClear(&fontPath);
    DisposePtrAndClear(&folder);
    if (deleteSource && result == 0)
        result = FileDelete(psPath, &err, 0);
    return result;
}

void DisposePostScriptFontList(psFontRec** listHead)
{
    if (listHead == nullptr)
        return;
    psFontRec* entry = *listHead;
    while (entry != nullptr) {
        psFontRec* next = entry->next;
        DisposePtr(reinterpret_cast<Ptr>(entry));
        entry = next;
    }
    *listHead = nullptr;
}
