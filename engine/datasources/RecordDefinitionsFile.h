// The engine's own record-definitions file on disk: where it lies, how it and
// the temporary file of its saves are created, and how a copy of a file that
// did not read cleanly is kept beside it before anything replaces it. The
// reader creates the file through here, the store keeps the copies.
//
// Design notes:
//  - The file holds SQL and HTTP user names and passwords: it and the
//    temporary file that replaces it are readable by their owner alone,
//    whatever the file layer's own creation mode.
//  - A kept copy overwrites nothing: its name is new (a time stamp, then a
//    number when that name is taken) and it is created exclusively. It is
//    never readable by more than the owner, nor more than the original was.
#pragma once

#include "platform/sdk/K2Types.h"

// The kept copy's name is the file's name, this, the local time as
// YYYYMMDD-HHMMSS and, when that name is taken, "-2", "-3", ...
constexpr const char* kKeptDefinitionsInfix = ".unreadable-";

// (base folder)/Vellanix/Record Definitions into path (kPathBufferSize
// bytes), with the folders made when makeFolders is set. False, with path
// empty, when it would not fit.
bool GetDefinitionsFilePath(char* path, bool makeFolders);

// Creates the file empty, or empties it, readable and writable by its owner
// alone, also when it was there with a wider mode. 0, or kFileCreateErr.
int16 CreateOwnerOnlyFile(const char* path);

// Copies the file at path to a new file beside it (see kKeptDefinitionsInfix)
// and writes the copy's full path into keptPath (kPathBufferSize bytes). The
// copy is on disk before this returns. 0, or -1 when no whole copy could be
// made (nothing is then left behind and keptPath is empty).
int16 KeepCopyBeside(const char* path, char* keptPath);
