// The system's archive tools as library calls (libarchive): zip and ditto
// pack a folder into a PKZip archive, unzip unpacks one. No process and no
// shell: every path is one whole argument and nothing interprets it.
//
// All three answer 0 on success and a non-zero code when the archive or the
// folder could not be read or written; a partial archive is removed.
#pragma once

#include <string>

#include "MacTypes.h"

constexpr SInt32 kArchiveError = -1;

// Packs `item` (a file or folder, relative to `workFolder`, or absolute when
// workFolder is empty) recursively into a new archive at zipPath, entries
// named by the item's relative path, so that a folder's own name is the
// archive's top folder. zip and ditto -c -k --keepParent give the same
// archive here: the files have no resource forks to set apart.
SInt32 MacZipItem(const std::string& workFolder, const std::string& item, const std::string& zipPath);

// Unpacks the archive into targetFolder (made when missing), overwriting
// what is there without asking. `output` receives the tool's listing: a line
// "   creating: PATH/" for each folder it made and "  inflating: PATH" for
// each file. Entries that would land outside the target folder (absolute
// names, "..", links out) are refused and fail the call, and so is an
// archive that is not a regular file (a folder, FIFO or device).
SInt32 MacUnzipArchive(const std::string& zipPath, const std::string& targetFolder, std::string* output);
