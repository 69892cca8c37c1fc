// The host's file utilities. Paths are POSIX (GetMacPathStyle answers 0) and
// the host's folders come from HostFolders. Folder getters never create
// anything; CreateFolderIfNeeded does.
#pragma once

#include "IDFile.h"
#include "PMString.h"

namespace FileUtils {
constexpr int32 kPosixPathStyle = 0;
int32 GetMacPathStyle();          // kPosixPathStyle
textchar GetDirectorySeperator(); // '/'

void GetPackageFolder(IDFile* out);   // the application package (HostFolders::AppPackage)
void GetAppFolder(IDFile* out);       // the executable's folder inside the package
void GetPlugInsFolder(IDFile* out);
// The roaming application-data folder, with subPath appended when not empty.
void GetAppRoamingDataFolder(IDFile* out, const PMString& subPath);
void GetTemporaryFolder(IDFile* out);

// False (parent left unchanged) for "/" and for an empty file.
bool GetParentDirectory(const IDFile& file, IDFile& parent);
void AppendPath(IDFile* file, const PMString& component);   // component may hold several levels
// The folder part of a path text; keepSeparator keeps its trailing '/'.
// A text without '/' gives the empty string.
PMString GetPathOnly(const PMString& path, bool16 keepSeparator = 0);
PMString GetFileName(const IDFile& file);
PMString GetFileName(const PMString& path);

// kSuccess when the folder exists afterwards. Without makeParents a missing
// parent is a failure (kFailure); a file in the way is a failure too.
ErrorCode CreateFolderIfNeeded(const IDFile& folder, bool makeParents = false);

// Host path text <-> file. On this host the text is the POSIX path itself.
PMString SysFileToPMString(const IDFile& file);
IDFile PMStringToSysFile(const PMString& path);
PMString IDFileToPMString(const IDFile& file, bool16 flag = 0);   // flag accepted, no effect
IDFile PMStringToIDFile(const PMString& path);
IDFile PosixPathToSysFile(const PMString& posixPath);

bool DoesFileExist(const IDFile& file);   // any entry: file or folder
bool IsDirectory(const IDFile& file);
// Same entry (device and inode), or the same normalised path when either is missing.
bool IsSameFile(const IDFile& a, const IDFile& b);
// Seconds since 1970 (UTC) of the last change; false when it cannot be read.
bool GetModificationDate(const IDFile& file, uint32* date);
// Access as the Mac permissions: 1 read, 2 write, 3 read and write (others: read).
// True when the entry is a regular file (not a folder, FIFO or device) that
// can be opened so.
bool CanOpen(const IDFile& file, int32 access);
// Copy data and permissions, replacing an existing destination; the
// destination is written under a temporary name first, so a failed copy
// leaves no partial file. Answers true on success.
bool CopyFile(const IDFile& source, const IDFile& destination);
// One rename within a file system; across file systems a copy and a delete.
// Without replaceExisting it is only ever one rename that fails when the
// destination exists (never a copy), so that two processes moving the same
// file cannot both succeed. Answers true on success.
bool MoveFile(const IDFile& source, const IDFile& destination, bool replaceExisting = true);
}
