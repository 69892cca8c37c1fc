// The engine's folder tree, its start-up write test, folder copies and small
// path tests (see Folders.h). The write test reports through the host's
// alerts directly, not through the show-or-log rule: it runs at start-up,
// before any module-driven run exists.
#include "engine/shell/Folders.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <set>
#include <strings.h>
#include <string>
#include <system_error>
#include <vector>

#include <boost/filesystem.hpp>

#include "common/BaseFolder.h"
#include "common/FileLayer.h"
#include "engine/shell/Alerts.h"
#include "platform/mac/MacMemory.h"
#include "platform/sdk/CAlert.h"
#include "platform/sdk/FileUtils.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kProductFolderName = "Vellanix";
constexpr const char* kOptionsFolderName = "Options";
constexpr const char* kCommonFolderName = "Common";
constexpr const char* kWriteTestText =
    "This is a test file, used to verify create and write capability for this folder.";
constexpr const char* kUnableToWriteKey = "0x1DB400kVXCVUnableToWriteTestFileToFolderKey";
constexpr const char* kSupportContactKey = "0x1DB400kZPXSupportContactMessageKey";
constexpr const char* kUnableToDeleteFolderKey = "0x1B9D00kVXCVUnableToDeleteFolderError";

// The system error number of a failed file-layer step, or the layer's own
// code when the call failed without one (a refused path, a short write), so
// that a failure is never read as success.
int16 FailureNumber(int16 result, int16 err)
{
    return err != 0 ? err : result;
}

void ShowWriteTestError(const char* what, const std::string& path)
{
    PMString text(what);
    text.SetTranslatable(false);
    if (!path.empty()) {
        text.Append(" \"");
        text.Append(PMString::FromUTF8(path));
        text.Append("\"");
    }
    CAlert::ErrorAlert(text);
}

PMString Translated(const char* key)
{
    PMString s(key);
    s.Translate();
    return s;
}

void WarnFolderNotWritable(const IDFile& folder, int16 error)
{
    PMString text = Translated(kUnableToWriteKey);
    text.Append(FileUtils::SysFileToPMString(folder));
    text.Append("\"");
    const char* systemText = error > 0 ? std::strerror(error) : nullptr;
    if (systemText && *systemText) {
        text.Append(" [");
        text.Append(PMString::FromUTF8(systemText));
        text.Append("]");
    }
    text.Append(". ");
    text.Append(Translated(kSupportContactKey));
    text.Append("[");
    text.AppendNumber(error);
    text.Append("]");
    CAlert::WarningAlert(text);
}

// The canonical form of a folder, used to visit each folder once even when
// links lead back into the tree.
std::string CanonicalKey(const fs::path& p)
{
    std::error_code ec;
    const fs::path c = fs::canonical(p, ec);
    return ec ? p.lexically_normal().string() : c.string();
}

int16 CheckTree(const IDFile& folder, bool recurse, std::set<std::string>& visited)
{
    if (!FileUtils::IsDirectory(folder))
        return 0;
    if (!visited.insert(CanonicalKey(fs::path(folder.GetPath()))).second)
        return 1;   // already tested on this walk
    const int16 error = TestFolderWritable(folder, false);
    if (error != 0) {
        WarnFolderNotWritable(folder, error);
        return 0;
    }
    if (!recurse)
        return 1;

    std::vector<fs::path> subFolders;
    std::error_code ec;
    for (fs::directory_iterator it(folder.GetPath(), ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code statusError;
        if (it->is_directory(statusError))
            subFolders.push_back(it->path());
    }
    std::sort(subFolders.begin(), subFolders.end());

    int16 result = 1;
    for (const fs::path& sub : subFolders)
        result = CheckTree(IDFile(sub.string()), recurse, visited);
    return result;
}

int16 CopyTree(const fs::path& source, const fs::path& destination, bool recurse, PMString& errorText,
               PMString* failedName, std::set<std::string>& visited)
{
    std::error_code ec;
    if (!fs::exists(source, ec))
        return 1;
    if (!visited.insert(CanonicalKey(source)).second)
        return 0;   // a link back into the tree: its files are copied once
    if (!fs::is_directory(destination, ec))
        fs::create_directories(destination, ec);

    fs::directory_iterator it(source, ec);
    if (ec) {
        errorText = PMString::FromUTF8(ec.message());
        return 1;
    }
    for (fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) {
            errorText = PMString::FromUTF8(ec.message());
            return 1;
        }
        std::error_code statusError;
        const fs::file_status status = it->status(statusError);
        if (statusError)
            continue;
        const std::string name = it->path().filename().string();
        if (fs::is_directory(status)) {
            if (recurse &&
                CopyTree(it->path(), destination / name, recurse, errorText, failedName, visited) != 0)
                return 1;
            continue;
        }
        if (!name.empty() && name[0] == '.')
            continue;
        // Data, permissions and modification date.
        std::error_code copyError;
        const fs::path target = destination / name;
        fs::copy_file(it->path(), target, fs::copy_options::overwrite_existing, copyError);
        if (!copyError) {
            const auto when = fs::last_write_time(it->path(), copyError);
            if (!copyError)
                fs::last_write_time(target, when, copyError);
        }
        if (copyError) {
            if (copyError.value() != 0)
                errorText = PMString::FromUTF8(copyError.message());
            if (failedName)
                *failedName = PMString::FromUTF8(name);
            return 1;
        }
    }
    return 0;
}

}   // namespace

// ---- Path style ---------------------------------------------------------------

bool IsPosixPathStyle()
{
    static const bool posix = FileUtils::GetMacPathStyle() == FileUtils::kPosixPathStyle;
    return posix;
}

char GetPathSeparatorChar()
{
    return IsPosixPathStyle() ? '/' : ':';
}

const char* GetParentFolderToken()
{
    return IsPosixPathStyle() ? ".." : kDoubleColonText;
}

// ---- Folders --------------------------------------------------------------------

void GetCommonOptionsFolder(IDFile* out)
{
    if (!out)
        return;
    GetPlugInsMakerFolder(out);
    FileUtils::AppendPath(out, PMString(kOptionsFolderName));
    FileUtils::AppendPath(out, PMString(kCommonFolderName));
}

void GetIndexFilesFolder(IDFile* out) { GetPluginSubfolder(out, kIndexFilesFolderName); }

int16 GetPluginSubfolder(IDFile* out, const char* name)
{
    if (!out)
        return 0;
    GetBaseFolder(out);
    // The roaming folder itself may not exist yet on a first start.
    FileUtils::CreateFolderIfNeeded(*out, true);
    FileUtils::AppendPath(out, PMString(kProductFolderName));
    FileUtils::CreateFolderIfNeeded(*out);
    if (name && *name) {
        FileUtils::AppendPath(out, PMString(name));
        FileUtils::CreateFolderIfNeeded(*out);
    }
    return 0;
}

int16 GetTempFilesFolderPath(const char* name, char** out)
{
    if (!out)
        return -1;
    *out = nullptr;
    IDFile folder;
    GetPluginSubfolder(&folder, name);
    const std::string text = FileUtils::SysFileToPMString(folder).GetPlatformString();
    char* block = NewPtrClear(Size(text.size() + 1));
    if (!block)
        return -1;
    std::memcpy(block, text.data(), text.size());
    *out = block;
    return 0;
}

int32 DeletePluginSubfolder(const char* name)
{
    char* text = nullptr;
    if (GetTempFilesFolderPath(name, &text) != 0)
        return -1;
    PMString path;
    path.SetPlatformString(text, int32(std::strlen(text)));
    DisposePtr(text);
    return DeleteFolderTree(FileUtils::PMStringToSysFile(path), true, true);
}

// ---- Write test -----------------------------------------------------------------

int16 CheckBaseFolderWritable()
{
    IDFile base;
    GetBaseFolder(&base);
    return CheckFolderTreeWritable(base, true);
}

int16 CheckFolderTreeWritable(const IDFile& folder, bool recurse)
{
    std::set<std::string> visited;
    return CheckTree(folder, recurse, visited);
}

int16 TestFolderWritable(const IDFile& folder, bool showErrors)
{
    if (!FileUtils::IsDirectory(folder))
        return -1;
    std::string path = folder.GetPath();
    if (path.empty() || path.back() != '/')
        path += '/';
    path += kWriteTestFileName;
    const char* cpath = path.c_str();

    int16 error = 0;
    FileDelete(cpath, &error, 0);

    int16 status = 0;
    int16 result = FileCreate(cpath, FourCC("ttxt"), FourCC("TEXT"), &error, 0);
    if (result != 0) {
        status = FailureNumber(result, error);
        if (showErrors)
            ShowWriteTestError("Error creating file", path);
        return status;
    }

    int16 fd = -1;
    result = FileOpen(cpath, 2, &fd, &error, 0);
    if (result != 0) {
        status = FailureNumber(result, error);
        if (showErrors)
            ShowWriteTestError("Error opening file", std::string());
    } else {
        int32 count = int32(std::strlen(kWriteTestText));
        result = FileWrite(fd, kWriteTestText, &count, &error, 0);
        if (result != 0) {
            status = FailureNumber(result, error);
            if (showErrors)
                ShowWriteTestError("Error writing file", std::string());
        }
        FileClose(fd);
    }
    FileDelete(cpath, nullptr, 0);
    return status;
}

// ---- Copy and compare -----------------------------------------------------------

int16 CopyFolderRecursive(const IDFile& source, const IDFile& destination, bool recurse, PMString& errorText,
                          PMString* failedName)
{
    std::set<std::string> visited;
    return CopyTree(fs::path(source.GetPath()), fs::path(destination.GetPath()), recurse, errorText, failedName,
                    visited);
}

bool IsFileOlder(const IDFile& a, const IDFile& b)
{
    uint32 dateA = 0;
    uint32 dateB = 0;
    if (!FileUtils::GetModificationDate(a, &dateA) || !FileUtils::GetModificationDate(b, &dateB))
        return false;
    return dateA < dateB;
}

bool IsSamePath(const PMString& a, const PMString& b)
{
    if (a == b)
        return true;
    if (a.IsEmpty() || b.IsEmpty())
        return false;
    return FileUtils::IsSameFile(FileUtils::PMStringToSysFile(a), FileUtils::PMStringToSysFile(b));
}

int16 IsLayoutAssetFile(const char* path, bool force)
{
    if (force)
        return kForcedLayoutAsset;
    if (!path)
        return kNotLayoutAsset;
    const char* dot = std::strrchr(path, '.');
    if (!dot)
        return kNotLayoutAsset;
    return strcasecmp(dot, ".indd") == 0 || strcasecmp(dot, ".mt") == 0 ? kLayoutAssetFile : kNotLayoutAsset;
}

bool DetectPathSeparator(const char* path, char* separator)
{
    if (!path || !separator)
        return false;
    if (std::strchr(path, '/')) {
        *separator = '/';
        return true;
    }
    if (std::strchr(path, ':')) {
        *separator = ':';
        return true;
    }
    return false;
}

bool IsPlainFileName(const PMString& name)
{
    if (name.Contains(PMString(kBackslashText)))
        return false;
    if (IsPosixPathStyle())
        return !name.Contains(PMString(kColonText));
    return !name.Contains(PMString(kSlashText));
}

void GetFilePathString(PMString& out, const IDFile& file)
{
    out = FileUtils::SysFileToPMString(file);
}

// ---- Deleting folder contents ---------------------------------------------------

int32 DeleteFolderTree(const IDFile& folder, bool removeFolder, bool includeSubfolders)
{
    namespace bfs = boost::filesystem;
    const bfs::path path(folder.GetPath());
    boost::system::error_code ec;
    if (removeFolder) {
        // remove_all takes a link for what it is and does not follow one.
        bfs::remove_all(path, ec);
        if (ec || bfs::symlink_status(path).type() != bfs::file_not_found) {
            PMString text(kUnableToDeleteFolderKey);
            text.Translate();
            const PMString shown = PMString::FromUTF8(folder.GetPath());
            ReplaceParams(text, &shown);
            CAlert::WarningAlert(text);
        }
        return 0;
    }
    if (bfs::symlink_status(path, ec).type() != bfs::directory_file)
        return 0;
    std::vector<bfs::path> files;
    bfs::directory_iterator it(path, ec);
    for (; !ec && it != bfs::directory_iterator(); it.increment(ec)) {
        const bfs::path entry = it->path();
        if (entry.filename().empty())
            continue;
        boost::system::error_code statusError;
        const bfs::file_status status = bfs::symlink_status(entry, statusError);
        if (statusError)
            continue;
        if (status.type() == bfs::directory_file) {
            if (includeSubfolders)
                DeleteFolderTree(IDFile(entry.string()), true, false);
            continue;
        }
        files.push_back(entry);   // files, and links of any kind
    }
    // Failures to delete single files are not told.
    for (const bfs::path& file : files)
        bfs::remove(file, ec);
    return 0;
}
