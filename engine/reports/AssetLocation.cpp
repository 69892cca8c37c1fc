// Asset location (see AssetLocation.h for the order of the search).
#include "engine/reports/AssetLocation.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "common/FileLayer.h"
#include "engine/datasources/DataSources.h"
#include "engine/pages/ItemGeometry.h"
#include "engine/reports/HttpAssets.h"
#include "engine/requests/DriverSteps.h"
#include "engine/shell/Alerts.h"
#include "engine/shell/AppPrefs.h"
#include "engine/shell/EngineGlobals.h"
#include "engine/shell/Folders.h"
#include "platform/sdk/CAlert.h"
#include "platform/sdk/FileUtils.h"
#include "platform/sdk/IDataBase.h"
#include "platform/sdk/UIDRef.h"

namespace {

namespace fs = std::filesystem;

constexpr int32 kAssetFolderCount = 10;

constexpr const char* kMissingAssetFileKey = "0x1B9B00kVXCVMissingAssetFileKey";
constexpr const char* kMissingAssetNoDocumentFolderKey = "0x1B9B00kVXCVMissingAssetNoDocumentFolderKey";
constexpr const char* kMissingAssetSearchedKey = "0x1B9B00kVXCVMissingAssetSearchedKey";
constexpr const char* kMissingAssetNoFolderKey = "0x1B9B00kVXCVMissingAssetNoFolderKey";

bool IsAbsoluteHostPath(const std::string& path)
{
    if (GetDirSeparator() == '/')
        return !path.empty() && path[0] == '/';
    // Colon style: "Volume:folder:file"; a leading colon is relative.
    return !path.empty() && path[0] != ':' && path.find(':') != std::string::npos;
}

// A file (not a folder) at the host path.
bool IsAssetFile(const IDFile& file) { return FileUtils::DoesFileExist(file) && !FileUtils::IsDirectory(file); }

std::string FolderOf(const char* filePath)
{
    IDFile parent;
    if (!filePath || !*filePath ||
        !FileUtils::GetParentDirectory(FileUtils::PMStringToSysFile(PMString::FromUTF8(filePath)), parent))
        return std::string();
    return FileUtils::SysFileToPMString(parent).GetUTF8String();
}

// Fills "^0" with a0 and "^1" with a1 in one pass over the translated text,
// so that a marker inside a name is never taken for the text's own.
PMString FillText(const char* key, const PMString& a0, const PMString* a1)
{
    PMString text(key);
    text.Translate();
    const std::u16string& in = text.GetUTF16();
    std::u16string out;
    for (size_t i = 0; i < in.size(); ++i) {
        if (in[i] == u'^' && i + 1 < in.size() && (in[i + 1] == u'0' || (in[i + 1] == u'1' && a1))) {
            out += in[i + 1] == u'0' ? a0.GetUTF16() : a1->GetUTF16();
            ++i;
        } else {
            out += in[i];
        }
    }
    PMString filled = PMString::FromUTF16(out);
    filled.SetTranslatable(false);
    return filled;
}

// The engine's log file when a run has named one, else the host's log; a
// name once per run.
void LogMissingAsset(const PMString& name, const char* key, const PMString* folders)
{
    if (!MarkMissingAssetLogged(name))
        return;
    const PMString text = FillText(key, name, folders);
    if (GetLogFilePath()) {
        const std::string line = text.GetUTF8String();
        AppendToLogFile(line.data(), int32(line.size()));
        return;
    }
    CAlert::WarningAlert(text);
}

// One call of LocateAssetFile: its name and out arguments.
class AssetLookup {
public:
    AssetLookup(const PMString& name, int16 nameEncoding, bool registering, bool isBarCode, char* path,
                bool* found, int32* fileType, uint32* index)
        : fName(name), fEncoding(nameEncoding), fRegistering(registering), fBarCode(isBarCode), fPath(path),
          fFound(found), fFileType(fileType), fIndex(index)
    {
    }

    // A file that exists: written out and registered. False (nothing
    // written) when its path does not fit the caller's buffer.
    bool Hit(const IDFile& file)
    {
        const std::string hostPath = FileUtils::SysFileToPMString(file).GetUTF8String();
        if (hostPath.size() >= size_t(kAssetPathBufferSize))
            return false;
        const int32 type = IsLayoutAssetFile(hostPath.c_str(), fBarCode);
        Found(hostPath, type);
        return true;
    }

    // The master spread of that name: the path is the name itself.
    bool MasterSpread()
    {
        const std::string name = fName.GetUTF8String();
        if (name.size() >= size_t(kAssetPathBufferSize))
            return false;
        Found(name, kAssetMasterSpread);
        return true;
    }

    // A registered name: the registry's answer, found only with a path.
    void Known(const char* path, int32 type, uint32 index)
    {
        if (fIndex)
            *fIndex = index;
        if (!path[0])
            return;
        std::memcpy(fPath, path, std::strlen(path) + 1);
        if (fFound)
            *fFound = true;
        if (fFileType)
            *fFileType = type;
    }

    // Not found: registered with an empty path when new (an entry of the
    // name keeps its path), and logged.
    void Miss(const char* key, const PMString* folders)
    {
        const std::string name = fName.GetUTF8String();
        if (fRegistering && !FindRegisteredAsset(name.c_str(), nullptr, kAssetNameUTF8, nullptr, nullptr, fIndex))
            RegisterAsset(fName, PMString(), fEncoding, fBarCode ? kAssetBarCodeFile : kAssetGenericFile, nullptr,
                          fIndex);
        LogMissingAsset(fName, key, folders);
    }

private:
    void Found(const std::string& hostPath, int32 type)
    {
        std::memcpy(fPath, hostPath.c_str(), hostPath.size() + 1);
        if (fFound)
            *fFound = true;
        if (fFileType)
            *fFileType = type;
        if (fRegistering)
            RegisterAsset(fName, PMString::FromUTF8(hostPath), fEncoding, type, nullptr, fIndex);
    }

    const PMString& fName;
    int16 fEncoding;
    bool fRegistering;
    bool fBarCode;
    char* fPath;
    bool* fFound;
    int32* fFileType;
    uint32* fIndex;
};

// A "./" name or a full path.
void LocatePath(AssetLookup& lookup, const std::string& name, IDataBase* document)
{
    std::string hostPath;
    if (name.compare(0, 2, "./") == 0) {
        char folder[kAssetPathBufferSize];
        GetDocumentFolderText(document, folder, kAssetPathBufferSize);
        if (!folder[0]) {
            lookup.Miss(kMissingAssetNoDocumentFolderKey, nullptr);
            return;
        }
        std::string rest = name.substr(1);
        const char separator = GetDirSeparator();
        if (separator != '/')
            std::replace(rest.begin(), rest.end(), '/', separator);
        hostPath = folder + rest;
    } else {
        hostPath = name;
        char separator = 0;
        if (DetectPathSeparator(name.c_str(), &separator) && separator == '/' && GetDirSeparator() != '/' &&
            name.size() < size_t(kAssetPathBufferSize)) {
            char converted[kAssetPathBufferSize];
            PosixToHostPath(name.c_str(), converted);
            hostPath = converted;
        }
    }
    // A relative path would be taken against the process's working folder,
    // which is no asset folder.
    if (IsAbsoluteHostPath(hostPath) && hostPath.size() < size_t(kAssetPathBufferSize)) {
        const IDFile file = FileUtils::PMStringToSysFile(PMString::FromUTF8(hostPath));
        if (IsAssetFile(file) && lookup.Hit(file))
            return;
    }
    lookup.Miss(kMissingAssetFileKey, nullptr);
}

struct searchFolder {
    std::string path;
    bool recurse;
};

// A bare file name: the registry, the folders, then a master spread.
void LocateFileName(AssetLookup& lookup, const PMString& name, IDataBase* document, const char* baseFolder,
                    bool searchBaseSubfolders, bool tryMasterSpread, bool registering)
{
    if (registering) {
        const std::string utf8 = name.GetUTF8String();
        char registered[kAssetPathBufferSize] = {0};
        int32 type = kAssetGenericFile;
        uint32 at = 0;
        if (FindRegisteredAsset(utf8.c_str(), registered, kAssetNameUTF8, &type, nullptr, &at)) {
            // A known missing asset is not searched again; its index still
            // tells the caller which entry it is.
            lookup.Known(registered, type, at);
            return;
        }
    }

    const appPrefsRec& prefs = GetAppPrefs();
    const bool subfolders = prefs.GetByte(kPrefsSearchSubfolders) != 0;
    std::vector<searchFolder> folders;
    if (prefs.GetByte(kPrefsSearchDocumentFolder)) {
        char folder[kAssetPathBufferSize];
        GetDocumentFolderText(document, folder, kAssetPathBufferSize);
        if (folder[0])
            folders.push_back({folder, subfolders});
    }
    if (prefs.GetByte(kPrefsSearchDataFolder)) {
        const std::string folder = FolderOf(GetCurrentDataFilePath());
        if (!folder.empty())
            folders.push_back({folder, subfolders});
    }
    if (baseFolder[0])
        folders.push_back({baseFolder, searchBaseSubfolders});
    for (int32 i = 0; i < kAssetFolderCount; ++i) {
        const char* entry = reinterpret_cast<const char*>(prefs.bytes + kPrefsAssetFolders + i * kPrefsAssetFolderSize);
        const size_t length = strnlen(entry, size_t(kPrefsAssetFolderSize));
        if (length > 0 && length < size_t(kPrefsAssetFolderSize))
            folders.push_back({std::string(entry, length), subfolders});
    }

    PMString searched;
    searched.SetTranslatable(false);
    for (const searchFolder& f : folders) {
        if (f.path.size() >= size_t(kAssetPathBufferSize))
            continue;
        char folder[kAssetPathBufferSize];
        std::memcpy(folder, f.path.c_str(), f.path.size() + 1);
        IDFile file;
        int16 hit = 0;
        SearchAssetFolders(name, folder, f.recurse, &file, &hit);
        if (hit && lookup.Hit(file))
            return;
        if (!searched.IsEmpty())
            searched.Append(", ");
        searched.Append(PMString::FromUTF8(f.path));
    }

    if (tryMasterSpread && document) {
        const std::string platformName = name.GetPlatformString();
        if (FindMasterSpreadByName(UIDRef(document, document->GetRootUID()), platformName.c_str(), nullptr) &&
            lookup.MasterSpread())
            return;
    }
    if (folders.empty())
        lookup.Miss(kMissingAssetNoFolderKey, nullptr);
    else
        lookup.Miss(kMissingAssetSearchedKey, &searched);
}

// Pre-order over the sub-folders of dir, in name order; unreadable entries
// are passed over. True on a hit.
bool WalkSubfolders(const fs::path& dir, const PMString& fileName, IDFile* file)
{
    std::error_code ec;
    std::vector<fs::path> subfolders;
    for (fs::directory_iterator it(dir, fs::directory_options::skip_permission_denied, ec), end; !ec && it != end;
         it.increment(ec)) {
        std::error_code entryError;
        if (it->is_directory(entryError) && !entryError)
            subfolders.push_back(it->path());
    }
    std::sort(subfolders.begin(), subfolders.end());
    for (const fs::path& sub : subfolders) {
        IDFile candidate(sub.string());
        FileUtils::AppendPath(&candidate, fileName);
        if (IsAssetFile(candidate)) {
            *file = candidate;
            return true;
        }
        // A linked folder is looked into but not walked: links can loop.
        std::error_code linkError;
        if (!fs::is_symlink(sub, linkError) && WalkSubfolders(sub, fileName, file))
            return true;
    }
    return false;
}

}  // namespace

int16 LocateAssetFile(IDataBase* document, char* name, int16 nameEncoding, const char* baseFolder,
                      bool searchBaseSubfolders, bool tryMasterSpread, bool registerIt, bool isBarCode,
                      int32 download, char* path, bool* found, int32* fileType, assetStatusRec* status,
                      uint32* index, int16 statusIn)
{
    if (statusIn != 0)
        return statusIn;
    if (!name || !baseFolder || !path)
        return 0;
    if (found)
        *found = false;
    if (!name[0])
        return 0;
    const bool registering = registerIt && GetCurrentProductMode() != kTarifexMode;

    bool handled = false;
    const int16 result = FetchHTTPAsset(document, name, nameEncoding, 0, registering, download, &handled, path,
                                        found, fileType, status, index, 0);
    if (result != 0 || handled)
        return result;

    PMString nameText;
    if (nameEncoding == kAssetNameUTF8)
        nameText.SetFromUTF8(name);
    else
        nameText.SetCString(name);
    nameText.SetTranslatable(false);
    AssetLookup lookup(nameText, nameEncoding, registering, isBarCode, path, found, fileType, index);
    const std::string utf8 = nameText.GetUTF8String();
    char separator = 0;
    if (utf8.compare(0, 2, "./") == 0 || DetectPathSeparator(utf8.c_str(), &separator))
        LocatePath(lookup, utf8, document);
    else
        LocateFileName(lookup, nameText, document, baseFolder, searchBaseSubfolders, tryMasterSpread, registering);
    return 0;
}

int16 SearchAssetFolders(const PMString& fileName, char* folder, bool recurse, IDFile* file, int16* found)
{
    if (found)
        *found = 0;
    if (!folder || !folder[0])
        return -1;
    IDFile candidate = FileUtils::PMStringToSysFile(PMString::FromUTF8(folder));
    FileUtils::AppendPath(&candidate, fileName);
    if (IsAssetFile(candidate)) {
        if (file)
            *file = candidate;
        if (found)
            *found = 1;
        return 0;
    }
    MakePosixPath(folder, folder, false);
    if (!recurse)
        return 0;
    std::error_code ec;
    const fs::path root(folder);
    fs::directory_iterator probe(root, ec);
    if (ec)
        return -1;
    IDFile hit;
    if (WalkSubfolders(root, fileName, &hit)) {
        if (file)
            *file = hit;
        if (found)
            *found = 1;
    }
    return 0;
}

void GetDocumentFolderPath(IDataBase* document, char* path, int32 size)
{
    if (!path || size <= 0)
        return;
    path[0] = 0;
    const IDFile* file = document ? document->GetSysFile() : nullptr;
    IDFile folder;
    if (!file || file->IsEmpty() || !FileUtils::GetParentDirectory(*file, folder))
        return;
    const std::string text = FileUtils::SysFileToPMString(folder).GetUTF8String();
    if (text.size() < size_t(size))
        std::memcpy(path, text.c_str(), text.size() + 1);
}
