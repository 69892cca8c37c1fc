// The host's PDF export of a document, as a driver-less export runs it: the
// workspace's export settings, the given pages in order (none: all).
#pragma once

#include <string>
#include <vector>

#include "platform/sdk/K2Types.h"
#include "platform/sdk/UIDRef.h"

namespace test_support {

ErrorCode ExportDocumentPDF(const UIDRef& doc, const std::string& path, const std::vector<int32>& pageIndices = {});

}  // namespace test_support
