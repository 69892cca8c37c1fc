// The scripting plug-in's module receiver ('WZKS', interface 0x12D800 on the
// session): runs script files for the other plug-ins, lists the maker's
// scripts, keeps the two script values through which a script and the
// plug-in that started it exchange text, reads and writes object names, and
// hands out a PDF's embedded file. Every result goes into the message's
// status; the reply area is never written.
//
// Script names are looked up as given (a POSIX path when they hold "/"),
// then in the given folder, or else in the panel folder and then the plain
// folder (ScriptFolders). A name that is looked up in a folder must stay in
// it: a name with a ".." part, or one that is absolute and not found as it
// stands, is not found (29446).
#pragma once

#include "platform/mac/MacTypes.h"
#include "platform/sdk/IDFile.h"

struct ModuleMessage;
class PMString;

constexpr int32 kScriptNotFound = 29446;
constexpr int32 kScriptRefused = 1;
constexpr int32 kScriptMissingArgument = -6045;
constexpr int32 kScriptNoMemory = -6007;
constexpr int32 kScriptEmptyName = -6051;

int32 HandleScriptingModuleMessage(ModuleMessage* message);

// The script values (the platform encoding; all answer 0).
int16 StoreScriptInputValue(const char* text);
int16 LoadScriptInputValue(PMString* out);
int16 StoreScriptResultValue(const char* text);
// The bytes stay valid until the result value next changes.
int16 LoadScriptResultValue(char** text, uint32* length);
int16 ResetScriptValues();

// Runs the named script; see the request table of 1201.
int32 RunScriptFile(ConstStringPtr name, char** outText, int32* outLength, const IDFile* folder);
int32 GetScriptFileName(int32 index, char** outName, int32* outLength, const IDFile* folder);
int32 CopyScriptResultValue(Ptr* outBlock, int32* outLength);

// Scripts/ beside the host's application package; the maker's panel folder
// (Scripts/Scripts Panel/Tarnell) and plain folder (Scripts/Tarnell).
void GetScriptsFolder(IDFile* out);
void GetScriptPanelFolder(IDFile* out);
void GetScriptPlainFolder(IDFile* out);

int32 OpenPluginDialog(int32 resourceID, int32 mode);
