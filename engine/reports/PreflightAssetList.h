// The assets a preflight run meets: the pull visitors hand each asset they
// locate to AddPreflightAsset, which keeps it only while a preflight run
// collects. Whether one collects is also what tells the visitors and the
// merge passes that a preflight is running.
//
// The collecting list is made by the preflight run's preparation; until it
// exists no run collects.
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
// answered at once; 0 when nothing collects.
int16 AddPreflightAsset(const extractionRec* extraction, int16 isFrameLink, const char* assetText,
                        int32 assetLength, int16 isUTF8, int32 assetIndex, bool* recorded, int16 status);

// Makes the collecting list of a preflight run when the status is 0. Answers
// the status unchanged.
//
// First form: makes no list yet, so nothing collects.
int16 BeginPreflightList(int16 status);

// Entry entryIndex of the list (an asset use, in the list's order), its texts
// translated or not. Every out may be null. Non-zero when the entry exists;
// 0 while no list exists, which in this build is always.
int16 GetAssetListEntry(int32 entryIndex, int16 translate, PMString* name, PMString* fileTypeText,
                        PMString* fieldName, PMString* linkTypeText, PMString* statusText, PMString* path,
                        int32* infoCode, PMString* infoText, int32* assetIndex, int32* entryCount);
