// The framework's path, file and text helpers. Working paths are heap paths:
// the address of a Memory Manager pointer block (or null) holding a
// NUL-terminated path; a helper that replaces the path disposes of the old
// block. Names are Pascal strings of at most 255 characters.
//
// Result convention: 0 for success, -1 for a missing argument or a failed
// allocation, otherwise the file layer's code.
#pragma once

#include <string>
#include <vector>

#include "platform/mac/MacTypes.h"
#include "platform/sdk/K2Types.h"

class PMString;

// A C string in the buffer becomes a Pascal string in place (at most 255).
void CStrToPStrInPlace(char* buffer);
// Every character above 127 becomes "_" (names of files in a zip container).
void ReplaceNonASCII(PMString& text);
// The heap path becomes a new block holding the text; -1 without a heap
// path, and when the block cannot be had (the path then null).
int16 SetHeapPath(Ptr* path, const char* text);
int16 PMStringToHeapCStr(Ptr* path, const PMString& text);
// Disposes of the block and clears the path.
void FreeHeapPath(Ptr* path);
// The path in POSIX form in a new block of the old length plus 10; -1 (the
// old path kept) without a path or when that fails.
int16 MakeHeapPathPosix(Ptr* path);
// Appends the name as a component (a separator added when missing); a null
// name only adds the separator.
int16 AppendPStrToHeapPath(Ptr* path, ConstStringPtr name);
// The part after the last separator (the whole path when there is none);
// -1 when an argument is null (the buffer then empty).
int16 GetFileNameCStr(char* buffer, const char* path);
int16 GetFileNamePStr(StringPtr buffer, const char* path);
int16 HeapPathPosix(char* buffer, const char* path, bool skipVolume);
int16 CreateFileAtHeapPath(Ptr* path, OSType creator, OSType type);
// The file layer's code; a missing file answers -43.
int16 DeleteFileAtHeapPath(Ptr* path);
int16 OpenFileAtHeapPath(Ptr* path, int16 permission, int16* descriptor);
// No file information or resource forks on this platform.
int16 GetFileInfoAtHeapPath(Ptr* path, void* info);
int16 SetFileInfoAtHeapPath(Ptr* path, const void* info);
int16 OpenResourceForkAtHeapPath(Ptr* path, int16 permission, int16* descriptor);
// Renames the file inside its own folder; -1 when that fails.
int16 RenameFileInFolder(const char* path, ConstStringPtr newName);
int16 RenameFileAtHeapPath(Ptr* path, ConstStringPtr newName);
// Deletes, creates and deletes again "ZPXTestFile.txt" in the folder: 1
// when the creation succeeded, else 0; *code gets the last file-layer code.
int16 ProbeFolderWritable(const char* folder, int16* code);
// Equal once one trailing separator is dropped from each.
bool IsSameFolderPath(const char* a, const char* b);

// Replaces "^0" to "^9" in source by the parameters (a null parameter drops
// its pair) into out, within 255 characters.
void ReplaceCaretParams(ConstStringPtr source, StringPtr out, ConstStringPtr p0 = nullptr,
                        ConstStringPtr p1 = nullptr, ConstStringPtr p2 = nullptr, ConstStringPtr p3 = nullptr,
                        ConstStringPtr p4 = nullptr, ConstStringPtr p5 = nullptr, ConstStringPtr p6 = nullptr,
                        ConstStringPtr p7 = nullptr, ConstStringPtr p8 = nullptr, ConstStringPtr p9 = nullptr);

// Runs the tool (argument 0, found on PATH) with its arguments as a child
// process, never through a shell, reading its standard output to the end.
// The first 24,576 bytes are kept and printed with the command; *output (when
// given) receives them as a new block. 0 when the tool ran and exited with
// status 0; 1 when it could not be started, was ended by a signal or exited
// with another status.
constexpr size_t kShellOutputLimit = 24576;
int16 RunShellCommand(const std::vector<std::string>& command, Ptr* output);
