// The host's folder configuration (see HostFolders.h).
#include "HostFolders.h"

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

struct Folders {
    std::string appPackage, appFolder, plugIns, roaming, temp, preferences;
};

std::string Absolute(const std::string& p)
{
    std::error_code ec;
    fs::path a = fs::absolute(fs::path(p), ec);
    if (ec)
        a = fs::path(p);
    std::string s = a.lexically_normal().string();
    while (s.size() > 1 && s.back() == '/')
        s.pop_back();
    return s;
}

void Fill(Folders& f, const std::string& appPackage, const std::string& plugIns,
          const std::string& roaming, const std::string& temp)
{
    f.appPackage = Absolute(appPackage);
    f.appFolder = f.appPackage + "/Contents/MacOS";
    f.plugIns = Absolute(plugIns);
    f.roaming = Absolute(roaming);
    f.temp = Absolute(temp);
    std::string parent = fs::path(f.roaming).parent_path().string();
    f.preferences = (parent == "/" ? std::string() : parent) + "/Preferences";
}

Folders& Current()
{
    static Folders f = [] {
        Folders d;
        Fill(d, "Host.app", "Plug-Ins", "Application Data", "Temporary Items");
        return d;
    }();
    return f;
}

}  // namespace

namespace HostFolders {

void Set(const std::string& appPackage, const std::string& plugIns, const std::string& roaming,
         const std::string& temp)
{
    Fill(Current(), appPackage, plugIns, roaming, temp);
}

void Reset() { Fill(Current(), "Host.app", "Plug-Ins", "Application Data", "Temporary Items"); }

const std::string& AppPackage() { return Current().appPackage; }
const std::string& AppFolder() { return Current().appFolder; }
const std::string& PlugIns() { return Current().plugIns; }
const std::string& Roaming() { return Current().roaming; }
const std::string& Temp() { return Current().temp; }
const std::string& Preferences() { return Current().preferences; }

}  // namespace HostFolders
