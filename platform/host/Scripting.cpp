// Scripting engine (first form): runs a JavaScript file with Duktape.
#include "Scripting.h"

namespace host {

bool RunScriptFile(const std::string& path, const std::map<std::string, std::string>& args, std::string* error)
{
    if (error)
        *error = "scripting is not available yet: " + path;
    return false;
}

}  // namespace host
