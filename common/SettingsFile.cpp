// The settings-file reading every plug-in shares, and the copies kept of
// files that could not be used (see SettingsFile.h). POSIX calls where the
// file layer offers no exclusive creation or copy.
#include "common/SettingsFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <new>

#include "common/FileLayer.h"
#include "platform/sdk/CAlert.h"
#include "platform/sdk/HostClock.h"
#include "platform/sdk/PMString.h"

namespace {

constexpr mode_t kOwnerOnly = S_IRUSR | S_IWUSR;
// Kept copies of one second are numbered up to this; more is no longer a
// damaged file but a loop.
constexpr int kMostCopiesPerName = 999;
constexpr int32 kVersionOffset = 32;
constexpr int32 kResetVersion = -1;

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

bool CopyAll(int from, int to)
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

// "<path>.unreadable-YYYYMMDD-HHMMSS", then "-<n>" for n > 1. The host's
// wall clock, which tests can set.
std::string KeptName(const char* path, int n)
{
    const std::time_t now = std::time_t(HostClock::WallSeconds());
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[40];
    std::snprintf(stamp, sizeof stamp, "%04d%02d%02d-%02d%02d%02d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    std::string name = std::string(path) + kKeptCopyInfix + stamp;
    if (n > 1)
        name += "-" + std::to_string(n);
    return name;
}

void Say(SettingsNoteSink sink, const std::string& line)
{
    PMString text(line.c_str());
    text.SetTranslatable(false);
    if (sink)
        sink(text);
    else
        CAlert::WarningAlert(text);
}

}   // namespace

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
    const mode_t mode = original.st_mode & kOwnerOnly;

    std::string name;
    int to = -1;
    for (int n = 1; n <= kMostCopiesPerName && to < 0; ++n) {
        name = KeptName(posix, n);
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
    const bool copied = CopyAll(from, to) && fsync(to) == 0;
    close(from);
    if (close(to) != 0 || !copied) {
        unlink(name.c_str());
        return -1;
    }
    std::memcpy(keptPath, name.c_str(), name.size() + 1);
    return 0;
}

std::string KeepReplacedSettingsFile(const char* path, SettingsNoteSink sink)
{
    char kept[kPathBufferSize];
    const bool copied = KeepCopyBeside(path, kept) == 0;
    std::string line = "The settings file \"";
    line += path ? path : "";
    line += "\" could not be used and is replaced by the defaults; ";
    line += copied ? "it is kept as \"" + std::string(kept) + "\"." : "no copy of it could be kept.";
    Say(sink, line);
    return copied ? std::string(kept) : std::string();
}

SettingsFileRead ReadSettingsFile(const char* path, void* record, int32 size, bool (*isOwn)(const uint8* bytes),
                                  SettingsNoteSink sink)
{
    char posix[kPathBufferSize];
    struct stat entry;
    if (path == nullptr || path[0] == 0 || MakePosixPath(posix, path, false) != 0)
        return {SettingsFileState::Absent, false};
    if (stat(posix, &entry) != 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return {SettingsFileState::Absent, false};
        // Something may be there that cannot be looked at: say so rather
        // than take it for a first start.
        Say(sink, "The settings file \"" + std::string(path) + "\" cannot be read (" + std::strerror(errno) +
                      "); the defaults are used and it is left as it is.");
        return {SettingsFileState::Damaged, false};
    }
    // Never opened: a FIFO would wait for a writer, a folder reads nothing.
    if (!S_ISREG(entry.st_mode)) {
        Say(sink, "The settings file \"" + std::string(path) +
                      "\" is not a file and cannot be used; the defaults are used and it is left as it is.");
        return {SettingsFileState::Damaged, false};
    }
    int16 fd = -1;
    if (FileOpen(path, 1, &fd, nullptr, 0) != 0) {
        KeepReplacedSettingsFile(path, sink);
        return {SettingsFileState::Damaged, false};
    }
    // One byte more than the record, so that a longer file is seen as such.
    std::unique_ptr<uint8[]> buffer(new (std::nothrow) uint8[size_t(size) + 1]);
    int32 count = size + 1;
    const bool read = buffer && FileRead(fd, buffer.get(), &count, nullptr, 0) == 0 && count >= 0;
    FileClose(fd);
    const bool whole = read && count == size;
    if (whole && isOwn(buffer.get())) {
        std::memcpy(record, buffer.get(), size_t(size));
        return {SettingsFileState::Taken, true};
    }
    if (whole && size >= kVersionOffset + 4) {
        int32 version = 0;
        std::memcpy(&version, buffer.get() + kVersionOffset, sizeof version);
        if (version == kResetVersion)
            return {SettingsFileState::MarkedForReset, true};
    }
    KeepReplacedSettingsFile(path, sink);
    return {SettingsFileState::Damaged, whole};
}
