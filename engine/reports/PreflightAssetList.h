// The assets a preflight run meets: the pull visitors hand each asset they
// locate to AddPreflightAsset, which keeps it only while a preflight run
// collects. Whether one collects is also what tells the visitors and the
// merge passes that a preflight is running.
//
// The list holds one group per asset of the asset registry, numbered by the
// registry's index (groups are only appended, so the two stay in step), and
// in each group the uses of that asset: through which extraction record,
// from a frame link or a link in text. It exists only between
// BeginPreflightList and FreePreflightList (Preflight.h).
//
// Entries of the list (GetAssetListEntry, the report) are the uses in
// registry order, each with the texts of its asset: file type, link type,
// status ("OK", "Missing", "Verified", "Damaged").
#pragma once

#include "platform/sdk/K2Types.h"

class PMString;
struct extractionRec;

// An asset index beyond the list's groups.
constexpr int16 kPreflightIndexBeyondList = 370;

// A preflight run is collecting assets.
bool IsPreflightListActive();

// Records the use of the asset (the registry's index) through the
// extraction record, from a frame link (1) or a link in text (0). recorded,
// when given, says whether a run was collecting. A non-zero status is
// answered at once; 0 when nothing collects; 370 for an index past the next
// group. The same field and asset name in one group are one use.
int16 AddPreflightAsset(const extractionRec* extraction, int16 isFrameLink, const char* assetText,
                        int32 assetLength, int16 isUTF8, int32 assetIndex, bool* recorded, int16 status);

// Makes an empty collecting list when the status is 0 (an existing list is
// freed first). Answers the status unchanged.
int16 BeginPreflightList(int16 status);

// Entry entryIndex of the list, its texts translated or not. Every out may
// be null. Non-zero when the entry exists. Rising indexes continue the walk
// where the last call stopped; an index not above the last restarts it.
int16 GetAssetListEntry(int32 entryIndex, int16 translate, PMString* name, PMString* fileTypeText,
                        PMString* fieldName, PMString* linkTypeText, PMString* statusText, PMString* path,
                        int32* infoCode, PMString* infoText, int32* assetIndex, int32* entryCount);

// The report text (tab-separated: name, status, path or name [info]) into
// the open file. Encoding 1 UTF-8, 2 UTF-8 after EF BB BF, else the
// platform form. A non-zero status is answered at once; else the write's
// result.
int16 WritePreflightReport(int16 descriptor, int16 status, int32 encoding);
// Replaces the file at path with the report. Answers 0 when it was written,
// else the failing step's error (non-zero).
int16 WritePreflightReportFile(const char* path, int32 encoding);
