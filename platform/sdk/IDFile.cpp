// IDFile: path normalisation.
#include "IDFile.h"

#include <filesystem>
#include <system_error>

#include "WideString.h"

namespace fs = std::filesystem;

void IDFile::SetPath(const std::string& posixPath)
{
    if (posixPath.empty()) {
        fPath.clear();
        return;
    }
    fs::path p(posixPath);
    if (p.is_relative()) {
        std::error_code ec;
        fs::path cwd = fs::current_path(ec);
        p = ec ? fs::path("/") / p : cwd / p;
    }
    std::string s = p.lexically_normal().string();
    while (s.size() > 1 && s.back() == '/')
        s.pop_back();
    fPath = s;
}

void IDFile::SetPath(const PMString& posixPath) { SetPath(posixPath.GetUTF8String()); }

void IDFile::SetPath(const WideString& posixPath) { SetPath(posixPath.GetUTF8String()); }

PMString IDFile::GetFileName() const
{
    size_t slash = fPath.rfind('/');
    return PMString::FromUTF8(slash == std::string::npos ? fPath : fPath.substr(slash + 1));
}
