// Where the suite keeps its files. The base folder is the maker's folder
// "Tarnell" inside the "Plug-Ins" folder beside the application package when
// that folder holds a "Config" folder (an installation that ships its
// configuration beside the plug-ins), else "Tarnell" in the host's roaming
// application-data folder. Every plug-in compiles these helpers in, decides
// the flag once at start-up with DetectPlugInsConfigFolder, and keeps its
// settings file in (base folder)/Config.
#pragma once

#include "platform/sdk/IDFile.h"

// (folder holding the application package)/Plug-Ins/Tarnell, whether it
// exists or not.
void GetPlugInsMakerFolder(IDFile* out);
// The base folder by the rule above. Nothing is created.
void GetBaseFolder(IDFile* out);

// The use-Plug-Ins-Config flag: 1 when the Plug-Ins maker folder holds a
// "Config" folder. Set by DetectPlugInsConfigFolder; cleared by a plug-in's
// reset of its globals.
void DetectPlugInsConfigFolder();
int16 GetUsePlugInsConfigFolder();
void SetUsePlugInsConfigFolder(int16 flag);
