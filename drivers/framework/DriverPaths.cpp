// The framework's path, file and text helpers (see DriverPaths.h).
#include "drivers/framework/DriverPaths.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/FileLayer.h"
#include "common/ModuleBus.h"
#include "platform/mac/MacMemory.h"
#include "platform/sdk/PMString.h"

extern char** environ;

namespace {

constexpr char kProbeFileName[] = "ZPXTestFile.txt";

size_t LastSeparator(const char* path)
{
    const char* slash = std::strrchr(path, GetDirSeparator());
    return slash ? size_t(slash - path) + 1 : 0;
}

bool HasPath(const Ptr* path) { return path && *path; }

}  // namespace

void CStrToPStrInPlace(char* buffer)
{
    if (!buffer)
        return;
    const size_t length = strnlen(buffer, 255);
    std::memmove(buffer + 1, buffer, length);
    buffer[0] = char(uint8(length));
}

void ReplaceNonASCII(PMString& text)
{
    std::u16string units = text.GetUTF16();
    std::u16string out;
    for (size_t i = 0; i < units.size(); ++i) {
        const char16_t c = units[i];
        // A surrogate pair is one character: one underscore.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units.size())
            ++i;
        out.push_back(c > 127 ? u'_' : c);
    }
    text.SetFromUTF16(out);
}

int16 SetHeapPath(Ptr* path, const char* text)
{
    if (!path)
        return -1;
    if (*path)
        DisposePtr(*path);
    const size_t length = text ? std::strlen(text) : 0;
    *path = NewPtrClear(Size(length + 1));
    if (!*path)
        return -1;
    if (length)
        std::memcpy(*path, text, length);
    return 0;
}

int16 PMStringToHeapCStr(Ptr* path, const PMString& text)
{
    return SetHeapPath(path, text.GetUTF8String().c_str());
}

void FreeHeapPath(Ptr* path)
{
    if (path && *path) {
        DisposePtr(*path);
        *path = nullptr;
    }
}

int16 MakeHeapPathPosix(Ptr* path)
{
    if (!HasPath(path))
        return -1;
    const size_t size = std::strlen(*path) + 10;
    Ptr posix = NewPtrClear(Size(size));
    if (!posix)
        return -1;
    char buffer[kPathBufferSize];
    if (MakePosixPath(buffer, *path, false) != 0 || std::strlen(buffer) >= size) {
        DisposePtr(posix);
        return -1;
    }
    std::strcpy(posix, buffer);
    DisposePtr(*path);
    *path = posix;
    return 0;
}

int16 AppendPStrToHeapPath(Ptr* path, ConstStringPtr name)
{
    if (!HasPath(path))
        return -1;
    std::string joined(*path);
    if (joined.empty() || joined.back() != GetDirSeparator())
        joined += GetDirSeparator();
    if (name)
        joined.append(reinterpret_cast<const char*>(name + 1), name[0]);
    return SetHeapPath(path, joined.c_str());
}

int16 GetFileNameCStr(char* buffer, const char* path)
{
    if (buffer)
        buffer[0] = 0;
    if (!buffer || !path)
        return -1;
    std::strcpy(buffer, path + LastSeparator(path));
    return 0;
}

int16 GetFileNamePStr(StringPtr buffer, const char* path)
{
    if (buffer)
        buffer[0] = 0;
    if (!buffer || !path)
        return -1;
    const char* name = path + LastSeparator(path);
    const size_t length = std::min<size_t>(std::strlen(name), 255);
    buffer[0] = uint8(length);
    std::memcpy(buffer + 1, name, length);
    return 0;
}

int16 HeapPathPosix(char* buffer, const char* path, bool skipVolume)
{
    if (!buffer || !path)
        return -1;
    return MakePosixPath(buffer, path, skipVolume);
}

int16 CreateFileAtHeapPath(Ptr* path, OSType creator, OSType type)
{
    if (!HasPath(path))
        return -1;
    int16 err = 0;
    const int16 result = FileCreate(*path, creator, type, &err, 0);
    return result != 0 ? result : err;
}

int16 DeleteFileAtHeapPath(Ptr* path)
{
    if (!HasPath(path))
        return -1;
    int16 err = 0;
    const int16 result = FileDelete(*path, &err, 0);
    return result != 0 ? result : err;
}

int16 OpenFileAtHeapPath(Ptr* path, int16 permission, int16* descriptor)
{
    if (!HasPath(path))
        return -1;
    int16 err = 0;
    const int16 result = FileOpen(*path, permission, descriptor, &err, 0);
    return result != 0 ? result : err;
}

int16 GetFileInfoAtHeapPath(Ptr*, void*) { return 0; }
int16 SetFileInfoAtHeapPath(Ptr* path, const void*) { return path ? 0 : -1; }
int16 OpenResourceForkAtHeapPath(Ptr* path, int16, int16*) { return path ? 0 : -1; }

int16 RenameFileInFolder(const char* path, ConstStringPtr newName)
{
    if (!path || !newName)
        return -1;
    std::string target(path, LastSeparator(path));
    target.append(reinterpret_cast<const char*>(newName + 1), newName[0]);
    char from[kPathBufferSize], to[kPathBufferSize];
    if (MakePosixPath(from, path, false) != 0 || MakePosixPath(to, target.c_str(), false) != 0)
        return -1;
    return std::rename(from, to) == 0 ? 0 : -1;
}

int16 RenameFileAtHeapPath(Ptr* path, ConstStringPtr newName)
{
    if (!HasPath(path))
        return -1;
    return RenameFileInFolder(*path, newName);
}

int16 ProbeFolderWritable(const char* folder, int16* code)
{
    auto answer = [&](int16 result, int16 last) {
        if (code)
            *code = last;
        return result;
    };
    Ptr path = nullptr;
    if (!folder || SetHeapPath(&path, folder) != 0)
        return answer(0, -1);
    const uchar name[] = "\x0FZPXTestFile.txt";
    static_assert(sizeof kProbeFileName == 16);
    if (AppendPStrToHeapPath(&path, name) != 0) {
        FreeHeapPath(&path);
        return answer(0, -1);
    }
    const int16 deleted = DeleteFileAtHeapPath(&path);
    if (deleted != 0 && deleted != kFileNotFound) {
        FreeHeapPath(&path);
        return answer(0, deleted);
    }
    const int16 created = CreateFileAtHeapPath(&path, ModuleCode("ttxt"), ModuleCode("TEXT"));
    DeleteFileAtHeapPath(&path);
    FreeHeapPath(&path);
    return answer(created == 0 ? 1 : 0, created);
}

bool IsSameFolderPath(const char* a, const char* b)
{
    if (!a || !b)
        return false;
    auto trimmed = [](const char* p) {
        size_t n = std::strlen(p);
        if (n > 0 && p[n - 1] == GetDirSeparator())
            --n;
        return n;
    };
    const size_t na = trimmed(a), nb = trimmed(b);
    return na == nb && std::memcmp(a, b, na) == 0;
}

void ReplaceCaretParams(ConstStringPtr source, StringPtr out, ConstStringPtr p0, ConstStringPtr p1,
                        ConstStringPtr p2, ConstStringPtr p3, ConstStringPtr p4, ConstStringPtr p5,
                        ConstStringPtr p6, ConstStringPtr p7, ConstStringPtr p8, ConstStringPtr p9)
{
    if (!out)
        return;
    out[0] = 0;
    if (!source)
        return;
    const ConstStringPtr params[10] = {p0, p1, p2, p3, p4, p5, p6, p7, p8, p9};
    uint8 buffer[256];
    int32 n = 0;
    const int32 length = source[0];
    for (int32 i = 1; i <= length; ++i) {
        const uint8 c = source[i];
        if (c == '^' && i < length) {
            const uint8 next = source[i + 1];
            if (next >= '0' && next <= '9') {
                ConstStringPtr p = params[next - '0'];
                ++i;
                if (!p)
                    continue;
                if (n + p[0] > 254)
                    break;
                std::memcpy(buffer + 1 + n, p + 1, p[0]);
                n += p[0];
                continue;
            }
            if (n + 2 > 252)
                break;
            buffer[1 + n++] = c;
            buffer[1 + n++] = next;
            ++i;
            continue;
        }
        if (n >= 255)
            break;
        buffer[1 + n++] = c;
    }
    buffer[0] = uint8(n);
    std::memcpy(out, buffer, size_t(n) + 1);
}

// ---- Child processes ------------------------------------------------------------------

int16 RunShellCommand(const std::vector<std::string>& command, Ptr* output)
{
    if (command.empty())
        return 1;
    int pipeEnds[2];
    if (pipe2(pipeEnds, O_CLOEXEC) != 0)
        return 1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    std::vector<char*> argv;
    for (const std::string& a : command)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeEnds[1]);
    if (spawned != 0) {
        close(pipeEnds[0]);
        return 1;
    }
    // Read to the end even past the limit: a child blocked on a full pipe
    // would never end.
    std::string text;
    char chunk[4096];
    for (;;) {
        const ssize_t got = read(pipeEnds[0], chunk, sizeof chunk);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        if (text.size() < kShellOutputLimit)
            text.append(chunk, std::min(size_t(got), kShellOutputLimit - text.size()));
    }
    close(pipeEnds[0]);
    int status = 0;
    pid_t waited;
    do {
        waited = waitpid(child, &status, 0);
    } while (waited < 0 && errno == EINTR);
    if (waited != child)
        return 1;

    std::string joined;
    for (const std::string& a : command)
        joined += (joined.empty() ? "" : " ") + a;
    std::printf("\"%s\" output: \n%s\n", joined.c_str(), text.c_str());
    if (output) {
        *output = NewPtrClear(Size(text.size() + 1));
        if (*output)
            std::memcpy(*output, text.data(), text.size());
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1;
}
