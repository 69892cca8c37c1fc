// The scripting plug-in's shell: the settings file read and rewritten at
// every start, the command interceptor with which scripts stop three kinds of
// host commands, and the modal alert of scripts. Start-up, in order: empty
// the script values and the Config-beside-the-application flag, decide the
// base folder, load then save the settings, say that the plug-in runs,
// install the interceptor. Shut-down removes the interceptor.
//
// The settings file is accepted only when it was read whole (320 bytes) and
// its stored name is exactly "ZPX Scripting Support" and its version 1;
// anything else gives the defaults, written back. A file that was read whole
// but did not match is also reported with a warning, except on hosts whose
// locale's high byte is 0x04 or whose locale is above 0xFEFF.
#pragma once

#include "platform/sdk/K2Types.h"

class PMString;

constexpr int32 kScriptingPrefsSize = 320;
constexpr const char* kScriptingPrefsName = "ZPX Scripting Support";
constexpr const char* kScriptingPrefsFileName = "ZPX Scripting Support.prf";

// Command classes a set command-block flag stops.
constexpr uint32 kBlockedCommandClasses[] = {354, 44813, 132625};

int16 LoadScriptingPrefs();
int16 SaveScriptingPrefs();
// The record as it stands (kScriptingPrefsSize bytes).
const uint8* GetScriptingPrefs();

// Sets the session workspace's command-block flag; 0 also when it is missing.
int32 SetCommandBlockFlag(int16 value);

// A modal alert with the message and up to two buttons (none given: the
// translated OK); *pressed, when given, receives the button pressed.
int16 ShowModalAlert(const PMString* message, const PMString* button1, const PMString* button2, int16 icon,
                     uint32* pressed);
