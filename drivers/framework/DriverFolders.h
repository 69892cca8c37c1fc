// The driver's folders: the Imposition folder in the base folder, and the
// emptying of the main plug-in's temporary-files folder at start-up and
// before each job.
#pragma once

#include "platform/sdk/IDFile.h"
#include "platform/sdk/K2Types.h"

// (base folder)/Imposition, created with the base folder when missing.
void GetImpositionFolder(IDFile* out);
// The same at start-up, the result not needed.
void CreateImpositionFolder();
// Empties the main plug-in's temporary-files folder (request 537); -1 when
// it names none, else 0.
int32 EmptyTempFilesFolder();
// Deletes the folder's files and, with recurse, its sub-folders with their
// contents; with removeFolder also the folder itself. What cannot be deleted
// is left; nothing is reported.
int32 EmptyFolder(const IDFile& folder, bool removeFolder, bool recurse);
// 1 and the separator when the text holds '/' (then '/') or ':'; else 0.
int16 FindPathSeparator(const char* text, char* separator);
