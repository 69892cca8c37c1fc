// The engine's record-definitions file on disk (see RecordDefinitionsFile.h):
// its path and owner-only creation. POSIX calls, as the file layer makes
// them, where the layer offers no creation mode.
#include "engine/datasources/RecordDefinitionsFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "common/BaseFolder.h"
#include "common/FileLayer.h"
#include "engine/datasources/RecordDefinitionsFormat.h"
#include "platform/sdk/FileUtils.h"
#include "platform/sdk/IDFile.h"

namespace {

constexpr mode_t kOwnerOnly = S_IRUSR | S_IWUSR;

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

bool IsReadOnlyFile(const char* path)
{
    char posix[kPathBufferSize];
    struct stat s;
    if (path == nullptr || MakePosixPath(posix, path, false) != 0 || stat(posix, &s) != 0 || !S_ISREG(s.st_mode))
        return false;
    return (s.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || access(posix, W_OK) != 0;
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
