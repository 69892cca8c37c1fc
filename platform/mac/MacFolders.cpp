// FSFindFolder and TickCount over the host's folder configuration and clock.
#include "MacFolders.h"

#include <filesystem>
#include <system_error>

#include "platform/sdk/HostClock.h"
#include "platform/sdk/HostFolders.h"

OSErr FSFindFolder(SInt16 domain, OSType folderType, Boolean createFolder, std::string& posixPath)
{
    switch (folderType) {
    case kApplicationSupportFolderType: posixPath = HostFolders::Roaming(); break;
    case kTemporaryFolderType: posixPath = HostFolders::Temp(); break;
    case kPreferencesFolderType: posixPath = HostFolders::Preferences(); break;
    default: return fnfErr;
    }
    std::error_code ec;
    if (std::filesystem::is_directory(posixPath, ec))
        return noErr;
    if (!createFolder)
        return fnfErr;
    std::filesystem::create_directories(posixPath, ec);
    return std::filesystem::is_directory(posixPath, ec) ? noErr : fnfErr;
}

extern "C" UInt32 TickCount(void) { return UInt32(HostClockMillis() * 60 / 1000); }
