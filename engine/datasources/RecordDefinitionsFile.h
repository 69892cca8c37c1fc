// The engine's own record-definitions file on disk: where it lies, how it and
// the temporary file of its saves are created. The reader creates the file
// through here; copies of a file that did not read cleanly are kept as every
// damaged settings file is (common/SettingsFile.h).
//
// Design notes:
//  - The file holds SQL and HTTP user names and passwords: it and the
//    temporary file that replaces it are readable by their owner alone,
//    whatever the file layer's own creation mode.
#pragma once

#include "platform/sdk/K2Types.h"

// (base folder)/Vellanix/Record Definitions into path (kPathBufferSize
// bytes), with the folders made when makeFolders is set. False, with path
// empty, when it would not fit.
bool GetDefinitionsFilePath(char* path, bool makeFolders);

// True when the file is there and is not to be written: no one may write it
// (which binds the super-user too, who could), or this process may not.
bool IsReadOnlyFile(const char* path);

// Creates the file empty, or empties it, readable and writable by its owner
// alone, also when it was there with a wider mode. 0, or kFileCreateErr.
int16 CreateOwnerOnlyFile(const char* path);
