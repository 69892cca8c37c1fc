// What the 2D bar-code plug-in holds for a frame, asked by the merge, its
// visitors and the extraction-kind test through the query form of request
// 1330 (no flags, no data; only the answers are read). Without the plug-in
// no frame is a 2D bar-code frame.
#pragma once

#include "platform/sdk/K2Types.h"

class IDataBase;

// True when the 2D bar-code plug-in holds bar-code settings for the frame.
// *settingsVersion (may be null) receives the version of those settings;
// *flag (may be null; 0 first) the plug-in's second answer byte.
bool Query2DBarCodeOfFrame(IDataBase* db, UID frame, int32* settingsVersion, char* flag);
