// The host's scripting engine: runs a JavaScript file that sees `app` (its
// documents, open and close, the script arguments) and the methods that
// plug-ins publish.
#pragma once

#include <map>
#include <string>

namespace host {
// Runs the script; false with a message when it cannot be read or throws.
bool RunScriptFile(const std::string& path, const std::map<std::string, std::string>& args, std::string* error);
}
