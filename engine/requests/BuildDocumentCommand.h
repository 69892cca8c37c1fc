// The build-document command: starts a merge run of a command code on the
// front document, with an optional record-range text.
#pragma once

#include "platform/sdk/PMString.h"

// Leaves its status in VXCVEngineStatus.
//
// First form: a server has no front document, so the command has nothing to
// build on and does nothing.
void HandleBuildDocumentCommand(int32 commandCode, int32 argument, const char* name, const PMString* recordRange);
