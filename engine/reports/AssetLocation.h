// Asset location: turns an asset name that the data gives (a picture, a
// document or group picture, a master spread, a bar-code file) into a file,
// and enters every name it handles, found or not, in the asset registry
// (AssetRegistry.h). The merge's placement calls LocateAssetFile once per
// link and record; the registry makes each name cost one search per run.
//
// The order of the search of one name:
//   1. URL names ("http:", "https:", "get:http:", "get:https:"): HttpAssets.h.
//   2. "./name": relative to the folder of the document's file.
//   3. a name holding '/' or ':': a full path, taken as given.
//   4. a bare file name: the registry, then the folders in this order (the
//      first hit wins): the document's folder, the current data file's
//      folder (each when the settings say so), the caller's base folder,
//      the ten search folders of the settings; then, when asked, a master
//      spread of the document of that name.
// A name that does not resolve is a missing asset: registered with an empty
// path (so the preflight lists it) and logged once per run with the folders
// searched. Only files count: a folder named like the asset is no hit, and a
// path that is not absolute (or a "./" name of a document never saved)
// resolves to nothing rather than against the process's working folder.
#pragma once

#include "engine/reports/AssetRegistry.h"
#include "platform/sdk/IDFile.h"
#include "platform/sdk/K2Types.h"
#include "platform/sdk/PMString.h"

class IDataBase;

// Finds the file the name designates (see above). The status in, when not
// 0, is answered at once. A null name, base folder or path buffer answers 0
// and does nothing; otherwise *found (when given) starts false, and an empty
// name answers 0. A hit writes path (a kAssetPathBufferSize buffer, UTF-8),
// *found, *fileType (bar-code file when isBarCode is set, else layout file
// for ".indd" and ".mt", else generic; master spread for a master spread)
// and, when registering, *index. Registering is on when registerIt is set,
// except in product mode 1. status is used only by URL names. Answers 0,
// or the failure of a URL name.
int16 LocateAssetFile(IDataBase* document, char* name, int16 nameEncoding, const char* baseFolder,
                      bool searchBaseSubfolders, bool tryMasterSpread, bool registerIt, bool isBarCode,
                      int32 download, char* path, bool* found, int32* fileType, assetStatusRec* status,
                      uint32* index, int16 statusIn);

// Looks for fileName in folder and, with recurse, in every sub-folder at any
// depth (depth first, sub-folders in name order; unreadable entries are
// skipped). folder is a kAssetPathBufferSize buffer and is rewritten in place
// to its POSIX form. *found is 1 and *file the file on a hit, else *found is
// 0. Answers 0, or -1 when the walk cannot start (folder unreadable).
int16 SearchAssetFolders(const PMString& fileName, char* folder, bool recurse, IDFile* file, int16* found);

// The folder of the document's file as UTF-8 into path (size bytes); empty
// when there is no document, it has no file, or the folder does not fit.
void GetDocumentFolderPath(IDataBase* document, char* path, int32 size);
