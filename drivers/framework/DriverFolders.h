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

// ---- Output file names and copies -------------------------------------------------------
// The file counter: 1 when the plug-in loads and never reset, so that names
// stay unique across the jobs of a session.
int32 GetOutputFileCounter();
void SetOutputFileCounter(int32 counter);   // for tests

// Replaces the heap path by the path of the job's next output file: the
// job's folder (the temporary-files folder when it writes there first, else
// its output folder), then the job name cut so that the name is 31
// characters plus the start time's hexadecimal text, the time, "_O" (kind 1)
// or "_P" (kind 2), the counter (then counted up) and the extension (null:
// "pdf" or "eps", by the job). An existing file of that name is deleted.
// Answers 0, or -1 (the path unchanged) when the folder is unknown: a name
// without a folder would land in the process's current folder.
int16 MakeOutputFileName(Ptr* path, int32 kind, const char* extension);

// Copies source to destination through a temporary name beside it, renamed
// over the destination at the end, so that a failed copy leaves no partial
// file and a destination that is the source itself (same device and inode,
// whatever the path's spelling) is never opened for writing: then *same is
// 1 and the answer -1. bufferSize 0 or no buffer: a buffer of its own.
// Answers 0 or a file-layer code.
int16 CopyFile(const char* source, const char* destination, uint8* same, void* buffer, int32 bufferSize);
