// Small services of the scripting plug-in that its script methods and its
// receiver call: the script files of a folder, zip and unzip of folders,
// removing a folder tree, the interface-language text, overriding a page's
// master items, a document's fonts, the alert and progress entries of
// scripts. All synchronous, on the main thread.
//
// Paths arrive as host strings or C strings; each is turned into one POSIX
// path of at most 1,024 bytes, and a path that would not fit is refused with
// kPathTooLong, never cut (a cut path names another file).
#pragma once

#include <vector>

#include "platform/sdk/IDFile.h"
#include "platform/sdk/PMString.h"

struct UIDRef;
class IDataBase;

constexpr int32 kPathTooLong = -37;          // a path does not fit its 1,024-byte field
constexpr int32 kArchiveFailed = 59387;      // the archive could not be written or unpacked
constexpr int16 kRemoveFolderFailed = 59386;
constexpr int16 kProgressPercentOutOfRange = -6043;
constexpr int16 kProgressModeOutOfRange = -6044;

// The folder's script files (regular files that a script runner takes), in
// directory order; nothing when the folder is no folder.
void ListFolderFiles(const IDFile& folder, std::vector<IDFile>* files, int16 recursive);

// Packs the folder into a PKZip archive whose top folder is the folder's own
// name (useDitto chooses the ditto form; both give that archive here). 0, a
// path refused, or kArchiveFailed.
int32 ZipFolderWithDitto(const char* folderPath, const char* zipPath, const void* ignored, const int16* useDitto);
// Unpacks the archive into the target folder, overwriting without asking;
// outCreated receives the first folder the unzip created ("creating: " of its
// listing), empty when it made none. 0, a path refused, or kArchiveFailed.
int32 UnzipArchive(const char* zipPath, const char* targetFolder, PMString* outCreated);
// With wholeTree the folder and everything in it go; otherwise the files
// directly in it (links too, never what they point to) and, with recurse,
// each sub-folder as a whole tree, the folder itself kept. 0, or
// kRemoveFolderFailed when something could not be removed (what was removed
// stays removed).
int16 RemoveFolderTree(const IDFile& folder, int16 wholeTree, int16 recurse);

// The name of the host's interface language; 1 when it cannot be had.
int16 GetApplicationInfoTexts(PMString* out);
// Overrides every master item on the page (1-based) of the document.
int32 ProcessPageCommand(IDataBase* db, UID document, int32 page);

struct DocumentFontEntry {
    PMString name;
    PMString style;
    int32 state = 0;   // 0 in use, -1 missing
    int32 kind = 0;    // 0 used or missing font, 1 font name
};
// The used fonts (state 0), the missing fonts (state -1), then the font names
// (kind 1, state -1 when missing). 0, or -1 without a document or font list.
int32 CollectDocumentFonts(const UIDRef* document, std::vector<DocumentFontEntry>* fonts);

int16 ShowAlertWithButtons(const PMString& message, const PMString& button1, const PMString& button2, int16 icon,
                           uint32* pressed);
// The server shows no progress; only the arguments are checked.
int16 ShowProgressStub(const PMString& title, int32 percent, const void* ignored, const void*, const void*,
                       const int32* mode);
