// The host's file reference: an absolute POSIX path (UTF-8). A relative path is
// taken against the current directory; paths are normalised lexically ("." and
// ".." resolved, doubled and trailing separators dropped). An empty IDFile
// names no file.
#pragma once

#include <string>

#include "PMString.h"

class WideString;

class IDFile {
public:
    IDFile() = default;
    explicit IDFile(const std::string& posixPath) { SetPath(posixPath); }

    void SetPath(const std::string& posixPath);   // UTF-8
    void SetPath(const PMString& posixPath);
    void SetPath(const WideString& posixPath);
    const std::string& GetPath() const { return fPath; }   // UTF-8
    PMString GetPathString() const { return PMString::FromUTF8(fPath); }
    PMString GetFileName() const;   // last component; empty for "/" and for no file
    bool IsEmpty() const { return fPath.empty(); }
    void Clear() { fPath.clear(); }

    friend bool operator==(const IDFile& a, const IDFile& b) { return a.fPath == b.fPath; }
    friend bool operator!=(const IDFile& a, const IDFile& b) { return a.fPath != b.fPath; }
    friend bool operator<(const IDFile& a, const IDFile& b) { return a.fPath < b.fPath; }

private:
    std::string fPath;
};
