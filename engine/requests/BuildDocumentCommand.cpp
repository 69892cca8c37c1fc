// The build-document command (see BuildDocumentCommand.h).
#include "engine/requests/BuildDocumentCommand.h"

void HandleBuildDocumentCommand(int32, int32, const char*, const PMString*) {}
