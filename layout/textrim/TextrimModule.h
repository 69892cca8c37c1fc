// The copy-fitting plug-in's shell: its preferences record and settings file
// "ZPX Textrim.prf", the current settings, the dispatch of its module
// requests ('WZKK', 900 to 915) and its start-up, idle step and shut-down.
#pragma once

#include "layout/textrim/TextrimRecords.h"

class IDocument;
class ILayoutView;
struct ModuleMessage;

const TextrimPrefsRecord& TextrimPrefs();
int32 LoadTextrimPrefs();
int32 SaveTextrimPrefs();
void SetDefaultTextrimPrefs();

// The host's front document (not reference-counted) and the layout view
// that shows it (the caller releases it); null when the host has none.
IDocument* GetTextrimFrontDocument();
ILayoutView* QueryTextrimFrontView();

int32 DispatchTextrimMessage(ModuleMessage* message);
void StartTextrimPlugIn();
void StopTextrimPlugIn();
uint32 RunTextrimIdleStep();
const char* TextrimIdleTaskName();
