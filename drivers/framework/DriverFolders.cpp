// The driver's folders (see DriverFolders.h).
#include "drivers/framework/DriverFolders.h"

#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "common/BaseFolder.h"
#include "common/FileLayer.h"
#include "drivers/framework/DriverRequests.h"
#include "platform/mac/MacMemory.h"
#include "platform/sdk/FileUtils.h"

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
