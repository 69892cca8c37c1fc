// The file layer over POSIX calls (see FileLayer.h). The host's file
// utilities answer the directory separator, existence, modification dates
// and folder parts; everything else is plain POSIX.
#include "common/FileLayer.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/HostStrings.h"
#include "platform/sdk/FileUtils.h"

namespace {

// Turns host-style paths into POSIX ones and runs file operations on them, reporting failures as
// small codes with errno as the detail. Operations that go to POSIX by path convert it into a
// stack buffer first, so a path that cannot be converted is refused before the disk is touched.
// FileOpen hands out the descriptor that the read, write, position and length calls use until
// FileClose. Callers can chain calls by passing each returned status to the next, so that a
// failure turns the later status-checking calls into no-ops. The existence, date and parent folder
// queries go through the host's utilities instead, with the path as the caller gave it.
inline void SetErr(int16* err, int value)
{
    if (err != nullptr)
        *err = int16(value & 0xFFFF);
}

// POSIX form of a caller's path; on failure *err receives the reason.
bool ToPosix(const char* path, char (&posix)[kPathBufferSize], int16* err)
{
    // The volume is kept, so with ':' as separator "Disk:a" becomes "/Volumes/Disk/a".
    if (MakePosixPath(posix, path, false) == 0)
        return true;
    // The conversion answers only -1, so the reason is worked out here: a null or empty path
    // counts as not found, and what remains can only be too long.
    SetErr(err, (path == nullptr || path[0] == 0) ? ENOENT : ENAMETOOLONG);
    return false;
}

int OpenFlags(int16 permission)
{
    switch (permission) {
    case 0:
    case 3:
        return O_RDWR;
    case 2:
        return O_WRONLY;
    default:
        return O_RDONLY;
    }
}

// Opens only a regular file, without waiting: a FIFO would block the open
// until its other end comes (for ever, in a hot folder or as a data file), a
// device such as /dev/zero reads without end. -1 with the reason in *err.
int OpenRegularFile(const char* posix, int flags, int16* err)
{
    struct stat info;
    // A failed stat is not reported here; the open below then fails for its own reason, such as
    // ENOENT, and that errno reaches the caller.
    if (stat(posix, &info) == 0 && !S_ISREG(info.st_mode)) {
        SetErr(err, S_ISDIR(info.st_mode) ? EISDIR : EINVAL);
        return -1;
    }
    // O_NOCTTY keeps a terminal that slips in under this name from becoming the process's
    // controlling terminal.
    const int fd = open(posix, flags | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        SetErr(err, errno);
        return -1;
    }
    // The name may have changed hands between the two looks.
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        SetErr(err, EINVAL);
        return -1;
    }
    // Non-blocking mode was wanted only for the open; it is cleared so that later reads and writes
    // wait as usual.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

// Appends text to a buffer of kPathBufferSize; false when it would not fit
// with its terminator.
bool Append(char* buffer, size_t& used, const char* text, size_t n)
{
    // The comparison keeps one byte free: used can reach 1023 of 1024. The terminator itself is
    // left to the caller, which writes it at buffer[used].
    if (used + n >= size_t(kPathBufferSize))
        return false;
    std::memcpy(buffer + used, text, n);
    used += n;
    return true;
}

}   // namespace

// ---- Paths ------------------------------------------------------------------

char GetDirSeparator()
{
    static const char separator = char(FileUtils::GetDirectorySeperator());
    return separator;
}

const char* GetDirSeparatorString()
{
    static const char text[2] = {GetDirSeparator(), 0};
    return text;
}

// A path that starts with '/' counts as POSIX already and is copied unchanged, whatever skipVolume
// says. With ':' as separator, "Disk:a/b" becomes "/Volumes/Disk/a:b", or "/a:b" when the volume
// is skipped.
int16 MakePosixPathWithSeparator(char* destination, const char* path, bool skipVolume, char separator)
{
    if (destination == nullptr || path == nullptr || path[0] == 0)
        return -1;
    size_t length = std::strlen(path);
    if (path[0] == '/') {
        if (length >= size_t(kPathBufferSize))
            return -1;
        // memmove, because the destination may be the path's own buffer.
        std::memmove(destination, path, length + 1);
        return 0;
    }

    const char* rest = path;
    if (skipVolume) {
        // Drop the volume: the first component and its separator.
        const char* s = std::strchr(path, separator);
        // Without a separator the path is only a volume name; nothing is left after it and the
        // result is "/".
        rest = s ? s + 1 : path + length;
    }

    // Build aside: the destination may be the caller's path buffer.
    char built[kPathBufferSize];
    size_t used = 0;
    const char* prefix = skipVolume ? "/" : "/Volumes/";
    if (!Append(built, used, prefix, std::strlen(prefix)))
        return -1;
    for (const char* p = rest; *p != 0; ++p) {
        // A slash inside a host name would split it into two POSIX components, so it is stored as
        // ':'.
        char c = *p == separator ? '/' : (*p == '/' ? ':' : *p);
        if (!Append(built, used, &c, 1))
            return -1;
    }
    built[used] = 0;
    std::memcpy(destination, built, used + 1);
    return 0;
}

// A path without a leading '/' counts as host form already and is copied as it is. With ':' as
// separator, "/Volumes/Disk/a" becomes "Disk:a" and "/tmp/a" becomes "tmp:a".
void PosixToHostPathWithSeparator(const char* path, char* destination, char separator)
{
    if (path == nullptr || destination == nullptr)
        return;
    size_t length = std::strlen(path);
    if (path[0] != '/') {
        if (length >= size_t(kPathBufferSize)) {
            destination[0] = 0;
            return;
        }
        if (destination != path)
            std::memmove(destination, path, length + 1);
        return;
    }
    // The nine characters of "/Volumes/" are dropped in any letter case, so that the volume name
    // comes first; otherwise just the leading slash goes.
    const char* rest = (length >= 9 && strncasecmp(path, "/Volumes/", 9) == 0) ? path + 9 : path + 1;
    size_t n = length - size_t(rest - path);
    if (n >= size_t(kPathBufferSize)) {
        destination[0] = 0;
        return;
    }
    char built[kPathBufferSize];
    for (size_t i = 0; i < n; ++i) {
        char c = rest[i];
        // Swaps the two characters in one pass; two successive replacements would merge them.
        built[i] = c == '/' ? separator : (c == separator ? '/' : c);
    }
    built[n] = 0;
    std::memcpy(destination, built, n + 1);
}

int16 MakePosixPath(char* destination, const char* path, bool skipVolume)
{
    return MakePosixPathWithSeparator(destination, path, skipVolume, GetDirSeparator());
}

void PosixToHostPath(const char* path, char* destination)
{
    PosixToHostPathWithSeparator(path, destination, GetDirSeparator());
}

void GetFileExtension(const char* path, char* buffer)
{
    if (buffer == nullptr)
        return;
    buffer[0] = 0;
    if (path == nullptr || path[0] == 0)
        return;
    // Starting at the second character leaves ".profile" without an extension. The dot belongs to
    // the result: "a.tar.gz" gives ".gz". For a one-character path the search starts on the
    // terminator and finds nothing.
    const char* dot = std::strrchr(path + 1, '.');
    if (dot == nullptr)
        return;
    size_t n = std::strlen(dot);
    if (n >= size_t(kPathBufferSize))
        n = kPathBufferSize - 1;
    std::memcpy(buffer, dot, n);
    buffer[n] = 0;
}

// ---- Files ------------------------------------------------------------------

int16 FileCreate(const char* path, OSType creator, OSType fileType, int16* err, int16 status)
{
    if (status != 0)
        return status;
    // Cleared only after the status check, so a skipped call leaves the error of the earlier
    // failure in place for the caller.
    SetErr(err, 0);
    if (path == nullptr)
        return status;
    char posix[kPathBufferSize];
    if (!ToPosix(path, posix, err))
        return kFileCreateErr;
    // Nothing the layer creates is a program.
    int fd = open(posix, O_RDWR | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) {
        SetErr(err, errno);
        return kFileCreateErr;
    }
    // Creating and opening are separate steps: the caller gets no descriptor here and calls
    // FileOpen for one.
    close(fd);
    return status;
}

int16 FileOpen(const char* path, int16 permission, int16* descriptor, int16* err, int16 status)
{
    if (status != 0)
        return status;
    SetErr(err, 0);
    if (descriptor == nullptr)
        return status;
    // Never leave the caller a stale descriptor to read or close.
    *descriptor = -1;
    if (path == nullptr)
        return status;
    char posix[kPathBufferSize];
    if (!ToPosix(path, posix, err))
        return kFileOpenErr;
    const int fd = OpenRegularFile(posix, OpenFlags(permission), err);
    if (fd < 0)
        return kFileOpenErr;
    // A descriptor of 40000 would turn into -25536 in an int16, so it is closed and reported as
    // too many open files.
    if (fd > INT16_MAX) {
        // Would not survive the int16 descriptor.
        close(fd);
        SetErr(err, EMFILE);
        return kFileOpenErr;
    }
    *descriptor = int16(fd);
    return status;
}

void FileClose(int16 descriptor)
{
    // The -1 that a failed FileOpen leaves is ignored, so callers may close without checking; 0 is
    // spared too, which keeps standard input open.
    if (descriptor > 0)
        close(descriptor);
}

int16 FileRead(int16 descriptor, void* buffer, int32* count, int16* err, int16 status)
{
    if (status != 0)
        return status;
    SetErr(err, 0);
    if (count == nullptr)
        return status;
    // The request is saved before the count is cleared, so that the early return below reports 0
    // bytes.
    int32 wanted = *count;
    *count = 0;
    if (wanted <= 0)
        return status;
    char* p = static_cast<char*>(buffer);
    int32 done = 0;
    // read may deliver fewer bytes than asked without being at the end, so the loop goes on until
    // the request is met or read answers 0.
    while (done < wanted) {
        // A request for 100000 bytes goes out as 65534 and then 34466.
        int32 chunk = wanted - done > kFileChunkSize ? kFileChunkSize : wanted - done;
        ssize_t got = read(descriptor, p + done, size_t(chunk));
        if (got < 0) {
            SetErr(err, errno);
            *count = done;
            return kFileReadErr;
        }
        // Asking for 100 bytes of a 40-byte file ends here on the second pass, with a count of 40
        // and the status still 0.
        if (got == 0) {
            SetErr(err, kFileEOFReached);
            break;
        }
        done += int32(got);
    }
    *count = done;
    return status;
}

int16 FileWrite(int16 descriptor, const void* data, int32* count, int16* err, int16 status)
{
    if (status != 0)
        return status;
    SetErr(err, 0);
    if (count == nullptr)
        return status;
    int32 wanted = *count;
    *count = 0;
    if (wanted <= 0)
        return status;
    const char* p = static_cast<const char*>(data);
    int32 done = 0;
    while (done < wanted) {
        int32 chunk = wanted - done > kFileChunkSize ? kFileChunkSize : wanted - done;
        ssize_t put = write(descriptor, p + done, size_t(chunk));
        if (put < 0) {
            SetErr(err, errno);
            *count = done;
            return kFileWriteErr;
        }
        // Counted before the short-chunk test, so the caller learns how much went out even when
        // the call fails.
        done += int32(put);
        if (put < chunk) {
            *count = done;
            return kFileWriteErr;
        }
    }
    *count = done;
    return status;
}

int16 FileGetPos(int16 descriptor, int32* position, int16* err, int16 status)
{
    if (status != 0)
        return status;
    SetErr(err, 0);
    // Moving by 0 from the current position changes nothing and answers the offset.
    off_t at = lseek(descriptor, 0, SEEK_CUR);
    if (at < 0) {
        SetErr(err, errno);
        return kFileGetPosErr;
    }
    if (position != nullptr)
        *position = int32(at);
    return status;
}

// A file shorter than `size` is no failure and answers its own length. A null path passes FileOpen
// with fd still -1; a read of any bytes then fails, and the answer is 0.
int32 ReadFileStart(const char* path, void* buffer, int32 size)
{
    int16 fd = -1;
    if (FileOpen(path, 1, &fd, nullptr, 0) != 0)
        return 0;
    int32 count = size;
    // A failed read answers 0 even if some bytes already reached the buffer, so the buffer's
    // content counts only up to the returned number.
    if (FileRead(fd, buffer, &count, nullptr, 0) != 0 || count < 0)
        count = 0;
    FileClose(fd);
    return count;
}

bool WriteWholeFile(const char* path, const void* data, int32 size)
{
    int16 fd = -1;
    // FileCreate must come first because FileOpen neither creates nor empties a file; without it
    // the tail of a longer old file would remain.
    if (FileCreate(path, kAnyFileCode, kAnyFileCode, nullptr, 0) != 0 || FileOpen(path, 2, &fd, nullptr, 0) != 0)
        return false;
    int32 count = size;
    // A size of 0 leaves an empty file and succeeds; a negative size fails, because the count
    // comes back as 0.
    const bool written = FileWrite(fd, data, &count, nullptr, 0) == 0 && count == size;
    FileClose(fd);
    return written;
}

int16 FileSetPos(int16 descriptor, int16 mode, int32 offset, int16* err, int16 status)
{
    if (status != 0)
        return status;
    SetErr(err, 0);
    int whence;
    switch (mode) {
    case 0:
    case 1:
        whence = SEEK_SET;
        break;
    case 2:
        whence = SEEK_END;
        break;
    case 3:
        whence = SEEK_CUR;
        break;
    default:
        // An unknown mode fails without a system call, so *err stays 0.
        return kFileSetPosErr;
    }
    if (lseek(descriptor, offset, whence) < 0) {
        SetErr(err, errno);
        return kFileSetPosErr;
    }
    return status;
}

int16 FileGetEOF(int16 descriptor, int32* length, int16* err, int16 status)
{
    if (status != 0)
        return status;
    SetErr(err, 0);
    if (length == nullptr)
        return status;
    // The length is found by seeking to the end, so the current position is noted first and
    // restored below. If it cannot be read, as on a pipe, the second seek is skipped and errno
    // still belongs to the first.
    off_t at = lseek(descriptor, 0, SEEK_CUR);
    off_t end = at < 0 ? -1 : lseek(descriptor, 0, SEEK_END);
    if (end < 0) {
        SetErr(err, errno);
        *length = -1;
        return kFileGetEOFErr;
    }
    lseek(descriptor, at, SEEK_SET);
    *length = int32(end);
    return status;
}

int16 FileSetEOF(int16 descriptor, int32 length, int16* err, int16 status)
{
    if (status != 0)
        return status;
    SetErr(err, 0);
    // A shorter length cuts the file and a longer one extends it with zero bytes; the position
    // does not move, so it can end up beyond the new end.
    if (ftruncate(descriptor, length) != 0) {
        SetErr(err, errno);
        return kFileSetEOFErr;
    }
    return status;
}

int16 FileFlush(void* unused, int16 descriptor, int16* result, int16 status)
{
    if (status != 0)
        return status;
    int rc = fsync(descriptor);
    if (result != nullptr)
        *result = int16(rc);
    return rc == 0 ? status : kFileFlushErr;
}

// The incoming status is handed back on success, so an earlier failure survives the clean-up; a
// failed delete replaces it with kFileDeleteErr.
int16 FileDelete(const char* path, int16* err, int16 status)
{
    SetErr(err, 0);
    if (path == nullptr || path[0] == 0)
        return status;
    char posix[kPathBufferSize];
    if (!ToPosix(path, posix, err))
        return kFileDeleteErr;
    if (unlink(posix) != 0) {
        // The file being gone is what the caller wanted, so this counts as done, and *err alone
        // tells the difference.
        if (errno == ENOENT) {
            SetErr(err, kFileNotFound);
            return status;
        }
        SetErr(err, errno);
        return kFileDeleteErr;
    }
    return status;
}

int16 FileRename(const char* fromPath, const char* toPath, int16* result, int16 status)
{
    if (result != nullptr)
        *result = 0;
    if (fromPath == nullptr || toPath == nullptr)
        return status;
    char from[kPathBufferSize];
    char to[kPathBufferSize];
    if (!ToPosix(fromPath, from, nullptr) || !ToPosix(toPath, to, nullptr)) {
        if (result != nullptr)
            *result = -1;
        return kFileRenameErr;
    }
    // An existing file at the target name is replaced without warning. On success the caller's
    // status comes back, even one that was already a failure.
    int rc = rename(from, to);
    if (result != nullptr)
        *result = int16(rc);
    return rc == 0 ? status : kFileRenameErr;
}

int16 FileSwap(const char* firstPath, const char* secondPath, int16 status)
{
    if (status != 0)
        return status;
    if (firstPath == nullptr || secondPath == nullptr)
        return kFileSwapErr;
    char first[kPathBufferSize];
    char second[kPathBufferSize];
    if (!ToPosix(firstPath, first, nullptr) || !ToPosix(secondPath, second, nullptr))
        return kFileSwapErr;

    // A fresh name in the first file's folder, reserved by creating it, so
    // no other file is ever overwritten and no two swaps share a name.
    char temp[kPathBufferSize];
    // ToPosix results begin with '/', so a slash is always found. For "/a/b.txt" used becomes 3,
    // which keeps "/a/".
    const char* slash = std::strrchr(first, '/');
    size_t used = size_t(slash - first) + 1;
    static const char kTemplate[] = "NW072548-XXXXXX.tmp";
    constexpr int kSuffix = 4;   // ".tmp"
    std::memcpy(temp, first, used);
    // The size less one leaves out the literal's terminator, which is written separately below.
    if (!Append(temp, used, kTemplate, sizeof kTemplate - 1))
        return kFileSwapErr;
    temp[used] = 0;
    // Replaces the six X characters in temp with a unique combination and creates the file;
    // kSuffix tells it how many characters follow them.
    int fd = mkstemps(temp, kSuffix);
    if (fd < 0)
        return kFileSwapErr;
    close(fd);

    // first -> temp (replacing the reserved file), second -> first,
    // temp -> second; each failure undoes the renames before it.
    if (rename(first, temp) != 0) {
        unlink(temp);
        return kFileSwapErr;
    }
    if (rename(second, first) != 0) {
        rename(temp, first);
        return kFileSwapErr;
    }
    // By now the first name holds the second file and temp holds the first one. The undo must run
    // in this order: moving temp back first would overwrite the second file.
    if (rename(temp, second) != 0) {
        rename(first, second);
        rename(temp, first);
        return kFileSwapErr;
    }
    return status;
}

int32 GetFileSizeByPath(const char* path, int16* err)
{
    SetErr(err, 0);
    char posix[kPathBufferSize];
    if (!ToPosix(path, posix, err))
        return 0;
    const int fd = OpenRegularFile(posix, O_RDONLY, err);
    if (fd < 0)
        return 0;
    // The offset of the end is the size; the descriptor is private to this call, so the position
    // need not be restored.
    off_t end = lseek(fd, 0, SEEK_END);
    int32 size = int32(end);
    if (end < 0) {
        SetErr(err, errno);
        size = -1;
    }
    close(fd);
    return size;
}

// ---- Through the host's file utilities --------------------------------------

namespace {

IDFile HostFile(const char* path)
{
    PMString text;
    UTF8ToPMString(path, text);
    return FileUtils::PMStringToSysFile(text);
}

}   // namespace

bool FileExists(const char* path)
{
    if (path == nullptr || path[0] == 0)
        return false;
    IDFile file = HostFile(path);
    // The host also reports folders as existing, so they are ruled out separately.
    return FileUtils::DoesFileExist(file) && !FileUtils::IsDirectory(file);
}

int16 FileGetModDate(const char* path, uint32* date, void* unused)
{
    // This also stops null and empty paths, so HostFile below receives only a usable one; a folder
    // fails here as well.
    if (!FileExists(path))
        return -1;
    uint32 modified = 0;
    if (!FileUtils::GetModificationDate(HostFile(path), &modified))
        return -1;
    if (date != nullptr)
        *date = modified;
    return 0;
}

void GetParentFolderPath(const char* path, char* buffer, int32 bufferSize)
{
    // With a size below 1 not even a terminator would fit, so the buffer is left untouched.
    if (buffer == nullptr || bufferSize < 1)
        return;
    PMString text;
    UTF8ToPMString(path, text);
    PMStringToUTF8Buffer(FileUtils::GetPathOnly(text, 1), buffer, bufferSize);
}
