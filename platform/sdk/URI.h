// The host's URI form of a file: "file://" and the absolute POSIX path, with
// bytes outside the unreserved set and "/" percent-encoded (UTF-8).
#pragma once

#include <string>

#include "IDFile.h"

class URI {
public:
    URI() = default;
    explicit URI(const std::string& text) : fText(text) {}
    const std::string& GetURI() const { return fText; }
    bool IsEmpty() const { return fText.empty(); }
    friend bool operator==(const URI& a, const URI& b) { return a.fText == b.fText; }

private:
    std::string fText;
};

namespace URIUtils {
URI FileToURI(const IDFile& file);
// False (and `file` emptied) when the URI is not a file URI.
bool URIToFile(const URI& uri, IDFile* file);
}
