// The asset registry (see AssetRegistry.h). Entries live in a vector in
// registration order; a map from the name to its index keeps look-ups
// logarithmic, since a run can register one picture per record.
#include "engine/reports/AssetRegistry.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

struct assetEntry {
    PMString name;
    PMString path;
    int32 fileType = kAssetGenericFile;
    int16 nameEncoding = kAssetNamePlatform;
    assetStatusRec status;
};

// Orders names as the host's case-insensitive comparison does, so that two
// names are one key exactly when IsEqual without case calls them equal.
struct NameBefore {
    bool operator()(const PMString& a, const PMString& b) const { return a.Compare(false, b) < 0; }
};

std::vector<assetEntry> gEntries;
std::map<PMString, uint32, NameBefore> gIndexOfName;
std::set<PMString, NameBefore> gLoggedMissing;

PMString ReadName(const char* name, int16 nameEncoding)
{
    PMString text;
    if (nameEncoding == kAssetNameUTF8)
        text.SetFromUTF8(name);
    else
        text.SetCString(name);
    text.SetTranslatable(false);
    return text;
}

void CopyToBuffer(const std::string& text, char* buffer)
{
    const size_t n = std::min(text.size(), size_t(kAssetPathBufferSize - 1));
    std::memcpy(buffer, text.data(), n);
    buffer[n] = 0;
}

}  // namespace

void RegisterAsset(const PMString& name, const PMString& path, int16 nameEncoding, int32 fileType,
                   const assetStatusRec* status, uint32* index)
{
    const auto known = gIndexOfName.find(name);
    if (known != gIndexOfName.end()) {
        assetEntry& entry = gEntries[known->second];
        entry.path = path;
        if (status)
            entry.status = *status;
        if (index)
            *index = known->second;
        return;
    }
    assetEntry entry;
    entry.name = name;
    entry.name.SetTranslatable(false);
    entry.path = path;
    entry.path.SetTranslatable(false);
    entry.fileType = fileType;
    entry.nameEncoding = nameEncoding;
    if (status)
        entry.status = *status;
    const uint32 at = uint32(gEntries.size());
    gEntries.push_back(std::move(entry));
    gIndexOfName.emplace(gEntries.back().name, at);
    if (index)
        *index = at;
}

void RegisterAssetText(const char* name, const char* path, int16 nameEncoding, int32 fileType,
                       const assetStatusRec* status, uint32* index)
{
    if (!name)
        return;
    PMString pathText;
    if (path)
        pathText.SetFromUTF8(path);
    RegisterAsset(ReadName(name, nameEncoding), pathText, nameEncoding, fileType, status, index);
}

bool FindRegisteredAsset(const char* name, char* path, int16 nameEncoding, int32* fileType,
                         assetStatusRec* status, uint32* index)
{
    if (!name)
        return false;
    const auto known = gIndexOfName.find(ReadName(name, nameEncoding));
    if (known == gIndexOfName.end())
        return false;
    const assetEntry& entry = gEntries[known->second];
    if (path)
        CopyToBuffer(entry.path.GetUTF8String(), path);
    if (fileType)
        *fileType = entry.fileType;
    if (status)
        *status = entry.status;
    if (index)
        *index = known->second;
    return true;
}

bool GetRegisteredAsset(uint32 index, PMString* name, PMString* path, int16* nameEncoding, int32* fileType,
                        assetStatusRec* status)
{
    if (index >= gEntries.size())
        return false;
    const assetEntry& entry = gEntries[index];
    if (name)
        *name = entry.name;
    if (path)
        *path = entry.path;
    if (nameEncoding)
        *nameEncoding = entry.nameEncoding;
    if (fileType)
        *fileType = entry.fileType;
    if (status)
        *status = entry.status;
    return true;
}

void ClearAssetRegistry()
{
    gIndexOfName.clear();
    gEntries.clear();
    gLoggedMissing.clear();
}

void CountRegisteredAssets(int32* found, int32* missing)
{
    if (found)
        *found = 0;
    if (missing)
        *missing = 0;
    for (const assetEntry& entry : gEntries) {
        const bool isMissing = entry.path.IsEmpty() || entry.status.check == kAssetDamaged;
        int32* counter = isMissing ? missing : found;
        if (counter)
            ++*counter;
    }
}

bool MarkMissingAssetLogged(const PMString& name) { return gLoggedMissing.insert(name).second; }
