// The asset registry: the run's list of every asset name that a merge looked
// for (pictures, documents, group pictures, master spreads, bar-code files),
// found or not, in the order of registration. LocateAssetFile
// (AssetLocation.h) fills it; the preflight, the asset copy and the session
// status requests read it. A merge session, a document build and a preflight
// run clear it when they start.
//
// Invariants:
//  - An entry's index never changes until the registry is cleared.
//  - Names are unique, compared as the host compares strings without regard
//    to case; registering a known name again replaces its path (and its
//    status when one is given) but keeps its file type and name encoding.
//  - An entry with an empty path is a missing asset (or a URL asset that was
//    only checked): it is not searched for again until the next clear.
#pragma once

#include "platform/sdk/IDFile.h"
#include "platform/sdk/K2Types.h"
#include "platform/sdk/PMString.h"

// File types of an entry.
constexpr int32 kAssetGenericFile = 0;
constexpr int32 kAssetLayoutFile = 1;     // ".indd" or ".mt": a document or group-picture file
constexpr int32 kAssetMasterSpread = 2;   // a master spread of the document
constexpr int32 kAssetBarCodeFile = 3;

// Name encodings: UTF-8, or the platform encoding for any other value.
constexpr int16 kAssetNameUTF8 = 1;
constexpr int16 kAssetNamePlatform = 0;

// Values of assetStatusRec::check.
constexpr int32 kAssetNotChecked = 0;
constexpr int32 kAssetVerified = 1;
constexpr int32 kAssetDamaged = 2;

// Names and paths travel as C strings in buffers of this size.
constexpr int32 kAssetPathBufferSize = 1024;

// The outcome of a download or check of an asset.
struct assetStatusRec {
    int32 code = -1;    // -1 nothing tried; else the HTTP status or the transfer error code
    PMString message;   // "HTTP STATUS: OK", "HTTP STATUS: Error n", "cURL ERROR: n - text"
    IDFile file;        // the file a download wrote or would write
    int32 check = kAssetNotChecked;
};

// Appends {name, path, fileType, nameEncoding, status or the untried
// status}, or updates the entry of that name (see the invariants). *index,
// when given, receives the entry's index.
void RegisterAsset(const PMString& name, const PMString& path, int16 nameEncoding, int32 fileType,
                   const assetStatusRec* status, uint32* index);
// The same from C strings: the name read by nameEncoding, the path always
// as UTF-8. A null name registers nothing; a null path is empty.
void RegisterAssetText(const char* name, const char* path, int16 nameEncoding, int32 fileType,
                       const assetStatusRec* status, uint32* index);
// The entry of the name (read by nameEncoding): its path as UTF-8 into the
// caller's kAssetPathBufferSize buffer (cut to fit), its type, its status
// and its index (each when asked for); true. False, nothing written, when
// the registry does not know the name.
bool FindRegisteredAsset(const char* name, char* path, int16 nameEncoding, int32* fileType,
                         assetStatusRec* status, uint32* index);
// The entry at the index; false when the index is not below the count.
bool GetRegisteredAsset(uint32 index, PMString* name, PMString* path, int16* nameEncoding, int32* fileType,
                        assetStatusRec* status);
// Empties the registry and forgets which missing names were logged.
void ClearAssetRegistry();
// Each given counter is set to 0, then: found = entries with a path and a
// check other than damaged; missing = entries without a path or damaged.
void CountRegisteredAssets(int32* found, int32* missing);

// A missing name is logged once between clears: true the first time the
// name is marked, false afterwards.
bool MarkMissingAssetLogged(const PMString& name);
