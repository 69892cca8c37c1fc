// The engine's record-definitions file on disk (see RecordDefinitionsFile.h):
// its path, owner-only creation, and the kept copies of files that did not
// read cleanly. POSIX calls, as the file layer makes them, where the layer
// offers no creation mode or exclusive creation.
#include "engine/datasources/RecordDefinitionsFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "common/BaseFolder.h"
#include "common/FileLayer.h"
#include "engine/datasources/RecordDefinitionsFormat.h"
#include "engine/shell/DateTime.h"
#include "platform/sdk/FileUtils.h"
#include "platform/sdk/IDFile.h"

namespace {

constexpr mode_t kOwnerOnly = S_IRUSR | S_IWUSR;
// Kept copies of one second are numbered up to this; more is no longer a
// damaged file but a loop.
constexpr int kMostCopiesPerName = 999;

bool WriteAll(int fd, const char* bytes, ssize_t length)
{
    while (length > 0) {
        const ssize_t n = write(fd, bytes, size_t(length));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes += n;
        length -= n;
    }
    return true;
}

// Copies everything from `from` to `to`; false on any read or write failure.
bool CopyBytes(int from, int to)
{
    char buffer[65536];
    for (;;) {
        const ssize_t n = read(from, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        if (!WriteAll(to, buffer, n))
            return false;
    }
}

// "<path>.unreadable-YYYYMMDD-HHMMSS", then "-<n>" for n > 1.
std::string KeptName(const char* path, const dateRec& now, int n)
{
    char stamp[40];
    std::snprintf(stamp, sizeof stamp, "%04d%02d%02d-%02d%02d%02d", now.year, now.month, now.day, now.hour,
                  now.minute, now.second);
    std::string name = std::string(path) + kKeptDefinitionsInfix + stamp;
    if (n > 1)
        name += "-" + std::to_string(n);
    return name;
}

}   // namespace

bool GetDefinitionsFilePath(char* path, bool makeFolders)
{
    path[0] = 0;
    IDFile file;
    GetBaseFolder(&file);
    if (makeFolders)
        FileUtils::CreateFolderIfNeeded(file, true);
    FileUtils::AppendPath(&file, PMString(kRecordDefinitionsFolderName));
    if (makeFolders)
        FileUtils::CreateFolderIfNeeded(file);
    FileUtils::AppendPath(&file, PMString(kRecordDefinitionsFileName));
    const std::string& p = file.GetPath();
    if (p.size() >= size_t(kPathBufferSize))
        return false;
    std::memcpy(path, p.c_str(), p.size() + 1);
    return true;
}

int16 CreateOwnerOnlyFile(const char* path)
{
    char posix[kPathBufferSize];
    if (path == nullptr || MakePosixPath(posix, path, false) != 0)
        return kFileCreateErr;
    const int fd = open(posix, O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, kOwnerOnly);
    if (fd < 0)
        return kFileCreateErr;
    // A file that was there keeps its mode through O_TRUNC: narrow it.
    const bool narrowed = fchmod(fd, kOwnerOnly) == 0;
    close(fd);
    return narrowed ? 0 : kFileCreateErr;
}

int16 KeepCopyBeside(const char* path, char* keptPath)
{
    keptPath[0] = 0;
    char posix[kPathBufferSize];
    if (path == nullptr || MakePosixPath(posix, path, false) != 0)
        return -1;
    const int from = open(posix, O_RDONLY | O_CLOEXEC);
    if (from < 0)
        return -1;
    struct stat original;
    if (fstat(from, &original) != 0 || !S_ISREG(original.st_mode)) {
        close(from);
        return -1;
    }
    // Never more readable than the original, and by nobody but the owner.
    const mode_t mode = original.st_mode & kOwnerOnly;

    int32 seconds = 0;
    GetCurrentSeconds(&seconds);
    dateRec now{};
    SecondsToDateRec(uint32(seconds), &now);
    std::string name;
    int to = -1;
    for (int n = 1; n <= kMostCopiesPerName && to < 0; ++n) {
        name = KeptName(posix, now, n);
        if (name.size() >= size_t(kPathBufferSize))
            break;
        to = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (to < 0 && errno != EEXIST)
            break;
    }
    if (to < 0) {
        close(from);
        return -1;
    }
    // The original may be replaced right after: the copy must be on disk.
    const bool copied = CopyBytes(from, to) && fsync(to) == 0;
    close(from);
    if (close(to) != 0 || !copied) {
        unlink(name.c_str());
        return -1;
    }
    std::memcpy(keptPath, name.c_str(), name.size() + 1);
    return 0;
}
