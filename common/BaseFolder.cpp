// The base-folder rule shared by every plug-in of the suite (see BaseFolder.h).
#include "common/BaseFolder.h"

#include "platform/sdk/FileUtils.h"

namespace {

constexpr const char* kPlugInsFolderName = "Plug-Ins";
constexpr const char* kMakerFolderName = "Tarnell";
constexpr const char* kConfigFolderName = "Config";

int16 gUsePlugInsConfigFolder = 0;

}   // namespace

void GetPlugInsMakerFolder(IDFile* out)
{
    if (!out)
        return;
    IDFile package;
    FileUtils::GetPackageFolder(&package);
    IDFile folder = package;
    FileUtils::GetParentDirectory(package, folder);
    FileUtils::AppendPath(&folder, PMString(kPlugInsFolderName));
    FileUtils::AppendPath(&folder, PMString(kMakerFolderName));
    *out = folder;
}

void GetBaseFolder(IDFile* out)
{
    if (!out)
        return;
    if (gUsePlugInsConfigFolder) {
        GetPlugInsMakerFolder(out);
        return;
    }
    IDFile folder;
    FileUtils::GetAppRoamingDataFolder(&folder, PMString());
    FileUtils::AppendPath(&folder, PMString(kMakerFolderName));
    *out = folder;
}

void DetectPlugInsConfigFolder()
{
    IDFile config;
    GetPlugInsMakerFolder(&config);
    FileUtils::AppendPath(&config, PMString(kConfigFolderName));
    gUsePlugInsConfigFolder = FileUtils::IsDirectory(config) ? 1 : 0;
}

int16 GetUsePlugInsConfigFolder() { return gUsePlugInsConfigFolder; }
void SetUsePlugInsConfigFolder(int16 flag) { gUsePlugInsConfigFolder = flag; }
