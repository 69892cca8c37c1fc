// The file placed in a graphic frame (IID_ILINKDATA on its placed-graphic
// content): an absolute POSIX path; the file may be missing.
#pragma once

#include <string>

#include "HostIDs.h"
#include "IPMUnknown.h"

class ILinkData : public IPMUnknown {
public:
    virtual std::string GetPath() const = 0;   // UTF-8
    virtual void SetPath(const std::string& path) = 0;
};
