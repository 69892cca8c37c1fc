// Folder lookup and the tick count of the platform layer.
// FSFindFolder answers POSIX paths taken from the host's folder configuration
// (HostFolders), so tests and the host program decide where everything lives.
// TickCount runs on the host clock, which tests can make virtual.
#pragma once

#include <string>

#include "MacTypes.h"

enum : OSType {
    kApplicationSupportFolderType = FourCC("asup"),   // the host's roaming application-data folder
    kTemporaryFolderType = FourCC("temp"),            // temporary items
    kPreferencesFolderType = FourCC("pref"),          // "Preferences" beside the roaming folder
};

enum : SInt16 {
    kOnSystemDisk = -32768,
    kUserDomain = -32763,
    kLocalDomain = -32764,
};

// Fills `posixPath` with the folder's absolute POSIX path. With createFolder set
// a missing folder is created (with its parents). Unknown kinds answer fnfErr,
// a folder that is missing (and not to be created) answers fnfErr as well but
// still fills the path.
OSErr FSFindFolder(SInt16 domain, OSType folderType, Boolean createFolder, std::string& posixPath);

extern "C" {
// Sixtieths of a second on the host clock (HostClockMillis).
UInt32 TickCount(void);
}
