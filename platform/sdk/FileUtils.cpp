// The host's file utilities over std::filesystem and POSIX calls.
#include "FileUtils.h"

#include <fcntl.h>
#include <stdio.h>   // renameat2
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "HostFolders.h"

namespace fs = std::filesystem;

namespace FileUtils {

int32 GetMacPathStyle() { return kPosixPathStyle; }
textchar GetDirectorySeperator() { return u'/'; }

void GetPackageFolder(IDFile* out)
{
    if (out)
        out->SetPath(HostFolders::AppPackage());
}

void GetAppFolder(IDFile* out)
{
    if (out)
        out->SetPath(HostFolders::AppFolder());
}

void GetPlugInsFolder(IDFile* out)
{
    if (out)
        out->SetPath(HostFolders::PlugIns());
}

void GetAppRoamingDataFolder(IDFile* out, const PMString& subPath)
{
    if (!out)
        return;
    out->SetPath(HostFolders::Roaming());
    if (!subPath.IsEmpty())
        AppendPath(out, subPath);
}

void GetTemporaryFolder(IDFile* out)
{
    if (out)
        out->SetPath(HostFolders::Temp());
}

bool GetParentDirectory(const IDFile& file, IDFile& parent)
{
    const std::string& p = file.GetPath();
    if (p.empty() || p == "/")
        return false;
    size_t slash = p.rfind('/');
    parent.SetPath(slash == 0 ? std::string("/") : p.substr(0, slash));
    return true;
}

void AppendPath(IDFile* file, const PMString& component)
{
    if (!file || component.IsEmpty())
        return;
    std::string c = component.GetUTF8String();
    while (!c.empty() && c.front() == '/')   // a component never restarts at the root
        c.erase(0, 1);
    if (file->IsEmpty())
        file->SetPath("/" + c);
    else
        file->SetPath(file->GetPath() + "/" + c);
}

PMString GetPathOnly(const PMString& path, bool16 keepSeparator)
{
    std::string p = path.GetUTF8String();
    size_t slash = p.rfind('/');
    if (slash == std::string::npos)
        return PMString();
    return PMString::FromUTF8(p.substr(0, keepSeparator || slash == 0 ? slash + 1 : slash));
}

PMString GetFileName(const IDFile& file) { return file.GetFileName(); }

PMString GetFileName(const PMString& path)
{
    std::string p = path.GetUTF8String();
    size_t slash = p.rfind('/');
    return PMString::FromUTF8(slash == std::string::npos ? p : p.substr(slash + 1));
}

ErrorCode CreateFolderIfNeeded(const IDFile& folder, bool makeParents)
{
    if (folder.IsEmpty())
        return kFailure;
    std::error_code ec;
    const fs::path p(folder.GetPath());
    if (fs::is_directory(p, ec))
        return kSuccess;
    if (makeParents)
        fs::create_directories(p, ec);
    else
        fs::create_directory(p, ec);
    return fs::is_directory(p, ec) ? kSuccess : kFailure;
}

PMString SysFileToPMString(const IDFile& file) { return file.GetPathString(); }

IDFile PMStringToSysFile(const PMString& path)
{
    IDFile f;
    f.SetPath(path);
    return f;
}

PMString IDFileToPMString(const IDFile& file, bool16) { return SysFileToPMString(file); }
IDFile PMStringToIDFile(const PMString& path) { return PMStringToSysFile(path); }
IDFile PosixPathToSysFile(const PMString& posixPath) { return PMStringToSysFile(posixPath); }

bool DoesFileExist(const IDFile& file)
{
    struct stat st;
    return !file.IsEmpty() && ::stat(file.GetPath().c_str(), &st) == 0;
}

bool IsDirectory(const IDFile& file)
{
    struct stat st;
    return !file.IsEmpty() && ::stat(file.GetPath().c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsSameFile(const IDFile& a, const IDFile& b)
{
    if (a.IsEmpty() || b.IsEmpty())
        return a.IsEmpty() && b.IsEmpty();
    struct stat sa, sb;
    if (::stat(a.GetPath().c_str(), &sa) == 0 && ::stat(b.GetPath().c_str(), &sb) == 0)
        return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    return a == b;   // paths are normalised by IDFile
}

bool GetModificationDate(const IDFile& file, uint32* date)
{
    struct stat st;
    if (file.IsEmpty() || ::stat(file.GetPath().c_str(), &st) != 0)
        return false;
    if (date)
        *date = uint32(st.st_mtime);
    return true;
}

bool CanOpen(const IDFile& file, int32 access)
{
    // Only a regular file: opening a FIFO waits for its other end, a device
    // is no document. Never blocking, in case the entry changed since.
    struct stat st;
    if (file.IsEmpty() || ::stat(file.GetPath().c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    const int flags = access == 2 ? O_WRONLY : access == 3 ? O_RDWR : O_RDONLY;
    const int fd = ::open(file.GetPath().c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    ::close(fd);
    return regular;
}

bool CopyFile(const IDFile& source, const IDFile& destination)
{
    if (source.IsEmpty() || destination.IsEmpty() || IsSameFile(source, destination) || !DoesFileExist(source) ||
        IsDirectory(source))
        return false;
    std::error_code ec;
    const fs::path dst(destination.GetPath());
    fs::path tmp = dst;
    tmp += ".copying";
    fs::remove(tmp, ec);
    if (!fs::copy_file(source.GetPath(), tmp, fs::copy_options::overwrite_existing, ec)) {
        fs::remove(tmp, ec);
        return false;
    }
    fs::rename(tmp, dst, ec);
    if (ec) {
        fs::remove(tmp, ec);
        return false;
    }
    return true;
}

bool MoveFile(const IDFile& source, const IDFile& destination, bool replaceExisting)
{
    if (source.IsEmpty() || destination.IsEmpty() || !DoesFileExist(source))
        return false;
    if (IsSameFile(source, destination))
        return replaceExisting;
    if (!replaceExisting)
        return ::renameat2(AT_FDCWD, source.GetPath().c_str(), AT_FDCWD, destination.GetPath().c_str(),
                           RENAME_NOREPLACE) == 0;
    std::error_code ec;
    fs::rename(source.GetPath(), destination.GetPath(), ec);
    if (!ec)
        return true;
    if (ec != std::errc::cross_device_link || IsDirectory(source))
        return false;
    if (!CopyFile(source, destination))
        return false;
    fs::remove(source.GetPath(), ec);
    return !ec;
}

}  // namespace FileUtils
