// IDFile: path normalisation.
#include "IDFile.h"

#include <algorithm>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "WideString.h"

namespace fs = std::filesystem;

namespace {

// An absolute path with no empty, "." or ".." part and no closing slash is
// its own normal form; most paths a job names are, and normalising is not
// cheap.
bool IsPlainAbsolute(std::string_view p)
{
    if (p.size() < 2 || p.front() != '/' || p.back() == '/')
        return false;
    for (size_t at = 0; at < p.size();) {
        const size_t next = std::min(p.find('/', at + 1), p.size());
        const std::string_view part = p.substr(at + 1, next - at - 1);
        if (part.empty() || part == "." || part == "..")
            return false;
        at = next;
    }
    return true;
}

}  // namespace

void IDFile::SetPath(const std::string& posixPath)
{
    if (posixPath.empty()) {
        fPath.clear();
        return;
    }
    if (IsPlainAbsolute(posixPath)) {
        fPath = posixPath;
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
