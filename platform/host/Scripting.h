// The host's scripting engine: runs a JavaScript file that sees `app` (its
// documents, open and close, the script arguments, running another script),
// `$.writeln`, `print` and `console.log` (standard output), `alert` (the
// host's alert log; it never waits) and the methods and properties that
// plug-ins publish (ScriptPublishing.h).
#pragma once

#include <map>
#include <string>

class ScriptData;

namespace host {

// Runs the script (UTF-8 text); its arguments are added to the script-argument
// store first. False with "FILE:LINE: message" when the script cannot be read,
// does not compile or throws.
bool RunScriptFile(const std::string& path, const std::map<std::string, std::string>& args, std::string* error);
// The same, without arguments, handing back the script's completion value
// (what its last statement evaluated to; nothing for undefined).
bool RunScriptFileForValue(const std::string& path, ScriptData* completion, std::string* error);

// True when the path names a regular file that can be opened for reading;
// false with "cannot read the script file PATH: why" otherwise. Runs check
// this first, so that a FIFO or a device never blocks them.
bool CheckScriptFile(const std::string& path, std::string* error);

// The script-argument store: name-value texts that scripts read and write as
// app.scriptArgs. It lives until cleared; runs add to it.
void ClearScriptArgs();
void SetScriptArg(const std::string& name, const std::string& value);
bool GetScriptArg(const std::string& name, std::string* value);   // false when not set
// A copy of the whole store kept, and put back (the last one kept first).
void SaveScriptArgs();
void RestoreScriptArgs();

}  // namespace host
