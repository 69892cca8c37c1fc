// The file layer: free functions with a Mac-style interface over POSIX calls,
// through which every plug-in reaches files. Paths arrive in the host's form
// or in POSIX form (MakePosixPath turns them into POSIX form), files are
// addressed by a descriptor held in an int16, and every failure is a small
// negative Mac-style code. The layer knows nothing of file contents.
//
// Status threading: a function taking a trailing status does nothing and
// returns it unchanged when it is not 0. FileDelete and FileRename are
// clean-up calls and act whatever the status.
//
// Error out-parameters are optional; when given they are set to 0 on entry
// and to the low 16 bits of errno when the POSIX call fails (exceptions are
// noted below).
//
// Every path the layer builds fits kPathBufferSize bytes including its
// terminator; a path whose POSIX form would not fit is refused, never cut
// (a cut path names another file).
#pragma once

#include "platform/sdk/K2Types.h"

constexpr int32 kPathBufferSize = 1024;

constexpr int16 kFileOpenErr = -2;
constexpr int16 kFileGetEOFErr = -3;
constexpr int16 kFileSetEOFErr = -4;
constexpr int16 kFileReadErr = -5;
constexpr int16 kFileWriteErr = -6;
constexpr int16 kFileGetPosErr = -7;
constexpr int16 kFileSetPosErr = -8;
constexpr int16 kFileDeleteErr = -9;
constexpr int16 kFileRenameErr = -10;
constexpr int16 kFileCreateErr = -11;
constexpr int16 kFileSwapErr = -12;
constexpr int16 kFileFlushErr = -15;
// Only in error out-parameters:
constexpr int16 kFileEOFReached = -39;   // end of file before the requested count
constexpr int16 kFileNotFound = -43;     // the file to delete does not exist

// Creator and type for files whose kind does not matter.
constexpr OSType kAnyFileCode = FourCC("????");

// Largest chunk handed to one read or write call.
constexpr int32 kFileChunkSize = 65534;

// Creates the file or empties an existing one. New files get mode 0644 (less
// what the umask takes); a file that holds credentials is made owner-only by
// its own writer. Creator and type are ignored. A null path does nothing.
int16 FileCreate(const char* path, OSType creator, OSType fileType, int16* err, int16 status);
// permission: 0 read/write, 1 read only, 2 write only, 3 read/write, other
// values read only. *descriptor is -1 on failure and for a null path. Only a
// regular file opens: a folder, FIFO or device fails at once.
int16 FileOpen(const char* path, int16 permission, int16* descriptor, int16* err, int16 status);
// Closes descriptors above 0.
void FileClose(int16 descriptor);
// Reads up to *count bytes; *count receives the bytes read. End of file
// first is no failure: the result is 0 and *err is kFileEOFReached.
int16 FileRead(int16 descriptor, void* buffer, int32* count, int16* err, int16 status);
// Writes *count bytes; *count receives the bytes written. A short chunk
// fails with *err left at 0.
int16 FileWrite(int16 descriptor, const void* data, int32* count, int16* err, int16 status);
int16 FileGetPos(int16 descriptor, int32* position, int16* err, int16 status);
// A settings file's first `size` bytes into buffer; answers the bytes read,
// 0 when the file is missing or cannot be read.
int32 ReadFileStart(const char* path, void* buffer, int32 size);
// Creates or empties the file and writes the bytes; false when it cannot.
bool WriteWholeFile(const char* path, const void* data, int32 size);
// mode: 0 and 1 from the start, 2 from the end, 3 from the current position.
int16 FileSetPos(int16 descriptor, int16 mode, int32 offset, int16* err, int16 status);
// Length of the open file; the position is kept. *length is -1 on failure.
int16 FileGetEOF(int16 descriptor, int32* length, int16* err, int16 status);
int16 FileSetEOF(int16 descriptor, int32 length, int16* err, int16 status);
// *result receives the flush call's own result (0 or -1), not errno.
int16 FileFlush(void* unused, int16 descriptor, int16* result, int16 status);
// A missing file is no failure: *err is kFileNotFound and the status stands.
int16 FileDelete(const char* path, int16* err, int16 status);
// *result receives the rename call's own result (0 or -1).
int16 FileRename(const char* fromPath, const char* toPath, int16* result, int16 status);
// Exchanges the names of two existing files through a unique temporary name
// in the first file's folder. On failure every completed rename is undone,
// so both files keep their own names.
int16 FileSwap(const char* firstPath, const char* secondPath, int16 status);
// True for an existing entry that is not a folder.
bool FileExists(const char* path);
// 0 and the host's modification date of an existing file, else -1.
int16 FileGetModDate(const char* path, uint32* date, void* unused);
// Size in bytes; 0 when the file cannot be opened (or is not a regular
// file), -1 when its end cannot be reached (errno in *err either way).
int32 GetFileSizeByPath(const char* path, int16* err);
// UTF-8 folder part of the path, as the host's file utilities give it.
void GetParentFolderPath(const char* path, char* buffer, int32 bufferSize);
// Text from the last '.' (not the first character) to the end, or empty.
// The buffer holds kPathBufferSize bytes.
void GetFileExtension(const char* path, char* buffer);

// The host directory separator, asked of the host once.
char GetDirSeparator();
const char* GetDirSeparatorString();

// Host path to POSIX path into a kPathBufferSize buffer. -1 when the buffer
// or path is missing, the path is empty, or the result would not fit.
int16 MakePosixPath(char* destination, const char* path, bool skipVolume);
// POSIX path to host path into a kPathBufferSize buffer (empty when the
// result would not fit).
void PosixToHostPath(const char* path, char* destination);

// The two conversions with an explicit host separator (the job-server link
// always uses ':').
int16 MakePosixPathWithSeparator(char* destination, const char* path, bool skipVolume, char separator);
void PosixToHostPathWithSeparator(const char* path, char* destination, char separator);
