// The script files an installation hooks into the engine's runs, handed to
// the scripting plug-in (request 1201) to run:
//   - the workflow preprocessing script, before an output driver's merge of
//     the job document, and the batch preprocessing script, for each
//     document of a batch: both in the common options folder, both told the
//     product mode in the script argument "mode" ("VDP" or "Catalog"),
//     the only argument they see; the caller's arguments are put back
//     after them;
//   - the session scripts, at the start of each merge run and price job:
//     every file of the session scripts folder whose name contains ".jsx"
//     and does not begin with ".", in name order.
// The engine never runs a script itself.
#pragma once

#include <string>

#include "platform/sdk/IDFile.h"
#include "platform/sdk/PMString.h"

constexpr const char* kWorkflowPreprocessingScriptName = "ZPX WF Preprocessing.jsxbin";
constexpr const char* kPreprocessingScriptName = "ZPX Preprocessing.jsxbin";

// Run the preprocessing script when its file exists. Answer the whole number
// the script answered; 0 when the file is missing (the scripting plug-in is
// then not asked), when the script answered no text or no number; or the
// scripting request's status when that is not 0.
int16 RunWorkflowPreprocessingScript();
int16 RunPreprocessingScript();

// Runs each session script in turn; a script that cannot be started is
// reported in an error alert naming it, and the next one runs. Answers 0, or
// 1 when there is no session scripts folder.
int16 RunSessionScripts();

// Three levels above the host's application folder, the first of
// "Scripts/Scripts Panel/Tarnell/Session" and "Scripts/Tarnell/Session" that
// exists. 0 when one was found, 1 otherwise.
int16 GetSessionScriptsFolder(IDFile* out);

// The n-th (from 0) session script of the folder by CompareScriptNames: the
// folder is listed again on each call, so scripts added meanwhile are taken
// from the next index on. Folders, names beginning with "." and names without
// ".jsx" are no scripts. 0 with the name (UTF-8 from the file system), or 1
// when the folder does not exist or n is past the last script.
int16 GetNthSessionScript(const IDFile& folder, int32 n, PMString& name);

// The sort order of session scripts: bytes compared with ASCII letters
// lower-cased; a name that is a prefix of the other comes first. True when a
// comes before b.
bool CompareScriptNames(const std::string& a, const std::string& b);
