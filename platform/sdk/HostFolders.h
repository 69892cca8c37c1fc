// The host's folder configuration: where the application package, the Plug-Ins
// folder, the roaming application-data folder and the temporary folder lie.
// The host program and the tests set it; FileUtils and FSFindFolder read it.
// Paths are absolute POSIX paths (relative ones are made absolute on Set).
// Defaults lie under the current directory: Host.app, Plug-Ins,
// "Application Data" and "Temporary Items".
#pragma once

#include <string>

namespace HostFolders {
void Set(const std::string& appPackage, const std::string& plugIns,
         const std::string& roaming, const std::string& temp);
void Reset();   // back to the defaults

const std::string& AppPackage();   // e.g. /base/Host.app
const std::string& AppFolder();    // the executable's folder: AppPackage()/Contents/MacOS
const std::string& PlugIns();
const std::string& Roaming();
const std::string& Temp();
const std::string& Preferences();  // Roaming()'s parent + "/Preferences"
}
