// The engine's folders below the base folder (common/BaseFolder.h), the
// start-up write test of that tree, folder copies, and the small path tests
// used across the engine.
//
//   (base)/Config                      settings file (created by its owner)
//   (base)/Vellanix/Index Files        index files (GetIndexFilesFolder creates it)
//   (base)/Vellanix/TempFiles          working copies, font files and the font box of
//                                      driver jobs (GetPluginSubfolder creates it)
//   (Plug-Ins maker folder)/Options/Common   common options, whatever the base rule
#pragma once

#include "platform/sdk/IDFile.h"
#include "platform/sdk/PMString.h"

// ---- Path style ---------------------------------------------------------------
// The host's path style, asked once and kept: POSIX when the host's
// GetMacPathStyle answers 0, else colon-separated.

bool IsPosixPathStyle();
char GetPathSeparatorChar();            // '/' or ':'
const char* GetParentFolderToken();     // ".." or "::"
constexpr const char* kSlashText = "/";
constexpr const char* kBackslashText = "\\";
constexpr const char* kColonText = ":";
constexpr const char* kDoubleColonText = "::";

// ---- Folders --------------------------------------------------------------------

// (Plug-Ins maker folder)/Options/Common. Nothing is created.
void GetCommonOptionsFolder(IDFile* out);
// (base)/Vellanix/Index Files, each level created when missing.
void GetIndexFilesFolder(IDFile* out);

// The plug-in folders (base)/Vellanix/name.
constexpr const char* kTempFilesFolderName = "TempFiles";
constexpr const char* kIndexFilesFolderName = "Index Files";
// The folder, each level created when missing. Answers 0.
int16 GetPluginSubfolder(IDFile* out, const char* name);
// The folder's path (created when missing) as a platform C string in a new
// zero-filled memory block that the caller disposes of. 0, or -1 without an
// out argument or when the block cannot be allocated (*out is then null).
int16 GetTempFilesFolderPath(const char* name, char** out);
// Deletes the folder with everything in it (DeleteFolderTree) and answers
// that; -1 when its path cannot be had.
int32 DeletePluginSubfolder(const char* name);

// ---- Write test -----------------------------------------------------------------

// Name and content of the file the write test creates and deletes again.
constexpr const char* kWriteTestFileName = "ZPXTestFile.txt";

// CheckFolderTreeWritable(base folder, recurse). Start-up calls it once; the
// result is only warned about.
int16 CheckBaseFolderWritable();
// 1 when the folder (and, recursing, every sub-folder) passed the write test,
// 0 otherwise. A failing folder gets one warning alert naming it; the walk
// goes on through every sub-folder, and the result is that of the last
// sub-folder visited (entries are visited in name order).
int16 CheckFolderTreeWritable(const IDFile& folder, bool recurse);
// Creates, writes and deletes the test file. 0 when the folder can be
// written, -1 when it is not a folder, else the system error number of the
// first failed step (shown as an error alert when showErrors is set).
int16 TestFolderWritable(const IDFile& folder, bool showErrors);

// ---- Copy and compare -----------------------------------------------------------

// Copies the files of source into destination (created when missing), and
// with recurse the sub-folders as well. Files whose name begins with "." are
// skipped; folders are not. Stops at the first failure and leaves what was
// copied. 0 when everything was copied, 1 otherwise, with errorText (and
// failedName when given) telling what failed.
int16 CopyFolderRecursive(const IDFile& source, const IDFile& destination, bool recurse, PMString& errorText,
                          PMString* failedName);
// Deletes folder contents. removeFolder: the folder and all below it; when
// that fails, a warning alert names the folder. Otherwise the folder's files
// are deleted and, with includeSubfolders, its sub-folders removed whole;
// the folder itself stays. A symbolic link is removed as a link and never
// followed, so nothing outside the folder is touched; a folder that is
// itself a link or cannot be listed is left alone. Answers 0.
int32 DeleteFolderTree(const IDFile& folder, bool removeFolder, bool includeSubfolders);
// True when both modification dates can be read and a's is earlier.
bool IsFileOlder(const IDFile& a, const IDFile& b);
// True for equal texts, or for two texts that name the same file.
bool IsSamePath(const PMString& a, const PMString& b);

// Kinds IsLayoutAssetFile answers.
enum : int16 {
    kNotLayoutAsset = 0,
    kLayoutAssetFile = 1,     // a document or group-picture file
    kForcedLayoutAsset = 3,   // forced by the caller (2D bar-code files)
};
// kForcedLayoutAsset when forced; kLayoutAssetFile when the name's extension
// (from its last ".") is ".indd" or ".mt", ignoring case; else 0.
int16 IsLayoutAssetFile(const char* path, bool force);
// '/' when the path holds a '/', else ':' when it holds a ':' (true); false
// with *separator untouched when it holds neither.
bool DetectPathSeparator(const char* path, char* separator);
// False when the name holds a backslash, a '/' on a colon-style host or a
// ':' on a POSIX host.
bool IsPlainFileName(const PMString& name);
// The host's text form of the file's path.
void GetFilePathString(PMString& out, const IDFile& file);
