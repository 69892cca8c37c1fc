// The application's PDF-place preferences as the engine sees them: which page
// of a PDF the host places, cropped to which box, and whether its background
// is transparent. The engine has its own crop codes 1 to 7 (stored in link
// records and settings); the host has eight crop values, two of which the
// engine does not tell apart (both bounding boxes are engine code 1).
#pragma once

#include "platform/sdk/IPDFPlacePrefs.h"
#include "platform/sdk/InterfacePtr.h"
#include "platform/sdk/K2Types.h"

// The session workspace's preferences; null without a session or workspace.
InterfacePtr<IPDFPlacePrefs> QueryHostPlacePrefs();

// Engine crop codes.
constexpr int32 kEngineCropBoundingBox = 1;
constexpr int32 kEngineCropPage = 2;
constexpr int32 kEngineCropArt = 3;
constexpr int32 kEngineCropCrop = 4;
constexpr int32 kEngineCropTrim = 5;
constexpr int32 kEngineCropBleed = 6;
constexpr int32 kEngineCropMedia = 7;

// The engine code of a host crop value 0-7, and the host value of an engine
// code 1-7; -1 for anything else.
int32 EngineCropFromHost(int32 hostCrop);
int32 HostCropFromEngine(int32 engineCrop);

// Reads the host's page number (1-based), crop (as an engine code) and
// transparent background. 0 when read; -1 without the preferences (the outs
// are then left alone). Any out may be null.
int16 GetPlacementPreference(int32* pageNumber, int32* cropCode, int16* transparentBackground);
// Sets the three preferences; a crop code outside 1-7 leaves the host's crop
// alone. 0 when set, -1 without the preferences.
int16 SetPlacementPreference(int32 pageNumber, int32 cropCode, int16 transparentBackground);

// The host's preferences exactly as they are, so that an operation that
// changes them for its own use can put back even a crop value that has no
// engine code of its own.
struct hostPlacementPrefs {
    int32 pageNumber = 1;
    int32 hostCrop = 0;
    bool16 transparentBackground = 1;
};
bool SaveHostPlacementPrefs(hostPlacementPrefs* saved);
void RestoreHostPlacementPrefs(const hostPlacementPrefs& saved);
