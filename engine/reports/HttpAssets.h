// Asset names given as web addresses. FetchHTTPAsset is the first step of
// LocateAssetFile: a name it handles needs no file search. The download of
// such assets into the document's HTTP-ASSETS folder through the URL service
// is not in this build yet, so no name is handled: URL names go on to the
// file search, where they resolve to nothing and are registered and logged
// as missing assets.
#pragma once

#include "engine/reports/AssetRegistry.h"
#include "platform/sdk/K2Types.h"

class IDataBase;

// The status in, when not 0, is answered at once. Otherwise answers 0 with
// *handled untouched (the name was not taken as a URL asset); path,
// *available, *fileType, *status and *index are then not written.
int16 FetchHTTPAsset(IDataBase* document, const char* name, int16 nameEncoding, int32 unused, bool useRegistry,
                     int32 download, bool* handled, char* path, bool* available, int32* fileType,
                     assetStatusRec* status, uint32* index, int16 statusIn);
