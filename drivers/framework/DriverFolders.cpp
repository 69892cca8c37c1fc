// The driver's folders (see DriverFolders.h).
#include "drivers/framework/DriverFolders.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "common/BaseFolder.h"
#include "common/FileLayer.h"
#include "common/HostStrings.h"
#include "common/StringHelpers.h"
#include "drivers/framework/DriverJob.h"
#include "drivers/framework/DriverPaths.h"
#include "drivers/framework/DriverRequests.h"
#include "drivers/framework/DriverSettings.h"
#include "platform/mac/MacMemory.h"
#include "platform/sdk/FileUtils.h"
#include "platform/sdk/PMString.h"

namespace fs = std::filesystem;

void GetImpositionFolder(IDFile* out)
{
    if (!out)
        return;
    GetBaseFolder(out);
    FileUtils::CreateFolderIfNeeded(*out, true);
    FileUtils::AppendPath(out, PMString("Imposition"));
    FileUtils::CreateFolderIfNeeded(*out, true);
}

void CreateImpositionFolder()
{
    IDFile folder;
    GetImpositionFolder(&folder);
}

int32 EmptyFolder(const IDFile& folder, bool removeFolder, bool recurse)
{
    char posix[kPathBufferSize];
    if (MakePosixPath(posix, folder.GetPath().c_str(), false) != 0)
        return 0;
    const fs::path root(posix);
    std::error_code ec;
    std::vector<fs::path> folders, files;
    fs::directory_iterator it(root, ec);
    if (ec)
        return 0;
    for (const fs::directory_entry& entry : it) {
        std::error_code statusError;
        // A link is deleted as a link: its target is not ours.
        const fs::file_status status = entry.symlink_status(statusError);
        if (statusError || entry.path().filename().empty())
            continue;
        if (fs::is_directory(status)) {
            if (recurse)
                folders.push_back(entry.path());
        } else {
            files.push_back(entry.path());
        }
    }
    for (const fs::path& sub : folders)
        EmptyFolder(IDFile(sub.string()), true, true);
    for (const fs::path& file : files)
        FileDelete(file.c_str(), nullptr, 0);
    if (removeFolder)
        fs::remove(root, ec);
    return 0;
}

int32 EmptyTempFilesFolder()
{
    Ptr path = nullptr;
    if (RequestTempFilesPath(&path) != 0 || !path)
        return -1;
    // The block is the main plug-in's answer: its text ends at the block's end
    // at the latest.
    const Size size = GetPtrSize(path);
    const size_t length = strnlen(path, size_t(size));
    int32 result = -1;
    if (length > 0 && length < size_t(size)) {
        EmptyFolder(IDFile(std::string(path, length)), false, true);
        result = 0;
    }
    DisposePtr(path);
    return result;
}

int16 FindPathSeparator(const char* text, char* separator)
{
    if (!text)
        return 0;
    char found = 0;
    if (std::strchr(text, '/'))
        found = '/';
    else if (std::strchr(text, ':'))
        found = ':';
    if (found && separator)
        *separator = found;
    return found ? 1 : 0;
}

// ---- Output file names and copies -------------------------------------------------------

namespace {

int32 gFileCounter = 1;
constexpr int32 kNameRoom = 29;
constexpr size_t kCopyBufferSize = 256 * 1024;

}  // namespace

int32 GetOutputFileCounter() { return gFileCounter; }
void SetOutputFileCounter(int32 counter) { gFileCounter = counter; }

int16 MakeOutputFileName(Ptr* path, int32 kind, const char* extension)
{
    if (!path)
        return -1;
    OutputJobState& job = GetOutputJob();
    std::string folder;
    if (job.useTempFolder) {
        Ptr temp = nullptr;
        if (RequestTempFilesPath(&temp) == 0 && temp)
            folder.assign(temp, strnlen(temp, size_t(GetPtrSize(temp))));
        if (temp)
            DisposePtr(temp);
    } else if (job.outputFolder) {
        folder = job.outputFolder;
    }
    if (folder.empty())
        return -1;

    char time[16];
    std::snprintf(time, sizeof time, "%x", unsigned(job.jobStartTime));
    const std::string counter = std::to_string(gFileCounter);
    const int32 e = extension ? int32(std::strlen(extension)) + 1 : 4;
    int32 room = kNameRoom - e - int32(counter.size());
    if (kind != 1 && kind != 2)
        room += 2;
    PMString base;
    UTF8PStringToPMString(base, job.jobName);
    if (base.CharCount() > room)
        base = base.Substring(0, std::max(room, 0));
    PMString name(base);
    name.Append(time);
    if (kind == 1)
        name.Append("_O");
    else if (kind == 2)
        name.Append("_P");
    name.Append(counter.c_str());
    ++gFileCounter;
    name.Append(".");
    name.Append(extension ? extension : job.defaultExtensionPdf ? "pdf" : "eps");
    if (GetDriverSettings().Byte(kFamilyC.current + kPDFZip))
        ReplaceNonASCII(name);

    if (folder.back() != GetDirSeparator())
        folder += GetDirSeparator();
    folder += name.GetUTF8String();
    if (SetHeapPath(path, folder.c_str()) != 0)
        return -1;
    DeleteFileAtHeapPath(path);
    return 0;
}

int16 CopyFile(const char* source, const char* destination, uint8* same, void* buffer, int32 bufferSize)
{
    if (same)
        *same = 0;
    if (!source || !destination)
        return -1;
    char from[kPathBufferSize], to[kPathBufferSize];
    if (MakePosixPath(from, source, false) != 0 || MakePosixPath(to, destination, false) != 0)
        return -1;
    struct stat sourceStat{}, destinationStat{};
    if (stat(from, &sourceStat) != 0)
        return kFileOpenErr;
    if (stat(to, &destinationStat) == 0 && destinationStat.st_dev == sourceStat.st_dev &&
        destinationStat.st_ino == sourceStat.st_ino) {
        if (same)
            *same = 1;
        return -1;
    }
    const int in = open(from, O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return kFileOpenErr;
    std::string temporary = std::string(to) + ".copy-XXXXXX";
    const int out = mkostemp(temporary.data(), O_CLOEXEC);
    if (out < 0) {
        close(in);
        return kFileCreateErr;
    }
    std::vector<char> own;
    char* bytes = static_cast<char*>(buffer);
    size_t size = size_t(bufferSize);
    if (!bytes || bufferSize <= 0) {
        own.resize(kCopyBufferSize);
        bytes = own.data();
        size = own.size();
    }
    int16 result = 0;
    for (;;) {
        const ssize_t got = read(in, bytes, size);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            result = kFileReadErr;
            break;
        }
        if (got == 0)
            break;
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = write(out, bytes + done, size_t(got - done));
            if (put < 0 && errno == EINTR)
                continue;
            if (put <= 0) {
                result = kFileWriteErr;
                break;
            }
            done += put;
        }
        if (result != 0)
            break;
    }
    close(in);
    // The new file gets the mode a created file gets, not mkostemp's 0600.
    const mode_t mask = umask(0);
    umask(mask);
    if (result == 0 && fchmod(out, 0644 & ~mask) != 0)
        result = kFileWriteErr;
    if (close(out) != 0 && result == 0)
        result = kFileWriteErr;
    if (result == 0 && std::rename(temporary.c_str(), to) != 0)
        result = kFileRenameErr;
    if (result != 0)
        unlink(temporary.c_str());
    return result;
}
