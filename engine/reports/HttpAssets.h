// Asset names given as web addresses ("http:", "https:", and the indirect
// "get:http:" / "get:https:", whose text is the asset's address). Each keeps
// one local copy in a folder "HTTP-ASSETS" beside the document, named after
// its address; an existing copy is used and never fetched again. The URL
// service plug-in does the transfers (request 1322); the outcome goes into
// the asset's status record and the asset registry.
//
// The download value the callers pass: -1 names are no URLs at all (they go
// to the file search), 0 check only (headers, nothing written), any other
// value download.
//
// A document without a file has no folder of its own: its copies go into
// TempFiles/HTTP-ASSETS. A local name never leaves its folder: the nine
// characters ':' '/' '\' '?' '<' '>' '"' '|' '*' of the address become '-'.
#pragma once

#include <string>

#include "engine/reports/AssetRegistry.h"
#include "platform/sdk/IDFile.h"
#include "platform/sdk/K2Types.h"

class IDataBase;

constexpr const char* kHttpAssetsFolderName = "HTTP-ASSETS";

// The first step of LocateAssetFile. The status in, when not 0, is answered
// at once. A name that is no URL asset (or download -1) answers 0 with
// *handled untouched. Otherwise *handled is true; a local file goes to path
// (a kAssetPathBufferSize buffer) with *available true and *fileType the
// registered type; with useRegistry the name is registered (*index). A
// registered URL name with an empty path is answered from the registry
// without a second request.
int16 FetchHTTPAsset(IDataBase* document, const char* name, int16 nameEncoding, int32 unused, bool useRegistry,
                     int32 download, bool* handled, char* path, bool* available, int32* fileType,
                     assetStatusRec* status, uint32* index, int16 statusIn);

// One transfer into file (pathOnly: no transfer, path := the file's path).
// With a status record the outcome is evaluated: a transfer error or an HTTP
// status other than 200 deletes the file; 200 with a download writes path.
// Answers the status in.
int16 DownloadAssetFromURL(const std::string& address, const IDFile& file, bool pathOnly, int32 download,
                           char* path, assetStatusRec* status, int16 statusIn);

// out := the text with every space as "%20", nothing else encoded.
int16 EncodeURLSpaces(const char* text, int32 length, std::string* out, int16 status);

// The local file name of an address (see above).
std::string LocalNameOfAddress(const std::string& address);
